// Weak-spot analysis over histories recorded with the real session engine
// and history store.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tappora.h"
#include "tc_alloc.h"
#include "tc_day_totals_internal.h"
#include "tc_history_internal.h"

namespace
{

constexpr char32_t BS = U'\b'; // a backspace in a typing script
constexpr int STRICT = 0, KEEP = 1;
constexpr int64_t kNow = 1719705600; // 2024-06-30T00:00:00Z
constexpr int64_t kDay = 86400;

/* One exercise and what the learner pressed on it. */
struct Typing {
    std::u32string text;
    std::u32string keys;
};

class WeakTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tappora-weak-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(tc_history_open(&h_, (dir_ + "/history.sqlite3").c_str()), TC_OK);
    }
    void TearDown() override
    {
        tc_weak_report_free(&r_);
        tc_history_close(h_);
        std::filesystem::remove_all(dir_);
    }

    /* Records one session typed by `script`; returns its id. */
    int64_t record(int mode, int64_t started, const char *set, const std::vector<Typing> &script)
    {
        tc_session *s = tc_session_new(mode);
        EXPECT_NE(s, nullptr);
        uint64_t t = 1000;
        for (const Typing &ex : script) {
            EXPECT_EQ(tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(ex.text.data()),
                                             ex.text.size()),
                      TC_OK);
            for (char32_t k : ex.keys) {
                t += 100;
                const int st = k == BS ? tc_session_backspace(s, t)
                                       : tc_session_input_cp(s, static_cast<uint32_t>(k), t);
                EXPECT_EQ(st, TC_OK) << "key " << static_cast<uint32_t>(k);
            }
        }
        tc_session_finish(s, t + 100);
        tc_save_info info{};
        info.started_unix = started;
        info.set_id = set;
        info.practice = "free";
        int64_t id = 0;
        EXPECT_EQ(tc_history_save(h_, &info, s, &id), TC_OK);
        tc_session_free(s);
        return id;
    }

    int analyze(const char *set, int32_t days)
    {
        tc_weak_report_free(&r_);
        return tc_weak_analyze(h_, set, days, kNow, &r_);
    }

    const tc_weak_char &ch(uint32_t cp)
    {
        const tc_weak_char *c = tc_weak_find_char(&r_, cp);
        static const tc_weak_char none{};
        EXPECT_NE(c, nullptr) << "character " << cp;
        return c != nullptr ? *c : none;
    }

    const tc_weak_problem *problem(const char *text)
    {
        for (uint64_t i = 0; i < r_.problem_count; ++i) {
            if (std::string(r_.problems[i].text) == text)
                return &r_.problems[i];
        }
        return nullptr;
    }

    void exec(const char *sql)
    {
        char *err = nullptr;
        ASSERT_EQ(sqlite3_exec(tc_history_db(h_), sql, nullptr, nullptr, &err), SQLITE_OK) << err;
    }

    std::string dir_;
    tc_history *h_ = nullptr;
    tc_weak_report r_{};
};

void expect_zero(const tc_weak_report &r)
{
    EXPECT_EQ(r.chars, nullptr);
    EXPECT_EQ(r.char_count, 0u);
    EXPECT_EQ(r.problems, nullptr);
    EXPECT_EQ(r.problem_count, 0u);
    EXPECT_EQ(r.sessions, 0);
    EXPECT_EQ(r.attempts, 0);
    EXPECT_EQ(r.misses, 0);
    for (int64_t k : r.error_kinds)
        EXPECT_EQ(k, 0);
}

} // namespace

