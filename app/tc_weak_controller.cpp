// TCWeakController: building the weak-spot window, running the analysis for
// the chosen category and period, the summary text, the two tables (one
// small model each, asking the controller by row and column identifier) and
// the heat map of error rates per key.
//
// Relies on the core's weak-spot analysis (tc_weak_analyze and its rate and
// level rules), the keyboard layouts (tc_keyboard_lookup) and the message
// table, on the keyboard view's heat mode, and on the toolkit layer for
// placing, fonts, colours, formatting, the window and the wall clock.
//
// The window is built on layouts: the heat map and the tables share what it
// grows by. The character table's order is its own (TCCompareChars); the
// exercise table shows the report's order as it is.
#include "tc_weak_controller.h"

#include "tc_heat_map.h"

#include "tc_fitting_label.h"
#include "tc_keyboard_view.h"
#include "tc_toolkit.h"
#include "tc_toolkit_table.h"
#include "tc_weak_speed_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <new>

namespace
{

// The window's first size for the design's font.
// The heat map's share of the window's height (the tables have 4).
constexpr int HEAT_ROW_STRETCH = 3;
constexpr double CONTENT_WIDTH = 860;
constexpr double CONTENT_HEIGHT = 696;

// Days of the period pop-up's items: 14, 30, all time.
constexpr int32_t TCPeriodDays[3] = {14, 30, 0};

// A difference of rates (percentage points) smaller than this is "the same".
constexpr double TREND_EPSILON = 0.05;

// The summary's frame and font sizes: set in 12 points, smaller (not below
// 9) when all its lines would not fit the frame.
constexpr double SUMMARY_WIDTH = 228, SUMMARY_HEIGHT = 190;
constexpr double SUMMARY_FONT = 12, SUMMARY_MIN_FONT = 9;

const QList<TCTableColumn> kCharColumns = {
    {"char", TC_MSG_COLUMN_CHAR, 64, false},      {"rate", TC_MSG_COLUMN_RATE, 62, true},
    {"attempts", TC_MSG_COLUMN_TRIES, 46, true},  {"confused", TC_MSG_COLUMN_TYPED_AS, 82, false},
    {"prev", TC_MSG_COLUMN_PREVIOUS, 110, false},
};

const QList<TCTableColumn> kKanaColumns = {
    {"kana", TC_MSG_COLUMN_KANA, 64, false},
    {"rate", TC_MSG_COLUMN_RATE, 62, true},
    {"attempts", TC_MSG_COLUMN_TRIES, 46, true},
    {"prev", TC_MSG_COLUMN_PREVIOUS, 110, false},
};

const QList<TCTableColumn> kProblemColumns = {
    {"text", TC_MSG_COLUMN_EXERCISE, 220, false},
    {"rate", TC_MSG_COLUMN_RATE, 62, true},
    {"attempts", TC_MSG_COLUMN_TRIES, 46, true},
    {"shown", TC_MSG_COLUMN_SEEN, 40, true},
};

// An error rate as the tables and the summary show it: one decimal and a
// percent sign, "-" without tries.
QString TCRateText(int64_t tries, int64_t misses)
{
    if (tries < 1)
        return QStringLiteral("-");
    return TCFormat("%.1f%%", tc_weak_rate(tries, misses));
}

// The order of the character and kana tables: those with enough tries
// first, by higher rate, more misses, then the report's order (code point);
// the others after them by more tries. Returns < 0 when `a` comes first, 0
// when they rank equal.
template <typename Item> int TCCompareWeak(const Item &a, const Item &b)
{
    const bool aEnough = a.attempts >= TC_WEAK_MIN_TRIES;
    const bool bEnough = b.attempts >= TC_WEAK_MIN_TRIES;
    if (aEnough != bEnough)
        return aEnough ? -1 : 1;
    if (!aEnough)
        return a.attempts > b.attempts ? -1 : a.attempts < b.attempts ? 1 : 0;
    const double ra = tc_weak_rate(a.attempts, a.misses);
    const double rb = tc_weak_rate(b.attempts, b.misses);
    if (ra != rb)
        return ra > rb ? -1 : 1;
    if (a.misses != b.misses)
        return a.misses > b.misses ? -1 : 1;
    return 0;
}

// The rows of a table: the items tried in the current period, in table
// order (ties keep the report's order); null when memory runs out.
template <typename Item>
std::unique_ptr<uint64_t[]> TCTableOrder(const Item *items, uint64_t count, uint64_t *rows)
{
    *rows = 0;
    std::unique_ptr<uint64_t[]> order;
    if (count > 0)
        order.reset(new (std::nothrow) uint64_t[size_t(count)]);
    for (uint64_t i = 0; order && i < count; i++) {
        if (items[i].attempts > 0)
            order[(*rows)++] = i;
    }
    if (*rows >= 2)
        std::stable_sort(order.get(), order.get() + *rows, [items](uint64_t a, uint64_t b) {
            return TCCompareWeak(items[a], items[b]) < 0;
        });
    return order;
}

// The word for a change of rate d = current - previous.
unsigned trend_message(double d, unsigned better, unsigned worse, unsigned same)
{
    if (d < -TREND_EPSILON)
        return better;
    if (d > TREND_EPSILON)
        return worse;
    return same;
}

// The "previous" cell of a character or kana with enough tries in both
// periods: the previous rate and the word for the change.
template <typename Item> QString TCPreviousText(const Item &c, int32_t days)
{
    if (days == 0 || c.attempts < TC_WEAK_MIN_TRIES || c.prev_attempts < TC_WEAK_MIN_TRIES)
        return QString();
    const double d =
        tc_weak_rate(c.attempts, c.misses) - tc_weak_rate(c.prev_attempts, c.prev_misses);
    const QByteArray prev = TCRateText(c.prev_attempts, c.prev_misses).toUtf8();
    const QByteArray word =
        TCStr(trend_message(d, TC_MSG_CHANGE_BETTER, TC_MSG_CHANGE_WORSE, TC_MSG_CHANGE_SAME))
            .toUtf8();
    return TCSF(TC_MSG_PREVIOUS_ITEM, prev.constData(), word.constData());
}

// The largest size from SUMMARY_FONT down, in half points, at which the
// wrapped summary fits its frame (SUMMARY_MIN_FONT when none does): a long
// history with every error kind, in Japanese, runs a line or two over it.
double summary_font_size(const QString &text)
{
    double size = SUMMARY_FONT;
    const double grow = std::max(1.0, TCFontScale());
    while (size > SUMMARY_MIN_FONT &&
           TCWrappedTextHeight(text, TCSystemFont(size), SUMMARY_WIDTH * grow) >
               SUMMARY_HEIGHT * grow)
        size -= 0.5;
    return size;
}

} // namespace

