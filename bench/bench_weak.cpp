// Weak-spot analysis over a large history: 2,000 sessions of 1,000 events
// each (2 million events), over all time and over the last 30 days.
//
// Then over a heavy learner's history (bench_heavy_history.h: 100,000
// sessions of 20 events over three years): the analysis for 30 days and for
// all time, and its event statement stepped on its own against the
// statement it replaced, which walked every event whatever the period. The
// ratios new / former are printed after the table.
//
// The goal is that the analysis costs at most 1.5 times what SQLite needs to
// step through the same joined event statement with no further work, and
// that its memory is bounded by the distinct characters, exercises and
// confusion pairs, not by the number of events. The program prints both:
// the time ratio per period after the table, and the peak heap growth
// sampled during each analysis.
#include "bench_heavy_history.h"
#include "bench_util.h"
#include "tappora.h"
#include "tc_history_internal.h"
#include "tc_weak_internal.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kSessions = 2000;
constexpr int kEventsPerSession = 1000;
constexpr int64_t kNow = 1719705600; // 2024-06-30T00:00:00Z
constexpr int64_t kDay = 86400;
constexpr int kSpanDays = 90; // sessions spread evenly over the last 90 days

// The analysis's former event statement, stepped on its own for the
// baseline.
const char *const kEventsSql =
    "SELECT e.session_id, e.problem_seq, e.pos, e.expected, e.actual, e.kind, e.correct,       "
    "s.judge, s.started_at >= ?1, sp.problem_id, sp.text FROM events AS e JOIN sessions AS s ON "
    "s.id = e.session_id JOIN session_problems AS sp ON sp.session_id = e.session_id AND sp.seq = "
    "e.problem_seq WHERE s.started_at >= ?2 AND (?3 IS NULL OR s.set_id = ?3) ORDER BY "
    "e.session_id, e.seq;";

void check(int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "bench_weak: %s failed (%d)\n", what, rc);
        std::exit(1);
    }
}

std::u32string exercise_text(std::mt19937 &rng, const std::u32string &alphabet)
{
    std::uniform_int_distribution<int> len(12, 40), pick(0, int(alphabet.size()) - 1);
    std::u32string t;
    for (int n = len(rng); n > 0; --n)
        t += alphabet[pick(rng)];
    return t;
}

std::string utf8(const std::u32string &s)
{
    std::string out;
    char buf[4];
    for (char32_t c : s)
        out.append(buf, tc_utf8_encode(static_cast<uint32_t>(c), buf));
    return out;
}

/* The history on disk, built once per process with plain SQL inserts in one
 * transaction. Half of the sessions keep errors (with backspaces), half stop
 * on error; about 5 % of the typed characters are wrong. */
struct History {
    std::string dir;
    tc_history *h = nullptr;

    History()
    {
        char tmpl[] = "/tmp/tappora-bench-weak-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        dir = tmpl;
        if (tc_history_open(&h, (dir + "/history.sqlite3").c_str()) != TC_OK) {
            std::fprintf(stderr, "bench_weak: cannot open the history\n");
            std::exit(1);
        }
        fill(tc_history_db(h));
    }
    ~History()
    {
        tc_history_close(h);
        std::filesystem::remove_all(dir);
    }

