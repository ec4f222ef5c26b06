// TCHistoryController: building the history window, filling the condition
// pop-up, the totals line, the goal fields, the chart and the session table
// from the history queries, saving goals and exporting the history.
//
// Relies on the core's history queries, goals and export (tc_history_*),
// the session statistics (tc_stats_speed_cpm, tc_stats_accuracy) and the
// message table, and on the toolkit for placing, fonts, colours, trimming,
// the leading number, the save dialog and the wall clock.
//
// The window is built on layouts: the chart and the table share what it
// grows by. Every refresh runs reloadConditions, then reloadData, which runs
// reloadGoal; a query that fails leaves its part empty (the totals line
// keeps its text) and says nothing in the status line.
#include "tc_history_controller.h"

#include "tc_calendar_view.h"
#include "tc_chart_view.h"
#include "tc_fitting_label.h"
#include "tc_practice_settings.h"
#include "tc_session_keys_window.h"
#include "tc_toolkit.h"
#include "tc_toolkit_table.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

static constexpr uint64_t ROW_LIMIT = 500;

const char *const TCHistoryController::ColumnIds[TCHistoryController::ColumnCount] = {
    "time",     "genre",   "practice",  "judge",  "input", "speed",
    "accuracy", "elapsed", "completed", "misses", "score"};

// Header message, width and right alignment of each column, in the order of
// ColumnIds.
static const struct {
    unsigned header;
    int width;
    bool right;
} kColumns[TCHistoryController::ColumnCount] = {
    {TC_MSG_COLUMN_DATE, 150, false}, {TC_MSG_CATEGORY, 88, false},
    {TC_MSG_MODE, 80, false},         {TC_MSG_ERROR_MODE, 90, false},
    {TC_MSG_COLUMN_INPUT, 86, false}, {TC_MSG_COLUMN_SPEED_ANY, 84, true},
    {TC_MSG_ACCURACY, 58, true},      {TC_MSG_COLUMN_TIME, 48, true},
    {TC_MSG_COLUMN_DONE, 40, true},   {TC_MSG_COLUMN_ERRORS, 48, true},
    {TC_MSG_COLUMN_SCORE, 48, true},
};

QString TCPracticeName(const char *practice, uint32_t timeLimitMs)
{
    if (const uint32_t penalty = tc_practice_penalty(practice); penalty > 0)
        return TCSF(TC_MSG_MODE_EXAM, unsigned(timeLimitMs / 60000), unsigned(penalty));
    if (practice && std::strcmp(practice, "timed") == 0) {
        if (timeLimitMs % 60000 == 0)
            return TCSF(TC_MSG_MODE_MINUTES_TEST, unsigned(timeLimitMs / 60000));
        return TCSF(TC_MSG_MODE_SECONDS_TEST, unsigned(timeLimitMs / 1000));
    }
    if (practice && std::strcmp(practice, "weak") == 0)
        return TCStr(TC_MSG_MODE_WEAK);
    if (practice && std::strcmp(practice, TC_PRACTICE_LESSON) == 0)
        return TCStr(TC_MSG_MODE_LESSONS);
    return TCStr(TC_MSG_MODE_FREE);
}

QString TCJudgeName(const char *judge)
{
    return judge && std::strcmp(judge, TC_JUDGE_FREE_NAME) == 0 ? TCStr(TC_MSG_ERROR_MODE_FREE)
                                                                : TCStr(TC_MSG_ERROR_MODE_STRICT);
}

// A condition of sessions typed as romaji keystrokes.
static bool is_romaji(const tc_condition &c)
{
    return std::strcmp(c.input_method, TC_INPUT_METHOD_ROMAJI) == 0;
}

// A condition of sessions typed as kana keys.
static bool is_kana(const tc_condition &c)
{
    return std::strcmp(c.input_method, TC_INPUT_METHOD_KANA) == 0;
}

