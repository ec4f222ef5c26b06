// Weak kana: the keys of romaji sessions, recorded with the real matcher,
// session engine and history, charged to the kana they spelt; and the
// weights of romaji practice by kana.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tappora.h"
#include "tc_history_internal.h"
#include "test_util.h"

namespace
{

constexpr int STRICT = 0, KEEP = 1;
constexpr int64_t kNow = 1719705600; // 2024-06-30T00:00:00Z
constexpr int64_t kDay = 86400;
constexpr char BS = '\b';

/* Tries and misses of one kana ("しゃ" for a kana with its small kana). */
struct Count {
    int64_t tries, misses;
    bool operator==(const Count &) const = default;
};
using Counts = std::map<std::string, Count>;

std::string name_of(const tc_weak_kana &k)
{
    return utf8_of(k.kana, k.kana[1] != 0 ? 2 : 1);
}

class WeakKanaTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tappora-weak-kana-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(tc_history_open(&h_, (dir_ + "/history.sqlite3").c_str()), TC_OK);
    }
    void TearDown() override
    {
        tc_weak_report_free(&r_);
        tc_weak_kana_report_free(&k_);
        tc_history_close(h_);
        std::filesystem::remove_all(dir_);
    }

    /* One session of the exercise `text` typed with `keys` (BS a
     * backspace) in romaji keys, or as plain text when `input` is "". */
    void record(int mode, int64_t started, const std::string &text, const std::string &keys,
                const char *input = TC_INPUT_METHOD_ROMAJI, int style = TC_ROMAJI_HEPBURN)
    {
        tc_session *s = tc_session_new(mode);
        ASSERT_NE(s, nullptr);
        const std::vector<uint32_t> cps = cps_of(text);
        tc_romaji *m = nullptr;
        ASSERT_EQ(tc_romaji_new(cps.data(), cps.size(), style, &m), TC_OK);
        ASSERT_EQ(tc_romaji_session_start(m, s), TC_OK);
        uint64_t t = 1000;
        for (char c : keys) {
            t += 100;
            const int st = c == BS ? tc_romaji_session_backspace(m, s, t)
                                   : tc_romaji_session_input(m, s, uint32_t(c), t);
            EXPECT_EQ(st, TC_OK) << text << " key " << c;
        }
        tc_session_finish(s, t + 100);
        tc_save_info info{};
        info.started_unix = started;
        info.set_id = "set";
        info.practice = "free";
        info.input_method = input;
        int64_t id = 0;
        EXPECT_EQ(tc_history_save(h_, &info, s, &id), TC_OK);
        tc_romaji_free(m);
        tc_session_free(s);
    }

    int analyze(int32_t days = 30)
    {
        tc_weak_report_free(&r_);
        tc_weak_kana_report_free(&k_);
        return tc_weak_analyze_kana(h_, "set", nullptr, days, kNow, &r_, &k_);
    }

    Counts counts() const
    {
        Counts c;
        for (uint64_t i = 0; i < k_.count; i++)
            c[name_of(k_.kana[i])] = {k_.kana[i].attempts, k_.kana[i].misses};
        return c;
    }

    void exec(const char *sql)
    {
        char *err = nullptr;
        ASSERT_EQ(sqlite3_exec(tc_history_db(h_), sql, nullptr, nullptr, &err), SQLITE_OK) << err;
    }

    std::string dir_;
    tc_history *h_ = nullptr;
    tc_weak_report r_{};
    tc_weak_kana_report k_{};
};

} // namespace

