// The romaji matcher: which key sequences spell an exercise, the guide that
// follows the learner, and romaji typing driven through the session engine.
#include "tappora.h"
#include "tc_alloc.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

/* A matcher for `text`, freed at the end of the scope. */
struct Matcher {
    // Stays null when construction hands back nothing, and the destructor may pass null on, as
    // tc_romaji_free takes it.
    tc_romaji *m = nullptr;
    explicit Matcher(const std::string &text, int style = TC_ROMAJI_HEPBURN)
    {
        const std::vector<uint32_t> cps = cps_of(text);
        // A constructor cannot use the ASSERT macros, since they return from the function. A
        // refused text is therefore only recorded as a failure here, and the test carries on with
        // whatever m holds.
        EXPECT_EQ(tc_romaji_new(cps.data(), cps.size(), style, &m), TC_OK) << text;
    }
    ~Matcher() { tc_romaji_free(m); }
    // Each Matcher owns its tc_romaji. A copy would share the pointer, and the second destructor
    // would free it again.
    Matcher(const Matcher &) = delete;
    Matcher &operator=(const Matcher &) = delete;

    // The letters are turned into a separate string, so a guide taken before a key can be compared
    // with the one after it, as the Refused test does.
    std::string guide() const
    {
        size_t n = 0;
        const uint32_t *g = tc_romaji_guide(m, &n);
        return utf8_of(g, n);
    }
    /* The guide with a bar after the typed letters: "si|nbunn". */
    std::string shown() const
    {
        std::string g = guide();
        // The number of typed letters serves as a byte offset. That works because guide letters
        // are ASCII, one byte each: with 2 typed, "sinbunn" becomes "si|nbunn".
        return g.insert(tc_romaji_typed(m), "|");
    }
};

/* Types `keys` and returns the index of the first key that was not
 * accepted, or -1 when every key was. */
int first_rejected(Matcher &mt, const std::string &keys)
{
    // The keys before the returned index have been taken and stay typed, so the matcher is left
    // advanced and a later call continues from there. Anything but 1 stops the loop, which
    // includes the -1 of a key that could not be stored.
    for (size_t i = 0; i < keys.size(); i++)
        if (tc_romaji_key(mt.m, static_cast<unsigned char>(keys[i])) != 1)
            return static_cast<int>(i);
    return -1;
}

// ---- Spellings that complete an exercise ----

struct Spelling {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    const char *text;
    // A whole spelling from first key to last, not just a beginning: the exercise must be complete
    // after the last key and not before.
    const char *keys;
};

// GoogleTest finds this overload by the argument's type and uses it to show the row in failure
// messages, instead of dumping the bytes of the struct.
void PrintTo(const Spelling &s, std::ostream *os)
{
    *os << s.text << " as " << s.keys;
}

class Accepted : public testing::TestWithParam<Spelling>
{
};

TEST_P(Accepted, EveryKeyIsAcceptedAndOnlyTheLastCompletes)
{
    const Spelling &c = GetParam();
    // The matcher has Hepburn style for every row, even for spellings such as "si" for し. The
    // style picks which spelling the guide proposes, not which keys are accepted.
    Matcher mt(c.text);
    const std::string keys = c.keys;
    for (size_t i = 0; i < keys.size(); i++) {
        // Completion is checked before each key, so a spelling that is finished too early fails at
        // the key where it happens. The checks in the loop are fatal because every later key
        // builds on the state this one leaves.
        ASSERT_EQ(tc_romaji_complete(mt.m), 0) << "complete before key " << i;
        // The query is made just before the same key is typed, which ties the two together: what
        // tc_romaji_accepts promises, tc_romaji_key must then take.
        ASSERT_EQ(tc_romaji_accepts(mt.m, static_cast<unsigned char>(keys[i])), 1)
            << "key " << i << " '" << keys[i] << "' after " << mt.shown();
        ASSERT_EQ(tc_romaji_key(mt.m, static_cast<unsigned char>(keys[i])), 1);
        /* The guide always continues with what was typed. */
        ASSERT_EQ(mt.guide().substr(0, i + 1), keys.substr(0, i + 1));
    }
    EXPECT_EQ(tc_romaji_complete(mt.m), 1) << mt.shown();
    // By now the guide has dropped its own proposal wherever the keys differed. For し typed as
    // "si" it must read "si", no longer "shi".
    EXPECT_EQ(mt.guide(), keys);
    EXPECT_EQ(tc_romaji_accepts(mt.m, 'a'), 0) << "nothing follows a complete exercise";
}

