// The add-exercises window: building it, the category items of the
// learner's folder, adding one exercise and importing a text file.
//
// Relies on the core's exercise files (loading for the duplicate test,
// tc_problemset_append, tc_problemset_import), on the category scan of
// tc_genres.h for which files are categories, on the toolkit for decoding,
// normalising, panels and alerts. Its signals ask the practice window to
// rescan its categories and to open the folder.
//
// Every check of add() and importFile() that fails ends the action with a
// red status line before anything is written; categoriesChanged is emitted
// only after a file was actually written.
#include "tc_add_problem_controller.h"

#include "tappora.h"
#include "tc_fitting_label.h"
#include "tc_genres.h"
#include "tc_toolkit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace
{

// The reading row sits between the text and the note; the window is 40
// points taller for it, and the rows below it keep their frames.
constexpr double kWidth = 600;              // the first width, for the design's font
constexpr qint64 kMaxImportBytes = 8388608; // 8 MB
constexpr double kStatusFontSize = 13, kStatusMinFontSize = 10;

// Releases a loaded exercise set on every path.
struct SetGuard {
    tc_problemset set{};
    ~SetGuard() { tc_problemset_free(&set); }
};

// The name of a category file without its extension, precomposed.
QString title_of(const QString &path)
{
    return TCNFC(TCReadableName(TCBaseName(path)));
}

// The reason shown for a failed add or import: TC_ERR_FILE means the category
// file could not be written (reading has its own message).
QByteArray write_failure(int status)
{
    return status == TC_ERR_FILE ? TCStr(TC_MSG_FILE_NOT_WRITTEN).toUtf8()
                                 : QByteArray(tc_status_message(status));
}

} // namespace

QString TCSafeFileName(const QString &name)
{
    QString s = TCTrim(name);
    for (QChar &c : s) {
        // "\" separates folders on Windows; NUL would cut the UTF-8 path
        // handed to the core short of its ".txt".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c == QChar(0))
            c = QLatin1Char('_');
    }
    // Leading dots off, and the ends trimmed again until neither changes
    // anything, so a name made only of dots and spaces (". ..") is empty
    // and no file name begins with white space.
    for (;;) {
        qsizetype dots = 0;
        while (dots < s.size() && s.at(dots) == QLatin1Char('.'))
            dots++;
        if (dots == 0)
            return s;
        s = TCTrim(s.mid(dots));
    }
}

TCAddProblemController::TCAddProblemController()
{
    buildWindow();
}

TCAddProblemController::~TCAddProblemController() = default;

void TCAddProblemController::setProblemDirProvider(std::function<std::optional<QString>()> provider)
{
    dirProvider = std::move(provider);
}

std::optional<QString> TCAddProblemController::problemDir() const
{
    return dirProvider ? dirProvider() : userProblemDir();
}

