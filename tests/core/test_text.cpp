// UTF-8 codec, exercise ids and the file helpers.
#include "tappora.h"
#include "tc_text_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Calls the decoder twice: a null buffer with capacity 0 only counts, then a buffer of exactly
// that size is filled. The second call has to return the same count, so a decoder that counts and
// writes by different rules fails here.
std::vector<uint32_t> decode(const std::string &bytes)
{
    size_t n = tc_utf8_decode(bytes.data(), bytes.size(), nullptr, 0);
    std::vector<uint32_t> out(n);
    EXPECT_EQ(tc_utf8_decode(bytes.data(), bytes.size(), out.data(), out.size()), n);
    return out;
}

// U+FFFD, the replacement character, which the decoder gives for malformed input.
constexpr uint32_t R = 0xFFFD;

// The name also becomes the suffix of the generated test's name, so it must be unique and hold
// only letters, digits and underscores. The bytes are a std::string so that a case can contain a
// zero byte, given an explicit length.
struct DecodeCase {
    const char *name;
    std::string bytes;
    std::vector<uint32_t> cps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodeCase. Without it a failure would print the raw, often malformed, bytes.
void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class Decode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Decode, GivesExactCodePoints)
{
    EXPECT_EQ(decode(GetParam().bytes), GetParam().cps);
}

