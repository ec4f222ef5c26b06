// Readings files, what is typed for an exercise, the guide spelling of a set,
// and weak-spot analysis and weights kept apart by input.
#include "tappora.h"
#include "tc_alloc.h"
#include "tc_romaji_internal.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Gives each test a fresh directory of its own and deletes it with everything inside afterwards,
// so tests can reuse file names without meeting each other's files.
class TempDir : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tappora-romaji-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Replaces earlier contents. Binary mode keeps line ends exactly as given, and the temporary
    // stream is closed by the end of the statement, so the bytes can be read back at once.
    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string &name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string dir_;
};

using Readings = std::unique_ptr<tc_romaji_readings, decltype(&tc_romaji_readings_free)>;

// Hands ownership to a smart pointer that calls the library's own free function. The check is an
// EXPECT because ASSERT cannot be used in a function that returns a value.
Readings load_buffer(const std::string &bytes)
{
    tc_romaji_readings *r = nullptr;
    EXPECT_EQ(tc_romaji_readings_load_buffer(bytes.data(), bytes.size(), &r), TC_OK);
    return Readings(r, &tc_romaji_readings_free);
}

// Turns a failed lookup into "(none)", so a null result can be compared, and printed on failure,
// like any other string.
std::string find(const tc_romaji_readings *r, const char *text)
{
    size_t n = 0;
    const uint32_t *p = tc_romaji_readings_find(r, text, &n);
    return p != nullptr ? utf8_of(p, n) : "(none)";
}

TEST(RomajiReadings, LinesThatCanBeUsedAndLinesThatAreSkipped)
{
    // Of the eleven lines five are usable, and two of those share the text 今日, which leaves four
    // entries. The others lack a tab, a text or a valid reading, or are blank.
    const Readings r = load_buffer("\xEF\xBB\xBF"
                                   "今日\tきょう\r\n"
                                   "no tab here\n"
                                   "\tきょう\n"
                                   "空\t\n"
                                   "漢字\t漢字\n"
                                   "今日\tこんにち\r\n"
                                   "\n"
                                   "東京\tトウキョウ\n"
                                   "bad\t\xC3\n"
                                   "mixed\tＡと　b。\n"
                                   "末\tすえ");
    EXPECT_EQ(tc_romaji_readings_count(r.get()), 4u);
    EXPECT_EQ(find(r.get(), "今日"), "こんにち") << "BOM and CR dropped, the last line wins";
    EXPECT_EQ(find(r.get(), "東京"), "トウキョウ");
    // Full-width letters, the wide space and punctuation count as typeable and come back as
    // written, without being normalised.
    EXPECT_EQ(find(r.get(), "mixed"), "Ａと　b。");
    EXPECT_EQ(find(r.get(), "末"), "すえ") << "a last line without LF";
    EXPECT_EQ(find(r.get(), "漢字"), "(none)") << "a reading that cannot be typed";
    EXPECT_EQ(find(r.get(), "空"), "(none)");
    EXPECT_EQ(find(r.get(), "bad"), "(none)");
    EXPECT_EQ(find(r.get(), ""), "(none)");
    EXPECT_EQ(find(r.get(), nullptr), "(none)");
    EXPECT_EQ(find(nullptr, "今日"), "(none)");
}

