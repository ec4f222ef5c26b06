// The day totals: the weak-spot and speed analyses read whole days from
// them, and must give exactly the reports that reading every event gives,
// over generated histories, after saves, and after a program that does not
// know the table wrote or removed sessions.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tappora.h"
#include "tc_day_totals_internal.h"
#include "tc_history_internal.h"
#include "test_history_util.h"

namespace
{

constexpr int64_t kDay = 86400;
// Not midnight, so that every cutoff cuts a day in two.
constexpr int64_t kNow = 1719705600 + 13 * 3600 + 17 * 60;

const char *const kTexts[] = {"asdf jkl;", "the quick fox", "sad lads",
                              "qwerty",    "ふじさん",      "ＡＢＣ abc"};
/* Exercises of romaji sessions, typed by their guide, and of kana-key
 * sessions, typed by their key caps (が as か and ゛). */
const char *const kKanaWords[] = {"しゃしん", "きっぷ", "かんじ", "がっこう", "ちゃいろ"};
const char *const kKanaCaps[][2] = {{"か゛っこう", "がっこう"},
                                    {"しんふ゛ん", "しんぶん"},
                                    {"きっぷ", "きっぷ"},
                                    {"ちゃいろ", "ちゃいろ"}};

std::u32string decode(const char *utf8)
{
    std::u32string out(std::strlen(utf8), U'\0');
    out.resize(tc_utf8_decode(utf8, std::strlen(utf8), reinterpret_cast<uint32_t *>(out.data()),
                              out.size()));
    return out;
}

/* The first field in which two reports differ ("" while they agree). */
struct FirstDifference {
    std::ostringstream o;
    bool found() { return o.tellp() != 0; }
    template <typename T> void field(const char *name, const T &x, const T &y)
    {
        if (x != y && !found())
            o << name << ": " << x << " against " << y;
    }
    void stat(const tc_speed_stat &x, const tc_speed_stat &y)
    {
        field("tries", x.attempts, y.attempts);
        field("misses", x.misses, y.misses);
        field("intervals", x.intervals, y.intervals);
        field("median", x.median_ms, y.median_ms);
        field("previous tries", x.prev_attempts, y.prev_attempts);
        field("previous misses", x.prev_misses, y.prev_misses);
        field("previous intervals", x.prev_intervals, y.prev_intervals);
        field("previous median", x.prev_median_ms, y.prev_median_ms);
    }
    std::string text() const { return o.str(); }
};

/* The first difference between two weak-spot reports, or "". */
std::string weak_difference(const tc_weak_report &a, const tc_weak_report &b)
{
    FirstDifference d;
    d.field("sessions", a.sessions, b.sessions);
    d.field("tries", a.attempts, b.attempts);
    d.field("misses", a.misses, b.misses);
    for (int k = 0; k < TC_MISS_KINDS; ++k)
        d.field("error kind", a.error_kinds[k], b.error_kinds[k]);
    d.field("characters", a.char_count, b.char_count);
    d.field("exercises", a.problem_count, b.problem_count);
    if (d.found())
        return d.text();
    for (uint64_t i = 0; i < a.char_count; ++i) {
        const tc_weak_char &x = a.chars[i], &y = b.chars[i];
        d.field("character", x.ch, y.ch);
        d.field("its tries", x.attempts, y.attempts);
        d.field("its misses", x.misses, y.misses);
        d.field("its previous tries", x.prev_attempts, y.prev_attempts);
        d.field("its previous misses", x.prev_misses, y.prev_misses);
        d.field("its confusion", x.confused, y.confused);
        d.field("its confusion count", x.confused_count, y.confused_count);
    }
    for (uint64_t i = 0; i < a.problem_count; ++i) {
        const tc_weak_problem &x = a.problems[i], &y = b.problems[i];
        d.field("exercise", x.id, y.id);
        d.field("its text", std::string(x.text), std::string(y.text));
        d.field("times shown", x.shown, y.shown);
        d.field("its tries", x.attempts, y.attempts);
        d.field("its misses", x.misses, y.misses);
    }
    return d.text();
}

/* The first difference between two speed reports, or "". */
std::string speed_difference(const tc_speed_report &a, const tc_speed_report &b)
{
    FirstDifference d;
    d.field("sessions", a.sessions, b.sessions);
    d.field("tries", a.attempts, b.attempts);
    d.field("misses", a.misses, b.misses);
    d.field("intervals", a.intervals, b.intervals);
    d.field("median", a.median_ms, b.median_ms);
    d.field("characters", a.char_count, b.char_count);
    d.field("pairs", a.pair_count, b.pair_count);
    d.field("keys", a.key_count, b.key_count);
    if (d.found())
        return d.text();
    for (uint64_t i = 0; i < a.char_count; ++i) {
        d.field("character", a.chars[i].ch, b.chars[i].ch);
        d.stat(a.chars[i].stat, b.chars[i].stat);
    }
    for (uint64_t i = 0; i < a.pair_count; ++i) {
        d.field("pair start", a.pairs[i].prev, b.pairs[i].prev);
        d.field("pair end", a.pairs[i].ch, b.pairs[i].ch);
        d.stat(a.pairs[i].stat, b.pairs[i].stat);
    }
    for (int f = 0; f < TC_SPEED_FINGERS; ++f)
        d.stat(a.fingers[f], b.fingers[f]);
    for (uint64_t k = 0; k < a.key_count; ++k)
        d.stat(a.keys[k], b.keys[k]);
    return d.text();
}

/* The first difference between two weak-kana reports, or "". */
std::string weak_kana_difference(const tc_weak_kana_report &a, const tc_weak_kana_report &b)
{
    FirstDifference d;
    d.field("kana", a.count, b.count);
    d.field("kana tries", a.attempts, b.attempts);
    d.field("kana misses", a.misses, b.misses);
    for (uint64_t i = 0; i < a.count && !d.found(); ++i) {
        const tc_weak_kana &x = a.kana[i], &y = b.kana[i];
        d.field("kana", x.kana[0], y.kana[0]);
        d.field("its small kana", x.kana[1], y.kana[1]);
        d.field("its tries", x.attempts, y.attempts);
        d.field("its misses", x.misses, y.misses);
        d.field("its previous tries", x.prev_attempts, y.prev_attempts);
        d.field("its previous misses", x.prev_misses, y.prev_misses);
    }
    return d.text();
}

/* The first difference between two speed-kana reports, or "". */
std::string speed_kana_difference(const tc_speed_kana_report &a, const tc_speed_kana_report &b)
{
    FirstDifference d;
    d.field("kana", a.kana_count, b.kana_count);
    d.field("kana pairs", a.pair_count, b.pair_count);
    d.field("kana intervals", a.intervals, b.intervals);
    d.field("kana median", a.median_ms, b.median_ms);
    const tc_speed_kana *lists[2][2] = {{a.kana, b.kana}, {a.pairs, b.pairs}};
    const uint64_t counts[2] = {a.kana_count, a.pair_count};
    for (int l = 0; l < 2 && !d.found(); ++l)
        for (uint64_t i = 0; i < counts[l]; ++i) {
            const tc_speed_kana &x = lists[l][0][i], &y = lists[l][1][i];
            for (int k = 0; k < 2; ++k) {
                d.field("kana before", x.prev[k], y.prev[k]);
                d.field("kana", x.kana[k], y.kana[k]);
            }
            d.stat(x.stat, y.stat);
        }
    return d.text();
}

class DayTotalsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tappora-day-totals-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/history.sqlite3";
        ASSERT_EQ(tc_history_open(&h_, path_.c_str()), TC_OK);
    }
    void TearDown() override
    {
        tc::day_totals_allow(true);
        tc_history_close(h_);
        std::filesystem::remove_all(dir_);
    }

    /* Types one generated session (mistakes, backspaces, pauses, keys typed
     * at one time, input past the end) and saves it, with a composition
     * marking its first miss as a conversion miss now and then. */
    void record(int64_t started)
    {
        const int mode = rng_() % 3 == 0 ? TC_JUDGE_FREE : TC_JUDGE_STRICT;
        tc_session *s = tc_session_new(mode);
        ASSERT_NE(s, nullptr);
        uint64_t t = 1000;
        auto gap = [&] {
            const unsigned r = rng_() % 40;
            return r == 0 ? 6000u : r == 1 ? 0u : 40u + unsigned(rng_() % 400);
        };
        const int exercises = 1 + int(rng_() % 3);
        const unsigned input = rng_() % 6;
        const char *input_method = input < 2 ? "romaji" : input == 2 ? "kana" : "";
        for (int e = 0; e < exercises; ++e) {
            std::u32string text = decode(kTexts[rng_() % std::size(kTexts)]);
            const char *reading = nullptr;
            if (input == 0) {
                /* Romaji typed by the guide of a kana word. */
                reading = kKanaWords[rng_() % std::size(kKanaWords)];
                const std::u32string kana = decode(reading);
                tc_romaji *m = nullptr;
                ASSERT_EQ(tc_romaji_new(reinterpret_cast<const uint32_t *>(kana.data()),
                                        kana.size(), TC_ROMAJI_HEPBURN, &m),
                          TC_OK);
                size_t len = 0;
                const uint32_t *guide = tc_romaji_guide(m, &len);
                text.assign(reinterpret_cast<const char32_t *>(guide), len);
                tc_romaji_free(m);
            } else if (input == 2) {
                /* Kana keys by their caps, the exercise stored as written
                 * with its kana (or, as older programs did, as the caps). */
                const auto &caps = kKanaCaps[rng_() % std::size(kKanaCaps)];
                text = decode(caps[0]);
                if (rng_() % 2 == 0)
                    reading = caps[1];
            }
            ASSERT_EQ(tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(text.data()),
                                             text.size()),
                      TC_OK);
            if (reading != nullptr && rng_() % 3 != 0) {
                /* Named as written, with the reading it is typed from
                 * (else stored as its guide, as older programs did). */
                ASSERT_EQ(tc_session_set_problem_written(
                              s, tc_problem_id(reading, std::strlen(reading)), reading, reading),
                          TC_OK);
            } else if (reading == nullptr && rng_() % 4 == 0) {
                // Named as written, as romaji practice names an exercise
                // typed through its reading: stored with the spelling.
                const char *written = rng_() % 2 == 0 ? "靴下" : "富士山";
                ASSERT_EQ(tc_session_set_problem_written(
                              s, tc_problem_id(written, std::strlen(written)), written, "くつした"),
                          TC_OK);
            }
            for (size_t pos = 0; pos < text.size(); ++pos) {
                if (rng_() % 10 == 0) {
                    tc_session_input_cp(s, text[(pos + 1) % text.size()], t += gap());
                    if (mode == TC_JUDGE_FREE && rng_() % 4 != 0)
                        tc_session_backspace(s, t += gap());
                }
                tc_session_input_cp(s, text[pos], t += gap());
            }
            if (rng_() % 5 == 0)
                tc_session_input_cp(s, U'x', t += gap());
        }
        tc_session_finish(s, t + 100);

        tc_save_info info{};
        info.started_unix = started;
        info.set_id = rng_() % 2 == 0 ? "words" : "kana";
        info.practice = "free";
        info.input_method = input_method;
        std::vector<tc_composition> compositions;
        size_t n = 0;
        const tc_event *events = tc_session_events(s, &n);
        for (size_t i = 0; i < n && rng_() % 2 == 0; ++i) {
            if (events[i].kind != TC_EVENT_BACKSPACE && !events[i].correct &&
                events[i].expected != 0) {
                compositions.push_back({events[i].problem_seq, 3, 0, int64_t(i)});
                break;
            }
        }
        EXPECT_EQ(tc_history_save_composed(h_, &info, s, compositions.data(), compositions.size(),
                                           nullptr),
                  TC_OK);
        tc_session_free(s);
    }

    /* Sessions over 75 days, and on both sides of each cutoff of the
     * 14- and 30-day periods and of the periods before them. */
    void record_history()
    {
        for (int d = 0; d < 75; d += 3)
            record(kNow - d * kDay - int64_t(rng_() % kDay));
        for (int days : {14, 30})
            for (int k : {1, 2})
                for (int64_t off : {-3600, -1, 0, 1, 3600})
                    record(kNow - k * days * kDay + off);
        record(kNow + 3600); /* after now: of the current period */
    }

    /* Runs every analysis over every period, set and input filter, once
     * reading every event and once with the day totals, and expects the
     * same reports. */
    void expect_same_reports()
    {
        const char *sets[] = {nullptr, "words", "kana", "nothing"};
        const char *inputs[] = {nullptr, "", "romaji", "kana"};
        for (int32_t days : {0, 1, 14, 30, 45})
            for (const char *set : sets)
                for (const char *input : inputs) {
                    const std::string name = "days " + std::to_string(days) + ", set " +
                                             (set ? set : "any") + ", input " +
                                             (input ? input : "any");
                    expect_same(name, days, set, input);
                }
    }

    void expect_same(const std::string &name, int32_t days, const char *set, const char *input)
    {
        tc_weak_report weak[2] = {}, converted[2] = {}, with_kana[2] = {};
        tc_weak_kana_report kana[2] = {};
        tc_speed_report speed[2] = {}, speed_with_kana[2] = {};
        tc_speed_kana_report speed_kana[2] = {};
        int64_t conversions[2] = {};
        for (int use : {0, 1}) {
            tc::day_totals_allow(use == 1);
            EXPECT_EQ(tc_weak_analyze_input(h_, set, input, days, kNow, &weak[use]), TC_OK);
            EXPECT_EQ(tc_weak_analyze_conversions(h_, set, input, days, kNow, &converted[use],
                                                  &conversions[use]),
                      TC_OK);
            EXPECT_EQ(tc_weak_analyze_kana(h_, set, input, days, kNow, &with_kana[use], &kana[use]),
                      TC_OK);
            EXPECT_EQ(tc_speed_analyze(h_, set, input, days, kNow, tc_keyboard_get(0), &speed[use]),
                      TC_OK);
            EXPECT_EQ(tc_speed_analyze_kana(h_, set, input, days, kNow, tc_keyboard_get(0),
                                            &speed_with_kana[use], &speed_kana[use]),
                      TC_OK);
        }
        EXPECT_EQ(weak_difference(weak[0], weak[1]), "") << name;
        EXPECT_EQ(weak_difference(converted[0], converted[1]), "") << name << ", conversions";
        EXPECT_EQ(conversions[0], conversions[1]) << name;
        EXPECT_EQ(weak_difference(with_kana[0], with_kana[1]), "") << name << ", with kana";
        EXPECT_EQ(weak_kana_difference(kana[0], kana[1]), "") << name;
        EXPECT_EQ(speed_difference(speed[0], speed[1]), "") << name;
        EXPECT_EQ(speed_difference(speed_with_kana[0], speed_with_kana[1]), "")
            << name << ", with kana";
        EXPECT_EQ(speed_kana_difference(speed_kana[0], speed_kana[1]), "") << name;
        if (days == 0 && set == nullptr && input == nullptr) {
            /* The fixture covers what it is meant to. */
            EXPECT_GT(weak[0].problem_count, 3u);
            EXPECT_GT(conversions[0], 0);
            EXPECT_GT(speed[0].intervals, 100);
            EXPECT_GT(kana[0].count, 10u);
            EXPECT_GT(kana[0].misses, 0);
            EXPECT_GT(speed_kana[0].kana_count, 10u);
            EXPECT_GT(speed_kana[0].pair_count, 10u);
        }
        for (int use : {0, 1}) {
            tc_weak_report_free(&weak[use]);
            tc_weak_report_free(&converted[use]);
            tc_weak_report_free(&with_kana[use]);
            tc_weak_kana_report_free(&kana[use]);
            tc_speed_report_free(&speed[use]);
            tc_speed_report_free(&speed_with_kana[use]);
            tc_speed_kana_report_free(&speed_kana[use]);
        }
    }

    /* Runs SQL on a connection of its own, as another program would. */
    void other_program(const char *sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        char *err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << err;
        sqlite3_free(err);
        sqlite3_close(db);
    }

    /* The rows cover every session, as invariant 2 has it. */
    bool totals_cover_the_sessions()
    {
        tc::Stmt q(
            tc_history_db(h_),
            "SELECT (SELECT COUNT(*) FROM sessions) = (SELECT total(sessions) FROM " TC_DAY_TOTALS
            ") AND (SELECT total(id) FROM sessions) = (SELECT total(id_sum) "
            "FROM " TC_DAY_TOTALS ");");
        return q && q.step() == SQLITE_ROW && sqlite3_column_int(q, 0) == 1;
    }

    /* The start-up check on its own connections: the damage check, then
     * what it builds for the analyses. */
    int check_and_prepare()
    {
        tc_history_check *c = nullptr;
        if (tc_history_check_open(&c, path_.c_str()) != TC_OK)
            return -1;
        int damaged = 1;
        int st = tc_history_check_run(c, &damaged);
        if (st == TC_OK && damaged == 0)
            st = tc_history_check_prepare(c);
        tc_history_check_close(c);
        return damaged != 0 ? -2 : st;
    }

    std::mt19937 rng_{2027};
    std::string dir_, path_;
    tc_history *h_ = nullptr;
};

} // namespace

