// Opening any bytes as the history database and running everything the
// program does with it: every query of the history window, the
// comparisons, goals, settings, the weak-spot analysis, both exports, the
// damage check and a save. The input is written to a file in a temporary
// folder made once per process; the exports go to the same folder, and no
// file there can grow beyond a cap, so a damaged file that made an export
// run on could only fail, not fill the disk.
#include "tappora.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

// 16 << 20 is 16 MiB. It becomes the process's soft limit on file size, so it holds for the
// database and both exports alike.
constexpr rlim_t kFileCap = 16 << 20;

struct Folder {
    std::string dir, db, csv, json;
    Folder()
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string, and the paths below can only be built once it has returned.
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "fuzz-history-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        dir = tmpl;
        db = dir + "/history.sqlite3";
        csv = dir + "/history.csv";
        json = dir + "/history.json";
        // By default SIGXFSZ kills the process when a write passes the limit. Ignored, the write
        // fails with an error instead, which the library then has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim;
        getrlimit(RLIMIT_FSIZE, &lim);
        // Only the soft limit changes; the hard limit is passed back as getrlimit gave it.
        lim.rlim_cur = kFileCap;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~Folder() { std::filesystem::remove_all(dir); }
};

// The folder is made on the first call and removed with its contents when statics are destroyed at
// normal exit.
const Folder &folder()
{
    static const Folder f;
    return f;
}