TEST(RomajiReadings, WhatIsTypedForAnExercise)
{
    tc_problemset set{};
    const std::string file = "こんにちは\n今日は\nＯＫ\n明日\n";
    ASSERT_EQ(tc_problemset_load_buffer(&set, file.data(), file.size()), TC_OK);
    const Readings r = load_buffer("今日は\tきょうは\n");
    // Starts at a value that none of the calls should produce, so a length left unset would be
    // noticed.
    size_t n = 9;
    // The pointer itself is compared: kana and full-width letters are typed directly from the
    // exercise, even with no readings at hand. Only text with kanji, such as 今日は below, goes
    // through the lookup.
    EXPECT_EQ(tc_romaji_kana_of(&set.items[0], r.get(), &n), set.items[0].cps);
    EXPECT_EQ(n, 5u);
    const uint32_t *k = tc_romaji_kana_of(&set.items[1], r.get(), &n);
    EXPECT_EQ(utf8_of(k, n), "きょうは");
    EXPECT_EQ(tc_romaji_kana_of(&set.items[2], nullptr, &n), set.items[2].cps);
    // Kanji without a reading gives null and a length of zero, which is how callers learn that the
    // exercise must be left out.
    EXPECT_EQ(tc_romaji_kana_of(&set.items[3], r.get(), &n), nullptr) << "left out";
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(tc_romaji_kana_of(&set.items[1], nullptr, &n), nullptr);
    EXPECT_EQ(tc_romaji_kana_of(nullptr, r.get(), &n), nullptr);
    tc_problemset_free(&set);
}

TEST_F(TempDir, LoadAMissingFileGivesAnEmptyLookup)
{
    // Begins as a junk address, so the count and free calls below work only if loading really
    // stored a new object.
    tc_romaji_readings *r = reinterpret_cast<tc_romaji_readings *>(1);
    ASSERT_EQ(tc_romaji_readings_load(path("none.readings.tsv").c_str(), &r), TC_OK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(tc_romaji_readings_count(r), 0u);
    tc_romaji_readings_free(r);

    /* A folder in its place cannot be read. */
    fs::create_directory(path("dir.readings.tsv"));
    // r still holds the address freed above. A failing load has to reset it to null, or a caller
    // that frees it on the error path would free it twice.
    EXPECT_EQ(tc_romaji_readings_load(path("dir.readings.tsv").c_str(), &r), TC_ERR_FILE);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(tc_romaji_readings_load(nullptr, &r), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_readings_load(path("x").c_str(), nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_readings_load_buffer(nullptr, 3, &r), TC_ERR_ARGUMENT);
}

TEST_F(TempDir, AppendCreatesAndExtendsTheFile)
{
    const std::string p = path("a.readings.tsv");
    ASSERT_EQ(tc_romaji_readings_append(p.c_str(), "今日", "きょう"), TC_OK);
    EXPECT_EQ(read("a.readings.tsv"), "今日\tきょう\n");
    // Without a line feed added first, the next entry would run on from きょう and both would be lost
    // in one line.
    write("a.readings.tsv", "今日\tきょう"); /* edited by hand: no final LF */
    ASSERT_EQ(tc_romaji_readings_append(p.c_str(), "明日", "あした"), TC_OK);
    EXPECT_EQ(read("a.readings.tsv"), "今日\tきょう\n明日\tあした\n");

    tc_romaji_readings *r = nullptr;
    ASSERT_EQ(tc_romaji_readings_load(p.c_str(), &r), TC_OK);
    EXPECT_EQ(find(r, "明日"), "あした");
    tc_romaji_readings_free(r);

    struct Bad {
        const char *text, *reading;
    };
    // A tab or line feed inside either field would break the line format, and an untypeable or
    // cut-off UTF-8 reading would be skipped at load time, so all of these are refused up front.
    const Bad bad[] = {{nullptr, "あ"}, {"", "あ"},      {"a\tb", "あ"},   {"a\nb", "あ"},
                       {"x", nullptr},  {"x", ""},       {"x", "漢"},      {"x", "あ\tい"},
                       {"x", "あ\r"},   {"\xC3(", "あ"}, {"x", "\xE3\x81"}};
    for (const Bad &b : bad)
        EXPECT_EQ(tc_romaji_readings_append(p.c_str(), b.text, b.reading), TC_ERR_ARGUMENT)
            << (b.text ? b.text : "null") << " / " << (b.reading ? b.reading : "null");
    EXPECT_EQ(tc_romaji_readings_append(nullptr, "x", "あ"), TC_ERR_ARGUMENT);
    EXPECT_EQ(read("a.readings.tsv"), "今日\tきょう\n明日\tあした\n") << "refusals write nothing";
    // Append creates a missing file but not the missing directories above it.
    EXPECT_EQ(tc_romaji_readings_append(path("no/such/dir.tsv").c_str(), "x", "あ"), TC_ERR_FILE);
}

TEST_F(TempDir, AFailedAppendLeavesNoCutLine)
{
    /* The file may grow by 5 bytes only: the line is cut by the file size
     * limit, the write fails, and the file must be as it was. */
    const std::string p = path("b.readings.tsv");
    write("b.readings.tsv", "今日\tきょう\n");
    const auto before = fs::file_size(p);
    // The limit is set in a child process because it applies to the whole process and, with the
    // hard limit lowered too, an ordinary user could not raise it again for the tests that follow.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The default action of this signal would kill the child. Once ignored, the write past the
        // limit returns an error that the append can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = before + 5;
        setrlimit(RLIMIT_FSIZE, &lim);
        const int st = tc_romaji_readings_append(p.c_str(), "ずっと長い練習の文",
                                                 "ずっとながいれんしゅうのぶん");
        // Leaves without running the test framework's exit handlers or flushing its copied buffers
        // a second time. The result code travels as the exit status, which carries only eight
        // bits.
        _exit(st);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), TC_ERR_FILE);
    EXPECT_EQ(read("b.readings.tsv"), "今日\tきょう\n");
}