TEST_F(WeakKanaTest, EachKeyIsChargedToTheKanaItSpelt)
{
    struct Case {
        const char *what, *text, *keys;
        int mode, style;
        Counts expected;
    };
    const Case cases[] = {
        {"a miss on the first k of kka is っ's",
         "きっぷ",
         "kiqppu",
         STRICT,
         TC_ROMAJI_HEPBURN,
         {{"き", {2, 0}}, {"っ", {2, 1}}, {"ぷ", {2, 0}}}},
        {"しゃ typed as sya is one kana, a miss inside it is its",
         "しゃしん",
         "sxyasinn",
         STRICT,
         TC_ROMAJI_HEPBURN,
         {{"しゃ", {4, 1}}, {"し", {2, 0}}, {"ん", {2, 0}}}},
        {"one slip in keep-errors mode: f is だ's miss, the d over it counts for nothing",
         "カレンダー",
         "karenfd\b\bda-",
         KEEP,
         TC_ROMAJI_HEPBURN,
         {{"か", {2, 0}}, {"れ", {2, 0}}, {"ん", {1, 0}}, {"だ", {3, 1}}, {"ー", {1, 0}}}},
        {"a Kunrei guide reads back too",
         "ちず",
         "tyizu",
         STRICT,
         TC_ROMAJI_KUNREI,
         {{"ち", {3, 1}}, {"ず", {2, 0}}}},
        {"marks and letters are no kana",
         "Aあ。",
         "Aa.",
         STRICT,
         TC_ROMAJI_HEPBURN,
         {{"あ", {1, 0}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM sessions;");
        record(c.mode, kNow - kDay, c.text, c.keys, TC_INPUT_METHOD_ROMAJI, c.style);
        ASSERT_EQ(analyze(), TC_OK);
        EXPECT_EQ(counts(), c.expected);
        int64_t tries = 0, misses = 0;
        for (const auto &[kana, n] : c.expected) {
            tries += n.tries;
            misses += n.misses;
        }
        EXPECT_EQ(k_.attempts, tries);
        EXPECT_EQ(k_.misses, misses);
        /* The letters are the same keys. */
        EXPECT_EQ(r_.misses, misses);
    }
}

TEST_F(WeakKanaTest, KanaStoredAsTheExerciseGiveTheSameCounts)
{
    // Sessions that store the exercise itself (not its guide) are charged
    // from those kana; katakana count as their hiragana.
    record(STRICT, kNow - kDay, "しんぶん", "sxinbunn");
    record(STRICT, kNow - kDay, "シンブン", "sinbunn");
    exec("UPDATE session_problems SET text = 'シンブン' WHERE session_id = 2;");
    ASSERT_EQ(analyze(), TC_OK);
    EXPECT_EQ(counts(), (Counts{{"し", {5, 1}}, {"ん", {6, 0}}, {"ぶ", {4, 0}}}));
}

TEST_F(WeakKanaTest, PeriodsInputsAndStoredTextsThatDoNotReadBack)
{
    record(STRICT, kNow - kDay, "しお", "sxio");     // current period
    record(STRICT, kNow - 40 * kDay, "しお", "sio"); // previous period
    record(STRICT, kNow - kDay, "しお", "shio", ""); // not a romaji session
    record(STRICT, kNow - kDay, "すし", "susxi");    // guide tampered below
    exec("UPDATE session_problems SET text = 'sux' WHERE session_id = 4;");
    ASSERT_EQ(analyze(30), TC_OK);
    const tc_weak_kana *shi = tc_weak_find_kana(&k_, U'シ', 0);
    ASSERT_NE(shi, nullptr);
    EXPECT_EQ(shi->attempts, 3);
    EXPECT_EQ(shi->misses, 1);
    EXPECT_EQ(shi->prev_attempts, 2);
    EXPECT_EQ(shi->prev_misses, 0);
    EXPECT_EQ(tc_weak_find_kana(&k_, U'す', 0), nullptr);
    EXPECT_EQ(tc_weak_find_kana(&k_, U'し', U'ゃ'), nullptr);
    // The letters still count every session of the period.
    EXPECT_EQ(r_.sessions, 3);
    EXPECT_EQ(r_.misses, 2);
    EXPECT_EQ(k_.misses, 1);
    // Sorted by kana.
    for (uint64_t i = 1; i < k_.count; i++)
        EXPECT_LT(k_.kana[i - 1].kana[0], k_.kana[i].kana[0]);

    // Without a kana report the analysis is tc_weak_analyze_input's.
    tc_weak_report plain{};
    ASSERT_EQ(tc_weak_analyze_kana(h_, "set", nullptr, 30, kNow, &plain, nullptr), TC_OK);
    EXPECT_EQ(plain.attempts, r_.attempts);
    EXPECT_EQ(plain.misses, r_.misses);
    tc_weak_report_free(&plain);
    EXPECT_EQ(tc_weak_analyze_kana(nullptr, "set", nullptr, 30, kNow, &r_, &k_), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_weak_analyze_kana(h_, "set", nullptr, -1, kNow, &r_, &k_), TC_ERR_ARGUMENT);
}

// Kana keys: each key is judged at its own cap, and both caps of a voiced
// kana (か and ゛ of が) count on that kana; whether the session named the
// exercise as written (学校, its reading and the caps taken stored beside
// it) or stored its caps as the text, as older programs did.
TEST_F(WeakKanaTest, KanaKeysCountOnTheKanaTheirCapsType)
{
    const std::vector<uint32_t> cps = cps_of("がっこう");
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "named as written" : "caps as the text");
        exec("DELETE FROM sessions;");
        tc_session *s = tc_session_new(STRICT);
        ASSERT_NE(s, nullptr);
        tc_kana *m = nullptr;
        ASSERT_EQ(tc_kana_new(cps.data(), cps.size(), &m), TC_OK);
        ASSERT_EQ(tc_kana_session_start(m, s), TC_OK);
        if (written) {
            const uint64_t id = tc_problem_id("学校", std::strlen("学校"));
            ASSERT_EQ(tc_session_set_problem_written(s, id, "学校", "がっこう"), TC_OK);
        }
        uint64_t t = 1000;
        for (uint32_t key : cps_of("かさ゛っこう"))
            EXPECT_EQ(tc_kana_session_input(m, s, key, t += 100), TC_OK);
        tc_session_finish(s, t + 100);
        tc_save_info info{};
        info.started_unix = kNow - kDay;
        info.set_id = "set";
        info.practice = "free";
        info.input_method = TC_INPUT_METHOD_KANA;
        ASSERT_EQ(tc_history_save(h_, &info, s, nullptr), TC_OK);
        tc_kana_free(m);
        tc_session_free(s);

        ASSERT_EQ(analyze(), TC_OK);
        EXPECT_EQ(counts(),
                  (Counts{{"が", {3, 1}}, {"っ", {1, 0}}, {"こ", {1, 0}}, {"う", {1, 0}}}));
        ASSERT_EQ(r_.problem_count, 1u);
        EXPECT_STREQ(r_.problems[0].text, written ? "学校" : "か゛っこう");
        const tc_weak_char *mark = tc_weak_find_char(&r_, U'゛');
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->misses, 1);

        /* The speed of the kana too: っ こ う each timed once (が had a
         * miss). */
        tc_speed_report speed{};
        tc_speed_kana_report kana{};
        ASSERT_EQ(tc_speed_analyze_kana(h_, "set", nullptr, 30, kNow, nullptr, &speed, &kana),
                  TC_OK);
        std::map<std::string, int64_t> times;
        for (uint64_t i = 0; i < kana.kana_count; i++)
            times[utf8_of(kana.kana[i].kana, kana.kana[i].kana[1] != 0 ? 2 : 1)] =
                kana.kana[i].stat.intervals;
        EXPECT_EQ(times, (std::map<std::string, int64_t>{{"っ", 1}, {"こ", 1}, {"う", 1}}));
        tc_speed_kana_report_free(&kana);
        tc_speed_report_free(&speed);
    }
}

