// Tests of the history window: the condition pop-up and its selection
// across refreshes, the totals line, the chart's points and messages, the
// session table's texts, goal validation and storage, export through a
// replaced save panel, switching the period, and a history that is not
// open.
//
// Histories are real: sessions typed through the session engine and stored
// with the history store in a temporary data folder.
#include "history_fixture.h"
#include "layout_check.h"
#include "qt_print.h"
#include "tc_accessibility.h"
#include "tc_calendar_view.h"
#include "tc_chart_view.h"
#include "tc_history_controller.h"
#include "tc_keyboard_view.h"
#include "tc_session_keys_window.h"
#include "tc_toolkit.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

// These ids are the keys by which conditions and goals are looked up. The text of DRILL is written
// out again in the DELETE statement of the selection test, so a change here has to be made there
// too.
const char *const DRILL = "en:01_Home row_drill";
const char *const WORDS = "en:02_Words_words";
// 2024-05-01 18:30:00 UTC (the tests run with TZ=UTC).
constexpr int64_t MAY1 = 1714588200;
// Seconds, like MAY1. Adding whole days keeps the time of day, because the tests run in UTC and no
// clock change falls in between.
constexpr int64_t DAY = 86400;

// One stored session: its condition, what was typed and how long it took.
struct Rec {
    // The defaults give a session that shows up everywhere: 12 s is above the 10 s the chart asks
    // for, and 8 correct characters in 12 s are 8 * 60 / 12 = 40.0 per minute, the speed the table
    // test expects.
    const char *setId = DRILL;
    const char *genre = "Home row";
    const char *practice = "free";
    int mode = 0; // 0 "strict", 1 "free"
    // Zero means that record() sets no time limit on the session.
    uint32_t limitMs = 0;
    uint32_t elapsedMs = 12000;
    int64_t started = MAY1;
    const char *text = "asdf jkl";
    const char *typed = "asdf jkl";
    const char *input = ""; // "romaji" for a session typed as romaji keys
};

// Drives a real controller against the history opened by the base fixture. A test stores its
// sessions with record(), builds the window with make() or shown(), then works the widgets and
// compares what they show. Data written behind an open window appears after a reload, so most
// tests record first and show afterwards.
class HistoryWindowTest : public HistoryTest
{
  protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so that its history and folder
        // exist for as long as the controller does.
        HistoryTest::SetUp();
        // Stands in for the save dialog. The path is read when the panel is asked for, so a test
        // can change savePath between two exports; an empty savePath acts as a cancelled panel.
        TCSetSavePanelHandler([this](const QString &name) {
            proposed << name;
            return savePath;
        });
    }
    void TearDown() override
    {
        // The controller was given the base fixture's history pointer, so it is destroyed before
        // the base class tears that down.
        ctrl.reset();
        // The handler captures this fixture, which is deleted after the test; leaving it installed
        // would let a later export call into a dead object.
        TCSetSavePanelHandler({});
        HistoryTest::TearDown();
    }

    // Types `typed` against `text` in one session: the first key at 1000 ms,
    // keys 10 ms apart, and the session finished `elapsedMs` after the first.
    void record(const Rec &r)
    {
        // The ASSERT checks below return from this helper alone, so after a fatal failure the
        // calling test still goes on.
        tc_session *s = tc_session_new(r.mode);
        ASSERT_NE(s, nullptr);
        if (r.limitMs) {
            ASSERT_EQ(tc_session_set_time_limit(s, r.limitMs), TC_OK);
        }
        // The session works on code points, not UTF-8 bytes or UTF-16 units, so a kana counts as
        // one character just as a Latin letter does.
        const QList<uint> cps = QString::fromUtf8(r.text).toUcs4();
        ASSERT_EQ(tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(cps.data()),
                                         size_t(cps.size())),
                  TC_OK);
        // With the default text the eight keys fall at 1000 to 1070 ms and the session ends at
        // 13000 ms, 12 s after the first key. For 250 characters the last key is at 3490 ms, so
        // elapsedMs has to be larger than 2490 there.
        uint64_t t = 1000;
        for (const uint k : QString::fromUtf8(r.typed).toUcs4()) {
            tc_session_input_cp(s, uint32_t(k), t);
            t += 10;
        }
        tc_session_finish(s, 1000 + r.elapsedMs);
        // The members are filled by position, so the order must follow the struct. The strings are
        // passed as the pointers held in the Rec, which therefore have to stay valid until the
        // save below is done.
        const tc_save_info info = {r.started,  r.setId, 0x1234,         r.genre,
                                   r.practice, r.input, "linux-x86_64", "1.2.0"};
        EXPECT_EQ(tc_history_save(history, &info, s, nullptr), TC_OK);
        tc_session_free(s);
    }

    // Runs SQL on the database through a second connection (deleting a
    // session deletes its exercises and events).
    void sql(const char *statement)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &db), SQLITE_OK);
        // SQLite keeps this setting per connection and normally starts with it off. Without it,
        // deleting a session here would leave its dependent rows behind.
        sqlite3_exec(db, "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
        // EXPECT and not ASSERT, so that a failing statement still reaches the close below; the
        // error text has to be read while the connection is open.
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Builds the new controller before the previous one is destroyed, and does not show it.
    // References returned by earlier calls dangle afterwards. With open set to false the
    // controller gets a null history, as when the database could not be opened.
    TCHistoryController &make(bool open = true)
    {
        ctrl = std::make_unique<TCHistoryController>(open ? history : nullptr);
        return *ctrl;
    }
    // Showing the window also loads the stored sessions, so what has been recorded up to this call
    // is on screen when it returns.
    TCHistoryController &shown(bool open = true)
    {
        make(open).showWindow();
        return *ctrl;
    }
    QStringList popupTitles() const
    {
        QStringList t;
        for (int i = 0; i < ctrl->conditionPopupWidget()->count(); i++)
            t << ctrl->conditionPopupWidget()->itemText(i);
        return t;
    }
    // Chooses a pop-up entry as the learner does (the pop-up's action).
    void choose(QComboBox *popup, int index)
    {
        popup->setCurrentIndex(index);
        // QComboBox sends activated for a user's choice but not for setCurrentIndex, so the signal
        // is emitted by hand to run the window's reaction.
        emit popup->activated(index);
    }
    QString cell(int row, const char *column) const
    {
        // The column is named by its internal key, such as "speed", and not by its header, which
        // depends on the language and the selected condition.
        return ctrl->cellText(row, QLatin1String(column));
    }
    tc_goal storedGoal(const char *setId)
    {
        // Reads the store and not the window, so it proves what was really saved. A category
        // without a goal also gives TC_OK, with has_cpm and has_accuracy at 0.
        tc_goal g{};
        EXPECT_EQ(tc_history_get_goal(history, setId, &g), TC_OK);
        return g;
    }
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so the content checks that follow fail
        // instead of the helper.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Null until make() or shown() has run; the helpers that read the pop-up or the table need one
    // of them first.
    std::unique_ptr<TCHistoryController> ctrl;
    QString savePath;
    // One name for each time the panel was asked for, cancelled ones included, so its size tells
    // whether a click got as far as the panel.
    QStringList proposed;
};

