// The program's memory with the History and Weak Spots windows open on a
// heavy learner's history (bench_heavy_history.h: 100,000 sessions, 2
// million events, the favourite condition the practice window's category,
// the newest session now) and after closing them again, against the idle
// practice window. Goals: open, at most 1.2x idle; after closing, back to
// idle (at most 1.05x: what the first opening leaves for good, such as
// the day totals' statements and fonts, is allowed a little).
//
// Memory is what the kernel counts for this process: resident (RSS) and
// proportional (PSS, shared pages divided among their users), read from
// /proc/self/smaps_rollup after the event loop has run for a while (the
// closed windows give their native windows and backing stores back from
// the event loop). The windows are opened and closed three times, so
// memory that grows with each opening shows too. Offscreen: backing stores
// are images in the process, as shared-memory ones are on X.
//
//   bench_app_memory            (options from scripts/bench.sh are ignored)
#include "bench_heavy_history.h"
#include "tc_app_delegate.h"
#include "tc_controller.h"
#include "tc_history_controller.h"
#include "tc_toolkit.h"
#include "tc_weak_controller.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace
{

constexpr double kOpenGoal = 1.2, kClosedGoal = 1.05;

struct Memory {
    double rssMiB = 0, pssMiB = 0;
};

// The process's resident and proportional memory now.
Memory memory_now()
{
    Memory m;
    FILE *f = std::fopen("/proc/self/smaps_rollup", "r");
    heavy::require(f != nullptr, "reading /proc/self/smaps_rollup");
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        long kib = 0;
        if (std::sscanf(line, "Rss: %ld kB", &kib) == 1)
            m.rssMiB = double(kib) / 1024.0;
        else if (std::sscanf(line, "Pss: %ld kB", &kib) == 1)
            m.pssMiB = double(kib) / 1024.0;
    }
    std::fclose(f);
    return m;
}

// Runs the event loop for `ms` milliseconds.
void settle(int ms)
{
    const auto end = heavy::Clock::now() + std::chrono::milliseconds(ms);
    while (heavy::Clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool exposed(QWidget *w)
{
    const auto end = heavy::Clock::now() + std::chrono::seconds(5);
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && heavy::Clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return w->windowHandle() && w->windowHandle()->isExposed();
}

void print(const char *what, const Memory &m)
{
    std::printf("%-34s RSS %7.1f MiB  PSS %7.1f MiB\n", what, m.rssMiB, m.pssMiB);
}

void ratio(const char *what, const Memory &m, const Memory &idle, double goal)
{
    std::printf("%s / idle: RSS %.3f  PSS %.3f  (goal: at most %.2f)\n", what,
                m.rssMiB / idle.rssMiB, m.pssMiB / idle.pssMiB, goal);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    heavy::require(tmp.isValid(), "making a temporary folder");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
    QApplication app(argc, argv);
    TCUseCNumericLocale();
    QDir().mkpath(tmp.filePath("res/problems/en"));
    {
        QFile f(tmp.filePath("res/problems/en/01_Words_x.txt"));
        heavy::require(f.open(QIODevice::WriteOnly), "writing the category");
        f.write("asdf jkl;\nqwer uiop\nzxcv m,./\n");
    }
    TCSetResourceDir(tmp.filePath("res"));
    TCSetArgumentDomain(
        {QStringLiteral("tappora"), QStringLiteral("-TCLanguage"), QStringLiteral("en")});
    tc_lang_set(TC_LANG_EN);

    // The heavy history where the program keeps it, its favourite set the
    // category above and its newest session now (Weak Spots shows the last
    // 30 days).
    const std::optional<QString> file = TCHistoryFile();
    heavy::require(file.has_value(), "finding the history's place");
    QDir().mkpath(QFileInfo(*file).path());
    {
        tc_history *h = heavy::build(file->toStdString());
        const std::string shift =
            "UPDATE sessions SET started_at = strftime('%Y-%m-%dT%H:%M:%SZ', started_at, '+" +
            std::to_string(int64_t(std::time(nullptr)) - heavy::kNow) +
            " seconds'); UPDATE sessions SET set_id = 'en:01_Words_x' WHERE set_id = 'words';";
        heavy::check(sqlite3_exec(tc_history_db(h), shift.c_str(), nullptr, nullptr, nullptr),
                     "moving the sessions to now");
        tc_history_close(h);
    }

    TCAppDelegate delegate;
    delegate.buildMenuBar();
    delegate.applicationDidFinishLaunching();
    TCController &c = *delegate.controller();
    heavy::require(exposed(c.widgets().window), "showing the practice window");
    settle(1500);
    const Memory idle = memory_now();
    print("idle practice window", idle);
    Memory open, closed;
    for (int round = 1; round <= 3; round++) {
        c.showHistory();
        heavy::require(exposed(c.historyWindow()->window()), "showing History");
        c.showWeakAnalysis();
        heavy::require(exposed(c.weakWindow()->widgets().window), "showing Weak Spots");
        settle(1000);
        open = memory_now();
        char what[64];
        std::snprintf(what, sizeof what, "round %d: both windows open", round);
        print(what, open);
        c.historyWindow()->window()->close();
        c.weakWindow()->widgets().window->close();
        settle(1000);
        closed = memory_now();
        std::snprintf(what, sizeof what, "round %d: both closed", round);
        print(what, closed);
    }
    ratio("windows open", open, idle, kOpenGoal);
    ratio("after closing", closed, idle, kClosedGoal);
    return 0;
}
