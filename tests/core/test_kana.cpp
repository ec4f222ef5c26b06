// Kana keys: the JIS kana layout by key code and by key, the key caps of
// texts (voiced and semi-voiced pairs, small kana, long vowel, punctuation,
// katakana), and typing through the session engine.
#include "tappora.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Session = std::unique_ptr<tc_session, decltype(&tc_session_free)>;
using Kana = std::unique_ptr<tc_kana, decltype(&tc_kana_free)>;

// The legends of the JIS kana keyboard, row by row as printed on the keys,
// with the X key codes of those keys (evdev + 8); a shifted legend is given
// where the key has one.
struct KeyRow {
    const char *normal;
    const char *shifted; // "・" in the shifted row for none
    std::vector<unsigned> keycodes;
};
const KeyRow kRows[] = {
    {"ぬふあうえおやゆよわほへー",
     "・・ぁぅぇぉゃゅょを・・・",
     {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 132}},
    {"たていすかんなにらせ゛゜",
     "・・ぃ・・・・・・・・「",
     {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}},
    {"ちとしはきくまのりれけむ",
     "・・・・・・・・・・・」",
     {38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 51}},
    {"つさそひこみもねるめろ",
     "っ・・・・・・、。・・",
     {52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 97}},
};
// The bottom row's め key really gives ・ with Shift; the table above marks
// "none" with ・ too, so that one key is checked apart.
constexpr unsigned kSlashKey = 61;

TEST(KanaLayout, EveryKeyGivesItsLegendAndEveryLegendFindsItsKey)
{
    for (const KeyRow &row : kRows) {
        const std::vector<uint32_t> normal = cps_of(row.normal);
        const std::vector<uint32_t> shifted = cps_of(row.shifted);
        ASSERT_EQ(normal.size(), row.keycodes.size());
        for (size_t i = 0; i < normal.size(); i++) {
            const unsigned code = row.keycodes[i];
            const bool hasShifted = shifted[i] != 0x30FB || code == kSlashKey;
            SCOPED_TRACE(code);
            EXPECT_EQ(tc_kana_of_keycode(code, 0), normal[i]);
            // Shift on a key without a shifted kana gives the key's own.
            EXPECT_EQ(tc_kana_of_keycode(code, 1), hasShifted ? shifted[i] : normal[i]);

            unsigned back = 0;
            int shift = -1;
            uint64_t index = 0;
            ASSERT_EQ(tc_kana_key(normal[i], &index, &back, &shift), 1);
            EXPECT_EQ(back, code);
            EXPECT_EQ(shift, 0);
            uint32_t legend = 0, legendShifted = 0;
            EXPECT_EQ(
                tc_kana_legends(tc_keyboard_get(TC_LAYOUT_JIS), index, &legend, &legendShifted), 1);
            EXPECT_EQ(legend, normal[i]);
            if (hasShifted) {
                ASSERT_EQ(tc_kana_key(shifted[i], nullptr, &back, &shift), 1);
                EXPECT_EQ(back, code);
                EXPECT_EQ(shift, 1);
                EXPECT_EQ(legendShifted, shifted[i]);
            }
        }
    }
}

