// The history store under load.
//
// Saving: a 1-hour session (500 exercises, 20,000 events) saved with
// tc_history_save, against a bare loop on the same kind of connection that
// inserts the same 20,000 event rows with one prepared statement in one
// transaction. Goals: at least 500,000 event rows per second, and at most
// 1.5 times the bare loop's time (the ratio is printed after the table).
//
// Queries: on a heavy learner's history (bench_heavy_history.h: 100,000
// sessions and 2 million events over three years), the history window's
// statements (the conditions, a 500-row list, the trend of the favourite
// condition per session and per month, the totals) and the comparison at
// Stop each run twice: as the file is opened today, with the window's
// indexes ("indexes:1"), and as an older build left it, without them
// ("indexes:0"). Goal: every window statement under 50 ms, and the
// comparison no slower with the indexes; the ratios are printed after the
// table.
//
// Export: 1,000 sessions of 1,000 events each; JSON at 20 MB/s or better,
// with a heap that does not grow with the history (the peak heap growth of
// an export of 100 and of 1,000 sessions is printed side by side).
//
// The databases are built once per process in a temporary folder with plain
// SQL inserts.
#include "bench_heavy_history.h"
#include "bench_util.h"
#include "tappora.h"
#include "tc_history_internal.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kExercises = 500;
constexpr int kExerciseLength = 40; /* 500 x 40 = 20,000 events */
constexpr int kExportSessions = 1000;
constexpr int kExportEvents = 1000;
constexpr int kSmallExportSessions = 100;

void check(int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "bench_history: %s failed (%d)\n", what, rc);
        std::exit(1);
    }
}

/* A temporary folder for the process's databases, removed at exit. */
const fs::path &folder()
{
    static struct Dir {
        fs::path path;
        Dir()
        {
            std::string tmpl =
                (fs::temp_directory_path() / "tappora-bench-history-XXXXXX").string();
            if (mkdtemp(tmpl.data()) == nullptr) {
                std::perror("mkdtemp");
                std::exit(1);
            }
            path = tmpl;
        }
        ~Dir()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } dir;
    return dir.path;
}

tc_history *open_fresh(const std::string &name)
{
    std::string path = (folder() / name).string();
    fs::remove(path);
    tc_history *h = nullptr;
    check(tc_history_open(&h, path.c_str()) == TC_OK ? SQLITE_OK : SQLITE_ERROR, "open");
    return h;
}

/* The 1-hour session: 500 exercises of 40 letters typed without a miss at
 * about 5.5 characters a second. */
const tc_session *hour_session()
{
    static std::unique_ptr<tc_session, void (*)(tc_session *)> s(nullptr, tc_session_free);
    if (s)
        return s.get();
    s.reset(tc_session_new(TC_JUDGE_STRICT));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    uint64_t now = 1000;
    for (int e = 0; e < kExercises; e++) {
        uint32_t cps[kExerciseLength];
        for (uint32_t &c : cps)
            c = static_cast<uint32_t>(letter(rng));
        check(tc_session_set_problem(s.get(), cps, kExerciseLength) == TC_OK ? SQLITE_OK
                                                                             : SQLITE_ERROR,
              "set exercise");
        for (uint32_t c : cps)
            tc_session_input_cp(s.get(), c, now += 180);
    }
    tc_session_finish(s.get(), now);
    return s.get();
}

void BM_SaveHourSession(benchmark::State &state)
{
    const tc_session *s = hour_session();
    size_t events = 0;
    tc_session_events(s, &events);
    tc_history *h = open_fresh("save.sqlite3");
    tc_save_info info{1714555800, "words", 0x0123456789abcdefull, "Words",
                      "free",     "",      "linux-x86_64",        "1.2.0"};
    // As in use: a first analysis made the day totals, which every save
    // then brings up to date.
    tc_weak_report weak{};
    if (tc_history_save(h, &info, s, nullptr) != TC_OK ||
        tc_weak_analyze(h, nullptr, 0, 0, &weak) != TC_OK)
        state.SkipWithError("first save and analysis failed");
    tc_weak_report_free(&weak);
    for (auto _ : state) {
        int64_t id = 0;
        if (tc_history_save(h, &info, s, &id) != TC_OK) {
            state.SkipWithError("save failed");
            break;
        }
        benchmark::DoNotOptimize(id);
    }
    tc_history_close(h);
    state.counters["events"] = double(events);
    state.counters["event_rows/s"] =
        benchmark::Counter(double(events), benchmark::Counter::kIsIterationInvariantRate);
}

