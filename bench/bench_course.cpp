// Courses over a heavy learner's history: 100,000 sessions (2 million
// events, bench_heavy_history.h), 5,000 of them lessons of the English
// course with 120 inputs each. Measures tc_course_update (goal: under
// 50 ms; it reads only the course's lesson sessions and their kept first
// tries), also: where no lesson is kept in lesson_tries (the update works
// every one out of its events), the open of a history from before the
// table (which fills it, once) and the first update after it, and a file
// that cannot be written (the first update of a course works the tries out,
// the next ones use what the course holds), the speed analysis
// of the same sessions for the same-run ratio, and one lesson of each
// built-in course (goal: under 5 ms). Prints the query plans of the
// update's two statements and the ratios after the table.
#include "bench_heavy_history.h"
#include "bench_util.h"
#include "tappora.h"
#include "tc_course_internal.h"
#include "tc_history_internal.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>

namespace
{

constexpr int kLessons = 5000;
constexpr int kInputs = 120;
const std::string kCourses = std::string(TAPPORA_SOURCE_DIR) + "/problems/courses/";

/* Every 20th session becomes a lesson of course:en with kInputs inputs of
 * the course's letters (one in thirty wrong), 150 to 450 ms apart. */
void add_lessons(sqlite3 *db)
{
    heavy::check(sqlite3_exec(db,
                              "BEGIN;"
                              "UPDATE sessions SET set_id = 'course:en', practice = 'lesson'"
                              " WHERE id % 20 = 0;"
                              "DELETE FROM events WHERE session_id % 20 = 0;",
                              nullptr, nullptr, nullptr),
                 "relabel");
    sqlite3_stmt *ev;
    heavy::check(sqlite3_prepare_v2(db,
                                    "INSERT INTO events VALUES(?1, ?2, ?3, 0, ?4, ?5, ?6, 0, ?7);",
                                    -1, &ev, nullptr),
                 "prepare events");
    std::mt19937 rng(23);
    const std::string letters = "asdfjl eirntocugpmhbyvwkzxqj";
    for (int s = 1; s <= kLessons; ++s) {
        int64_t t = 0;
        for (int e = 0; e < kInputs; ++e) {
            t += 150 + int64_t(rng() % 300);
            const int expected = letters[rng() % letters.size()];
            const bool wrong = rng() % 30 == 0;
            const int64_t v[] = {int64_t(s) * 20, e, t, e, expected, wrong ? '@' : expected,
                                 wrong ? 0 : 1};
            for (int k = 0; k < 7; ++k)
                sqlite3_bind_int64(ev, k + 1, v[k]);
            heavy::check(sqlite3_step(ev), "insert event");
            sqlite3_reset(ev);
        }
    }
    sqlite3_finalize(ev);
    heavy::check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), "COMMIT");
}