TEST_F(DayTotalsTest, ReportsEqualThoseFromEveryEvent)
{
    for (unsigned seed : {1u, 2u}) {
        rng_.seed(seed);
        record_history();
        // The first analysis builds the totals from the events.
        expect_same_reports();
        EXPECT_TRUE(totals_cover_the_sessions());

        // Later saves bring their day's row up to date themselves: a day
        // with a row, and new days.
        record(kNow - 3 * kDay);
        record(kNow - 30 * kDay + 60);
        record(kNow - 200 * kDay);
        EXPECT_TRUE(totals_cover_the_sessions());
        expect_same_reports();
        if (HasFailure())
            return;
    }
}

TEST_F(DayTotalsTest, SessionsWrittenOrRemovedByAnOlderProgramAreTakenIn)
{
    record_history();
    expect_same_reports();
    ASSERT_TRUE(totals_cover_the_sessions());

    // A program that does not know the table copies the newest session
    // twice: to the same day, and to a day without a row, with one of its
    // exercises stored with another text under the same id (whose text the
    // report keeps depends on which presentation comes first by id).
    other_program(
        "CREATE TEMP TABLE src AS SELECT * FROM sessions ORDER BY id DESC LIMIT 1;"
        "INSERT INTO sessions(started_at, set_id, set_version, genre, practice, judge,"
        " input_method, time_limit_ms, elapsed_ms, correct_chars, attempts, correct_attempts,"
        " misses, corrections, completed, platform, app_version)"
        " SELECT started_at, set_id, set_version, genre, practice, judge, input_method,"
        " time_limit_ms, elapsed_ms, correct_chars, attempts, correct_attempts, misses,"
        " corrections, completed, platform, app_version FROM src;"
        "INSERT INTO session_problems(session_id, seq, problem_id, text)"
        " SELECT last_insert_rowid(), seq, problem_id, text"
        " FROM session_problems WHERE session_id = (SELECT id FROM src);"
        "INSERT INTO events SELECT (SELECT MAX(id) FROM sessions), seq, t_ms, problem_seq, pos,"
        " expected, actual, kind, correct FROM events WHERE session_id = (SELECT id FROM src);"
        "INSERT INTO sessions(started_at, set_id, set_version, genre, practice, judge,"
        " input_method, time_limit_ms, elapsed_ms, correct_chars, attempts, correct_attempts,"
        " misses, corrections, completed, platform, app_version)"
        " SELECT '2024-01-02T03:04:05Z', set_id, set_version, genre, practice, judge,"
        " input_method, time_limit_ms, elapsed_ms, correct_chars, attempts, correct_attempts,"
        " misses, corrections, completed, platform, app_version FROM src;"
        "INSERT INTO session_problems(session_id, seq, problem_id, text)"
        " SELECT last_insert_rowid(), seq, problem_id, 'other text'"
        " FROM session_problems WHERE session_id = (SELECT id FROM src);"
        "INSERT INTO events SELECT (SELECT MAX(id) FROM sessions), seq, t_ms, problem_seq, pos,"
        " expected, actual, kind, correct FROM events WHERE session_id = (SELECT id FROM src);");
    EXPECT_FALSE(totals_cover_the_sessions());
    expect_same_reports();
    EXPECT_TRUE(totals_cover_the_sessions());

    // It removes one session of a day with others, and the only session of
    // another day.
    other_program("DELETE FROM events WHERE session_id IN (SELECT MAX(id) FROM sessions UNION "
                  "SELECT MIN(id) FROM sessions);"
                  "DELETE FROM session_problems WHERE session_id IN (SELECT MAX(id) FROM "
                  "sessions UNION SELECT MIN(id) FROM sessions);"
                  "DELETE FROM sessions WHERE id IN (SELECT MAX(id) FROM sessions UNION "
                  "SELECT MIN(id) FROM sessions);");
    EXPECT_FALSE(totals_cover_the_sessions());
    expect_same_reports();
    EXPECT_TRUE(totals_cover_the_sessions());
}

