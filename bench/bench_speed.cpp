// Speed analysis over a large history: 2,000 sessions of 1,000 events each
// (2 million events), over all time and over the last 30 days.
//
// The goal is that the analysis costs at most 1.5 times what SQLite needs to
// step through the same event statement with no further work, and that its
// memory is bounded by the distinct characters, pairs and keys, not by the
// number of events. The program prints both: the time ratio per period
// after the table, and the peak heap growth sampled during each analysis.
#include "bench_dense_history.h"
#include "bench_util.h"
#include "tappora.h"
#include "tc_history_internal.h"
#include "tc_speed_internal.h"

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

void check(int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "bench_speed: %s failed (%d)\n", what, rc);
        std::exit(1);
    }
}

/* The large history (bench_dense_history.h), built once per process. */
dense::History &history()
{
    static dense::History h("/tmp/tappora-bench-speed-XXXXXX", dense::Timing::kVaried);
    return h;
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
        check(sqlite3_prepare_v2(db, tc::kSpeedEventsSql, -1, &q, nullptr), "prepare events");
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
    const tc_keyboard *kb = tc_keyboard_get(0);
    tc_speed_report r{};
    for (auto _ : state) {
        if (tc_speed_analyze(h, nullptr, nullptr, days, kNow, kb, &r) != TC_OK) {
            state.SkipWithError("tc_speed_analyze failed");
            break;
        }
        benchmark::DoNotOptimize(r.intervals);
        state.PauseTiming();
        tc_speed_report_free(&r);
        state.ResumeTiming();
    }
    // One more run for the figures: the report's sizes and the heap's peak
    // growth, sampled every few thousand virtual machine steps of SQLite.
    int st = TC_OK;
    const size_t peak = peak_heap_growth(tc_history_db(h), 5000, [&] {
        st = tc_speed_analyze(h, nullptr, nullptr, days, kNow, kb, &r);
    });
    if (st == TC_OK) {
        state.counters["intervals"] = double(r.intervals);
        state.counters["median_ms"] = r.median_ms;
        state.counters["peak_heap_KiB"] = double(peak) / 1024.0;
        state.counters["intervals/s"] =
            benchmark::Counter(double(r.intervals), benchmark::Counter::kIsIterationInvariantRate);
    }
    tc_speed_report_free(&r);
}

BENCHMARK_CAPTURE(BM_StepEvents, all, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analyze, all, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepEvents, last30, 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analyze, last30, 30)->Unit(benchmark::kMillisecond);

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
        std::printf(
            "speed analysis / stepping its event statement (%s): %.2f (goal: at most 1.50)\n",
            period, analyze->second / step->second);
    }
    benchmark::Shutdown();
    return 0;
}
