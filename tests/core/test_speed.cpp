// Speed analysis over histories recorded with the real session engine and
// history store: medians, the pause cut, the interval threshold, commits of
// several characters, exercise boundaries, first tries, fingers and keys on
// both layouts, periods and filters, the slowest pairs kept, a session's
// slowest pair, the weights, and failures.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tappora.h"
#include "tc_alloc.h"
#include "tc_history_internal.h"

namespace
{

constexpr int STRICT = 0, KEEP = 1;
constexpr int64_t kNow = 1719705600; // 2024-06-30T00:00:00Z
constexpr int64_t kDay = 86400;
const char *const BS = "\b"; // a backspace in a typing script

/* One press: the UTF-8 text committed at once (BS for a backspace), `gap`
 * ms after the press before it. */
struct Key {
    std::string text;
    uint32_t gap;
};

/* One exercise and what the learner pressed on it. */
struct Exercise {
    std::u32string text;
    std::vector<Key> keys;
};

/* Every character of `text` typed correctly, one press each, with the gaps
 * given in turn (the last one repeats). */
std::vector<Key> presses(const std::string &text, const std::vector<uint32_t> &gaps)
{
    std::vector<Key> keys;
    size_t i = 0;
    for (size_t at = 0; at < text.size();) {
        size_t len = 1;
        while (at + len < text.size() && (uint8_t(text[at + len]) & 0xC0) == 0x80)
            ++len;
        keys.push_back({text.substr(at, len), gaps[std::min(i++, gaps.size() - 1)]});
        at += len;
    }
    return keys;
}

struct Recorded {
    int mode = STRICT;
    int64_t started = kNow - kDay;
    const char *set = "set";
    const char *input_method = "";
};

class SpeedTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tappora-speed-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(tc_history_open(&h_, (dir_ + "/history.sqlite3").c_str()), TC_OK);
    }
    void TearDown() override
    {
        tc_speed_report_free(&r_);
        tc_history_close(h_);
        std::filesystem::remove_all(dir_);
    }

    /* Types the exercises in one session through the engine. */
    static tc_session *type(int mode, const std::vector<Exercise> &script)
    {
        tc_session *s = tc_session_new(mode);
        EXPECT_NE(s, nullptr);
        uint64_t t = 10000;
        for (const Exercise &ex : script) {
            EXPECT_EQ(tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(ex.text.data()),
                                             ex.text.size()),
                      TC_OK);
            for (const Key &k : ex.keys) {
                t += k.gap;
                const int st = k.text == BS
                                   ? tc_session_backspace(s, t)
                                   : tc_session_input_utf8(s, k.text.data(), k.text.size(), t);
                EXPECT_EQ(st, TC_OK) << k.text;
            }
        }
        tc_session_finish(s, t + 100);
        return s;
    }

    void record(const std::vector<Exercise> &script, const Recorded &how = Recorded())
    {
        tc_session *s = type(how.mode, script);
        tc_save_info info{};
        info.started_unix = how.started;
        info.set_id = how.set;
        info.practice = "free";
        info.input_method = how.input_method;
        EXPECT_EQ(tc_history_save(h_, &info, s, nullptr), TC_OK);
        tc_session_free(s);
    }

    int analyze(int32_t days, const tc_keyboard *kb = tc_keyboard_get(0), const char *set = nullptr,
                const char *input = nullptr)
    {
        tc_speed_report_free(&r_);
        return tc_speed_analyze(h_, set, input, days, kNow, kb, &r_);
    }

    static const tc_speed_item *find(const tc_speed_item *items, uint64_t n, uint32_t prev,
                                     uint32_t ch)
    {
        for (uint64_t i = 0; i < n; ++i) {
            if (items[i].prev == prev && items[i].ch == ch)
                return &items[i];
        }
        return nullptr;
    }
    const tc_speed_stat &ch(uint32_t c)
    {
        static const tc_speed_stat none{};
        const tc_speed_item *it = find(r_.chars, r_.char_count, 0, c);
        EXPECT_NE(it, nullptr) << "character " << c;
        return it ? it->stat : none;
    }
    const tc_speed_stat &pair(uint32_t a, uint32_t b)
    {
        static const tc_speed_stat none{};
        const tc_speed_item *it = find(r_.pairs, r_.pair_count, a, b);
        EXPECT_NE(it, nullptr) << "pair " << a << " " << b;
        return it ? it->stat : none;
    }
    const tc_speed_stat &key_of(uint32_t c, const tc_keyboard *kb)
    {
        uint64_t k = 0;
        EXPECT_TRUE(tc_keyboard_lookup(kb, c, &k, nullptr));
        EXPECT_LT(k, r_.key_count);
        return r_.keys[k];
    }

    std::string dir_;
    tc_history *h_ = nullptr;
    tc_speed_report r_{};
};