/* A FIFO named as the readings file is refused by loading and appending
 * without waiting for a writer or a reader (run in a child that an alarm
 * ends, so a wait shows as a failure instead of a hung test). */
TEST_F(TempDir, AFifoAsReadingsFileIsRefusedWithoutWaiting)
{
    const std::string p = path("pipe.readings.tsv");
    ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // If a call blocks on the pipe, the alarm kills the child after five seconds; it then did
        // not exit normally, and the WIFEXITED check in the parent fails.
        alarm(5);
        tc_romaji_readings *r = nullptr;
        // The chain stops at the first part that does not hold, and the child exits with 0 only if
        // both calls were refused and the pointer was null.
        const bool refused = tc_romaji_readings_load(p.c_str(), &r) == TC_ERR_FILE &&
                             r == nullptr &&
                             tc_romaji_readings_append(p.c_str(), "今日", "きょう") == TC_ERR_FILE;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child waited on the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The refused append must not have swapped the pipe for a regular file.
    EXPECT_TRUE(fs::is_fifo(p));
}

/* A readings file over the category files' cap is refused before it is
 * read (a sparse file: no data to write); one at the cap is read. */
TEST_F(TempDir, AReadingsFileOverTheCapIsRefusedUnread)
{
    const std::string p = path("big.readings.tsv");
    for (const off_t extra : {off_t(0), off_t(1)}) {
        write("big.readings.tsv", "今日\tきょう\n");
        ASSERT_EQ(truncate(p.c_str(), off_t(TC_PROBLEMSET_MAX_BYTES) + extra), 0);
        tc_romaji_readings *r = nullptr;
        const int st = tc_romaji_readings_load(p.c_str(), &r);
        EXPECT_EQ(st, extra == 0 ? TC_OK : TC_ERR_FILE) << extra;
        if (st == TC_OK) {
            EXPECT_EQ(find(r, "今日"), "きょう");
        }
        tc_romaji_readings_free(r);
    }
}

/* What a lookup holds, as "text=reading" for every text a line of `bytes`
 * names (with and without a byte order mark), plus the count: equal
 * strings mean equal lookups for the file. */
std::string contents_of(const tc_romaji_readings *r, const std::string &bytes)
{
    std::string out = "count " + std::to_string(tc_romaji_readings_count(r)) + "\n";
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string text = bytes.substr(start, end - start);
        text = text.substr(0, text.find('\t'));
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        out += text + "=" + find(r, text.c_str()) + "\n";
        start = end + 1;
    }
    return out;
}

/* A readings file is read a chunk at a time: whatever the chunk size, the
 * lookup equals the one made from the whole file at once (how the file was
 * read before), so lines, CR LF pairs and the byte order mark that cross a
 * chunk's end, lines longer than a chunk and a last line without LF all
 * read the same. */