// The speed unit of a condition's sessions.
static int unit_of(const tc_condition &c)
{
    return tc_input_unit(c.input_method);
}

// The name of a stored input in the table.
static QString input_name(const char *input)
{
    if (std::strcmp(input, TC_INPUT_METHOD_ROMAJI) == 0)
        return TCStr(TC_MSG_INPUT_NAME_ROMAJI);
    if (std::strcmp(input, TC_INPUT_METHOD_KANA) == 0)
        return TCStr(TC_MSG_INPUT_NAME_KANA);
    return TCStr(TC_MSG_INPUT_NAME_IME);
}

// A count for a "%d" of the message table.
static int as_int(int64_t n)
{
    return int(std::clamp<int64_t>(n, INT_MIN, INT_MAX));
}

int64_t TCHistoryController::wholeSeconds(int64_t ms)
{
    return ms >= 0 ? (ms + 500) / 1000 : -((500 - ms) / 1000);
}

// Built from the whole seconds the table shows, so a session reads the same
// in both; minutes and hours are the whole ones in those seconds, as a clock
// reads.
QString TCHistoryController::practiceTimeText(int64_t ms)
{
    const int64_t s = wholeSeconds(ms);
    if (s >= 3600) {
        const int64_t m = s / 60;
        return TCSF(TC_MSG_DURATION_HOURS_MINUTES, as_int(m / 60), as_int(m % 60));
    }
    if (s >= 60)
        return TCSF(TC_MSG_DURATION_MINUTES, as_int(s / 60));
    return TCSF(TC_MSG_DURATION_SECONDS, as_int(s));
}

QString TCHistoryController::withThousands(int64_t n)
{
    const QString digits = QString::number(n);
    const qsizetype first = digits.startsWith(QLatin1Char('-')) ? 1 : 0;
    QString out;
    for (qsizetype i = 0; i < digits.size(); i++) {
        out += digits.at(i);
        const qsizetype after = digits.size() - 1 - i;
        if (i >= first && after > 0 && after % 3 == 0)
            out += QLatin1Char(',');
    }
    return out;
}

// ---------------------------------------------------------------------------
// Building the window

// The status line: goal and export results in the small system font, set
// smaller when a long category name or path would not fit; dimmed, or red
// for a failure.
static void set_status(TCFittingLabel *label, const QString &text, bool failed = false)
{
    label->setFittingText(text, TCSmallSystemFontSize());
    TCSetTextColor(label, failed ? TCFailureLineColor() : TCSecondaryTextColor(label));
}

// Gives the columns their widths, then spreads what is left of the table's
// visible width evenly over all of them (the remainder to the first ones),
// so the columns fill the table as a uniformly resized table does.
TCHistoryController::TCHistoryController(tc_history *history) : history(history)
{
    buildWindow();
}

TCHistoryController::~TCHistoryController()
{
    table->setModel(nullptr);
    delete model;
    tc_history_free(conditions);
    tc_history_free(rows);
    delete win;
}