TEST_F(WeakTest, KeepErrorsCountsNothingWhileAnErrorRemains)
{
    // 'abcde': a, b, then d for c (a miss); the correct d after it is not
    // counted; deleting that d (a correct character) leaves the error
    // pending, so the d typed again is not counted either; deleting it and
    // the wrong d clears the error, and c, d, e count again.
    record(KEEP, kNow - kDay, "set", {{U"abcde", U"abdd\bd\b\bcde"}});
    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    EXPECT_EQ(r_.sessions, 1);
    EXPECT_EQ(r_.attempts, 6);
    EXPECT_EQ(r_.misses, 1);
    ASSERT_EQ(r_.char_count, 5u);
    for (uint32_t c : {U'a', U'b', U'e'}) {
        EXPECT_EQ(ch(c).attempts, 1) << char(c);
        EXPECT_EQ(ch(c).misses, 0) << char(c);
    }
    EXPECT_EQ(ch('c').attempts, 2);
    EXPECT_EQ(ch('c').misses, 1);
    EXPECT_EQ(ch('c').confused, uint32_t('d'));
    EXPECT_EQ(ch('c').confused_count, 1);
    EXPECT_EQ(ch('d').attempts, 1); // the d typed while the error stood is not counted
    EXPECT_EQ(ch('d').misses, 0);
    EXPECT_EQ(ch('d').confused, 0u);
    EXPECT_EQ(r_.error_kinds[TC_MISS_SKIPPED], 1); // d typed for c, with d next
    ASSERT_EQ(r_.problem_count, 1u);
    EXPECT_EQ(r_.problems[0].attempts, 6);
    EXPECT_EQ(r_.problems[0].misses, 1);
    EXPECT_EQ(r_.problems[0].shown, 1);
    EXPECT_STREQ(r_.problems[0].text, "abcde");
    char hex[17];
    tc_problem_id_hex(r_.problems[0].id, hex);
    EXPECT_EQ(r_.problems[0].id, tc_problem_id("abcde", 5)) << hex;
}

TEST_F(WeakTest, KeepErrorsWithTwoErrorsAndInputPastTheEnd)
{
    // 'ab': a, X for b, then Y past the end (expected 0). Both errors must be
    // deleted before b counts again; nothing past the end is ever counted.
    record(KEEP, kNow - kDay, "set", {{U"ab", U"aXY\b\bb"}});
    ASSERT_EQ(analyze(nullptr, 0), TC_OK);
    EXPECT_EQ(r_.attempts, 3);
    EXPECT_EQ(r_.misses, 1);
    ASSERT_EQ(r_.char_count, 2u);
    EXPECT_EQ(ch('a').attempts, 1);
    EXPECT_EQ(ch('b').attempts, 2);
    EXPECT_EQ(ch('b').misses, 1);
    EXPECT_EQ(tc_weak_find_char(&r_, 0), nullptr);

    // The same script with only one of the two errors deleted: b then lands
    // past the end while X still stands, and is not counted.
    record(KEEP, kNow - kDay, "set", {{U"ab", U"aXY\bb"}});
    ASSERT_EQ(analyze(nullptr, 0), TC_OK);
    EXPECT_EQ(ch('b').attempts, 3);
    EXPECT_EQ(ch('b').misses, 2);

    // An exercise left with an error standing: the next one starts clean.
    record(KEEP, kNow - kDay, "set", {{U"ab", U"aX"}, {U"cd", U"cd"}});
    ASSERT_EQ(analyze(nullptr, 0), TC_OK);
    EXPECT_EQ(ch('c').attempts, 1);
    EXPECT_EQ(ch('d').attempts, 1);
}

TEST_F(WeakTest, StopOnErrorCountsEveryCharacter)
{
    // A wrong character is not kept, so the next input is judged against the
    // same expected character and counted.
    record(STRICT, kNow - kDay, "set", {{U"abc", U"aXXbc"}});
    // Past-the-end input cannot come from a stop-on-error session; add one
    // row as a stored file could hold it, and a backspace row that must not
    // change anything.
    exec("INSERT INTO events(session_id, seq, t_ms, problem_seq, pos, expected, actual, kind, "
         "correct) VALUES(1, 100, 9000, 0, 3, 0, 120, 0, 0), (1, 101, 9100, 0, 2, 99, 98, 1, 0);");
    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    EXPECT_EQ(r_.attempts, 5);
    EXPECT_EQ(r_.misses, 2);
    EXPECT_EQ(ch('b').attempts, 3);
    EXPECT_EQ(ch('b').misses, 2);
    EXPECT_EQ(ch('b').confused, uint32_t('X'));
    EXPECT_EQ(ch('b').confused_count, 2);
    EXPECT_EQ(ch('c').attempts, 1);
    EXPECT_EQ(r_.char_count, 3u);
}

