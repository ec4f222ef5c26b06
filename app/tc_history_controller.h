// TCHistoryController: the history window.
//
// Shows the learner's recorded practice: a filter by condition and a chart
// period, the totals of the selection, the progress chart (TCChartView), the
// goal of the selected category with fields to change it, a choice of speed
// or score for the chart's upper plot, a table of the
// newest 500 sessions, and buttons that export the whole history as CSV or
// JSON through the save panel.
//
// The practice controller creates it on first use and keeps it for the rest
// of the run. The history handle is borrowed: this window never opens or
// closes it, and a null handle gives a window that says the history could
// not be opened. The window is built once, hidden when closed and shown
// again with fresh contents (showWindow); reloadIfVisible refreshes it after
// a session has been saved.
//
// Invariants:
//  1. Entry 0 of the condition pop-up stands for all sessions; entry i >= 1
//     for conditions[i - 1]; the pop-up has conditionCount + 1 entries.
//  2. `conditions` and `rows` are null exactly when their counts are 0; they
//     are owned and released with tc_history_free.
//  3. The table's model answers from `rows` and nothing else; it is
//     detached before the rows are released at destruction.
#ifndef TC_HISTORY_CONTROLLER_H
#define TC_HISTORY_CONTROLLER_H

#include "tappora.h"
#include "tc_fitting_label.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;
class TCCalendarView;
class TCChartView;
class TCSessionKeysWindow;
class TCTableModel;

// Display name of a practice mode: for "timed" TC_MSG_MODE_MINUTES_TEST
// (whole minutes) or TC_MSG_MODE_SECONDS_TEST, "weak" TC_MSG_MODE_WEAK,
// anything else TC_MSG_MODE_FREE.
QString TCPracticeName(const char *practice, uint32_t timeLimitMs);
// Display name of a judge: TC_MSG_ERROR_MODE_FREE for "free", else
// TC_MSG_ERROR_MODE_STRICT.
QString TCJudgeName(const char *judge);

class TCHistoryController : public QObject
{
    Q_OBJECT

  public:
    // Column identifiers of the session table, in order.
    static constexpr int ColumnCount = 11;
    static const char *const ColumnIds[ColumnCount];

    // Stores the borrowed handle (null: the history is not available) and
    // builds the window and its controls, without showing it.
    explicit TCHistoryController(tc_history *history);
    // Detaches the table from its model, then releases the arrays and the
    // window.
    ~TCHistoryController() override;

    // Refreshes the pop-up and the contents, centres the window when it is
    // not on screen, and brings it to the front and activates it (the window with focus).
    void showWindow();
    // Refreshes the pop-up and the contents when the window is on screen;
    // otherwise does nothing.
    void reloadIfVisible();

    // The condition of the selected pop-up entry, or null for entry 0.
    const tc_condition *selectedCondition() const;

    // Table data source: the row count and the text of a cell by row and
    // column identifier (the empty text outside the rows or for an unknown
    // column).
    int numberOfRows() const { return int(rowCount); }
    QString cellText(int row, const QString &column) const;

