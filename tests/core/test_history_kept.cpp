// The journal of kept sessions: sessions kept while the history is locked
// are saved, whole and with their compositions, exactly once at the next
// open (also when that open is killed part-way), and the journal goes.
#include "test_history_util.h"

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace histtest;

namespace
{

class KeptTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        save_typed(h, 40, 20000);
        tc_history_close(h);
        type_correct(plain, 120, 30000);
        composed.problem("abcdefghij").type("abcdefghij", 100).finish(15000);
    }

    /* Keeps the two sessions (the second typed through the input method
     * with two compositions) while another program holds the history. */
    void keep_both_while_locked()
    {
        Raw other(path);
        ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
        const Info info;
        tc_save_info si = info.get();
        char journal[512] = "x";
        ASSERT_EQ(tc_history_keep_session(path.c_str(), &si, plain.get(), nullptr, 0, journal,
                                          sizeof journal),
                  TC_OK);
        EXPECT_EQ(std::string(journal), path + ".kept");
        Info ime;
        ime.input_method = "ime";
        si = ime.get();
        ASSERT_EQ(tc_history_keep_session_keys(path.c_str(), &si, composed.get(), kComps, kKeys, 2,
                                               nullptr, 0),
                  TC_OK);
        other.exec("ROLLBACK;");
    }

    /* The same two sessions saved straight into a history of their own. */
    std::string saved_directly()
    {
        const std::string direct = dir.file("direct.sqlite3");
        tc_history *h = nullptr;
        EXPECT_EQ(tc_history_open(&h, direct.c_str()), TC_OK);
        save_typed(h, 40, 20000);
        save(h, plain);
        Info ime;
        ime.input_method = "ime";
        const tc_save_info si = ime.get();
        int64_t id = 0;
        EXPECT_EQ(tc_history_save_composed_keys(h, &si, composed.get(), kComps, kKeys, 2, &id),
                  TC_OK);
        tc_history_close(h);
        return direct;
    }

    /* Every row of the sessions after the first, ids left out. */
    static std::vector<std::string> kept_rows(const std::string &path)
    {
        Raw raw(path);
        std::vector<std::string> all;
        for (const char *sql :
             {"SELECT started_at, set_id, set_version, genre, practice, judge, input_method, "
              "time_limit_ms, elapsed_ms, correct_chars, attempts, correct_attempts, misses, "
              "corrections, completed, platform, app_version FROM sessions WHERE id > 1 ORDER "
              "BY id;",
              "SELECT seq, t_ms, problem_seq, pos, expected, actual, kind, correct FROM events "
              "WHERE session_id > 1 ORDER BY session_id, seq;",
              "SELECT seq, problem_id, text FROM session_problems WHERE session_id > 1 ORDER BY "
              "session_id, seq;",
              "SELECT session_id - 1, seq, problem_seq, keys, deletions, miss_seq, typed_keys, "
              "taken_back FROM compositions ORDER BY session_id, seq;"})
            for (const std::string &r : raw.rows(sql))
                all.push_back(r);
        return all;
    }

    /* The second session's two compositions and the keys they took. */
    static constexpr tc_composition kComps[2] = {{0, 12, 2, -1}, {0, 5, 0, 3}};
    static constexpr tc_composition_keys kKeys[2] = {{"abcdxefghij ", "x"}, {"abcde", ""}};

    TempDir dir;
    std::string path = dir.file("history.sqlite3");
    Typing plain, composed;
};