TCWeakController::TCWeakController(tc_history *history, const QStringList &setIds,
                                   const QStringList &names, QObject *parent)
    : QObject(parent), history(history), setIds(setIds)
{
    buildWindow(names);
}

TCWeakController::~TCWeakController()
{
    ui.charTable->setModel(nullptr);
    ui.problemTable->setModel(nullptr);
    ui.kanaTable->setModel(nullptr);
    delete ui.window;
    tc_weak_report_free(&report);
    tc_weak_kana_report_free(&kanaReport);
}

// ---------------------------------------------------------------------------
// Building the window

void TCWeakController::buildWindow(const QStringList &names)
{
    ui.window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint |
                                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    TCCloseOnEscape(ui.window);
    QWidget *c = ui.window;
    auto *rows = new QVBoxLayout(c);
    rows->setContentsMargins(20, 8, 16, 8);
    const double grow = std::max(1.0, TCFontScale());

    ui.viewTabs = new QTabBar(c);
    ui.viewTabs->setDrawBase(false);
    ui.viewTabs->addTab(TCStr(TC_MSG_SPEED_VIEW_ERRORS));
    ui.viewTabs->addTab(TCStr(TC_MSG_SPEED_VIEW_SPEED));
    rows->addWidget(ui.viewTabs, 0, Qt::AlignLeft);
    connect(ui.viewTabs, &QTabBar::currentChanged, this, [this](int i) { showView(i); });

    // The choices: category, period, the input (only for a category with
    // romaji sessions), and the layout line.
    auto *choices = new QHBoxLayout;
    ui.setLabel = TCMakeLineLabel(c, TCStr(TC_MSG_CATEGORY));
    ui.setPopup = TCMakePopup(c);
    ui.setPopup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.setPopup->setMinimumContentsLength(14);
    fillSetPopup(names);
    connect(ui.setPopup, &QComboBox::activated, this, [this] { optionChanged(); });
    ui.periodLabel = TCMakeLineLabel(c, TCStr(TC_MSG_PERIOD));
    ui.periodPopup = TCMakePopup(c);
    ui.periodPopup->addItems({TCStr(TC_MSG_WEAK_LAST_14_DAYS), TCStr(TC_MSG_WEAK_LAST_30_DAYS),
                              TCStr(TC_MSG_WEAK_ALL_TIME)});
    ui.periodPopup->setCurrentIndex(1);
    connect(ui.periodPopup, &QComboBox::activated, this, [this] { optionChanged(); });
    ui.inputLabel = TCMakeLineLabel(c, TCStr(TC_MSG_WEAK_INPUT));
    ui.inputPopup = TCMakePopup(c);
    ui.inputPopup->addItems({TCStr(TC_MSG_WEAK_INPUT_IME), TCStr(TC_MSG_WEAK_INPUT_ROMAJI),
                             TCStr(TC_MSG_WEAK_INPUT_KANA)});
    connect(ui.inputPopup, &QComboBox::activated, this, [this] { optionChanged(); });
    ui.layoutField = new TCFittingLabel(c);
    TCSetTextColor(ui.layoutField, TCSecondaryTextColor(c));
    choices->addWidget(ui.setLabel);
    choices->addWidget(ui.setPopup, 1);
    choices->addSpacing(8);
    choices->addWidget(ui.periodLabel);
    choices->addWidget(ui.periodPopup);
    choices->addSpacing(8);
    choices->addWidget(ui.inputLabel);
    choices->addWidget(ui.inputPopup);
    choices->addSpacing(8);
    choices->addWidget(ui.layoutField, 2);
    rows->addLayout(choices);
    placeTopRow();

    // The heat map and the summary beside it.
    auto *map = new QHBoxLayout;
    ui.keyboardView = new TCKeyboardView(c);
    ui.keyboardView->setMinimumSize(380, 150);
    ui.keyboardView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui.summaryField = TCMakeLabel(c, QString(), TCSystemFont(SUMMARY_FONT), true);
    ui.summaryField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui.summaryField->setFixedWidth(int(SUMMARY_WIDTH * grow));
    TCUseWrappedHeightAt(ui.summaryField, ui.summaryField->width());
    ui.summaryField->setMinimumHeight(int(SUMMARY_HEIGHT * grow));
    map->addWidget(ui.keyboardView, 1);
    map->addSpacing(8);
    map->addWidget(ui.summaryField);
    rows->addLayout(map, HEAT_ROW_STRETCH);
    windowRows = rows;
    heatRow = map;

    // Both tables' models ask value() of their table.
    const auto model_of = [this](Table t, const QList<TCTableColumn> &columns) {
        return new TCTableModel(
            columns, [this, t] { return rowCount(t); },
            [this, t](int row, QLatin1String id) { return value(t, id, row); }, this);
    };
    // The kana (for a category with romaji sessions) above the characters
    // on the left, the exercises on the right.
    auto *tables = new QGridLayout;
    tables->setHorizontalSpacing(20);
    auto *left = new QVBoxLayout;
    ui.kanaLabel = TCMakeLineLabel(c, TCStr(TC_MSG_WEAK_KANA));
    kanaModel = model_of(Table::Kana, kKanaColumns);
    ui.kanaTable = TCMakeFixedTable(c, kanaModel);
    ui.charLabel = TCMakeLineLabel(c, TCStr(TC_MSG_WEAK_CHARS));
    charModel = model_of(Table::Chars, kCharColumns);
    ui.charTable = TCMakeFixedTable(c, charModel);
    left->addWidget(ui.kanaLabel);
    left->addWidget(ui.kanaTable, 4);
    left->addWidget(ui.charLabel);
    left->addWidget(ui.charTable, 3);
    placeCharTables();
    ui.problemLabel = TCMakeLineLabel(c, TCStr(TC_MSG_WEAK_EXERCISES));
    problemModel = model_of(Table::Problems, kProblemColumns);
    ui.problemTable = TCMakeFixedTable(c, problemModel);
    auto *right = new QVBoxLayout;
    right->addWidget(ui.problemLabel);
    right->addWidget(ui.problemTable, 1);
    tables->addLayout(left, 0, 0);
    tables->addLayout(right, 0, 1);
    rows->addLayout(tables, 4);

    ui.helpField = TCMakeLabel(c, TCSF(TC_MSG_WEAK_HELP, int(TC_WEAK_MIN_TRIES)),
                               TCSystemFont(TCSmallSystemFontSize()), true);
    TCSetTextColor(ui.helpField, TCSecondaryTextColor(c));
    // Its lines at the narrowest the window's other rows allow.
    TCUseWrappedHeightAt(ui.helpField, int(600 * grow));
    rows->addWidget(ui.helpField);

    ui.speedView = new TCWeakSpeedView(c);
    ui.speedView->hide();
    rows->addWidget(ui.speedView, 7);

    // The columns fill the width left inside the frame and the vertical
    // scroll bar, which is always shown so that width never changes.
    TCFitTableColumns(ui.charTable, kCharColumns);
    TCFitTableColumns(ui.problemTable, kProblemColumns);
    TCFitTableColumns(ui.kanaTable, kKanaColumns);
    TCSetupWindow(ui.window, TCStr(TC_MSG_WEAK_TITLE), QStringLiteral("weak-spots"));
    ui.window->resize(QSize(int(CONTENT_WIDTH * grow), int(CONTENT_HEIGHT * grow))
                          .expandedTo(ui.window->minimumSizeHint()));
}

