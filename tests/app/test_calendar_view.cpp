// The history window's practice calendar after 40 days of generated
// history: the summary with today, the streak and the longest streak, the
// shades and the goal's dot, moving the selected day with the keyboard with
// its text for screen readers, and the daily goal field.
#include "history_fixture.h"
#include "layout_check.h"

#include "tc_calendar_view.h"
#include "tc_history_controller.h"
#include "tc_toolkit.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

class CalendarWindowTest : public HistoryTest
{
  protected:
    void TearDown() override
    {
        ctrl.reset();
        HistoryTest::TearDown();
    }

    // A session of `ms` started at local noon of `day` (the tests run in
    // UTC), one key typed.
    void practise(int64_t day, uint32_t ms)
    {
        tc_session *s = tc_session_new(TC_JUDGE_STRICT);
        const uint32_t text[] = {'a', 'b'};
        tc_session_set_problem(s, text, 2);
        tc_session_input_cp(s, 'a', 1000);
        tc_session_finish(s, 1000 + ms);
        const tc_save_info info = {day * 86400 + 43200,
                                   "en:01_Home row_drill",
                                   1,
                                   "Home row",
                                   "free",
                                   "",
                                   "linux-x86_64",
                                   "1.2.0"};
        EXPECT_EQ(tc_history_save(history, &info, s, nullptr), TC_OK);
        tc_session_free(s);
    }

    // 40 days up to today, each of 5, 10, 15 or 20 minutes, but for the
    // fifth day back, which has only a 5-second session.
    void fortyDays()
    {
        for (int back = 0; back < 40; back++)
            practise(today - back, back == 5 ? 5000 : uint32_t(5 + back % 4 * 5) * 60000);
    }

    QString dateText(int64_t day, int minutes, bool met = false) const
    {
        int32_t y = 0, m = 0, d = 0;
        tc_day_date(day, &y, &m, &d, nullptr);
        return QString::asprintf("%d-%02d-%02d: %d minutes%s", y, m, d, minutes,
                                 met ? " (goal reached)" : "");
    }

    TCHistoryController &shown()
    {
        ctrl = std::make_unique<TCHistoryController>(history);
        ctrl->showWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(ctrl->window()));
        return *ctrl;
    }

    const int64_t today = tc_local_day(TCWallSeconds());
    std::unique_ptr<TCHistoryController> ctrl;
};

// With a larger desktop font the squares and the month numbers grow (the
// numbers fit their row); narrower than that the squares shrink back, never
// below their design size, and stay apart and inside the view; a click
// still picks the day under it.
TEST(CalendarSize, SquaresAndMonthNumbersFollowTheDesktopFont)
{
    for (const int px : {13, 19, 26}) {
        SCOPED_TRACE(testing::Message() << px << " px");
        const TCDesktopFont font(px);
        TCCalendarView cal;
        const int64_t today = tc_local_day(TCWallSeconds());
        const int64_t first = TCCalendarView::firstDayFor(today);
        cal.setDays(first, QVector<int64_t>(int(today - first + 1), 600000), 10);
        EXPECT_LE(std::ceil(QFontMetricsF(TCCalendarView::monthFont()).height()), cal.monthRow());
        const int last = cal.dayCount() - 1;
        for (const QSize size : {cal.sizeHint(), cal.minimumSizeHint()}) {
            cal.resize(size);
            const QRect a = cal.cellRect(0), below = cal.cellRect(1), right = cal.cellRect(7);
            if (size == cal.sizeHint()) {
                EXPECT_GE(a.width(), int(10.0 * px / 13));
            }
            EXPECT_GE(a.width(), TCCalendarView::Cell);
            EXPECT_EQ(a.width(), a.height());
            EXPECT_GE(a.top(), cal.monthRow());
            EXPECT_GT(below.top(), a.bottom());
            EXPECT_GT(right.left(), a.right());
            EXPECT_TRUE(cal.rect().contains(cal.cellRect(last)))
                << size.width() << "x" << size.height();
            EXPECT_TRUE(cal.rect().contains(cal.cellRect(last - last % 7 + 6)));
            QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.cellRect(100).center());
            EXPECT_EQ(cal.selectedIndex(), 100);
            cal.select(0);
        }
        EXPECT_LE(cal.minimumSizeHint().width(), cal.sizeHint().width());
    }
}

