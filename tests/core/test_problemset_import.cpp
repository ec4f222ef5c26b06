// Appending and importing exercises: the exact bytes on disk afterwards, the
// counts of added and skipped lines, and targets that must stay untouched.
#include "tappora.h"
#include "tc_alloc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

using namespace std::string_literals;

const std::string kBom = "\xEF\xBB\xBF";

class ImportTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "tappora-import-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = (dir / "mine.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    /* The file's bytes, or nothing when it does not exist. */
    std::optional<std::string> read() const
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    struct Result {
        int status;
        size_t added, skipped;
    };
    Result import(const std::string &text) const
    {
        Result r{-1, 99, 99};
        r.status =
            tc_problemset_import(path.c_str(), text.data(), text.size(), &r.added, &r.skipped);
        return r;
    }

    fs::path dir;
    std::string path;
};

TEST_F(ImportTest, NewFileThenTheSameTextAgain)
{
    const std::string text = "cat\ndog\tan animal\r\n\n  cat  ";
    Result r = import(text);
    EXPECT_EQ(r.status, TC_OK);
    EXPECT_EQ(r.added, 2u);
    EXPECT_EQ(r.skipped, 1u);
    const std::string want = kBom + "cat\ndog\tan animal\n";
    EXPECT_EQ(read(), want);

    r = import(text);
    EXPECT_EQ(r.status, TC_ERR_EMPTY);
    EXPECT_EQ(r.added, 0u);
    EXPECT_EQ(r.skipped, 3u);
    EXPECT_EQ(read(), want);

    // What was written loads back as the same exercises.
    tc_problemset set;
    ASSERT_EQ(tc_problemset_load_file(&set, path.c_str()), TC_OK);
    ASSERT_EQ(set.count, 2u);
    EXPECT_STREQ(set.items[1].text, "dog");
    EXPECT_STREQ(set.items[1].note, "an animal");
    tc_problemset_free(&set);
}

struct LineCase {
    const char *name;
    std::string text;
    std::optional<std::string> file; // lines after the byte order mark; none: not created
    size_t added, skipped;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class ImportLines : public ImportTest, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(ImportLines, IntoNewFile)
{
    const LineCase &c = GetParam();
    Result r = import(c.text);
    EXPECT_EQ(r.status, c.added > 0 ? TC_OK : TC_ERR_EMPTY);
    EXPECT_EQ(r.added, c.added);
    EXPECT_EQ(r.skipped, c.skipped);
    if (c.file)
        EXPECT_EQ(read(), kBom + *c.file);
    else
        EXPECT_FALSE(fs::exists(path));
}

const std::string kIdeo = "\xE3\x80\x80"; // U+3000
const std::string kFffd = "\xEF\xBF\xBD"; // U+FFFD

// One row per case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportLines,
    ::testing::Values(
        LineCase{"empty_text", "", {}, 0, 0},
        LineCase{"only_bom", kBom, {}, 0, 0},
        LineCase{"bom_skipped", kBom + "a", "a\n", 1, 0},
        LineCase{"blank_and_space_lines_ignored", "\n \n\t\n" + kIdeo + " " + kIdeo + "\r\n", {},
                 0, 0},
        LineCase{"note_only_line_ignored", "\tjust a note\n", {}, 0, 0},
        LineCase{"note_tabs", "ls\t\t-l\tlist", "ls\t-l list\n", 1, 0},
        LineCase{"blank_note_dropped", " ls \t ", "ls\n", 1, 0},
        LineCase{"tab_only_note_dropped", "a\t\t\t\n", "a\n", 1, 0},
        LineCase{"inner_tabs_of_note", "a\tx\t\ty\n", "a\tx  y\n", 1, 0},
        LineCase{"ideographic_spaces_trimmed", kIdeo + " cat" + kIdeo + "\t" + kIdeo + "n " + kIdeo,
                 "cat\tn\n", 1, 0},
        LineCase{"inner_spaces_kept", "a  b\tc " + kIdeo + " d", "a  b\tc " + kIdeo + " d\n", 1,
                 0},
        LineCase{"crlf", "a\r\nb\r\n", "a\nb\n", 2, 0},
        LineCase{"cr_at_end_without_lf", "a\r", "a\n", 1, 0},
        LineCase{"cr_inside_text_skipped", "a\rb\nc", "c\n", 1, 1},
        LineCase{"cr_inside_note_skipped", "a\tb\rc\n", {}, 0, 1},
        LineCase{"two_crs_leave_one", "a\r\r\n", {}, 0, 1},
        LineCase{"malformed_text_skipped", "\xC3\x28\nok", "ok\n", 1, 1},
        LineCase{"malformed_note_skipped", "a\t\xFF\n", {}, 0, 1},
        LineCase{"truncated_character_skipped", "\xE3\x81", {}, 0, 1},
        LineCase{"real_replacement_character", kFffd + "\t" + kFffd, kFffd + "\t" + kFffd + "\n", 1,
                 0},
        LineCase{"replacement_does_not_excuse_malformed", kFffd + "\xC3\x28", {}, 0, 1},
        LineCase{"zero_byte_skipped", "a\0b\nc\td\0\n"s, {}, 0, 2},
        LineCase{"duplicates_in_text", "x\n x\nx\t1\ny\n" + kIdeo + "y", "x\ny\n", 2, 3},
        LineCase{"last_line_without_lf", "a\nb", "a\nb\n", 2, 0},
        LineCase{"japanese", "漢字\tかんじ\n", "漢字\tかんじ\n", 1, 0}));
