// A class database under a school's load: 1,000 pupils in 25 classes (one
// database each, as scripts/class-server.sh makes them), a year of practice
// (200 sessions of 200 keystrokes per pupil: 200,000 sessions and 40
// million events), in a throwaway cluster started for the run
// (tests/class/pg_cluster.sh) on this machine.
//
// Measured as the teacher of one class: the roster (goal under 200 ms) and
// the class panel (goal under 500 ms); as a pupil: one session sent and
// acknowledged (goal under 50 ms); and 40 pupils sending at the same moment,
// each session landing once (checked after the run). TAPPORA_CLASS_CLASSES
// sets how many classes are generated (25; fewer for a quick run).
#include "tappora.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Paths are built from the compiled-in source root, so the scripts and SQL are found whatever the
// working directory is.
std::string source(const std::string &rel)
{
    return std::string(TAPPORA_SOURCE_DIR) + "/" + rel;
}

// Runs `cmd` through the shell and gives its exit code, or -1 when the shell could not be started
// or the command did not exit normally. Only standard output is captured; errors still reach the
// terminal.
int run(const std::string &cmd, std::string *out = nullptr)
{
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    // Output is read to its end before pclose, even when the caller doesn't want it, so a
    // talkative command never blocks on a full pipe.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int st = pclose(p);
    if (out != nullptr)
        *out = text;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// State shared by the set-up, the benchmarks and the teardown. build_school fills it before any
// benchmark runs.
struct School {
    fs::path dir;
    std::string env; /* PGHOST=... PGPORT=... PGUSER=admin, for the scripts */
    uint16_t port = 0;
    std::map<std::string, std::string> passwords; /* login -> one-time password */
    bool ok = false;
};

// Registered benchmarks take only their State, so they reach the school through this single
// instance, made at first use.
School &school()
{
    static School s;
    return s;
}

// Plain comma splitting without quoting: "a,,b" gives three fields, the middle one empty, and an
// empty line gives one empty field.
std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> f(1);
    for (char c : line)
        if (c == ',')
            f.emplace_back();
        else
            f.back() += c;
    return f;
}

// Starts the cluster, then creates and fills the classes in parallel, one thread per class.
// Returns false when the cluster doesn't start or a class fails; the caller runs stop_school in
// either case.
bool build_school(int classes)
{
    School &s = school();
    // The process id keeps two runs on one machine out of each other's folder. `dir` is set before
    // anything is started, as stop_school does nothing while it is empty.
    s.dir = fs::temp_directory_path() / ("tappora-bench-class-" + std::to_string(getpid()));
    fs::create_directories(s.dir);
    std::string out;
    if (run("bash " + source("tests/class/pg_cluster.sh") + " start " + s.dir.string(), &out) != 0)
        return false;
    // The start script must print the port first on its standard output; stoi ignores the newline
    // after it.
    s.port = static_cast<uint16_t>(std::stoi(out));
    std::ifstream envf(s.dir / "env");
    std::string line;
    // Joins the NAME=value lines with spaces into a prefix for shell commands, so the settings
    // apply to that one command and not to this process. The CLUSTER line is left out.
    while (std::getline(envf, line))
        if (line.rfind("CLUSTER=", 0) != 0)
            s.env += line + " ";
    std::fprintf(stderr, "bench_class: generating %d classes of 40 pupils...\n", classes);
    std::vector<std::thread> workers;
    std::atomic<bool> failed{false};
    // Sized before the threads start: each one writes only its own element, so no lock is needed
    // and no element moves.
    std::vector<std::string> outputs(static_cast<size_t>(classes));
    for (int c = 0; c < classes; ++c)
        workers.emplace_back([&, c] {
            std::string name = "school" + std::to_string(c + 1);
            std::string roster = (s.dir / (name + ".csv")).string();
            {
                // The inner block closes the stream, so the whole roster is on disk before the
                // script reads it.
                std::ofstream r(roster);
                for (int i = 1; i <= 40; ++i)
                    r << i << ",Pupil " << i << "\n";
            }
            // The order matters: the SQL needs the database that the create step makes, and `||`
            // skips it when that step fails. The create step's output is kept, since it carries
            // the passwords.
            if (run(s.env + "bash " + source("scripts/class-server.sh") + " create " + name + " " +
                        roster,
                    &outputs[static_cast<size_t>(c)]) != 0 ||
                run(s.env + "psql -X -q -d " + name + " -f " + source("bench/class_school.sql") +
                    " >/dev/null") != 0)
                failed = true;
        });
    for (auto &w : workers)
        w.join();
    for (const std::string &o : outputs) {
        std::istringstream in(o);
        while (std::getline(in, line)) {
            auto f = split(line);
            // Rows of four fields carry the login third and its password fourth; the heading row
            // and other lines are passed over.
            if (f.size() == 4 && f[0] != "number")
                s.passwords[f[2]] = f[3];
        }
    }
    s.ok = !failed;
    return s.ok;
}