/* The same event rows through one prepared statement in one transaction,
 * on a connection opened the same way (foreign keys on, same schema), with
 * the one parent row the foreign keys need. */
void BM_BareEventInsert(benchmark::State &state)
{
    size_t n = 0;
    const tc_event *ev = tc_session_events(hour_session(), &n);
    tc_history *h = open_fresh("bare.sqlite3");
    sqlite3 *db = tc_history_db(h);
    int64_t id = 0;
    for (auto _ : state) {
        id++;
        check(sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr), "begin");
        sqlite3_stmt *parent = nullptr;
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO sessions VALUES(?, '2024-05-01T09:30:00Z', 'words', "
                                 "'0123456789abcdef', 'Words', 'free', 'strict', '', 0, 0, 0, 0, "
                                 "0, 0, 0, 0, '', '');",
                                 -1, &parent, nullptr),
              "prepare");
        sqlite3_bind_int64(parent, 1, id);
        check(sqlite3_step(parent), "parent");
        sqlite3_finalize(parent);
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO events VALUES(?,?,?,?,?,?,?,?,?);", -1, &st,
                                 nullptr),
              "prepare");
        for (size_t i = 0; i < n; i++) {
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, id);
            sqlite3_bind_int64(st, 2, int64_t(i));
            sqlite3_bind_int64(st, 3, ev[i].t_ms);
            sqlite3_bind_int64(st, 4, ev[i].problem_seq);
            sqlite3_bind_int64(st, 5, ev[i].pos);
            sqlite3_bind_int64(st, 6, ev[i].expected);
            sqlite3_bind_int64(st, 7, ev[i].actual);
            sqlite3_bind_int64(st, 8, ev[i].kind);
            sqlite3_bind_int64(st, 9, ev[i].correct);
            check(sqlite3_step(st), "event");
        }
        sqlite3_finalize(st);
        check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), "commit");
    }
    tc_history_close(h);
    state.counters["event_rows/s"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_SaveHourSession)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareEventInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

/* The heavy history, built once, and a second handle on a copy of it
 * without the window's indexes. */
tc_history *query_history(bool indexes)
{
    static tc_history *with = nullptr, *without = nullptr;
    if (with == nullptr) {
        const std::string path = (folder() / "heavy.sqlite3").string();
        const std::string copy = (folder() / "heavy-old.sqlite3").string();
        with = heavy::build(path);
        const std::string vacuum = "VACUUM INTO '" + copy + "';";
        check(sqlite3_exec(tc_history_db(with), vacuum.c_str(), nullptr, nullptr, nullptr), "copy");
        check(tc_history_open(&without, copy.c_str()) == TC_OK ? SQLITE_OK : SQLITE_ERROR,
              "open copy");
        check(sqlite3_exec(tc_history_db(without),
                           "DROP INDEX sessions_started; DROP INDEX sessions_condition_stats;",
                           nullptr, nullptr, nullptr),
              "drop indexes");
    }
    return indexes ? with : without;
}

/* A write that is not a save, so that the handle reads its kept condition
 * list and trend again: the benchmarks below measure those reads. */
void forget_kept_lists(benchmark::State &state, tc_history *h)
{
    state.PauseTiming();
    check(sqlite3_exec(tc_history_db(h),
                       "INSERT OR REPLACE INTO settings(key, value) VALUES('bench', 'x');", nullptr,
                       nullptr, nullptr),
          "forget the kept lists");
    state.ResumeTiming();
}