// clang-format off
const Spelling kAccepted[] = {
    {"shi", "し", "shi"}, {"si", "し", "si"}, {"ci", "し", "ci"},
    {"chi", "ち", "chi"}, {"ti", "ち", "ti"}, {"tsu", "つ", "tsu"}, {"tu", "つ", "tu"},
    {"fu", "ふ", "fu"}, {"hu", "ふ", "hu"}, {"ji", "じ", "ji"}, {"zi", "じ", "zi"},
    {"di", "ぢ", "di"}, {"du", "づ", "du"}, {"wo", "を", "wo"},
    {"ka_ca", "かく", "cacu"}, {"ku_qu", "く", "qu"}, {"ce", "せ", "ce"},
    {"kya", "きゃきゅきょ", "kyakyukyo"}, {"sha", "しゃしゅしょ", "shashusho"},
    {"sya", "しゃしゅしょ", "syasyusyo"}, {"cha", "ちゃ", "cha"}, {"tya", "ちゃ", "tya"},
    {"cya", "ちゃ", "cya"}, {"ja", "じゃ", "ja"}, {"jya", "じゃ", "jya"}, {"zya", "じゃ", "zya"},
    {"nya", "にゃ", "nya"}, {"hya", "ひゃ", "hya"}, {"mya", "みゃ", "mya"}, {"rya", "りゃ", "rya"},
    {"gya", "ぎゃ", "gya"}, {"bya", "びゃ", "bya"}, {"pya", "ぴゃ", "pya"}, {"dya", "ぢゃ", "dya"},
    {"kixya", "きゃ", "kixya"}, {"shilyo", "しょ", "shilyo"}, {"cixyu", "しゅ", "cixyu"},
    {"fa_fi_fe_fo", "ふぁふぃふぇふぉ", "fafifefo"}, {"fyu", "ふゅ", "fyu"}, {"hwa_hwyu", "ふぁふぃふぇふぉふゅ", "hwahwihwehwohwyu"}, {"fuxa", "ふぁ", "fuxa"},
    {"thi", "てぃ", "thi"}, {"dhi", "でぃ", "dhi"}, {"twu", "とぅ", "twu"}, {"dwu", "どぅ", "dwu"},
    {"wi_we", "うぃうぇ", "wiwe"}, {"who", "うぉ", "who"}, {"tsa", "つぁ", "tsa"},
    {"qa", "くぁ", "qa"}, {"kwa", "くぁ", "kwa"}, {"gwa", "ぐぁ", "gwa"}, {"ye", "いぇ", "ye"},
    {"va_vi_vu_ve_vo", "ゔぁゔぃゔゔぇゔぉ", "vavivuvevo"}, {"katakana_v", "ヴァイオリン", "vaiorinn"},
    {"she", "しぇ", "she"}, {"sye", "しぇ", "sye"}, {"che", "ちぇ", "che"}, {"tye", "ちぇ", "tye"},
    {"cye", "ちぇ", "cye"}, {"je", "じぇ", "je"}, {"jye", "じぇ", "jye"}, {"zye", "じぇ", "zye"},
    {"x_vowels", "ぁぃぅぇぉ", "xaxixuxexo"}, {"l_vowels", "ぁぃぅぇぉ", "lalilulelo"},
    {"x_y", "ゃゅょ", "xyaxyuxyo"}, {"l_y", "ゃゅょ", "lyalyulyo"}, {"xwa", "ゎ", "xwa"},
    {"xka_xke", "ヵヶゕゖ", "xkaxkelkalke"},
    {"xtu", "っ", "xtu"}, {"ltu", "っ", "ltu"}, {"xtsu", "っ", "xtsu"}, {"ltsu", "っ", "ltsu"},
    {"small_tsu_k", "がっこう", "gakkou"}, {"small_tsu_s", "ざっし", "zasshi"},
    {"small_tsu_s_si", "ざっし", "zassi"}, {"small_tsu_t", "きって", "kitte"},
    {"small_tsu_ch", "まっちゃ", "maccha"}, {"small_tsu_ty", "まっちゃ", "mattya"},
    {"small_tsu_ts", "みっつ", "mittsu"}, {"small_tsu_p", "きっぷ", "kippu"},
    {"small_tsu_h", "はっは", "hahha"}, {"small_tsu_f", "ぶっふぇ", "buffe"},
    {"small_tsu_b", "ばっば", "babba"}, {"small_tsu_d", "べっど", "beddo"},
    {"small_tsu_g", "ばっぐ", "baggu"}, {"small_tsu_z", "ぴっざ", "pizza"},
    {"small_tsu_j", "ばっじ", "bajji"}, {"small_tsu_m", "うっむ", "ummu"},
    {"small_tsu_r", "あっら", "arra"}, {"small_tsu_w", "あっわ", "awwa"},
    {"small_tsu_y", "あっや", "ayya"}, {"small_tsu_v", "ばっヴ", "bavvu"},
    {"small_tsu_c", "あっか", "acca"}, {"small_tsu_q", "あっくぁ", "aqqa"},
    {"small_tsu_x", "あっぁ", "axxa"}, {"small_tsu_l", "あっぁ", "alla"},
    {"small_tsu_standalone", "がっこう", "gaxtukou"}, {"small_tsu_before_n", "あっな", "axtuna"},
    {"small_tsu_before_vowel", "あっあ", "altsua"}, {"small_tsu_end", "あっ", "axtsu"},
    {"small_tsu_twice", "あっっか", "akkka"}, {"small_tsu_katakana", "ベッド", "beddo"},
    {"n_nn_before_vowel", "たんい", "tanni"}, {"n_xn", "たんい", "taxni"},
    {"n_before_y", "きんよう", "kinnyou"}, {"n_before_n", "こんにちは", "konnnichiha"},
    {"n_single_before_b", "しんぶん", "shinbunn"}, {"n_nn_before_b", "しんぶん", "shinnbunn"},
    {"n_single_before_k", "かんこく", "kankoku"}, {"n_single_before_s", "かんし", "kansi"},
    {"n_single_before_w", "でんわ", "denwa"}, {"n_single_before_x", "ぴんぁ", "pinxa"},
    {"n_single_before_small_tsu", "ぽんっか", "ponkka"}, {"n_end_nn", "ほん", "honn"},
    {"n_end_xn", "ほん", "hoxn"}, {"n_twice", "んん", "nnxn"},
    {"katakana_long", "コーヒー", "ko-hi-"}, {"katakana_chi", "チーズ", "ti-zu"},
    {"ascii_mixed", "Tシャツ size L", "Tshatsu size L"}, {"ascii_symbols", "a-b_c!?", "a-b_c!?"},
    {"full_width_ascii", "ＡＢ１！", "AB1!"}, {"ideographic_space", "あ　い", "a i"},
    {"punctuation", "はい。いいえ、「え」・～〜", "hai.iie,[e]/~~"},
    {"small_tsu_before_ascii", "っk", "kk"}, {"n_before_ascii_consonant", "んk", "nk"},
    {"wu_whu", "うう", "wuwhu"}, {"n_apostrophe", "んあ", "n'a"}, {"kwi_kwe", "くぃくぇくぉ", "kwikwekwo"}, {"wyi_wye", "ゐゑ", "wyiwye"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Spellings, Accepted, testing::ValuesIn(kAccepted),
                         [](const testing::TestParamInfo<Spelling> &i) {
                             return std::string(i.param.name);
                         });

// ---- Key sequences that are refused ----

struct Refusal {
    const char *name;
    const char *text;
    const char *keys;
    // Counted from 0. In "matchi" with 3, the keys "mat" are taken, 'c' is refused, and "hi" is
    // never sent.
    int rejected; /* index of the first key that is not accepted */
};

void PrintTo(const Refusal &r, std::ostream *os)
{
    *os << r.text << " as " << r.keys;
}

class Refused : public testing::TestWithParam<Refusal>
{
};

TEST_P(Refused, StopsAtTheFirstKeyNoSpellingContinues)
{
    const Refusal &c = GetParam();
    Matcher mt(c.text);
    // The part of the keys that must be accepted. For a row with 0 it is empty, and the very first
    // key is the refused one.
    const std::string before = c.rejected > 0 ? std::string(c.keys, c.rejected) : "";
    // If the beginning did not go in completely, the refusal below would be tested at the wrong
    // place, so this check ends the test.
    ASSERT_EQ(first_rejected(mt, before), -1);
    const std::string guide = mt.guide();
    const unsigned char k = static_cast<unsigned char>(c.keys[c.rejected]);
    // The query and the key itself must agree on a refusal, just as they must agree on an accepted
    // key.
    EXPECT_EQ(tc_romaji_accepts(mt.m, k), 0);
    EXPECT_EQ(tc_romaji_key(mt.m, k), 0);
    EXPECT_EQ(mt.guide(), guide) << "a refused key changes nothing";
    // The count of typed letters is checked as well as the guide, because a guide with the same
    // text could still have its typed part moved.
    EXPECT_EQ(tc_romaji_typed(mt.m), before.size());
}

// clang-format off
const Refusal kRefused[] = {
    {"tchi", "まっち", "matchi", 3},
    {"single_n_before_vowel", "たんい", "tani", 3},
    {"single_n_before_y", "きんよう", "kinyou", 3},
    {"single_n_before_n", "こんにちは", "konnichiha", 4},
    {"single_n_at_end", "ほん", "hon?", 3},
    {"single_n_before_long_mark", "ンー", "n-", 1},
    {"doubled_n_for_small_tsu", "あっな", "anna", 1},
    {"doubled_vowel_for_small_tsu", "あっあ", "aaa", 1},
    {"small_tsu_at_end_doubled", "あっ", "att", 1},
    {"doubling_a_letter_no_spelling_starts_with", "あっか", "att", 1},
    {"hepburn_and_kunrei_mixed_in_one_kana", "しゃ", "shy", 2},
    {"wrong_vowel", "か", "ki", 1},
    {"kana_for_ascii", "a", "x", 0},
    {"case_matters", "A", "a", 0},
    {"full_width_is_ascii_key", "Ａ", "a", 0},
    {"kunrei_tya_is_not_tha", "ちゃ", "th", 1},
    {"no_yi", "い", "yi", 0}, {"no_qwa", "くぁ", "qwa", 1}, {"no_fyi", "ふぃ", "fyi", 1},
    {"xn_then_na_not_xa", "んな", "xnxa", 2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Spellings, Refused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refusal> &i) {
                             return std::string(i.param.name);
                         });

// ---- The guide after each key ----

struct Trace {
    const char *name;
    const char *text;
    // Decides the spelling proposed for whatever is still untyped. In the row for ちゃ the guide
    // starts as Kunrei "tya", yet the key 'c' is followed and the guide becomes "c|ha".
    int style;
    // May be empty, in which case only the guide before the first key is checked.
    const char *keys;
    /* The guide after each key, space-separated, the typed part before a
     * bar; a refused key leaves the guide as it was. */
    const char *guides;
};

void PrintTo(const Trace &t, std::ostream *os)
{
    *os << t.text << " typing " << t.keys;
}

class Guide : public testing::TestWithParam<Trace>
{
};

TEST_P(Guide, FollowsTheLearnerKeyByKey)
{
    const Trace &c = GetParam();
    Matcher mt(c.text, c.style);
    std::vector<std::string> want;
    // Cuts the guides at each space, so a guide that itself contains a space cannot be written in
    // this table. "|tya c|ha ch|a" gives the three entries "|tya", "c|ha" and "ch|a".
    for (const char *p = c.guides; *p != '\0';) {
        const char *e = std::strchr(p, ' ');
        // The last guide has no space after it, so its length runs to the end of the string.
        want.emplace_back(p, e != nullptr ? e - p : std::strlen(p));
        // Steps over the space, or lands on the terminating zero after the last guide, which ends
        // the loop.
        p = e != nullptr ? e + 1 : p + std::strlen(p);
    }
    // This also keeps want[i + 1] below within bounds. The two keys "ch" need three guides.
    ASSERT_EQ(want.size(), std::strlen(c.keys) + 1) << "one guide before the keys, one per key";
    EXPECT_EQ(mt.shown(), want[0]);
    for (size_t i = 0; c.keys[i] != '\0'; i++) {
        // The result is left unchecked on purpose of the table's design: a row may contain a
        // refused key. In "sinm" the 'm' is refused, and the guide "sin|bunn" simply appears
        // twice.
        tc_romaji_key(mt.m, static_cast<unsigned char>(c.keys[i]));
        EXPECT_EQ(mt.shown(), want[i + 1]) << "after key " << i << " '" << c.keys[i] << "'";
    }
    const std::string &last = want.back();
    // A bar at the very end means no letters are left, so "sinbunn|" expects 1 and "ch|a" expects
    // 0.
    EXPECT_EQ(tc_romaji_complete(mt.m), last.back() == '|' ? 1 : 0);
}

// clang-format off
const Trace kTraces[] = {
    {"shinbunn", "しんぶん", TC_ROMAJI_HEPBURN, "sinbunn",
     "|shinbunn s|hinbunn si|nbunn sin|bunn sinb|unn sinbu|nn sinbun|n sinbunn|"},
    {"miss_after_sin", "しんぶん", TC_ROMAJI_HEPBURN, "sinm",
     "|shinbunn s|hinbunn si|nbunn sin|bunn sin|bunn"},
    {"n_then_nn", "しんぶん", TC_ROMAJI_HEPBURN, "shinn",
     "|shinbunn s|hinbunn sh|inbunn shi|nbunn shin|bunn shinn|bunn"},
    {"kunrei_default", "しんぶん", TC_ROMAJI_KUNREI, "", "|sinbunn"},
    {"kunrei_follows_hepburn_keys", "ちゃ", TC_ROMAJI_KUNREI, "ch", "|tya c|ha ch|a"},
    {"hepburn_yoon", "しゃちゃじゃ", TC_ROMAJI_HEPBURN, "", "|shachaja"},
    {"kunrei_yoon", "しゃちゃじゃ", TC_ROMAJI_KUNREI, "", "|syatyazya"},
    {"hepburn_set", "しちつふじ", TC_ROMAJI_HEPBURN, "", "|shichitsufuji"},
    {"kunrei_set", "しちつふじ", TC_ROMAJI_KUNREI, "", "|sitituhuzi"},
    {"small_tsu_chi_hepburn", "まっちゃ", TC_ROMAJI_HEPBURN, "mat", "|maccha m|accha ma|ccha mat|tya"},
    {"small_tsu_chi_kunrei", "まっちゃ", TC_ROMAJI_KUNREI, "", "|mattya"},
    {"small_tsu_standalone_after_x", "がっこう", TC_ROMAJI_HEPBURN, "gax",
     "|gakkou g|akkou ga|kkou gax|tsukou"},
    {"small_tsu_standalone_default", "あっ。", TC_ROMAJI_HEPBURN, "", "|axtsu."},
    {"small_tsu_standalone_kunrei", "あっ。", TC_ROMAJI_KUNREI, "", "|axtu."},
    {"yoon_split_by_learner", "きゃ", TC_ROMAJI_HEPBURN, "kil", "|kya k|ya ki|xya kil|ya"},
    {"n_cases", "たんいきんようこんにちは", TC_ROMAJI_HEPBURN, "", "|tannikinnyoukonnnichiha"},
    {"n_before_consonant_and_end", "かんたん", TC_ROMAJI_HEPBURN, "", "|kantann"},
    {"extended_kana", "ティーディーフォトゥ", TC_ROMAJI_HEPBURN, "", "|thi-dhi-fotwu"},
    {"small_kana_alone", "ぁヵヶゎ", TC_ROMAJI_HEPBURN, "", "|xaxkaxkexwa"},
    {"ascii_and_punctuation", "Ｏｋ、ｎｏ。", TC_ROMAJI_HEPBURN, "", "|Ok,no."},
    {"complete_takes_the_short_spelling", "っ", TC_ROMAJI_HEPBURN, "xtu", "|xtsu x|tsu xt|su xtu|"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Traces, Guide, testing::ValuesIn(kTraces),
                         [](const testing::TestParamInfo<Trace> &i) {
                             return std::string(i.param.name);
                         });

TEST(RomajiMatcher, SpansMarkTheKanaEachGuideLetterSpells)
{
    Matcher mt("しゃっこ");
    ASSERT_EQ(mt.guide(), "shakko");
    // One half-open range of kana positions per guide letter. "sha" spells しゃ as a unit, so its
    // three letters share 0 to 2; the first k stands for っ (2 to 3), and "ko" for こ (3 to 4).
    const size_t want[][2] = {{0, 2}, {0, 2}, {0, 2}, {2, 3}, {3, 4}, {3, 4}};
    for (size_t i = 0; i < 6; i++) {
        // 9 lies outside the four kana, so a position the call did not fill in cannot pass for a
        // right one.
        size_t b = 9, e = 9;
        ASSERT_EQ(tc_romaji_span(mt.m, i, &b, &e), TC_OK);
        EXPECT_EQ(b, want[i][0]) << i;
        EXPECT_EQ(e, want[i][1]) << i;
    }
    // "shakko" has the letters 0 to 5, so 6 is the first index past the end.
    EXPECT_EQ(tc_romaji_span(mt.m, 6, nullptr, nullptr), TC_ERR_ARGUMENT);

    /* Taking the split spelling moves the typed letters' spans to し. */
    ASSERT_EQ(first_rejected(mt, "si"), -1);
    EXPECT_EQ(mt.shown(), "si|xyakko");
    size_t b = 9, e = 9;
    tc_romaji_span(mt.m, 0, &b, &e);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(e, 1u);
    // Letter 2 is the 'x' of "xya", which now spells ゃ alone, hence the range 1 to 2. Before the
    // split the same index shared the range of both kana.
    tc_romaji_span(mt.m, 2, &b, &e);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(e, 2u);
}

TEST(RomajiMatcher, BackKeepsTheGuideAndReopensTheOtherSpellings)
{
    Matcher mt("しんぶん");
    ASSERT_EQ(first_rejected(mt, "sinbunn"), -1);
    ASSERT_EQ(tc_romaji_complete(mt.m), 1);
    EXPECT_EQ(tc_romaji_back(mt.m), 1);
    EXPECT_EQ(tc_romaji_complete(mt.m), 0);
    // Going back moves only the bar. The letter taken back stays in the guide as the next one
    // proposed.
    EXPECT_EQ(mt.shown(), "sinbun|n");
    EXPECT_EQ(tc_romaji_accepts(mt.m, 'x'), 0) << "nx does not spell ん";
    // Six letters are typed here, so four steps back leave the two of "si".
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(tc_romaji_back(mt.m), 1);
    EXPECT_EQ(mt.shown(), "si|nbunn");
    EXPECT_EQ(tc_romaji_accepts(mt.m, 'n'), 1);
    EXPECT_EQ(tc_romaji_back(mt.m), 1);
    // The guide still proposes the 'i' that was typed before, not the "hi" of the Hepburn spelling
    // it started with.
    EXPECT_EQ(mt.shown(), "s|inbunn");
    EXPECT_EQ(tc_romaji_key(mt.m, 'h'), 1);
    EXPECT_EQ(mt.shown(), "sh|inbunn") << "the old spelling is open again";
    EXPECT_EQ(tc_romaji_back(mt.m), 1);
    EXPECT_EQ(tc_romaji_back(mt.m), 1);
    EXPECT_EQ(tc_romaji_back(mt.m), 0) << "nothing typed";
    EXPECT_EQ(tc_romaji_typed(mt.m), 0u);
}

TEST(RomajiMatcher, RefusesWhatHasNoSpelling)
{
    // A non-null value that is never dereferenced. Only because of it does the null check after
    // the first call show that a refusal clears the output pointer.
    tc_romaji *m = reinterpret_cast<tc_romaji *>(1);
    const std::vector<uint32_t> kanji = cps_of("漢字");
    const std::vector<uint32_t> kana = cps_of("かな");
    EXPECT_EQ(tc_romaji_new(kanji.data(), kanji.size(), TC_ROMAJI_HEPBURN, &m), TC_ERR_ARGUMENT);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(tc_romaji_new(kana.data(), 0, TC_ROMAJI_HEPBURN, &m), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_new(nullptr, 2, TC_ROMAJI_HEPBURN, &m), TC_ERR_ARGUMENT);
    // The builder refuses a style number it does not know, whereas tc_romaji_style_name falls back
    // to "hepburn" for one.
    EXPECT_EQ(tc_romaji_new(kana.data(), kana.size(), 2, &m), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_new(kana.data(), kana.size(), TC_ROMAJI_HEPBURN, nullptr), TC_ERR_ARGUMENT);
    // With a null matcher the functions answer as if there were nothing to type: no guide, no key
    // accepted, nothing to take back, not complete.
    EXPECT_EQ(tc_romaji_guide(nullptr, nullptr), nullptr);
    EXPECT_EQ(tc_romaji_key(nullptr, 'a'), 0);
    EXPECT_EQ(tc_romaji_accepts(nullptr, 'a'), 0);
    EXPECT_EQ(tc_romaji_back(nullptr), 0);
    EXPECT_EQ(tc_romaji_complete(nullptr), 0);
    tc_romaji_free(nullptr);

    Matcher mt("かな");
    // 0x304B is か, the first character of this very exercise. Even so it is no key, because the
    // matcher wants the letters that spell it.
    EXPECT_EQ(tc_romaji_key(mt.m, 0x304B), 0) << "keys are ASCII";
    EXPECT_EQ(tc_romaji_key(mt.m, 0), 0);
}

TEST(RomajiTypeable, TheCharactersWithASpelling)
{
    struct Row {
        const char *text;
        int typeable;
    };
    // A single character without a spelling makes the whole text untypeable, as the tab after かな
    // shows. Some rows sit just past the end of a range: 0x7F follows '~', and ヷ follows ヶ.
    const Row rows[] = {
        {"ひらがなカタカナ", 1},
        {"ヴヵヶゔゕゖゐゑヰヱ", 1},
        {"ー。、・「」～〜", 1},
        {"ABC xyz ~!", 1},
        {"　ＡＺ！～", 1},
        {"漢字", 0},
        {"かな\t", 0},
        {"ﾊﾝｶｸ", 0},
        {"ヷ", 0},
        {"ゝ", 0},
        {"\x7f", 0},
        {"é", 0},
    };
    for (const Row &r : rows) {
        const std::vector<uint32_t> cps = cps_of(r.text);
        EXPECT_EQ(tc_romaji_typeable(cps.data(), cps.size()), r.typeable) << r.text;
    }
    EXPECT_EQ(tc_romaji_typeable(nullptr, 0), 0);
    const uint32_t a = 'a';
    // The pointer is valid here, so it is the zero length alone that gives 0: an empty text does
    // not count as typeable.
    EXPECT_EQ(tc_romaji_typeable(&a, 0), 0);

    /* Every hiragana and katakana of the typeable ranges has a spelling. */
    for (uint32_t c = 0x3041; c <= 0x3096; c++) {
        // Katakana sit 0x60 above their hiragana in Unicode: ぁ 0x3041 becomes ァ 0x30A1, and the
        // last one, ゖ 0x3096, becomes ヶ 0x30F6.
        const uint32_t kata = c + 0x60;
        tc_romaji *m = nullptr;
        EXPECT_EQ(tc_romaji_new(&c, 1, TC_ROMAJI_HEPBURN, &m), TC_OK) << std::hex << c;
        size_t n = 0;
        tc_romaji_guide(m, &n);
        EXPECT_GT(n, 0u) << std::hex << c;
        tc_romaji_free(m);
        // For katakana only the typeable answer is checked; the matcher is built just for the
        // hiragana.
        EXPECT_EQ(tc_romaji_typeable(&kata, 1), 1) << std::hex << kata;
    }
}

TEST(RomajiStyle, SettingNames)
{
    EXPECT_STREQ(tc_romaji_style_name(TC_ROMAJI_HEPBURN), "hepburn");
    EXPECT_STREQ(tc_romaji_style_name(TC_ROMAJI_KUNREI), "kunrei");
    // An unknown number gets the name of the Hepburn style rather than null, so the result can be
    // used as a string.
    EXPECT_STREQ(tc_romaji_style_name(7), "hepburn");
    EXPECT_EQ(tc_romaji_style_from_name("kunrei"), TC_ROMAJI_KUNREI);
    EXPECT_EQ(tc_romaji_style_from_name("hepburn"), TC_ROMAJI_HEPBURN);
    // Names are compared with case, so "Kunrei" counts as unknown and falls back to Hepburn, as
    // null does.
    EXPECT_EQ(tc_romaji_style_from_name("Kunrei"), TC_ROMAJI_HEPBURN);
    EXPECT_EQ(tc_romaji_style_from_name(nullptr), TC_ROMAJI_HEPBURN);
}

class RomajiOutOfMemory : public ::testing::Test
{
  protected:
    // The failure is set through a free function and is not tied to the test object, so one still
    // pending could hit a later test in the same process.
    void TearDown() override { tc::mem_fail_after(0); }
};

TEST_F(RomajiOutOfMemory, BuildingFailsCleanlyAtEveryAllocation)
{
    const std::vector<uint32_t> cps = cps_of("しんぶんをよみます");
    int failures = 0;
    // Fails the first allocation, then the second, and so on, until a build gets through without
    // meeting the failure. Each earlier round must report TC_ERR_MEMORY and hand back no matcher.
    for (long n = 1; n < 64; n++) {
        // Starts as non-null in every round, so the null check below proves that the failed call
        // reset it.
        tc_romaji *m = reinterpret_cast<tc_romaji *>(1);
        tc::mem_fail_after(n);
        const int st = tc_romaji_new(cps.data(), cps.size(), TC_ROMAJI_HEPBURN, &m);
        // Switched off right after the call, so only the build itself runs with a failure pending.
        tc::mem_fail_after(0);
        if (st == TC_OK) {
            ASSERT_NE(m, nullptr);
            tc_romaji_free(m);
            break;
        }
        EXPECT_EQ(st, TC_ERR_MEMORY) << n;
        EXPECT_EQ(m, nullptr) << n;
        failures++;
    }
    // Requires at least six failed rounds. Without it the test could pass even if the failures
    // hardly ever reached the build.
    EXPECT_GT(failures, 5);
}

TEST_F(RomajiOutOfMemory, AKeyThatCannotBeStoredChangesNothing)
{
    /* Many keys fill the first block of states; the key that needs more
     * room fails with -1 and leaves the matcher as it was. */
    const std::string text(100, 'a');
    // Built before any failure is set, so the only allocations at risk are those made while
    // typing.
    Matcher mt(text);
    size_t typed = 0;
    for (; typed < text.size(); typed++) {
        // Set anew for each key, so whichever key first needs memory is the one that fails. A key
        // that fits in the room already there allocates nothing and returns 1.
        tc::mem_fail_after(1);
        const int r = tc_romaji_key(mt.m, 'a');
        tc::mem_fail_after(0);
        if (r == -1)
            break;
        ASSERT_EQ(r, 1);
    }
    // Had all 100 keys gone through, no key would have met a failure and the checks below would
    // prove nothing.
    ASSERT_LT(typed, text.size()) << "the state array never grew";
    EXPECT_EQ(tc_romaji_typed(mt.m), typed);
    EXPECT_EQ(mt.guide(), text);
    // The rest begins with the very key that failed, which must now be accepted. If the key at
    // index 40 failed, 40 letters are typed and the remaining 60 are sent here.
    EXPECT_EQ(first_rejected(mt, text.substr(typed)), -1);
    EXPECT_EQ(tc_romaji_complete(mt.m), 1);
}

} // namespace