TEST_F(TempDir, AFileReadInChunksGivesTheLookupOfTheWholeFile)
{
    const std::string long_reading(4000, 'a'); /* ASCII is typeable */
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"short lines, CR LF, BOM", "\xEF\xBB\xBF今日\tきょう\r\n明日\tあした\r\n"
                                    "今日\tこんにち\r\n\r\nno tab\n東京\tとうきょう\n"},
        {"no final LF", "今日\tきょう\n末\tすえ"},
        {"no final LF after a CR", "今日\tきょう\n末\tすえ\r"},
        {"a line longer than most chunks", "前\tまえ\n長い\t" + long_reading + "\r\n後\tあと"},
        {"skipped lines only", "漢字\t漢字\n\tきょう\nbad\t\xC3\n"},
        {"a BOM alone", "\xEF\xBB\xBF"},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write("r.readings.tsv", c.bytes);
        const std::string whole = contents_of(load_buffer(c.bytes).get(), c.bytes);
        for (const size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(7),
                                   size_t(64), size_t(4096), size_t(65536)}) {
            tc::readings_reading how;
            how.chunk = chunk;
            tc_romaji_readings *r = nullptr;
            ASSERT_EQ(tc::romaji_readings_load(path("r.readings.tsv").c_str(), how, &r), TC_OK)
                << chunk;
            EXPECT_EQ(contents_of(r, c.bytes), whole) << "chunk " << chunk;
            tc_romaji_readings_free(r);
        }
    }
    /* The program's own reading: a line over its 64 KiB chunk. */
    const std::string huge = "前\tまえ\n巨\t" + std::string(200000, 'k') + "\n後\tあと\n";
    write("h.readings.tsv", huge);
    tc_romaji_readings *r = nullptr;
    ASSERT_EQ(tc_romaji_readings_load(path("h.readings.tsv").c_str(), &r), TC_OK);
    EXPECT_EQ(contents_of(r, huge), contents_of(load_buffer(huge).get(), huge));
    EXPECT_EQ(tc_romaji_readings_count(r), 3u);
    tc_romaji_readings_free(r);
}

/* A file that grows while it is read: what came under the cap is read (as
 * a whole read would have), past the cap it is refused; running out of
 * memory at any allocation gives TC_ERR_MEMORY and no lookup. */
TEST_F(TempDir, AFileThatGrowsWhileReadAndMemoryFailures)
{
    struct Growth {
        std::string file;
        std::string added; /* appended after the first read */
        size_t reads = 0;
    };
    const auto grow = [](void *context) {
        auto *g = static_cast<Growth *>(context);
        if (g->reads++ == 0)
            std::ofstream(g->file, std::ios::binary | std::ios::app) << g->added;
    };
    const std::string first = "今日\tきょう\n明", added = "日\tあした\n";
    struct Case {
        size_t cap;
        int status;
    } cases[] = {
        {first.size() + added.size(), TC_OK},
        {first.size() + added.size() - 1, TC_ERR_FILE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cap);
        write("g.readings.tsv", first);
        Growth g{path("g.readings.tsv"), added};
        tc::readings_reading how;
        how.chunk = 4;
        how.cap = c.cap;
        how.after_read = grow;
        how.context = &g;
        tc_romaji_readings *r = reinterpret_cast<tc_romaji_readings *>(1);
        EXPECT_EQ(tc::romaji_readings_load(g.file.c_str(), how, &r), c.status);
        if (c.status == TC_OK) {
            EXPECT_EQ(find(r, "明日"), "あした");
            EXPECT_EQ(tc_romaji_readings_count(r), 2u);
        } else {
            EXPECT_EQ(r, nullptr);
        }
        tc_romaji_readings_free(r);
    }
    /* A file over the cap is refused before anything is read. */
    write("g.readings.tsv", first);
    tc::readings_reading small;
    small.cap = first.size() - 1;
    tc_romaji_readings *r = nullptr;
    EXPECT_EQ(tc::romaji_readings_load(path("g.readings.tsv").c_str(), small, &r), TC_ERR_FILE);
    small.chunk = 0;
    EXPECT_EQ(tc::romaji_readings_load(path("g.readings.tsv").c_str(), small, &r), TC_ERR_ARGUMENT);

    write("m.readings.tsv", "今日\tきょう\n" + std::string(300, 'x') + "\tえ\n明日\tあした");
    tc::readings_reading tiny;
    tiny.chunk = 16; /* the line buffer grows too */
    for (long n = 1;; n++) {
        tc::mem_fail_after(n);
        r = reinterpret_cast<tc_romaji_readings *>(1);
        const int st = tc::romaji_readings_load(path("m.readings.tsv").c_str(), tiny, &r);
        const bool pending = tc::mem_failure_pending();
        tc::mem_fail_after(0);
        if (pending) {
            ASSERT_EQ(st, TC_OK) << n;
            EXPECT_EQ(find(r, "明日"), "あした");
            EXPECT_EQ(tc_romaji_readings_count(r), 3u);
            tc_romaji_readings_free(r);
            break;
        }
        EXPECT_EQ(st, TC_ERR_MEMORY) << n;
        EXPECT_EQ(r, nullptr) << n;
    }
}