TEST_F(WeakTest, PeriodsSplitCurrentAndPreviousSessions)
{
    record(STRICT, kNow - 10 * kDay, "set", {{U"ab", U"aXb"}});   // current
    record(STRICT, kNow - 30 * kDay, "set", {{U"ab", U"ab"}});    // on the cut-off: current
    record(STRICT, kNow - 40 * kDay, "set", {{U"abz", U"Yabz"}}); // previous period
    record(STRICT, kNow - 70 * kDay, "set", {{U"q", U"Wq"}});     // before both

    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    EXPECT_EQ(r_.sessions, 2);
    EXPECT_EQ(r_.attempts, 5);
    EXPECT_EQ(r_.misses, 1);
    ASSERT_EQ(r_.char_count, 3u); // a, b, and z from the previous period only
    EXPECT_EQ(ch('a').attempts, 2);
    EXPECT_EQ(ch('a').prev_attempts, 2);
    EXPECT_EQ(ch('a').prev_misses, 1);
    EXPECT_EQ(ch('a').confused, 0u); // previous misses make no confusion pairs
    EXPECT_EQ(ch('b').attempts, 3);
    EXPECT_EQ(ch('b').misses, 1);
    EXPECT_EQ(ch('b').prev_attempts, 1);
    EXPECT_EQ(ch('b').prev_misses, 0);
    EXPECT_EQ(ch('z').attempts, 0);
    EXPECT_EQ(ch('z').misses, 0);
    EXPECT_EQ(ch('z').prev_attempts, 1);
    EXPECT_EQ(tc_weak_find_char(&r_, 'q'), nullptr);
    // Previous-period presentations make no exercise records.
    ASSERT_EQ(r_.problem_count, 1u);
    EXPECT_STREQ(r_.problems[0].text, "ab");
    EXPECT_EQ(r_.problems[0].shown, 2);
    EXPECT_EQ(r_.error_kinds[TC_MISS_OTHER], 1);

    // A period of 0 takes everything as current and has no previous period.
    ASSERT_EQ(analyze(nullptr, 0), TC_OK);
    EXPECT_EQ(r_.sessions, 4);
    EXPECT_EQ(r_.attempts, 5 + 4 + 2);
    EXPECT_EQ(r_.misses, 3);
    EXPECT_EQ(r_.problem_count, 3u);
    for (uint64_t i = 0; i < r_.char_count; ++i) {
        EXPECT_EQ(r_.chars[i].prev_attempts, 0);
        EXPECT_EQ(r_.chars[i].prev_misses, 0);
    }

    // A short period: the 10-days-old session is now the previous period.
    ASSERT_EQ(analyze(nullptr, 5), TC_OK);
    EXPECT_EQ(r_.sessions, 0);
    EXPECT_EQ(r_.attempts, 0);
    EXPECT_EQ(r_.problem_count, 0u);
    EXPECT_EQ(ch('b').prev_attempts, 2);
    EXPECT_EQ(ch('b').prev_misses, 1);
}

TEST_F(WeakTest, SetFilter)
{
    record(STRICT, kNow - kDay, "jp-words", {{U"ab", U"aXb"}});
    record(STRICT, kNow - kDay, "my:it's", {{U"cd", U"cd"}, {U"cd", U"cYd"}});
    record(STRICT, kNow - 40 * kDay, "my:it's", {{U"c", U"c"}});

    ASSERT_EQ(analyze("my:it's", 30), TC_OK);
    EXPECT_EQ(r_.sessions, 1);
    EXPECT_EQ(r_.attempts, 5);
    EXPECT_EQ(r_.misses, 1);
    EXPECT_EQ(tc_weak_find_char(&r_, 'a'), nullptr);
    EXPECT_EQ(ch('c').prev_attempts, 1);
    ASSERT_EQ(r_.problem_count, 1u);
    EXPECT_EQ(r_.problems[0].shown, 2); // two presentations in one session
    EXPECT_EQ(r_.problems[0].attempts, 5);

    ASSERT_EQ(analyze("jp-words", 30), TC_OK);
    EXPECT_EQ(r_.sessions, 1);
    EXPECT_EQ(r_.attempts, 3);
    EXPECT_EQ(tc_weak_find_char(&r_, 'c'), nullptr);

    ASSERT_EQ(analyze("no such set", 0), TC_OK);
    expect_zero(r_);

    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    EXPECT_EQ(r_.sessions, 2);
    EXPECT_EQ(r_.attempts, 8);
    EXPECT_EQ(r_.problem_count, 2u);
}

