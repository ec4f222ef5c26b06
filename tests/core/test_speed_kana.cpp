// Speed per kana: romaji and kana-key sessions recorded with the real
// matcher, session engine and history, timed by kana and kana pair; and
// the slow-kana-pair term of romaji practice's weights.
#include <stdlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tappora.h"
#include "test_util.h"

namespace
{

constexpr int STRICT = 0, KEEP = 1;
constexpr int64_t kNow = 1719705600; // 2024-06-30T00:00:00Z
constexpr char BS = '\b';
// Each session is recorded this often, so that every time has a median.
constexpr int kRepeats = TC_SPEED_MIN_INTERVALS;

std::string name_of(const uint32_t kana[2])
{
    return utf8_of(kana, kana[1] != 0 ? 2 : 1);
}

// Median by kana ("ん") or kana pair ("し→ん").
using Medians = std::map<std::string, double>;

struct Case {
    const char *what;
    const char *input;          // TC_INPUT_METHOD_ROMAJI or TC_INPUT_METHOD_KANA
    const char *text;           // the kana (romaji) or the key caps (kana keys)
    const char *keys;           // romaji keys, BS a backspace; ignored for kana keys
    std::vector<unsigned> gaps; // before each key, in ms
    int mode;
    Medians kana, pairs; // every kana and pair with a time, and no other
};

class SpeedKanaTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tappora-speed-kana-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        tc_speed_report_free(&r_);
        tc_speed_kana_report_free(&k_);
        tc_history_close(h_);
        std::filesystem::remove_all(dir_);
    }

    void open_history(const std::string &name)
    {
        tc_history_close(h_);
        h_ = nullptr;
        ASSERT_EQ(tc_history_open(&h_, (dir_ + "/" + name + ".sqlite3").c_str()), TC_OK);
    }

    void record(const Case &c)
    {
        tc_session *s = tc_session_new(c.mode);
        ASSERT_NE(s, nullptr);
        const std::vector<uint32_t> cps = cps_of(c.text);
        uint64_t t = 1000;
        if (std::string(c.input) == TC_INPUT_METHOD_KANA) {
            // A kana-key session is judged by the key caps; the exercise is
            // stored as written (`keys`, with the kana as its reading) or,
            // as older programs did, as the caps.
            ASSERT_EQ(tc_session_set_problem(s, cps.data(), cps.size()), TC_OK);
            if (*c.keys != '\0') {
                ASSERT_EQ(tc_session_set_problem_written(
                              s, tc_problem_id(c.keys, std::strlen(c.keys)), c.keys, c.keys),
                          TC_OK);
            }
            ASSERT_EQ(c.gaps.size(), cps.size()) << c.what;
            for (size_t i = 0; i < cps.size(); i++)
                tc_session_input_cp(s, cps[i], t += c.gaps[i]);
        } else {
            tc_romaji *m = nullptr;
            ASSERT_EQ(tc_romaji_new(cps.data(), cps.size(), TC_ROMAJI_HEPBURN, &m), TC_OK);
            ASSERT_EQ(tc_romaji_session_start(m, s), TC_OK);
            const std::string keys = c.keys;
            ASSERT_EQ(c.gaps.size(), keys.size()) << c.what;
            for (size_t i = 0; i < keys.size(); i++) {
                t += c.gaps[i];
                const int st = keys[i] == BS ? tc_romaji_session_backspace(m, s, t)
                                             : tc_romaji_session_input(m, s, uint32_t(keys[i]), t);
                EXPECT_EQ(st, TC_OK) << c.what << " key " << i;
            }
            tc_romaji_free(m);
        }
        tc_session_finish(s, t + 100);
        tc_save_info info{};
        info.started_unix = kNow - 3600;
        info.set_id = "set";
        info.practice = "free";
        info.input_method = c.input;
        EXPECT_EQ(tc_history_save(h_, &info, s, nullptr), TC_OK);
        tc_session_free(s);
    }

    int analyze()
    {
        tc_speed_report_free(&r_);
        tc_speed_kana_report_free(&k_);
        return tc_speed_analyze_kana(h_, "set", nullptr, 30, kNow, nullptr, &r_, &k_);
    }

    Medians kana() const
    {
        Medians m;
        for (uint64_t i = 0; i < k_.kana_count; i++)
            m[name_of(k_.kana[i].kana)] = k_.kana[i].stat.median_ms;
        return m;
    }
    Medians pairs() const
    {
        Medians m;
        for (uint64_t i = 0; i < k_.pair_count; i++)
            m[name_of(k_.pairs[i].prev) + "→" + name_of(k_.pairs[i].kana)] =
                k_.pairs[i].stat.median_ms;
        return m;
    }

    std::string dir_;
    tc_history *h_ = nullptr;
    tc_speed_report r_{};
    tc_speed_kana_report k_{};
};

} // namespace