    static void fill(sqlite3 *db)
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
            const std::u32string *text = nullptr;
            size_t pos = 0;
            auto event = [&](uint32_t p, uint32_t expected, uint32_t actual, int kind,
                             int correct) {
                sqlite3_bind_int64(ins_e, 1, sid);
                sqlite3_bind_int64(ins_e, 2, seq);
                sqlite3_bind_int64(ins_e, 3, int64_t(seq) * 150);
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
};

History &history()
{
    static History h;
    return h;
}

/* The cut-offs of a period, as the analysis computes them. */
void cutoffs(sqlite3 *db, int days, std::string &current, std::string &previous, int64_t now = kNow)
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

// Baseline: step the joined event statement to the end, reading nothing.
void BM_StepEvents(benchmark::State &state, int days)
{
    sqlite3 *db = tc_history_db(history().h);
    std::string current, previous;
    cutoffs(db, days, current, previous);
    int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *q;
        check(sqlite3_prepare_v2(db, tc::kWeakEventsSql, -1, &q, nullptr), "prepare events");
        sqlite3_bind_text(q, 1, current.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(q, 2, previous.c_str(), -1, SQLITE_STATIC);
        rows = 0;
        int rc;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW)
            ++rows;
        check(rc, "step events");
        sqlite3_finalize(q);
    }
    state.counters["rows"] = double(rows);
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Analyze(benchmark::State &state, int days)
{
    tc_history *h = history().h;
    tc_weak_report r{};
    for (auto _ : state) {
        if (tc_weak_analyze(h, nullptr, days, kNow, &r) != TC_OK) {
            state.SkipWithError("tc_weak_analyze failed");
            break;
        }
        benchmark::DoNotOptimize(r.attempts);
        state.PauseTiming();
        tc_weak_report_free(&r);
        state.ResumeTiming();
    }
    // One more run for the figures: the report's sizes and the heap's peak
    // growth, sampled every few thousand virtual machine steps of SQLite.
    int st = TC_OK;
    const size_t peak = peak_heap_growth(tc_history_db(h), 5000,
                                         [&] { st = tc_weak_analyze(h, nullptr, days, kNow, &r); });
    if (st == TC_OK) {
        state.counters["tries"] = double(r.attempts);
        state.counters["chars"] = double(r.char_count);
        state.counters["problems"] = double(r.problem_count);
        state.counters["peak_heap_KiB"] = double(peak) / 1024.0;
        state.counters["tries/s"] =
            benchmark::Counter(double(r.attempts), benchmark::Counter::kIsIterationInvariantRate);
    }
    tc_weak_report_free(&r);
}

/* The heavy learner's history, built once. */
tc_history *heavy_history()
{
    static struct Heavy {
        std::string dir;
        tc_history *h = nullptr;
        Heavy()
        {
            char tmpl[] = "/tmp/tappora-bench-weak-heavy-XXXXXX";
            if (mkdtemp(tmpl) == nullptr) {
                std::perror("mkdtemp");
                std::exit(1);
            }
            dir = tmpl;
            h = heavy::build(dir + "/history.sqlite3");
        }
        ~Heavy()
        {
            tc_history_close(h);
            std::filesystem::remove_all(dir);
        }
    } heavy;
    return heavy.h;
}

/* One event statement stepped to the end over the heavy history. */
void BM_HeavyStep(benchmark::State &state, const char *const *sql, int days)
{
    sqlite3 *db = tc_history_db(heavy_history());
    std::string current, previous;
    cutoffs(db, days, current, previous, heavy::kNow);
    int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *q;
        check(sqlite3_prepare_v2(db, *sql, -1, &q, nullptr), "prepare events");
        sqlite3_bind_text(q, 1, current.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(q, 2, previous.c_str(), -1, SQLITE_STATIC);
        rows = 0;
        int rc;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW)
            ++rows;
        check(rc, "step events");
        sqlite3_finalize(q);
    }
    state.counters["rows"] = double(rows);
}

void BM_HeavyAnalyze(benchmark::State &state, int days)
{
    tc_history *h = heavy_history();
    tc_weak_report r{};
    for (auto _ : state) {
        if (tc_weak_analyze(h, nullptr, days, heavy::kNow, &r) != TC_OK) {
            state.SkipWithError("tc_weak_analyze failed");
            break;
        }
        benchmark::DoNotOptimize(r.attempts);
        state.PauseTiming();
        state.counters["tries"] = double(r.attempts);
        tc_weak_report_free(&r);
        state.ResumeTiming();
    }
}

BENCHMARK_CAPTURE(BM_StepEvents, all, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analyze, all, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepEvents, last30, 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analyze, last30, 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyStep, former_last30, &kEventsSql, 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyStep, last30, &tc::kWeakEventsSql, 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyStep, former_all, &kEventsSql, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyStep, all, &tc::kWeakEventsSql, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyAnalyze, last30, 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyAnalyze, all, 0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *period : {"all", "last30"}) {
        const auto step = reporter.best.find(std::string("BM_StepEvents/") + period);
        const auto analyze = reporter.best.find(std::string("BM_Analyze/") + period);
        if (step == reporter.best.end() || analyze == reporter.best.end())
            continue;
        std::printf("analysis / stepping the event statement (%s): %.2f (goal: at most 1.50)\n",
                    period, analyze->second / step->second);
    }
    for (const char *period : {"last30", "all"}) {
        const auto now = reporter.best.find(std::string("BM_HeavyStep/") + period);
        const auto former = reporter.best.find(std::string("BM_HeavyStep/former_") + period);
        if (now != reporter.best.end() && former != reporter.best.end())
            std::printf("heavy history, event statement / former statement (%s): %.2f\n", period,
                        now->second / former->second);
    }
    benchmark::Shutdown();
    return 0;
}
