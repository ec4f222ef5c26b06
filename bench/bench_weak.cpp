// Weak-spot analysis over a large history: 2,000 sessions of 1,000 events
// each (2 million events), over all time and over the last 30 days.
//
// Then over a heavy learner's history (bench_heavy_history.h: 100,000
// sessions of 20 events over three years): the analysis for 30 days and for
// all time, and its event rows stepped on their own against the statement
// they replaced, which walked every event whatever the period and looked up
// the exercise for every event. The ratios new / former are printed after
// the table.
//
// The goal is that the analysis costs at most 1.5 times what SQLite needs to
// step through the same event rows with no further work, and
// that its memory is bounded by the distinct characters, exercises and
// confusion pairs, not by the number of events. The program prints both:
// the time ratio per period after the table, and the peak heap growth
// sampled during each analysis.
#include "bench_dense_history.h"
#include "bench_heavy_history.h"
#include "bench_util.h"
#include "tappora.h"
#include "tc_history_internal.h"
#include "tc_weak_internal.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

using dense::cutoffs;
using dense::kNow;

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

/* Steps the analysis's event rows to the end, reading nothing; the number
 * of rows. */
int64_t step_rows(sqlite3 *db, const std::string &current, const std::string &previous)
{
    tc::WeakEvents rows(db, false);
    if (!rows.bind(current.c_str(), previous.c_str(), nullptr, nullptr))
        check(SQLITE_ERROR, "bind events");
    int64_t n = 0;
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW)
        ++n;
    check(rc, "step events");
    return n;
}

/* The large history (bench_dense_history.h), built once per process. */
dense::History &history()
{
    static dense::History h("/tmp/tappora-bench-weak-XXXXXX", dense::Timing::kSteady);
    return h;
}

// Baseline: step the event rows to the end, reading nothing.
void BM_StepEvents(benchmark::State &state, int days)
{
    sqlite3 *db = tc_history_db(history().h);
    std::string current, previous;
    cutoffs(db, days, current, previous);
    int64_t rows = 0;
    for (auto _ : state)
        rows = step_rows(db, current, previous);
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
        TempDir dir{"/tmp/tappora-bench-weak-heavy-XXXXXX"};
        tc_history *h = heavy::build(dir.path + "/history.sqlite3");
        ~Heavy() { tc_history_close(h); }
    } heavy;
    return heavy.h;
}

/* The former event statement (`sql`), or the analysis's event rows (null),
 * stepped to the end over the heavy history. */
void BM_HeavyStep(benchmark::State &state, const char *sql, int days)
{
    sqlite3 *db = tc_history_db(heavy_history());
    std::string current, previous;
    cutoffs(db, days, current, previous, heavy::kNow);
    int64_t rows = 0;
    for (auto _ : state) {
        if (sql == nullptr) {
            rows = step_rows(db, current, previous);
            continue;
        }
        sqlite3_stmt *q;
        check(sqlite3_prepare_v2(db, sql, -1, &q, nullptr), "prepare events");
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
BENCHMARK_CAPTURE(BM_HeavyStep, former_last30, kEventsSql, 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyStep, last30, nullptr, 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyStep, former_all, kEventsSql, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyStep, all, nullptr, 0)->Unit(benchmark::kMillisecond);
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
        std::printf("analysis / stepping its event rows (%s): %.2f (goal: at most 1.50)\n", period,
                    analyze->second / step->second);
    }
    for (const char *period : {"last30", "all"}) {
        const auto now = reporter.best.find(std::string("BM_HeavyStep/") + period);
        const auto former = reporter.best.find(std::string("BM_HeavyStep/former_") + period);
        if (now != reporter.best.end() && former != reporter.best.end())
            std::printf("heavy history, event rows / former statement (%s): %.2f\n", period,
                        now->second / former->second);
    }
    benchmark::Shutdown();
    return 0;
}