void TCHistoryController::buildWindow()
{
    win = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowMaximizeButtonHint);
    TCCloseOnEscape(win);
    auto *rows = new QVBoxLayout(win);
    rows->setContentsMargins(20, 12, 20, 12);

    // The practice calendar with its summary above it, the selected day and
    // the daily goal (its label on one line, the field and Set after it)
    // under it.
    auto *calendarRow = new QGridLayout;
    calendarRow->setHorizontalSpacing(12);
    calendarRow->addWidget(TCMakeLineLabel(win, TCStr(TC_MSG_CALENDAR_LABEL)), 0, 0);
    calendarSummary = new TCFittingLabel(win, Qt::AlignRight);
    calendarRow->addWidget(calendarSummary, 0, 1);
    calendar = new TCCalendarView(win);
    // Its squares grow with the desktop font and shrink back on a narrow
    // window.
    calendar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    calendarRow->addWidget(calendar, 1, 0, 1, 2, Qt::AlignLeft);
    calendarDay = TCMakeLineLabel(win, QString());
    calendar->onSelected = [this](const QString &text) { calendarDay->setText(text); };
    auto *dayRow = new QHBoxLayout;
    dayRow->addWidget(calendarDay, 1);
    QLabel *dailyLabel = TCMakeLineLabel(win, TCStr(TC_MSG_DAILY_GOAL), Qt::AlignRight);
    dailyGoalField = TCMakeField(win, 4);
    dailyLabel->setBuddy(dailyGoalField);
    dailyGoalButton = TCMakeButton(win, TCStr(TC_MSG_GOAL_SET));
    dayRow->addWidget(dailyLabel);
    dayRow->addWidget(dailyGoalField);
    dayRow->addWidget(dailyGoalButton);
    calendarRow->addLayout(dayRow, 2, 0, 1, 2);
    calendarRow->setColumnStretch(1, 1);
    rows->addLayout(calendarRow);
    connect(dailyGoalButton, &QPushButton::clicked, this, &TCHistoryController::saveDailyGoal);
    connect(dailyGoalField, &QLineEdit::returnPressed, this, &TCHistoryController::saveDailyGoal);

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(TCMakeLineLabel(win, TCStr(TC_MSG_HISTORY_FILTER)));
    conditionPopup = TCMakePopup(win);
    conditionPopup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    conditionPopup->setMinimumContentsLength(24);
    filterRow->addWidget(conditionPopup, 2);
    filterRow->addSpacing(12);
    filterRow->addWidget(TCMakeLineLabel(win, TCStr(TC_MSG_PERIOD)));
    periodPopup = TCMakePopup(win);
    filterRow->addWidget(periodPopup, 1);
    filterRow->addSpacing(12);
    filterRow->addWidget(TCMakeLineLabel(win, TCStr(TC_MSG_CHART_SHOW)));
    chartPopup = TCMakePopup(win);
    chartPopup->addItems({TCStr(TC_MSG_CHART_SHOW_SPEED), TCStr(TC_MSG_CHART_SHOW_SCORE)});
    filterRow->addWidget(chartPopup, 1);
    rows->addLayout(filterRow);
    connect(chartPopup, &QComboBox::activated, this, &TCHistoryController::showChosenPlot);
    connect(conditionPopup, &QComboBox::activated, this, &TCHistoryController::conditionChanged);
    periodPopup->addItems({TCStr(TC_MSG_PERIOD_EACH), TCStr(TC_MSG_PERIOD_DAILY),
                           TCStr(TC_MSG_PERIOD_WEEKLY), TCStr(TC_MSG_PERIOD_MONTHLY)});
    periodPopup->setCurrentIndex(TC_TREND_SESSION);
    connect(periodPopup, &QComboBox::activated, this, &TCHistoryController::conditionChanged);

    // The totals of the selection on a line of their own, and the goal of
    // its category.
    totalsField = new TCFittingLabel(win);
    rows->addWidget(totalsField);
    auto *goalRow = new QHBoxLayout;
    keyTotalsField = new TCFittingLabel(win);
    keyTotalsField->hide();
    goalRow->addWidget(keyTotalsField, 1, Qt::AlignTop);
    goalRow->addStretch();
    goalLabel = TCMakeLineLabel(win, TCStr(TC_MSG_GOAL_SPEED), Qt::AlignRight);
    goalCpmField = TCMakeField(win, 4);
    goalLabel->setBuddy(goalCpmField);
    QLabel *accuracyLabel = TCMakeLineLabel(win, TCStr(TC_MSG_ACCURACY), Qt::AlignRight);
    goalAccField = TCMakeField(win, 3);
    accuracyLabel->setBuddy(goalAccField);
    goalButton = TCMakeButton(win, TCStr(TC_MSG_GOAL_SET));
    for (QWidget *w : std::initializer_list<QWidget *>{goalLabel, goalCpmField, accuracyLabel,
                                                       goalAccField, goalButton})
        goalRow->addWidget(w, 0, Qt::AlignTop);
    rows->addLayout(goalRow);
    connect(goalButton, &QPushButton::clicked, this, &TCHistoryController::saveGoal);
    // Set is the default button of the goal fields: Return in either sets.
    goalButton->setDefault(true);
    for (QLineEdit *field : {goalCpmField, goalAccField})
        connect(field, &QLineEdit::returnPressed, this, &TCHistoryController::saveGoal);

    // The chart and the table share what the window grows by.
    chart = new TCChartView(win);
    chart->setMinimumWidth(400); // its height: room for its labels
    rows->addWidget(chart, 1);

    // The table is its own scroll area (a frame, a vertical scroll bar).
    // Cells one size below the control font, so that the names of the modes
    // fit their columns.
    QList<TCTableColumn> columns;
    for (int i = 0; i < ColumnCount; i++)
        columns << TCTableColumn{ColumnIds[i], kColumns[i].header, kColumns[i].width,
                                 kColumns[i].right};
    model = new TCTableModel(
        columns, [this] { return numberOfRows(); },
        [this](int row, QLatin1String id) { return cellText(row, id); });
    model->setAlignedHeaders(true);
    table = new TCFillingTableView(win);
    TCSetupTable(table, model);
    table->setFont(TCSystemFont(12));
    table->setFrameShape(QFrame::StyledPanel);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    TCUseCompactRows(table);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setHighlightSections(false);
    // At least the header and two rows (a 14-point font on a 1280x720
    // screen leaves no more).
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            2 * table->verticalHeader()->defaultSectionSize() + 4);
    rows->addWidget(table, 1);
    // Widths for the design's font, as much wider as the learner's font is.
    for (int i = 0; i < ColumnCount; i++)
        table->setColumnWidth(i,
                              int(std::lround(kColumns[i].width * std::max(1.0, TCFontScale()))));

    auto *exportRow = new QHBoxLayout;
    keysButton = TCMakeButton(win, TCStr(TC_MSG_HISTORY_SESSION_KEYS));
    keysButton->setEnabled(false);
    exportRow->addWidget(keysButton);
    exportRow->addSpacing(8);
    csvExport = TCMakeButton(win, TCStr(TC_MSG_EXPORT_CSV));
    jsonExport = TCMakeButton(win, TCStr(TC_MSG_EXPORT_JSON));
    statusField = new TCFittingLabel(win);
    statusField->setFittingText(QString(), TCSmallSystemFontSize());
    TCSetTextColor(statusField, TCSecondaryTextColor(win));
    exportRow->addWidget(csvExport);
    exportRow->addWidget(jsonExport);
    exportRow->addSpacing(8);
    exportRow->addWidget(statusField, 1);
    rows->addLayout(exportRow);
    connect(keysButton, &QPushButton::clicked, this, &TCHistoryController::showSessionKeys);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TCHistoryController::updateKeysButton);
    connect(table, &QAbstractItemView::doubleClicked, this, &TCHistoryController::showSessionKeys);
    connect(csvExport, &QPushButton::clicked, this, &TCHistoryController::exportCSV);
    connect(jsonExport, &QPushButton::clicked, this, &TCHistoryController::exportJSON);

    TCSetupWindow(win, TCStr(TC_MSG_HISTORY_TITLE), QStringLiteral("history"));
    // The first size where the screen has room for it (TCKeepOnScreen).
    const double grow = std::max(1.0, TCFontScale());
    win->resize(QSize(int(840 * grow), int(776 * grow)).expandedTo(win->minimumSizeHint()));
}