/* An exercise added with its reading: both files get their line, or, when
 * either cannot be written, neither changes and nothing is left beside
 * them. */
TEST_F(TempDir, AnExerciseAndItsReadingAreAddedTogetherOrNotAtAll)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string cat = path("mine.txt"), readings = path("mine.readings.tsv");
    ASSERT_EQ(tc_romaji_append_with_reading(cat.c_str(), "今日", "note", "きょう"), TC_OK);
    EXPECT_EQ(read("mine.txt"), bom + "今日\tnote\n");
    EXPECT_EQ(read("mine.readings.tsv"), "今日\tきょう\n");
    ASSERT_EQ(tc_romaji_append_with_reading(cat.c_str(), "明日", nullptr, "あした"), TC_OK);
    EXPECT_EQ(read("mine.txt"), bom + "今日\tnote\n明日\n");
    EXPECT_EQ(read("mine.readings.tsv"), "今日\tきょう\n明日\tあした\n");

    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    struct Case {
        const char *name;
        bool existing;     // the two files exist before
        rlim_t limit;      // file size limit, 0 for none
        bool readings_dir; // a folder named like the readings file
    } cases[] = {
        {"a full disk: the exercise fits, the reading does not", true, 40, false},
        {"a full disk on new files", false, 4, false},
        {"the readings file cannot be written", true, 0, true},
        {"new files, the readings file cannot be written", false, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cat);
        fs::remove_all(readings);
        if (c.existing) {
            write("mine.txt", bom + "今日\n");
            write("mine.readings.tsv", "今日\tきょう\n");
        }
        if (c.readings_dir) {
            fs::remove(readings);
            fs::create_directory(readings);
        }
        const auto before = entries();
        int st;
        {
            std::optional<FileSizeLimit> full;
            if (c.limit != 0)
                full.emplace(c.limit);
            st = tc_romaji_append_with_reading(cat.c_str(), "明後日の天気", nullptr,
                                               "あさってのてんき");
        }
        EXPECT_EQ(st, TC_ERR_FILE);
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(fs::exists(cat), c.existing);
        if (c.existing) {
            EXPECT_EQ(read("mine.txt"), bom + "今日\n");
            if (!c.readings_dir) {
                EXPECT_EQ(read("mine.readings.tsv"), "今日\tきょう\n");
            }
        }
    }
    /* A reading that cannot be typed is refused before anything is written. */
    fs::remove_all(readings);
    EXPECT_EQ(tc_romaji_append_with_reading(cat.c_str(), "漢字", nullptr, "漢じ"), TC_ERR_ARGUMENT);
    EXPECT_FALSE(fs::exists(readings));
}

