// What the connection's page cache buys on a heavy learner's history
// (bench_heavy_history.h: 100,000 sessions, 2 million events): the queries
// the History window makes when it opens (the condition list, the newest
// 500 sessions, the trend and the totals of the favourite condition) and the
// all-time weak-spot analysis, each once from an emptied cache (as after the
// windows were closed) and once again (warm), for several cache sizes.
//
// The sizes are interleaved round by round so that all see the same machine,
// and the medians are printed with each size's ratio to the 32 MiB cache
// that earlier builds used. The connection's own size (kCacheSize in
// core/tc_history.cpp) is the smallest with no measurable loss.
#include "bench_heavy_history.h"
#include "tappora.h"
#include "tc_history_internal.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using heavy::Clock;
using heavy::median;
using heavy::ms_since;
using heavy::require;

/* A write that is not a save, so that the handle reads its kept condition
 * list and trend again. */
void forget_kept_lists(tc_history *h)
{
    require(sqlite3_exec(tc_history_db(h),
                         "INSERT OR REPLACE INTO settings(key, value) VALUES('bench', 'x');",
                         nullptr, nullptr, nullptr) == SQLITE_OK,
            "forget the kept lists");
}

/* The History window's queries as it opens. */
void open_history(tc_history *h)
{
    forget_kept_lists(h);
    tc_condition *conditions = nullptr;
    uint64_t n = 0;
    require(tc_history_conditions(h, &conditions, &n) == TC_OK, "conditions");
    tc_history_free(conditions);
    tc_history_row *rows = nullptr;
    require(tc_history_list(h, nullptr, 500, &rows, &n) == TC_OK, "list");
    tc_history_free(rows);
    const tc_condition favourite = heavy::favourite();
    tc_trend_point *points = nullptr;
    require(tc_history_trend(h, &favourite, 0, &points, &n) == TC_OK, "trend");
    tc_history_free(points);
    tc_history_totals totals{};
    require(tc_history_get_totals(h, &favourite, &totals) == TC_OK, "totals");
}

void weak_all_time(tc_history *h)
{
    tc_weak_report r{};
    require(tc_weak_analyze(h, nullptr, 0, heavy::kNow, &r) == TC_OK, "weak-spot analysis");
    tc_weak_report_free(&r);
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = heavy::rounds(argc, argv);
    const heavy::TempHistory history("/tmp/tappora-bench-cache-XXXXXX");
    tc_history *h = history.h;
    sqlite3 *db = tc_history_db(h);

    const int sizesKiB[] = {2048, 4096, 8192, 32768};
    struct Figures {
        std::vector<double> historyCold, historyWarm, weakCold, weakWarm;
    };
    std::vector<Figures> figures(std::size(sizesKiB));
    for (int round = 0; round < rounds; round++) {
        for (size_t i = 0; i < std::size(sizesKiB); i++) {
            const std::string pragma = "PRAGMA cache_size = -" + std::to_string(sizesKiB[i]) + ";";
            require(sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK,
                    "cache size");
            Figures &f = figures[i];
            for (auto [run, cold, warm] :
                 {std::make_tuple(&open_history, &f.historyCold, &f.historyWarm),
                  std::make_tuple(&weak_all_time, &f.weakCold, &f.weakWarm)}) {
                tc_history_release_memory(h); // the cache emptied
                auto t0 = Clock::now();
                run(h);
                cold->push_back(ms_since(t0));
                t0 = Clock::now();
                run(h);
                warm->push_back(ms_since(t0));
            }
        }
    }

    std::printf("page cache: medians over %d interleaved rounds (ms), and / 32 MiB\n", rounds);
    std::printf("%9s  %14s  %14s  %14s  %14s\n", "cache", "History cold", "History warm",
                "weak all cold", "weak all warm");
    const Figures &big = figures.back();
    for (size_t i = 0; i < std::size(sizesKiB); i++) {
        const Figures &f = figures[i];
        const auto cell = [](const std::vector<double> &v, const std::vector<double> &ref) {
            static char buf[4][32];
            static int k = 0;
            char *b = buf[k++ % 4];
            std::snprintf(b, 32, "%7.1f %5.2fx", median(v), median(v) / median(ref));
            return b;
        };
        std::printf("%6d KiB  %14s  %14s  %14s  %14s\n", sizesKiB[i],
                    cell(f.historyCold, big.historyCold), cell(f.historyWarm, big.historyWarm),
                    cell(f.weakCold, big.weakCold), cell(f.weakWarm, big.weakWarm));
    }
    return 0;
}