TEST_F(KeptTest, KeptSessionsAreSavedWholeAtTheNextOpenAndTheJournalGoes)
{
    keep_both_while_locked();
    ASSERT_TRUE(fs::exists(path + ".kept"));
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    uint64_t saved = 0;
    ASSERT_EQ(tc_history_save_kept(h, &saved), TC_OK);
    EXPECT_EQ(saved, 2u);
    EXPECT_FALSE(fs::exists(path + ".kept"));
    /* Once only: nothing more the next time. */
    ASSERT_EQ(tc_history_save_kept(h, &saved), TC_OK);
    EXPECT_EQ(saved, 0u);
    uint64_t n = 0;
    ASSERT_EQ(tc_history_count(h, &n), TC_OK);
    EXPECT_EQ(n, 3u);
    tc_history_close(h);
    const auto rows = kept_rows(path);
    EXPECT_EQ(rows.size(), 2u + 130u + 13u + 2u);
    EXPECT_EQ(rows, kept_rows(saved_directly()));
    /* The keys of the compositions came along. */
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    tc_composed_keys keys{};
    ASSERT_EQ(tc_history_composed_keys(h, 3, &keys), TC_OK);
    EXPECT_EQ(keys.known, 1);
    EXPECT_EQ(utf8_of(keys.typed, size_t(keys.typed_count)), "abcdxefghij abcde");
    EXPECT_EQ(utf8_of(keys.taken_back, size_t(keys.taken_back_count)), "x");
    tc_composed_keys_free(&keys);
    tc_history_close(h);
}

/* The move killed at random moments: afterwards the sessions are in the
 * history or still in the journal, never both and never half, and the next
 * open saves what is left, so they are there exactly once. */
TEST_F(KeptTest, AKilledMoveSavesEachSessionExactlyOnce)
{
    keep_both_while_locked();
    const auto expected = kept_rows(saved_directly());
    const std::string base = read_bytes(path), journal = read_bytes(path + ".kept");
    const auto restore = [&] {
        for (const char *f : {".kept", "-journal", ".kept-journal"})
            fs::remove(path + f);
        write_bytes(path, base);
        write_bytes(path + ".kept", journal);
    };
    const auto move = [&] {
        tc_history *h = nullptr;
        uint64_t saved = 0;
        int st = tc_history_open(&h, path.c_str());
        if (st == TC_OK)
            st = tc_history_save_kept(h, &saved);
        tc_history_close(h);
        return st;
    };
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(move(), TC_OK);
    const long whole = long(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count());
    std::mt19937 rng(3);
    std::uniform_int_distribution<long> delay(0, 2 * whole + 500);
    for (int i = 0; i < 40; i++) {
        restore();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(move() == TC_OK ? 0 : 1);
        usleep(useconds_t(delay(rng)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const bool journal_left = fs::exists(path + ".kept");
        {
            tc_history *h = nullptr;
            ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
            uint64_t n = 0;
            ASSERT_EQ(tc_history_count(h, &n), TC_OK);
            ASSERT_TRUE(n == 1 || n == 3) << "cycle " << i << ": " << n;
            ASSERT_TRUE(n == 1 || !journal_left ||
                        Raw(path + ".kept").one("SELECT COUNT(*) FROM sessions;") == "0");
            tc_history_close(h);
        }
        ASSERT_EQ(move(), TC_OK);
        ASSERT_EQ(kept_rows(path), expected) << "cycle " << i;
    }
}

/* A journal that cannot be read stays for a later look, and what the
 * history had is untouched; keeping fails on a journal that is a folder. */
TEST_F(KeptTest, AJournalThatCannotBeReadStays)
{
    write_bytes(path + ".kept", std::string(5000, 'g'));
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    uint64_t saved = 9;
    EXPECT_EQ(tc_history_save_kept(h, &saved), TC_ERR_DATABASE);
    EXPECT_EQ(saved, 0u);
    tc_history_close(h);
    EXPECT_EQ(read_bytes(path + ".kept"), std::string(5000, 'g'));

    fs::remove(path + ".kept");
    fs::create_directory(path + ".kept");
    const Info info;
    tc_save_info si = info.get();
    char journal[512] = "x";
    EXPECT_NE(tc_history_keep_session(path.c_str(), &si, plain.get(), nullptr, 0, journal,
                                      sizeof journal),
              TC_OK);
    EXPECT_STREQ(journal, "");
}

} // namespace