TEST_F(WeakTest, ErrorKindsAndNeighbours)
{
    // Each expected character is mistyped once, in a different way; the
    // neighbours come from the decoded text, so multi-byte text works.
    record(STRICT, kNow - kDay, "set",
           {{U"aAbcd", U"Aa\uFF21AcbbczD d"}, {U"\u3042\u3000\u3044", U"\u3042 \u3000\u3044"}});
    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    // Exercise 1: case (A for a), width (full-width A for A), skipped (c for
    // b, c next), extra (b for c, b before), other (z for d), then the case
    // of D for d: 'D' and 'd' are letters equal apart from case.
    // Exercise 2: width (space for the ideographic space).
    EXPECT_EQ(r_.error_kinds[TC_MISS_CASE], 2);
    EXPECT_EQ(r_.error_kinds[TC_MISS_WIDTH], 2);
    EXPECT_EQ(r_.error_kinds[TC_MISS_SKIPPED], 1);
    EXPECT_EQ(r_.error_kinds[TC_MISS_EXTRA], 1);
    EXPECT_EQ(r_.error_kinds[TC_MISS_OTHER], 2); // z for d, and ' ' for d
    int64_t sum = 0;
    for (int64_t k : r_.error_kinds)
        sum += k;
    EXPECT_EQ(sum, r_.misses);
    EXPECT_EQ(ch(0x3000).misses, 1);
    EXPECT_EQ(ch(0x3000).confused, 0x20u);
    EXPECT_EQ(ch('d').misses, 3);
}

TEST(WeakClassify, Rules)
{
    struct Case {
        const char *name;
        uint32_t expected, typed, prev, next;
        int kind;
    };
    const Case cases[] = {
        {"lower for upper", 'a', 'A', 0, 0, TC_MISS_CASE},
        {"upper for lower", 'Z', 'z', 0, 0, TC_MISS_CASE},
        {"same letter", 'a', 'a', 0, 0, TC_MISS_CASE},
        {"full-width A for A", 'A', 0xFF21, 0, 0, TC_MISS_WIDTH},
        {"A for full-width A", 0xFF21, 'A', 0, 0, TC_MISS_WIDTH},
        {"space for ideographic space", 0x3000, ' ', 0, 0, TC_MISS_WIDTH},
        {"full-width tilde", 0xFF5E, '~', 0, 0, TC_MISS_WIDTH},
        {"full-width a for A is not width", 'A', 0xFF41, 0, 0, TC_MISS_OTHER},
        {"same non-letter", '1', '1', 0, 0, TC_MISS_OTHER},
        {"next typed first", 'b', 'c', 'a', 'c', TC_MISS_SKIPPED},
        {"previous repeated", 'b', 'a', 'a', 'c', TC_MISS_EXTRA},
        {"next wins over previous", 'b', 'a', 'a', 'a', TC_MISS_SKIPPED},
        {"case wins over next", 'b', 'B', 0, 'B', TC_MISS_CASE},
        {"no neighbours", 'b', 'x', 0, 0, TC_MISS_OTHER},
        {"typed 0 is not a neighbour", 'b', 0, 0, 0, TC_MISS_OTHER},
        {"letter and non-letter 0x20 apart", '@', '`', 0, 0, TC_MISS_OTHER},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tc_weak_classify(c.expected, c.typed, c.prev, c.next), c.kind) << c.name;
}

TEST_F(WeakTest, ConfusionTiesGoToTheSmallerCodePoint)
{
    // e is confused with w twice (first), with r twice, with q once.
    record(STRICT, kNow - kDay, "set", {{U"e", U"wwrqre"}});
    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    EXPECT_EQ(ch('e').misses, 5);
    EXPECT_EQ(ch('e').confused, uint32_t('r'));
    EXPECT_EQ(ch('e').confused_count, 2);

    // One more w makes it the most frequent.
    record(STRICT, kNow - kDay, "set", {{U"e", U"we"}});
    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    EXPECT_EQ(ch('e').confused, uint32_t('w'));
    EXPECT_EQ(ch('e').confused_count, 3);
}

