// Loading exercise files: line rules, ids and versions, files larger than
// the first read buffer, and failures that leave the set empty.
#include "tappora.h"
#include "tc_alloc.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using namespace std::string_literals;

// The three bytes of the UTF-8 byte order mark. The load cases below expect the complete mark to
// be skipped at the start of the input, while its first two bytes alone stay part of the text.
const std::string kBom = "\xEF\xBB\xBF";

// One exercise as the loader should report it. A note of nullopt means the loaded pointer must be
// null, which is different from an empty string; a line number counts from 1 and includes skipped
// lines.
struct Expected {
    std::string text; // exact bytes, may hold a zero byte
    std::optional<std::string> note;
    uint32_t line;
};

/* Checks every field of every exercise against the expectation; the code
 * points and the id are derived from the exact text bytes. */
void expect_items(const tc_problemset &set, const std::vector<Expected> &want)
{
    // Stops here on a wrong count, because the loop indexes set.items by the expected size. ASSERT
    // returns from this helper only, so the calling test goes on and still frees the set.
    ASSERT_EQ(set.count, want.size());
    for (size_t i = 0; i < want.size(); i++) {
        const tc_problem &p = set.items[i];
        const Expected &w = want[i];
        SCOPED_TRACE("exercise " + std::to_string(i));
        // The length comes from the expectation and not from a search for the terminator, so
        // "a\0b" is compared as three characters. The next line then checks the terminator that
        // follows the text.
        EXPECT_EQ(std::string(p.text, w.text.size()), w.text);
        EXPECT_EQ(p.text[w.text.size()], '\0');
        EXPECT_EQ(std::vector<uint32_t>(p.cps, p.cps + p.cp_count), cps_of(w.text));
        // The id is taken over the text bytes alone; neither the note nor the line number goes
        // into it.
        EXPECT_EQ(p.id, tc_problem_id(w.text.data(), w.text.size()));
        EXPECT_EQ(p.line, w.line);
        if (w.note) {
            ASSERT_NE(p.note, nullptr);
            EXPECT_EQ(std::string(p.note), *w.note);
        } else {
            EXPECT_EQ(p.note, nullptr);
        }
    }
}

// The raw input of one load, the status it must return and the exercises it must give. Rows with
// an error status leave items empty.
struct LoadCase {
    const char *name;
    std::string bytes;
    int status;
    std::vector<Expected> items;
};

// GoogleTest finds this overload through the namespace of LoadCase, so it has to stay beside the
// type. A failing row is then reported by its name instead of a dump of its bytes.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class LoadBuffer : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(LoadBuffer, GivesExactExercises)
{
    const LoadCase &c = GetParam();
    tc_problemset set;
    ASSERT_EQ(tc_problemset_load_buffer(&set, c.bytes.data(), c.bytes.size()), c.status);
    // The version covers the whole input, including the mark and the line breaks, and is expected
    // even when the load returns TC_ERR_EMPTY.
    EXPECT_EQ(set.version, tc_problem_id(c.bytes.data(), c.bytes.size()));
    if (c.status != TC_OK) {
        EXPECT_EQ(set.items, nullptr);
        EXPECT_EQ(set.count, 0u);
    }
    // Runs for error rows as well: their empty list demands a count of 0, and the free below must
    // then accept a set that holds nothing.
    expect_items(set, c.items);
    tc_problemset_free(&set);
}