// The server is stopped before its folder is deleted. The error code overload keeps a failed
// deletion from throwing.
void stop_school()
{
    School &s = school();
    if (!s.dir.empty()) {
        run("bash " + source("tests/class/pg_cluster.sh") + " stop " + s.dir.string());
        std::error_code ec;
        fs::remove_all(s.dir, ec);
    }
}

// Returns null when no connection was made, after printing why. Looking up an unknown login adds
// an empty password to the shared map, so call this from one thread at a time, as the benchmarks
// do.
tc_class *connect(const std::string &db, const std::string &login)
{
    School &s = school();
    tc_class_params p{};
    p.host = "127.0.0.1";
    p.port = s.port;
    p.database = db.c_str();
    p.login = login.c_str();
    p.password = s.passwords[login].c_str();
    tc_class *c = nullptr;
    int problem;
    char detail[256];
    if (tc_class_connect(&p, &c, &problem, detail, sizeof detail) != TC_OK)
        std::fprintf(stderr, "bench_class: %s: %s\n", login.c_str(), detail);
    return c;
}

int64_t first_assignment(tc_class *c)
{
    tc_class_assignment *a = nullptr;
    size_t n = 0;
    int problem;
    tc_class_assignments(c, &a, &n, &problem, nullptr, 0);
    // The id is copied out before the array is freed; 0 stands for a class without assignments.
    int64_t id = n > 0 ? a[0].id : 0;
    tc_class_free(a);
    return id;
}

void BM_Roster(benchmark::State &state)
{
    tc_class *c = connect("school1", "school1_teacher");
    if (c == nullptr) {
        state.SkipWithError("no connection");
        return;
    }
    int64_t assignment = first_assignment(c);
    // Taken once, so every iteration asks for the same period.
    int64_t now = static_cast<int64_t>(time(nullptr));
    for (auto _ : state) {
        tc_class_pupil *rows = nullptr;
        size_t n = 0;
        int problem;
        // 40 is the number of pupils build_school writes into each roster; another count means the
        // wrong thing was timed.
        if (tc_class_roster(c, assignment, now, now - 3 * 86400, &rows, &n, &problem, nullptr, 0) !=
                TC_OK ||
            n != 40)
            state.SkipWithError("roster failed");
        tc_class_free(rows);
    }
    tc_class_close(c);
}

void BM_Panel(benchmark::State &state)
{
    tc_class *c = connect("school1", "school1_teacher");
    if (c == nullptr) {
        state.SkipWithError("no connection");
        return;
    }
    int64_t now = static_cast<int64_t>(time(nullptr));
    for (auto _ : state) {
        tc_class_key_stat *keys = nullptr, *confusions = nullptr;
        size_t nk = 0, nc = 0;
        int problem;
        // An empty key list counts as a failure, so a class without data can't pass as a fast
        // panel.
        if (tc_class_panel(c, now, 10, &keys, &nk, &confusions, &nc, &problem, nullptr, 0) !=
                TC_OK ||
            nk == 0)
            state.SkipWithError("panel failed");
        tc_class_free(keys);
        tc_class_free(confusions);
    }
    tc_class_close(c);
}

/* A one-minute session of 200 keystrokes typed with the real engine. */
void type_session(tc_history *h, int64_t started)
{
    tc_session *s = tc_session_new(0);
    const uint32_t text[] = {'a', 's', 'd', 'f', ' ', 'j', 'k', 'l', ' ', 'e'};
    // 20 problems of 10 characters, 300 ms apart: the first key falls at 1300 and the last at 1000
    // + 200 * 300 = 61000, where the session ends.
    uint64_t t = 1000;
    for (int p = 0; p < 20; ++p) {
        tc_session_set_problem(s, text, 10);
        for (uint32_t cp : text)
            tc_session_input_cp(s, cp, t += 300);
    }
    tc_session_finish(s, t);
    tc_save_info info{started, "words", 1, "Words", "free", "", "linux", "bench"};
    tc_history_save(h, &info, s, nullptr);
    tc_session_free(s);
}

