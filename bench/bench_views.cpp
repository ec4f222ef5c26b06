// The weak-spot and speed views on a heavy learner's history
// (bench_heavy_history.h: 100,000 sessions, 2 million events over three
// years, to which this program adds 12,500 romaji sessions of kana words,
// about 250,000 key events, typed by their guides with a miss now and
// then): each analysis a view makes, for every period it offers and for
// one category and all categories, once with the day totals (whole days
// from core/tc_day_totals.cpp, events only of the two days a period's
// cutoffs cut through) and once reading every event, as before the day
// totals (and as the views by kana did before the day totals kept the
// kana). The goal is under 100 ms for every view at any period.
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
#include <cstring>
#include <random>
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
    WeakWindow,   /* the Weak Spots window: conversion misses apart */
    Practice,     /* the practice window's weights: weak spots and speed */
    Speed,        /* the Weak Spots window's speed tab, with a layout */
    WeakKana,     /* the Weak Spots window with Romaji chosen: the weak kana */
    SpeedKana,    /* its speed tab: the kana too */
    PracticeKana, /* romaji practice's weights: weak kana and speed of kana */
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
    {"Weak Spots, romaji, one category, 14 days", View::WeakKana, "kana", 14},
    {"Weak Spots, romaji, one category, 30 days", View::WeakKana, "kana", 30},
    {"Weak Spots, romaji, one category, all time", View::WeakKana, "kana", 0},
    {"Weak Spots, romaji, all categories, all time", View::WeakKana, nullptr, 0},
    {"Speed tab, romaji, one category, 30 days", View::SpeedKana, "kana", 30},
    {"Speed tab, romaji, one category, all time", View::SpeedKana, "kana", 0},
    {"Speed tab, romaji, all categories, all time", View::SpeedKana, nullptr, 0},
    {"romaji practice start (30 days)", View::PracticeKana, "kana", 30},
};

/* The romaji sessions: one about every two hours over the heavy history's
 * three years, two kana words each, typed by their Hepburn guides 180 ms a
 * key, one key in twenty first mistyped (stop on error), stored as a
 * romaji session stores them (the word as written, its reading, the
 * spelling typed). */
void add_romaji_sessions(sqlite3 *db)
{
    constexpr int kRomajiSessions = 12500;
    const char *const words[] = {"しんぶん", "きっぷ",     "しゃしん", "がっこう",   "りょこう",
                                 "ちゃいろ", "おかあさん", "でんしゃ", "きょうしつ", "ざっし"};
    struct Word {
        std::string kana, guide, id;
    };
    std::vector<Word> typed;
    for (const char *w : words) {
        uint32_t cps[16];
        const size_t n = tc_utf8_decode(w, std::strlen(w), cps, 16);
        tc_romaji *m = nullptr;
        require(tc_romaji_new(cps, n, TC_ROMAJI_HEPBURN, &m) == TC_OK, "romaji matcher");
        size_t len = 0;
        const uint32_t *g = tc_romaji_guide(m, &len);
        std::string guide(g, g + len);
        tc_romaji_free(m);
        char hex[17];
        tc_problem_id_hex(tc_problem_id(w, std::strlen(w)), hex);
        typed.push_back({w, guide, hex});
    }
    std::mt19937 rng(22);
    std::uniform_int_distribution<int> percent(0, 99), jitter(-300, 300);
    require(sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK, "BEGIN");
    tc::Stmt ses(db, "INSERT INTO sessions(started_at, set_id, set_version, genre, practice, "
                     "judge, input_method, time_limit_ms, elapsed_ms, correct_chars, attempts, "
                     "correct_attempts, misses, corrections, completed, platform, app_version) "
                     "VALUES(?1, 'kana', '0123456789abcdef', 'Kana', 'free', 'strict', "
                     "'romaji', 0, 20000, 20, 21, 20, 1, 0, 2, 'linux-x86_64', '1.2.0');");
    tc::Stmt ex(db, "INSERT INTO session_problems(session_id, seq, problem_id, text, reading, "
                    "typed) VALUES(?1, ?2, ?3, ?4, ?4, ?5);");
    tc::Stmt ev(db, "INSERT INTO events(session_id, seq, t_ms, problem_seq, pos, expected, "
                    "actual, kind, correct) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8);");
    require(ses && ex && ev, "prepare the romaji sessions");
    for (int i = 0; i < kRomajiSessions; i++) {
        char started[32];
        tc::format_utc(heavy::kNow - heavy::kSpan + int64_t(i) * heavy::kSpan / kRomajiSessions +
                           jitter(rng),
                       started);
        ses.text(1, started);
        require(ses.step() == SQLITE_DONE, "insert a romaji session");
        sqlite3_reset(ses);
        const int64_t id = sqlite3_last_insert_rowid(db);
        int64_t seq = 0, t = 0;
        for (int p = 0; p < 2; p++) {
            const Word &w = typed[size_t(i * 2 + p) % typed.size()];
            ex.integer(1, id);
            ex.integer(2, p);
            ex.text(3, w.id.c_str());
            ex.text(4, w.kana.c_str());
            ex.text(5, w.guide.c_str());
            require(ex.step() == SQLITE_DONE, "insert a romaji exercise");
            sqlite3_reset(ex);
            for (size_t pos = 0; pos < w.guide.size(); pos++) {
                const int expected = static_cast<unsigned char>(w.guide[pos]);
                const bool miss = percent(rng) < 5;
                for (int k = miss ? 0 : 1; k < 2; k++) {
                    const int actual = k == 0 ? 'q' : expected;
                    const int64_t v[] = {id,           seq++,    t += 180, p,
                                         int64_t(pos), expected, actual,   actual == expected};
                    for (int c = 0; c < 8; c++)
                        ev.integer(c + 1, v[c]);
                    require(ev.step() == SQLITE_DONE, "insert a romaji event");
                    sqlite3_reset(ev);
                }
            }
        }
    }
    require(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK, "COMMIT");
}