// One row per case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadBuffer,
    ::testing::Values(
        LoadCase{"bom_lf_and_crlf",
                 kBom + "cat\ndog\tan animal\r\n",
                 TC_OK,
                 {{"cat", {}, 1}, {"dog", "an animal", 2}}},
        LoadCase{"empty", "", TC_ERR_EMPTY, {}},
        LoadCase{"only_bom", kBom, TC_ERR_EMPTY, {}},
        LoadCase{"only_line_breaks", "\n\r\n\n\r\n", TC_ERR_EMPTY, {}},
        LoadCase{"only_tab_lines", "\tnote\n\t\n\tx", TC_ERR_EMPTY, {}},
        LoadCase{"note_keeps_later_tabs", "a\tb\tc", TC_OK, {{"a", "b\tc", 1}}},
        LoadCase{"tab_at_end_gives_no_note", "a\t\n", TC_OK, {{"a", {}, 1}}},
        LoadCase{"skipped_lines_count", "\tx\n\n\r\ny\n", TC_OK, {{"y", {}, 4}}},
        LoadCase{"bom_is_not_a_line", kBom + "\nx", TC_OK, {{"x", {}, 2}}},
        LoadCase{"last_line_without_lf_loses_cr", "x\ny\r", TC_OK, {{"x", {}, 1}, {"y", {}, 2}}},
        LoadCase{"only_one_cr_removed", "a\r\r\n", TC_OK, {{"a\r", {}, 1}}},
        LoadCase{"lone_cr_is_text", "a\rb\n", TC_OK, {{"a\rb", {}, 1}}},
        LoadCase{"cr_before_lf_after_note", "a\tn\r\n", TC_OK, {{"a", "n", 1}}},
        LoadCase{"partial_bom_is_text", "\xEF\xBB" "ab\n", TC_OK, {{"\xEF\xBB" "ab", {}, 1}}},
        LoadCase{"spaces_belong_to_text", "  hello  \n \n", TC_OK,
                 {{"  hello  ", {}, 1}, {" ", {}, 2}}},
        LoadCase{"duplicates_kept", "a\na\n", TC_OK, {{"a", {}, 1}, {"a", {}, 2}}},
        LoadCase{"malformed_utf8_kept", "\xC3\x28\t\xFF\n", TC_OK, {{"\xC3\x28", "\xFF", 1}}},
        LoadCase{"stray_continuation_bytes", "\x80\xBF" "a\x80\x80\x80\x80\x80\n", TC_OK,
                 {{"\x80\xBF" "a\x80\x80\x80\x80\x80", {}, 1}}},
        LoadCase{"cr_before_tab_is_text", "a\r\tb\n\r\tc\n", TC_OK,
                 {{"a\r", "b", 1}, {"\r", "c", 2}}},
        LoadCase{"note_loses_final_cr", "a\tb\r\nc\t\r\nd\te\r", TC_OK,
                 {{"a", "b", 1}, {"c", {}, 2}, {"d", "e", 3}}},
        LoadCase{"zero_byte_is_a_character", "a\0b\n"s, TC_OK, {{"a\0b"s, {}, 1}}},
        LoadCase{"japanese", "漢字\tかんじ\n", TC_OK, {{"漢字", "かんじ", 1}}}));
// clang-format on

