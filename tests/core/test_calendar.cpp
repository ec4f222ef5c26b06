// The practice calendar: local days and their dates, the day totals of the
// history in several time zones (midnight, a session across it, a clock
// change), and the streaks.
#include "test_history_util.h"

#include <cstring>
#include <string>
#include <vector>

using namespace histtest;

namespace
{

/* The day number of a date, counted apart from the core: UTC midnight. */
int64_t day_of(const std::string &date)
{
    // The division is exact because midnight is a whole multiple of 86400, so dates before 1970
    // need no rounding care: 1969-12-31 is -86400 / 86400 = -1.
    return utc(date + "T00:00:00Z") / 86400;
}

Info at(const char *started_utc, const char *set_id = "words", const char *practice = "free")
{
    Info info;
    info.started_unix = utc(started_utc);
    info.set_id = set_id;
    info.practice = practice;
    return info;
}

std::vector<int64_t> totals(tc_history *h, const std::string &first, uint32_t count)
{
    // Filled with -1 because 0 is a real answer, a day without practice: a day the call leaves
    // unwritten shows up as -1 in the comparison.
    std::vector<int64_t> ms(count, -1);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a vector.
    EXPECT_EQ(tc_history_day_totals(h, day_of(first), count, ms.data()), TC_OK);
    return ms;
}

} // namespace

TEST(CalendarDays, DatesAndWeekdaysOfDayNumbers)
{
    // Weekdays count from Sunday as 0, so 1970-01-01, a Thursday, is 4. The dates cover day -1, a
    // century year that is a leap year (2000) and one that is not (2100).
    struct Case {
        const char *date;
        int32_t year, month, mday, weekday;
    } cases[] = {
        {"1970-01-01", 1970, 1, 1, 4},  {"1969-12-31", 1969, 12, 31, 3},
        {"2024-02-29", 2024, 2, 29, 4}, {"2024-03-01", 2024, 3, 1, 5},
        {"2000-02-29", 2000, 2, 29, 2}, {"2100-03-01", 2100, 3, 1, 1},
        {"2027-01-03", 2027, 1, 3, 0},
    };
    for (const Case &c : cases) {
        // The weekday starts at -1 because 0 is a valid result, Sunday.
        int32_t y = 0, m = 0, d = 0, w = -1;
        tc_day_date(day_of(c.date), &y, &m, &d, &w);
        EXPECT_EQ((std::vector<int32_t>{y, m, d, w}),
                  (std::vector<int32_t>{c.year, c.month, c.mday, c.weekday}))
            << c.date;
    }
    tc_day_date(0, nullptr, nullptr, nullptr, nullptr); /* places may be left out */
}

TEST(CalendarDays, LocalDayFollowsTheTimeZone)
{
    // POSIX zone strings count hours west of UTC, so "JST-9" is nine hours ahead: 14:59:59Z is
    // 23:59:59 in Tokyo and 15:00:00Z is midnight of the next day. The last case is second -1,
    // which has to round down to day -1; plain integer division would give day 0.
    struct Case {
        const char *zone, *posix, *utc, *local_date;
    } cases[] = {
        {"Asia/Tokyo", "JST-9", "2024-05-01T14:59:59Z", "2024-05-01"},
        {"Asia/Tokyo", "JST-9", "2024-05-01T15:00:00Z", "2024-05-02"},
        {"America/New_York", "EST5EDT,M3.2.0,M11.1.0", "2024-03-10T04:59:59Z", "2024-03-09"},
        {"America/New_York", "EST5EDT,M3.2.0,M11.1.0", "2024-03-10T05:00:00Z", "2024-03-10"},
        /* after the clocks went forward midnight is 04:00 UTC */
        {"America/New_York", "EST5EDT,M3.2.0,M11.1.0", "2024-03-11T03:59:59Z", "2024-03-10"},
        {"America/New_York", "EST5EDT,M3.2.0,M11.1.0", "2024-03-11T04:00:00Z", "2024-03-11"},
        {"Pacific/Kiritimati", "<+14>-14", "2024-05-01T10:00:00Z", "2024-05-02"},
        {"Asia/Kolkata", "IST-5:30", "2024-05-01T18:29:00Z", "2024-05-01"},
        {"Asia/Kolkata", "IST-5:30", "2024-05-01T18:30:00Z", "2024-05-02"},
        {"UTC", "UTC0", "1969-12-31T23:59:59Z", "1969-12-31"},
    };
    for (const Case &c : cases) {
        // Built inside the loop, so that each case has its own zone in place before tc_local_day
        // is called.
        ZoneScope zone(c.zone, c.posix);
        EXPECT_EQ(tc_local_day(utc(c.utc)), day_of(c.local_date)) << c.zone << " " << c.utc;
    }
}