// clang-format on

struct ExistingCase {
    const char *name;
    std::string before, text, after;
    size_t added, skipped;
};

void PrintTo(const ExistingCase &c, std::ostream *os)
{
    *os << c.name;
}

class ImportExisting : public ImportTest, public ::testing::WithParamInterface<ExistingCase>
{
};

TEST_P(ImportExisting, AppendsAfterWhatIsThere)
{
    const ExistingCase &c = GetParam();
    write(c.before);
    Result r = import(c.text);
    EXPECT_EQ(r.status, c.added > 0 ? TC_OK : TC_ERR_EMPTY);
    EXPECT_EQ(r.added, c.added);
    EXPECT_EQ(r.skipped, c.skipped);
    EXPECT_EQ(read(), c.after);
}

// One row per case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportExisting,
    ::testing::Values(
        ExistingCase{"empty_file_gets_bom", "", "a", kBom + "a\n", 1, 0},
        ExistingCase{"missing_lf_added", "old", "new", "old\nnew\n", 1, 0},
        ExistingCase{"missing_lf_after_cr", "old\r", "new", "old\r\nnew\n", 1, 0},
        ExistingCase{"ends_with_lf", kBom + "old\n", "new", kBom + "old\nnew\n", 1, 0},
        ExistingCase{"only_bom_is_not_empty", kBom, "new", kBom + "\nnew\n", 1, 0},
        ExistingCase{"duplicate_of_existing", kBom + "cat\ndog\tx\n", "dog\ncat\nbird",
                     kBom + "cat\ndog\tx\nbird\n", 1, 2},
        ExistingCase{"exact_bytes_decide", "cat \n", "cat", "cat \ncat\n", 1, 0},
        ExistingCase{"no_exercise_yet", "\tcomment", "cat\ncat", "\tcomment\ncat\n", 1, 1},
        ExistingCase{"nothing_added_keeps_missing_lf", "old", "old\n\n", "old", 0, 1},
        ExistingCase{"nothing_added_keeps_empty_file", "", " \n", "", 0, 0}));
// clang-format on

