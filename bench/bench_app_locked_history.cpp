// How long the practice window is held when another program takes the
// history's lock after the window opened it (a backup, a second tool):
// Start of free practice, Start of weak-spot practice (whose reads then go
// to a thread of their own; the lock is let go 300 ms after Start, and the
// time until the session begins is reported too), and Stop of a typed
// session (saved, or kept in the journal beside the history when the lock
// stays). Each is timed as the longest stretch the window's thread is held,
// beside the 200 ms goal of Start; a statement used to wait up to 2 s.
#include "bench_app_main.h"
#include "tc_app_delegate.h"
#include "tc_controller.h"
#include "tc_genres.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A second connection holding the history's write lock while `held`.
class Lock
{
  public:
    explicit Lock(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Lock() { sqlite3_close(db); }
    bool take() { return sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == 0; }
    void release() { sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr); }

  private:
    sqlite3 *db = nullptr;
};

// The window's longest stretch while `action` runs and the event loop
// turns until `done`; *doneMs gets the time until then.
template <typename Action, typename Done>
double held(Action action, Done done, double *doneMs = nullptr)
{
    const auto t0 = Clock::now();
    action();
    double longest = ms_since(t0);
    while (!done()) {
        const auto turn = Clock::now();
        QApplication::processEvents();
        longest = std::max(longest, ms_since(turn));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (doneMs)
        *doneMs = ms_since(t0);
    return longest;
}

double worst(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

void BM_LockTakenAfterTheOpen(benchmark::State &state)
{
    QTemporaryDir tmp;
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
    QDir().mkpath(tmp.filePath("res/problems/en"));
    TCSetResourceDir(tmp.filePath("res"));
    TCSetArgumentDomain(
        {QStringLiteral("tappora"), QStringLiteral("-TCLanguage"), QStringLiteral("en")});
    tc_lang_set(TC_LANG_EN);
    QFile category(tmp.filePath("res/problems/en/01_Alpha_x.txt"));
    if (!category.open(QIODevice::WriteOnly) || category.write("abc\nabd\n") != 8) {
        state.SkipWithError("no category");
        return;
    }
    category.close();

    TCAppDelegate delegate;
    delegate.buildMenuBar();
    TCController &c = *delegate.controller();
    if (!c.historyHandle()) {
        state.SkipWithError("no history");
        return;
    }
    c.reloadGenresSelecting(QStringLiteral("en:01_Alpha_x"));
    const QString history = tmp.filePath("data/Wordloom/history.sqlite3");
    if (!QFile::exists(history)) {
        state.SkipWithError("the history is elsewhere");
        return;
    }
    Lock lock(history);
    std::vector<double> freeStart, stop, weakStart, weakBegun;
    for (auto _ : state) {
        if (!lock.take()) {
            state.SkipWithError("the lock could not be taken");
            return;
        }
        c.widgets().practicePopup->setCurrentIndex(0);
        freeStart.push_back(held([&] { c.start(); }, [] { return true; }));
        c.typedText(c.problemText());
        stop.push_back(held([&] { c.stop(); }, [] { return true; }));

        c.widgets().practicePopup->setCurrentIndex(4); // weak-spot practice
        std::thread later([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            lock.release();
        });
        double begun = 0;
        weakStart.push_back(held([&] { c.start(); }, [&] { return c.isRunning(); }, &begun));
        weakBegun.push_back(begun);
        later.join();
        c.stop();
        QApplication::processEvents();
    }
    state.counters["free_start_max_ms"] = worst(freeStart);
    state.counters["stop_max_ms"] = worst(stop);
    state.counters["weak_start_max_ms"] = worst(weakStart);
    std::printf("lock taken after the open: window held at Start %.0f ms (worst of %zu), at "
                "weak-spot Start %.0f ms (session begun %.0f ms after it, the lock going at "
                "300 ms), at Stop %.0f ms (the session kept); goal for Start: at most 200 ms%s\n",
                worst(freeStart), freeStart.size(), worst(weakStart), worst(weakBegun), worst(stop),
                std::max(worst(freeStart), worst(weakStart)) > 200 ? "  OVER THE GOAL" : "");
}
BENCHMARK(BM_LockTakenAfterTheOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return TCBenchAppMain(argc, argv);
}