TEST_F(HistoryTest, DayTotalsCountEachSessionOnTheLocalDayItStarted)
{
    ZoneScope zone("Asia/Tokyo", "JST-9");
    save_typed(h, 100, 20000, at("2024-05-01T14:50:00Z")); /* 05-01 23:50, runs past midnight */
    save_typed(h, 100, 30000, at("2024-05-01T15:00:00Z")); /* 05-02 00:00 */
    save_typed(h, 100, 15000, at("2024-05-02T03:00:00Z", "kana", "timed")); /* any condition */
    save_typed(h, 100, 9999, at("2024-05-02T04:00:00Z"));  /* too short: never counts */
    save_typed(h, 100, 12000, at("2024-05-03T14:59:59Z")); /* 05-03 23:59:59 */
    save_typed(h, 100, 40000, at("2024-04-29T15:00:00Z")); /* 04-30 00:00, before the range */

    // Four days from 05-01: 05-02 is 30000 + 15000 = 45000 with the 9999 left out, and 05-04 has
    // no session but still gets its 0.
    EXPECT_EQ(totals(h, "2024-05-01", 4), (std::vector<int64_t>{20000, 45000, 12000, 0}));
    /* one day alone, and a range that starts later */
    EXPECT_EQ(totals(h, "2024-05-02", 1), (std::vector<int64_t>{45000}));
    // Starting a day earlier brings the 40000 in and moves the 20000 to the second place: totals
    // are placed relative to the first day asked for.
    EXPECT_EQ(totals(h, "2024-04-30", 2), (std::vector<int64_t>{40000, 20000}));

    int64_t first = 0;
    int32_t has = 0;
    ASSERT_EQ(tc_history_first_day(h, &first, &has), TC_OK);
    EXPECT_EQ(has, 1);
    // The local day again: the earliest session started on 04-29 by UTC, but on 04-30 in Tokyo.
    EXPECT_EQ(first, day_of("2024-04-30"));
}

TEST_F(HistoryTest, DayTotalsOfTheSameRowsMoveWithTheTimeZone)
{
    // Saved once, before any zone is set, and only read in the loop below, so a total tied to the
    // zone at saving time would fail there.
    save_typed(h, 100, 20000, at("2024-03-10T04:30:00Z"));
    save_typed(h, 100, 30000, at("2024-03-11T03:30:00Z"));
    save_typed(h, 100, 40000, at("2024-03-11T10:00:00Z"));
    struct Case {
        const char *zone, *posix;
        std::vector<int64_t> days; /* 03-09 .. 03-11 */
    } cases[] = {
        {"UTC", "UTC0", {0, 20000, 70000}},
        /* New York: 03-09 23:30 EST, 03-10 23:30 EDT (the day the clocks moved), 03-11 06:00 */
        {"America/New_York", "EST5EDT,M3.2.0,M11.1.0", {20000, 30000, 40000}},
        {"Asia/Tokyo", "JST-9", {0, 20000, 70000}},
        /* UTC+14: the last session starts at 03-12 00:00 there, outside */
        {"Pacific/Kiritimati", "<+14>-14", {0, 20000, 30000}},
    };
    for (const Case &c : cases) {
        ZoneScope zone(c.zone, c.posix);
        EXPECT_EQ(totals(h, "2024-03-09", 3), c.days) << c.zone;
    }
}