TEST(HistoryNames, PracticeAndJudgeNames)
{
    tc_lang_set(TC_LANG_EN);
    const struct {
        const char *practice;
        uint32_t limit;
        const char *name;
    } cases[] = {
        {"timed", 60000, "1-minute test"},  {"timed", 120000, "2-minute test"},
        {"timed", 90000, "90-second test"}, {"timed", 1500, "1-second test"},
        {"weak", 0, "Weak spots"},          {"lesson", 0, "Lessons"},
        {"free", 0, "Free practice"},       {"anything", 60000, "Free practice"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCPracticeName(c.practice, c.limit), QString::fromUtf8(c.name))
            << c.practice << " " << c.limit;
    EXPECT_EQ(TCJudgeName("free"), QStringLiteral("Keep errors"));
    EXPECT_EQ(TCJudgeName("strict"), QStringLiteral("Stop on error"));
    EXPECT_EQ(TCJudgeName(""), QStringLiteral("Stop on error"));
    tc_lang_set(TC_LANG_JA);
    EXPECT_EQ(TCPracticeName("timed", 180000), QStringLiteral("3分間測定"));
    tc_lang_set(TC_LANG_EN);
}

TEST(HistoryTotalsText, PracticeTimeAndThousands)
{
    tc_lang_set(TC_LANG_EN);
    const struct {
        int64_t ms;
        const char *text;
    } times[] = {{0, "0 s"},         {499, "0 s"},      {500, "1 s"},      {36600, "37 s"},
                 {59499, "59 s"},    {59500, "1 min"},  {119999, "2 min"}, {3599499, "59 min"},
                 {3599500, "1h 0m"}, {7379000, "2h 2m"}};
    for (const auto &c : times)
        EXPECT_EQ(TCHistoryController::practiceTimeText(c.ms), QString::fromUtf8(c.text)) << c.ms;
    const struct {
        int64_t n;
        const char *text;
    } numbers[] = {{0, "0"},       {999, "999"},      {1000, "1,000"},      {1234567, "1,234,567"},
                   {-999, "-999"}, {-1234, "-1,234"}, {-123456, "-123,456"}};
    for (const auto &c : numbers)
        EXPECT_EQ(TCHistoryController::withThousands(c.n), QString::fromUtf8(c.text)) << c.n;
}

TEST_F(HistoryWindowTest, WindowIsBuiltHiddenAndResizable)
{
    TCHistoryController &c = make();
    QWidget *w = c.window();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Practice History"));
    EXPECT_EQ(c.periodPopupWidget()->count(), 4);
    EXPECT_EQ(c.periodPopupWidget()->currentIndex(), 0);
    EXPECT_EQ(c.periodPopupWidget()->itemText(2), QStringLiteral("Weekly (from Monday)"));
    // From top to bottom: the calendar, the filter, the chart, the table and
    // the export buttons.
    w->layout()->activate();
    const auto top = [w](const QWidget *x) { return x->mapTo(w, QPoint()).y(); };
    EXPECT_LT(top(c.calendarView()), top(c.conditionPopupWidget()));
    EXPECT_LT(top(c.conditionPopupWidget()), top(c.chartView()));
    EXPECT_LT(top(c.chartView()), top(c.tableView()));
    EXPECT_LT(top(c.tableView()), top(c.csvButton()));

    // Closing hides it; showing it again brings back the same window.
    c.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(TCLayoutFaults(w), QStringList());
    // The columns: headers in order, none movable, filling the table.
    QHeaderView *header = c.tableView()->horizontalHeader();
    const char *headers[] = {"Date",     "Category", "Mode", "Typos",  "Input", "Speed",
                             "Accuracy", "Time",     "Done", "Errors", "Score"};
    int sum = 0;
    for (int i = 0; i < TCHistoryController::ColumnCount; i++) {
        EXPECT_EQ(c.tableView()->model()->headerData(i, Qt::Horizontal).toString(),
                  QString::fromUtf8(headers[i]));
        sum += header->sectionSize(i);
    }
    EXPECT_FALSE(header->sectionsMovable());
    for (int i = 0; i < TCHistoryController::ColumnCount; i++)
        EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << headers[i];
    // Spread over the visible width: no horizontal scrolling, little left.
    EXPECT_FALSE(c.tableView()->horizontalScrollBar()->isVisible());
    EXPECT_LE(sum, c.tableView()->viewport()->width());
    EXPECT_GE(sum, c.tableView()->viewport()->width() - 9);

    w->close();
    EXPECT_FALSE(w->isVisible());
    c.showWindow();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(c.window(), w);
}

// The window grows and shrinks with the chart and the table; at its minimum
// it fits a 1024x600 screen (1024x768 and 1280x720 ones with a 14-point
// desktop font), in both languages, with nothing cut off or on top of
// something else.
TEST_F(HistoryWindowTest, EverySizeFromTheMinimumShowsEverything)
{
    for (int i = 0; i < 20; i++) {
        Rec r;
        r.started = MAY1 + 60 * i;
        record(r);
    }
    for (const int px : {13, 19}) {
        for (const int lang : {TC_LANG_EN, TC_LANG_JA}) {
            SCOPED_TRACE(testing::Message() << px << " px, language " << lang);
            tc_lang_set(lang);
            const TCDesktopFont font(px);
            TCHistoryController &c = shown();
            QWidget *w = c.window();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            const QSize minimum = w->minimumSize();
            // A panel and the title bar take 60 of the screen's height: at
            // the design's font the window fits 1024x600, at 14 points
            // 1024x768 and 1280x720.
            EXPECT_LE(minimum.width(), 1024);
            EXPECT_LE(minimum.height(), (px == 13 ? 600 : 720) - 60);
            for (const QSize size : {minimum, QSize(1000, 540), QSize(1600, 1000)}) {
                w->resize(size);
                EXPECT_EQ(TCLayoutFaults(w), QStringList()) << size.width() << "x" << size.height();
            }
            // The chart and the table take what the window grows by, but
            // for what the calendar takes back at a large font (its squares
            // shrink at the minimum). The two end up alike: the one that is
            // lower at the minimum (at 14 points the table) grows first.
            w->resize(minimum);
            QApplication::processEvents();
            const QSize chart = c.chartView()->size(), table = c.tableView()->size();
            const int calendar = c.calendarView()->height();
            w->resize(minimum + QSize(200, 200));
            QApplication::processEvents();
            EXPECT_EQ(c.chartView()->width(), chart.width() + 200);
            EXPECT_GT(c.chartView()->height(), chart.height());
            EXPECT_GT(c.tableView()->height(), table.height() + 50);
            // (A few rows of controls also grow from their least to their
            // own height.)
            EXPECT_GE(c.chartView()->height() - chart.height() + c.tableView()->height() -
                          table.height() + c.calendarView()->height() - calendar,
                      190);
            EXPECT_NEAR(c.chartView()->height(), c.tableView()->height(), 1);
            w->close();
        }
    }
    tc_lang_set(TC_LANG_EN);
}

TEST_F(HistoryWindowTest, EmptyHistoryShowsAllRecordsAndZeroTotals)
{
    TCHistoryController &c = shown();
    EXPECT_EQ(popupTitles(), QStringList{"All records (choose a filter to see the charts)"});
    EXPECT_EQ(c.conditionPopupWidget()->currentIndex(), 0);
    // Entry 0 stands for no condition and gives a null pointer, so code using selectedCondition()
    // has to test for it.
    EXPECT_EQ(c.selectedCondition(), nullptr);
    EXPECT_EQ(c.totalsLabel()->text(), QStringLiteral("All totals: 0 sessions    Practice time "
                                                      "0 s    Correct characters 0"));
    EXPECT_EQ(c.chartView()->count(), 0u);
    EXPECT_EQ(c.chartView()->message(),
              QStringLiteral("Choose a filter to see your progress (records with different "
                             "settings are not compared)"));
    EXPECT_EQ(c.numberOfRows(), 0);
    // A goal belongs to a category, so with no condition selected there is nothing to attach one
    // to.
    EXPECT_FALSE(c.goalCpmEdit()->isEnabled());
    EXPECT_FALSE(c.goalAccuracyEdit()->isEnabled());
    EXPECT_FALSE(c.goalSetButton()->isEnabled());
}

TEST_F(HistoryWindowTest, FirstSessionSelectsItsConditionAndChartsItWhenLongEnough)
{
    const struct {
        uint32_t elapsed;
        uint64_t points;
        const char *message;
    } cases[] = {
        {12000, 1, "No records to show yet (only practice of 10 seconds or longer counts)"},
        {9000, 0, "No records to show yet (only practice of 10 seconds or longer counts)"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.elapsed);
        sql("DELETE FROM sessions;");
        Rec r;
        r.elapsedMs = k.elapsed;
        record(r);
        TCHistoryController &c = shown();
        EXPECT_EQ(popupTitles(), (QStringList{"All records (choose a filter to see the charts)",
                                              "Home row / Free practice / Stop on error (1)"}));
        ASSERT_EQ(c.conditionPopupWidget()->currentIndex(), 1);
        ASSERT_NE(c.selectedCondition(), nullptr);
        EXPECT_STREQ(c.selectedCondition()->set_id, DRILL);
        EXPECT_EQ(c.chartView()->count(), k.points);
        EXPECT_EQ(c.chartView()->message(), QString::fromUtf8(k.message));
        EXPECT_EQ(c.numberOfRows(), 1); // the table lists sessions of any length
        EXPECT_TRUE(c.goalSetButton()->isEnabled());
        EXPECT_TRUE(c.totalsLabel()->text().startsWith(QStringLiteral("Filter totals: 1 session")))
            << c.totalsLabel()->text().toStdString();
    }
}

// One session's time reads the same in its row and in the totals line,
// halves included (printf's "%.0f" would make 36.5 s read 36 s).
TEST_F(HistoryWindowTest, TableAndTotalsRoundATimeAlike)
{
    const struct {
        uint32_t ms;
        const char *text;
    } cases[] = {{36499, "36 s"}, {36500, "37 s"}, {36600, "37 s"}, {37500, "38 s"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.ms);
        sql("DELETE FROM sessions;");
        Rec r;
        r.elapsedMs = k.ms;
        record(r);
        TCHistoryController &c = shown();
        choose(c.conditionPopupWidget(), 0);
        ASSERT_EQ(c.numberOfRows(), 1);
        EXPECT_EQ(cell(0, "elapsed"), QString::fromUtf8(k.text));
        EXPECT_TRUE(c.totalsLabel()->text().contains(
            QStringLiteral("Practice time %1 ").arg(QString::fromUtf8(k.text))))
            << c.totalsLabel()->text().toStdString();
    }
}

TEST_F(HistoryWindowTest, TotalsLineOfTheSelection)
{
    // 250 correct characters in each of 5 sessions of 59999 ms under one
    // condition, and one more under another.
    Rec r;
    static const std::string chars(250, 'a');
    r.text = r.typed = chars.c_str();
    r.elapsedMs = 59999;
    for (int i = 0; i < 5; i++)
        record(r);
    Rec other;
    other.setId = WORDS;
    other.genre = "Words";
    other.started = MAY1 - DAY;
    record(other);

    TCHistoryController &c = shown();
    // The most recently used condition (highest id) is the Words one.
    EXPECT_STREQ(c.selectedCondition()->set_id, WORDS);
    choose(c.conditionPopupWidget(), 2);
    EXPECT_STREQ(c.selectedCondition()->set_id, DRILL);
    // 299,995 ms is 300 s to the nearest second.
    EXPECT_EQ(c.totalsLabel()->text(), QStringLiteral("Filter totals: 5 sessions    Practice time "
                                                      "5 min    Correct characters 1,250"));
    choose(c.conditionPopupWidget(), 0);
    EXPECT_EQ(c.totalsLabel()->text(), QStringLiteral("All totals: 6 sessions    Practice time "
                                                      "5 min    Correct characters 1,258"));
    // Never cut off: a line too long for the control font is set smaller.
    sql("UPDATE sessions SET correct_chars = 400000000, elapsed_ms = 4000000000;");
    for (const int lang : {TC_LANG_EN, TC_LANG_JA}) {
        tc_lang_set(lang);
        c.conditionChanged();
        const QLabel *totals = c.totalsLabel();
        EXPECT_TRUE(totals->text().contains(QStringLiteral("2,400,000,000")));
        EXPECT_LE(TCTextSize(totals->text(), totals->font()).width(), totals->width())
            << totals->text().toStdString();
    }
}

TEST_F(HistoryWindowTest, TableShowsTheNewestSessionsWithTheirTexts)
{
    Rec timed;
    timed.practice = "timed";
    timed.limitMs = 90000;
    timed.mode = 1;
    timed.elapsedMs = 30000;
    // One miss kept: the keys after it are not judged, so 4 attempts, 3
    // correct, 3 correct characters.
    timed.typed = "asdx jkl";
    timed.started = MAY1;
    record(timed);
    Rec minute = timed;
    minute.limitMs = 120000;
    minute.started = MAY1 + 60;
    record(minute);
    Rec plain;
    plain.genre = "ホームポジション";
    plain.started = MAY1 + 120;
    record(plain);
    sql("UPDATE sessions SET attempts = 0, correct_attempts = 0 WHERE id = 3;");

    TCHistoryController &c = shown();
    choose(c.conditionPopupWidget(), 0);
    ASSERT_EQ(c.numberOfRows(), 3);
    const struct {
        int row;
        const char *column, *text;
    } cells[] = {
        {0, "time", "2024-05-01 18:32"},
        {0, "genre", "ホームポジション"},
        {0, "practice", "Free practice"},
        {0, "judge", "Stop on error"},
        {0, "input", "Input method"},
        {0, "speed", "40.0 cpm"},
        {0, "accuracy", "-"}, // no attempts
        {0, "elapsed", "12 s"},
        {0, "completed", "1"},
        {0, "misses", "0"},
        {1, "practice", "2-minute test"},
        {1, "judge", "Keep errors"},
        {2, "time", "2024-05-01 18:30"},
        {2, "practice", "90-second test"},
        {2, "speed", "6.0 cpm"},
        {2, "accuracy", "75.0%"},
        {2, "elapsed", "30 s"},
        {2, "completed", "0"},
        {2, "misses", "1"},
        {3, "time", ""},  // outside the rows
        {-1, "time", ""}, // outside the rows
        {0, "id", ""},    // not a column
    };
    for (const auto &k : cells)
        EXPECT_EQ(cell(k.row, k.column), QString::fromUtf8(k.text)) << k.row << " " << k.column;

    // The view shows the same through its model, numbers right-aligned.
    QAbstractItemModel *m = c.tableView()->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->data(m->index(2, 6)).toString(), QStringLiteral("75.0%"));
    EXPECT_TRUE(m->data(m->index(0, 5), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
    EXPECT_TRUE(m->data(m->index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignLeft);
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    // A cell cut short by its column shows in full as a tool tip.
    EXPECT_EQ(m->data(m->index(0, 1), Qt::ToolTipRole).toString(),
              QStringLiteral("ホームポジション"));
}

// Rows are as compact as the table's font allows, so a dozen sessions show
// at once instead of seven.
TEST_F(HistoryWindowTest, TableRowsFitTheirFont)
{
    for (int i = 0; i < 20; i++) {
        Rec r;
        r.started = MAY1 + 60 * i;
        record(r);
    }
    TCHistoryController &c = shown();
    QTableView *table = c.tableView();
    ASSERT_EQ(table->model()->rowCount(), 20);
    const QFontMetricsF fm(table->font());
    const int row = table->rowHeight(0);
    EXPECT_GE(row, fm.height());
    EXPECT_LE(row, fm.height() + 6);
    EXPECT_EQ(table->rowHeight(19), row);
    const int shownRows = table->viewport()->height() / row;
    EXPECT_GE(shownRows, 9) << "row height " << row;
}

// A window open before anything was recorded shows "All records" because
// there is nothing else; after the first session it shows that condition,
// as a freshly opened window would.
TEST_F(HistoryWindowTest, AWindowOpenBeforeTheFirstSessionFollowsToItsCondition)
{
    TCHistoryController &c = shown();
    ASSERT_EQ(c.conditionPopupWidget()->currentIndex(), 0);
    record(Rec());
    c.reloadIfVisible();
    EXPECT_EQ(c.conditionPopupWidget()->currentIndex(), 1);
    ASSERT_NE(c.selectedCondition(), nullptr);
    EXPECT_STREQ(c.selectedCondition()->set_id, DRILL);
    EXPECT_EQ(c.chartView()->count(), 1u);
}

TEST_F(HistoryWindowTest, SelectionSurvivesARefreshAndFallsBackToTheLatestCondition)
{
    Rec a;
    record(a);
    Rec b;
    b.setId = WORDS;
    b.genre = "Words";
    record(b);
    TCHistoryController &c = shown();
    ASSERT_EQ(popupTitles().size(), 3);

    // The older condition stays selected when another one gets a session.
    choose(c.conditionPopupWidget(), 2);
    // The pop-up lists the latest condition first after "All records", so Words is entry 1 and the
    // drill entry 2.
    ASSERT_STREQ(c.selectedCondition()->set_id, DRILL);
    record(b);
    c.reloadIfVisible();
    EXPECT_STREQ(c.selectedCondition()->set_id, DRILL);
    EXPECT_EQ(popupTitles().at(1), QStringLiteral("Words / Free practice / Stop on error (2)"));

    // "All records" survives too.
    choose(c.conditionPopupWidget(), 0);
    // Entry 0 has no condition to match, so the reload must tell a deliberate "All records" from a
    // selection that has vanished; the latter moves to entry 1.
    c.reloadIfVisible();
    EXPECT_EQ(c.conditionPopupWidget()->currentIndex(), 0);

    // A condition that no longer exists gives way to the most recent one.
    choose(c.conditionPopupWidget(), 2);
    // Removes the last sessions of the selected condition, which takes its entry out of the
    // pop-up.
    sql("DELETE FROM sessions WHERE set_id = 'en:01_Home row_drill';");
    c.reloadIfVisible();
    EXPECT_EQ(popupTitles().size(), 2);
    EXPECT_EQ(c.conditionPopupWidget()->currentIndex(), 1);
    EXPECT_STREQ(c.selectedCondition()->set_id, WORDS);

    // Hidden, it does not refresh; showWindow does.
    c.window()->hide();
    // Brings the deleted condition back in the database while the window is hidden; the pop-up
    // keeps its two entries until the window is shown.
    record(a);
    c.reloadIfVisible();
    EXPECT_EQ(popupTitles().size(), 2);
    c.showWindow();
    EXPECT_EQ(popupTitles().size(), 3);
}

TEST_F(HistoryWindowTest, PeriodChangesOnlyTheChart)
{
    // Three sessions on May 1, one on May 2 and one on May 8 (a week later).
    for (const int64_t at : {MAY1, MAY1 + 60, MAY1 + 120, MAY1 + DAY, MAY1 + 7 * DAY}) {
        Rec r;
        r.started = at;
        record(r);
    }
    TCHistoryController &c = shown();
    ASSERT_EQ(c.chartView()->count(), 5u);
    const QString totals = c.totalsLabel()->text();
    // The sessions lie on three days, in two weeks and in one month. May 1, 2024 was a Wednesday,
    // so its week starts on Monday, April 29, and May 8 falls in the next one. Period 0 comes last
    // to check the way back to one point per session.
    const struct {
        int period;
        uint64_t points;
        const char *firstLabel;
    } cases[] = {
        {1, 3, "2024-05-01"}, {2, 2, "2024-04-29"}, {3, 1, "2024-05"}, {0, 5, "05/01 18:30"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.period);
        choose(c.periodPopupWidget(), k.period);
        // Fatal, because the next line reads the first point.
        ASSERT_EQ(c.chartView()->count(), k.points);
        EXPECT_STREQ(c.chartView()->points()[0].label, k.firstLabel);
        EXPECT_EQ(c.totalsLabel()->text(), totals);
        EXPECT_EQ(c.numberOfRows(), 5);
    }
}

TEST_F(HistoryWindowTest, GoalsAreValidatedAndStoredForTheCategory)
{
    record(Rec());
    TCHistoryController &c = shown();
    const QString invalid =
        QStringLiteral("Enter goals as numbers: speed 1–2000 chars/min, accuracy 1–100 %");
    const QString saved =
        QStringLiteral("Saved the goal for Home row (used for all practice in this category)");
    // The rows build on each other: a refused entry must leave the goal stored by the row before
    // it. The upper limits are inclusive, so 2000 and 100 pass and 2000.5 and 100.5 do not. Zero
    // is refused, while 0.5 and 0.25 are taken. An empty field drops its half of the goal, and
    // digits followed by letters count as the number in front.
    const struct {
        const char *cpm, *acc;
        bool accepted;
        const char *shownCpm, *shownAcc; // the fields after saving
    } cases[] = {
        {"2000", "", true, "2000", ""},
        {"2000.5", "", false, "2000.5", ""},
        {"", "100", true, "", "100"},
        {"", "0", false, "", "0"},
        {"abc", "", false, "abc", ""},
        {"-5", "90", false, "-5", "90"},
        {"300", "100.5", false, "300", "100.5"},
        {"12abc", " 97.5\t", true, "12", "97.5"},
        {"\u3000250\u3000", "", true, "250", ""},
        {"0.5", "0.25", true, "0.5", "0.25"},
        {"", "", true, "", ""}, // removes the goal
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.cpm) + " | " + k.acc);
        const tc_goal before = storedGoal(DRILL);
        // Emptied so that the message of the previous row cannot satisfy the check below.
        c.statusLabel()->clear();
        c.goalCpmEdit()->setText(QString::fromUtf8(k.cpm));
        c.goalAccuracyEdit()->setText(QString::fromUtf8(k.acc));
        c.goalSetButton()->click();
        const tc_goal after = storedGoal(DRILL);
        EXPECT_EQ(c.statusLabel()->text(), k.accepted ? saved : invalid);
        if (k.accepted) {
            // Trimmed as the window does it, including the ideographic space, so that the expected
            // value is worked out from the same text.
            const QString cpm = TCTrim(QString::fromUtf8(k.cpm));
            EXPECT_EQ(after.has_cpm, cpm.isEmpty() ? 0 : 1);
            EXPECT_EQ(after.has_accuracy, QString::fromUtf8(k.acc).isEmpty() ? 0 : 1);
            EXPECT_EQ(after.target_cpm, after.has_cpm ? TCLeadingNumber(cpm) : 0);
            // The fields and the chart show what is stored now.
            EXPECT_EQ(c.goalCpmEdit()->text(), QString::fromUtf8(k.shownCpm));
            EXPECT_EQ(c.goalAccuracyEdit()->text(), QString::fromUtf8(k.shownAcc));
            // The chart reports -1 for a goal that is not set.
            EXPECT_EQ(c.chartView()->goalCpm(), after.has_cpm ? after.target_cpm : -1);
            EXPECT_EQ(c.chartView()->goalAccuracy(),
                      after.has_accuracy ? after.target_accuracy : -1);
        } else {
            EXPECT_EQ(after.has_cpm, before.has_cpm); // nothing saved
            EXPECT_EQ(after.target_cpm, before.target_cpm);
            EXPECT_EQ(after.has_accuracy, before.has_accuracy);
            EXPECT_EQ(after.target_accuracy, before.target_accuracy);
            EXPECT_EQ(c.goalCpmEdit()->text(), QString::fromUtf8(k.shownCpm)); // left to fix
        }
    }

    // A stored goal is shown when the window opens again.
    c.goalCpmEdit()->setText(QStringLiteral("300"));
    c.goalAccuracyEdit()->setText(QStringLiteral("97.5"));
    c.saveGoal();
    c.window()->hide();
    // This destroys the controller behind c, so the lines from here on go through ctrl. The new
    // one can know the goal from the database alone.
    make().showWindow();
    EXPECT_EQ(ctrl->goalCpmEdit()->text(), QStringLiteral("300"));
    EXPECT_EQ(ctrl->goalAccuracyEdit()->text(), QStringLiteral("97.5"));
    EXPECT_EQ(ctrl->chartView()->goalCpm(), 300);
    EXPECT_EQ(ctrl->chartView()->goalAccuracy(), 97.5);

    // With "All records" chosen the goal controls are off and Set does nothing.
    choose(ctrl->conditionPopupWidget(), 0);
    EXPECT_FALSE(ctrl->goalSetButton()->isEnabled());
    EXPECT_TRUE(ctrl->goalCpmEdit()->text().isEmpty());
    EXPECT_EQ(ctrl->chartView()->goalCpm(), -1);
    ctrl->goalCpmEdit()->setText(QStringLiteral("50"));
    // Called directly, since a click on the disabled button would do nothing and prove nothing
    // about the method.
    ctrl->saveGoal();
    EXPECT_TRUE(ctrl->statusLabel()->text().isEmpty());
    EXPECT_EQ(storedGoal(DRILL).target_cpm, 300);
}

// Set is the goal fields' default button; a refused goal or a failed export
// shows red, a saved goal or a written file in the dimmed colour.
TEST_F(HistoryWindowTest, ReturnInAGoalFieldSetsAndFailuresAreRed)
{
    record(Rec());
    TCHistoryController &c = shown();
    EXPECT_TRUE(c.goalSetButton()->isDefault());
    const QColor red = TCRGB(0.85, 0.15, 0.15);
    const QColor dim = TCSecondaryTextColor(c.window());
    const auto colour = [&] { return c.statusLabel()->palette().color(QPalette::WindowText); };
    const struct {
        const char *cpm, *acc;
        bool inAccuracy, accepted;
    } cases[] = {{"250", "", false, true}, {"", "95", true, true}, {"5000", "", false, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.cpm) + " | " + k.acc);
        c.statusLabel()->clear();
        c.goalCpmEdit()->setText(QString::fromUtf8(k.cpm));
        c.goalAccuracyEdit()->setText(QString::fromUtf8(k.acc));
        QLineEdit *field = k.inAccuracy ? c.goalAccuracyEdit() : c.goalCpmEdit();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(c.statusLabel()->text().startsWith("Saved the goal"), k.accepted)
            << c.statusLabel()->text().toStdString();
        EXPECT_EQ(colour(), k.accepted ? dim : red);
        EXPECT_EQ(storedGoal(DRILL).has_cpm != 0, std::strlen(k.cpm) > 0 && k.accepted);
    }

    TCSetSavePanelHandler([this](const QString &) { return tmp.filePath("missing/h.csv"); });
    c.csvButton()->click();
    TCSetSavePanelHandler({});
    EXPECT_TRUE(c.statusLabel()->text().startsWith("Could not export"));
    EXPECT_EQ(colour(), red);
}