void expect_zero(const tc_speed_report &r)
{
    EXPECT_EQ(r.chars, nullptr);
    EXPECT_EQ(r.char_count, 0u);
    EXPECT_EQ(r.pairs, nullptr);
    EXPECT_EQ(r.pair_count, 0u);
    EXPECT_EQ(r.keys, nullptr);
    EXPECT_EQ(r.key_count, 0u);
    EXPECT_EQ(r.sessions, 0);
    EXPECT_EQ(r.attempts, 0);
    EXPECT_EQ(r.intervals, 0);
    for (const tc_speed_stat &f : r.fingers)
        EXPECT_EQ(f.attempts, 0);
}

} // namespace

TEST_F(SpeedTest, MediansOverAKnownTimingTable)
{
    // 'abab...' (22 characters): every 'b' after its 'a' takes one of eleven
    // gaps, every 'a' after a 'b' one of ten; the first 'a' has no interval.
    const std::vector<uint32_t> b_gaps = {120, 150, 130, 200, 110, 170, 160, 140, 190, 180, 100};
    const std::vector<uint32_t> a_gaps = {390, 300, 380, 310, 370, 320, 360, 330, 350, 340};
    std::vector<Key> keys;
    for (size_t i = 0; i < 11; ++i) {
        keys.push_back({"a", i == 0 ? 900u : a_gaps[i - 1]});
        keys.push_back({"b", b_gaps[i]});
    }
    std::u32string text;
    for (int i = 0; i < 11; ++i)
        text += U"ab";
    record({{text, keys}});

    ASSERT_EQ(analyze(30), TC_OK);
    EXPECT_EQ(r_.sessions, 1);
    ASSERT_EQ(r_.char_count, 2u);
    // Slowest first: 'a' (the mean of the two middle intervals of ten,
    // 340 and 350), then 'b' (the middle one of eleven).
    EXPECT_EQ(r_.chars[0].ch, uint32_t('a'));
    EXPECT_EQ(r_.chars[0].stat.intervals, 10);
    EXPECT_DOUBLE_EQ(r_.chars[0].stat.median_ms, 345.0);
    EXPECT_EQ(r_.chars[0].stat.attempts, 11);
    EXPECT_EQ(r_.chars[1].ch, uint32_t('b'));
    EXPECT_EQ(r_.chars[1].stat.intervals, 11);
    EXPECT_DOUBLE_EQ(r_.chars[1].stat.median_ms, 150.0);
    ASSERT_EQ(r_.pair_count, 2u);
    EXPECT_EQ(r_.pairs[0].prev, uint32_t('b'));
    EXPECT_EQ(r_.pairs[0].ch, uint32_t('a'));
    EXPECT_DOUBLE_EQ(r_.pairs[0].stat.median_ms, 345.0);
    EXPECT_EQ(r_.pairs[0].stat.attempts, 0); // pairs have no tries of their own
    EXPECT_DOUBLE_EQ(pair('a', 'b').median_ms, 150.0);
    EXPECT_EQ(pair('a', 'b').intervals, 11);
    // Over all 21 intervals the middle one is the slowest 'b'.
    EXPECT_EQ(r_.intervals, 21);
    EXPECT_DOUBLE_EQ(r_.median_ms, 200.0);
    // No previous period in the history.
    EXPECT_EQ(r_.chars[0].stat.prev_intervals, 0);
    EXPECT_DOUBLE_EQ(r_.chars[0].stat.prev_median_ms, -1.0);
}