void TCAddProblemController::buildWindow()
{
    window =
        std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QWidget *w = window.get();
    TCCloseOnEscape(w);
    ui.window = w;
    auto *rows = new QVBoxLayout(w);
    rows->setContentsMargins(20, 12, 20, 10);

    // The form: a label column and the fields, the hints under theirs.
    auto *form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(4);
    // Each label names its field (its buddy).
    const auto hint = [w](unsigned text) {
        QLabel *l = TCMakeLabel(w, TCStr(text), TCSystemFont(TCSmallSystemFontSize()));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        TCSetTextColor(l, TCSecondaryTextColor(w));
        return l;
    };
    const auto field = [w](double size) {
        auto *f = new QLineEdit(w);
        f->setFont(TCSystemFont(size));
        return f;
    };
    QLabel *categoryLabel = TCMakeLineLabel(w, TCStr(TC_MSG_CATEGORY));
    ui.genrePopup = TCMakePopup(w);
    categoryLabel->setBuddy(ui.genrePopup);
    ui.genrePopup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.genrePopup->setMinimumContentsLength(16);
    connect(ui.genrePopup, &QComboBox::currentIndexChanged, this,
            &TCAddProblemController::genreChanged);
    QLabel *nameLabel = TCMakeLineLabel(w, TCStr(TC_MSG_ADD_NAME));
    ui.nameField = field(13);
    nameLabel->setBuddy(ui.nameField);
    auto *top = new QHBoxLayout;
    top->addWidget(ui.genrePopup, 3);
    top->addSpacing(8);
    top->addWidget(nameLabel);
    top->addWidget(ui.nameField, 2);
    form->addWidget(categoryLabel, 0, 0);
    form->addLayout(top, 0, 1);
    QLabel *textLabel = TCMakeLineLabel(w, TCStr(TC_MSG_ADD_TEXT));
    ui.problemField = field(15);
    textLabel->setBuddy(ui.problemField);
    form->addWidget(textLabel, 1, 0);
    form->addWidget(ui.problemField, 1, 1);
    QLabel *readingLabel = TCMakeLineLabel(w, TCStr(TC_MSG_ADD_READING));
    ui.readingField = field(13);
    readingLabel->setBuddy(ui.readingField);
    ui.readingHint = hint(TC_MSG_ADD_READING_HINT);
    form->addWidget(readingLabel, 2, 0);
    form->addWidget(ui.readingField, 2, 1);
    form->addWidget(ui.readingHint, 3, 1);
    QLabel *noteLabel = TCMakeLineLabel(w, TCStr(TC_MSG_NOTE));
    ui.noteField = field(13);
    noteLabel->setBuddy(ui.noteField);
    ui.hintLabel = hint(TC_MSG_ADD_NOTE_HINT);
    form->addWidget(noteLabel, 4, 0);
    form->addWidget(ui.noteField, 4, 1);
    form->addWidget(ui.hintLabel, 5, 1);
    form->setColumnStretch(1, 1);
    rows->addLayout(form);

    // The result of the last addition, and Add.
    auto *addRow = new QHBoxLayout;
    auto *status = new TCFittingLabel(w);
    ui.statusField = status;
    TCSetTextColor(ui.statusField, TCRGB(0.1, 0.45, 0.2));
    ui.addButton = TCMakeButton(w, TCStr(TC_MSG_ADD_BUTTON));
    addRow->addWidget(ui.statusField, 1);
    addRow->addWidget(ui.addButton);
    rows->addLayout(addRow);
    connect(ui.addButton, &QPushButton::clicked, this, &TCAddProblemController::add);
    // Add is the window's default button: Return in any of its fields adds.
    ui.addButton->setDefault(true);
    for (QLineEdit *field : {ui.nameField, ui.problemField, ui.noteField})
        connect(field, &QLineEdit::returnPressed, this, &TCAddProblemController::add);

    ui.helpLabel =
        TCMakeLabel(w, TCStr(TC_MSG_ADD_HELP), TCSystemFont(TCSmallSystemFontSize()), true);
    ui.helpLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TCSetTextColor(ui.helpLabel, TCSecondaryTextColor(w));
    TCUseWrappedHeightAt(ui.helpLabel, int(540 * std::max(1.0, TCFontScale())));
    rows->addWidget(ui.helpLabel, 1);

    auto *buttons = new QHBoxLayout;
    ui.importButton = TCMakeButton(w, TCStr(TC_MSG_IMPORT_BUTTON));
    ui.folderButton = TCMakeButton(w, TCStr(TC_MSG_OPEN_FOLDER_BUTTON));
    buttons->addWidget(ui.importButton);
    buttons->addWidget(ui.folderButton);
    buttons->addStretch();
    rows->addLayout(buttons);
    connect(ui.importButton, &QPushButton::clicked, this, &TCAddProblemController::importFile);
    connect(ui.folderButton, &QPushButton::clicked, this, &TCAddProblemController::openFolder);

    TCSetupWindow(w, TCStr(TC_MSG_ADD_TITLE), QStringLiteral("add-exercises"));
    const double grow = std::max(1.0, TCFontScale());
    w->resize(QSize(int(kWidth * grow), 0).expandedTo(w->minimumSizeHint()));

    reloadFiles();
}

void TCAddProblemController::showWindow()
{
    reloadFiles();
    ui.statusField->clear();
    ui.statusField->setToolTip(QString());
    if (!window->isVisible())
        TCCentreWindow(window.get());
    TCShowAndActivate(window.get());
    (ui.nameField->isEnabled() ? ui.nameField : ui.problemField)->setFocus();
}

void TCAddProblemController::reloadFiles(const QString &preferredPath)
{
    files.clear();
    if (const std::optional<QString> dir = problemDir()) {
        // The same rule as the practice window's list: "txt" in any case,
        // not hidden, in plain name order.
        TCGenreLists lists;
        TCCollectTxt(*dir, QString(), true, &lists);
        files = lists.paths;
    }
    int selected = 0;
    {
        const QSignalBlocker block(ui.genrePopup);
        ui.genrePopup->clear();
        const QString preferred = TCCleanPath(preferredPath);
        for (qsizetype i = 0; i < files.size(); i++) {
            ui.genrePopup->addItem(title_of(files.at(i)));
            if (!preferredPath.isEmpty() && TCCleanPath(files.at(i)) == preferred)
                selected = int(i);
        }
        ui.genrePopup->addItem(TCStr(TC_MSG_NEW_CATEGORY));
        ui.genrePopup->setCurrentIndex(selected);
    }
    genreChanged();
}

bool TCAddProblemController::newCategorySelected() const
{
    const int i = ui.genrePopup->currentIndex();
    return i < 0 || i >= files.size();
}

