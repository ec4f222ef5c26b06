// Every built-in Japanese exercise can be typed in romaji: with the Hepburn
// and Kunrei guides, and spelt kana by kana with x- and l- small kana, each
// typed through the matcher and the session engine without a miss.
#include "tappora.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const fs::path kRoot = fs::path(TAPPORA_SOURCE_DIR) / "problems";

/* Kana by kana, written here independently of the core's table: the plain
 * spelling of each kana, small kana with a prefix, っ as (x|l)tu, ん as
 * nn. `kunrei` picks si ti tu hu zi over shi chi tsu fu ji. */
std::string spell_kana_by_kana(const std::vector<uint32_t> &text, bool kunrei, char small)
{
    // Each row is one UTF-8 string: the kana first, then the keys that spell it. The five kana
    // whose spelling depends on the style are left out here and come from the two short tables
    // below.
    static const char *const kGojuon[] = {
        "あa",   "いi",   "うu",   "えe",   "おo",   "かka",  "きki", "くku",  "けke",  "こko",
        "がga",  "ぎgi",  "ぐgu",  "げge",  "ごgo",  "さsa",  "すsu", "せse",  "そso",  "ざza",
        "ずzu",  "ぜze",  "ぞzo",  "たta",  "てte",  "とto",  "だda", "ぢdi",  "づdu",  "でde",
        "どdo",  "なna",  "にni",  "ぬnu",  "ねne",  "のno",  "はha", "ひhi",  "へhe",  "ほho",
        "ばba",  "びbi",  "ぶbu",  "べbe",  "ぼbo",  "ぱpa",  "ぴpi", "ぷpu",  "ぺpe",  "ぽpo",
        "まma",  "みmi",  "むmu",  "めme",  "もmo",  "やya",  "ゆyu", "よyo",  "らra",  "りri",
        "るru",  "れre",  "ろro",  "わwa",  "をwo",  "んnn",  "ゔvu", "ーー-", "。。.", "、、,",
        "・・/", "「「[", "」」]", "～～~", "〜〜~", "　　 ",
    };
    static const char *const kHepburn[] = {"しshi", "じji", "ちchi", "つtsu", "ふfu"};
    static const char *const kKunrei[] = {"しsi", "じzi", "ちti", "つtu", "ふhu"};
    static const char *const kSmall[] = {"ぁa",  "ぃi",  "ぅu",  "ぇe",  "ぉo",  "ゃya",
                                         "ゅyu", "ょyo", "っtu", "ゎwa", "ゕka", "ゖke"};
    std::map<uint32_t, std::string> table;
    // Splits a row after its first code point: "かka" gives table[か] = "ka", and with the prefix x
    // "ゃya" gives "xya". A row must not be empty, as size() - 1 would wrap around.
    auto add = [&](const char *row, const std::string &prefix) {
        const std::vector<uint32_t> cps = cps_of(row);
        // For "ーー-" this first yields "ー-"; the check below then drops the repeated symbol and
        // leaves "-".
        std::string rest = utf8_of(cps.data() + 1, cps.size() - 1);
        /* Rows of symbols repeat the symbol once before its key. */
        if (cps.size() > 1 && cps[1] == cps[0])
            rest = utf8_of(cps.data() + 2, cps.size() - 2);
        table[cps[0]] = prefix + rest;
    };
    for (const char *row : kGojuon)
        add(row, "");
    // The conditional yields an array the loop can walk only because both tables have the same
    // number of rows. With different lengths they would decay to pointers and the loop would not
    // compile.
    for (const char *row : kunrei ? kKunrei : kHepburn)
        add(row, "");
    for (const char *row : kSmall)
        add(row, std::string(1, small));

    std::string out;
    for (uint32_t c : text) {
        // The two blocks lie 0x60 apart: カ (0x30AB) becomes か (0x304B). The long vowel mark ー
        // (0x30FC) is outside the range and keeps its own row in the table.
        if (c >= 0x30A1 && c <= 0x30F6)
            c -= 0x60; /* katakana as hiragana */
        // Full-width forms fold onto ASCII, so Ａ (0xFF21) becomes A (0x41) and is then handled by
        // the next test as a plain key.
        if (c >= 0xFF01 && c <= 0xFF5E)
            c -= 0xFEE0;
        if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
            continue;
        }
        const auto it = table.find(c);
        // One unknown code point discards the whole spelling, so the caller sees an empty string
        // and not a shortened one that would look like a matcher error.
        if (it == table.end())
            return "";
        // Neighbouring kana have no influence here: きって comes out as "kixtute" with small x, never
        // with a doubled consonant.
        out += it->second;
    }
    return out;
}