TEST_F(SpeedKanaTest, AKanaTakesTheTimeFromTheInputBeforeItToItsLastKey)
{
    const Case cases[] = {
        {"a spelling of three keys, and a small kana in one spelling",
         TC_INPUT_METHOD_ROMAJI,
         "しゃしん",
         "shashinn",
         {100, 50, 60, 200, 30, 40, 70, 80},
         STRICT,
         {{"し", 270}, {"ん", 150}},
         {{"しゃ→し", 270}, {"し→ん", 150}}},
        {"っ is the first of a doubled consonant",
         TC_INPUT_METHOD_ROMAJI,
         "きっぷ",
         "kippu",
         {100, 90, 120, 130, 40},
         STRICT,
         {{"っ", 120}, {"ぷ", 170}},
         {{"き→っ", 120}, {"っ→ぷ", 170}}},
        {"ん of one n before a consonant",
         TC_INPUT_METHOD_ROMAJI,
         "かんじ",
         "kanji",
         {100, 50, 80, 60, 30},
         STRICT,
         {{"ん", 80}, {"じ", 90}},
         {{"か→ん", 80}, {"ん→じ", 90}}},
        {"a voiced kana of two key caps",
         TC_INPUT_METHOD_KANA,
         "しんふ゛ん",
         "",
         {100, 70, 90, 60, 80},
         STRICT,
         {{"ん", 75}, {"ぶ", 150}},
         {{"し→ん", 70}, {"ん→ぶ", 150}, {"ぶ→ん", 80}}},
        {"a voiced kana of two key caps, stored as written",
         TC_INPUT_METHOD_KANA,
         "しんふ゛ん",
         "しんぶん",
         {100, 70, 90, 60, 80},
         STRICT,
         {{"ん", 75}, {"ぶ", 150}},
         {{"し→ん", 70}, {"ん→ぶ", 150}, {"ぶ→ん", 80}}},
        {"a miss inside a kana",
         TC_INPUT_METHOD_ROMAJI,
         "しゃしん",
         "shasxhinn",
         {100, 50, 60, 200, 30, 30, 40, 70, 80},
         STRICT,
         {{"ん", 150}},
         {{"し→ん", 150}}},
        {"a backspace inside a kana, and the kana after it",
         TC_INPUT_METHOD_ROMAJI,
         "しゃしん",
         "shasx\bhinn",
         {100, 50, 60, 200, 30, 30, 40, 40, 70, 80},
         KEEP,
         {{"ん", 150}},
         {{"し→ん", 150}}},
        {"a backspace into the kana before",
         TC_INPUT_METHOD_ROMAJI,
         "しんぶん",
         "shin\bnnbunn",
         {100, 50, 60, 70, 90, 40, 30, 60, 70, 80, 90},
         KEEP,
         {{"ぶ", 130}, {"ん", 170}},
         {{"ん→ぶ", 130}, {"ぶ→ん", 170}}},
        {"a pause before a kana",
         TC_INPUT_METHOD_ROMAJI,
         "しゃしん",
         "shashinn",
         {100, 50, 60, 5000, 30, 40, 70, 80},
         STRICT,
         {{"ん", 150}},
         {{"し→ん", 150}}},
        {"keys each under the pause, together over it",
         TC_INPUT_METHOD_ROMAJI,
         "しゃしん",
         "shashinn",
         {100, 50, 60, 2000, 2000, 2000, 70, 80},
         STRICT,
         {{"ん", 150}},
         {{"し→ん", 150}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        open_history("case" + std::to_string(n++));
        for (int i = 0; i < kRepeats; i++)
            record(c);
        ASSERT_EQ(analyze(), TC_OK) << c.what;
        EXPECT_EQ(kana(), c.kana) << c.what;
        EXPECT_EQ(pairs(), c.pairs) << c.what;
        // Slowest first.
        for (uint64_t i = 1; i < k_.kana_count; i++)
            EXPECT_GE(k_.kana[i - 1].stat.median_ms, k_.kana[i].stat.median_ms) << c.what;
    }
}

TEST_F(SpeedKanaTest, KanaTriesAndTheOverallMedianCountEveryKana)
{
    // しんぶん in kana keys: ん twice a session (70 and 80 ms), ぶ 150 ms;
    // a miss on the ゛ of ぶ in the last session.
    open_history("tries");
    const Case c{"", TC_INPUT_METHOD_KANA, "しんふ゛ん", "", {100, 70, 90, 60, 80}, STRICT, {}, {}};
    for (int i = 0; i < kRepeats; i++)
        record(c);
    ASSERT_EQ(analyze(), TC_OK);
    ASSERT_EQ(k_.kana_count, 2u);
    EXPECT_EQ(name_of(k_.kana[0].kana), "ぶ");
    EXPECT_EQ(k_.kana[0].stat.attempts, 2 * kRepeats); // both caps
    EXPECT_EQ(k_.kana[1].stat.intervals, 2 * kRepeats);
    EXPECT_EQ(k_.intervals, 3 * kRepeats);
    EXPECT_EQ(k_.median_ms, 80.0);
    // The letters' report is tc_speed_analyze's.
    tc_speed_report letters{};
    ASSERT_EQ(tc_speed_analyze(h_, "set", nullptr, 30, kNow, nullptr, &letters), TC_OK);
    EXPECT_EQ(letters.char_count, r_.char_count);
    EXPECT_EQ(letters.intervals, r_.intervals);
    EXPECT_EQ(letters.median_ms, r_.median_ms);
    tc_speed_report_free(&letters);
    EXPECT_EQ(tc_speed_analyze_kana(nullptr, "set", nullptr, 30, kNow, nullptr, &r_, &k_),
              TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_speed_analyze_kana(h_, "set", nullptr, -1, kNow, nullptr, &r_, &k_),
              TC_ERR_ARGUMENT);
}

TEST(SpeedKanaWeight, SlowKanaPairsAddABoundedTerm)
{
    // The learner's kana take 100 ms; し→ん, ん→し, し→か and しゃ→し twice
    // that (slowness 1), か→ん 150 ms (0.5), ん→ぶ no slower than usual.
    auto kana = [](const char *utf8) {
        const std::vector<uint32_t> k = cps_of(utf8);
        return std::array<uint32_t, 2>{k[0], k.size() > 1 ? k[1] : 0};
    };
    auto pair = [&](const char *a, const char *b, double ms) {
        tc_speed_kana p{};
        const auto x = kana(a), y = kana(b);
        p.prev[0] = x[0];
        p.prev[1] = x[1];
        p.kana[0] = y[0];
        p.kana[1] = y[1];
        p.stat.intervals = TC_SPEED_MIN_INTERVALS;
        p.stat.median_ms = ms;
        return p;
    };
    std::vector<tc_speed_kana> pairs = {pair("し", "ん", 200),   pair("ん", "し", 200),
                                        pair("し", "か", 200),   pair("か", "ん", 150),
                                        pair("しゃ", "し", 200), pair("ん", "ぶ", 90)};
    tc_speed_kana_report speed{};
    speed.pairs = pairs.data();
    speed.pair_count = pairs.size();
    speed.median_ms = 100;
    const struct {
        const char *exercise;
        double weight;
    } cases[] = {
        {"しんぶん", 1.5},       // the slowest pair: 0.5 x 1
        {"シンブン", 1.5},       // katakana as their hiragana
        {"かんじ", 1.25},        // 0.5 x 0.5
        {"しんかん", 1.625},     // 0.5 x 1 + 0.25 x 0.5
        {"しんしん", 1.75},      // し→ん counts once: 0.5 + 0.25 x 1
        {"しゃしん", 1.75},      // しゃ→し as typed in one spelling, and し→ん
        {"しんしかしゃし", 2.0}, // four at 1: 0.5 + 0.75, at most 1.0
        {"ぶんか", 1.0},         // no slow pair
    };
    for (const auto &c : cases) {
        const std::vector<uint32_t> k = cps_of(c.exercise);
        EXPECT_DOUBLE_EQ(tc_speed_kana_weight(nullptr, nullptr, &speed, k.data(), k.size(), 1),
                         c.weight)
            << c.exercise;
        // Without the speed report: the error weight alone.
        EXPECT_DOUBLE_EQ(tc_speed_kana_weight(nullptr, nullptr, nullptr, k.data(), k.size(), 1),
                         tc_weak_kana_weight(nullptr, nullptr, k.data(), k.size(), 1));
    }
}

// The session's own slowest kana pair, for the result line: しかし typed
// five times as romaji, 150 ms a key: か→し (450 ms) is slower than し→か.
TEST(SpeedKanaSession, TheSlowestKanaPairOfOneSession)
{
    tc_session *s = tc_session_new(STRICT);
    ASSERT_NE(s, nullptr);
    const std::vector<uint32_t> kana = cps_of("しかし");
    uint64_t t = 1000;
    for (int i = 0; i < 5; i++) {
        tc_romaji *m = nullptr;
        ASSERT_EQ(tc_romaji_new(kana.data(), kana.size(), TC_ROMAJI_HEPBURN, &m), TC_OK);
        ASSERT_EQ(tc_romaji_session_start(m, s), TC_OK);
        ASSERT_EQ(tc_session_set_problem_written(s, 7, "しかし", "しかし"), TC_OK);
        for (char k : std::string("shikashi"))
            ASSERT_EQ(tc_romaji_session_input(m, s, uint32_t(k), t += 150), TC_OK);
        tc_romaji_free(m);
    }
    tc_speed_kana slow{};
    ASSERT_EQ(tc_speed_slowest_kana_pair(s, TC_INPUT_METHOD_ROMAJI, 5, &slow), TC_OK);
    EXPECT_EQ(name_of(slow.prev) + "→" + name_of(slow.kana), "か→し");
    EXPECT_EQ(slow.stat.median_ms, 450.0);
    EXPECT_EQ(slow.stat.intervals, 5);
    // Too few times, another input, bad arguments.
    EXPECT_EQ(tc_speed_slowest_kana_pair(s, TC_INPUT_METHOD_ROMAJI, 6, &slow), TC_ERR_EMPTY);
    EXPECT_EQ(slow.stat.intervals, 0);
    EXPECT_EQ(tc_speed_slowest_kana_pair(s, "", 1, &slow), TC_ERR_EMPTY);
    EXPECT_EQ(tc_speed_slowest_kana_pair(nullptr, TC_INPUT_METHOD_ROMAJI, 1, &slow),
              TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_speed_slowest_kana_pair(s, TC_INPUT_METHOD_ROMAJI, 1, nullptr), TC_ERR_ARGUMENT);
    tc_session_free(s);
}