// ---------------------------------------------------------------------------
// Showing and refreshing

void TCHistoryController::showWindow()
{
    reloadConditions();
    reloadData();
    if (!win->isVisible())
        TCCentreWindow(win);
    TCShowAndActivate(win);
}

void TCHistoryController::reloadIfVisible()
{
    if (!win->isVisible())
        return;
    reloadConditions();
    reloadData();
}

const tc_condition *TCHistoryController::selectedCondition() const
{
    const int i = conditionPopup->currentIndex();
    if (i < 1 || uint64_t(i) > conditionCount)
        return nullptr;
    return &conditions[i - 1];
}

void TCHistoryController::conditionChanged()
{
    reloadData();
}

void TCHistoryController::reloadConditions()
{
    // "All records" is a choice only while there are conditions to choose
    // from; a window opened before the first session follows to the first
    // condition once there is one.
    const bool hadSelection = conditionPopup->currentIndex() >= 0 &&
                              (conditionCount > 0 || conditionPopup->currentIndex() > 0);
    const QString remembered = conditionPopup->currentText();

    // The list queries hand back a null array and a count of 0 when they
    // fail, which is what an empty part shows; their status is not needed.
    tc_history_free(conditions);
    conditions = nullptr;
    conditionCount = 0;
    if (history)
        tc_history_conditions(history, &conditions, &conditionCount);

    conditionPopup->clear();
    conditionPopup->addItem(TCStr(TC_MSG_ALL_RECORDS));
    for (uint64_t i = 0; i < conditionCount; i++) {
        const tc_condition &c = conditions[i];
        const QByteArray practice = TCPracticeName(c.practice, c.time_limit_ms).toUtf8();
        const QByteArray judge = TCJudgeName(c.judge).toUtf8();
        // Romaji and kana-key results are conditions of their own; the item
        // says so.
        const unsigned item = is_romaji(c) ? TC_MSG_HISTORY_CONDITION_ROMAJI
                              : is_kana(c) ? TC_MSG_HISTORY_CONDITION_KANA
                                           : TC_MSG_CONDITION_ITEM;
        conditionPopup->addItem(
            TCSF(item, c.genre, practice.constData(), judge.constData(), as_int(c.sessions)));
    }

    const int found = hadSelection ? conditionPopup->findText(remembered) : -1;
    if (found >= 0)
        conditionPopup->setCurrentIndex(found);
    else
        conditionPopup->setCurrentIndex(conditionCount > 0 ? 1 : 0);
}

