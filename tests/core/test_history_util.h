// Shared fixtures of the history tests: a temporary folder, sessions typed
// with the real engine, saving them, and a second raw SQLite connection for
// reading back exactly what is stored.
#ifndef TEST_HISTORY_UTIL_H
#define TEST_HISTORY_UTIL_H

#include "tappora.h"
#include "tc_history_internal.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace histtest
{

namespace fs = std::filesystem;

/* A fresh folder under the system's temporary folder, removed afterwards. */
class TempDir
{
  public:
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "tappora-history-XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr)
            path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string file(const std::string &name) const { return (path_ / name).string(); }
    const fs::path &path() const { return path_; }

  private:
    fs::path path_;
};

/* Seconds since 1970 of a UTC time text "YYYY-MM-DDTHH:MM:SSZ"; anything
 * else fails the test. */
inline int64_t utc(const std::string &text)
{
    struct tm tm {
    };
    const char *rest = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    EXPECT_TRUE(rest != nullptr && *rest == 0) << text;
    return static_cast<int64_t>(timegm(&tm));
}

inline std::string read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/* A session driven through the real engine. Times are offsets in ms from
 * the first input. */
class Typing
{
  public:
    explicit Typing(int mode = 0, uint32_t limit_ms = 0) : s_(tc_session_new(mode))
    {
        if (limit_ms)
            tc_session_set_time_limit(s_, limit_ms);
    }
    ~Typing() { tc_session_free(s_); }
    Typing(const Typing &) = delete;
    Typing &operator=(const Typing &) = delete;

    Typing &problem(const std::string &utf8)
    {
        auto cps = cps_of(utf8);
        EXPECT_EQ(tc_session_set_problem(s_, cps.data(), cps.size()), TC_OK);
        return *this;
    }
    Typing &type(const std::string &utf8, uint64_t at)
    {
        for (uint32_t cp : cps_of(utf8))
            tc_session_input_cp(s_, cp, kStart + at);
        return *this;
    }
    Typing &backspace(uint64_t at)
    {
        tc_session_backspace(s_, kStart + at);
        return *this;
    }
    Typing &finish(uint64_t at)
    {
        tc_session_finish(s_, kStart + at);
        return *this;
    }
    const tc_session *get() const { return s_; }
    tc_stats stats() const
    {
        tc_stats st;
        return *tc_session_stats(&st, s_);
    }

  private:
    static constexpr uint64_t kStart = 5000;
    tc_session *s_;
};

/* `chars` correct characters typed in exercises of ten ("abcdefghij"),
 * finished after exactly `elapsed_ms`. */
inline void type_correct(Typing &t, uint32_t chars, uint32_t elapsed_ms)
{
    const std::string ten = "abcdefghij";
    for (uint32_t done = 0; done < chars;) {
        uint32_t n = chars - done < 10 ? chars - done : 10;
        t.problem(ten.substr(0, n));
        for (uint32_t i = 0; i < n; i++, done++)
            t.type(ten.substr(i, 1), done < elapsed_ms ? done : elapsed_ms);
    }
    t.finish(elapsed_ms);
}

struct Info {
    std::string set_id = "words";
    uint64_t set_version = 0x0123456789abcdefull;
    const char *genre = "Words";
    const char *practice = "free";
    const char *input_method = "";
    const char *platform = "linux-x86_64";
    const char *app_version = "1.2.0";
    int64_t started_unix = 1714555800; /* 2024-05-01T09:30:00Z */

    tc_save_info get() const
    {
        return tc_save_info{started_unix, set_id.c_str(), set_version, genre,
                            practice,     input_method,   platform,    app_version};
    }
};

inline int64_t save(tc_history *h, const Typing &t, const Info &info = Info())
{
    tc_save_info si = info.get();
    int64_t id = -1;
    EXPECT_EQ(tc_history_save(h, &si, t.get(), &id), TC_OK);
    return id;
}

/* Saves a session of `chars` correct characters over `elapsed_ms`. */
inline int64_t save_typed(tc_history *h, uint32_t chars, uint32_t elapsed_ms,
                          const Info &info = Info(), int mode = 0)
{
    Typing t(mode);
    type_correct(t, chars, elapsed_ms);
    return save(h, t, info);
}

/* A second, raw connection to the same file. */
class Raw
{
  public:
    explicit Raw(const std::string &path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path;
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Raw() { sqlite3_close(db_); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;
    sqlite3 *db() const { return db_; }

    int exec(const std::string &sql)
    {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }

    /* Every row of `sql`, its columns joined by '|' (NULL as "NULL"). */
    std::vector<std::string> rows(const std::string &sql) const { return rows_of(db_, sql); }
    std::string one(const std::string &sql) const
    {
        auto r = rows(sql);
        return r.empty() ? "<no row>" : r[0];
    }

    static std::vector<std::string> rows_of(sqlite3 *db, const std::string &sql)
    {
        std::vector<std::string> out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); i++) {
                if (i)
                    row += '|';
                const unsigned char *t = sqlite3_column_text(st, i);
                row += t ? reinterpret_cast<const char *>(t) : "NULL";
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }

  private:
    sqlite3 *db_ = nullptr;
};

inline std::string integrity(const std::string &path)
{
    return Raw(path).one("PRAGMA integrity_check;");
}

/* A store opened on a file in a temporary folder. */
class HistoryTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK); }
    void TearDown() override { tc_history_close(h); }
    void reopen()
    {
        tc_history_close(h);
        h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    }

    TempDir dir;
    std::string path = dir.file("history.sqlite3");
    tc_history *h = nullptr;
};

/* Sets the process's time zone for one scope (tzdata name if installed,
 * else the POSIX rule given). */
class ZoneScope
{
  public:
    ZoneScope(const char *name, const char *posix)
    {
        const char *old = getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        bool have = fs::exists(fs::path("/usr/share/zoneinfo") / name);
        setenv("TZ", have ? name : posix, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had_;
    std::string old_;
};

/* Runs `body` as an unprivileged user when the tests run as root (root
 * ignores file modes) and returns the number of failed checks it reports
 * (a crash counts as failures). Returns -1 only when no unprivileged user
 * can be taken on. */
template <typename Body> int as_unprivileged(Body body)
{
    if (geteuid() != 0)
        return body();
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(255);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return 1000;
    if (!WIFEXITED(status))
        return 1000;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

} // namespace histtest

#endif