    // The window and its controls, for the owner, the tests and the
    // screenshot renderer.
    QWidget *window() const { return win; }
    QComboBox *conditionPopupWidget() const { return conditionPopup; }
    QComboBox *periodPopupWidget() const { return periodPopup; }
    // What the chart's upper plot shows: entry 0 speed, 1 the score.
    QComboBox *chartPopupWidget() const { return chartPopup; }
    QLabel *totalsLabel() const { return totalsField; }
    // The second totals line, of sessions of keys when the first one counts
    // characters (hidden otherwise).
    QLabel *keyTotalsLabel() const { return keyTotalsField; }
    QLabel *goalSpeedLabel() const { return goalLabel; }
    TCChartView *chartView() const { return chart; }
    QTableView *tableView() const { return table; }
    QLabel *statusLabel() const { return statusField; }
    QLineEdit *goalCpmEdit() const { return goalCpmField; }
    QLineEdit *goalAccuracyEdit() const { return goalAccField; }
    QPushButton *goalSetButton() const { return goalButton; }
    QPushButton *csvButton() const { return csvExport; }
    // Shows the keys of the selected session (typed through the input
    // method); enabled while such a session is selected.
    QPushButton *sessionKeysButton() const { return keysButton; }
    // The window of a session's keys; null before it is first opened.
    TCSessionKeysWindow *sessionKeysWindow() const { return keysWindow.get(); }
    // The layout the keys are drawn on (the practice window's).
    void setKeyboard(const tc_keyboard *kb) { keyboard = kb; }
    QPushButton *jsonButton() const { return jsonExport; }
    TCCalendarView *calendarView() const { return calendar; }
    QLabel *calendarSummaryLabel() const { return calendarSummary; }
    QLabel *calendarDayLabel() const { return calendarDay; }
    QLineEdit *dailyGoalEdit() const { return dailyGoalField; }
    QPushButton *dailyGoalSetButton() const { return dailyGoalButton; }
    // Called after the daily goal was stored (the practice window's line).
    std::function<void()> onDailyGoalChanged;

    // A duration in whole seconds, the nearest one (halves up), as the table
    // and the totals line both show it.
    static int64_t wholeSeconds(int64_t ms);
    // Texts of the totals line: a practice time of `ms`
    // (TC_MSG_DURATION_HOURS_MINUTES, _MINUTES or _SECONDS) and a number with
    // commas between groups of three digits.
    static QString practiceTimeText(int64_t ms);
    static QString withThousands(int64_t n);

  public slots:
    // Both pop-ups: re-reads totals, goal, chart and table.
    void conditionChanged();
    // The Set button: validates and stores the goal of the selected category.
    void saveGoal();
    // The daily goal's Set button: 0 to 600 minutes, stored
    // "daily_goal_minutes".
    void saveDailyGoal();
    // Opens the window of the selected session's keys (the button, or a
    // double click on a row of an input-method session).
    void showSessionKeys();
    void exportCSV() { exportWithExtension("csv", false); }
    void exportJSON() { exportWithExtension("json", true); }

  private:
    void buildWindow();
    void reloadConditions();
    void reloadData();
    void reloadGoal();
    void reloadCalendar();
    // Gives the chart the plot the chart pop-up chooses, titled in the
    // selected condition's unit.
    void showChosenPlot();
    void exportWithExtension(const char *extension, bool json);

    tc_history *history = nullptr;
    QWidget *win = nullptr;
    QComboBox *conditionPopup = nullptr;
    QComboBox *periodPopup = nullptr;
    QComboBox *chartPopup = nullptr;
    TCCalendarView *calendar = nullptr;
    TCFittingLabel *calendarSummary = nullptr;
    QLabel *calendarDay = nullptr;
    QLineEdit *dailyGoalField = nullptr;
    QPushButton *dailyGoalButton = nullptr;
    TCFittingLabel *totalsField = nullptr;
    TCFittingLabel *keyTotalsField = nullptr;
    TCChartView *chart = nullptr;
    QTableView *table = nullptr;
    TCFittingLabel *statusField = nullptr;
    QLabel *goalLabel = nullptr;
    QLineEdit *goalCpmField = nullptr;
    QLineEdit *goalAccField = nullptr;
    QPushButton *goalButton = nullptr;
    tc_condition *conditions = nullptr;
    uint64_t conditionCount = 0;
    tc_history_entry *rows = nullptr;
    uint64_t rowCount = 0;

    QPushButton *csvExport = nullptr, *jsonExport = nullptr;
    QPushButton *keysButton = nullptr;
    std::unique_ptr<TCSessionKeysWindow> keysWindow;
    const tc_keyboard *keyboard = nullptr;
    // The selected row's session when it was typed through the input
    // method (or as plain text), else -1.
    int selectedKeysRow() const;
    void updateKeysButton();
    TCTableModel *model = nullptr;
};

#endif