void write_input(const std::string &path, const uint8_t *data, size_t size)
{
    std::filesystem::remove(path);
    // SQLite would take a journal or WAL left by the previous input as belonging to the new
    // database, so one run could change the next.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    // An empty input still leaves a zero-length file, which SQLite opens as an empty database.
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Most results are ignored, as the bytes may be damaged and any query may fail; a status is tested
// only where later calls use the output.
void run_queries(tc_history *h)
{
    uint64_t count = 0;
    tc_history_count(h, &count);

    tc_condition *conditions = nullptr;
    uint64_t n_conditions = 0;
    tc_history_conditions(h, &conditions, &n_conditions);
    // The leading null runs every query once without a filter, even when no condition is found.
    // With up to four conditions that makes at most five passes. The pointers lead into the
    // conditions array, so it is freed only after the loop.
    std::vector<const tc_condition *> filters{nullptr};
    for (uint64_t i = 0; i < n_conditions && i < 4; i++)
        filters.push_back(&conditions[i]);
    for (const tc_condition *filter : filters) {
        tc_history_row *rows = nullptr;
        uint64_t n_rows = 0;
        if (tc_history_list(h, filter, 50, &rows, &n_rows) == TC_OK) {
            for (uint64_t i = 0; i < n_rows && i < 3; i++) {
                tc_past_comparison past;
                tc_history_compare_with_past(h, rows[i].id, &past);
            }
        }
        tc_history_free(rows);
        for (uint32_t period = 0; period <= 3; period++) {
            tc_trend_point *points = nullptr;
            uint64_t n_points = 0;
            tc_history_trend(h, filter, period, &points, &n_points);
            tc_history_free(points);
        }
        tc_history_totals totals;
        tc_history_get_totals(h, filter, &totals);

        const char *set_id = filter ? filter->set_id : "words";
        tc_goal goal;
        if (tc_history_get_goal(h, set_id, &goal) == TC_OK) {
            tc_stats stats{};
            stats.elapsed_ms = 60000;
            tc_goal_state speed, accuracy;
            tc_goal_evaluate(&goal, &stats, &speed, &accuracy);
        }
        for (int32_t days : {0, 30}) {
            tc_weak_report report;
            // The unfiltered pass gives null here, not the "words" fallback used for the goal. The
            // fixed time keeps a run independent of the clock.
            tc_weak_analyze(h, filter ? set_id : nullptr, days, 1735689600, &report);
            tc_weak_report_free(&report);
        }
    }
    tc_history_free(conditions);

    char buf[64];
    tc_history_get_setting(h, "language", "auto", buf, sizeof buf);
    tc_history_get_setting(h, "keyboard", "jis", buf, sizeof buf);
}

// The exports and the damage check come first, so they meet the input's own data before the goal,
// setting and session are added.
void run_writes(tc_history *h)
{
    tc_history_export_csv(h, folder().csv.c_str());
    tc_history_export_json(h, folder().json.c_str());
    int damaged = 0;
    tc_history_quick_check(h, &damaged);

    tc_goal goal{1, 300.0, 1, 95.0};
    tc_history_set_goal(h, "words", &goal);
    tc_history_set_setting(h, "keyboard", "us");

    tc_session *s = tc_session_new(0);
    const uint32_t text[] = {'a', 'b', 0x3042};
    tc_session_set_problem(s, text, 3);
    tc_session_input_utf8(s, "ab", 2, 1000);
    // The text is a, b and U+3042, so after "ab" this x is a miss. It is followed by a backspace
    // and then the three UTF-8 bytes of U+3042.
    tc_session_input_utf8(s, "x", 1, 2000);
    tc_session_backspace(s, 2500);
    tc_session_input_utf8(s, "\xE3\x81\x82", 3, 12000);
    tc_session_finish(s, 13000);
    const tc_save_info info = {1735689600, "words", 1, "Words", "free", "", "linux", "1.0"};
    int64_t id = 0;
    if (tc_history_save(h, &info, s, &id) == TC_OK) {
        tc_past_comparison past;
        tc_history_compare_with_past(h, id, &past);
    }
    tc_session_free(s);
}

/* The condition list and the per-session trends as texts, to compare. */
std::vector<std::string> kept_results(tc_history *h)
{
    std::vector<std::string> out;
    tc_condition *c = nullptr;
    uint64_t n = 0;
    // A failed query gives an empty list, so two handles that both fail here compare as equal.
    if (tc_history_conditions(h, &c, &n) != TC_OK)
        return out;
    for (uint64_t i = 0; i < n; i++) {
        out.push_back(std::string(c[i].set_id) + "|" + c[i].genre + "|" + c[i].practice + "|" +
                      c[i].judge + "|" + c[i].input_method + "|" +
                      std::to_string(c[i].time_limit_ms) + "|" + std::to_string(c[i].sessions));
        // Every condition is listed, but only the first four have their trends read.
        if (i >= 4)
            continue;
        tc_trend_point *p = nullptr;
        uint64_t k = 0;
        if (tc_history_trend(h, &c[i], TC_TREND_SESSION, &p, &k) == TC_OK) {
            // The 24 bytes starting at speed_cpm are compared raw, so values must match bit for
            // bit and a NaN equals itself. This needs three doubles in a row in tc_trend_point.
            for (uint64_t j = 0; j < k; j++)
                out.push_back(std::string(p[j].label) + "|" +
                              std::string(reinterpret_cast<const char *>(&p[j].speed_cpm),
                                          3 * sizeof(double)) +
                              std::to_string(p[j].sessions));
        }
        tc_history_free(p);
    }
    tc_history_free(c);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Folder &f = folder();
    write_input(f.db, data, size);
    tc_history *h = nullptr;
    if (tc_history_open(&h, f.db.c_str()) == TC_OK) {
        run_queries(h);
        run_writes(h);
        run_queries(h);
        /* What the handle kept across its own save is what a fresh handle
         * reads from the file. */
        const std::vector<std::string> kept = kept_results(h);
        tc_history *fresh = nullptr;
        // The second handle opens while the first is still open, so it sees only what the save put
        // in the file. If it cannot open, nothing is compared.
        if (tc_history_open(&fresh, f.db.c_str()) == TC_OK && kept != kept_results(fresh))
            __builtin_trap();
        tc_history_close(fresh);
    }
    tc_history_close(h);
    return 0;
}