void run(tc_history *h, const Case &c)
{
    const tc_keyboard *kb = tc_keyboard_get(0);
    tc_weak_report weak{};
    tc_weak_kana_report kana{};
    tc_speed_report speed{};
    tc_speed_kana_report speed_kana{};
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
    case View::WeakKana:
        require(tc_weak_analyze_kana(h, c.set, TC_INPUT_METHOD_ROMAJI, c.days, heavy::kNow, &weak,
                                     &kana) == TC_OK &&
                    kana.count > 0,
                "weak-kana analysis");
        break;
    case View::SpeedKana:
        require(tc_speed_analyze_kana(h, c.set, TC_INPUT_METHOD_ROMAJI, c.days, heavy::kNow, kb,
                                      &speed, &speed_kana) == TC_OK &&
                    speed_kana.kana_count > 0,
                "speed-kana analysis");
        break;
    case View::PracticeKana:
        require(tc_weak_analyze_kana(h, c.set, TC_INPUT_METHOD_ROMAJI, c.days, heavy::kNow, &weak,
                                     &kana) == TC_OK,
                "weak-kana analysis");
        require(tc_speed_analyze_kana(h, c.set, TC_INPUT_METHOD_ROMAJI, c.days, heavy::kNow,
                                      nullptr, &speed, &speed_kana) == TC_OK,
                "speed-kana analysis");
        break;
    }
    tc_weak_report_free(&weak);
    tc_weak_kana_report_free(&kana);
    tc_speed_report_free(&speed);
    tc_speed_kana_report_free(&speed_kana);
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
    add_romaji_sessions(tc_history_db(h));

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
                require(sqlite3_exec(tc_history_db(h), "DROP TABLE " TC_DAY_TOTALS ";", nullptr,
                                     nullptr, nullptr) == SQLITE_OK,
                        "drop the day totals");
            t0 = Clock::now();
            require(tc_history_save(h, &info, s, nullptr) == TC_OK, "save");
            (totals ? save_with : save_without).push_back(ms_since(t0));
            if (!totals)
                run(h, kCases[5]); /* builds them again, untimed */
        }
    }
    tc_session_free(s);

    // The start-up check builds them instead, on a connection of its own:
    // how long that takes in the background, and the first analysis after.
    require(sqlite3_exec(tc_history_db(h), "DROP TABLE " TC_DAY_TOTALS ";", nullptr, nullptr,
                         nullptr) == SQLITE_OK,
            "drop the day totals");
    tc_history_check *check = nullptr;
    require(tc_history_check_open(&check, sqlite3_db_filename(tc_history_db(h), "main")) == TC_OK,
            "open the check");
    t0 = Clock::now();
    require(tc_history_check_prepare(check) == TC_OK, "build on the check's connection");
    const double prepared = ms_since(t0);
    tc_history_check_close(check);
    t0 = Clock::now();
    run(h, kCases[5]);
    const double after_check = ms_since(t0);

    std::printf("views on 112,500 sessions / 2.25 M events (12,500 romaji): medians over %d "
                "interleaved rounds (ms)\n",
                rounds);
    std::printf("%-46s %10s %12s %8s  %s\n", "view", "day totals", "every event", "ratio", "goal");
    bool met = true;
    for (size_t i = 0; i < std::size(kCases); i++) {
        const double a = median(with[i]), b = median(without[i]);
        met = met && a < 100.0;
        std::printf("%-46s %10.1f %12.1f %8.3f  under 100 ms: %s\n", kCases[i].name, a, b, a / b,
                    a < 100.0 ? "met" : "NOT met");
    }
    std::printf("every view under 100 ms at any period: %s\n", met ? "met" : "NOT met");
    std::printf("first use (builds the day totals from every event): %.0f ms, once per file\n",
                first_use);
    std::printf("built by the start-up check instead (its own thread and connection, the lock "
                "held 30 ms at a time): %.0f ms; the first \"%s\" after it: %.1f ms\n",
                prepared, kCases[5].name, after_check);
    std::printf("save of a 2,000-event session: %.2f ms with the day totals, %.2f ms without "
                "(%.2fx)\n",
                median(save_with), median(save_without), median(save_with) / median(save_without));
    return 0;
}
