// A heavy learner's history for the window benchmarks: 100,000 sessions
// over three years (one about every 16 minutes), each with two exercises
// and 20 keystroke events (2 million events), written with plain SQL
// inserts in one transaction into a database opened by tc_history_open.
//
// One condition in eight is the learner's favourite ("words", free
// practice, stop on error: 12,500 sessions); the rest spread over 15 more.
// Speeds follow a learning curve with noise, accuracy likewise, and about
// one keystroke in twenty is wrong.
//
// Also what the programs that time views over it share (the median of
// interleaved rounds, the history in a folder of its own).
//
// Header only: every bench_*.cpp is a program of its own.
#ifndef TC_BENCH_HEAVY_HISTORY_H
#define TC_BENCH_HEAVY_HISTORY_H

#include "bench_util.h"
#include "tappora.h"
#include "tc_history_internal.h"

#include <errno.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace heavy
{

constexpr int kSessions = 100000;
constexpr int kEventsPerSession = 20;
constexpr int64_t kNow = 1719705600; // 2024-06-30T00:00:00Z, the last session
constexpr int64_t kSpan = int64_t(3) * 365 * 86400;

inline void check(int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "heavy history: %s failed (%d)\n", what, rc);
        std::exit(1);
    }
}

/* The favourite condition, the one whose chart has the most points. */
inline tc_condition favourite()
{
    tc_condition c{};
    std::snprintf(c.set_id, sizeof c.set_id, "words");
    std::snprintf(c.practice, sizeof c.practice, "free");
    std::snprintf(c.judge, sizeof c.judge, "strict");
    return c;
}

inline void fill(sqlite3 *db)
{
    std::mt19937 rng(2024);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_int_distribution<int> percent(0, 99), jitter(-300, 300);
    const std::string alphabet = "asdfghjkl;qwertyuiopzxcvbnm,.";
    check(sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr), "BEGIN");
    sqlite3_stmt *ses, *ex, *ev;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO sessions(started_at, set_id, set_version, genre, "
                             "practice, judge, input_method, time_limit_ms, elapsed_ms, "
                             "correct_chars, attempts, correct_attempts, misses, corrections, "
                             "completed, platform, app_version) VALUES(?1, ?2, "
                             "'0123456789abcdef', ?3, ?4, ?5, '', ?6, ?7, ?8, ?9, ?10, ?11, 0, "
                             "2, 'linux-x86_64', '1.2.0');",
                             -1, &ses, nullptr),
          "prepare sessions");
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO session_problems(session_id, seq, problem_id, text) "
                             "VALUES(?1, ?2, ?3, ?4);",
                             -1, &ex, nullptr),
          "prepare exercises");
    check(sqlite3_prepare_v2(db, "INSERT INTO events VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8);",
                             -1, &ev, nullptr),
          "prepare events");
    for (int i = 0; i < kSessions; i++) {
        const int cond = i % 8 == 0 ? 0 : 1 + i % 15;
        const std::string set = cond == 0 ? "words" : "set" + std::to_string(cond % 6);
        const bool timed = cond % 4 == 3;
        const double progress = double(i) / kSessions;
        const double speed = std::max(20.0, 140 + 220 * (1 - std::exp(-3 * progress)) +
                                                18 * noise(rng) + (cond % 5) * 10);
        const double accuracy = std::min(100.0, 93 + 4 * progress + 2.2 * noise(rng));
        const int64_t elapsed = timed ? 60000 : 20000 + int64_t(rng() % 100000);
        const int64_t chars = int64_t(speed * double(elapsed) / 60000.0);
        const int64_t attempts = int64_t(double(chars) * 100.0 / accuracy);
        char started[32];
        tc::format_utc(kNow - kSpan + int64_t(i) * kSpan / kSessions + jitter(rng), started);
        sqlite3_bind_text(ses, 1, started, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ses, 2, set.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ses, 3, ("Category " + set).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ses, 4, timed ? "timed" : "free", -1, SQLITE_STATIC);
        sqlite3_bind_text(ses, 5, cond % 3 == 2 ? "free" : "strict", -1, SQLITE_STATIC);
        sqlite3_bind_int64(ses, 6, timed ? 60000 : 0);
        sqlite3_bind_int64(ses, 7, elapsed);
        sqlite3_bind_int64(ses, 8, chars);
        sqlite3_bind_int64(ses, 9, attempts);
        sqlite3_bind_int64(ses, 10, chars);
        sqlite3_bind_int64(ses, 11, attempts - chars);
        check(sqlite3_step(ses), "insert session");
        sqlite3_reset(ses);
        const int64_t id = sqlite3_last_insert_rowid(db);

        std::string texts[2];
        for (int p = 0; p < 2; p++) {
            for (int k = 0; k < kEventsPerSession / 2; k++)
                texts[p] += alphabet[rng() % alphabet.size()];
            char hex[17];
            tc_problem_id_hex(tc_problem_id(texts[p].data(), texts[p].size()), hex);
            sqlite3_bind_int64(ex, 1, id);
            sqlite3_bind_int64(ex, 2, p);
            sqlite3_bind_text(ex, 3, hex, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ex, 4, texts[p].c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(ex), "insert exercise");
            sqlite3_reset(ex);
        }
        for (int e = 0; e < kEventsPerSession; e++) {
            const int p = e / (kEventsPerSession / 2), pos = e % (kEventsPerSession / 2);
            const int expected = texts[p][size_t(pos)];
            const bool wrong = percent(rng) < 5;
            const int actual = wrong ? alphabet[rng() % alphabet.size()] : expected;
            const int64_t v[] = {id, e, e * 180, p, pos, expected, actual, actual == expected};
            for (int k = 0; k < 8; k++)
                sqlite3_bind_int64(ev, k + 1, v[k]);
            check(sqlite3_step(ev), "insert event");
            sqlite3_reset(ev);
        }
    }
    sqlite3_finalize(ses);
    sqlite3_finalize(ex);
    sqlite3_finalize(ev);
    check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), "COMMIT");
}

/* Builds the history at `path` (replacing any file there) and opens it. */
inline tc_history *build(const std::string &path)
{
    std::remove(path.c_str());
    tc_history *h = nullptr;
    if (tc_history_open(&h, path.c_str()) != TC_OK) {
        std::fprintf(stderr, "heavy history: cannot open %s\n", path.c_str());
        std::exit(1);
    }
    fill(tc_history_db(h));
    return h;
}

/* What the programs that time views over this history share: the clock,
 * the median of the rounds, a stop when a measured step failed, the number
 * of rounds and the history in a folder of its own. */
using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

inline void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s: %s failed\n", program_invocation_short_name, what);
        std::exit(1);
    }
}

/* The first argument when it is a number, else 7 (scripts/bench.sh passes
 * only options, which are ignored). */
inline int rounds(int argc, char **argv)
{
    return argc > 1 && argv[1][0] != '-' ? std::max(1, std::atoi(argv[1])) : 7;
}

/* The heavy history, built in a folder made from `tmpl`; closed and the
 * folder removed when this goes. */
class TempHistory
{
  public:
    explicit TempHistory(std::string tmpl)
        : dir_(std::move(tmpl)), h(build(dir_.path + "/history.sqlite3"))
    {
    }
    ~TempHistory() { tc_history_close(h); }
    TempHistory(const TempHistory &) = delete;
    TempHistory &operator=(const TempHistory &) = delete;

  private:
    TempDir dir_;

  public:
    tc_history *const h;
};

} // namespace heavy

#endif // TC_BENCH_HEAVY_HISTORY_H