TEST_F(HistoryWindowTest, GoalThatCannotBeStoredIsReported)
{
    record(Rec());
    TCHistoryController &c = shown();
    // Dropped after the window is up, so that loading succeeds and the save is the step that
    // fails.
    sql("DROP TABLE goals;");
    c.goalCpmEdit()->setText(QStringLiteral("200"));
    c.saveGoal();
    EXPECT_EQ(c.statusLabel()->text(), QStringLiteral("Could not save the goal"));
}

TEST_F(HistoryWindowTest, ExportWritesTheChosenFile)
{
    Rec r;
    r.genre = "Home, row";
    record(r);
    record(Rec());
    TCHistoryController &c = shown();
    const QString today = QDateTime::fromSecsSinceEpoch(TCWallSeconds()).toString("yyyyMMdd");

    savePath = tmp.filePath("out/history.csv");
    QDir().mkpath(tmp.filePath("out"));
    c.csvButton()->click();
    EXPECT_EQ(proposed, QStringList{"typing_history_" + today + ".csv"});
    EXPECT_EQ(c.statusLabel()->text(), "Exported: " + savePath);
    const QByteArray csv = readAll(savePath);
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBFid,Started,Started (UTC),Set ID,"));
    EXPECT_EQ(csv.count("\r\n"), 3);
    EXPECT_TRUE(csv.contains(",\"Home, row\",free,strict,"));

    savePath = tmp.filePath("out/履歴.json");
    c.jsonButton()->click();
    EXPECT_EQ(proposed.last(), "typing_history_" + today + ".json");
    EXPECT_EQ(c.statusLabel()->text(), "Exported: " + savePath);
    const QByteArray json = readAll(savePath);
    EXPECT_TRUE(json.startsWith("{\n  \"format\": \"wordloom-history\",\n"));
    EXPECT_TRUE(json.endsWith("\n  ]\n}\n"));

    // Cancelling writes nothing and leaves the status line.
    savePath.clear();
    c.csvButton()->click();
    EXPECT_EQ(proposed.size(), 3);
    EXPECT_EQ(c.statusLabel()->text(), "Exported: " + tmp.filePath("out/履歴.json"));

    // A folder that does not exist.
    savePath = tmp.filePath("missing/history.csv");
    c.csvButton()->click();
    EXPECT_EQ(c.statusLabel()->text(),
              QStringLiteral("Could not export (Could not write the file)"));
    EXPECT_FALSE(QFile::exists(savePath));
}