void BM_Conditions(benchmark::State &state)
{
    tc_history *h = query_history(state.range(0) != 0);
    uint64_t n = 0;
    for (auto _ : state) {
        forget_kept_lists(state, h);
        tc_condition *c = nullptr;
        if (tc_history_conditions(h, &c, &n) != TC_OK)
            state.SkipWithError("conditions failed");
        tc_history_free(c);
    }
    state.counters["rows"] = double(n);
}

void BM_List500(benchmark::State &state)
{
    tc_history *h = query_history(state.range(1) != 0);
    tc_condition c = heavy::favourite();
    const tc_condition *filter = state.range(0) ? &c : nullptr;
    uint64_t n = 0;
    for (auto _ : state) {
        tc_history_row *rows = nullptr;
        if (tc_history_list(h, filter, 500, &rows, &n) != TC_OK)
            state.SkipWithError("list failed");
        tc_history_free(rows);
    }
    state.counters["rows"] = double(n);
}

void BM_Trend(benchmark::State &state)
{
    tc_history *h = query_history(state.range(1) != 0);
    tc_condition c = heavy::favourite();
    uint64_t n = 0;
    for (auto _ : state) {
        forget_kept_lists(state, h);
        tc_trend_point *p = nullptr;
        if (tc_history_trend(h, &c, uint32_t(state.range(0)), &p, &n) != TC_OK)
            state.SkipWithError("trend failed");
        tc_history_free(p);
    }
    state.counters["points"] = double(n);
}

void BM_Totals(benchmark::State &state)
{
    tc_history *h = query_history(state.range(1) != 0);
    tc_condition c = heavy::favourite();
    const tc_condition *filter = state.range(0) ? &c : nullptr;
    tc_history_totals t{};
    for (auto _ : state) {
        if (tc_history_get_totals(h, filter, &t) != TC_OK)
            state.SkipWithError("totals failed");
        benchmark::DoNotOptimize(t);
    }
    state.counters["sessions"] = double(t.sessions);
}

/* What Stop asks after saving: the best and the last result of the newest
 * session's condition. */
void BM_CompareAtStop(benchmark::State &state)
{
    tc_history *h = query_history(state.range(0) != 0);
    tc_past_comparison cmp{};
    for (auto _ : state) {
        if (tc_history_compare_with_past(h, heavy::kSessions, &cmp) != TC_OK)
            state.SkipWithError("comparison failed");
        benchmark::DoNotOptimize(cmp);
    }
}

void Indexes(benchmark::internal::Benchmark *b)
{
    b->ArgName("indexes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

void FilteredIndexes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"filtered", "indexes"})->ArgsProduct({{0, 1}, {0, 1}});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Conditions)->Apply(Indexes);
BENCHMARK(BM_List500)->Apply(FilteredIndexes);
BENCHMARK(BM_Trend)
    ->ArgNames({"period", "indexes"})
    ->ArgsProduct({{TC_TREND_SESSION, TC_TREND_MONTH}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals)->Apply(FilteredIndexes);
BENCHMARK(BM_CompareAtStop)->Apply(Indexes);

/* `sessions` sessions of 1,000 events and 20 exercises each. */
tc_history *export_history(int sessions)
{
    static std::map<int, tc_history *> built;
    if (built.count(sessions))
        return built[sessions];
    tc_history *h = open_fresh("export-" + std::to_string(sessions) + ".sqlite3");
    sqlite3 *db = tc_history_db(h);
    check(sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr), "begin");
    sqlite3_stmt *ses = nullptr, *prob = nullptr, *ev = nullptr;
    check(sqlite3_prepare_v2(
              db,
              "INSERT INTO sessions VALUES(?1, strftime('%Y-%m-%dT%H:%M:%SZ', ?2, 'unixepoch'), "
              "'words', '0123456789abcdef', 'Words, \"basic\"', 'free', 'strict', '', 0, 300000, "
              "1000, 1000, 950, 50, 0, 20, 'linux-x86_64', '1.2.0');",
              -1, &ses, nullptr),
          "prepare");
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO session_problems(session_id, seq, problem_id, text) "
                             "VALUES(?, ?, '0123456789abcdef', ?);",
                             -1, &prob, nullptr),
          "prepare");
    check(sqlite3_prepare_v2(db, "INSERT INTO events VALUES(?,?,?,?,?,?,?,?,?);", -1, &ev, nullptr),
          "prepare");
    const std::string text = "the quick brown fox jumps over the lazy dog\t日本語";
    for (int s = 1; s <= sessions; s++) {
        sqlite3_reset(ses);
        sqlite3_bind_int64(ses, 1, s);
        sqlite3_bind_int64(ses, 2, 1620000000 + int64_t(s) * 3600);
        check(sqlite3_step(ses), "session");
        for (int p = 0; p < 20; p++) {
            sqlite3_reset(prob);
            sqlite3_bind_int64(prob, 1, s);
            sqlite3_bind_int64(prob, 2, p);
            sqlite3_bind_text(prob, 3, text.c_str(), -1, SQLITE_STATIC);
            check(sqlite3_step(prob), "exercise");
        }
        for (int i = 0; i < kExportEvents; i++) {
            sqlite3_reset(ev);
            int values[9] = {s,
                             i,
                             i * 180,
                             i / 50,
                             i % 50,
                             0x3042 + i % 80,
                             0x3042 + i % 83,
                             0,
                             i % 83 == i % 80};
            for (int k = 0; k < 9; k++)
                sqlite3_bind_int64(ev, k + 1, values[k]);
            check(sqlite3_step(ev), "event");
        }
    }
    sqlite3_finalize(ses);
    sqlite3_finalize(prob);
    sqlite3_finalize(ev);
    check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), "commit");
    built[sessions] = h;
    return h;
}