TEST(KanaLayout, KeysWithoutKanaAndOtherLayouts)
{
    // Return, Tab, Escape and an out-of-range code type no kana; the space
    // bar types a space, the key of the ideographic space too.
    for (unsigned code : {36u, 23u, 9u, 0u, 300u})
        EXPECT_EQ(tc_kana_of_keycode(code, 0), 0u) << code;
    EXPECT_EQ(tc_kana_of_keycode(65, 0), uint32_t(' '));
    uint64_t space = 0;
    ASSERT_EQ(tc_kana_key(0x3000, &space, nullptr, nullptr), 1);
    EXPECT_EQ(tc_keyboard_get(TC_LAYOUT_JIS)->keys[space].kind, TC_KEY_SPACE);
    uint32_t none = 1;
    EXPECT_EQ(tc_kana_legends(tc_keyboard_get(TC_LAYOUT_JIS), space, &none, nullptr), 0);
    EXPECT_EQ(tc_kana_key('a', nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(tc_kana_key(0x6F22 /* 漢 */, nullptr, nullptr, nullptr), 0);
    // Katakana find the keys of their hiragana.
    unsigned code = 0;
    ASSERT_EQ(tc_kana_key(0x30AB /* カ */, nullptr, &code, nullptr), 1);
    EXPECT_EQ(code, 28u);
    // The US layout carries no kana legends.
    uint32_t n = 1, s = 1;
    EXPECT_EQ(tc_kana_legends(tc_keyboard_get(TC_LAYOUT_US), 20, &n, &s), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s, 0u);
}

TEST(KanaLayout, JisCharactersStandInForKeyCodes)
{
    const struct {
        char c;
        const char *kana;
    } cases[] = {{'t', "か"}, {'T', "か"}, {'@', "゛"}, {'[', "゜"},  {'{', "「"},
                 {'#', "ぁ"}, {'0', "わ"}, {'_', "ろ"}, {'\\', "ー"}, {'<', "、"},
                 {'?', "・"}, {'z', "つ"}, {'Z', "っ"}};
    for (const auto &c : cases)
        EXPECT_EQ(tc_kana_of_jis_char(uint32_t(c.c)), cps_of(c.kana)[0]) << c.c;
    EXPECT_EQ(tc_kana_of_jis_char(' '), uint32_t(' '));
    EXPECT_EQ(tc_kana_of_jis_char('\t'), 0u);
    EXPECT_EQ(tc_kana_of_jis_char(0), 0u);
}

// ---------------------------------------------------------------------------
// Key caps of texts

TEST(KanaCaps, TextsTurnIntoTheirKeysAndGuides)
{
    const struct {
        const char *text, *caps, *guide;
    } cases[] = {
        {"しんぶん", "しんふ゛ん", "しんふ゛ん"},
        {"がぎぐげご", "か゛き゛く゛け゛こ゛", "か゛き゛く゛け゛こ゛"},
        {"ざじずぜぞだぢづでど", "さ゛し゛す゛せ゛そ゛た゛ち゛つ゛て゛と゛",
         "さ゛し゛す゛せ゛そ゛た゛ち゛つ゛て゛と゛"},
        {"ばぱびぴぶぷべぺぼぽ", "は゛は゜ひ゛ひ゜ふ゛ふ゜へ゛へ゜ほ゛ほ゜",
         "は゛は゜ひ゛ひ゜ふ゛ふ゜へ゛へ゜ほ゛ほ゜"},
        {"ゔヴ", "う゛う゛", "う゛ウ゛"},
        {"きゃっと", "きゃっと", "きゃっと"},
        {"ぁぃぅぇぉゃゅょっ", "ぁぃぅぇぉゃゅょっ", "ぁぃぅぇぉゃゅょっ"},
        {"コーヒー", "こーひー", "コーヒー"},
        {"パン", "は゜ん", "ハ゜ン"},
        {"ジャズ", "し゛ゃす゛", "シ゛ャス゛"},
        {"「を」、。・", "「を」、。・", "「を」、。・"},
        {"ねこ　いぬ ", "ねこ いぬ ", "ねこ いぬ "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<uint32_t> text = cps_of(c.text);
        ASSERT_EQ(tc_kana_typeable(text.data(), text.size()), 1);
        tc_kana *raw = nullptr;
        ASSERT_EQ(tc_kana_new(text.data(), text.size(), &raw), TC_OK);
        Kana m(raw, &tc_kana_free);
        size_t n = 0, g = 0;
        const uint32_t *caps = tc_kana_caps(m.get(), &n);
        const uint32_t *guide = tc_kana_guide(m.get(), &g);
        EXPECT_EQ(utf8_of(caps, n), c.caps);
        EXPECT_EQ(utf8_of(guide, g), c.guide);
    }
}

TEST(KanaCaps, SpansNameTheCharacterOfEachKey)
{
    const std::vector<uint32_t> text = cps_of("がっこう");
    tc_kana *raw = nullptr;
    ASSERT_EQ(tc_kana_new(text.data(), text.size(), &raw), TC_OK);
    Kana m(raw, &tc_kana_free);
    // か ゛ っ こ う: both keys of が mark が.
    const size_t expected[][2] = {{0, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 4}};
    for (size_t pos = 0; pos < 5; pos++) {
        size_t b = 9, e = 9;
        ASSERT_EQ(tc_kana_span(m.get(), pos, &b, &e), TC_OK);
        EXPECT_EQ(b, expected[pos][0]) << pos;
        EXPECT_EQ(e, expected[pos][1]) << pos;
    }
    EXPECT_EQ(tc_kana_span(m.get(), 5, nullptr, nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_kana_span(nullptr, 0, nullptr, nullptr), TC_ERR_ARGUMENT);
}

TEST(KanaCaps, WhatNoKeySequenceTypesIsRefused)
{
    // Kana missing from the layout, kanji, ASCII, full-width ASCII, the
    // iteration mark.
    for (const char *text : {"ゎ", "ヵ", "ヶ", "ゐ", "ヱ", "漢字", "a", "？", "々", "か\t", ""}) {
        const std::vector<uint32_t> cps = cps_of(text);
        EXPECT_EQ(tc_kana_typeable(cps.data(), cps.size()), 0) << text;
        tc_kana *raw = reinterpret_cast<tc_kana *>(1);
        EXPECT_EQ(tc_kana_new(cps.data(), cps.size(), &raw), TC_ERR_ARGUMENT) << text;
        EXPECT_EQ(raw, nullptr);
    }
    EXPECT_EQ(tc_kana_new(nullptr, 1, nullptr), TC_ERR_ARGUMENT);
}

// ---------------------------------------------------------------------------
// Typing through the session

// A session of one mode with the kana exercise `text` started in it.
struct KanaSession {
    Session s;
    Kana m;
    KanaSession(int mode, const std::string &text)
        : s(tc_session_new(mode), &tc_session_free), m(nullptr, &tc_kana_free)
    {
        const std::vector<uint32_t> cps = cps_of(text);
        tc_kana *raw = nullptr;
        EXPECT_EQ(tc_kana_new(cps.data(), cps.size(), &raw), TC_OK);
        m.reset(raw);
        EXPECT_EQ(tc_kana_session_start(m.get(), s.get()), TC_OK);
    }
    // Presses keys by key code; a negative code is that key with Shift.
    int press(std::initializer_list<int> codes)
    {
        for (int code : codes) {
            const uint32_t kana = tc_kana_of_keycode(unsigned(code < 0 ? -code : code), code < 0);
            const int st = tc_kana_session_input(m.get(), s.get(), kana, 100);
            if (st != TC_OK)
                return st;
        }
        return TC_OK;
    }
    tc_stats stats() const
    {
        tc_stats st;
        tc_session_stats(&st, s.get());
        return st;
    }
};

TEST(KanaSession, TypingTheKeysCompletesTheExercise)
{
    // ぎゅうにゅう: き ゛ ゅ(Shift) う に ゅ(Shift) う.
    KanaSession k(TC_JUDGE_STRICT, "ぎゅうにゅう");
    ASSERT_EQ(k.press({42, 34, -17, 13, 31, -17, 13}), TC_OK);
    EXPECT_EQ(tc_session_problem_done(k.s.get()), 1);
    EXPECT_EQ(k.stats().misses, 0u);
    // Katakana with the same keys: ヴァ = う ゛ ぁ.
    KanaSession v(TC_JUDGE_STRICT, "ヴァ");
    ASSERT_EQ(v.press({13, 34, -12}), TC_OK);
    EXPECT_EQ(tc_session_problem_done(v.s.get()), 1);
    EXPECT_EQ(v.stats().misses, 0u);
}

TEST(KanaSession, AWrongKeyInsideAVoicedPairIsOneMiss)
{
    // が is か then ゛; ゜ in its place is a miss, and ゛ is still expected.
    KanaSession k(TC_JUDGE_STRICT, "がく");
    ASSERT_EQ(k.press({28, 35}), TC_OK);
    EXPECT_EQ(k.stats().misses, 1u);
    EXPECT_EQ(tc_session_correct_prefix(k.s.get()), 1u);
    ASSERT_EQ(k.press({34, 43}), TC_OK);
    EXPECT_EQ(tc_session_problem_done(k.s.get()), 1);
    EXPECT_EQ(k.stats().misses, 1u);
    // Unshifted ゃ is や: a small kana typed without Shift is a miss.
    KanaSession y(TC_JUDGE_STRICT, "ゃ");
    ASSERT_EQ(y.press({16}), TC_OK);
    EXPECT_EQ(y.stats().misses, 1u);
    ASSERT_EQ(y.press({-16}), TC_OK);
    EXPECT_EQ(tc_session_problem_done(y.s.get()), 1);
}

TEST(KanaSession, BackspaceBetweenTheBaseAndTheMark)
{
    // Keep errors: か typed, then taken back and typed again with its ゛.
    KanaSession k(TC_JUDGE_FREE, "が");
    ASSERT_EQ(k.press({28}), TC_OK);
    ASSERT_EQ(tc_session_backspace(k.s.get(), 100), TC_OK);
    EXPECT_EQ(tc_session_correct_prefix(k.s.get()), 0u);
    ASSERT_EQ(k.press({28, 34}), TC_OK);
    EXPECT_EQ(tc_session_problem_done(k.s.get()), 1);
    EXPECT_EQ(k.stats().misses, 0u);
    // A wrong mark kept, deleted, and the right one typed.
    KanaSession w(TC_JUDGE_FREE, "ぱ");
    ASSERT_EQ(w.press({41, 34}), TC_OK);
    EXPECT_EQ(w.stats().misses, 1u);
    ASSERT_EQ(tc_session_backspace(w.s.get(), 100), TC_OK);
    ASSERT_EQ(w.press({35}), TC_OK);
    EXPECT_EQ(tc_session_problem_done(w.s.get()), 1);
}

TEST(KanaSession, KatakanaKeysAreJudgedAsTheirHiragana)
{
    // A platform giving katakana for a key types the same key.
    KanaSession k(TC_JUDGE_STRICT, "カ");
    ASSERT_EQ(tc_kana_session_input(k.m.get(), k.s.get(), 0x30AB, 100), TC_OK);
    EXPECT_EQ(tc_session_problem_done(k.s.get()), 1);
    EXPECT_EQ(k.stats().misses, 0u);
    EXPECT_EQ(tc_kana_session_input(nullptr, k.s.get(), 0x304B, 100), TC_ERR_ARGUMENT);
}

// ---------------------------------------------------------------------------
// Exercises, readings and the caps of a set

TEST(KanaSet, KanjiExercisesAreTypedThroughReadingsAndWeighedByKeys)
{
    const std::string file = "ねこ\n猫です\n漢字\nabc\n";
    const std::string readings = "猫です\tねこです\n漢字\tkanji\n";
    tc_problemset set{};
    ASSERT_EQ(tc_problemset_load_buffer(&set, file.data(), file.size()), TC_OK);
    tc_romaji_readings *r = nullptr;
    ASSERT_EQ(tc_romaji_readings_load_buffer(readings.data(), readings.size(), &r), TC_OK);

    size_t len = 0;
    EXPECT_EQ(tc_kana_text_of(&set.items[0], r, &len), set.items[0].cps);
    const uint32_t *reading = tc_kana_text_of(&set.items[1], r, &len);
    EXPECT_EQ(utf8_of(reading, len), "ねこです");
    // A reading in letters cannot be typed as kana keys; ASCII neither.
    EXPECT_EQ(tc_kana_text_of(&set.items[2], r, &len), nullptr);
    EXPECT_EQ(tc_kana_text_of(&set.items[3], r, &len), nullptr);
    EXPECT_EQ(len, 0u);

    tc_problemset caps{};
    ASSERT_EQ(tc_kana_caps_set(&set, r, &caps), TC_OK);
    ASSERT_EQ(caps.count, 4u);
    EXPECT_STREQ(caps.items[1].text, "ねこて゛す");
    EXPECT_EQ(caps.items[1].id, tc_problem_id("ねこて゛す", std::strlen("ねこて゛す")));
    EXPECT_EQ(caps.items[1].line, set.items[1].line);
    EXPECT_EQ(caps.items[2].cp_count, 0u);
    EXPECT_EQ(caps.items[3].cp_count, 0u);
    tc_problemset_free(&caps);
    EXPECT_EQ(tc_kana_caps_set(nullptr, r, &caps), TC_ERR_ARGUMENT);
    tc_romaji_readings_free(r);
    tc_problemset_free(&set);
}

} // namespace
