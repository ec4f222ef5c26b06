// Exercise appends, imports and readings appends killed (SIGKILL) at random
// moments in a child process: the file afterwards is always byte for byte
// the one before or the one with every new line, never a cut line; and the
// temporary files the killed writers left are removed by the next write.
#include "tappora.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string kBom = "\xEF\xBB\xBF";

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class WriteKill : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "tappora-kill-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = (dir / "mine.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    /* Runs `write` in a child `cycles` times, each time on a fresh copy of
     * `before` and killed after a random delay of up to about the time one
     * whole write takes; the file must then be `before` or `after`. */
    void kill_cycles(const std::string &before, const std::string &after, int cycles,
                     const std::function<int()> &write)
    {
        write_file(path, before);
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(write(), TC_OK);
        const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - t0)
                               .count();
        ASSERT_EQ(read_file(path), after);

        std::mt19937 rng(20);
        std::uniform_int_distribution<long> delay(0, 2 * whole + 2000);
        int as_before = 0, complete = 0;
        for (int i = 0; i < cycles; i++) {
            write_file(path, before);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0)
                _exit(write() == TC_OK ? 0 : 1);
            usleep(useconds_t(delay(rng)));
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
            const std::string now = read_file(path);
            ASSERT_TRUE(now == before || now == after)
                << "cycle " << i << ": a cut file of " << now.size() << " bytes";
            (now == before ? as_before : complete)++;
        }
        /* Kills landed before the rename and after it. */
        EXPECT_GT(as_before, 0);
        EXPECT_GT(complete, 0);

        /* The next write removes what the killed ones left behind. */
        write_file(path, before);
        ASSERT_EQ(write(), TC_OK);
        for (const auto &e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }

    fs::path dir;
    std::string path;
};

/* Lines of every length, many longer than a stdio buffer. */
std::string many_lines(int n)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(1, 9000);
    std::string text;
    for (int i = 0; i < n; i++)
        text += "line" + std::to_string(i) + std::string(size_t(len(rng)), 'x') + "\n";
    return text;
}

TEST_F(WriteKill, AnImportIsWhollyThereOrWhollyAbsent)
{
    const std::string text = many_lines(150);
    const std::string before = kBom + "old\n";
    kill_cycles(before, before + text, 200, [&] {
        size_t added = 0, skipped = 0;
        return tc_problemset_import(path.c_str(), text.data(), text.size(), &added, &skipped);
    });
}

TEST_F(WriteKill, AnAppendedLongExerciseIsWhollyThereOrWhollyAbsent)
{
    const std::string line(27 * 1024, 'y');
    const std::string before = kBom + std::string(100000, 'o') + "\n";
    kill_cycles(before, before + line + "\tnote\n", 100,
                [&] { return tc_problemset_append(path.c_str(), line.c_str(), "note"); });
}

TEST_F(WriteKill, AnAppendedLongReadingIsWhollyThereOrWhollyAbsent)
{
    std::string text;
    for (int i = 0; i < 2000; i++)
        text += "\xE6\xBC\xA2";                             // 漢, 6 KB in all
    const std::string reading = "\xE3\x81\x8B\xE3\x82\x93"; // かん
    const std::string before = std::string(200000, 'r') + "\t" + reading + "\n";
    kill_cycles(before, before + text + "\t" + reading + "\n", 100, [&] {
        return tc_romaji_readings_append(path.c_str(), text.c_str(), reading.c_str());
    });
}

} // namespace