TEST_F(HistoryTest, DayTotalsOfAnEmptyHistoryAndTheirArguments)
{
    EXPECT_EQ(totals(h, "2024-05-01", 3), (std::vector<int64_t>{0, 0, 0}));
    // Both start at 7 to show that the call writes them even when there is no session. A first day
    // of 0 is also 1970-01-01, so only `has` tells the two apart.
    int64_t first = 7;
    int32_t has = 7;
    EXPECT_EQ(tc_history_first_day(h, &first, &has), TC_OK);
    EXPECT_EQ((std::vector<int64_t>{first, has}), (std::vector<int64_t>{0, 0}));

    int64_t one = 0;
    EXPECT_EQ(tc_history_day_totals(nullptr, 0, 1, &one), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_day_totals(h, 0, 1, nullptr), TC_ERR_ARGUMENT);
    // A count of 0 has nothing to write, so the null buffer refused one line up is accepted here.
    EXPECT_EQ(tc_history_day_totals(h, 0, 0, nullptr), TC_OK);
    // The buffer really holds 100001 days, so the refusal is about the count alone.
    std::vector<int64_t> many(100001);
    EXPECT_EQ(tc_history_day_totals(h, 0, 100001, many.data()), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_first_day(h, nullptr, &has), TC_ERR_ARGUMENT);
}

TEST_F(HistoryTest, DayTotalsReadTheDayIndex)
{
    Raw raw(path);
    // EXPLAIN QUERY PLAN describes how SQLite would run the library's own statement without
    // running it, so a change to that statement is checked here too.
    auto plan = raw.rows(std::string("EXPLAIN QUERY PLAN ") + tc::kDayTotalsSql);
    ASSERT_FALSE(plan.empty());
    // COVERING means that the index alone answers the query, without reading the table. A column
    // added to the query but not to the index would fail here.
    EXPECT_NE(plan[0].find("COVERING INDEX sessions_day"), std::string::npos) << plan[0];
}

// Days are totals in milliseconds, and anything above 0 counts as practice, as the cases with 1
// show.
struct StreakCase {
    const char *name;
    std::vector<int64_t> days; /* oldest first, the last is today */
    int32_t current, longest;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StreakCase; without it a failure prints the struct's raw bytes.
void PrintTo(const StreakCase &c, std::ostream *os)
{
    *os << c.name;
}

class StreakTest : public ::testing::TestWithParam<StreakCase>
{
};

TEST_P(StreakTest, RunsOfDaysWithPractice)
{
    // Starts at -1 so that the expected zeros have to be written, also for the case with no days.
    tc_streaks s{-1, -1};
    tc_streaks_of(GetParam().days.data(), GetParam().days.size(), &s);
    EXPECT_EQ(s.current, GetParam().current);
    EXPECT_EQ(s.longest, GetParam().longest);
}

// In "longest_earlier" the four days in the middle give longest 4, while the 0 before today leaves
// current at 1. In "yesterday_missed" today's 0 is passed over but yesterday's ends the run, so
// current is 0 and longest 2. The names become part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreakTest,
    ::testing::Values(StreakCase{"no_days", {}, 0, 0},
                      StreakCase{"nothing_practised", {0, 0, 0}, 0, 0},
                      StreakCase{"today_only", {0, 0, 600000}, 1, 1},
                      StreakCase{"ends_today", {60000, 60000, 0, 60000, 60000, 60000}, 3, 3},
                      /* today has none yet: yesterday's run still stands */
                      StreakCase{"today_not_yet", {60000, 60000, 60000, 0}, 3, 3},
                      /* a day without practice ends a run: no freezes */
                      StreakCase{"yesterday_missed", {60000, 60000, 0, 0}, 0, 2},
                      StreakCase{"longest_earlier", {1, 0, 1, 1, 1, 1, 0, 1}, 1, 4},
                      StreakCase{"every_day", {1, 1, 1, 1, 1}, 5, 5}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Streaks, NullDaysAreNoStreak)
{
    tc_streaks s{5, 5};
    // A null array counts as no days whatever the count says, and the old values of 5 are
    // overwritten with 0.
    tc_streaks_of(nullptr, 3, &s);
    EXPECT_EQ((std::vector<int32_t>{s.current, s.longest}), (std::vector<int32_t>{0, 0}));
    // With no result to compare, this passes by returning.
    tc_streaks_of(nullptr, 0, nullptr);
}