std::map<std::string, double> g_peak_kib;

void BM_Export(benchmark::State &state, int (*Export)(tc_history *, const char *), const char *kind)
{
    int sessions = int(state.range(0));
    tc_history *h = export_history(sessions);
    std::string out = (folder() / (std::string("export.") + kind)).string();
    for (auto _ : state) {
        if (Export(h, out.c_str()) != TC_OK)
            state.SkipWithError("export failed");
    }
    double bytes = double(fs::file_size(out));
    /* The heap's peak growth, sampled every 1,000 SQLite steps. */
    const double peak_kib =
        double(peak_heap_growth(tc_history_db(h), 1000, [&] { Export(h, out.c_str()); })) / 1024.0;
    g_peak_kib[std::string(kind) + "/" + std::to_string(sessions)] = peak_kib;
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["peak_heap_KiB"] = peak_kib;
}

BENCHMARK_CAPTURE(BM_Export, json, tc_history_export_json, "json")
    ->ArgName("sessions")
    ->Arg(kSmallExportSessions)
    ->Arg(kExportSessions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Export, csv, tc_history_export_csv, "csv")
    ->ArgName("sessions")
    ->Arg(kExportSessions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto save = reporter.best.find("BM_SaveHourSession/real_time");
    auto bare = reporter.best.find("BM_BareEventInsert/real_time");
    if (save != reporter.best.end() && bare != reporter.best.end())
        std::printf("save / bare event insert loop: %.2f (goal: at most 1.50)\n",
                    save->second / bare->second);
    /* Each window statement with the indexes against the same statement
     * without them, on the same history. */
    for (auto &[name, time] : reporter.best) {
        const size_t at = name.rfind("indexes:1");
        if (at == std::string::npos)
            continue;
        const auto old = reporter.best.find(name.substr(0, at) + "indexes:0");
        if (old != reporter.best.end())
            std::printf("%s: with / without the window's indexes: %.3f\n",
                        name.substr(0, at).c_str(), time / old->second);
    }
    auto small = g_peak_kib.find("json/" + std::to_string(kSmallExportSessions));
    auto large = g_peak_kib.find("json/" + std::to_string(kExportSessions));
    if (small != g_peak_kib.end() && large != g_peak_kib.end())
        std::printf(
            "JSON export peak heap growth: %.0f KiB for %d sessions, %.0f KiB for %d sessions\n",
            small->second, kSmallExportSessions, large->second, kExportSessions);
    benchmark::Shutdown();
    return 0;
}
