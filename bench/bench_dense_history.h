// The large history of the speed and weak-spot benchmarks: 2,000 sessions of
// 1,000 events each (2 million events), spread evenly over the 90 days
// before kNow, written with plain SQL inserts in one transaction into a
// database opened by tc_history_open.
//
// Exercises are drawn from a pool of 300 texts of 12 to 40 characters
// (Latin letters, digits, punctuation and kana). Half of the sessions keep
// errors (with backspaces), half stop on error; about 5 % of the typed
// characters are wrong. Inputs come 150 ms apart (Timing::kSteady) or 80
// to 700 ms apart with a pause of 6 s now and then (Timing::kVaried).
//
// Header only: every bench_*.cpp is a program of its own.
#ifndef TC_BENCH_DENSE_HISTORY_H
#define TC_BENCH_DENSE_HISTORY_H

#include "bench_util.h"
#include "tappora.h"
#include "tc_history_internal.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace dense
{

constexpr int kSessions = 2000;
constexpr int kEventsPerSession = 1000;
constexpr int64_t kNow = 1719705600; // 2024-06-30T00:00:00Z
constexpr int64_t kDay = 86400;
constexpr int kSpanDays = 90; // sessions spread evenly over the last 90 days

/* How far apart the inputs of a session come. */
enum class Timing {
    kSteady, // 150 ms
    kVaried, // 80 to 700 ms, 6 s one time in a hundred
};

inline void check(int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "dense history: %s failed (%d)\n", what, rc);
        std::exit(1);
    }
}

inline std::u32string exercise_text(std::mt19937 &rng, const std::u32string &alphabet)
{
    std::uniform_int_distribution<int> len(12, 40), pick(0, int(alphabet.size()) - 1);
    std::u32string t;
    for (int n = len(rng); n > 0; --n)
        t += alphabet[pick(rng)];
    return t;
}

inline std::string utf8(const std::u32string &s)
{
    std::string out;
    char buf[4];
    for (char32_t c : s)
        out.append(buf, tc_utf8_encode(static_cast<uint32_t>(c), buf));
    return out;
}