struct Fixture {
    TempDir dir{"/tmp/tappora-bench-course-XXXXXX"};
    std::string file(const char *name) const { return dir.path + "/" + name; }
    tc_history *h = nullptr;
    tc_course *en = nullptr, *ja = nullptr;
    Fixture()
    {
        h = heavy::build(file("history.sqlite3"));
        add_lessons(tc_history_db(h));
        if (tc_course_open((kCourses + "en.course").c_str(), &en) != TC_OK ||
            tc_course_open((kCourses + "ja-romaji.course").c_str(), &ja) != TC_OK) {
            std::fprintf(stderr, "bench_course: cannot open the built-in courses\n");
            std::exit(1);
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_CourseUpdate(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        if (tc_course_update(f.en, f.h, heavy::kNow) != TC_OK) {
            state.SkipWithError("tc_course_update failed");
            break;
        }
    }
    state.counters["keys_in"] = double(tc_course_keys_in(f.en));
}

/* The longest update: a key in that was never typed (every stage asked
 * for), so the update reads as far back as it ever does. */
void BM_CourseUpdateLongest(benchmark::State &state)
{
    Fixture &f = fixture();
    char value[32];
    std::snprintf(value, sizeof value, "%zu 0", tc_course_stage_count(f.en));
    tc_history_set_setting(f.h, TC_SETTING_COURSE_STAGES "en", value);
    for (auto _ : state) {
        if (tc_course_update(f.en, f.h, heavy::kNow) != TC_OK) {
            state.SkipWithError("tc_course_update failed");
            break;
        }
    }
    state.counters["keys_in"] = double(tc_course_keys_in(f.en));
}

/* Opening a history made before lesson_tries (the table dropped): the
 * first tries of all 5,000 lessons are worked out and kept, once. */
void BM_HistoryOpenAfterUpgrade(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = tc_history_db(f.h);
    for (auto _ : state) {
        state.PauseTiming();
        heavy::check(sqlite3_exec(db, "DROP TABLE lesson_tries;", nullptr, nullptr, nullptr),
                     "drop the kept tries");
        state.ResumeTiming();
        tc_history *opened = nullptr;
        if (tc_history_open(&opened, f.file("history.sqlite3").c_str()) != TC_OK) {
            state.SkipWithError("tc_history_open failed");
            break;
        }
        state.PauseTiming();
        tc_history_close(opened);
        state.ResumeTiming();
    }
}

/* The first update of a fresh course on a history just opened after that
 * upgrade. */
void BM_CourseUpdateFirstAfterUpgrade(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = tc_history_db(f.h);
    for (auto _ : state) {
        state.PauseTiming();
        heavy::check(sqlite3_exec(db, "DROP TABLE lesson_tries;", nullptr, nullptr, nullptr),
                     "drop the kept tries");
        tc_history *opened = nullptr;
        tc_course *c = nullptr;
        if (tc_history_open(&opened, f.file("history.sqlite3").c_str()) != TC_OK ||
            tc_course_open((kCourses + "en.course").c_str(), &c) != TC_OK) {
            state.SkipWithError("open failed");
            break;
        }
        state.ResumeTiming();
        const int st = tc_course_update(c, opened, heavy::kNow);
        state.PauseTiming();
        tc_course_free(c);
        tc_history_close(opened);
        state.ResumeTiming();
        if (st != TC_OK) {
            state.SkipWithError("tc_course_update failed");
            break;
        }
    }
}

/* A history that cannot be written (query_only) and has no lesson_tries:
 * `first`: a fresh course's first update works every lesson out from its
 * events; else the updates of a course that holds them from its first. */
void BM_CourseUpdateUnwritable(benchmark::State &state, bool first)
{
    Fixture &f = fixture();
    tc_history *ro = nullptr;
    if (tc_history_open(&ro, f.file("history.sqlite3").c_str()) != TC_OK) {
        state.SkipWithError("tc_history_open failed");
        return;
    }
    heavy::check(
        sqlite3_exec(tc_history_db(ro), "PRAGMA query_only = ON;", nullptr, nullptr, nullptr),
        "query_only");
    sqlite3 *db = tc_history_db(f.h);
    heavy::check(sqlite3_exec(db, "DROP TABLE IF EXISTS lesson_tries;", nullptr, nullptr, nullptr),
                 "drop the kept tries");
    tc_course *held = nullptr;
    tc_course_open((kCourses + "en.course").c_str(), &held);
    if (!first)
        tc_course_update(held, ro, heavy::kNow);
    for (auto _ : state) {
        tc_course *c = held;
        if (first) {
            state.PauseTiming();
            tc_course_open((kCourses + "en.course").c_str(), &c);
            state.ResumeTiming();
        }
        const int st = tc_course_update(c, ro, heavy::kNow);
        if (first) {
            state.PauseTiming();
            tc_course_free(c);
            state.ResumeTiming();
        }
        if (st != TC_OK) {
            state.SkipWithError("tc_course_update failed");
            break;
        }
    }
    tc_course_free(held);
    tc_history_close(ro);
    /* the kept tries back for the benchmarks after this one */
    tc_history *again = nullptr;
    tc_history_open(&again, f.file("history.sqlite3").c_str());
    tc_history_close(again);
}

/* The first update where lesson_tries exists but holds none of the
 * lessons (saved by a build that did not keep them): every lesson
 * session's events are read and its first tries kept. */
void BM_CourseUpdateFirst(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = tc_history_db(f.h);
    for (auto _ : state) {
        state.PauseTiming();
        heavy::check(sqlite3_exec(db, "DELETE FROM lesson_tries;", nullptr, nullptr, nullptr),
                     "forget the kept tries");
        state.ResumeTiming();
        if (tc_course_update(f.en, f.h, heavy::kNow) != TC_OK) {
            state.SkipWithError("tc_course_update failed");
            break;
        }
    }
    state.counters["keys_in"] = double(tc_course_keys_in(f.en));
}

/* The speed analysis of every lesson session. */
void BM_SpeedAnalysisOfTheLessons(benchmark::State &state)
{
    Fixture &f = fixture();
    tc_speed_report r{};
    for (auto _ : state) {
        if (tc_speed_analyze(f.h, "course:en", nullptr, 0, heavy::kNow, nullptr, &r) != TC_OK) {
            state.SkipWithError("tc_speed_analyze failed");
            break;
        }
        state.PauseTiming();
        tc_speed_report_free(&r);
        state.ResumeTiming();
    }
}

void BM_Lesson(benchmark::State &state, bool japanese)
{
    Fixture &f = fixture();
    tc_course *c = japanese ? f.ja : f.en;
    static bool ja_ready = false; /* the benchmark function runs more than once */
    if (japanese && !ja_ready) {
        ja_ready = true;
        /* mid-course: the rows up to ら行 */
        tc_history *empty = nullptr;
        tc_history_open(&empty, f.file("empty.sqlite3").c_str());
        for (int i = 0; i < 8; ++i)
            tc_course_add_next_key(c, empty, heavy::kNow);
        tc_history_close(empty);
    } else if (!japanese) {
        tc_course_update(c, f.h, heavy::kNow);
    }
    uint64_t seed = 0;
    for (auto _ : state) {
        tc_problemset *set = nullptr;
        if (tc_course_lesson(c, seed++, &set) != TC_OK) {
            state.SkipWithError("tc_course_lesson failed");
            break;
        }
        tc_course_lesson_free(set);
    }
    state.counters["keys_in"] = double(tc_course_keys_in(c));
}

BENCHMARK(BM_CourseUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CourseUpdateLongest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CourseUpdateFirst)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HistoryOpenAfterUpgrade)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CourseUpdateFirstAfterUpgrade)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_CourseUpdateUnwritable, first, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CourseUpdateUnwritable, held, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpeedAnalysisOfTheLessons)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lesson, en, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lesson, ja_romaji, true)->Unit(benchmark::kMillisecond);