struct Typed {
    bool complete = false;
    uint32_t misses = 0;
    std::string stored;
};

/* Types `keys` for `kana` in a fresh stop-on-error session with a guide of
 * `style`. */
Typed type_through_session(const std::vector<uint32_t> &kana, int style, const std::string &keys)
{
    Typed r;
    tc_session *s = tc_session_new(0);
    tc_romaji *m = nullptr;
    // The session is started only once the matcher exists. On failure the untouched defaults go
    // back: zero misses but complete false, so callers must check both fields.
    if (tc_romaji_new(kana.data(), kana.size(), style, &m) != TC_OK ||
        tc_romaji_session_start(m, s) != TC_OK) {
        tc_session_free(s);
        return r;
    }
    uint64_t t = 0;
    // Each key is sent 150 time units after the one before, the first at 150. Return codes are not
    // looked at; a refused key shows up in the misses or in the missing completion. The cast keeps
    // a byte of 0x80 or more from being sign-extended into a huge code point.
    for (char k : keys)
        tc_romaji_session_input(m, s, static_cast<unsigned char>(k), t += 150);
    tc_stats st;
    tc_session_stats(&st, s);
    // The session and the matcher track progress separately, so both must report the end. They are
    // asked before either is freed.
    r.complete = tc_session_problem_done(s) == 1 && tc_romaji_complete(m) == 1;
    r.misses = st.misses;
    tc_romaji_free(m);
    tc_session_free(s);
    return r;
}

// Returns the guide as it stands before any key has been typed, copied into a string before the
// matcher goes away. An empty string means the matcher could not be created.
std::string initial_guide(const std::vector<uint32_t> &kana, int style)
{
    tc_romaji *m = nullptr;
    if (tc_romaji_new(kana.data(), kana.size(), style, &m) != TC_OK)
        return "";
    size_t n = 0;
    const uint32_t *g = tc_romaji_guide(m, &n);
    std::string out = utf8_of(g, n);
    tc_romaji_free(m);
    return out;
}

// Also true for an exercise without code points, since all_of holds on an empty range.
bool ascii_only(const tc_problem &p)
{
    return std::all_of(p.cps, p.cps + p.cp_count, [](uint32_t c) { return c < 0x80; });
}