TEST_F(ImportTest, LargeImportWithDuplicates)
{
    // 1000 exercises in the file; 30,000 lines to import, of which 4,000 are
    // distinct new texts, the rest repeats of them or of the file's lines,
    // some with spaces or notes around them.
    std::string before = kBom, text, want_new;
    for (int i = 0; i < 1000; i++)
        before += "既存 " + std::to_string(i) + (i % 2 ? "\tnote\n" : "\n");
    std::unordered_set<std::string> seen;
    for (int i = 0; i < 1000; i++)
        seen.insert("既存 " + std::to_string(i));
    size_t skipped = 0;
    uint32_t x = 12345;
    for (int i = 0; i < 30000; i++) {
        x = x * 1103515245u + 12345u;
        unsigned r = (x >> 8) % 5000;
        std::string t = r < 1000 ? "既存 " + std::to_string(r) : "new " + std::to_string(r * 7);
        std::string note = i % 3 == 0 ? "\t n" + std::to_string(i) : "";
        text += (i % 4 == 0 ? " " + t + " " : t) + note + (i % 5 == 0 ? "\r\n" : "\n");
        if (seen.insert(t).second)
            want_new += t + (note.empty() ? "" : "\tn" + std::to_string(i)) + "\n";
        else
            skipped++;
    }
    write(before);
    Result r = import(text);
    ASSERT_EQ(r.status, TC_OK);
    EXPECT_EQ(r.added, seen.size() - 1000);
    EXPECT_EQ(r.skipped, skipped);
    EXPECT_EQ(r.added + r.skipped, 30000u);
    EXPECT_EQ(read(), before + want_new);
}

/* Texts whose ids all start probing in the last two slots of the smallest
 * table (64 slots, first slot (id ^ id >> 32) & 63): the probe has to walk
 * past keys of other texts and wrap round to the front, and still tell
 * repeats from newcomers. Two of them are in the file already. */
TEST_F(ImportTest, DuplicatesAreFoundPastCollidingKeys)
{
    std::vector<std::string> texts;
    for (int i = 0; texts.size() < 8; i++) {
        const std::string t = "w" + std::to_string(i);
        const uint64_t id = tc_problem_id(t.data(), t.size());
        if (((id ^ (id >> 32)) & 63) >= 62)
            texts.push_back(t);
    }
    const std::string before = kBom + texts[0] + "\n" + texts[1] + "\n";
    std::string text, want;
    for (const std::string &t : texts)
        text += t + "\n";
    for (size_t i = 2; i < texts.size(); i++)
        want += texts[i] + "\n";
    text += text; // every one a second time
    write(before);
    Result r = import(text);
    EXPECT_EQ(r.status, TC_OK);
    EXPECT_EQ(r.added, 6u);
    EXPECT_EQ(r.skipped, 10u);
    EXPECT_EQ(read(), before + want);
}

/* The table has room for the file's exercises as well as the text's lines:
 * a file of 300 exercises and a one-line text (no LF) must not fill it. */
TEST_F(ImportTest, TableHoldsEveryExistingExercise)
{
    std::string before = kBom;
    for (int i = 0; i < 300; i++)
        before += "e" + std::to_string(i) + "\n";
    write(before);
    Result r = import("e299");
    EXPECT_EQ(r.status, TC_ERR_EMPTY);
    EXPECT_EQ(r.skipped, 1u);
    r = import("fresh");
    EXPECT_EQ(r.status, TC_OK);
    EXPECT_EQ(r.added, 1u);
    EXPECT_EQ(read(), before + "fresh\n");
}

TEST_F(ImportTest, OutputsAreOptionalAndArgumentsChecked)
{
    EXPECT_EQ(tc_problemset_import(path.c_str(), "a\na", 3, nullptr, nullptr), TC_OK);
    EXPECT_EQ(read(), kBom + "a\n");

    size_t added = 5, skipped = 5;
    EXPECT_EQ(tc_problemset_import(nullptr, "b", 1, &added, &skipped), TC_ERR_ARGUMENT);
    EXPECT_EQ(added, 0u);
    EXPECT_EQ(skipped, 0u);
    added = skipped = 5;
    EXPECT_EQ(tc_problemset_import(path.c_str(), nullptr, 1, &added, &skipped), TC_ERR_ARGUMENT);
    EXPECT_EQ(added + skipped, 0u);
    EXPECT_EQ(tc_problemset_import(path.c_str(), nullptr, 0, &added, &skipped), TC_ERR_EMPTY);
    EXPECT_EQ(read(), kBom + "a\n");
}

