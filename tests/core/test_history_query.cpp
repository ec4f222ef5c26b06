// The history window's queries: conditions, the session list, trends per
// session, day, week and month, totals, and the cut into fixed-size fields.
#include "test_history_util.h"

#include "tc_alloc.h"

#include <cstring>
#include <ctime>
#include <random>

using namespace histtest;

namespace
{

// `info` is taken by value, so one Info can be dated many times over without the caller's copy
// changing.
Info at(const char *started_utc, Info info = Info())
{
    info.started_unix = utc(started_utc);
    return info;
}

// Builds the condition that sessions saved with `info` fall under. The time limit is a parameter
// because a session's limit comes from its Typing and not from its Info.
tc_condition condition_of(const Info &info, const char *judge = "strict", uint32_t limit = 0)
{
    tc_condition c;
    // Zeroing first leaves the genre and the session count, which are not set below, empty rather
    // than random.
    std::memset(&c, 0, sizeof c);
    // These copies have no length check, so `info` and `judge` must hold names that fit their
    // fields with the closing zero. The tests with over-long names read the conditions back from
    // the history and do not build them here.
    std::strcpy(c.set_id, info.set_id.c_str());
    std::strcpy(c.practice, info.practice);
    std::strcpy(c.judge, judge);
    std::strcpy(c.input_method, info.input_method);
    c.time_limit_ms = limit;
    return c;
}

/* The labels, speeds and session counts of a trend, one text per point. */
std::vector<std::string> trend(tc_history *h, const tc_condition &c, uint32_t period)
{
    tc_trend_point *p = nullptr;
    uint64_t n = 0;
    // EXPECT and not ASSERT, since ASSERT can only leave a function that returns void. After a
    // failure the loop still has a null array and a count of 0 to work with, unless the call wrote
    // others.
    EXPECT_EQ(tc_history_trend(h, &c, period, &p, &n), TC_OK);
    std::vector<std::string> out;
    for (uint64_t i = 0; i < n; i++) {
        char buf[128];
        // One decimal is enough to tell groups apart and hides rounding: 641.666... becomes
        // "641.7". A group without attempts shows its accuracy as "-1.0".
        std::snprintf(buf, sizeof buf, "%s %.1f %.1f %lld", p[i].label, p[i].speed_cpm,
                      p[i].accuracy, static_cast<long long>(p[i].sessions));
        out.push_back(buf);
    }
    // The array belongs to the caller. It can go now because the labels were copied into the
    // strings.
    tc_history_free(p);
    return out;
}

// The ids in the order the list gives them, so one comparison checks the filter, the order and the
// limit. A null filter takes all sessions and a limit of 0 means no limit.
std::vector<int64_t> list_ids(tc_history *h, const tc_condition *filter, uint64_t limit)
{
    tc_history_row *rows = nullptr;
    uint64_t n = 0;
    EXPECT_EQ(tc_history_list(h, filter, limit, &rows, &n), TC_OK);
    std::vector<int64_t> ids;
    for (uint64_t i = 0; i < n; i++)
        ids.push_back(rows[i].id);
    tc_history_free(rows);
    return ids;
}

// Runs each query test on the history of HistoryTest (`h`, at `path`) with the local time zone
// pinned, because list and trend labels are in local time.
class QueryTest : public HistoryTest
{
  protected:
    // The same zone by name and as a POSIX rule. The sign in a POSIX rule is reversed, so JST-9 is
    // nine hours ahead of UTC. There is no summer time to shift the expected labels.
    ZoneScope zone{"Asia/Tokyo", "JST-9"};
};

} // namespace

TEST_F(QueryTest, EmptyHistoryGivesEmptyResults)
{
    // The outputs start as an address that is not null and the counts as 9, so the checks show
    // that the calls really write null and 0. The address is a marker and is not read through.
    tc_condition *conds = reinterpret_cast<tc_condition *>(this);
    tc_history_row *rows = reinterpret_cast<tc_history_row *>(this);
    tc_trend_point *points = reinterpret_cast<tc_trend_point *>(this);
    uint64_t n1 = 9, n2 = 9, n3 = 9;
    EXPECT_EQ(tc_history_conditions(h, &conds, &n1), TC_OK);
    EXPECT_EQ(tc_history_list(h, nullptr, 0, &rows, &n2), TC_OK);
    tc_condition c = condition_of(Info());
    EXPECT_EQ(tc_history_trend(h, &c, TC_TREND_DAY, &points, &n3), TC_OK);
    EXPECT_EQ(conds, nullptr);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(n1 + n2 + n3, 0u);
    // Totals left untouched would add up to 10, so a sum of 0 shows that they were cleared.
    tc_history_totals t{1, 2, 3, 4};
    EXPECT_EQ(tc_history_get_totals(h, nullptr, &t), TC_OK);
    EXPECT_EQ(t.sessions + t.elapsed_ms + t.correct_chars + t.attempts, 0);
    // An empty result is a null array, so callers may free whatever they got without checking it
    // first.
    tc_history_free(nullptr);
}

