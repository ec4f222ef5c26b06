// What the benchmarks over a history database share: a reporter that keeps
// each benchmark's best time, for the ratios a program prints after its
// table, the peak heap growth of a call that runs SQLite statements, and a
// temporary folder for a history built once per process.
//
// Header only: every bench_*.cpp is a program of its own.
#ifndef TC_BENCH_UTIL_H
#define TC_BENCH_UTIL_H

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

/* Prints the table as usual and keeps the best real time per benchmark
 * name, for the ratios at the end. Runs that failed are not kept. */
class BestTimeReporter : public benchmark::ConsoleReporter
{
  public:
    std::map<std::string, double> best;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            const double t = run.GetAdjustedRealTime();
            auto it = best.find(name);
            if (it == best.end() || t < it->second)
                best[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

/* The peak growth in bytes of the heap in use while `call` runs, sampled
 * every `steps` virtual machine steps of SQLite on `db`. Growth that comes
 * and goes between two samples is not seen. */
template <class Call> size_t peak_heap_growth(sqlite3 *db, int steps, Call &&call)
{
    struct Peak {
        size_t base, max;
    } peak{mallinfo2().uordblks, 0};
    sqlite3_progress_handler(
        db, steps,
        [](void *p) {
            auto *k = static_cast<Peak *>(p);
            const size_t now = mallinfo2().uordblks;
            if (now > k->base && now - k->base > k->max)
                k->max = now - k->base;
            return 0;
        },
        &peak);
    call();
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    return peak.max;
}

/* A folder made from `tmpl` (it ends in XXXXXX, as mkdtemp wants) and
 * removed with all it holds when this goes. Exits when it cannot be made. */
struct TempDir {
    std::string path;

    explicit TempDir(std::string tmpl)
    {
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = tmpl;
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
};

#endif // TC_BENCH_UTIL_H