TEST_F(DayTotalsTest, TheStartUpCheckBuildsThemForTheFirstAnalysis)
{
    record_history();
    ASSERT_FALSE(totals_cover_the_sessions()); /* no analysis has built them */

    // Locked by another program all along: the check leaves them to the
    // first analysis, which builds them once the lock is gone.
    {
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(check_and_prepare(), TC_OK);
        sqlite3_close(other);
    }
    EXPECT_FALSE(totals_cover_the_sessions());

    // Unlocked: built by the check, in short transactions of their own,
    // so that the first analysis writes nothing and finds them right.
    EXPECT_EQ(check_and_prepare(), TC_OK);
    EXPECT_TRUE(totals_cover_the_sessions());
    const int changes = sqlite3_total_changes(tc_history_db(h_));
    expect_same_reports();
    EXPECT_EQ(sqlite3_total_changes(tc_history_db(h_)), changes);

    // Sessions saved since are kept up to date by their saves; removed
    // ones are found by the check too.
    record(kNow - 2 * kDay);
    other_program("DELETE FROM events WHERE session_id = (SELECT MIN(id) FROM sessions);"
                  "DELETE FROM session_problems WHERE session_id = (SELECT MIN(id) FROM sessions);"
                  "DELETE FROM sessions WHERE id = (SELECT MIN(id) FROM sessions);");
    EXPECT_EQ(check_and_prepare(), TC_OK);
    EXPECT_TRUE(totals_cover_the_sessions());
    const int later_changes = sqlite3_total_changes(tc_history_db(h_));
    expect_same_reports();
    EXPECT_EQ(sqlite3_total_changes(tc_history_db(h_)), later_changes);
}

TEST_F(DayTotalsTest, TheStartUpCheckLeavesAReadOnlyFileAsItIs)
{
    record_history();
    tc_history_close(h_);
    h_ = nullptr;
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    std::filesystem::permissions(path_, std::filesystem::perms(0444));
    const std::string before = histtest::read_bytes(path_);
    const int st = histtest::as_unprivileged([&] { return check_and_prepare(); });
    if (st == -1 && geteuid() == 0)
        GTEST_SKIP() << "no unprivileged user to open the file as";
    EXPECT_EQ(st, TC_OK);
    EXPECT_EQ(histtest::read_bytes(path_), before);
    std::filesystem::permissions(path_, std::filesystem::perms(0644));
    ASSERT_EQ(tc_history_open(&h_, path_.c_str()), TC_OK);
}