TEST_F(WeakTest, ExercisesInWeaknessOrder)
{
    const std::u32string ten = U"abcdefghij";
    record(STRICT, kNow - kDay, "set",
           {
               {U"k", U"xk"},                    // 2 tries, 50 %: too few tries
               {U"lm", U"xxxlm"},                // 5 tries, 60 %: too few tries
               {ten, U"x" + ten},                // 11 tries, 1 miss
               {U"nopqrstuvw", U"xxnopqrstuvw"}, // 12 tries, 2 misses
               {U"ABCDEFGHIJ", U"xxABCDEFGHIJ"}, // 12 tries, 2 misses
           });
    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    ASSERT_EQ(r_.problem_count, 5u);
    const tc_weak_problem *p = r_.problems;
    // Enough tries first, by rate; equal rate and misses: smaller id first.
    const uint64_t id1 = tc_problem_id("nopqrstuvw", 10), id2 = tc_problem_id("ABCDEFGHIJ", 10);
    EXPECT_EQ(p[0].id, std::min(id1, id2));
    EXPECT_EQ(p[1].id, std::max(id1, id2));
    EXPECT_STREQ(p[2].text, "abcdefghij");
    // Then the ones with too few tries, again by rate.
    EXPECT_STREQ(p[3].text, "lm");
    EXPECT_STREQ(p[4].text, "k");
    for (uint64_t i = 0; i + 1 < r_.char_count; ++i)
        EXPECT_LT(r_.chars[i].ch, r_.chars[i + 1].ch);
}

TEST_F(WeakTest, SameRateMoreMissesFirst)
{
    record(STRICT, kNow - kDay, "set",
           {{U"abcdefghi", U"xabcdefghi"}, {U"jklmnopqrstuvwxyz1", U"xxjklmnopqrstuvwxyz1"}});
    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    ASSERT_EQ(r_.problem_count, 2u);
    EXPECT_EQ(r_.problems[0].misses, 2); // 2 of 20 and 1 of 10 are both 10 %
    EXPECT_EQ(r_.problems[1].misses, 1);
}

TEST_F(WeakTest, ExerciseIdsFromStoredHex)
{
    record(STRICT, kNow - kDay, "set", {{U"a", U"a"}, {U"b", U"b"}, {U"c", U"c"}});
    exec("UPDATE session_problems SET problem_id = '' WHERE seq = 0;"
         "UPDATE session_problems SET problem_id = 'ABCdef-9' WHERE seq = 1;"
         "UPDATE session_problems SET problem_id = 'zz' WHERE seq = 2;");
    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    // The empty text and 'zz' both give id 0: one record shown twice.
    ASSERT_EQ(r_.problem_count, 2u);
    const tc_weak_problem *zero = problem("a");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->id, 0u);
    EXPECT_EQ(zero->shown, 2);
    EXPECT_EQ(zero->attempts, 2);
    const tc_weak_problem *hex = problem("b");
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->id, 0xabcdefu);
}

TEST_F(WeakTest, EmptyHistoryAndInvalidArguments)
{
    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    expect_zero(r_);

    // A session without events still counts as a session.
    exec("INSERT INTO sessions(started_at, set_id, set_version, genre, practice, judge, "
         "input_method, time_limit_ms, elapsed_ms, correct_chars, attempts, correct_attempts, "
         "misses, corrections, completed, platform, app_version) VALUES('2024-06-29T00:00:00Z', "
         "'set', '', '', 'free', 'strict', '', 0, 0, 0, 0, 0, 0, 0, 0, '', '');");
    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    EXPECT_EQ(r_.sessions, 1);
    EXPECT_EQ(r_.char_count, 0u);
    EXPECT_EQ(r_.chars, nullptr);

    tc_weak_report untouched{};
    untouched.sessions = 77;
    EXPECT_EQ(tc_weak_analyze(h_, nullptr, -1, kNow, &untouched), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_weak_analyze(nullptr, nullptr, 30, kNow, &untouched), TC_ERR_ARGUMENT);
    EXPECT_EQ(untouched.sessions, 77);
    EXPECT_EQ(tc_weak_analyze(h_, nullptr, 30, kNow, nullptr), TC_ERR_ARGUMENT);

    tc_weak_report_free(nullptr);
    EXPECT_EQ(tc_weak_find_char(nullptr, 'a'), nullptr);

    // A period far beyond the calendar covers everything.
    ASSERT_EQ(analyze(nullptr, 2147483647), TC_OK);
    EXPECT_EQ(r_.sessions, 1);
}