// The letters' table fills the left column; with the weak kana shown the
// kana table is above it and the letters are named as such.
void TCWeakController::placeCharTables()
{
    ui.kanaLabel->setVisible(kanaShown && ui.viewTabs->currentIndex() == 0);
    ui.kanaTable->setVisible(kanaShown && ui.viewTabs->currentIndex() == 0);
    ui.charLabel->setText(TCStr(romajiKeys ? TC_MSG_WEAK_LETTERS : TC_MSG_WEAK_CHARS));
}

// The input pop-up shows only for a category with romaji sessions; the
// layout line is set smaller when it would not fit what is left.
void TCWeakController::placeTopRow()
{
    ui.inputLabel->setVisible(inputOffered);
    ui.inputPopup->setVisible(inputOffered);
    ui.layoutField->setFittingText(ui.layoutField->text(), TCSmallSystemFontSize());
}

void TCWeakController::setInput(Input input)
{
    ui.inputPopup->setCurrentIndex(int(input));
}

void TCWeakController::offerInput(const char *setId)
{
    bool romaji = false;
    tc_condition *conditions = nullptr;
    uint64_t count = 0;
    if (history && tc_history_conditions(history, &conditions, &count) == TC_OK) {
        for (uint64_t i = 0; i < count && !romaji; i++) {
            // Sessions typed key by key (romaji or kana keys).
            romaji = (std::strcmp(conditions[i].input_method, TC_INPUT_METHOD_ROMAJI) == 0 ||
                      std::strcmp(conditions[i].input_method, TC_INPUT_METHOD_KANA) == 0) &&
                     (!setId || std::strcmp(conditions[i].set_id, setId) == 0);
        }
    }
    tc_history_free(conditions);
    if (romaji != inputOffered) {
        inputOffered = romaji;
        placeTopRow();
    }
}