TEST(LoadBufferFacts, CodePointsAndIdsFollowTheTextBytes)
{
    tc_problemset set;
    const std::string text = "  hello  \n";
    ASSERT_EQ(tc_problemset_load_buffer(&set, text.data(), text.size()), TC_OK);
    // Spaces belong to the text, so two before, five letters and two after give 9; the LF is not
    // counted.
    EXPECT_EQ(set.items[0].cp_count, 9u);
    tc_problemset_free(&set);

    ASSERT_EQ(tc_problemset_load_buffer(&set, "a\n", 2), TC_OK);
    // A literal value pins the id of the one-byte text "a". Comparing with tc_problem_id alone
    // would not notice a change in that function, since both sides would move together.
    EXPECT_EQ(set.items[0].id, 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(set.version, tc_problem_id("a\n", 2));
    // The version is computed from the two bytes "a\n" and the id from "a", so even a file with a
    // single exercise has two different values.
    EXPECT_NE(set.version, set.items[0].id);
    tc_problemset_free(&set);

    // The literal is split because c is a hexadecimal digit: written together, \xBBc would be read
    // as one escape.
    const std::string partial = "\xEF\xBB"
                                "c";
    ASSERT_EQ(tc_problemset_load_buffer(&set, partial.data(), partial.size()), TC_OK);
    // Both bytes of the cut mark become a U+FFFD of their own, not one for the pair, so three
    // bytes give three code points. The row partial_bom_is_text holds the loader to the same
    // decoding.
    EXPECT_EQ(cps_of(partial), (std::vector<uint32_t>{0xFFFD, 0xFFFD, 'c'}));
    tc_problemset_free(&set);
}

TEST(LoadBufferFacts, VersionChangesWithAnyByteButIdsOnlyWithTheirText)
{
    // Against a, b differs in its line ends and c in one note byte. Both must change the version,
    // while the texts cat and dog, and so their ids, stay the same.
    const std::string a = "cat\tnote\ndog\n", b = "cat\tnote\r\ndog\r\n", c = "cat\tnote!\ndog\n";
    tc_problemset sa, sb, sc;
    ASSERT_EQ(tc_problemset_load_buffer(&sa, a.data(), a.size()), TC_OK);
    ASSERT_EQ(tc_problemset_load_buffer(&sb, b.data(), b.size()), TC_OK);
    ASSERT_EQ(tc_problemset_load_buffer(&sc, c.data(), c.size()), TC_OK);
    EXPECT_NE(sa.version, sb.version);
    EXPECT_NE(sa.version, sc.version);
    for (const tc_problemset *s : {&sb, &sc}) {
        ASSERT_EQ(s->count, 2u);
        EXPECT_EQ(s->items[0].id, sa.items[0].id);
        EXPECT_EQ(s->items[1].id, sa.items[1].id);
    }
    tc_problemset_free(&sa);
    tc_problemset_free(&sb);
    tc_problemset_free(&sc);
}

TEST(LoadBufferFacts, ArgumentsAndFree)
{
    EXPECT_EQ(tc_problemset_load_buffer(nullptr, "a", 1), TC_ERR_ARGUMENT);

    tc_problemset set;
    // The pointer leads to the stack, so a load that freed the old contents would crash. Loading
    // overwrites the fields, which means a set still holding exercises has to be freed before it
    // is used again.
    set.items = reinterpret_cast<tc_problem *>(&set); // garbage the call must not keep
    set.count = 7;
    EXPECT_EQ(tc_problemset_load_buffer(&set, nullptr, 3), TC_ERR_ARGUMENT);
    EXPECT_EQ(set.items, nullptr);
    EXPECT_EQ(set.count, 0u);

    // A null pointer with length 0 counts as empty input, while the same pointer with length 3
    // above is an argument error. The version is still set, to the fixed value for zero bytes.
    EXPECT_EQ(tc_problemset_load_buffer(&set, nullptr, 0), TC_ERR_EMPTY);
    EXPECT_EQ(set.version, 0xcbf29ce484222325ull);

    tc_problemset_free(nullptr);
    ASSERT_EQ(tc_problemset_load_buffer(&set, "x\ny", 3), TC_OK);
    tc_problemset_free(&set);
    EXPECT_EQ(set.items, nullptr);
    EXPECT_EQ(set.count, 0u);
    tc_problemset_free(&set); // a freed set may be freed again
}

/* Many exercises, so the array grows several times, a third with notes. */
std::string many_lines(size_t n)
{
    // Line i holds the number i, with a note when i divides by 3, and ends in CRLF when i is odd:
    // "練習 0", TAB, "note 0", LF, then "練習 1", CRLF. No line is blank, so exercise i stands on line
    // i + 1.
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += "練習 " + std::to_string(i);
        if (i % 3 == 0)
            s += "\tnote " + std::to_string(i);
        s += i % 2 ? "\r\n" : "\n";
    }
    return s;
}

TEST(LoadBufferFacts, GrowsPastTheFirstCapacity)
{
    const std::string text = many_lines(1000);
    tc_problemset set;
    ASSERT_EQ(tc_problemset_load_buffer(&set, text.data(), text.size()), TC_OK);
    ASSERT_EQ(set.count, 1000u);
    // Looks at both ends and at the neighbours of index 64, where entries lost or shifted while
    // the array grows would show a wrong number in the text.
    for (size_t i : {0u, 63u, 64u, 65u, 999u}) {
        EXPECT_EQ(std::string(set.items[i].text), "練習 " + std::to_string(i));
        EXPECT_EQ(set.items[i].line, i + 1);
        EXPECT_EQ(set.items[i].note != nullptr, i % 3 == 0);
    }
    tc_problemset_free(&set);
}