void TCHistoryController::reloadCalendar()
{
    const int64_t today = tc_local_day(TCWallSeconds());
    const int64_t first = TCCalendarView::firstDayFor(today);
    const int goal = TCPracticeSettings::dailyGoal(history);
    dailyGoalField->setEnabled(history != nullptr);
    dailyGoalButton->setEnabled(history != nullptr);
    dailyGoalField->setText(QString::number(goal));
    QVector<int64_t> days(int(today - first + 1), 0);
    if (history)
        tc_history_day_totals(history, first, uint32_t(days.size()), days.data());
    // The longest streak looks back past the calendar, to the first day
    // practised.
    int64_t since = first;
    int32_t has = 0;
    if (history && tc_history_first_day(history, &since, &has) == TC_OK && has && since < first) {
        QVector<int64_t> before(int(std::min<int64_t>(first - since, 36600)), 0);
        const int64_t from = first - before.size();
        if (tc_history_day_totals(history, from, uint32_t(before.size()), before.data()) == TC_OK)
            days = before + days;
        else
            since = first;
    }
    tc_streaks streaks{};
    tc_streaks_of(days.data(), size_t(days.size()), &streaks);
    const QVector<int64_t> shown = days.mid(days.size() - int(today - first + 1));
    calendar->setDays(first, shown, goal);
    const int todayMinutes = int((shown.last() + 30000) / 60000);
    // Each count in its own words: "1 day", "2 days".
    const auto days_text = [](unsigned one, unsigned many, int n) {
        return n == 1 ? TCStr(one) : TCSF(many, n);
    };
    const QString todayText =
        goal > 0 ? TCSF(TC_MSG_CALENDAR_TODAY_GOAL, todayMinutes, goal)
                 : days_text(TC_MSG_CALENDAR_TODAY_ONE, TC_MSG_CALENDAR_TODAY, todayMinutes);
    calendarSummary->setFittingText(
        todayText +
        days_text(TC_MSG_CALENDAR_STREAK_ONE, TC_MSG_CALENDAR_STREAK, int(streaks.current)) +
        days_text(TC_MSG_CALENDAR_LONGEST_ONE, TC_MSG_CALENDAR_LONGEST, int(streaks.longest)));
}

