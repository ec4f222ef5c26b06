// The weak-spot and speed views on a heavy learner's history
// (bench_heavy_history.h: 100,000 sessions, 2 million events over three
// years): each analysis a view makes, for every period it offers and for
// one category and all categories, once with the day totals (whole days
// from core/tc_day_totals.cpp, events only of the two days a period's
// cutoffs cut through) and once reading every event, as before the day
// totals. The goal is under 100 ms for every view at any period.
//
// The two ways are interleaved round by round so that both see the same
// machine, and the medians are printed with the goal and the ratio to the
// event-based analysis. Also printed: the first use, which builds the day
// totals from the events, and what a save costs in the same file with and
// without the day totals to keep up to date.
#include "bench_heavy_history.h"
#include "tappora.h"
#include "tc_day_totals_internal.h"
#include "tc_history_internal.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using heavy::Clock;
using heavy::median;
using heavy::ms_since;
using heavy::require;

/* Which analysis a view makes. */
enum class View {
    WeakWindow, /* the Weak Spots window: conversion misses apart */
    Practice,   /* the practice window's weights: weak spots and speed */
    Speed       /* the Weak Spots window's speed tab, with a layout */
};

struct Case {
    const char *name;
    View view;
    const char *set; /* null: all categories */
    int32_t days;    /* 0: all time */
};

const Case kCases[] = {
    {"Weak Spots, one category, 14 days", View::WeakWindow, "words", 14},
    {"Weak Spots, one category, 30 days", View::WeakWindow, "words", 30},
    {"Weak Spots, one category, all time", View::WeakWindow, "words", 0},
    {"Weak Spots, all categories, 14 days", View::WeakWindow, nullptr, 14},
    {"Weak Spots, all categories, 30 days", View::WeakWindow, nullptr, 30},
    {"Weak Spots, all categories, all time", View::WeakWindow, nullptr, 0},
    {"Speed tab, one category, 30 days", View::Speed, "words", 30},
    {"Speed tab, one category, all time", View::Speed, "words", 0},
    {"Speed tab, all categories, 14 days", View::Speed, nullptr, 14},
    {"Speed tab, all categories, 30 days", View::Speed, nullptr, 30},
    {"Speed tab, all categories, all time", View::Speed, nullptr, 0},
    {"practice start (weak + speed, 30 days)", View::Practice, "words", 30},
};

void run(tc_history *h, const Case &c)
{
    const tc_keyboard *kb = tc_keyboard_get(0);
    tc_weak_report weak{};
    tc_speed_report speed{};
    int64_t conversions = 0;
    switch (c.view) {
    case View::WeakWindow:
        require(tc_weak_analyze_conversions(h, c.set, nullptr, c.days, heavy::kNow, &weak,
                                            &conversions) == TC_OK,
                "weak-spot analysis");
        break;
    case View::Practice:
        require(tc_weak_analyze_input(h, c.set, nullptr, c.days, heavy::kNow, &weak) == TC_OK,
                "weak-spot analysis");
        require(tc_speed_analyze(h, c.set, nullptr, c.days, heavy::kNow, kb, &speed) == TC_OK,
                "speed analysis");
        break;
    case View::Speed:
        require(tc_speed_analyze(h, c.set, nullptr, c.days, heavy::kNow, kb, &speed) == TC_OK,
                "speed analysis");
        break;
    }
    tc_weak_report_free(&weak);
    tc_speed_report_free(&speed);
}

/* A session of 200 exercises of 10 letters, as a long practice gives. */
tc_session *long_session()
{
    tc_session *s = tc_session_new(TC_JUDGE_STRICT);
    uint64_t now = 1000;
    uint32_t seed = 7;
    for (int e = 0; e < 200; e++) {
        uint32_t cps[10];
        for (uint32_t &c : cps)
            c = 'a' + (seed = seed * 1103515245u + 12345u) / 65536u % 26u;
        require(tc_session_set_problem(s, cps, 10) == TC_OK, "set exercise");
        for (uint32_t c : cps)
            tc_session_input_cp(s, c, now += 180);
    }
    tc_session_finish(s, now);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = heavy::rounds(argc, argv);
    const heavy::TempHistory history("/tmp/tappora-bench-views-XXXXXX");
    tc_history *h = history.h;

    auto t0 = Clock::now();
    run(h, kCases[5]);
    const double first_use = ms_since(t0);

    std::vector<double> with[std::size(kCases)], without[std::size(kCases)];
    for (int round = 0; round < rounds; round++) {
        for (size_t i = 0; i < std::size(kCases); i++) {
            for (bool totals : {true, false}) {
                tc::day_totals_allow(totals);
                t0 = Clock::now();
                run(h, kCases[i]);
                (totals ? with : without)[i].push_back(ms_since(t0));
            }
        }
    }
    tc::day_totals_allow(true);

    // Saves into the same file, with the day totals and with the table
    // dropped (a save then has no row to bring up to date), interleaved.
    tc_session *s = long_session();
    tc_save_info info{heavy::kNow - 3600, "words", 1, "Words", "free", "", "linux-x86_64", "1.2.0"};
    std::vector<double> save_with, save_without;
    for (int round = 0; round < rounds; round++) {
        for (bool totals : {true, false}) {
            if (!totals)
                require(sqlite3_exec(tc_history_db(h), "DROP TABLE day_totals;", nullptr, nullptr,
                                     nullptr) == SQLITE_OK,
                        "drop the day totals");
            t0 = Clock::now();
            require(tc_history_save(h, &info, s, nullptr) == TC_OK, "save");
            (totals ? save_with : save_without).push_back(ms_since(t0));
            if (!totals)
                run(h, kCases[5]); /* builds them again, untimed */
        }
    }
    tc_session_free(s);

    std::printf("views on 100,000 sessions / 2 M events: medians over %d interleaved rounds (ms)\n",
                rounds);
    std::printf("%-42s %10s %12s %8s  %s\n", "view", "day totals", "every event", "ratio", "goal");
    bool met = true;
    for (size_t i = 0; i < std::size(kCases); i++) {
        const double a = median(with[i]), b = median(without[i]);
        met = met && a < 100.0;
        std::printf("%-42s %10.1f %12.1f %8.3f  under 100 ms: %s\n", kCases[i].name, a, b, a / b,
                    a < 100.0 ? "met" : "NOT met");
    }
    std::printf("every view under 100 ms at any period: %s\n", met ? "met" : "NOT met");
    std::printf("first use (builds the day totals from every event): %.0f ms, once per file\n",
                first_use);
    std::printf("save of a 2,000-event session: %.2f ms with the day totals, %.2f ms without "
                "(%.2fx)\n",
                median(save_with), median(save_without), median(save_with) / median(save_without));
    return 0;
}