void print_plan(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *q;
    heavy::check(
        sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), -1, &q, nullptr),
        "prepare plan");
    std::printf("query plan of: %s\n", sql);
    while (sqlite3_step(q) == SQLITE_ROW)
        std::printf("  %s\n", reinterpret_cast<const char *>(sqlite3_column_text(q, 3)));
    sqlite3_finalize(q);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    sqlite3 *db = tc_history_db(fixture().h);
    print_plan(db, tc::kLessonSessionsSql);
    print_plan(db, tc::kLessonTriesSql);
    print_plan(db, tc::kLessonEventsSql);
    const auto update = reporter.best.find("BM_CourseUpdate");
    const auto speed = reporter.best.find("BM_SpeedAnalysisOfTheLessons");
    for (const char *name :
         {"BM_CourseUpdate", "BM_CourseUpdateLongest", "BM_CourseUpdateFirst/iterations:3",
          "BM_HistoryOpenAfterUpgrade/iterations:3",
          "BM_CourseUpdateFirstAfterUpgrade/iterations:3",
          "BM_CourseUpdateUnwritable/first/iterations:3", "BM_CourseUpdateUnwritable/held"}) {
        const auto u = reporter.best.find(name);
        if (u != reporter.best.end() && speed != reporter.best.end())
            std::printf("%s: %.2f ms (goal: under 50); / speed analysis of every lesson "
                        "session: %.3f\n",
                        name, u->second, u->second / speed->second);
    }
    for (const char *name : {"BM_Lesson/en", "BM_Lesson/ja_romaji"}) {
        const auto lesson = reporter.best.find(name);
        if (lesson != reporter.best.end())
            std::printf("%s: %.3f ms (goal: under 5); / course update: %.3f\n", name,
                        lesson->second,
                        update != reporter.best.end() ? lesson->second / update->second : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