/* Writes the history into `db`, the same one for the same `timing`. */
inline void fill(sqlite3 *db, Timing timing)
{
    std::mt19937 rng(12345);
    std::u32string alphabet = U"abcdefghijklmnopqrstuvwxyz ,.-;:/ABCDEFGHIJKLMN0123456789";
    alphabet += U"あいうえおかきくけこさしすせそ";
    std::vector<std::u32string> pool;
    for (int i = 0; i < 300; ++i)
        pool.push_back(exercise_text(rng, alphabet));
    std::uniform_int_distribution<int> pick_ex(0, int(pool.size()) - 1);
    std::uniform_int_distribution<int> pick_ch(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> gap(80, 700);

    check(sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr), "BEGIN");
    sqlite3_stmt *ins_s, *ins_p, *ins_e;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO sessions(started_at, set_id, set_version, genre, "
                             "practice, judge, input_method, time_limit_ms, elapsed_ms, "
                             "correct_chars, attempts, correct_attempts, misses, corrections, "
                             "completed, platform, app_version) VALUES(?1, ?2, "
                             "'0000000000000000', 'bench', 'free', ?3, '', 0, 60000, 0, 0, 0, "
                             "0, 0, 0, 'bench', '1.2.0');",
                             -1, &ins_s, nullptr),
          "prepare sessions");
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO session_problems(session_id, seq, problem_id, text) "
                             "VALUES(?1, ?2, ?3, ?4);",
                             -1, &ins_p, nullptr),
          "prepare session_problems");
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO events(session_id, seq, t_ms, problem_seq, pos, "
                             "expected, actual, kind, correct) "
                             "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9);",
                             -1, &ins_e, nullptr),
          "prepare events");

    for (int s = 0; s < kSessions; ++s) {
        const bool keep = s % 2 == 1;
        char started[32];
        tc::format_utc(kNow - kSpanDays * kDay + int64_t(s) * kSpanDays * kDay / kSessions,
                       started);
        sqlite3_bind_text(ins_s, 1, started, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins_s, 2, s % 4 < 2 ? "jp-words" : "en:words", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins_s, 3, keep ? "free" : "strict", -1, SQLITE_STATIC);
        check(sqlite3_step(ins_s), "insert session");
        sqlite3_reset(ins_s);
        const int64_t sid = sqlite3_last_insert_rowid(db);

        int seq = 0, pseq = -1;
        int64_t t = 0;
        const std::u32string *text = nullptr;
        size_t pos = 0;
        auto event = [&](uint32_t p, uint32_t expected, uint32_t actual, int kind, int correct) {
            sqlite3_bind_int64(ins_e, 1, sid);
            sqlite3_bind_int64(ins_e, 2, seq);
            if (timing == Timing::kVaried) {
                t += percent(rng) < 1 ? 6000 : gap(rng);
                sqlite3_bind_int64(ins_e, 3, t);
            } else {
                sqlite3_bind_int64(ins_e, 3, int64_t(seq) * 150);
            }
            sqlite3_bind_int64(ins_e, 4, pseq);
            sqlite3_bind_int64(ins_e, 5, p);
            sqlite3_bind_int64(ins_e, 6, expected);
            sqlite3_bind_int64(ins_e, 7, actual);
            sqlite3_bind_int64(ins_e, 8, kind);
            sqlite3_bind_int64(ins_e, 9, correct);
            check(sqlite3_step(ins_e), "insert event");
            sqlite3_reset(ins_e);
            ++seq;
        };
        while (seq < kEventsPerSession) {
            if (text == nullptr || pos == text->size()) {
                text = &pool[pick_ex(rng)];
                pos = 0;
                ++pseq;
                const std::string t = utf8(*text);
                char hex[17];
                tc_problem_id_hex(tc_problem_id(t.data(), t.size()), hex);
                sqlite3_bind_int64(ins_p, 1, sid);
                sqlite3_bind_int64(ins_p, 2, pseq);
                sqlite3_bind_text(ins_p, 3, hex, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(ins_p, 4, t.data(), int(t.size()), SQLITE_TRANSIENT);
                check(sqlite3_step(ins_p), "insert exercise");
                sqlite3_reset(ins_p);
            }
            const uint32_t want = (*text)[pos];
            if (percent(rng) < 5) {
                uint32_t wrong = alphabet[pick_ch(rng)];
                if (wrong == want)
                    wrong = U'#';
                event(uint32_t(pos), want, wrong, 0, 0);
                if (keep && seq < kEventsPerSession)
                    event(uint32_t(pos), want, wrong, 1, 0);
                continue;
            }
            event(uint32_t(pos), want, want, 0, 1);
            ++pos;
        }
    }
    sqlite3_finalize(ins_s);
    sqlite3_finalize(ins_p);
    sqlite3_finalize(ins_e);
    check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), "COMMIT");
}

/* The history in a new folder made from `tmpl` (see TempDir), built at
 * construction and removed with the folder. */
struct History {
    TempDir dir;
    tc_history *h = nullptr;

    History(const char *tmpl, Timing timing) : dir(tmpl)
    {
        if (tc_history_open(&h, (dir.path + "/history.sqlite3").c_str()) != TC_OK) {
            std::fprintf(stderr, "dense history: cannot open the history\n");
            std::exit(1);
        }
        fill(tc_history_db(h), timing);
    }
    ~History() { tc_history_close(h); }
    History(const History &) = delete;
    History &operator=(const History &) = delete;
};

/* The cut-offs of a period, as the analysis computes them. */
inline void cutoffs(sqlite3 *db, int days, std::string &current, std::string &previous,
                    int64_t now = kNow)
{
    current.clear();
    previous.clear();
    if (days == 0)
        return;
    sqlite3_stmt *q;
    check(sqlite3_prepare_v2(db,
                             "SELECT strftime('%Y-%m-%dT%H:%M:%SZ', ?1, 'unixepoch'), "
                             "strftime('%Y-%m-%dT%H:%M:%SZ', ?2, 'unixepoch');",
                             -1, &q, nullptr),
          "prepare cut-offs");
    sqlite3_bind_int64(q, 1, now - days * kDay);
    sqlite3_bind_int64(q, 2, now - 2 * days * kDay);
    check(sqlite3_step(q), "cut-offs");
    current = reinterpret_cast<const char *>(sqlite3_column_text(q, 0));
    previous = reinterpret_cast<const char *>(sqlite3_column_text(q, 1));
    sqlite3_finalize(q);
}

} // namespace dense

#endif // TC_BENCH_DENSE_HISTORY_H