// Choosing the history file itself (or a link to it) in the save panel is
// refused with its own message, and every session is still there.
TEST_F(HistoryWindowTest, ExportOntoTheHistoryFileIsRefused)
{
    record(Rec());
    record(Rec());
    TCHistoryController &c = shown();
    const QString link = tmp.filePath("out/link.csv");
    QDir().mkpath(tmp.filePath("out"));
    ASSERT_TRUE(QFile::link(dbPath(), link));
    const QByteArray before = readAll(dbPath());
    for (const QString &path : {dbPath(), link}) {
        SCOPED_TRACE(path.toStdString());
        savePath = path;
        c.csvButton()->click();
        EXPECT_EQ(c.statusLabel()->text(), TCStr(TC_MSG_EXPORT_ONTO_HISTORY));
        c.jsonButton()->click();
        EXPECT_EQ(c.statusLabel()->text(), TCStr(TC_MSG_EXPORT_ONTO_HISTORY));
    }
    EXPECT_EQ(readAll(dbPath()), before);
    uint64_t count = 0;
    EXPECT_EQ(tc_history_count(history, &count), TC_OK);
    EXPECT_EQ(count, 2u);
}

TEST_F(HistoryWindowTest, StatusLineOfALongPathIsNeverCutOff)
{
    record(Rec());
    TCHistoryController &c = shown();
    const QLabel *status = c.statusLabel();
    const QFont small = TCSystemFont(TCSmallSystemFontSize());

    // A path too long for the small font at the label's width, short enough
    // for a smaller one; then one too long for any, shown in full as a tool
    // tip.
    const auto text_of = [this](int length) {
        return "Exported: " + tmp.filePath(QString(length - 2 - int(tmp.path().size()), 'd')) +
               "/h.csv";
    };
    int fitting = int(tmp.path().size()) + 4;
    while (TCTextSize(text_of(fitting), small).width() <= status->width())
        fitting++;
    for (const int length : {fitting, fitting * 3}) {
        SCOPED_TRACE(length);
        const QString dir = tmp.filePath(QString(length - 2 - int(tmp.path().size()), 'd'));
        ASSERT_TRUE(QDir().mkpath(dir));
        savePath = dir + "/h.csv";
        c.csvButton()->click();
        const QString text = "Exported: " + savePath;
        ASSERT_EQ(status->text(), text);
        ASSERT_GT(TCTextSize(text, small).width(), status->width());
        const bool fits = TCTextSize(text, status->font()).width() <= status->width();
        EXPECT_EQ(fits, length == fitting);
        EXPECT_EQ(status->toolTip(), fits ? QString() : text);
        EXPECT_LT(status->font().pointSizeF(), small.pointSizeF());
    }
    // A short line is back at the small font, without a tool tip.
    c.goalCpmEdit()->setText(QStringLiteral("abc"));
    c.saveGoal();
    EXPECT_EQ(status->font().pointSizeF(), small.pointSizeF());
    EXPECT_TRUE(status->toolTip().isEmpty());
}

