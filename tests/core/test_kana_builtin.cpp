// Every built-in Japanese exercise (the phrases through their readings) can
// be typed as kana keys: pressed key by key, by X key code, through the
// matcher and the session engine, with no miss.
#include "tappora.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const fs::path kRoot = fs::path(TAPPORA_SOURCE_DIR) / "problems";

constexpr unsigned kVoicedKey = 34, kSemiVoicedKey = 35; // ゛ and ゜

struct Press {
    unsigned keycode;
    int shift;
};

// The key (by code, with Shift or not) whose kana is `kana`, searched over
// every X key code; false when none types it.
bool find_key(uint32_t kana, Press *out)
{
    for (int shift = 0; shift <= 1; shift++) {
        for (unsigned code = 8; code < 256; code++) {
            // A key without a shifted kana gives its own with Shift too:
            // prefer the unshifted press.
            if (tc_kana_of_keycode(code, shift) == kana &&
                (shift == 0 || tc_kana_of_keycode(code, 0) != kana)) {
                *out = {code, shift};
                return true;
            }
        }
    }
    return false;
}

// The presses for a kana text, worked out here from Unicode's order of the
// kana (a voiced kana follows its base, a semi-voiced one comes two after
// it): the base's key then the mark's key. Empty when a character has none.
std::vector<Press> presses_for(const std::vector<uint32_t> &text)
{
    static const std::u32string voicedBases = U"かきくけこさしすせそたちつてとはひふへほ";
    static const std::u32string semiBases = U"はひふへほ";
    std::vector<Press> out;
    for (uint32_t c : text) {
        if (c >= 0x30A1 && c <= 0x30F6)
            c -= 0x60; // the same keys as hiragana
        Press p{};
        if (find_key(c, &p)) {
            out.push_back(p);
        } else if (c == U'ゔ' && find_key(U'う', &p)) {
            out.insert(out.end(), {p, {kVoicedKey, 0}});
        } else if (voicedBases.find(char32_t(c - 1)) != std::u32string::npos &&
                   find_key(c - 1, &p)) {
            out.insert(out.end(), {p, {kVoicedKey, 0}});
        } else if (semiBases.find(char32_t(c - 2)) != std::u32string::npos && find_key(c - 2, &p)) {
            out.insert(out.end(), {p, {kSemiVoicedKey, 0}});
        } else {
            return {};
        }
    }
    return out;
}

bool ascii_only(const tc_problem &p)
{
    return std::all_of(p.cps, p.cps + p.cp_count, [](uint32_t c) { return c < 0x80; });
}

TEST(KanaBuiltin, EveryJapaneseExerciseTypesAsKanaKeysWithoutAMiss)
{
    size_t categories = 0, exercises = 0, through_readings = 0;
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(kRoot))
        if (e.path().extension() == ".txt")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        tc_problemset set{};
        ASSERT_EQ(tc_problemset_load_file(&set, file.string().c_str()), TC_OK) << file;
        if (std::all_of(set.items, set.items + set.count, ascii_only)) {
            tc_problemset_free(&set);
            continue;
        }
        categories++;
        fs::path readings_path = file;
        readings_path.replace_extension(".readings.tsv");
        tc_romaji_readings *readings = nullptr;
        ASSERT_EQ(tc_romaji_readings_load(readings_path.string().c_str(), &readings), TC_OK);

        for (size_t i = 0; i < set.count; i++) {
            const tc_problem &p = set.items[i];
            SCOPED_TRACE(file.filename().string() + ": " + p.text);
            size_t n = 0;
            const uint32_t *k = tc_kana_text_of(&p, readings, &n);
            ASSERT_NE(k, nullptr) << "left out of kana practice";
            if (k != p.cps)
                through_readings++;
            exercises++;
            const std::vector<uint32_t> kana(k, k + n);
            const std::vector<Press> presses = presses_for(kana);
            ASSERT_FALSE(presses.empty()) << "a character the test finds no key for";

            tc_session *s = tc_session_new(TC_JUDGE_STRICT);
            tc_kana *m = nullptr;
            ASSERT_EQ(tc_kana_new(kana.data(), kana.size(), &m), TC_OK);
            ASSERT_EQ(tc_kana_session_start(m, s), TC_OK);
            uint64_t t = 0;
            for (const Press &press : presses)
                tc_kana_session_input(m, s, tc_kana_of_keycode(press.keycode, press.shift),
                                      t += 150);
            tc_stats st;
            tc_session_stats(&st, s);
            EXPECT_EQ(tc_session_problem_done(s), 1);
            EXPECT_EQ(st.misses, 0u);
            tc_kana_free(m);
            tc_session_free(s);
        }
        tc_romaji_readings_free(readings);
        tc_problemset_free(&set);
    }
    EXPECT_EQ(categories, 3u) << "hiragana, katakana and phrases";
    EXPECT_GT(exercises, 200u);
    EXPECT_EQ(through_readings, 55u) << "every phrase has kanji and a reading";
}

} // namespace