TEST_F(WeakTest, DatabaseFailuresZeroTheReport)
{
    // Enough events that the event scan does most of the database's work.
    std::u32string text;
    for (char32_t c = U'a'; c <= U'z'; ++c)
        text += c;
    std::vector<Typing> script(40, Typing{text, U"X" + text});
    record(STRICT, kNow - kDay, "set", script);

    // The number of progress ticks (one per virtual machine step) a whole
    // analysis takes.
    struct Budget {
        long ticks;
        long fail_at; // interrupt at this tick; 0 never
    };
    auto tick = [](void *p) {
        auto *b = static_cast<Budget *>(p);
        return ++b->ticks == b->fail_at ? 1 : 0;
    };
    // The first analysis also builds the day totals from the events; later
    // ones read them.
    for (const bool first_use : {true, false}) {
        if (!first_use) {
            ASSERT_EQ(analyze(nullptr, 30), TC_OK);
        }
        Budget full{0, 0};
        sqlite3_progress_handler(tc_history_db(h_), 1, tick, &full);
        ASSERT_EQ(analyze(nullptr, 30), TC_OK);
        sqlite3_progress_handler(tc_history_db(h_), 0, nullptr, nullptr);
        ASSERT_EQ(r_.attempts, 40 * 27);
        ASSERT_GT(full.ticks, 20);
        if (first_use)
            exec("DROP TABLE " TC_DAY_TOTALS ";");

        // A step that fails part-way through discards everything.
        for (long percent : {50, 75, 95}) {
            Budget budget{0, full.ticks * percent / 100};
            sqlite3_progress_handler(tc_history_db(h_), 1, tick, &budget);
            tc_weak_report r{};
            r.sessions = 5;
            EXPECT_EQ(tc_weak_analyze(h_, nullptr, 30, kNow, &r), TC_ERR_DATABASE)
                << percent << (first_use ? " first use" : "");
            sqlite3_progress_handler(tc_history_db(h_), 0, nullptr, nullptr);
            expect_zero(r);
        }
    }

    // A missing table: the statement cannot be prepared.
    exec("DROP TABLE events;");
    r_.sessions = 3;
    EXPECT_EQ(analyze(nullptr, 30), TC_ERR_DATABASE);
    expect_zero(r_);
}

TEST_F(WeakTest, OutOfMemoryAtEveryAllocation)
{
    // Enough distinct characters, exercises and confusion pairs to make
    // every array and hash table grow at least once.
    std::vector<Typing> script;
    for (int e = 0; e < 3; ++e) {
        std::u32string text;
        for (char32_t c = U'\u4E00' + 100 * e; c < U'\u4E00' + 100u * e + 150; ++c)
            text += c;
        script.push_back({text, text});
    }
    std::u32string confusions, typed;
    for (char32_t c = 0x3041; c < 0x3041 + 140; ++c) {
        confusions += c;
        typed += c + 1;
        typed += c;
    }
    script.push_back({confusions, typed});
    for (int i = 0; i < 130; ++i) {
        std::u32string one(1, U'A' + (i % 26));
        one += char32_t(0x5000 + i);
        script.push_back({one, one});
    }
    record(STRICT, kNow - kDay, "set", script);

    ASSERT_EQ(analyze(nullptr, 30), TC_OK);
    const uint64_t chars = r_.char_count, problems = r_.problem_count;
    const int64_t attempts = r_.attempts;
    ASSERT_GT(chars, 300u);
    ASSERT_GT(problems, 128u);

    int failures = 0;
    for (long n = 1;; ++n) {
        tc_weak_report r{};
        tc::mem_fail_after(n);
        const int st = tc_weak_analyze(h_, nullptr, 30, kNow, &r);
        tc::mem_fail_after(0);
        if (st == TC_OK) {
            EXPECT_EQ(r.char_count, chars);
            EXPECT_EQ(r.problem_count, problems);
            EXPECT_EQ(r.attempts, attempts);
            tc_weak_report_free(&r);
            break;
        }
        ASSERT_EQ(st, TC_ERR_MEMORY) << n;
        expect_zero(r);
        ++failures;
    }
    EXPECT_GT(failures, 10);
}