TEST_F(HistoryWindowTest, JapaneseTexts)
{
    tc_lang_set(TC_LANG_JA);
    Rec r;
    r.genre = "ひらがな";
    r.practice = "timed";
    r.limitMs = 60000;
    r.elapsedMs = 60000;
    record(r);
    TCHistoryController &c = shown();
    EXPECT_EQ(c.window()->windowTitle(), QStringLiteral("練習の履歴"));
    EXPECT_EQ(popupTitles().at(1), QStringLiteral("ひらがな／1分間測定／誤入力で止める（1回）"));
    EXPECT_EQ(
        c.totalsLabel()->text(),
        QStringLiteral("この条件の累計　練習 1 回　　練習時間 1分　　正しく入力した文字 8 文字"));
    c.goalCpmEdit()->setText(QStringLiteral("abc"));
    c.saveGoal();
    EXPECT_EQ(
        c.statusLabel()->text(),
        QStringLiteral("目標は 速度 1〜2000 文字/分、正確性 1〜100 % の数字で入力してください"));
    EXPECT_EQ(c.chartPopupWidget()->itemText(1), QStringLiteral("スコア"));
    choose(c.chartPopupWidget(), 1);
    EXPECT_EQ(c.chartView()->upperTitle(), QStringLiteral("スコア（文字/分×正確性³）"));
    EXPECT_EQ(c.chartView()->accessibleName(), QStringLiteral("スコアと正確性のグラフ"));
}