TEST(WeakKanaWeights, ExercisesHoldingWeakKanaWeighMore)
{
    // し 10 % (value 0.07), しゃ 20 % (0.17), ん strong; one exercise of
    // its own 30 % (0.27).
    tc_weak_kana kana[] = {
        {{U'し', 0}, 20, 2, 0, 0},
        {{U'し', U'ゃ'}, 10, 2, 0, 0},
        {{U'ん', 0}, 10, 0, 0, 0},
    };
    const tc_weak_kana_report k{kana, 3, 40, 4};
    tc_weak_problem own{42, nullptr, 1, 10, 3};
    tc_weak_report r{};
    r.problems = &own;
    r.problem_count = 1;
    struct Case {
        const char *text;
        uint64_t id;
        double weight;
    } cases[] = {
        {"かお", 1, 1.0},
        {"しお", 1, 1.0 + 20 * 0.07},
        {"しししし", 1, 1.0 + 20 * 0.07}, // a kana counts once
        {"シオ", 1, 1.0 + 20 * 0.07},     // katakana as hiragana
        {"しゃしん", 1, 1.0 + 20 * 0.17 + 5 * 0.07},
        {"かお", 42, 1.0 + 20 * 0.27},
        {"しゃししゃ", 42, 8.0}, // capped
    };
    for (const Case &c : cases) {
        const std::vector<uint32_t> cps = cps_of(c.text);
        EXPECT_NEAR(tc_weak_kana_weight(&k, &r, cps.data(), cps.size(), c.id), c.weight, 1e-9)
            << c.text << " id " << c.id;
    }
    const std::vector<uint32_t> shio = cps_of("しお");
    EXPECT_EQ(tc_weak_kana_weight(nullptr, &r, shio.data(), shio.size(), 42), 1.0);
    EXPECT_EQ(tc_weak_kana_weight(&k, &r, nullptr, 0, 42), 1.0);
}
