// A file-size limit (RLIMIT_FSIZE) in a child process whose SIGXFSZ has its
// default action, which ends a process at its first write past the limit:
// once tc_ignore_file_size_signal has run, a save, an export, an import and
// an append each report their status instead, and leave every file as it
// was with no temporary file behind.
#include "test_history_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace histtest;

namespace
{

struct Statuses {
    int save, export_json, import, append, readings;
};

/* The child: limit, default SIGXFSZ, maybe ignored, then every kind of
 * write, each far beyond the limit. */
[[noreturn]] void write_in_child(const TempDir &dir, bool ignore, int pipe_fd)
{
    std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit lim;
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = 16384;
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
        _exit(3);
    if (ignore)
        tc_ignore_file_size_signal();

    Statuses st{};
    tc_history *h = nullptr;
    if (tc_history_open(&h, dir.file("history.sqlite3").c_str()) != TC_OK)
        _exit(4);
    Typing big;
    type_correct(big, 6000, 6000 * 180);
    const Info info;
    tc_save_info si = info.get();
    int64_t id = 0;
    st.save = tc_history_save(h, &si, big.get(), &id);
    st.export_json = tc_history_export_json(h, dir.file("out.json").c_str());
    tc_history_close(h);

    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "new exercise " + std::to_string(i) + "\n";
    size_t added = 0, skipped = 0;
    st.import = tc_problemset_import(dir.file("mine.txt").c_str(), text.data(), text.size(), &added,
                                     &skipped);
    st.append = tc_problemset_append(dir.file("mine.txt").c_str(), std::string(20000, 'z').c_str(),
                                     nullptr);
    st.readings = tc_romaji_readings_append(dir.file("mine.readings.tsv").c_str(),
                                            std::string(20000, 'k').c_str(), "\xE3\x81\x8B");
    (void)!write(pipe_fd, &st, sizeof st);
    _exit(0);
}

TEST(FileSizeLimit, EveryWriteReportsItsStatusAndLeavesTheFilesAsTheyWere)
{
    TempDir dir;
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, dir.file("history.sqlite3").c_str()), TC_OK);
        for (int i = 0; i < 5; i++)
            save_typed(h, 300, 30000);
        ASSERT_EQ(tc_history_export_json(h, dir.file("out.json").c_str()), TC_OK);
        tc_history_close(h);
    }
    write_bytes(dir.file("mine.txt"), "\xEF\xBB\xBFold\n");
    write_bytes(dir.file("mine.readings.tsv"), "\xE6\xBC\xA2\t\xE3\x81\x8B\n");
    const std::string json = read_bytes(dir.file("out.json"));
    ASSERT_GT(json.size(), 16384u); // the export cannot be written again
    const std::string history = read_bytes(dir.file("history.sqlite3"));

    /* With the default action the first write past the limit ends the
     * child: what the program did before it ignored the signal. */
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "signal ignored" : "default action");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            write_in_child(dir, ignore, fds[1]);
        }
        close(fds[1]);
        Statuses st{};
        const ssize_t got = read(fds[0], &st, sizeof st);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!ignore) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(got, ssize_t(sizeof st));
        EXPECT_EQ(st.save, TC_ERR_DATABASE);
        EXPECT_EQ(st.export_json, TC_ERR_FILE);
        EXPECT_EQ(st.import, TC_ERR_FILE);
        EXPECT_EQ(st.append, TC_ERR_FILE);
        EXPECT_EQ(st.readings, TC_ERR_FILE);
    }
    /* The killed child may have left a hot journal; the history opens with
     * its five sessions either way, and nothing else changed. */
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, dir.file("history.sqlite3").c_str()), TC_OK);
    uint64_t n = 0;
    EXPECT_EQ(tc_history_count(h, &n), TC_OK);
    EXPECT_EQ(n, 5u);
    tc_history_close(h);
    EXPECT_EQ(read_bytes(dir.file("out.json")), json);
    EXPECT_EQ(read_bytes(dir.file("mine.txt")), "\xEF\xBB\xBFold\n");
    EXPECT_EQ(read_bytes(dir.file("mine.readings.tsv")), "\xE6\xBC\xA2\t\xE3\x81\x8B\n");
    for (const auto &e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

} // namespace