void TCAddProblemController::genreChanged()
{
    const bool isNew = newCategorySelected();
    if (!isNew)
        ui.nameField->clear();
    ui.nameField->setEnabled(isNew);
}

void TCAddProblemController::setStatus(const QString &text, bool ok)
{
    auto *f = static_cast<TCFittingLabel *>(ui.statusField);
    TCSetTextColor(f, ok ? TCRGB(0.1, 0.55, 0.2) : TCFailureLineColor());
    // One line: a long result (a long category name, the Japanese import
    // lines) is set smaller rather than cut off, down to a readable minimum;
    // the whole text is also the tooltip.
    f->setFittingText(text, kStatusFontSize, kStatusMinFontSize);
    f->setToolTip(text);
}

void TCAddProblemController::add()
{
    const QString text = TCNFC(TCTrim(ui.problemField->text()));
    const QString note = TCNFC(TCTrim(ui.noteField->text()));
    const QString reading = TCNFC(TCTrim(ui.readingField->text()));

    const std::optional<QString> dir = problemDir();
    if (!dir) {
        setStatus(TCStr(TC_MSG_ADD_NO_PLACE), false);
        return;
    }
    QString target;
    if (!newCategorySelected()) {
        target = files.at(ui.genrePopup->currentIndex());
    } else {
        const QString safe = TCSafeFileName(ui.nameField->text());
        if (safe.isEmpty()) {
            setStatus(TCStr(TC_MSG_ADD_NAME_MISSING), false);
            ui.nameField->setFocus();
            return;
        }
        target = TCPathJoin(*dir, safe + QStringLiteral(".txt"));
    }
    if (text.isEmpty()) {
        setStatus(TCStr(TC_MSG_ADD_TEXT_MISSING), false);
        ui.problemField->setFocus();
        return;
    }
    if (text.contains(QLatin1Char('\t'))) {
        setStatus(TCStr(TC_MSG_ADD_TEXT_TAB), false);
        return;
    }

    // The core takes zero-terminated texts: a NUL would cut the exercise
    // short without a word, so it is refused as the core refuses a line
    // break.
    if (text.contains(QChar(0)) || note.contains(QChar(0))) {
        setStatus(TCSF(TC_MSG_ADD_FAILED, tc_status_message(TC_ERR_ARGUMENT)), false);
        return;
    }
    // A reading is what romaji practice types: kana, with what kana text
    // may hold (punctuation, ー, spaces), checked before anything is written.
    if (!reading.isEmpty()) {
        const QList<uint> cps = reading.toUcs4();
        const bool kana = std::any_of(cps.cbegin(), cps.cend(),
                                      [](uint c) { return c >= 0x3041 && c <= 0x30FA; });
        if (!kana || !tc_romaji_typeable(reinterpret_cast<const uint32_t *>(cps.constData()),
                                         size_t(cps.size()))) {
            setStatus(TCStr(TC_MSG_ADD_READING_NOT_KANA), false);
            ui.readingField->setFocus();
            return;
        }
    }

    const QByteArray path = TCPathBytes(target);
    const QByteArray textBytes = text.toUtf8();
    const QByteArray noteBytes = note.toUtf8();
    unsigned count = 1;
    {
        SetGuard loaded;
        if (tc_problemset_load_file(&loaded.set, path.constData()) == TC_OK) {
            for (size_t i = 0; i < loaded.set.count; i++) {
                if (std::strcmp(loaded.set.items[i].text, textBytes.constData()) != 0)
                    continue;
                // An exercise that exists can still get its reading (the
                // last line of the readings file counts).
                if (!reading.isEmpty())
                    saveReadingOnly(target, textBytes, reading);
                else
                    setStatus(TCStr(TC_MSG_ADD_DUPLICATE), false);
                return;
            }
            count = unsigned(loaded.set.count + 1);
        }
    }
    // The reading goes beside the category file, NAME.readings.tsv, and
    // the two are written together or not at all: on a failure nothing is
    // added and what was typed stays to be tried again.
    const char *noteOrNone = note.isEmpty() ? nullptr : noteBytes.constData();
    const int status =
        reading.isEmpty()
            ? tc_problemset_append(path.constData(), textBytes.constData(), noteOrNone)
            : tc_romaji_append_with_reading(path.constData(), textBytes.constData(), noteOrNone,
                                            reading.toUtf8().constData());
    if (status != TC_OK) {
        setStatus(TCSF(TC_MSG_ADD_FAILED, write_failure(status).constData()), false);
        return;
    }
    setStatus(TCSF(TCPlural(count, TC_MSG_ADDED_ONE_EXERCISE, TC_MSG_ADDED), count), true);
    ui.problemField->clear();
    ui.noteField->clear();
    ui.readingField->clear();
    reloadFiles(target);
    ui.problemField->setFocus();
    emit categoriesChanged();
}