void TCWeakController::fillSetPopup(const QStringList &names)
{
    const QSignalBlocker block(ui.setPopup);
    ui.setPopup->clear();
    ui.setPopup->addItem(TCStr(TC_MSG_WEAK_ALL_CATEGORIES));
    ui.setPopup->addItems(names);
}

// ---------------------------------------------------------------------------
// What the practice controller calls

bool TCWeakController::isVisible() const
{
    return ui.window->isVisible();
}

void TCWeakController::setKeyboard(const tc_keyboard *kb)
{
    if (!kb)
        return;
    ui.keyboardView->setKeyboard(kb);
    ui.speedView->setKeyboard(kb);
    ui.layoutField->setFittingText(TCSF(TC_MSG_WEAK_LAYOUT, kb->name), TCSmallSystemFontSize());
    placeTopRow();
    if (isVisible())
        updateHeatmap();
}

void TCWeakController::showWindowForSet(const QString &setId)
{
    if (!isVisible()) {
        const qsizetype found = setId.isEmpty() ? -1 : setIds.indexOf(setId);
        ui.setPopup->setCurrentIndex(found >= 0 ? int(found) + 1 : 0);
        TCCentreWindow(ui.window);
    }
    reloadData();
    TCShowAndActivate(ui.window);
}

void TCWeakController::setSetIds(const QStringList &newIds, const QStringList &names)
{
    const int index = ui.setPopup->currentIndex();
    const QString keep = index >= 1 && index <= setIds.size() ? setIds.at(index - 1) : QString();
    setIds = newIds;
    fillSetPopup(names);
    const qsizetype found = keep.isEmpty() ? -1 : setIds.indexOf(keep);
    ui.setPopup->setCurrentIndex(found >= 0 ? int(found) + 1 : 0);
    if (isVisible())
        reloadData();
}