/* Every allocation in turn fails: the set's one block gives status 2 with
 * an empty set and the version kept, and (under the sanitizers) leaks
 * nothing; when only shrinking the block fails, the larger block keeps
 * everything loaded. */
TEST(LoadBufferFacts, EveryAllocationFailureLeavesTheSetEmpty)
{
    // The last line's stray continuation bytes decode to one code point
    // each.
    const std::string text = many_lines(130) + "\x80\x80z\n";
    const uint64_t version = tc_problem_id(text.data(), text.size());
    long n = 1;
    for (;; n++) {
        tc_problemset set;
        // Makes the n-th allocation from here on fail. The call with 0 after the load switches
        // this off again before the results are checked.
        tc::mem_fail_after(n);
        int st = tc_problemset_load_buffer(&set, text.data(), text.size());
        tc::mem_fail_after(0);
        EXPECT_EQ(set.version, version);
        // The first run that succeeds ends the loop and leaves n at its number. It holds 130
        // generated lines plus the last one, whose bytes 80 80 z give three code points; index 129
        // divides by 3 and so has a note.
        if (st == TC_OK) {
            ASSERT_EQ(set.count, 131u);
            EXPECT_EQ(set.items[130].cp_count, 3u);
            EXPECT_EQ(set.items[130].cps[0], 0xFFFDu);
            EXPECT_EQ(std::string(set.items[129].text), "練習 129");
            EXPECT_EQ(std::string(set.items[129].note), "note 129");
            tc_problemset_free(&set);
            break;
        }
        // Any status other than success or TC_ERR_MEMORY ends the test, so the loop cannot go
        // round on an unexpected error. The failed set owns nothing and needs no free.
        ASSERT_EQ(st, TC_ERR_MEMORY) << "allocation " << n;
        EXPECT_EQ(set.items, nullptr);
        EXPECT_EQ(set.count, 0u);
    }
    // The block, then shrinking it: the second run failed the shrink and
    // still loaded everything.
    EXPECT_EQ(n, 2);
}

// Gives every test a fresh temporary directory, which TearDown removes with its contents even when
// an assertion has failed.
class LoadFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string; afterwards it holds the name of the directory created.
        std::string tmpl = (fs::temp_directory_path() / "tappora-load-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string &name, const std::string &bytes)
    {
        std::string path = (dir / name).string();
        // Binary mode keeps CR and LF as given. The temporary stream is closed at the end of this
        // statement, so the bytes are written before the path is returned; an existing file of
        // that name is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir;
};

/* Sizes around the first read buffer (65536 bytes) and its doublings: the
 * file form must give exactly what the buffer form gives. */
TEST_F(LoadFile, SameAsBufferAcrossReadBufferSizes)
{
    const std::string body = many_lines(40000);
    for (size_t size : {size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{131072},
                        size_t{300001}, body.size()}) {
        SCOPED_TRACE("size " + std::to_string(size));
        // The cut may fall inside a character or between CR and LF, and the closing z still gives
        // a last line with text and no LF. Size 1 leaves just the mark and z; at body.size() the
        // final LF is dropped, so the last note becomes "note 39999", CR, z.
        const std::string bytes = kBom + body.substr(0, size - 1) + "z";
        const std::string path = write("f.txt", bytes);
        tc_problemset from_file, from_buffer;
        ASSERT_EQ(tc_problemset_load_file(&from_file, path.c_str()), TC_OK);
        ASSERT_EQ(tc_problemset_load_buffer(&from_buffer, bytes.data(), bytes.size()), TC_OK);
        EXPECT_EQ(from_file.version, tc_problem_id(bytes.data(), bytes.size()));
        ASSERT_EQ(from_file.count, from_buffer.count);
        for (size_t i = 0; i < from_file.count; i++) {
            // Fatal checks, so the first difference ends the test instead of reporting thousands
            // of exercises.
            ASSERT_EQ(from_file.items[i].id, from_buffer.items[i].id);
            ASSERT_EQ(from_file.items[i].line, from_buffer.items[i].line);
            ASSERT_STREQ(from_file.items[i].text, from_buffer.items[i].text);
            // ASSERT_STREQ takes two null pointers as equal and a null against a string as
            // different, so missing notes are compared too.
            ASSERT_STREQ(from_file.items[i].note, from_buffer.items[i].note);
        }
        tc_problemset_free(&from_file);
        tc_problemset_free(&from_buffer);
    }
}

TEST_F(LoadFile, FailuresLeaveTheSetEmpty)
{
    tc_problemset set;
    EXPECT_EQ(tc_problemset_load_file(nullptr, "x"), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_problemset_load_file(&set, nullptr), TC_ERR_ARGUMENT);

    // The initialisers call write, so the empty and mark-only files exist before the loop starts,
    // while missing.txt is never created.
    struct {
        const char *name;
        std::string path;
        int status;
    } cases[] = {
        {"missing", (dir / "missing.txt").string(), TC_ERR_FILE},
        {"folder", dir.string(), TC_ERR_FILE}, // opens, but reading fails
        {"empty", write("empty.txt", ""), TC_ERR_EMPTY},
        {"only_bom", write("bom.txt", kBom), TC_ERR_EMPTY},
    };
    // One set serves every case without a free in between, which works because a failed load
    // leaves no block behind.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tc_problemset_load_file(&set, c.path.c_str()), c.status);
        EXPECT_EQ(set.items, nullptr);
        EXPECT_EQ(set.count, 0u);
    }
}

