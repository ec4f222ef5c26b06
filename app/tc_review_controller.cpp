// The session review window: a resizable window whose whole content is one
// table of (exercise text, note) pairs, answered by the toolkit's table
// model, which asks the controller by row and column identifier.
#include "tc_review_controller.h"

#include "tappora.h"
#include "tc_toolkit.h"
#include "tc_toolkit_table.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace
{

// The columns, in display order: identifier, header message, width at the
// window's first size. The third (what was typed while composing through the
// input method) is shown only for a session that had compositions, the
// fourth (the spelling the learner took) only for a romaji session.
const QList<TCTableColumn> kColumns = {{"text", TC_MSG_COLUMN_EXERCISE, 300, false},
                                       {"note", TC_MSG_NOTE, 380, false},
                                       {"composing", TC_MSG_REVIEW_COMPOSING, 160, false},
                                       {"typed", TC_MSG_REVIEW_AS_TYPED, 160, false}};
const int kComposingColumn = 2;
const int kTypedColumn = 3;
const int kMinColumnWidth = 20;

} // namespace

TCReviewController::TCReviewController() = default;

TCReviewController::~TCReviewController()
{
    // Detach the data source before the list and the window go.
    if (tableView)
        tableView->setModel(nullptr);
    model.reset();
    items.clear();
    win.reset();
}

void TCReviewController::buildWindow()
{
    // The window: 720 x 480 at first, at least 400 x 200 (both as much larger
    // as the desktop font is), with title, close, minimise and maximise
    // buttons; closing hides it (it is shown again).
    win = std::make_unique<QWidget>();
    win->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    TCCloseOnEscape(win.get());
    const double grow = std::max(1.0, TCFontScale());

    // The table fills the window and follows its size; it scrolls
    // vertically only, and its two columns share the width.
    model = std::make_unique<TCTableModel>(
        kColumns, [this] { return numberOfRows(); },
        [this](int row, QLatin1String id) { return objectValue(id, row); });
    const QFont textFont = TCNamedFontOr(QStringLiteral("Monaco"), 12, 12);
    const QFont noteFont = TCSystemFont(13);
    const QFont lettersFont = TCNamedFontOr(QStringLiteral("Monaco"), 12, 12);
    model->setCellFont([textFont, noteFont, lettersFont](int, int column, const QString &) {
        return column == 0 ? textFont : column == kTypedColumn ? lettersFont : noteFont;
    });
    tableView = new TCFillingTableView(win.get());
    TCSetupTable(tableView, model.get());
    tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TCHideCellFocusFrame(tableView);
    // Rows as high as the larger of the two fonts needs (20 at the design's).
    const int rowHeight =
        std::max(20, int(std::max(TCCompactRowHeight(textFont), TCCompactRowHeight(noteFont))));
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView->verticalHeader()->setMinimumSectionSize(rowHeight);
    tableView->verticalHeader()->setDefaultSectionSize(rowHeight);
    QHeaderView *header = tableView->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(kMinColumnWidth);
    for (int i = 0; i < kColumns.size(); i++)
        header->resizeSection(i, kColumns.at(i).width);

    tableView->setMinimumSize(int(400 * grow), int(200 * grow));

    auto *layout = new QVBoxLayout(win.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tableView);
    // Kept on the screen, its place and size remembered per screen.
    TCSetupWindow(win.get(), QString(), QStringLiteral("review"));
    win->resize(int(720 * grow), int(480 * grow));
}

void TCReviewController::showItems(const QList<TCReviewItem> &newItems, const QString &genre)
{
    showItems(newItems, genre, QStringList());
}

void TCReviewController::showItems(const QList<TCReviewItem> &newItems, const QString &genre,
                                   const QStringList &composingCells)
{
    showItems(newItems, genre, composingCells, QStringList());
}

void TCReviewController::showItems(const QList<TCReviewItem> &newItems, const QString &genre,
                                   const QStringList &composingCells, const QStringList &typedCells)
{
    if (!win)
        buildWindow();
    model->beginReload();
    items = newItems; // our own copy (implicitly shared, copied on change)
    composing = composingCells;
    typed = typedCells;
    model->endReload();
    tableView->setColumnHidden(kComposingColumn, composing.isEmpty());
    tableView->setColumnHidden(kTypedColumn, typed.isEmpty());
    // With a third column the texts decide the widths (a romaji spelling
    // is long); the two columns alone keep their shares.
    if (!composing.isEmpty() || !typed.isEmpty())
        TCFitColumnsToContent(tableView, tableView->viewport()->width());
    const QByteArray name = genre.toUtf8(); // a null genre gives ""
    win->setWindowTitle(TCSF(TCPlural(items.size(), TC_MSG_REVIEW_TITLE_ONE, TC_MSG_REVIEW_TITLE),
                             name.constData(), unsigned(items.size())));
    if (!win->isVisible())
        TCCentreWindow(win.get());
    TCShowAndActivate(win.get());
}

int TCReviewController::numberOfRows() const
{
    return int(items.size());
}

QString TCReviewController::objectValue(const QString &columnId, int row) const
{
    if (row < 0 || row >= items.size())
        return QStringLiteral(""); // the empty text, never a null one
    const TCReviewItem &item = items.at(row);
    if (columnId == QLatin1String("composing"))
        return row < composing.size() ? composing.at(row) : QStringLiteral("");
    if (columnId == QLatin1String("typed"))
        return row < typed.size() ? typed.at(row) : QStringLiteral("");
    return columnId == QLatin1String("text") ? item.first : item.second;
}