// The genre is not part of what makes a condition: sessions 1, 3 and 7 are one condition although
// session 3 carries another name. The order follows the newest session of each condition, so
// session 7 brings the first one to the front.
TEST_F(QueryTest, ConditionsComeMostRecentFirstWithTheGreatestName)
{
    Info words;
    Info phrases;
    phrases.set_id = "phrases";
    phrases.genre = "Phrases";
    Info renamed = words;
    renamed.genre = "Words (old)";
    Info timed = words;
    timed.practice = "timed";
    Info kana = words;
    kana.input_method = "kana";

    save_typed(h, 30, 12000, words);   /* 1 */
    save_typed(h, 30, 12000, phrases); /* 2 */
    save_typed(h, 30, 12000, renamed); /* 3 */
    {
        // The limit of 60000 ms is given to the Typing and "timed" to the Info; the saved session
        // needs both, so save_typed is not used here.
        Typing t(0, 60000);
        type_correct(t, 30, 12000);
        save(h, t, timed); /* 4 */
    }
    save_typed(h, 30, 12000, kana);     /* 5 */
    save_typed(h, 30, 12000, words, 1); /* 6: other judge */
    save_typed(h, 3, 4000, words);      /* 7: short, still counted */

    tc_condition *c = nullptr;
    uint64_t n = 0;
    ASSERT_EQ(tc_history_conditions(h, &c, &n), TC_OK);
    std::vector<std::string> got;
    for (uint64_t i = 0; i < n; i++)
        got.push_back(std::string(c[i].set_id) + "|" + c[i].genre + "|" + c[i].practice + "|" +
                      c[i].judge + "|" + c[i].input_method + "|" +
                      std::to_string(c[i].time_limit_ms) + "|" + std::to_string(c[i].sessions));
    tc_history_free(c);
    // By newest session the order is 7, 6, 5, 4, 2. "Words (old)" is greater than "Words" because
    // a text sorts after its own beginning. The count of 3 in the first line includes the short
    // session 7.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "words|Words (old)|free|strict||0|3",
                       "words|Words|free|free||0|1",
                       "words|Words|free|strict|kana|0|1",
                       "words|Words|timed|strict||60000|1",
                       "phrases|Phrases|free|strict||0|1",
                   }));
}