TEST_F(SpeedTest, PausesAndTheIntervalThreshold)
{
    // Eleven 'c': ten gaps, one of them a pause of exactly 5 s, so nine
    // intervals: not enough for a median.
    record({{U"ccccccccccc",
             presses("ccccccccccc", {700, 200, 200, 200, 200, 200, 200, 200, 200, 200, 5000})}});
    ASSERT_EQ(analyze(30), TC_OK);
    ASSERT_EQ(r_.char_count, 1u);
    EXPECT_EQ(ch('c').intervals, 9);
    EXPECT_DOUBLE_EQ(ch('c').median_ms, -1.0);
    EXPECT_EQ(ch('c').attempts, 11);
    EXPECT_DOUBLE_EQ(r_.median_ms, -1.0);

    // A gap just under 5 s is an interval: the tenth gives a median.
    record({{U"cc", presses("cc", {700, 4999})}});
    ASSERT_EQ(analyze(30), TC_OK);
    EXPECT_EQ(ch('c').intervals, 10);
    EXPECT_DOUBLE_EQ(ch('c').median_ms, 200.0);
    EXPECT_DOUBLE_EQ(pair('c', 'c').median_ms, 200.0);
}

TEST_F(SpeedTest, CommittedTogetherGivesNoInterval)
{
    // Two commits of two kana each: the characters of one commit share a
    // time, so only the first of the second commit has an interval.
    record({{U"かなかな", {{"かな", 500}, {"かな", 400}}}});
    ASSERT_EQ(analyze(30), TC_OK);
    ASSERT_EQ(r_.char_count, 1u);
    EXPECT_EQ(r_.chars[0].ch, uint32_t(U'か'));
    EXPECT_EQ(r_.chars[0].stat.intervals, 1);
    EXPECT_EQ(r_.chars[0].stat.attempts, 2);
    ASSERT_EQ(r_.pair_count, 1u);
    EXPECT_EQ(r_.pairs[0].prev, uint32_t(U'な'));
    EXPECT_EQ(r_.pairs[0].ch, uint32_t(U'か'));
    // Kana are not on the layout: no key or finger figures.
    for (const tc_speed_stat &f : r_.fingers)
        EXPECT_EQ(f.attempts, 0);
}

TEST_F(SpeedTest, OnlyIntervalsInsideOneExerciseCount)
{
    // Two exercises typed at an even pace: the first 'a' of the second has
    // its previous input in the first exercise, so no interval.
    record({{U"ab", presses("ab", {300, 100})}, {U"ab", presses("ab", {100})}});
    ASSERT_EQ(analyze(30), TC_OK);
    ASSERT_EQ(r_.char_count, 1u);
    EXPECT_EQ(ch('b').intervals, 2);
    ASSERT_EQ(r_.pair_count, 1u);
    EXPECT_EQ(pair('a', 'b').intervals, 2);
    EXPECT_EQ(find(r_.pairs, r_.pair_count, 'b', 'a'), nullptr);
}