void BM_SendOneSession(benchmark::State &state)
{
    School &s = school();
    fs::path file = s.dir / "pupil.sqlite3";
    tc_history *h = nullptr;
    tc_history_open(&h, file.c_str());
    tc_class *c = connect("school2", "school2_1");
    if (c == nullptr || h == nullptr) {
        state.SkipWithError("no connection");
        return;
    }
    const char *key = "bench/school2_1";
    int64_t started = static_cast<int64_t>(time(nullptr));
    for (auto _ : state) {
        // Typing and saving are kept out of the timing. Each round leaves exactly one new session
        // waiting, hence the check for `sent` being 1, and `started++` gives each its own start
        // time.
        state.PauseTiming();
        type_session(h, started++);
        state.ResumeTiming();
        uint32_t sent = 0;
        int problem;
        if (tc_class_send_waiting(c, h, key, 0, &sent, &problem, nullptr, 0) != TC_OK || sent != 1)
            state.SkipWithError("send failed");
    }
    tc_class_close(c);
    tc_history_close(h);
}

/* 40 pupils of one class, each with one new session, send at once. */
void BM_FortyAtOnce(benchmark::State &state)
{
    School &s = school();
    std::vector<tc_history *> histories(40);
    std::vector<tc_class *> links(40);
    // All files and connections are opened before the timed loop, so only sending is measured.
    for (int i = 0; i < 40; ++i) {
        fs::path file = s.dir / ("class3-" + std::to_string(i + 1) + ".sqlite3");
        tc_history_open(&histories[i], file.c_str());
        links[i] = connect("school3", "school3_" + std::to_string(i + 1));
        if (links[i] == nullptr || histories[i] == nullptr) {
            state.SkipWithError("no connection");
            return;
        }
    }
    int64_t started = static_cast<int64_t>(time(nullptr));
    int64_t landed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (tc_history *h : histories)
            type_session(h, started);
        ++started;
        state.ResumeTiming();
        std::atomic<int64_t> sent_all{0};
        std::vector<std::thread> threads;
        // Each thread uses its own history and connection and shares only the atomic sum. The time
        // runs until the last pupil is done, thread creation included.
        for (int i = 0; i < 40; ++i)
            threads.emplace_back([&, i] {
                uint32_t sent = 0;
                int problem;
                tc_class_send_waiting(links[i], histories[i], "bench/school3", 0, &sent, &problem,
                                      nullptr, 0);
                sent_all += sent;
            });
        for (auto &t : threads)
            t.join();
        landed += sent_all;
    }
    state.counters["sent"] = static_cast<double>(landed);
    for (int i = 0; i < 40; ++i) {
        tc_class_close(links[i]);
        tc_history_close(histories[i]);
    }
    /* Every session is on the server once. */
    std::string out;
    // Prints two numbers: rows beyond the first for the same pupil and global_id, which should be
    // 0, and rows whose id lacks the "school/" prefix, to compare with the sent count. Five rounds
    // of 40 make 200 sent.
    run(s.env + "psql -X -At -d school3 -c \"SELECT count(*) - count(DISTINCT (pupil, global_id))"
                " || ' ' || count(*) FILTER (WHERE global_id NOT LIKE 'school/%')"
                " FROM sessions\"",
        &out);
    // No newline in the format, as psql's output ends with one.
    std::fprintf(stderr, "bench_class: 40 at once: %lld sent, server: duplicates and landed: %s",
                 static_cast<long long>(landed), out.c_str());
}

// Fixed iteration counts also fix how many sessions the two sending benchmarks add to their
// databases.
BENCHMARK(BM_Roster)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Panel)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SendOneSession)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_FortyAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const char *n = std::getenv("TAPPORA_CLASS_CLASSES");
    int classes = n != nullptr ? std::atoi(n) : 25;
    // The benchmarks use school1, school2 and school3 by name, so fewer than three classes can't
    // work. A value that isn't a number reads as 0 and becomes 3 too.
    if (classes < 3)
        classes = 3;
    if (!build_school(classes)) {
        std::fprintf(stderr, "bench_class: no PostgreSQL cluster could be set up\n");
        // The cluster may already be running when a class fails, so it is stopped here as well.
        stop_school();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    stop_school();
    benchmark::Shutdown();
    return 0;
}