void TCHistoryController::saveDailyGoal()
{
    if (!history)
        return;
    const QString text = TCTrim(dailyGoalField->text());
    bool ok = false;
    const int minutes = text.toInt(&ok);
    if (!ok || minutes < 0 || minutes > 600) {
        set_status(statusField, TCStr(TC_MSG_DAILY_GOAL_INVALID), true);
        return;
    }
    TCPracticeSettings::store(history, "daily_goal_minutes",
                              QByteArray::number(minutes).constData());
    set_status(statusField, TCSF(TC_MSG_DAILY_GOAL_SAVED, minutes));
    reloadCalendar();
    if (onDailyGoalChanged)
        onDailyGoalChanged();
}

void TCHistoryController::showChosenPlot()
{
    const tc_condition *cond = selectedCondition();
    const bool keys = cond && unit_of(*cond) == TC_UNIT_KEYS;
    chart->setShowScore(chartPopup->currentIndex() == 1,
                        TCStr(keys ? TC_MSG_CHART_SCORE_KEYS : TC_MSG_CHART_SCORE));
}

void TCHistoryController::reloadData()
{
    reloadCalendar();
    const tc_condition *cond = selectedCondition();
    const bool keys = cond && unit_of(*cond) == TC_UNIT_KEYS;
    chart->setSpeedTitle(keys ? TCStr(TC_MSG_CHART_SPEED_KEYS) : QString());
    showChosenPlot();
    keyTotalsField->hide();
    if (!history) {
        totalsField->setFittingText(TCStr(TC_MSG_HISTORY_UNAVAILABLE));
        chart->setPoints(nullptr, 0, QString());
        return;
    }

    // Characters and keys are totalled apart: the first line counts the
    // condition's unit (characters for all records), the second the keys
    // of all records when there are any.
    const QByteArray scope = TCStr(cond ? TC_MSG_TOTALS_CONDITION : TC_MSG_TOTALS_ALL).toUtf8();
    const auto totalsText = [&](int unit, QString *text) {
        tc_history_totals totals{};
        if (tc_history_get_unit_totals(history, cond, unit, &totals) != TC_OK)
            return int64_t(-1);
        const QByteArray time = practiceTimeText(totals.elapsed_ms).toUtf8();
        const QByteArray count = withThousands(totals.correct_chars).toUtf8();
        const int sessions = as_int(totals.sessions);
        *text = unit == TC_UNIT_KEYS
                    ? TCSF(TCPlural(sessions, TC_MSG_TOTALS_KEYS_ONE_SESSION, TC_MSG_TOTALS_KEYS),
                           scope.constData(), sessions, time.constData(), count.constData())
                    : TCSF(TCPlural(sessions, TC_MSG_TOTALS_ONE_SESSION, TC_MSG_TOTALS),
                           scope.constData(), sessions, time.constData(), count.constData());
        return totals.sessions;
    };
    QString line;
    if (totalsText(keys ? TC_UNIT_KEYS : TC_UNIT_CHARS, &line) >= 0)
        totalsField->setFittingText(line);
    if (!cond && totalsText(TC_UNIT_KEYS, &line) > 0) {
        keyTotalsField->setFittingText(line);
        keyTotalsField->show();
    }

    reloadGoal();

    if (cond) {
        tc_trend_point *points = nullptr;
        uint64_t count = 0;
        tc_history_trend(history, cond, uint32_t(periodPopup->currentIndex()), &points, &count);
        chart->setPoints(points, count, TCStr(TC_MSG_CHART_NO_RECORDS));
        tc_history_free(points);
    } else {
        chart->setPoints(nullptr, 0, TCStr(TC_MSG_CHART_CHOOSE_CONDITION));
    }

    model->beginReload();
    tc_history_free(rows);
    rows = nullptr;
    rowCount = 0;
    tc_history_list_entries(history, cond, ROW_LIMIT, &rows, &rowCount);
    model->endReload();
    TCFitColumnsToContent(table, TCInnerTableWidth(table));
    updateKeysButton();
}