void TCWeakController::reloadIfVisible()
{
    if (isVisible())
        reloadData();
}

void TCWeakController::optionChanged()
{
    reloadData();
}

void TCWeakController::showView(int index)
{
    if (ui.viewTabs->currentIndex() != index) {
        ui.viewTabs->setCurrentIndex(index); // comes back here through the signal
        return;
    }
    const bool speed = index == 1;
    for (QWidget *w : std::initializer_list<QWidget *>{ui.keyboardView, ui.summaryField,
                                                       ui.charLabel, ui.charTable, ui.problemLabel,
                                                       ui.problemTable, ui.helpField})
        w->setVisible(!speed);
    ui.kanaLabel->setVisible(!speed && kanaShown);
    ui.kanaTable->setVisible(!speed && kanaShown);
    ui.speedView->setVisible(speed);
    // An empty row keeps its stretch: the hidden heat map's goes too.
    windowRows->setStretchFactor(heatRow, speed ? 0 : HEAT_ROW_STRETCH);
    if (speed)
        reloadSpeed();
}

// The input chosen for the analyses: every session unless the category has
// romaji sessions, then the input method's or the romaji sessions.
const char *TCWeakController::selectedInput() const
{
    if (!inputOffered)
        return nullptr;
    switch (Input(ui.inputPopup->currentIndex())) {
    case Input::Romaji:
        return TC_INPUT_METHOD_ROMAJI;
    case Input::Kana:
        return TC_INPUT_METHOD_KANA;
    default:
        return TC_INPUT_METHOD_OWN;
    }
}

// The speed analysis of the selected category, period and input.
void TCWeakController::reloadSpeed()
{
    const int setIndex = ui.setPopup->currentIndex();
    const bool oneSet = setIndex >= 1 && setIndex <= setIds.size();
    const QByteArray setId = oneSet ? setIds.at(setIndex - 1).toUtf8() : QByteArray();
    const int period = ui.periodPopup->currentIndex();
    ui.speedView->reload(history, oneSet ? setId.constData() : nullptr, selectedInput(),
                         TCPeriodDays[period >= 0 && period < 3 ? period : 1]);
}

// ---------------------------------------------------------------------------
// Analysis