TEST_F(HistoryWindowTest, WithoutAHistoryTheWindowSaysSoAndDoesNothing)
{
    // The base fixture still opens a history, but the controller is handed null in its place.
    TCHistoryController &c = shown(false);
    EXPECT_TRUE(c.window()->isVisible());
    EXPECT_EQ(popupTitles().size(), 1);
    EXPECT_EQ(c.totalsLabel()->text(),
              QStringLiteral("Cannot show this because your history could not be opened."));
    EXPECT_EQ(c.chartView()->count(), 0u);
    EXPECT_TRUE(c.chartView()->message().isEmpty());
    EXPECT_EQ(c.numberOfRows(), 0);
    // The goal controls stay as built, but Set and the exports do nothing.
    EXPECT_TRUE(c.goalSetButton()->isEnabled());
    // With an open history this text would bring up the message about invalid goals, so an empty
    // status line shows that saving stops before it looks at the fields.
    c.goalCpmEdit()->setText(QStringLiteral("abc"));
    c.goalSetButton()->click();
    EXPECT_TRUE(c.statusLabel()->text().isEmpty());
    // A usable path is set, so an export that went ahead would leave a file and fail the last
    // check.
    savePath = tmp.filePath("x.csv");
    c.csvButton()->click();
    c.jsonButton()->click();
    EXPECT_TRUE(proposed.isEmpty());
    EXPECT_FALSE(QFile::exists(savePath));
}

} // namespace