// ---------------------------------------------------------------------------
// The keys of a session

int TCHistoryController::selectedKeysRow() const
{
    const QModelIndexList picked = table->selectionModel()->selectedRows();
    const int row = picked.isEmpty() ? table->currentIndex().row() : picked.first().row();
    if (!table->selectionModel()->hasSelection() || row < 0 || uint64_t(row) >= rowCount)
        return -1;
    return std::strcmp(rows[row].input_method, TC_INPUT_METHOD_OWN) == 0 ? row : -1;
}

void TCHistoryController::updateKeysButton()
{
    keysButton->setEnabled(history && selectedKeysRow() >= 0);
}

void TCHistoryController::showSessionKeys()
{
    const int row = selectedKeysRow();
    if (!history || row < 0)
        return;
    if (!keysWindow)
        keysWindow = std::make_unique<TCSessionKeysWindow>();
    keysWindow->show(history, rows[row].row.id,
                     keyboard ? keyboard : tc_keyboard_get(TC_LAYOUT_JIS),
                     cellText(row, QStringLiteral("time")));
}

QString TCHistoryController::cellText(int row, const QString &column) const
{
    if (row < 0 || uint64_t(row) >= rowCount)
        return QString();
    const tc_history_row &r = rows[row].row;
    if (column == QLatin1String("time"))
        return QString::fromUtf8(r.started);
    if (column == QLatin1String("genre"))
        return QString::fromUtf8(r.genre);
    if (column == QLatin1String("practice"))
        return TCPracticeName(r.practice, r.time_limit_ms);
    if (column == QLatin1String("judge"))
        return TCJudgeName(r.judge);
    if (column == QLatin1String("input"))
        return input_name(rows[row].input_method);
    if (column == QLatin1String("speed")) {
        const double v = tc_stats_speed_cpm(&r.stats);
        if (v < 0)
            return QStringLiteral("-");
        return tc_input_unit(rows[row].input_method) == TC_UNIT_KEYS
                   ? TCSF(TC_MSG_SPEED_CELL_KEYS, v)
                   : TCSF(TC_MSG_SPEED_CELL_CHARS, v);
    }
    if (column == QLatin1String("accuracy")) {
        const double v = tc_stats_accuracy(&r.stats);
        return v < 0 ? QStringLiteral("-") : TCFormat("%.1f%%", v);
    }
    if (column == QLatin1String("elapsed"))
        return TCSF(TC_MSG_SECONDS, double(wholeSeconds(r.stats.elapsed_ms)));
    if (column == QLatin1String("completed"))
        return TCFormat("%u", unsigned(r.stats.completed));
    if (column == QLatin1String("misses"))
        return TCFormat("%u", unsigned(r.stats.misses));
    if (column == QLatin1String("score")) // judged keys per minute x accuracy cubed
        return tc_stats_speed_cpm(&r.stats) < 0 ? QStringLiteral("-")
                                                : TCFormat("%lld", (long long)tc_score(&r.stats));
    return QString();
}

// ---------------------------------------------------------------------------
// Goals