TEST_F(SpeedTest, OnlyCorrectFirstTriesAfterACorrectInputCount)
{
    struct Case {
        const char *name;
        int mode;
        std::vector<Key> keys;
        std::vector<uint32_t> with_interval; // characters, in the order typed
    };
    const std::vector<Case> cases = {
        // The 'b' after the miss is no interval; the 'c' after it is.
        {"stop on error, after a miss",
         STRICT,
         {{"a", 100}, {"X", 100}, {"b", 100}, {"c", 100}},
         {'c'}},
        // The 'b' after the backspace is no interval.
        {"keep errors, after a backspace",
         KEEP,
         {{"a", 100}, {"X", 100}, {BS, 100}, {"b", 100}, {"c", 100}},
         {'c'}},
        // Typed again from the start: 'b' follows a correct 'a' but is not
        // a first try at its position.
        {"keep errors, a position tried before",
         KEEP,
         {{"a", 100}, {"X", 100}, {BS, 100}, {BS, 100}, {"a", 100}, {"b", 100}, {"c", 100}},
         {'c'}},
        // While the wrong 'X' stands, the 'c' and 'd' that match their
        // positions are not judged at all.
        {"keep errors, an error standing",
         KEEP,
         {{"a", 100}, {"X", 100}, {"c", 100}, {"d", 100}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tc_speed_report_free(&r_);
        tc_session *s = type(c.mode, {{U"abcd", c.keys}});
        tc_save_info info{};
        info.started_unix = kNow - kDay;
        info.set_id = c.name;
        ASSERT_EQ(tc_history_save(h_, &info, s, nullptr), TC_OK);
        tc_session_free(s);
        ASSERT_EQ(analyze(30, tc_keyboard_get(0), c.name), TC_OK);
        std::vector<uint32_t> got;
        for (uint64_t i = 0; i < r_.char_count; ++i)
            got.push_back(r_.chars[i].ch);
        EXPECT_EQ(got, c.with_interval);
    }
}

TEST_F(SpeedTest, FingersAndKeysFollowTheLayout)
{
    // '@' has its own key under the right little finger on JIS and is
    // Shift+2 (left ring finger) on US; 'f' is the left index finger on
    // both; 'あ' is on neither.
    record({{U"@@@@@@@@@@@", presses("@@@@@@@@@@@", {500, 400})},
            {U"fffffffffff", presses("fffffffffff", {500, 150})},
            {U"ああ", presses("ああ", {500, 300})}});
    const tc_keyboard *jis = tc_keyboard_get(0), *us = tc_keyboard_get(1);

    ASSERT_EQ(analyze(30, jis), TC_OK);
    ASSERT_EQ(r_.key_count, jis->count);
    EXPECT_EQ(r_.fingers[8].attempts, 11);
    EXPECT_EQ(r_.fingers[8].intervals, 10);
    EXPECT_DOUBLE_EQ(r_.fingers[8].median_ms, 400.0);
    EXPECT_EQ(r_.fingers[1].attempts, 0);
    EXPECT_EQ(r_.fingers[3].intervals, 10);
    EXPECT_DOUBLE_EQ(r_.fingers[3].median_ms, 150.0);
    EXPECT_DOUBLE_EQ(key_of('@', jis).median_ms, 400.0);
    EXPECT_EQ(key_of('F', jis).attempts, 11); // Shift ignored: the F key
    int64_t tries = 0;
    for (const tc_speed_stat &f : r_.fingers)
        tries += f.attempts;
    EXPECT_EQ(tries, 22);       // 'あ' counts for no finger
    EXPECT_EQ(r_.attempts, 24); // but for the whole
    EXPECT_EQ(r_.intervals, 21);

    ASSERT_EQ(analyze(30, us), TC_OK);
    ASSERT_EQ(r_.key_count, us->count);
    EXPECT_EQ(r_.fingers[8].attempts, 0);
    EXPECT_EQ(r_.fingers[1].attempts, 11);
    EXPECT_DOUBLE_EQ(r_.fingers[1].median_ms, 400.0);
    EXPECT_DOUBLE_EQ(key_of('2', us).median_ms, 400.0);

    // Without a layout: the characters and pairs only.
    ASSERT_EQ(analyze(30, nullptr), TC_OK);
    EXPECT_EQ(r_.key_count, 0u);
    EXPECT_EQ(r_.keys, nullptr);
    EXPECT_EQ(r_.fingers[3].attempts, 0);
    EXPECT_EQ(r_.char_count, 3u);
}

TEST_F(SpeedTest, PreviousPeriodAndFilters)
{
    const std::u32string text = U"eeeeeeeeeee";
    Recorded now, before, long_ago, romaji, other_set;
    before.started = kNow - 40 * kDay;
    long_ago.started = kNow - 100 * kDay;
    romaji.input_method = "romaji";
    other_set.set = "other";
    record({{text, presses("eeeeeeeeeee", {500, 200})}}, now);
    record({{text, presses("eeeeeeeeeee", {500, 300})}}, before);
    record({{text, presses("eeeeeeeeeee", {500, 900})}}, long_ago);
    record({{text, presses("eeeeeeeeeee", {500, 250})}}, romaji);
    record({{text, presses("eeeeeeeeeee", {500, 260})}}, other_set);

    struct Case {
        const char *name;
        int32_t days;
        const char *set, *input;
        int64_t sessions, intervals;
        double median, prev_median;
    };
    const std::vector<Case> cases = {
        {"30 days, everything", 30, nullptr, nullptr, 3, 30, 250.0, 300.0},
        {"30 days, input-method sessions", 30, nullptr, "", 2, 20, 230.0, 300.0},
        {"30 days, romaji sessions", 30, nullptr, "romaji", 1, 10, 250.0, -1.0},
        {"30 days, one set", 30, "set", nullptr, 2, 20, 225.0, 300.0},
        {"all time", 0, nullptr, nullptr, 5, 50, 260.0, -1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(analyze(c.days, tc_keyboard_get(0), c.set, c.input), TC_OK);
        EXPECT_EQ(r_.sessions, c.sessions);
        EXPECT_EQ(ch('e').intervals, c.intervals);
        EXPECT_DOUBLE_EQ(ch('e').median_ms, c.median);
        EXPECT_DOUBLE_EQ(ch('e').prev_median_ms, c.prev_median);
        EXPECT_DOUBLE_EQ(r_.fingers[2].prev_median_ms, c.prev_median);
        EXPECT_EQ(ch('e').prev_intervals, c.prev_median < 0 ? 0 : 10);
    }
}

TEST_F(SpeedTest, KeepsTheFiftySlowestSlowestFirst)
{
    // 62 distinct characters typed ten times: the pair ending at position
    // i always takes 100 + i ms, so the slowest pairs end the exercise.
    const std::string line = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<uint32_t> gaps = {700};
    for (uint32_t i = 1; i < line.size(); ++i)
        gaps.push_back(100 + i);
    std::vector<Exercise> script;
    for (int k = 0; k < 10; ++k)
        script.push_back({std::u32string(line.begin(), line.end()), presses(line, gaps)});
    // One more character typed only four times after its predecessor: it
    // has intervals but no median, so it ranks after every median.
    script.push_back({U"9!", presses("9!", {700, 4000})});
    record(script);

    ASSERT_EQ(analyze(30), TC_OK);
    ASSERT_EQ(r_.pair_count, uint64_t(TC_SPEED_KEEP));
    for (uint64_t i = 0; i < r_.pair_count; ++i) {
        const size_t at = line.size() - 1 - i;
        EXPECT_EQ(r_.pairs[i].prev, uint32_t(line[at - 1])) << i;
        EXPECT_EQ(r_.pairs[i].ch, uint32_t(line[at])) << i;
        EXPECT_DOUBLE_EQ(r_.pairs[i].stat.median_ms, double(100 + at)) << i;
    }
    ASSERT_EQ(r_.char_count, uint64_t(TC_SPEED_KEEP));
    EXPECT_EQ(r_.chars[0].ch, uint32_t('9'));
    EXPECT_EQ(find(r_.chars, r_.char_count, 0, '!'), nullptr); // 51st of 62
    EXPECT_EQ(r_.intervals, 10 * 61 + 1);
}

TEST_F(SpeedTest, ManyIntervalsGiveTheExactMedian)
{
    // 9000 intervals of one pair, more than are kept as raw values: half at
    // 100 ms and half at 301 ms.
    std::string text(9001, 'j');
    std::vector<Key> keys = {{"j", 700}};
    for (int i = 0; i < 9000; ++i)
        keys.push_back({"j", i % 2 == 0 ? 100u : 301u});
    record({{std::u32string(text.begin(), text.end()), keys}});
    ASSERT_EQ(analyze(30), TC_OK);
    EXPECT_EQ(ch('j').intervals, 9000);
    EXPECT_DOUBLE_EQ(ch('j').median_ms, 200.5);
    EXPECT_DOUBLE_EQ(r_.fingers[5].median_ms, 200.5);
}

TEST_F(SpeedTest, SlowestPairOfOneSession)
{
    // 'ab' five times at 300 ms for the 'b'; 'ba' four times at 900 ms.
    std::vector<Key> keys;
    for (int i = 0; i < 5; ++i) {
        keys.push_back({"a", i == 0 ? 700u : 900u});
        keys.push_back({"b", 300});
    }
    tc_session *s = type(STRICT, {{U"ababababab", keys}});
    tc_speed_item slow{};
    ASSERT_EQ(tc_speed_slowest_pair(s, 5, &slow), TC_OK);
    EXPECT_EQ(slow.prev, uint32_t('a'));
    EXPECT_EQ(slow.ch, uint32_t('b'));
    EXPECT_EQ(slow.stat.intervals, 5);
    EXPECT_DOUBLE_EQ(slow.stat.median_ms, 300.0);
    ASSERT_EQ(tc_speed_slowest_pair(s, 4, &slow), TC_OK);
    EXPECT_EQ(slow.prev, uint32_t('b'));
    EXPECT_DOUBLE_EQ(slow.stat.median_ms, 900.0);
    EXPECT_EQ(tc_speed_slowest_pair(s, 6, &slow), TC_ERR_EMPTY);
    EXPECT_EQ(slow.ch, 0u);
    EXPECT_EQ(tc_speed_slowest_pair(nullptr, 5, &slow), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_speed_slowest_pair(s, 5, nullptr), TC_ERR_ARGUMENT);
    tc_session_free(s);
}

TEST_F(SpeedTest, ArgumentsAndFailures)
{
    tc_speed_report r{};
    r.sessions = 7;
    EXPECT_EQ(tc_speed_analyze(nullptr, nullptr, nullptr, 30, kNow, nullptr, &r), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_speed_analyze(h_, nullptr, nullptr, -1, kNow, nullptr, &r), TC_ERR_ARGUMENT);
    EXPECT_EQ(r.sessions, 7); // untouched
    EXPECT_EQ(tc_speed_analyze(h_, nullptr, nullptr, 30, kNow, nullptr, nullptr), TC_ERR_ARGUMENT);
    tc_speed_report_free(nullptr);

    // An empty history: success with nothing in it.
    ASSERT_EQ(analyze(30), TC_OK);
    EXPECT_EQ(r_.char_count, 0u);
    EXPECT_DOUBLE_EQ(r_.median_ms, -1.0);

    // Every allocation that can fail gives status 2 and a zero report.
    std::string text(40, 'k');
    record({{std::u32string(text.begin(), text.end()), presses(text, {700, 120})},
            {U"lkl", presses("lkl", {700, 200})}});
    int failures = 0;
    for (long n = 1; n < 200; ++n) {
        tc::mem_fail_after(n);
        const int st = tc_speed_analyze(h_, nullptr, nullptr, 30, kNow, tc_keyboard_get(0), &r);
        tc::mem_fail_after(0);
        if (st == TC_OK) {
            EXPECT_EQ(r.char_count, 2u);
            EXPECT_EQ(r.pair_count, 3u);
            tc_speed_report_free(&r);
            break;
        }
        ASSERT_EQ(st, TC_ERR_MEMORY) << n;
        expect_zero(r);
        ++failures;
    }
    EXPECT_GT(failures, 5);

    // A statement that cannot be prepared: status 6, a zero report.
    ASSERT_EQ(sqlite3_exec(tc_history_db(h_), "DROP TABLE events;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(tc_speed_analyze(h_, nullptr, nullptr, 30, kNow, nullptr, &r), TC_ERR_DATABASE);
    expect_zero(r);
}

// ---------------------------------------------------------------------------
// Weights

namespace
{

/* A set of exercises built in memory, as the loader would hold them. */
struct Set {
    std::vector<std::u32string> texts;
    std::vector<tc_problem> items;
    tc_problemset set{};

    explicit Set(std::vector<std::u32string> t) : texts(std::move(t))
    {
        for (const std::u32string &s : texts) {
            tc_problem p{};
            p.cps = reinterpret_cast<uint32_t *>(const_cast<char32_t *>(s.data()));
            p.cp_count = s.size();
            p.id = 1000 + items.size();
            items.push_back(p);
        }
        set.items = items.data();
        set.count = items.size();
    }
};

tc_speed_item slow_pair(uint32_t a, uint32_t b, double median)
{
    tc_speed_item it{};
    it.prev = a;
    it.ch = b;
    it.stat.intervals = 20;
    it.stat.median_ms = median;
    return it;
}

} // namespace

TEST(SpeedWeights, SlowPairsAddABoundedTermBelowTheErrors)
{
    // The learner's median is 200 ms; "th" takes twice that, "he" 1.5
    // times, "er" is not slower.
    std::vector<tc_speed_item> pairs = {slow_pair('t', 'h', 400), slow_pair('h', 'e', 300),
                                        slow_pair('e', 'r', 190)};
    tc_speed_report speed{};
    speed.pairs = pairs.data();
    speed.pair_count = pairs.size();
    speed.median_ms = 200;
    // 'q' is a weak character: 100 tries, 13 misses (its weight 3.0).
    tc_weak_char weak_q{};
    weak_q.ch = 'q';
    weak_q.attempts = 100;
    weak_q.misses = 13;
    tc_weak_report weak{};
    weak.chars = &weak_q;
    weak.char_count = 1;

    Set set({U"xyz", U"the", U"thth", U"ther", U"qa", U"tr", U""});
    std::vector<double> plain(set.set.count), w(set.set.count);
    tc_weak_weights(&weak, &set.set, plain.data());
    tc_speed_weights(&weak, &speed, &set.set, w.data());

    struct Row {
        const char *name;
        size_t index;
        double weight;
    };
    const std::vector<Row> rows = {
        {"no slow pair", 0, 1.0},
        {"th and he: 0.5 x 1 + 0.25 x 0.5", 1, 1.625},
        {"th counts once", 2, 1.5},
        {"er is not slower", 3, 1.625},
        {"a weak character", 4, 3.0},
        {"t, r apart", 5, 1.0},
        {"empty", 6, 1.0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(w[r.index], r.weight);
        EXPECT_GE(w[r.index], plain[r.index]);
    }
    // Errors dominate: the weak character outweighs every slow exercise.
    for (size_t i : {0u, 1u, 2u, 3u, 5u})
        EXPECT_GT(w[4], w[i]);

    // Many very slow pairs: the term stops at 1.0.
    std::vector<tc_speed_item> many;
    const std::u32string line = U"abcdefghijklmnop";
    for (size_t i = 1; i < line.size(); ++i)
        many.push_back(slow_pair(line[i - 1], line[i], 5000));
    speed.pairs = many.data();
    speed.pair_count = many.size();
    Set slow({line});
    double one = 0;
    tc_speed_weights(nullptr, &speed, &slow.set, &one);
    EXPECT_DOUBLE_EQ(one, 2.0);

    // The cap holds: an exercise already at 8.0 stays there.
    weak_q.misses = 60;
    Set capped({U"qth"});
    tc_speed_weights(&weak, &speed, &capped.set, &one);
    EXPECT_DOUBLE_EQ(one, 8.0);

    // Without a speed report: exactly the error weights.
    tc_speed_weights(&weak, nullptr, &set.set, w.data());
    tc_weak_weights(&weak, &set.set, plain.data());
    EXPECT_EQ(w, plain);
    // A speed report without a median adds nothing.
    speed.median_ms = -1;
    tc_speed_weights(nullptr, &speed, &slow.set, &one);
    EXPECT_DOUBLE_EQ(one, 1.0);
    // Nothing written for a null set or array.
    one = 42;
    tc_speed_weights(&weak, &speed, nullptr, &one);
    tc_speed_weights(&weak, &speed, &capped.set, nullptr);
    EXPECT_DOUBLE_EQ(one, 42.0);
}