TEST(WeakLevels, RateAndLevel)
{
    struct Case {
        int64_t tries, misses;
        int level;
    };
    const Case cases[] = {
        {9, 9, TC_LEVEL_NO_DATA},  {0, 0, TC_LEVEL_NO_DATA},    {10, 0, TC_LEVEL_STRONG},
        {100, 2, TC_LEVEL_STRONG}, {100, 3, TC_LEVEL_PRACTICE}, {100, 7, TC_LEVEL_PRACTICE},
        {100, 8, TC_LEVEL_WEAK},   {10, 10, TC_LEVEL_WEAK},     {1000, 29, TC_LEVEL_STRONG},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tc_weak_level_of(c.tries, c.misses), c.level) << c.tries << "/" << c.misses;

    EXPECT_EQ(tc_weak_rate(0, 0), -1.0);
    EXPECT_EQ(tc_weak_rate(-5, 1), -1.0);
    EXPECT_DOUBLE_EQ(tc_weak_rate(8, 2), 25.0);
    EXPECT_DOUBLE_EQ(tc_weak_rate(3, 1), 100.0 / 3.0);
}

TEST_F(WeakTest, ConversionMissesAreCountedApartOnlyWhereACompositionMarksThem)
{
    // 新聞 typed through the input method: 新 right, 文 wrong (event 1), then
    // 聞; and a second session with the same keys but no compositions.
    const int64_t marked = record(STRICT, kNow - kDay, "set", {{U"新聞", U"新文聞"}});
    record(STRICT, kNow - kDay, "set", {{U"新聞", U"新文聞"}});
    // The marked session's composition made the miss at event 1 (the kana
    // were the reading, the candidate was wrong).
    const std::string sql = "INSERT INTO compositions(session_id, seq, problem_seq, keys, "
                            "deletions, miss_seq) VALUES(" +
                            std::to_string(marked) + ", 0, 0, 9, 0, 1), (" +
                            std::to_string(marked) + ", 1, 0, 4, 1, NULL);";
    exec(sql.c_str());

    tc_weak_report plainReport{};
    ASSERT_EQ(tc_weak_analyze(h_, nullptr, 30, kNow, &plainReport), TC_OK);
    int64_t conversions = -1;
    ASSERT_EQ(tc_weak_analyze_conversions(h_, nullptr, nullptr, 30, kNow, &r_, &conversions),
              TC_OK);
    EXPECT_EQ(conversions, 1);
    // The same tries and misses; one miss moved from its kind to the new one.
    EXPECT_EQ(r_.attempts, plainReport.attempts);
    EXPECT_EQ(r_.misses, 2);
    EXPECT_EQ(plainReport.error_kinds[TC_MISS_OTHER], 2);
    EXPECT_EQ(r_.error_kinds[TC_MISS_OTHER], 1);
    EXPECT_EQ(ch(U'聞').misses, 2);
    tc_weak_report_free(&plainReport);

    // Only the plain session: exactly the analysis without conversions.
    tc_weak_report_free(&r_);
    exec(("DELETE FROM sessions WHERE id = " + std::to_string(marked) + ";").c_str());
    ASSERT_EQ(tc_weak_analyze_conversions(h_, nullptr, "", 30, kNow, &r_, &conversions), TC_OK);
    EXPECT_EQ(conversions, 0);
    EXPECT_EQ(r_.misses, 1);
    EXPECT_EQ(r_.error_kinds[TC_MISS_OTHER], 1);

    tc_weak_report other{};
    EXPECT_EQ(tc_weak_analyze_conversions(h_, nullptr, nullptr, 30, kNow, &other, nullptr),
              TC_ERR_ARGUMENT);
    EXPECT_EQ(
        tc_weak_analyze_conversions(nullptr, nullptr, nullptr, 30, kNow, &other, &conversions),
        TC_ERR_ARGUMENT);
}