void TCWeakController::reloadData()
{
    const int setIndex = ui.setPopup->currentIndex();
    charModel->beginReload();
    problemModel->beginReload();
    kanaModel->beginReload();
    tc_weak_report_free(&report);
    tc_weak_kana_report_free(&kanaReport);
    conversionMisses = 0;
    charOrder.reset();
    charRows = 0;
    kanaOrder.reset();
    kanaRows = 0;

    const int period = ui.periodPopup->currentIndex();
    days = TCPeriodDays[period >= 0 && period < 3 ? period : 1];

    if (!history) {
        setSummary(TCStr(TC_MSG_WEAK_HISTORY_UNAVAILABLE));
        charModel->endReload();
        problemModel->endReload();
        kanaModel->endReload();
        return;
    }

    const bool oneSet = setIndex >= 1 && setIndex <= setIds.size();
    const QByteArray setId = oneSet ? setIds.at(setIndex - 1).toUtf8() : QByteArray();
    offerInput(oneSet ? setId.constData() : nullptr);
    if (!ui.speedView->isHidden())
        reloadSpeed();
    // Romaji and kana-key sessions are also read as kana; the others may
    // have conversion misses.
    const char *input = selectedInput();
    const bool romaji = input && std::strcmp(input, TC_INPUT_METHOD_ROMAJI) == 0;
    const bool byKana = romaji || (input && std::strcmp(input, TC_INPUT_METHOD_KANA) == 0);
    const char *set = oneSet ? setId.constData() : nullptr;
    const int status =
        byKana
            ? tc_weak_analyze_kana(history, set, input, days, TCWallSeconds(), &report, &kanaReport)
            : tc_weak_analyze_conversions(history, set, input, days, TCWallSeconds(), &report,
                                          &conversionMisses);
    if (byKana && status == TC_OK && exerciseNamer)
        exerciseNamer(oneSet ? QStringList{setIds.at(setIndex - 1)} : setIds, report);
    if (byKana != kanaShown || romaji != romajiKeys) {
        kanaShown = byKana;
        romajiKeys = romaji;
        placeCharTables();
    }

    // Rows: every character tried in the current period; the previous
    // period's totals include the characters tried only then.
    int64_t prevAttempts = 0, prevMisses = 0;
    for (uint64_t i = 0; i < report.char_count; i++) {
        prevAttempts += report.chars[i].prev_attempts;
        prevMisses += report.chars[i].prev_misses;
    }
    charOrder = TCTableOrder(report.chars, report.char_count, &charRows);
    kanaOrder = TCTableOrder(kanaReport.kana, kanaReport.count, &kanaRows);

    setSummary(status != TC_OK ? TCSF(TC_MSG_WEAK_FAILED, tc_status_message(status))
                               : summaryText(prevAttempts, prevMisses));

    updateHeatmap();
    charModel->endReload();
    problemModel->endReload();
    kanaModel->endReload();
}

void TCWeakController::setSummary(const QString &text)
{
    ui.summaryField->setFont(TCSystemFont(summary_font_size(text)));
    ui.summaryField->setText(text);
}

QString TCWeakController::summaryText(int64_t prevAttempts, int64_t prevMisses) const
{
    const QChar lf = QLatin1Char('\n');
    const int sessions = int(std::clamp<int64_t>(report.sessions, INT_MIN, INT_MAX));
    const unsigned counts = TCPlural(
        sessions, TCPlural(report.attempts, TC_MSG_ONE_SESSION_ONE_TRY, TC_MSG_ONE_SESSION_TRIES),
        TCPlural(report.attempts, TC_MSG_SESSIONS_ONE_TRY, TC_MSG_WEAK_SESSIONS_TRIES));
    QString text = TCSF(counts, sessions, (long long)report.attempts) + lf;
    const double rate = tc_weak_rate(report.attempts, report.misses);
    if (report.attempts > 0) {
        const QByteArray rateText = TCRateText(report.attempts, report.misses).toUtf8();
        text += TCSF(TCPlural(report.misses, TC_MSG_ERROR_RATE_ONE_ERROR, TC_MSG_WEAK_RATE_ERRORS),
                     rateText.constData(), (long long)report.misses) +
                lf;
    }
    if (days > 0 && prevAttempts > 0 && report.attempts > 0) {
        const double prevRate = tc_weak_rate(prevAttempts, prevMisses);
        const QByteArray prevText = TCRateText(prevAttempts, prevMisses).toUtf8();
        const QByteArray word = TCStr(trend_message(rate - prevRate, TC_MSG_TREND_IMPROVING,
                                                    TC_MSG_TREND_INCREASING, TC_MSG_TREND_SAME))
                                    .toUtf8();
        text +=
            TCSF(TC_MSG_WEAK_PREVIOUS_DAYS, int(days), prevText.constData(), word.constData()) + lf;
    }
    if (report.misses > 0) {
        text += lf + TCStr(TC_MSG_MISS_PATTERNS) + lf;
        for (int kind = 0; kind < TC_MISS_KINDS; kind++) {
            const int64_t n = report.error_kinds[kind];
            if (n == 0)
                continue;
            const QByteArray name = TCStr(TC_MSG_MISS_FIRST + unsigned(kind)).toUtf8();
            text += TCSF(TC_MSG_MISS_PATTERN_ITEM, name.constData(), (long long)n,
                         double(n) * 100.0 / double(report.misses)) +
                    lf;
        }
        // Counted apart from the kinds above: the reading was right, the
        // input method's candidate was not.
        if (conversionMisses > 0) {
            const QByteArray name = TCStr(TC_MSG_WEAK_KIND_CONVERSION).toUtf8();
            text += TCSF(TC_MSG_MISS_PATTERN_ITEM, name.constData(), (long long)conversionMisses,
                         double(conversionMisses) * 100.0 / double(report.misses)) +
                    lf;
        }
    } else if (report.attempts == 0) {
        text += lf + TCStr(TC_MSG_WEAK_NO_RECORDS);
    }
    return text;
}