// How many U+FFFD a malformed piece gives depends on its shape. A sequence with all its
// continuation bytes but a forbidden value (overlong, surrogate, above U+10FFFF, lead F7) gives
// one for the whole: ED A0 80 is one. A sequence cut short gives one for each byte, so E3 81 is
// two, and the byte that broke it is read afresh: E3 41 gives U+FFFD and then 'A'. F8 and a stray
// continuation byte count singly. The literal for ff_byte is split because "\xFFa" would be read
// as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decode,
    ::testing::Values(DecodeCase{"ascii", "abc", {'a', 'b', 'c'}},
                      DecodeCase{"long_ascii_run",
                                 "0123456789abcdefXYZ",
                                 {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c',
                                  'd', 'e', 'f', 'X', 'Y', 'Z'}},
                      DecodeCase{"japanese", "\xE3\x81\x82\xE6\xBC\xA2", {0x3042, 0x6F22}},
                      DecodeCase{"two_byte", "\xC3\xA9", {0xE9}},
                      DecodeCase{"four_byte", "\xF0\x9F\x98\x80", {0x1F600}},
                      DecodeCase{"largest_scalar", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
                      DecodeCase{"truncated_at_end", "\xE3", {R}},
                      DecodeCase{"truncated_two_of_three", "a\xE3\x81", {'a', R, R}},
                      DecodeCase{"bad_continuation_reexamined", "\xE3\x41", {R, 'A'}},
                      DecodeCase{
                          "bad_continuation_is_lead", "\xE3\x81\xE3\x81\x82", {R, R, 0x3042}},
                      DecodeCase{"overlong_two", "\xC0\xAF", {R}},
                      DecodeCase{"overlong_three", "\xE0\x80\xAF", {R}},
                      DecodeCase{"overlong_four", "\xF0\x8F\xBF\xBF", {R}},
                      DecodeCase{"surrogate", "\xED\xA0\x80", {R}},
                      DecodeCase{"last_surrogate", "\xED\xBF\xBF", {R}},
                      DecodeCase{"above_max", "\xF4\x90\x80\x80", {R}},
                      DecodeCase{"f5_to_f7_lead_well_formed", "\xF7\xBF\xBF\xBF", {R}},
                      DecodeCase{"f8_lead", "\xF8\x88\x80", {R, R, R}},
                      DecodeCase{"ff_byte",
                                 "\xFF"
                                 "a",
                                 {R, 'a'}},
                      DecodeCase{"stray_continuation", "\x80\xBF", {R, R}},
                      DecodeCase{"zero_byte_inside", std::string("a\0b", 3), {'a', 0, 'b'}},
                      DecodeCase{"malformed_inside_ascii_run",
                                 "abcdefg\xC3hijklmnop",
                                 {'a', 'b', 'c', 'd', 'e', 'f', 'g', R, 'h', 'i', 'j', 'k', 'l',
                                  'm', 'n', 'o', 'p'}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Decode, CapacityLimitsWritesNotTheCount)
{
    // The sevens mark untouched slots: with capacity 2, out[2] must keep its 7 while the count
    // returned is still 3.
    uint32_t out[4] = {7, 7, 7, 7};
    EXPECT_EQ(tc_utf8_decode("abc", 3, out, 2), 3u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');
    EXPECT_EQ(out[2], 7u);

    // The same inside the eight-byte fast path.
    uint32_t big[20];
    std::fill(std::begin(big), std::end(big), 7u);
    // Capacity 11 ends inside the second group of eight: 'a' to 'h' fit whole, then just 'i', 'j'
    // and 'k' may be written. Index 11 is the first slot past the limit.
    EXPECT_EQ(tc_utf8_decode("abcdefghijklmnop", 16, big, 11), 16u);
    EXPECT_EQ(big[10], 'k');
    EXPECT_EQ(big[11], 7u);
}

TEST(Decode, NullAndEmptyGiveZero)
{
    uint32_t out[1];
    EXPECT_EQ(tc_utf8_decode(nullptr, 5, out, 1), 0u);
    EXPECT_EQ(tc_utf8_decode("a", 0, out, 1), 0u);
    // With no output buffer the capacity is ignored and the call just counts, which decode() above
    // relies on.
    EXPECT_EQ(tc_utf8_decode("abc", 3, nullptr, 100), 3u);
}

TEST(Encode, ShortestFormsAndReplacement)
{
    // The cases sit on both sides of each change of length: 7F/80, 7FF/800 and FFFF/10000.
    // Surrogates and values above 10FFFF come out as the three bytes of U+FFFD.
    struct Case {
        uint32_t cp;
        std::string bytes;
    } cases[] = {
        {'A', "A"},
        {0, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x3042, "\xE3\x81\x82"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const auto &c : cases) {
        char out[4] = {};
        size_t n = tc_utf8_encode(c.cp, out);
        // The encoder's result is taken by its returned length, not as a C string; code point 0
        // must give one zero byte, not an empty string.
        EXPECT_EQ(std::string(out, n), c.bytes) << std::hex << c.cp;
    }
}

TEST(Encode, RoundTripsEveryScalarValue)
{
    for (uint32_t cp = 0; cp <= 0x10FFFF; cp++) {
        // Surrogates are no scalar values and encode as U+FFFD, so they could not come back as
        // themselves.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        char buf[4];
        size_t n = tc_utf8_encode(cp, buf);
        uint32_t back = 0;
        // ASSERT stops at the first mismatch, where EXPECT could report over a million.
        ASSERT_EQ(tc_utf8_decode(buf, n, &back, 1), 1u) << cp;
        ASSERT_EQ(back, cp);
    }
}

// The one fold of typed and expected text: katakana to hiragana and
// full-width ASCII to ASCII at both ends of each range, nothing else.
TEST(Fold, KatakanaAndFullWidthOnly)
{
    // Katakana move down by 0x60 (30AB to 304B) and full-width ASCII by 0xFEE0 (FF21 to 41). 30A0
    // and FF5F lie directly outside the ranges, so a bound that is off by one there shows up.
    struct Case {
        const char *name;
        uint32_t cp, folded;
    } cases[] = {
        {"small a (first katakana)", 0x30A1, 0x3041},
        {"ka", 0x30AB, 0x304B},
        {"small ke (last katakana)", 0x30F6, 0x3096},
        {"vu", 0x30F4, 0x3094},
        {"full-width !", 0xFF01, '!'},
        {"full-width A", 0xFF21, 'A'},
        {"full-width ~", 0xFF5E, '~'},
        {"hiragana stays", 0x3042, 0x3042},
        {"ASCII stays", 'a', 'a'},
        {"long vowel mark stays", 0x30FC, 0x30FC},
        {"katakana middle dot stays", 0x30FB, 0x30FB},
        {"ideographic space stays", 0x3000, 0x3000},
        {"before the katakana", 0x30A0, 0x30A0},
        {"after full-width ASCII", 0xFF5F, 0xFF5F},
        {"kanji stays", 0x65B0, 0x65B0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tc_text_fold(c.cp), c.folded) << c.name;
}

// What a field of an exercise file may hold, by its definition: no LF or
// CR, no TAB unless allowed, and every character (a first byte with the
// continuation bytes after it) decoding to one code point that is U+FFFD
// only as the bytes EF BF BD.
bool valid_by_definition(const std::string &s, bool empty_ok, bool tabs_ok)
{
    if (s.empty())
        return empty_ok;
    for (size_t i = 0; i < s.size();) {
        const unsigned char a = static_cast<unsigned char>(s[i]);
        if ((a == '\t' && !tabs_ok) || a == '\n' || a == '\r')
            return false;
        size_t j = i + 1;
        // An ASCII byte takes no continuation bytes with it; one that follows it starts a group of
        // its own, which decodes to U+FFFD and is refused below.
        while (a >= 0x80 && j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80)
            j++;
        uint32_t cp[8] = {};
        // The length is tested first, which also keeps the result within cp. E3 81 decodes to two
        // code points and is refused here.
        if (j - i > 4 || tc_utf8_decode(s.data() + i, j - i, cp, 8) != 1)
            return false;
        // C0 AF gets this far, since it decodes to a single U+FFFD; comparing the bytes tells it
        // from a real U+FFFD in the text.
        if (cp[0] == 0xFFFD && s.compare(i, j - i, "\xEF\xBF\xBD") != 0)
            return false;
        i = j;
    }
    return true;
}

// Every string of up to three bytes from a set that covers ASCII, the
// forbidden controls, first bytes of each length, continuation bytes and the
// edges of overlong, surrogate and out-of-range forms, alone and after
// seven or eight ASCII letters (where the check goes a word at a time).
TEST(ValidField, AgreesWithItsDefinition)
{
    const unsigned char bytes[] = {'a',  '\t', '\n', '\r', 0x80, 0x9F, 0xA0, 0xBD, 0xBF,
                                   0xC0, 0xC2, 0xE0, 0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF8};
    const size_t k = sizeof bytes;
    for (const std::string prefix : {"", "abcdefg", "abcdefgh"})
        for (size_t len = 0; len <= 3; len++) {
            // 18 to the power of len, at most 5832 strings for each prefix.
            size_t combos = 1;
            for (size_t i = 0; i < len; i++)
                combos *= k;
            for (size_t c = 0; c < combos; c++) {
                std::string s = prefix;
                // Reads c as a number in base 18, lowest digit first, each digit picking a byte:
                // with len 2, c = 19 gives digits 1 and 1, two tabs.
                for (size_t i = 0, v = c; i < len; i++, v /= k)
                    s += static_cast<char>(bytes[v % k]);
                // The same bytes are tried at the end of the text, before ASCII and before a
                // multi-byte character, as a sequence cut off by the end may take another path
                // than one broken by the next byte.
                for (std::string t : {s, s + "xyz", s + "\xE3\x81\x82 abcdefgh"})
                    for (bool tabs_ok : {false, true}) {
                        // Empty text is allowed here because len 0 with no prefix produces it; its
                        // refusal is checked separately after the loops.
                        EXPECT_EQ(tc::valid_utf8_span(t.data(), t.size(), true, tabs_ok),
                                  valid_by_definition(t, true, tabs_ok))
                            << testing::PrintToString(t) << " tabs " << tabs_ok;
                    }
            }
        }
    EXPECT_FALSE(tc::valid_utf8_span("", 0, false, false));
    // Word-sized runs with a forbidden byte at each place.
    for (size_t at = 0; at < 16; at++)
        for (char bad : {'\n', '\r', '\t'}) {
            std::string t(16, 'a');
            t[at] = bad;
            // Only the tab depends on the flag: it passes here and fails in the next check, while
            // LF and CR fail in both.
            EXPECT_EQ(tc::valid_utf8_span(t.data(), t.size(), false, true), bad == '\t') << at;
            EXPECT_FALSE(tc::valid_utf8_span(t.data(), t.size(), false, false)) << at;
        }
}

TEST(ProblemId, Fnv1aValuesAndHexForm)
{
    // With no byte to mix in, the hash is still the 64-bit FNV-1a offset basis.
    EXPECT_EQ(tc_problem_id("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(tc_problem_id("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(tc_problem_id("foobar", 6), 0x85944171f73967e8ull);
    // A zero byte is hashed like any other byte.
    EXPECT_NE(tc_problem_id("a\0", 2), tc_problem_id("a", 1));

    // Sixteen digits and the terminator. Small values are padded with zeros on the left, so the
    // form has one fixed width.
    char hex[17];
    tc_problem_id_hex(0xcbf29ce484222325ull, hex);
    EXPECT_STREQ(hex, "cbf29ce484222325");
    tc_problem_id_hex(255, hex);
    EXPECT_STREQ(hex, "00000000000000ff");
    tc_problem_id_hex(0, hex);
    EXPECT_STREQ(hex, "0000000000000000");
    tc_problem_id_hex(0xFFFFFFFFFFFFFFFFull, hex);
    EXPECT_STREQ(hex, "ffffffffffffffff");
}

TEST(FileHelpers, OpenAndRemoveWithUtf8Path)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("tappora-text-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "練習 ファイル.txt").string();

    FILE *f = tc_fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    // std::filesystem looks the file up on its own, reading the path as UTF-8, so a name mangled
    // by tc_fopen would not be found.
    EXPECT_TRUE(fs::exists(fs::u8path(path)));

    EXPECT_EQ(tc_remove(path.c_str()), 0);
    EXPECT_FALSE(fs::exists(fs::u8path(path)));
    // The file is gone by now, so a second removal must report failure and opening it for reading
    // must give null.
    EXPECT_NE(tc_remove(path.c_str()), 0);
    EXPECT_EQ(tc_fopen(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(tc_fopen(nullptr, "rb"), nullptr);
    fs::remove_all(dir);
}

} // namespace