void TCHistoryController::reloadGoal()
{
    const tc_condition *cond = selectedCondition();
    const bool usable = cond && history;
    goalCpmField->setEnabled(usable);
    goalAccField->setEnabled(usable);
    goalButton->setEnabled(usable);
    goalCpmField->clear();
    goalAccField->clear();
    chart->setGoalCpm(-1, -1);
    // The speed goal is in the condition's unit: a category typed both ways
    // has a goal of characters and one of keys.
    const int unit = cond ? unit_of(*cond) : TC_UNIT_CHARS;
    goalLabel->setText(
        TCStr(unit == TC_UNIT_KEYS ? TC_MSG_GOAL_SPEED_KEYS_FIELD : TC_MSG_GOAL_SPEED_CHARS_FIELD));
    if (!usable)
        return;

    tc_goal goal{};
    if (tc_history_get_unit_goal(history, cond->set_id, unit, &goal) != TC_OK)
        return;
    if (goal.has_cpm)
        goalCpmField->setText(TCFormat("%g", goal.target_cpm));
    if (goal.has_accuracy)
        goalAccField->setText(TCFormat("%g", goal.target_accuracy));
    chart->setGoalCpm(goal.has_cpm ? goal.target_cpm : -1,
                      goal.has_accuracy ? goal.target_accuracy : -1);
}

void TCHistoryController::saveGoal()
{
    const QString cpmText = TCTrim(goalCpmField->text());
    const QString accText = TCTrim(goalAccField->text());
    const tc_condition *cond = selectedCondition();
    if (!cond || !history)
        return;

    tc_goal goal{};
    if (!cpmText.isEmpty()) {
        goal.has_cpm = 1;
        goal.target_cpm = TCLeadingNumber(cpmText);
    }
    if (!accText.isEmpty()) {
        goal.has_accuracy = 1;
        goal.target_accuracy = TCLeadingNumber(accText);
    }
    // Written as "not inside" so that a value that is not a number fails too.
    if ((goal.has_cpm && !(goal.target_cpm > 0 && goal.target_cpm <= 2000)) ||
        (goal.has_accuracy && !(goal.target_accuracy > 0 && goal.target_accuracy <= 100))) {
        set_status(
            statusField,
            TCSF(unit_of(*cond) == TC_UNIT_KEYS ? TC_MSG_GOAL_INVALID_KEYS : TC_MSG_GOAL_INVALID),
            true);
        return;
    }

    if (tc_history_set_unit_goal(history, cond->set_id, unit_of(*cond), &goal) != TC_OK)
        set_status(statusField, TCStr(TC_MSG_GOAL_SAVE_FAILED), true);
    else
        set_status(statusField, TCSF(TC_MSG_GOAL_SAVED, cond->genre));
    reloadGoal();
}

// ---------------------------------------------------------------------------
// Export

void TCHistoryController::exportWithExtension(const char *extension, bool json)
{
    if (!history)
        return;
    const QString today = TCLocalDateStamp();
    const QString proposed =
        QStringLiteral("typing_history_") + today + QLatin1Char('.') + QLatin1String(extension);
    const QString path = TCSavePanel(win, proposed);
    if (path.isEmpty())
        return;

    const QByteArray utf8 = path.toUtf8();
    if (tc_history_is_own_file(history, utf8.constData())) {
        set_status(statusField, TCStr(TC_MSG_EXPORT_ONTO_HISTORY));
        return;
    }
    const int st = json ? tc_history_export_json(history, utf8.constData())
                        : tc_history_export_csv(history, utf8.constData());
    if (st == TC_OK)
        set_status(statusField, TCSF(TC_MSG_EXPORTED, utf8.constData()));
    else
        set_status(statusField,
                   TCSF(TC_MSG_EXPORT_FAILED,
                        st == TC_ERR_FILE ? TCStr(TC_MSG_FILE_NOT_WRITTEN).toUtf8().constData()
                                          : tc_status_message(st)),
                   true);
}