TEST(RomajiBuiltin, EveryJapaneseExerciseTypesWithoutAMiss)
{
    size_t categories = 0, exercises = 0, through_readings = 0;
    std::vector<fs::path> files;
    // The readings files end in .tsv and so are not picked up as categories. Directory order is
    // unspecified, hence the sort, which keeps the order of failures the same from run to run.
    for (const auto &e : fs::directory_iterator(kRoot))
        if (e.path().extension() == ".txt")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        tc_problemset set{};
        ASSERT_EQ(tc_problemset_load_file(&set, file.string().c_str()), TC_OK) << file;
        // A single non-ASCII exercise is enough to keep a set in the test; only sets that are
        // ASCII throughout, or empty, are skipped.
        if (std::all_of(set.items, set.items + set.count, ascii_only)) {
            tc_problemset_free(&set);
            continue;
        }
        categories++;
        fs::path readings_path = file;
        // Only the last extension is swapped: "a.txt" becomes "a.readings.tsv". Loading succeeds
        // with an empty lookup when there is no such file, so kana-only categories need none.
        readings_path.replace_extension(".readings.tsv");
        tc_romaji_readings *readings = nullptr;
        ASSERT_EQ(tc_romaji_readings_load(readings_path.string().c_str(), &readings), TC_OK);

        for (size_t i = 0; i < set.count; i++) {
            const tc_problem &p = set.items[i];
            SCOPED_TRACE(file.filename().string() + ": " + p.text);
            size_t n = 0;
            const uint32_t *k = tc_romaji_kana_of(&p, readings, &n);
            ASSERT_NE(k, nullptr) << "no reading";
            // Compares addresses, not contents: an exercise that can be typed as it stands gives
            // back its own code points, and any other pointer is a reading.
            if (k != p.cps)
                through_readings++;
            const std::vector<uint32_t> kana(k, k + n);
            exercises++;

            const std::string hepburn = initial_guide(kana, TC_ROMAJI_HEPBURN);
            const std::string kunrei = initial_guide(kana, TC_ROMAJI_KUNREI);
            // The two calls differ in both settings, so together they cover x and l prefixes as
            // well as both style tables.
            const std::string xsmall = spell_kana_by_kana(kana, false, 'x');
            const std::string lsmall = spell_kana_by_kana(kana, true, 'l');
            // Checking one of the two spellings is enough, because the Hepburn and Kunrei tables
            // cover the same kana and would fail on the same text.
            ASSERT_FALSE(xsmall.empty()) << "a kana the test's own table lacks";
            // The keys are held by reference, so the strings built above must outlive the array of
            // runs.
            struct Run {
                const char *what;
                int style;
                const std::string &keys;
            };
            // The crossed runs type one style while the guide shows the other: the matcher has to
            // accept every valid spelling, not just the one on display.
            const Run runs[] = {
                {"Hepburn guide", TC_ROMAJI_HEPBURN, hepburn},
                {"Kunrei guide", TC_ROMAJI_KUNREI, kunrei},
                {"Kunrei keys, Hepburn guide", TC_ROMAJI_HEPBURN, kunrei},
                {"Hepburn keys, Kunrei guide", TC_ROMAJI_KUNREI, hepburn},
                {"x-small kana by kana", TC_ROMAJI_HEPBURN, xsmall},
                {"l-small kana by kana, Kunrei", TC_ROMAJI_KUNREI, lsmall},
            };
            for (const Run &run : runs) {
                const Typed t = type_through_session(kana, run.style, run.keys);
                EXPECT_TRUE(t.complete) << run.what << ": " << run.keys;
                EXPECT_EQ(t.misses, 0u) << run.what << ": " << run.keys;
            }
        }
        tc_romaji_readings_free(readings);
        tc_problemset_free(&set);
    }
    // These totals are tied to the files in the problems folder. Adding a Japanese category or a
    // phrase means changing them; they also catch a run that found too few files and would
    // otherwise pass by checking little.
    EXPECT_EQ(categories, 3u) << "hiragana, katakana and phrases";
    EXPECT_GT(exercises, 200u);
    EXPECT_EQ(through_readings, 55u) << "every phrase has kanji and a reading";
}

/* The readings file of the phrases category has a line for every exercise
 * and nothing else, each reading typeable. */
TEST(RomajiBuiltin, PhraseReadingsMatchTheirCategory)
{
    const fs::path file = kRoot / "10_日常のフレーズ_phrases.txt";
    tc_problemset set{};
    ASSERT_EQ(tc_problemset_load_file(&set, file.string().c_str()), TC_OK);
    tc_romaji_readings *r = nullptr;
    ASSERT_EQ(tc_romaji_readings_load(
                  (kRoot / "10_日常のフレーズ_phrases.readings.tsv").string().c_str(), &r),
              TC_OK);
    // As long as the exercise texts are distinct, equal counts plus a hit for each exercise leave
    // no room for an extra line in the readings file.
    EXPECT_EQ(tc_romaji_readings_count(r), set.count);
    for (size_t i = 0; i < set.count; i++) {
        size_t n = 0;
        EXPECT_NE(tc_romaji_readings_find(r, set.items[i].text, &n), nullptr) << set.items[i].text;
    }
    tc_romaji_readings_free(r);
    tc_problemset_free(&set);
}

} // namespace