TEST_F(ImportTest, TargetThatCannotBeOpened)
{
    struct {
        const char *name;
        std::string target;
    } cases[] = {
        {"folder", dir.string()},
        {"missing_folder", (dir / "nope" / "mine.txt").string()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        size_t added = 9, skipped = 9;
        const std::string text = "bad\rline\nnew\nnew2";
        EXPECT_EQ(
            tc_problemset_import(c.target.c_str(), text.data(), text.size(), &added, &skipped),
            TC_ERR_FILE);
        EXPECT_EQ(added, 0u);
        EXPECT_EQ(skipped, 1u); // the lines before the first new one
    }
    EXPECT_FALSE(fs::exists(dir / "nope"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

/* Writes to regular files fail beyond `bytes` while alive (SIGXFSZ
 * ignored, so the write returns an error instead). */
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    void (*old_handler_)(int);
};

/* A full disk part-way: the file is put back byte for byte as it was (a
 * file the call created is removed), so no cut line is left to become an
 * exercise when something is added later. */
TEST_F(ImportTest, AFailedWriteLeavesTheFileAsItWas)
{
    std::string text;
    for (int i = 0; i < 2000; i++) // well beyond one stdio buffer
        text += "line " + std::to_string(i) + "\n";
    const std::string long_line(300, 'x');
    struct Case {
        const char *name;
        std::optional<std::string> before; // none: no file yet
        rlim_t limit;
    } cases[] = {
        {"an existing file", kBom + "old\n", 100},
        {"an existing file without its last LF", std::string("old"), 100},
        {"an empty file", std::string(), 2},
        {"a new file", std::nullopt, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        if (c.before)
            write(*c.before);
        Result r{};
        int appended;
        {
            FileSizeLimit limit(c.limit);
            r = import(text);
            appended = tc_problemset_append(path.c_str(), long_line.c_str(), "note");
        }
        EXPECT_EQ(r.status, TC_ERR_FILE);
        EXPECT_EQ(r.added, 0u); // nothing stays added
        EXPECT_EQ(appended, TC_ERR_FILE);
        EXPECT_EQ(read(), c.before);
    }
    /* Afterwards an exercise is added on a line of its own. */
    write(kBom + "old");
    EXPECT_EQ(tc_problemset_append(path.c_str(), "new", nullptr), TC_OK);
    EXPECT_EQ(read(), kBom + "old\nnew\n");
}

/* A FIFO (or any file that is not a regular file) is refused at once,
 * where opening it for reading or writing would wait for the other end. */
TEST_F(ImportTest, AFifoIsRefusedWithoutWaiting)
{
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    size_t added = 9, skipped = 9;
    EXPECT_EQ(tc_problemset_append(path.c_str(), "a", nullptr), TC_ERR_FILE);
    EXPECT_EQ(tc_problemset_import(path.c_str(), "a\nb\n", 4, &added, &skipped), TC_ERR_FILE);
    EXPECT_EQ(added, 0u);
    tc_problemset set;
    EXPECT_EQ(tc_problemset_load_file(&set, path.c_str()), TC_ERR_FILE);
    EXPECT_EQ(set.count, 0u);
    EXPECT_TRUE(fs::is_fifo(path));
}

/* Every allocation in turn fails. Before the walk (loading the file, the
 * table) that leaves the file untouched with both counts 0; during the walk
 * the lines written so far stay and the counts say how far it got. */
TEST_F(ImportTest, EveryAllocationFailure)
{
    const std::string before = kBom + "a\nb\n";
    std::string text;
    for (int i = 0; i < 40; i++)
        text += (i % 4 == 0 ? "a" : "n" + std::to_string(i)) + "\tnote\n";
    const std::string complete_lines = [&] {
        std::string s;
        for (int i = 1; i < 40; i++)
            if (i % 4 != 0)
                s += "n" + std::to_string(i) + "\tnote\n";
        return s;
    }();
    /* Every allocation in turn fails, until a run meets none: the ones
     * that matter (reading the file, its exercises, the duplicate table)
     * fail before anything is written; one that can be done without
     * (shrinking the loaded set) changes nothing. */
    int failures = 0;
    for (long n = 1;; n++) {
        ASSERT_LT(n, 100) << "the import should take a handful of allocations";
        write(before);
        tc::mem_fail_after(n);
        Result r = import(text);
        const bool met = !tc::mem_failure_pending();
        tc::mem_fail_after(0);
        if (r.status == TC_OK) {
            EXPECT_EQ(r.added, 30u);
            EXPECT_EQ(r.skipped, 10u);
            EXPECT_EQ(read(), before + complete_lines);
        } else {
            failures++;
            ASSERT_EQ(r.status, TC_ERR_MEMORY) << "allocation " << n;
            EXPECT_EQ(read(), before);
            EXPECT_EQ(r.added, 0u);
            EXPECT_EQ(r.skipped, 0u);
        }
        if (!met)
            break;
    }
    EXPECT_GE(failures, 3);
}

class AppendTest : public ImportTest
{
};

TEST_F(AppendTest, WritesExactLines)
{
    EXPECT_EQ(tc_problemset_append(path.c_str(), "a", ""), TC_OK);
    EXPECT_EQ(read(), kBom + "a\n");
    EXPECT_EQ(tc_problemset_append(path.c_str(), " b ", "note  x"), TC_OK);
    EXPECT_EQ(tc_problemset_append(path.c_str(), "a", nullptr), TC_OK); // no duplicate check
    EXPECT_EQ(tc_problemset_append(path.c_str(), kFffd.c_str(), "漢字"), TC_OK);
    EXPECT_EQ(read(), kBom + "a\n b \tnote  x\na\n" + kFffd + "\t漢字\n");
}

TEST_F(AppendTest, ExtendsExistingFiles)
{
    write("old");
    EXPECT_EQ(tc_problemset_append(path.c_str(), "new", "n"), TC_OK);
    EXPECT_EQ(read(), "old\nnew\tn\n");
    write("");
    EXPECT_EQ(tc_problemset_append(path.c_str(), "new", nullptr), TC_OK);
    EXPECT_EQ(read(), kBom + "new\n");
}

TEST_F(AppendTest, RefusesInvalidFields)
{
    struct {
        const char *name;
        const char *text, *note;
    } cases[] = {
        {"null_text", nullptr, nullptr},
        {"empty_text", "", "n"},
        {"tab_in_text", "a\tb", nullptr},
        {"lf_in_text", "a\nb", nullptr},
        {"cr_in_text", "a\r", nullptr},
        {"tab_in_note", "a", "b\tc"},
        {"lf_in_note", "a", "b\n"},
        {"malformed_text", "\xC3\x28", nullptr},
        {"overlong_text", "\xC0\xAF", nullptr},
        {"surrogate_text", "\xED\xA0\x80", nullptr},
        {"stray_continuation", "a\x80", nullptr},
        {"malformed_beside_real_fffd", "\xEF\xBF\xBD\xE3\x81", nullptr},
        {"malformed_note", "a", "\xF8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tc_problemset_append(path.c_str(), c.text, c.note), TC_ERR_ARGUMENT);
    }
    EXPECT_EQ(tc_problemset_append(nullptr, "a", nullptr), TC_ERR_ARGUMENT);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(AppendTest, TargetThatCannotBeOpened)
{
    EXPECT_EQ(tc_problemset_append(dir.c_str(), "a", nullptr), TC_ERR_FILE);
    EXPECT_EQ(tc_problemset_append((dir / "nope" / "x").c_str(), "a", nullptr), TC_ERR_FILE);
    EXPECT_FALSE(fs::exists(dir / "nope"));
}

} // namespace
