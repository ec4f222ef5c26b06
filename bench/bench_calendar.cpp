// The practice calendar and the race against one's best on a heavy
// learner's history (bench_heavy_history.h: 100,000 sessions over three
// years, about 33,000 of them in the last 53 weeks).
//
// Goal: the history window's calendar under 30 ms: the day totals of the
// last 53 weeks (371 days) with the streaks over them. Also measured: the
// day totals of every day since the first session (all 100,000 rows, what
// the longest streak reads), and loading the best session of a condition
// with its events into a replay (what Race My Best does at Start).
#include "bench_heavy_history.h"
#include "bench_util.h"
#include "tappora.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr uint32_t kCalendarDays = 53 * 7;

tc_history *heavy_history()
{
    static struct Heavy {
        TempDir dir{"/tmp/tappora-bench-calendar-XXXXXX"};
        tc_history *h = heavy::build(dir.path + "/history.sqlite3");
        ~Heavy() { tc_history_close(h); }
    } heavy;
    return heavy.h;
}

void BM_Calendar53Weeks(benchmark::State &state)
{
    tc_history *h = heavy_history();
    const int64_t today = tc_local_day(heavy::kNow);
    std::vector<int64_t> days(kCalendarDays);
    tc_streaks s{};
    for (auto _ : state) {
        if (tc_history_day_totals(h, today - kCalendarDays + 1, kCalendarDays, days.data()) !=
            TC_OK) {
            state.SkipWithError("day totals failed");
            return;
        }
        tc_streaks_of(days.data(), days.size(), &s);
        benchmark::DoNotOptimize(s);
    }
    int64_t practised = 0;
    for (int64_t ms : days)
        practised += ms > 0;
    state.counters["days_practised"] = double(practised);
    state.counters["longest"] = s.longest;
}
BENCHMARK(BM_Calendar53Weeks)->Unit(benchmark::kMillisecond);

void BM_CalendarEveryDay(benchmark::State &state)
{
    tc_history *h = heavy_history();
    const int64_t today = tc_local_day(heavy::kNow);
    std::vector<int64_t> days;
    for (auto _ : state) {
        int64_t first = 0;
        int32_t has = 0;
        if (tc_history_first_day(h, &first, &has) != TC_OK || !has) {
            state.SkipWithError("first day failed");
            return;
        }
        days.assign(static_cast<size_t>(today - first + 1), 0);
        if (tc_history_day_totals(h, first, static_cast<uint32_t>(days.size()), days.data()) !=
            TC_OK) {
            state.SkipWithError("day totals failed");
            return;
        }
        tc_streaks s{};
        tc_streaks_of(days.data(), days.size(), &s);
        benchmark::DoNotOptimize(s);
    }
    state.counters["days"] = double(days.size());
}
BENCHMARK(BM_CalendarEveryDay)->Unit(benchmark::kMillisecond);

void BM_BestReplay(benchmark::State &state)
{
    tc_history *h = heavy_history();
    const tc_condition c = heavy::favourite();
    for (auto _ : state) {
        tc_best_session b;
        tc_replay *r = nullptr;
        if (tc_history_best_replay(h, &c, &b, &r) != TC_OK || r == nullptr) {
            state.SkipWithError("best replay failed");
            return;
        }
        tc_replay_pos p;
        tc_replay_at(r, tc_replay_end_ms(r) / 2, &p);
        benchmark::DoNotOptimize(p);
        tc_replay_free(r);
    }
}
BENCHMARK(BM_BestReplay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