namespace
{

// Romaji results are a condition of their own, named so in the pop-up; for
// it the table and the chart speak of keys per minute, and the speed goal
// (characters per minute) is not drawn.
// A category typed both ways: the table names each session's input and
// unit, the totals never add characters to keys, and each condition has the
// goal of its own unit (a goal of characters stored by older programs stays
// one of characters).
// Each column is as wide as its longest text, title or cell, in both
// languages (a long category name, "Input method", "Free practice"); the
// columns still fill the table, and a category too long for any room gives
// way alone.
TEST_F(HistoryWindowTest, ColumnsFitTheirLongestText)
{
    Rec longName;
    longName.genre = "Everyday office phrases";
    record(longName);
    Rec romaji;
    romaji.input = "romaji";
    romaji.practice = "weak";
    romaji.started = MAY1 + 60;
    record(romaji);
    const auto check = [this](const char *lang) {
        SCOPED_TRACE(lang);
        choose(ctrl->conditionPopupWidget(), 0); // all records
        QTableView *t = ctrl->tableView();
        QAbstractItemModel *m = t->model();
        ASSERT_EQ(m->rowCount(), 2);
        EXPECT_GT(t->sizeHintForIndex(m->index(1, 1)).width(), 130) << "the long category";
        int sum = 0;
        for (int c = 0; c < m->columnCount(); c++) {
            sum += t->columnWidth(c);
            EXPECT_GE(t->columnWidth(c), t->horizontalHeader()->sectionSizeHint(c)) << c;
            for (int r = 0; r < m->rowCount(); r++)
                EXPECT_GE(t->columnWidth(c), t->sizeHintForIndex(m->index(r, c)).width())
                    << m->index(r, c).data().toString().toStdString();
        }
        EXPECT_LE(sum, t->viewport()->width());
        EXPECT_GE(sum, t->viewport()->width() - 9);
    };
    tc_lang_set(TC_LANG_EN);
    shown();
    check("en");
    ctrl.reset();
    tc_lang_set(TC_LANG_JA);
    shown();
    check("ja");
    tc_lang_set(TC_LANG_EN);

    // Longer than the table: the category column shrinks, the others keep
    // their texts.
    sql(("UPDATE sessions SET genre = '" + std::string(200, 'x') + "' WHERE genre LIKE 'Every%';")
            .c_str());
    ctrl.reset();
    shown();
    choose(ctrl->conditionPopupWidget(), 0);
    QTableView *t = ctrl->tableView();
    int sum = 0;
    for (int c = 0; c < TCHistoryController::ColumnCount; c++)
        sum += t->columnWidth(c);
    EXPECT_LE(sum, t->viewport()->width());
    EXPECT_LT(t->columnWidth(1), t->sizeHintForIndex(t->model()->index(1, 1)).width());
    for (int c : {0, 2, 3, 4, 5})
        EXPECT_GE(t->columnWidth(c), t->sizeHintForIndex(t->model()->index(0, c)).width()) << c;
}

// The score column: judged keys per minute times accuracy cubed, rounded.
TEST_F(HistoryWindowTest, TheScoreColumnWeighsSpeedByAccuracyCubed)
{
    Rec r;
    r.typed = "asdxf jkl"; // 8 correct in 12 s, one miss: 40 a minute at 8/9
    record(r);
    shown();
    choose(ctrl->conditionPopupWidget(), 0);
    EXPECT_EQ(cell(0, "speed"), "40.0 cpm");
    EXPECT_EQ(cell(0, "accuracy"), "88.9%");
    EXPECT_EQ(cell(0, "score"), "28"); // 40 x (8/9)^3 = 28.1
}

// The chart pop-up, reached with Tab and changed with the arrow keys, puts
// each point's score in the upper plot: the figure the table's Score column
// shows, titled in the condition's unit, and kept across a refresh and a
// change of condition.
TEST_F(HistoryWindowTest, TheChartShowsTheScoreWhenChosen)
{
    Rec careful, careless;
    careless.typed = "asdxf jkl"; // 28, as the table says
    careless.started = MAY1 + 60;
    record(careful);
    record(careless);
    Rec romaji = careful;
    romaji.input = "romaji";
    romaji.started = MAY1 + 120;
    record(romaji);
    TCHistoryController &c = shown();
    choose(c.conditionPopupWidget(), 2); // the condition of characters
    TCChartView *chart = c.chartView();
    ASSERT_EQ(chart->count(), 2u);
    EXPECT_FALSE(chart->showsScore());
    EXPECT_EQ(chart->upperTitle(), "Speed (chars/min)");

    QComboBox *popup = c.chartPopupWidget();
    EXPECT_TRUE(popup->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(QStringList({popup->itemText(0), popup->itemText(1)}),
              QStringList({"Speed", "Score"}));
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_TRUE(chart->showsScore());
    EXPECT_EQ(chart->upperTitle(), "Score (chars/min × accuracy³)");
    EXPECT_EQ(chart->accessibleName(), "Score and accuracy chart");
    // Newest first in the table, oldest first on the chart.
    EXPECT_EQ(tc_trend_point_score(&chart->points()[0]), cell(1, "score").toLongLong());
    EXPECT_EQ(tc_trend_point_score(&chart->points()[1]), 28);
    EXPECT_EQ(cell(0, "score"), "28");

    c.reloadIfVisible();
    EXPECT_TRUE(chart->showsScore());
    choose(c.conditionPopupWidget(), 1); // romaji
    EXPECT_EQ(chart->upperTitle(), "Score (keys/min × accuracy³)");

    QTest::keyClick(popup, Qt::Key_Up);
    EXPECT_FALSE(chart->showsScore());
    EXPECT_EQ(chart->upperTitle(), "Speed (keys/min)");
    EXPECT_EQ(chart->accessibleName(), "Speed and accuracy chart");
}

TEST_F(HistoryWindowTest, ARomajiConditionIsNamedAndMeasuredInKeysPerMinute)
{
    Rec kana;
    kana.genre = "Kana";
    record(kana);
    Rec romaji = kana;
    romaji.input = "romaji";
    romaji.started = MAY1 + 60;
    record(romaji);
    tc_goal goal{1, 150, 1, 95};
    ASSERT_EQ(tc_history_set_goal(history, DRILL, &goal), TC_OK);
    shown();
    EXPECT_EQ(popupTitles(), (QStringList{"All records (choose a filter to see the charts)",
                                          "Kana / Free practice / Stop on error / romaji (1)",
                                          "Kana / Free practice / Stop on error (1)"}));

    // All records: both inputs, each speed with its unit, two totals lines.
    choose(ctrl->conditionPopupWidget(), 0);
    EXPECT_EQ(cell(0, "input"), "Romaji");
    EXPECT_EQ(cell(0, "speed"), "40.0 kpm");
    EXPECT_EQ(cell(1, "input"), "Input method");
    EXPECT_EQ(cell(1, "speed"), "40.0 cpm");
    EXPECT_EQ(ctrl->totalsLabel()->text(),
              "All totals: 1 session    Practice time 12 s    Correct characters 8");
    EXPECT_FALSE(ctrl->keyTotalsLabel()->isHidden());
    EXPECT_EQ(ctrl->keyTotalsLabel()->text(),
              "All totals (keys): 1 session    Practice time 12 s    Correct keys 8");

    choose(ctrl->conditionPopupWidget(), 2);
    EXPECT_EQ(ctrl->chartView()->speedTitle(), "");
    EXPECT_EQ(ctrl->chartView()->goalCpm(), 150);
    EXPECT_EQ(ctrl->goalSpeedLabel()->text(), "Goal: speed (cpm)");
    EXPECT_TRUE(ctrl->keyTotalsLabel()->isHidden());

    choose(ctrl->conditionPopupWidget(), 1);
    EXPECT_EQ(ctrl->chartView()->speedTitle(), "Speed (keys/min)");
    EXPECT_EQ(ctrl->goalSpeedLabel()->text(), "Goal: speed (kpm)");
    EXPECT_LT(ctrl->chartView()->goalCpm(), 0); // no goal of keys yet
    EXPECT_TRUE(ctrl->goalCpmEdit()->text().isEmpty());
    EXPECT_EQ(ctrl->numberOfRows(), 1);
    EXPECT_EQ(ctrl->totalsLabel()->text(),
              "Filter totals (keys): 1 session    Practice time 12 s    Correct keys 8");
    ctrl->goalCpmEdit()->setText(QStringLiteral("320"));
    ctrl->saveGoal();
    EXPECT_EQ(ctrl->chartView()->goalCpm(), 320);
    tc_goal keys{};
    ASSERT_EQ(tc_history_get_unit_goal(history, DRILL, TC_UNIT_KEYS, &keys), TC_OK);
    EXPECT_EQ(keys.target_cpm, 320);
    EXPECT_EQ(storedGoal(DRILL).target_cpm, 150); // the goal of characters stays

    choose(ctrl->conditionPopupWidget(), 2);
    EXPECT_EQ(ctrl->goalCpmEdit()->text(), "150");
}

// The keys of a stored session typed through the input method: read back
// from the history onto the learner's keyboard, blue where kept and red
// where taken back; a session an earlier version saved without its keys,
// and one with no composition, say so in place of the map; a romaji
// session has no such keys (the button is off).
TEST_F(HistoryWindowTest, TheKeysOfAStoredInputMethodSessionAreShownOrTheWindowSaysWhyNot)
{
    const auto composed = [this](int64_t started, bool withKeys) {
        tc_session *s = tc_session_new(0);
        const QList<uint> cps = QStringLiteral("新聞").toUcs4();
        ASSERT_EQ(tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(cps.data()), 2),
                  TC_OK);
        ASSERT_EQ(tc_session_input_utf8(s, "新聞", strlen("新聞"), 1000), TC_OK);
        tc_session_finish(s, 13000);
        const tc_save_info info = {started, "my:kanji", 1, "Kanji", "free", "", "linux", "1.0"};
        const tc_composition c[] = {{0, 9, 1, -1}};
        const tc_composition_keys keys[] = {{"simnbunn ", "m"}};
        EXPECT_EQ(tc_history_save_composed_keys(history, &info, s, c, withKeys ? keys : nullptr, 1,
                                                nullptr),
                  TC_OK);
        tc_session_free(s);
    };
    Rec romaji;
    romaji.started = MAY1;
    romaji.input = "romaji";
    record(romaji);
    Rec plain;
    plain.started = MAY1 + 60;
    record(plain);
    composed(MAY1 + 120, false); // as an earlier version saved it
    composed(MAY1 + 180, true);
    shown();
    choose(ctrl->conditionPopupWidget(), 0); // every session
    ASSERT_EQ(ctrl->numberOfRows(), 4);
    ctrl->setKeyboard(tc_keyboard_get(TC_LAYOUT_US));
    QPushButton *button = ctrl->sessionKeysButton();
    EXPECT_EQ(TCLabelName(button->text()), "Show Keys…");
    EXPECT_FALSE(button->isEnabled()) << "nothing selected";
    EXPECT_EQ(TCLayoutFaults(ctrl->window()), QStringList());

    ctrl->tableView()->selectRow(0);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    TCSessionKeysWindow *keys = ctrl->sessionKeysWindow();
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->window()->isVisible());
    EXPECT_EQ(keys->window()->windowTitle(), "Keys of the Session (" + cell(0, "time") + ")");
    TCKeyboardView *view = keys->keyboardView();
    ASSERT_TRUE(view->isVisibleTo(keys->window()));
    EXPECT_FALSE(keys->noteLabel()->isVisibleTo(keys->window()));
    ASSERT_TRUE(view->isHeatMode());
    const auto level = [view](char key) {
        uint64_t index = 0;
        int shift = 0;
        EXPECT_TRUE(tc_keyboard_lookup(view->keyboard(), uint32_t(key), &index, &shift));
        return int(view->levels()[index]);
    };
    for (char typed : {'s', 'i', 'n', 'b', 'u', ' '})
        EXPECT_EQ(level(typed), 1) << typed;
    EXPECT_EQ(level('m'), 3);
    EXPECT_EQ(level('k'), 0);
    EXPECT_EQ(view->caption(), "Keys typed before conversion: red with a cross were taken back "
                               "with BS (the count), blue with a tick were kept");
    EXPECT_EQ(TCLayoutFaults(keys->window()), QStringList());

    // Double-clicking the older session's row shows why there is no map.
    ctrl->tableView()->selectRow(1);
    emit ctrl->tableView()->doubleClicked(ctrl->tableView()->model()->index(1, 0));
    EXPECT_FALSE(view->isVisibleTo(keys->window()));
    EXPECT_EQ(keys->noteLabel()->text(),
              "This session was saved by an earlier version, which did not keep its keys: the "
              "keys typed before conversion cannot be shown");
    ctrl->tableView()->selectRow(2);
    button->click();
    EXPECT_EQ(keys->noteLabel()->text(),
              "This session was not typed through the input method's conversion, so there are no "
              "keys typed before conversion");
    ctrl->tableView()->selectRow(3);
    EXPECT_FALSE(button->isEnabled()) << "a romaji session";
}

} // namespace