TEST_F(LoadFile, AllocationFailuresWhileReading)
{
    const std::string path = write("big.txt", many_lines(20000)); // several read buffers
    // The text is about 328,000 bytes, so a buffer that starts at 65536 and doubles reaches its
    // fourth size, 524288, before it holds everything. Failing any of these four must fail the
    // load, unlike a failed shrink of a loaded set.
    for (long n = 1; n <= 4; n++) {
        tc_problemset set;
        tc::mem_fail_after(n);
        int st = tc_problemset_load_file(&set, path.c_str());
        tc::mem_fail_after(0);
        EXPECT_EQ(st, TC_ERR_MEMORY) << "allocation " << n;
        EXPECT_EQ(set.items, nullptr);
        EXPECT_EQ(set.count, 0u);
    }
}

} // namespace

namespace
{

/* The first exercise line longer than the cap is named by its line number
 * (blank lines count); a line of exactly the cap, text and note together,
 * is not refused. */
TEST(LoadBufferFacts, TheFirstLineOverTheCapIsNamed)
{
    const size_t cap = TC_PROBLEM_MAX_LINE_BYTES;
    const std::string at_cap_text(cap, 'a'), note_half(cap / 2, 'n');
    // An expected line of 0 means that no line is too long. The TAB counts towards the length:
    // (cap - 1 - half) + 1 + half is exactly the cap, while (cap - half) + 1 + half is one over
    // although the text alone is below it.
    struct Case {
        const char *name;
        std::string bytes;
        uint32_t line;
    } cases[] = {
        {"short lines", "a\nb\tnote\n", 0},
        {"a text at the cap", "x\n" + at_cap_text + "\n", 0},
        {"text, TAB and note at the cap",
         std::string(cap - 1 - note_half.size(), 't') + "\t" + note_half + "\n", 0},
        {"a text one over", "x\n\n" + at_cap_text + "b\nshort\n", 3},
        {"a note making it one over",
         "x\n" + std::string(cap - note_half.size(), 't') + "\t" + note_half + "\n", 2},
        {"the first of two", std::string(cap + 1, 'a') + "\n" + std::string(cap + 9, 'b'), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tc_problemset set;
        // A line over the cap does not make the load fail; tc_problemset_long_line reports it
        // afterwards from the loaded set.
        ASSERT_EQ(tc_problemset_load_buffer(&set, c.bytes.data(), c.bytes.size()), TC_OK);
        EXPECT_EQ(tc_problemset_long_line(&set), c.line);
        tc_problemset_free(&set);
    }
    // A null set gives 0, the same answer as a set without a long line.
    EXPECT_EQ(tc_problemset_long_line(nullptr), 0u);
}

} // namespace