TEST_F(QueryTest, ListIsNewestFirstWithLimitsAndFilter)
{
    Info other;
    other.set_id = "phrases";
    save_typed(h, 30, 12000, at("2024-05-01T09:30:00Z"));        /* 1 */
    save_typed(h, 30, 12000, at("2024-05-03T09:30:00Z"));        /* 2 */
    save_typed(h, 30, 12000, at("2024-05-02T09:30:00Z", other)); /* 3 */
    save_typed(h, 4, 3000, at("2024-05-02T09:30:00Z"));          /* 4: short, same second as 3 */
    save_typed(h, 30, 12000, at("2024-04-30T23:59:00Z"));        /* 5: oldest start, newest id */

    // The start decides and the id breaks ties: 3 and 4 share a second, so 4 comes first, while 5
    // has the newest id but the oldest start and comes last.
    EXPECT_EQ(list_ids(h, nullptr, 0), (std::vector<int64_t>{2, 4, 3, 1, 5}));
    EXPECT_EQ(list_ids(h, nullptr, 1), (std::vector<int64_t>{2}));
    EXPECT_EQ(list_ids(h, nullptr, 3), (std::vector<int64_t>{2, 4, 3}));
    tc_condition words = condition_of(Info());
    EXPECT_EQ(list_ids(h, &words, 0), (std::vector<int64_t>{2, 4, 1, 5}));
    // This limit is larger than a signed 64-bit integer can hold. It must act as no limit and not
    // turn into a negative or a small number.
    EXPECT_EQ(list_ids(h, &words, UINT64_MAX), (std::vector<int64_t>{2, 4, 1, 5}));
    // The time limit has to match as well: the words sessions were all typed without one, so
    // asking for 60000 finds none.
    words.time_limit_ms = 60000;
    EXPECT_EQ(list_ids(h, &words, 0), std::vector<int64_t>{});

    tc_history_row *rows = nullptr;
    uint64_t n = 0;
    ASSERT_EQ(tc_history_list(h, nullptr, 0, &rows, &n), TC_OK);
    ASSERT_EQ(n, 5u);
    const tc_history_row &r = rows[4]; /* session 5, in Tokyo on the next day */
    // The start is stored in UTC and shown in local time: 23:59 on 04-30 plus nine hours is 08:59
    // on 05-01.
    EXPECT_STREQ(r.started, "2024-05-01 08:59");
    EXPECT_STREQ(r.set_id, "words");
    EXPECT_STREQ(r.genre, "Words");
    EXPECT_STREQ(r.practice, "free");
    EXPECT_STREQ(r.judge, "strict");
    EXPECT_EQ(r.time_limit_ms, 0u);
    EXPECT_EQ(r.stats.elapsed_ms, 12000u);
    EXPECT_EQ(r.stats.correct_chars, 30u);
    EXPECT_EQ(r.stats.attempts, 30u);
    EXPECT_EQ(r.stats.correct_attempts, 30u);
    // This counts problems and not characters: 30 characters typed at ten to a problem.
    EXPECT_EQ(r.stats.completed, 3u);
    tc_history_free(rows);

    // The handle and both outputs are required. The filter is the one pointer that may be null, as
    // the calls above show.
    EXPECT_EQ(tc_history_list(nullptr, nullptr, 0, &rows, &n), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_list(h, nullptr, 0, nullptr, &n), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_list(h, nullptr, 0, &rows, nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_conditions(nullptr, nullptr, nullptr), TC_ERR_ARGUMENT);
}

TEST_F(QueryTest, TrendGroupsByLocalDayWeekAndMonth)
{
    /* Tokyo is UTC+9. */
    save_typed(h, 100, 10000, at("2024-05-01T14:50:00Z")); /* Wed 05-01 23:50 local */
    save_typed(h, 300, 20000, at("2024-05-01T15:10:00Z")); /* Thu 05-02 00:10, same UTC date */
    save_typed(h, 200, 20000, at("2024-05-02T03:00:00Z")); /* Thu 05-02 12:00 */
    save_typed(h, 150, 15000, at("2024-04-28T23:00:00Z")); /* Mon 04-29 08:00, a UTC Sunday */
    save_typed(h, 50, 10000, at("2024-05-05T01:00:00Z"));  /* Sun 05-05 10:00 */
    save_typed(h, 120, 12000, at("2024-05-05T15:30:00Z")); /* Mon 05-06 00:30, a UTC Sunday */
    // One millisecond under the bound: the sessions of exactly 10000 ms above do count. Taken in,
    // this one would add a point for 05-03 and change the week and month sums.
    save_typed(h, 90, 9999, at("2024-05-03T01:00:00Z"));   /* short: never in a trend */
    tc_condition c = condition_of(Info());

    // Points are ordered by start and not by the order of saving, so the session saved fourth
    // comes first. A speed is characters per minute: 300 in 20000 ms is 900.
    EXPECT_EQ(trend(h, c, TC_TREND_SESSION), (std::vector<std::string>{
                                                 "04/29 08:00 600.0 100.0 1",
                                                 "05/01 23:50 600.0 100.0 1",
                                                 "05/02 00:10 900.0 100.0 1",
                                                 "05/02 12:00 600.0 100.0 1",
                                                 "05/05 10:00 300.0 100.0 1",
                                                 "05/06 00:30 600.0 100.0 1",
                                             }));
    /* A group's speed is its characters over its time, not a mean of
     * speeds: 05-02 is (300 + 200) * 60000 / 40000. */
    EXPECT_EQ(trend(h, c, TC_TREND_DAY), (std::vector<std::string>{
                                             "2024-04-29 600.0 100.0 1",
                                             "2024-05-01 600.0 100.0 1",
                                             "2024-05-02 750.0 100.0 2",
                                             "2024-05-05 300.0 100.0 1",
                                             "2024-05-06 600.0 100.0 1",
                                         }));
    // A week begins on Monday and is labelled with that day. The first holds 150 + 100 + 300 + 200
    // + 50 = 800 characters in 75 s, which is 640 a minute; by UTC dates the sessions on the two
    // UTC Sundays would fall a week earlier.
    EXPECT_EQ(trend(h, c, TC_TREND_WEEK), (std::vector<std::string>{
                                              "2024-04-29 640.0 100.0 5",
                                              "2024-05-06 600.0 100.0 1",
                                          }));
    // Months cut through the week above: April has just the 04-29 session, and May has 770
    // characters in 72 s, which is 641.7 a minute.
    EXPECT_EQ(trend(h, c, TC_TREND_MONTH), (std::vector<std::string>{
                                               "2024-04 600.0 100.0 1",
                                               "2024-05 641.7 100.0 5",
                                           }));
}

TEST_F(QueryTest, TrendSkipsShortSessionsButListAndTotalsKeepThem)
{
    Info mixed;
    Info only_short;
    only_short.set_id = "short";
    // At 9000 ms this is too short for a trend, yet it has the same speed as the next session, 600
    // a minute. So the session count of 1 in the May point is what shows that it was left out.
    save_typed(h, 90, 9000, at("2024-05-01T01:00:00Z", mixed));
    save_typed(h, 120, 12000, at("2024-05-01T02:00:00Z", mixed));
    save_typed(h, 10, 5000, at("2024-05-01T03:00:00Z", only_short));
    /* A group without attempts (as an older copy of the app could leave). */
    Raw(path).exec(
        "INSERT INTO sessions VALUES(10, '2024-06-01T00:00:00Z', 'words', "
        "'0123456789abcdef', 'Words', 'free', 'strict', '', 0, 30000, 0, 0, 0, 0, 4, 0, '', '');");

    tc_condition c = condition_of(mixed);
    // The June row lasted 30 s, long enough for a trend, but has no attempts. Its speed is 0 and
    // its accuracy is -1 for "none", which keeps it apart from a true 0 percent.
    EXPECT_EQ(trend(h, c, TC_TREND_MONTH),
              (std::vector<std::string>{"2024-05 600.0 100.0 1", "2024-06 0.0 -1.0 1"}));
    tc_condition s = condition_of(only_short);
    EXPECT_EQ(trend(h, s, TC_TREND_SESSION), std::vector<std::string>{});
    EXPECT_EQ(list_ids(h, &s, 0), std::vector<int64_t>{3});

    tc_history_totals t;
    ASSERT_EQ(tc_history_get_totals(h, &c, &t), TC_OK);
    // The two typed sessions and the inserted row: the totals take in the short session that the
    // trend leaves out.
    EXPECT_EQ(t.sessions, 3);
    EXPECT_EQ(t.elapsed_ms, 9000 + 12000 + 30000);
    EXPECT_EQ(t.correct_chars, 210);
    EXPECT_EQ(t.attempts, 210);
    // Without a filter the session of the other set joins in, adding 5000 ms and 10 characters to
    // the sums above.
    ASSERT_EQ(tc_history_get_totals(h, nullptr, &t), TC_OK);
    EXPECT_EQ(t.sessions, 4);
    EXPECT_EQ(t.elapsed_ms, 56000);
    EXPECT_EQ(t.correct_chars, 220);
    EXPECT_EQ(tc_history_get_totals(nullptr, nullptr, &t), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_get_totals(h, nullptr, nullptr), TC_ERR_ARGUMENT);
}

/* A crafted file can hold sums no int64_t can take; they are clamped. */
TEST_F(QueryTest, TotalsBeyondTheIntegerRangeAreClamped)
{
    // INT64_MAX is about 9.22e18, so even a single 9.3e18 is beyond it and SQLite holds these
    // values as floating point. Converting such a sum straight to int64_t would be undefined in
    // C++, hence the clamp.
    Raw(path).exec(
        "INSERT INTO sessions VALUES(1, '2024-06-01T00:00:00Z', 'words', '', 'Words', 'free', "
        "'strict', '', 0, 1e300, 9.3e18, -1e300, 0, 0, 0, 0, '', '');"
        "INSERT INTO sessions VALUES(2, '2024-06-01T00:00:00Z', 'words', '', 'Words', 'free', "
        "'strict', '', 0, 1e300, 9.3e18, -5, 0, 0, 0, 0, '', '');");
    tc_history_totals t;
    ASSERT_EQ(tc_history_get_totals(h, nullptr, &t), TC_OK);
    EXPECT_EQ(t.sessions, 2);
    EXPECT_EQ(t.elapsed_ms, INT64_MAX);
    EXPECT_EQ(t.correct_chars, INT64_MAX);
    // The sign is kept: -1e300 and -5 add up far below the range and give the lowest value, not
    // the highest.
    EXPECT_EQ(t.attempts, INT64_MIN);
}

TEST_F(QueryTest, MovingAverageCoversAtMostSevenPoints)
{
    /* Ten sessions of 600, 1200, ... 6000 cpm. */
    for (int k = 1; k <= 10; k++)
        save_typed(
            h, 100 * k, 10000,
            at(("2024-05-" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "T03:00:00Z")
                   .c_str()));
    tc_condition c = condition_of(Info());
    tc_trend_point *p = nullptr;
    uint64_t n = 0;
    ASSERT_EQ(tc_history_trend(h, &c, TC_TREND_DAY, &p, &n), TC_OK);
    ASSERT_EQ(n, 10u);
    // Each value is the mean of a point and up to six before it. The second is (600 + 1200) / 2 =
    // 900 and the seventh still reaches back to the first, giving 2400. The eighth drops the first
    // point and averages 1200 to 4800, giving 3000.
    const double want[10] = {600, 900, 1200, 1500, 1800, 2100, 2400, 3000, 3600, 4200};
    for (int j = 0; j < 10; j++) {
        SCOPED_TRACE(j);
        EXPECT_DOUBLE_EQ(p[j].speed_cpm, 600.0 * (j + 1));
        EXPECT_DOUBLE_EQ(p[j].average_cpm, want[j]);
    }
    EXPECT_STREQ(p[9].label, "2024-05-10");
    tc_history_free(p);
}

// Characters and keys are never added together: the entries name each
// session's input, and the totals of one unit leave the other out.
TEST_F(QueryTest, EntriesNameTheirInputAndTotalsAddLikeWithLike)
{
    // `ime` keeps the default input method, the empty text, which is counted in characters.
    Info ime, romaji, kana;
    romaji.input_method = "romaji";
    kana.input_method = "kana";
    save_typed(h, 30, 12000, at("2024-05-01T09:30:00Z", ime));    /* 1 */
    save_typed(h, 50, 20000, at("2024-05-01T09:31:00Z", romaji)); /* 2 */
    save_typed(h, 70, 30000, at("2024-05-01T09:32:00Z", kana));   /* 3 */
    save_typed(h, 10, 11000, at("2024-05-01T09:33:00Z", ime));    /* 4 */

    // Only the exact names "romaji" and "kana" are counted in keys. Null, another case or a
    // trailing space falls back to characters.
    const struct {
        const char *input;
        int unit;
    } units[] = {{"", TC_UNIT_CHARS},    {nullptr, TC_UNIT_CHARS},  {"romaji", TC_UNIT_KEYS},
                 {"kana", TC_UNIT_KEYS}, {"Romaji", TC_UNIT_CHARS}, {"romaji ", TC_UNIT_CHARS}};
    for (const auto &u : units)
        EXPECT_EQ(tc_input_unit(u.input), u.unit) << (u.input ? u.input : "null");

    tc_history_entry *entries = nullptr;
    uint64_t n = 0;
    ASSERT_EQ(tc_history_list_entries(h, nullptr, 0, &entries, &n), TC_OK);
    ASSERT_EQ(n, 4u);
    const char *inputs[] = {"", "kana", "romaji", ""};
    const int64_t ids[] = {4, 3, 2, 1};
    for (uint64_t i = 0; i < n; i++) {
        EXPECT_EQ(entries[i].row.id, ids[i]);
        EXPECT_STREQ(entries[i].input_method, inputs[i]);
    }
    EXPECT_EQ(entries[1].row.stats.correct_chars, 70u);
    // Released before the next call, which puts a new array into the same variable.
    tc_history_free(entries);
    tc_condition of_romaji = condition_of(romaji);
    ASSERT_EQ(tc_history_list_entries(h, &of_romaji, 0, &entries, &n), TC_OK);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(entries[0].row.id, 2);
    tc_history_free(entries);

    // The filter and the unit both apply. Characters are sessions 1 and 4 (30 + 10), keys are
    // sessions 2 and 3 (50 + 70). A romaji filter with the character unit matches nothing, which
    // is a result of zeros and not an error.
    const struct {
        const tc_condition *filter;
        int unit;
        int64_t sessions, elapsed_ms, correct;
    } totals[] = {
        {nullptr, TC_UNIT_CHARS, 2, 23000, 40},
        {nullptr, TC_UNIT_KEYS, 2, 50000, 120},
        {&of_romaji, TC_UNIT_KEYS, 1, 20000, 50},
        {&of_romaji, TC_UNIT_CHARS, 0, 0, 0},
    };
    for (const auto &k : totals) {
        tc_history_totals t{};
        ASSERT_EQ(tc_history_get_unit_totals(h, k.filter, k.unit, &t), TC_OK);
        EXPECT_EQ(t.sessions, k.sessions) << k.unit;
        EXPECT_EQ(t.elapsed_ms, k.elapsed_ms) << k.unit;
        EXPECT_EQ(t.correct_chars, k.correct) << k.unit;
    }
    tc_history_totals all{};
    ASSERT_EQ(tc_history_get_totals(h, nullptr, &all), TC_OK);
    EXPECT_EQ(all.correct_chars, 160); /* every session, as before */
    // A unit other than the two known ones is refused and is not taken as "all"; the sum over both
    // units has its own function.
    EXPECT_EQ(tc_history_get_unit_totals(h, nullptr, 2, &all), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_get_unit_totals(h, nullptr, TC_UNIT_KEYS, nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_list_entries(nullptr, nullptr, 0, &entries, &n), TC_ERR_ARGUMENT);
}

TEST_F(QueryTest, TrendArgumentsAreCheckedFirst)
{
    save_typed(h, 100, 10000);
    tc_condition c = condition_of(Info());
    // These markers must survive: a call refused for its arguments leaves the outputs as they
    // were, while a memory or database failure sets them to null and 0.
    tc_trend_point *p = reinterpret_cast<tc_trend_point *>(this);
    uint64_t n = 42;
    EXPECT_EQ(tc_history_trend(h, &c, 4, &p, &n), TC_ERR_ARGUMENT);
    EXPECT_EQ(p, reinterpret_cast<tc_trend_point *>(this));
    EXPECT_EQ(n, 42u);
    EXPECT_EQ(tc_history_trend(h, nullptr, 0, &p, &n), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_trend(nullptr, &c, 0, &p, &n), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_trend(h, &c, 0, nullptr, &n), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_trend(h, &c, 0, &p, nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(n, 42u);
}

TEST_F(QueryTest, LongTextsAreCutAtACharacterBoundary)
{
    std::string kana50;
    for (int i = 0; i < 50; i++)
        kana50 += "あ";
    std::string emoji40;
    for (int i = 0; i < 40; i++)
        emoji40 += "\xF0\x9F\x98\x80";
    // The genre field takes 127 bytes and a closing zero. Of three-byte characters 42 fit, which
    // is 126 bytes; of four-byte ones 31 fit, which is 124. In the last case the "é" would need
    // bytes 127 and 128, so all of it goes.
    struct Case {
        const char *name;
        std::string genre, want;
    } cases[] = {
        {"fits exactly", std::string(127, 'g'), std::string(127, 'g')},
        {"ascii cut", std::string(200, 'g'), std::string(127, 'g')},
        {"three-byte characters", kana50, kana50.substr(0, 126)},
        {"four-byte characters", emoji40, emoji40.substr(0, 124)},
        {"two-byte character across the end", std::string(126, 'g') + "é", std::string(126, 'g')},
    };
    for (const Case &c : cases) {
        Info info;
        // Info holds just a pointer to the genre, so the text must live until the save is done;
        // `cases` outlives the loop.
        info.genre = c.genre.c_str();
        save_typed(h, 20, 12000, info);
    }
    tc_history_row *rows = nullptr;
    uint64_t n = 0;
    ASSERT_EQ(tc_history_list(h, nullptr, 0, &rows, &n), TC_OK);
    ASSERT_EQ(n, std::size(cases));
    for (size_t i = 0; i < n; i++) {
        const Case &c = cases[std::size(cases) - 1 - i]; /* newest first */
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(rows[i].genre), c.want);
    }
    tc_history_free(rows);

    /* The same rule for the other fields: a set id of 130 bytes, an input
     * method of 40 (a 32-byte field) and a practice name of 20 (16 bytes). */
    std::string long_set = std::string(125, 's') + "ア";
    Info odd;
    odd.set_id = long_set;
    odd.practice = "practice-名前-long";
    odd.input_method = "input-method-with-a-long-name-ア";
    save_typed(h, 20, 12000, odd);
    tc_condition *conds = nullptr;
    // The five sessions above differ only in genre, so they are one condition, and the odd
    // session, being newer, comes before it. Of the five genres the emoji one is greatest, since
    // its first byte F0 is above the E3 of "あ" and the letter g.
    ASSERT_EQ(tc_history_conditions(h, &conds, &n), TC_OK);
    ASSERT_GE(n, 1u);
    // In each field the last character that would cross the end is dropped whole: 125 + 3 bytes do
    // not fit in 127, and 30 + 3 do not fit in 31. The practice is cut after 9 + 6 = 15 bytes,
    // which fills its field exactly.
    EXPECT_EQ(std::string(conds[0].set_id), std::string(125, 's'));
    EXPECT_EQ(std::string(conds[0].practice), "practice-名前");
    EXPECT_EQ(std::string(conds[0].input_method), "input-method-with-a-long-name-");
    /* The greatest name in byte order, then cut. */
    EXPECT_EQ(std::string(conds[1].genre), emoji40.substr(0, 124));
    tc_history_free(conds);
}

TEST_F(QueryTest, ArraysThatCannotGrowGiveStatus2AndNothing)
{
    for (int i = 0; i < 40; i++)
        save_typed(h, 20, 12000);
    // Failing the first request tests a list that never got an array. Failing the second tests one
    // that already holds rows and must give them up when it cannot grow; the 40 sessions make it
    // grow.
    for (long fail_at : {1L, 2L}) {
        SCOPED_TRACE(fail_at);
        tc_history_row *rows = reinterpret_cast<tc_history_row *>(this);
        uint64_t n = 9;
        tc::mem_fail_after(fail_at);
        EXPECT_EQ(tc_history_list(h, nullptr, 0, &rows, &n), TC_ERR_MEMORY);
        // Switched off right after the call, so that a failure still pending cannot hit a later
        // one.
        tc::mem_fail_after(0);
        EXPECT_EQ(rows, nullptr);
        EXPECT_EQ(n, 0u);
    }
    tc_condition c = condition_of(Info());
    tc_trend_point *p = nullptr;
    uint64_t n = 9;
    tc::mem_fail_after(1);
    EXPECT_EQ(tc_history_trend(h, &c, TC_TREND_SESSION, &p, &n), TC_ERR_MEMORY);
    tc::mem_fail_after(0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, 0u);
    // The failures leave nothing behind in the handle: the next call gives the whole list.
    EXPECT_EQ(list_ids(h, nullptr, 0).size(), 40u);
}

TEST_F(QueryTest, DatabaseFailuresGiveStatus6AndNothing)
{
    save_typed(h, 20, 12000);
    tc_condition c = condition_of(Info());
    // Runs the queries under one kind of failure and is used twice, once with the file locked and
    // once with the table gone. The outputs start as markers again, so null and 0 must have been
    // written by the failing calls.
    auto check_all = [&](const char *why) {
        SCOPED_TRACE(why);
        tc_condition *conds = reinterpret_cast<tc_condition *>(this);
        tc_history_row *rows = reinterpret_cast<tc_history_row *>(this);
        tc_trend_point *points = reinterpret_cast<tc_trend_point *>(this);
        uint64_t n1 = 9, n2 = 9, n3 = 9;
        EXPECT_EQ(tc_history_conditions(h, &conds, &n1), TC_ERR_DATABASE);
        EXPECT_EQ(tc_history_list(h, &c, 0, &rows, &n2), TC_ERR_DATABASE);
        EXPECT_EQ(tc_history_trend(h, &c, TC_TREND_WEEK, &points, &n3), TC_ERR_DATABASE);
        EXPECT_TRUE(conds == nullptr && rows == nullptr && points == nullptr);
        EXPECT_EQ(n1 + n2 + n3, 0u);
        tc_history_totals t{1, 2, 3, 4};
        EXPECT_EQ(tc_history_get_totals(h, nullptr, &t), TC_ERR_DATABASE);
        EXPECT_EQ(t.sessions + t.elapsed_ms + t.correct_chars + t.attempts, 0);
    };
    {
        /* Another connection holds the file exclusively: stepping fails. */
        Raw other(path);
        ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
        // With no waiting time the locked calls fail at once instead of retrying for a while.
        sqlite3_busy_timeout(tc_history_db(h), 0);
        check_all("locked");
        // The lock has to go before the tables are dropped below, or that statement would fail on
        // it too.
        other.exec("ROLLBACK;");
    }
    ASSERT_EQ(sqlite3_exec(tc_history_db(h),
                           "DROP TABLE events; DROP TABLE session_problems; DROP TABLE sessions;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The file can be opened and read again, but the queries now name a table that does not exist.
    check_all("no sessions table");
}

namespace
{

/* A condition list as comparable texts, one per condition. */
std::vector<std::string> condition_texts(tc_history *h)
{
    tc_condition *c = nullptr;
    uint64_t n = 0;
    EXPECT_EQ(tc_history_conditions(h, &c, &n), TC_OK);
    std::vector<std::string> out;
    for (uint64_t i = 0; i < n; i++)
        out.push_back(std::string(c[i].set_id) + "|" + c[i].genre + "|" + c[i].practice + "|" +
                      c[i].judge + "|" + c[i].input_method + "|" +
                      std::to_string(c[i].time_limit_ms) + "|" + std::to_string(c[i].sessions));
    tc_history_free(c);
    return out;
}

/* How often a statement beginning with `prefix` runs on a connection
 * (a SQLITE_TRACE_STMT callback's context). */
struct RunCounter {
    const char *prefix;
    int runs = 0;

    // SQLite keeps the address of this object and hands it back on each run, so the counter must
    // not be moved or copied while it watches. A connection has one trace callback: a second watch
    // on it would replace the first.
    void watch(sqlite3 *db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, count, this); }
    static int count(unsigned, void *self, void *p, void *)
    {
        auto *c = static_cast<RunCounter *>(self);
        // This is the text as it was prepared, with its parameters not filled in, so the prefix
        // matches whatever values are bound.
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
        if (sql != nullptr && std::strncmp(sql, c->prefix, std::strlen(c->prefix)) == 0)
            c->runs++;
        return 0;
    }
};

/* One write that is not a save: `what` 7 changes a session through the
 * handle's own connection (`update`), 8 deletes its newest one, anything
 * else has another connection add a session started at `started`. */
void write_not_a_save(tc_history *h, const std::string &path, unsigned what, const char *update,
                      const char *started)
{
    if (what == 7 || what == 8) {
        // On an empty table MAX(id) is null and the DELETE matches no row. That still succeeds, so
        // this step may come before any save.
        const char *sql =
            what == 7 ? update : "DELETE FROM sessions WHERE id = (SELECT MAX(id) FROM sessions);";
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(sqlite3_exec(tc_history_db(h), sql, nullptr, nullptr, nullptr), SQLITE_OK);
        return;
    }
    // The handle under test does not run this insert itself, so it has to notice the change in the
    // file. The row lasts 5000 ms: it counts in the condition list but is too short for a trend.
    Raw other(path);
    ASSERT_EQ(other.exec(std::string("INSERT INTO sessions(started_at, set_id, set_version, genre, "
                                     "practice, judge, input_method, time_limit_ms, elapsed_ms, "
                                     "correct_chars, attempts, correct_attempts, misses, "
                                     "corrections, completed, platform, app_version) VALUES('") +
                         started +
                         "', 'words', 'v', 'c', 'free', 'strict', '', 0, 5000, 5, 5, 5, 0, 0, 1, "
                         "'p', 'v');"),
              SQLITE_OK);
}

} // namespace

/* The condition list is kept between calls and the handle's own saves are
 * added to it; after every step of a random mix of saves (keys and genres
 * of every length up to beyond their fields, texts that order either way),
 * writes of the handle's own that are not saves, and writes of another
 * connection, it is the list a fresh handle reads, and after a plain save
 * it is given without reading the sessions again. */
TEST_F(HistoryTest, ConditionListKeptAcrossSavesIsTheListAFreshReadGives)
{
    // The prefix must match the opening words of the query that reads the conditions. If the query
    // were reworded, nothing would be counted and the checks on `runs` would pass without showing
    // anything, so change both together.
    RunCounter statement{"SELECT set_id, MAX(genre)"};
    statement.watch(tc_history_db(h));
    // The first three ids fit their field and the last two do not. The last three are all cut to
    // the same 127 letters, so their conditions look alike in the list but must stay separate
    // groups.
    const std::string sets[] = {"words", "en:words", std::string(127, 's'), std::string(128, 's'),
                                std::string(127, 's') + "t"};
    // Chosen to replace the greatest name or leave it: "ab" lies between "a" and "b", the empty
    // text is below all, and the bytes of "日本" are above ASCII. Only the last one is too long for
    // its field.
    const std::string genres[] = {
        "a", "b", "ab", "日本", "", std::string(127, 'g'), std::string(200, 'g')};
    const char *inputs[] = {"", "romaji"};
    // A fixed seed, so that a failing step comes back on the next run.
    std::mt19937 rng(11);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    int saves_from_kept_list = 0;
    for (int step = 0; step < 250; step++) {
        SCOPED_TRACE("step " + std::to_string(step));
        const size_t what = pick(10);
        bool plain_save = false;
        if (what < 7) {
            Info info;
            // Texts beyond their fields only in the second half (a list
            // holding one is read again after every save), most often the
            // same one under one mode, so that its group grows.
            const bool any = step >= 150, one_group = any && pick(2);
            // Up to step 149 the draw is limited to the ids and genres that fit. After that all
            // are used, and in about half of the saves the 128-byte id is forced.
            info.set_id = one_group ? sets[3] : sets[pick(any ? 5 : 3)];
            info.genre = genres[pick(any ? 7 : 6)].c_str();
            info.input_method = one_group ? "" : inputs[pick(2)];
            info.practice = one_group || pick(2) ? "free" : "timed";
            // Fewer than 128 bytes leaves room for the closing zero. Only after such a save can
            // the list be expected without a new read.
            plain_save = info.set_id.size() < 128 && std::strlen(info.genre) < 128;
            // The judge and the time limit are part of the condition too. Both are varied, except
            // for the one group that is meant to grow, which stays strict and without a limit.
            Typing t(one_group ? 0 : int(pick(2)), !one_group && pick(3) == 0 ? 60000 : 0);
            type_correct(t, 5, 2000);
            save(h, t, info);
        } else {
            // "zz" sorts above the ASCII genres, so the update can change the greatest name of a
            // group without adding a session.
            write_not_a_save(
                h, path, what,
                "UPDATE sessions SET genre = 'zz' WHERE id = (SELECT MIN(id) FROM sessions);",
                "2024-05-01T09:30:00Z");
        }
        // Taken after the write and just before the query, so the difference is what
        // condition_texts itself caused.
        const int runs_before = statement.runs;
        const std::vector<std::string> kept = condition_texts(h);
        // Counted and not demanded each time, because a plain save may still be followed by a read
        // when the list already holds a text that was too long.
        if (plain_save && statement.runs == runs_before)
            saves_from_kept_list++;
        // A new handle has nothing kept and must read the table, which makes it the reference. Its
        // reads are not counted, since the counter watches `h` alone.
        tc_history *fresh = nullptr;
        ASSERT_EQ(tc_history_open(&fresh, path.c_str()), TC_OK);
        EXPECT_EQ(kept, condition_texts(fresh));
        tc_history_close(fresh);
        // Asked again with nothing written: the same list, not read again.
        const int runs_after = statement.runs;
        EXPECT_EQ(condition_texts(h), kept);
        EXPECT_EQ(statement.runs, runs_after);
    }
    // About seven in ten of the first 150 steps are saves with texts that fit, roughly 105, so 50
    // leaves a wide margin.
    EXPECT_GT(saves_from_kept_list, 50); // the kept list was used after saves
}

namespace
{

/* A trend as comparable texts, moving average included. */
std::vector<std::string> trend_texts(tc_history *h, const tc_condition &c)
{
    tc_trend_point *p = nullptr;
    uint64_t n = 0;
    EXPECT_EQ(tc_history_trend(h, &c, TC_TREND_SESSION, &p, &n), TC_OK);
    std::vector<std::string> out;
    for (uint64_t i = 0; i < n; i++) {
        char buf[200];
        // Seventeen significant digits tell any two doubles apart, so a kept trend has to match a
        // fresh one exactly and not just closely.
        std::snprintf(buf, sizeof buf, "%s|%.17g|%.17g|%.17g|%lld", p[i].label, p[i].speed_cpm,
                      p[i].accuracy, p[i].average_cpm, static_cast<long long>(p[i].sessions));
        out.push_back(buf);
    }
    tc_history_free(p);
    return out;
}

} // namespace

/* The trend by session is kept too: after every step of a random mix of
 * saves of its condition (at any time of day, before earlier ones, too
 * short to count), of other conditions, other writes of the handle's own
 * and another connection's, it is the trend a fresh handle reads, and after
 * a save it is given without reading the sessions again. */
TEST_F(HistoryTest, TrendKeptAcrossSavesIsTheTrendAFreshReadGives)
{
    // As with the condition list, the prefix has to follow the wording of the query, here the one
    // behind the trend by session.
    RunCounter statement{"SELECT started_at || printf"};
    statement.watch(tc_history_db(h));
    Info base;
    const tc_condition cond = condition_of(base);
    std::mt19937 rng(5);
    auto pick = [&](unsigned n) { return rng() % n; };
    int saves_from_kept_trend = 0;
    for (int step = 0; step < 200; step++) {
        SCOPED_TRACE("step " + std::to_string(step));
        const unsigned what = pick(10);
        bool saved = false;
        if (what < 7) {
            Info info = base;
            // A save of another set must leave the kept trend of `cond` as it is.
            if (what == 6)
                info.set_id = "other";
            // Whole hours from 200 before the base start to 199 after it. Sessions therefore often
            // belong in the middle of the kept trend, and two can share the same second. The cast
            // keeps the sum signed, as it may go below zero.
            info.started_unix = base.started_unix + int64_t(pick(400)) * 3600 - 200 * 3600;
            Typing t(0);
            // One save in five lasts 500 ms and the others 2000 to 61999 ms, so both sides of the
            // 10000 ms bound come up.
            type_correct(t, 5 + pick(40), pick(5) == 0 ? 500 : 2000 + pick(60000));
            save(h, t, info);
            saved = true;
        } else {
            // The added second changes a speed and can also lift a session over the bound: 9500 ms
            // becomes 10500 and the session enters the trend.
            write_not_a_save(h, path, what,
                             "UPDATE sessions SET elapsed_ms = elapsed_ms + 1000 WHERE id = "
                             "(SELECT MIN(id) FROM sessions);",
                             "2024-05-02T09:30:00Z");
        }
        const int runs_before = statement.runs;
        const std::vector<std::string> kept = trend_texts(h, cond);
        // Saves that are too short or of another set count here as well, since they should not
        // cause a read either.
        if (saved && statement.runs == runs_before)
            saves_from_kept_trend++;
        tc_history *fresh = nullptr;
        ASSERT_EQ(tc_history_open(&fresh, path.c_str()), TC_OK);
        EXPECT_EQ(kept, trend_texts(fresh, cond));
        tc_history_close(fresh);
        const int runs_after = statement.runs;
        EXPECT_EQ(trend_texts(h, cond), kept);
        EXPECT_EQ(statement.runs, runs_after);
    }
    // About 140 of the 200 steps are saves.
    EXPECT_GT(saves_from_kept_trend, 50); // the kept trend was used after saves
}

// A point's score is the score of the sums its speed and accuracy come
// from, the same figure a session's row shows: not the mean of its
// sessions' scores.
TEST_F(QueryTest, APointsScoreIsTheScoreOfItsSums)
{
    save_typed(h, 100, 10000, at("2024-05-01T01:00:00Z")); /* 600 a minute, no miss */
    Typing careless;
    careless.problem("abcdefghij");
    // "x" is not in the problem, so each letter costs one miss and, half a second later, one hit:
    // 20 attempts with 10 right. The last key falls at 9500 ms and the session ends at 60000,
    // which makes 10 characters a minute.
    for (int i = 0; i < 10; i++)
        careless.type("x", uint64_t(i) * 1000).type(std::string(1, char('a' + i)), i * 1000 + 500);
    careless.finish(60000);
    ASSERT_EQ(careless.stats().attempts, 20u);
    // The score is also worked out from the session's own figures, so the point is checked against
    // the direct way and not just against a number.
    const tc_stats slow = careless.stats();
    save(h, careless, at("2024-05-01T02:00:00Z"));
    const tc_condition c = condition_of(Info());

    tc_trend_point *p = nullptr;
    uint64_t n = 0;
    ASSERT_EQ(tc_history_trend(h, &c, TC_TREND_SESSION, &p, &n), TC_OK);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(tc_trend_point_score(&p[0]), 600);
    EXPECT_EQ(tc_trend_point_score(&p[1]), tc_score(&slow));
    EXPECT_EQ(tc_trend_point_score(&p[1]), 1); /* 10 a minute x 0.5^3 */
    tc_history_free(p);

    /* One day: 110 of 120 right in 70 s, 94.29 a minute x (11/12)^3 = 72.6;
     * the mean of the two sessions' scores would be 300.5. */
    ASSERT_EQ(tc_history_trend(h, &c, TC_TREND_DAY, &p, &n), TC_OK);
    ASSERT_EQ(n, 1u);
    // 72.6 gives 73 while 1.25 above gives 1, so scores are rounded to the nearest whole number.
    // Both sessions are on one local day, at 10:00 and 11:00.
    EXPECT_EQ(tc_trend_point_score(&p[0]), 73);
    tc_history_free(p);

    // Built by hand to reach the case without attempts. The score is then -1 for "none", which
    // keeps it apart from a real score of 0, and a null point is answered the same way.
    tc_trend_point none{};
    none.speed_cpm = 0;
    none.accuracy = -1; /* no attempts */
    EXPECT_EQ(tc_trend_point_score(&none), -1);
    EXPECT_EQ(tc_trend_point_score(nullptr), -1);
}