TEST_F(CalendarWindowTest, FortyDaysGiveTodayTheStreakAndTheLongest)
{
    fortyDays();
    TCHistoryController &c = shown();
    EXPECT_EQ(c.calendarSummaryLabel()->text(),
              "Today 5 of 10 minutes    Streak 5 days    Longest 34 days");
    TCCalendarView *cal = c.calendarView();
    EXPECT_EQ(cal->firstDay(), TCCalendarView::firstDayFor(today));
    int32_t weekday = -1;
    tc_day_date(cal->firstDay(), nullptr, nullptr, nullptr, &weekday);
    EXPECT_EQ(weekday, 0); // columns are weeks from Sunday
    EXPECT_EQ(cal->dayCount(), int(today - cal->firstDay() + 1));
    const int last = cal->dayCount() - 1;
    EXPECT_EQ(cal->selectedIndex(), last);
    EXPECT_EQ(c.calendarDayLabel()->text(), dateText(today, 5));

    /* shades against the goal of 10: 5 half, 10 reached, 20 twice; the 5 s
     * day counts for nothing; before the 40 days, nothing */
    EXPECT_EQ(cal->level(last), 2);
    EXPECT_EQ(cal->level(last - 1), 3);
    EXPECT_EQ(cal->level(last - 3), 4);
    EXPECT_EQ(cal->level(last - 5), 0);
    EXPECT_EQ(cal->dayText(last - 5).right(11), "no practice");
    EXPECT_EQ(cal->level(last - 40), 0);

    /* a day that reached the goal carries a white dot, one that did not has
     * none: the shade is not the only sign */
    const QImage img = cal->grab().toImage();
    auto centre = [&](int i) { return img.pixelColor(cal->cellRect(i).center()); };
    EXPECT_EQ(centre(last - 1), QColor(Qt::white));
    EXPECT_NE(centre(last), QColor(Qt::white));
}

TEST_F(CalendarWindowTest, ArrowKeysMoveTheSelectedDayAndItsAccessibleText)
{
    fortyDays();
    TCHistoryController &c = shown();
    TCCalendarView *cal = c.calendarView();
    cal->setFocus();
    const int last = cal->dayCount() - 1;
    QTest::keyClick(cal, Qt::Key_Left); // a week back
    EXPECT_EQ(cal->selectedIndex(), last - 7);
    EXPECT_EQ(cal->accessibleDescription(), dateText(today - 7, 20, true));
    EXPECT_EQ(c.calendarDayLabel()->text(), cal->accessibleDescription());
    QTest::keyClick(cal, Qt::Key_Up); // a day back
    EXPECT_EQ(cal->selectedIndex(), last - 8);
    EXPECT_EQ(cal->accessibleDescription(), dateText(today - 8, 5));
    QTest::keyClick(cal, Qt::Key_End);
    EXPECT_EQ(cal->selectedIndex(), last);
    QTest::keyClick(cal, Qt::Key_Down); // no day after today
    EXPECT_EQ(cal->selectedIndex(), last);
    QTest::keyClick(cal, Qt::Key_Home);
    EXPECT_EQ(cal->selectedIndex(), 0);
    EXPECT_FALSE(cal->accessibleName().isEmpty());
}

TEST_F(CalendarWindowTest, TheDailyGoalIsStoredAndZeroTurnsItOff)
{
    practise(today, 12 * 60000);
    TCHistoryController &c = shown();
    EXPECT_EQ(c.dailyGoalEdit()->text(), "10");
    c.dailyGoalEdit()->setText("0");
    c.dailyGoalSetButton()->click();
    EXPECT_EQ(c.calendarSummaryLabel()->text(),
              "Today 12 minutes    Streak 1 day    Longest 1 day");
    char buf[8] = "";
    ASSERT_EQ(tc_history_get_setting(history, "daily_goal_minutes", "", buf, sizeof buf), TC_OK);
    EXPECT_STREQ(buf, "0");
    for (const char *bad : {"abc", "-1", "601"}) {
        c.dailyGoalEdit()->setText(bad);
        c.dailyGoalSetButton()->click();
        EXPECT_EQ(c.statusLabel()->text(), "Enter a daily goal of 0 to 600 minutes") << bad;
    }
    c.dailyGoalEdit()->setText("15");
    c.dailyGoalSetButton()->click();
    EXPECT_EQ(c.calendarSummaryLabel()->text(),
              "Today 12 of 15 minutes    Streak 1 day    Longest 1 day");
}

} // namespace