void TCAddProblemController::saveReadingOnly(const QString &target, const QByteArray &text,
                                             const QString &reading)
{
    const int status = tc_romaji_readings_append(TCReadingsPathFor(target).constData(),
                                                 text.constData(), reading.toUtf8().constData());
    if (status != TC_OK) {
        setStatus(TCSF(TC_MSG_ADD_READING_FAILED, tc_status_message(status)), false);
        return;
    }
    setStatus(TCStr(TC_MSG_ADD_READING_SAVED), true);
    ui.problemField->clear();
    ui.noteField->clear();
    ui.readingField->clear();
    ui.problemField->setFocus();
}

void TCAddProblemController::importFile()
{
    const std::optional<QString> dir = problemDir();
    if (!dir) {
        setStatus(TCStr(TC_MSG_ADD_NO_PLACE), false);
        return;
    }
    const QString source = TCOpenTextFilePanel(window.get());
    if (source.isEmpty())
        return;

    QByteArray bytes;
    switch (TCReadFile(source, kMaxImportBytes, &bytes)) {
    case TCReadStatus::Ok:
        break;
    case TCReadStatus::Unreadable:
        setStatus(TCStr(TC_MSG_IMPORT_READ_FAILED), false);
        return;
    case TCReadStatus::TooLarge:
        setStatus(TCStr(TC_MSG_IMPORT_TOO_LARGE), false);
        return;
    }
    QString decoded, label;
    if (!TCDecodeImportedText(bytes, &decoded, &label)) {
        setStatus(TCStr(TC_MSG_IMPORT_ENCODING), false);
        return;
    }
    bytes.clear();
    const QByteArray utf8 = TCNFC(decoded).toUtf8();
    decoded.clear();

    QString target;
    if (!newCategorySelected()) {
        target = files.at(ui.genrePopup->currentIndex());
    } else {
        QString safe = TCSafeFileName(ui.nameField->text());
        if (safe.isEmpty())
            safe = TCSafeFileName(TCNFC(TCBaseName(source)));
        if (safe.isEmpty()) {
            setStatus(TCStr(TC_MSG_ADD_NAME_MISSING), false);
            return;
        }
        target = TCPathJoin(*dir, safe + QStringLiteral(".txt"));
        if (TCPathExists(target)) {
            const int answer = TCRunAlert(
                window.get(), TCSF(TC_MSG_IMPORT_CATEGORY_EXISTS, safe.toUtf8().constData()),
                TCStr(TC_MSG_IMPORT_ONLY_NEW), {TCStr(TC_MSG_IMPORT_ADD), TCStr(TC_MSG_CANCEL)});
            if (answer != 0)
                return;
        }
    }

    size_t added = 0, skipped = 0;
    const int status = tc_problemset_import(TCPathBytes(target).constData(), utf8.constData(),
                                            size_t(utf8.size()), &added, &skipped);
    const QByteArray name = title_of(target).toUtf8();
    const QByteArray encoding = label.toUtf8();
    if (status == TC_OK) {
        const unsigned withSkipped = TCPlural(
            added, TCPlural(skipped, TC_MSG_IMPORTED_ONE_SKIPPED_ONE, TC_MSG_IMPORTED_ONE_SKIPPED),
            TCPlural(skipped, TC_MSG_IMPORTED_SKIPPED_ONE, TC_MSG_IMPORTED_SKIPPED));
        setStatus(skipped > 0 ? TCSF(withSkipped, name.constData(), unsigned(added),
                                     encoding.constData(), unsigned(skipped))
                              : TCSF(TCPlural(added, TC_MSG_IMPORTED_ONE, TC_MSG_IMPORTED),
                                     name.constData(), unsigned(added), encoding.constData()),
                  true);
        ui.nameField->clear();
        reloadFiles(target);
        emit categoriesChanged();
    } else if (status == TC_ERR_EMPTY) {
        setStatus(skipped > 0 ? TCSF(TCPlural(skipped, TC_MSG_NOTHING_TO_ADD_ONE_LINE,
                                              TC_MSG_IMPORT_NOTHING_SKIPPED),
                                     unsigned(skipped))
                              : TCStr(TC_MSG_IMPORT_NOTHING_EMPTY),
                  false);
    } else {
        setStatus(TCSF(TC_MSG_IMPORT_FAILED, write_failure(status).constData()), false);
    }
}

// When no file manager starts, the status line says so and names the folder,
// so the learner can open it another way.
void TCAddProblemController::openFolder()
{
    const std::optional<QString> dir = problemDir();
    if (dir && TCOpenInFileBrowser(*dir))
        return;
    setStatus(dir ? TCSF(TC_MSG_NO_FILE_MANAGER, dir->toUtf8().constData())
                  : TCStr(TC_MSG_ADD_NO_PLACE),
              false);
}