void TCWeakController::updateHeatmap()
{
    const tc_keyboard *kb = ui.keyboardView->keyboard();
    if (!kb)
        return;
    QList<TCCharHeat> chars;
    chars.reserve(qsizetype(report.char_count));
    for (uint64_t i = 0; i < report.char_count; i++)
        chars.append(
            TCCharHeat{report.chars[i].ch, report.chars[i].attempts, report.chars[i].misses});
    TCKeyHeat heat = TCHeatOfChars(kb, chars);
    keyTexts = heat.texts;
    ui.keyboardView->showLevels(heat.levels.data(), keyTexts, true);
    ui.keyboardView->setCaption(TCStr(TC_MSG_CAPTION_KEY_RATES));
}

// ---------------------------------------------------------------------------
// Table values

int TCWeakController::rowCount(Table table) const
{
    const uint64_t rows = table == Table::Chars  ? charRows
                          : table == Table::Kana ? kanaRows
                                                 : report.problem_count;
    return int(std::min<uint64_t>(rows, uint64_t(INT_MAX)));
}

QString TCWeakController::value(Table table, const QString &column, int row) const
{
    if (row < 0 || row >= rowCount(table))
        return QString();
    if (table == Table::Chars) {
        const tc_weak_char &c = report.chars[charOrder[size_t(row)]];
        const bool enough = c.attempts >= TC_WEAK_MIN_TRIES;
        if (column == QLatin1String("char"))
            return TCCharName(c.ch);
        if (column == QLatin1String("rate"))
            return enough ? TCRateText(c.attempts, c.misses) : TCStr(TC_MSG_LOW);
        if (column == QLatin1String("attempts"))
            return TCFormat("%lld", (long long)c.attempts);
        if (column == QLatin1String("confused")) {
            if (c.confused == 0)
                return QString();
            const QByteArray name = TCCharName(c.confused).toUtf8();
            return TCSF(TC_MSG_TYPED_AS_ITEM, name.constData(), (long long)c.confused_count);
        }
        if (column == QLatin1String("prev"))
            return TCPreviousText(c, days);
        return QString();
    }
    if (table == Table::Kana) {
        const tc_weak_kana &k = kanaReport.kana[kanaOrder[size_t(row)]];
        if (column == QLatin1String("kana")) {
            const uint kana[2] = {k.kana[0], k.kana[1]};
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(kana),
                                     k.kana[1] != 0 ? 2 : 1);
        }
        if (column == QLatin1String("rate"))
            return k.attempts >= TC_WEAK_MIN_TRIES ? TCRateText(k.attempts, k.misses)
                                                   : TCStr(TC_MSG_LOW);
        if (column == QLatin1String("attempts"))
            return TCFormat("%lld", (long long)k.attempts);
        if (column == QLatin1String("prev"))
            return TCPreviousText(k, days);
        return QString();
    }
    const tc_weak_problem &p = report.problems[size_t(row)];
    if (column == QLatin1String("text")) {
        const QString text = QString::fromUtf8(p.text ? p.text : "");
        // Romaji sessions store their exercises as written; older programs
        // stored the guide spelling, which is all ASCII (a category typed
        // as romaji is Japanese), and is marked as such.
        const char *input = selectedInput();
        const bool guide =
            input && std::strcmp(input, TC_INPUT_METHOD_ROMAJI) == 0 && !text.isEmpty() &&
            std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 128; });
        return guide ? TCSF(TC_MSG_WEAK_GUIDE_EXERCISE, p.text) : text;
    }
    if (column == QLatin1String("rate"))
        return p.attempts < TC_WEAK_MIN_TRIES ? TCStr(TC_MSG_LOW)
                                              : TCRateText(p.attempts, p.misses);
    if (column == QLatin1String("attempts"))
        return TCFormat("%lld", (long long)p.attempts);
    if (column == QLatin1String("shown"))
        return TCFormat("%lld", (long long)p.shown);
    return QString();
}