TEST(RomajiReadings, PathBesideTheCategoryFile)
{
    char buf[64];
    // The result is the length without the terminating NUL: 15 characters up to the extension plus
    // 13 for ".readings.tsv" make 28.
    EXPECT_EQ(tc_romaji_readings_path("/p/10_x_phrases.txt", buf, sizeof buf), 28u);
    EXPECT_STREQ(buf, "/p/10_x_phrases.readings.tsv");
    EXPECT_EQ(tc_romaji_readings_path("/p/mine", buf, sizeof buf), 20u);
    EXPECT_STREQ(buf, "/p/mine.readings.tsv");
    char small[8] = "keep";
    EXPECT_EQ(tc_romaji_readings_path("/p/mine.txt", small, sizeof small), 20u);
    EXPECT_STREQ(small, "keep") << "too small: nothing written";
    // The full length is returned even with no buffer, so a caller can ask for the size first and
    // then provide that many bytes plus one.
    EXPECT_EQ(tc_romaji_readings_path("/p/mine.txt", nullptr, 0), 20u);
    EXPECT_EQ(tc_romaji_readings_path(nullptr, buf, sizeof buf), 0u);
}

TEST(RomajiGuideSet, OneGuidePerExerciseWithTheIdASessionStores)
{
    tc_problemset set{};
    const std::string file = "しんぶん\n新聞\n漢字\nちゃ\tnote\n";
    ASSERT_EQ(tc_problemset_load_buffer(&set, file.data(), file.size()), TC_OK);
    const Readings r = load_buffer("新聞\tしんぶん\n");
    tc_problemset g{};
    ASSERT_EQ(tc_romaji_guide_set(&set, r.get(), TC_ROMAJI_KUNREI, &g), TC_OK);
    // Untypeable exercises keep their place as empty entries, so an index means the same exercise
    // in both sets.
    ASSERT_EQ(g.count, 4u);
    // In this spelling ん is a single n before b but nn at the end of the text, where no following
    // key would settle it.
    EXPECT_STREQ(g.items[0].text, "sinbunn");
    EXPECT_STREQ(g.items[1].text, "sinbunn") << "through the reading";
    EXPECT_STREQ(g.items[2].text, "") << "left out";
    EXPECT_EQ(g.items[2].cp_count, 0u);
    EXPECT_STREQ(g.items[3].text, "tya");
    // The line number is carried over from the source set, while the note is not.
    EXPECT_EQ(g.items[3].line, 4u);
    EXPECT_EQ(g.items[3].note, nullptr);
    EXPECT_EQ(g.items[3].cp_count, 3u);

    /* The id is the one the session gives the exercise it was started with. */
    tc_session *s = tc_session_new(0);
    tc_romaji *m = nullptr;
    ASSERT_EQ(tc_romaji_new(set.items[3].cps, set.items[3].cp_count, TC_ROMAJI_KUNREI, &m), TC_OK);
    ASSERT_EQ(tc_romaji_session_start(m, s), TC_OK);
    uint64_t id = 0;
    // Starting the matcher stores the guide as the session's problem 0, so its id can be compared
    // with that of the guide set's entry.
    tc_session_problem_utf8(s, 0, &id);
    EXPECT_EQ(id, g.items[3].id);
    tc_romaji_free(m);
    tc_session_free(s);

    tc_problemset_free(&g);
    // g was freed just above and is passed in again: refused calls must leave it empty, as the
    // check on items confirms. The last call is refused for its unknown style.
    EXPECT_EQ(tc_romaji_guide_set(nullptr, nullptr, 0, &g), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_guide_set(&set, nullptr, 0, nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_guide_set(&set, nullptr, 5, &g), TC_ERR_ARGUMENT);
    EXPECT_EQ(g.items, nullptr);
    tc_problemset_free(&set);
}

TEST(RomajiGuideSet, OutOfMemoryLeavesTheSetEmpty)
{
    tc_problemset set{};
    const std::string file = "しんぶん\nかさ\nABC\n";
    ASSERT_EQ(tc_problemset_load_buffer(&set, file.data(), file.size()), TC_OK);
    // Moves the injected allocation failure one step later each round until the call gets through,
    // so each point of failure before that is tried once. All of them must report the memory error
    // and leave nothing to free.
    for (long n = 1; n < 200; n++) {
        tc_problemset g{};
        tc::mem_fail_after(n);
        const int st = tc_romaji_guide_set(&set, nullptr, TC_ROMAJI_HEPBURN, &g);
        // Switched off before the checks, so that no later allocation in this test is made to
        // fail.
        tc::mem_fail_after(0);
        if (st == TC_OK) {
            EXPECT_EQ(g.count, 3u);
            tc_problemset_free(&g);
            break;
        }
        EXPECT_EQ(st, TC_ERR_MEMORY) << n;
        EXPECT_EQ(g.items, nullptr) << n;
        EXPECT_EQ(g.count, 0u) << n;
    }
    tc_problemset_free(&set);
}

// ---- Weak spots kept apart by input ----

class RomajiWeak : public TempDir
{
  protected:
    void SetUp() override
    {
        // The base class must run first, because path() needs the directory it creates.
        TempDir::SetUp();
        ASSERT_EQ(tc_history_open(&h_, path("history.sqlite3").c_str()), TC_OK);
    }
    void TearDown() override
    {
        // The report and the history are released before the base class deletes the directory that
        // holds the database file.
        tc_weak_report_free(&r_);
        tc_history_close(h_);
        TempDir::TearDown();
    }

    /* Records one stop-on-error session of set "kana": each exercise typed
     * with `keys`, as romaji keys or through the input method. */
    void record(bool romaji, const std::vector<std::pair<std::string, std::string>> &script)
    {
        // One session takes the whole script, and its clock runs on from exercise to exercise. A
        // failed ASSERT in here leaves only this helper, not the test that called it.
        tc_session *s = tc_session_new(0);
        uint64_t t = 0;
        for (const auto &[text, keys] : script) {
            const std::vector<uint32_t> cps = cps_of(text);
            tc_romaji *m = nullptr;
            if (romaji) {
                ASSERT_EQ(tc_romaji_new(cps.data(), cps.size(), TC_ROMAJI_HEPBURN, &m), TC_OK);
                ASSERT_EQ(tc_romaji_session_start(m, s), TC_OK);
            } else {
                ASSERT_EQ(tc_session_set_problem(s, cps.data(), cps.size()), TC_OK);
            }
            // Keys are taken by code point, so a kana committed by an input method counts as one
            // input: しんぶん makes four.
            for (uint32_t k : cps_of(keys)) {
                t += 200;
                ASSERT_EQ(romaji ? tc_romaji_session_input(m, s, k, t)
                                 : tc_session_input_cp(s, k, t),
                          TC_OK);
            }
            tc_romaji_free(m);
        }
        tc_session_finish(s, t + 100);
        tc_save_info info{};
        // A fixed time, which analyze() passes as well, so the results do not depend on the day
        // the test runs.
        info.started_unix = 1719705600;
        info.set_id = "kana";
        info.practice = "free";
        // Input method sessions are saved with an empty string here, and it is this value that the
        // filter "" selects later.
        info.input_method = romaji ? "romaji" : "";
        ASSERT_EQ(tc_history_save(h_, &info, s, nullptr), TC_OK);
        tc_session_free(s);
    }

    // Can be called repeatedly, as it frees the previous report first. Pointers found in r_ must
    // therefore be looked up again after each call.
    int analyze(const char *input)
    {
        tc_weak_report_free(&r_);
        return tc_weak_analyze_input(h_, "kana", input, 0, 1719705600, &r_);
    }

    tc_history *h_ = nullptr;
    tc_weak_report r_{};
};

TEST_F(RomajiWeak, TheInputFilterKeepsRomajiAndInputMethodSessionsApart)
{
    record(false, {{"しんぶん", "しんぶん"}});
    /* Romaji: shi typed as si, the n before b and the n before p missed
     * (typed m): three misses, all of them against n. */
    record(true, {{"しんぶん", "simmnbunn"}, {"かんぱい", "kamnpai"}});

    ASSERT_EQ(analyze(nullptr), TC_OK);
    EXPECT_EQ(r_.sessions, 2);
    EXPECT_EQ(r_.attempts, 4 + 9 + 7);

    // An empty string is a filter of its own, unlike null, which takes every session.
    ASSERT_EQ(analyze(""), TC_OK);
    EXPECT_EQ(r_.sessions, 1);
    EXPECT_EQ(r_.attempts, 4);
    EXPECT_NE(tc_weak_find_char(&r_, 0x3093), nullptr);
    EXPECT_EQ(tc_weak_find_char(&r_, 'n'), nullptr);

    ASSERT_EQ(analyze("romaji"), TC_OK);
    EXPECT_EQ(r_.sessions, 1);
    EXPECT_EQ(r_.attempts, 16);
    EXPECT_EQ(r_.misses, 3);
    EXPECT_EQ(tc_weak_find_char(&r_, 0x3093), nullptr) << "letters only";
    const tc_weak_char *n = tc_weak_find_char(&r_, 'n');
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->misses, 3) << "expected n, typed m";
    EXPECT_EQ(n->confused, static_cast<uint32_t>('m'));
    ASSERT_EQ(r_.problem_count, 2u);
    // The word was typed with si, yet the stored text keeps shi: an accepted alternative spelling
    // does not split one exercise into several.
    EXPECT_STREQ(r_.problems[0].text, "shinbunn") << "stored as the guide it started with";

    /* Without a filter the analysis is the one of tc_weak_analyze. */
    tc_weak_report plain{};
    ASSERT_EQ(tc_weak_analyze(h_, "kana", 0, 1719705600, &plain), TC_OK);
    ASSERT_EQ(analyze(nullptr), TC_OK);
    EXPECT_EQ(plain.sessions, r_.sessions);
    EXPECT_EQ(plain.attempts, r_.attempts);
    EXPECT_EQ(plain.char_count, r_.char_count);
    EXPECT_EQ(plain.problem_count, r_.problem_count);
    tc_weak_report_free(&plain);

    // An input that no session used is not an error; the report is simply empty.
    ASSERT_EQ(analyze("other"), TC_OK);
    EXPECT_EQ(r_.sessions, 0);
    EXPECT_EQ(r_.attempts, 0);
}

TEST_F(RomajiWeak, WeightsOfTheGuideSetFavourExercisesWithTheWeakLetters)
{
    /* q is missed 5 times in 17 tries (w typed first): only exercises
     * whose guide has a q gain weight. */
    std::vector<std::pair<std::string, std::string>> script;
    // Twelve rounds each hit q once, and the first five put a wrong w before it. Misses count as
    // attempts against the expected letter, so q ends with 12 + 5 = 17.
    for (int i = 0; i < 12; i++)
        script.push_back({"くぁ", i < 5 ? "wqa" : "qa"});
    record(true, script);
    ASSERT_EQ(analyze("romaji"), TC_OK);
    const tc_weak_char *q = tc_weak_find_char(&r_, 'q');
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->attempts, 17);
    EXPECT_EQ(q->misses, 5);

    tc_problemset set{};
    const std::string file = "くぁ\nかさ\n";
    ASSERT_EQ(tc_problemset_load_buffer(&set, file.data(), file.size()), TC_OK);
    tc_problemset g{};
    ASSERT_EQ(tc_romaji_guide_set(&set, nullptr, TC_ROMAJI_HEPBURN, &g), TC_OK);
    // Needs one slot for each entry of the guide set. The zeros make a slot that was never written
    // fail the checks, since an exercise without weak letters gets exactly 1.0.
    double w[2] = {0, 0};
    tc_weak_weights(&r_, &g, w);
    EXPECT_GT(w[0], 1.0);
    EXPECT_DOUBLE_EQ(w[1], 1.0);
    tc_problemset_free(&g);
    tc_problemset_free(&set);
}

} // namespace
