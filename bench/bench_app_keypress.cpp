// The practice window's response, offscreen: from a key press delivered to
// the typing box to the repainted window (keyboard shown, a 60-character
// exercise), and start-up from creating the delegate to the shown and
// painted practice window. Each iteration is timed on its own so the median
// and the 99th percentile can be reported (goals: under 2 ms and 5 ms per
// key; start-up under 0.3 s).
//
// The window is shown and waited for until it is exposed: an unexposed
// window paints nothing, and a key would then measure only the model. After
// each key the event loop runs until it is idle, painting the pending updates
// as it would (only the invalidated parts). The same key, in the same round, goes
// to a bare text box of the same kind in a window of the same size: the
// toolkit floor, and the ratio to it is the figure the goal is set in
// (at most 1.5x). The practice window's clock moves 150 ms per key (400 keys
// a minute), so its status line counts the time as it does while a learner
// types, rather than showing the same time to every key of a fast loop.
#include "bench_app_main.h"
#include "tc_app_delegate.h"
#include "tc_controller.h"
#include "tc_keyboard_view.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// A learner's pace on the practice window's clock (400 keys a minute).
constexpr uint64_t KeyIntervalMs = 150;

// A data folder and a resource folder with one category of one exercise of
// 60 ASCII characters.
struct Environment {
    QTemporaryDir tmp;
    Environment()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
        QDir().mkpath(tmp.filePath("res/problems/en"));
        QFile f(tmp.filePath("res/problems/en/01_Bench_x.txt"));
        if (f.open(QIODevice::WriteOnly))
            f.write("the quick brown fox jumps over the lazy dog, then runs home.\n");
        TCSetResourceDir(tmp.filePath("res"));
        TCSetArgumentDomain(
            {QStringLiteral("tappora"), QStringLiteral("-TCLanguage"), QStringLiteral("en")});
        tc_lang_set(TC_LANG_EN);
    }
};

void report(benchmark::State &state, std::vector<double> ms, const char *what)
{
    if (ms.empty())
        return;
    const double first = ms.front(); // cold: fonts, database and caches fresh
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["first_ms"] = first;
    std::printf("%s: median %.3f ms, 99th percentile %.3f ms, first %.3f ms over %zu runs\n", what,
                median, p99, first, ms.size());
}

// Shows `w` and waits up to five seconds for it to be exposed.
bool show_exposed(QWidget *w)
{
    w->show();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && Clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    return w->windowHandle() && w->windowHandle()->isExposed();
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            paints++;
        return false;
    }
};

// One key press to `target` and the window's pending updates painted; the
// time in milliseconds.
double press_and_paint(QWidget *target, const QString &ch)
{
    const auto t0 = Clock::now();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(target, &press);
    // Everything the key left for the event loop (relayouts, deferred
    // updates, the paints), so none of it is counted to the next press.
    QApplication::processEvents();
    const auto t1 = Clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_KeyPressToRepaintedWindow(benchmark::State &state)
{
    Environment env;
    TCAppDelegate delegate;
    delegate.buildMenuBar();
    TCController &c = *delegate.controller();
    if (!c.isKeyboardShown())
        c.applyKeyboardShown(true);
    QMainWindow *window = c.widgets().window;
    QMainWindow floorWindow;
    auto *floorBox = new QTextEdit(&floorWindow);
    floorWindow.setCentralWidget(floorBox);
    floorWindow.resize(window->size());
    if (!show_exposed(window) || !show_exposed(&floorWindow)) {
        state.SkipWithError("the windows were never exposed: nothing would be painted");
        return;
    }
    uint64_t now = TCNowMs();
    TCSetClock([&now] { return now; });
    c.start();
    if (!c.isRunning()) {
        state.SkipWithError("the session did not start");
        return;
    }
    PaintCounter keyboardPaints, floorPaints;
    c.widgets().keyboardView->installEventFilter(&keyboardPaints);
    floorBox->viewport()->installEventFilter(&floorPaints);
    const QString text = c.problemText();
    std::vector<double> ms, floor;
    ms.reserve(100000);
    floor.reserve(100000);
    qsizetype pos = 0;
    for (auto _ : state) {
        const QString ch(text.at(pos));
        pos = (pos + 1) % text.size();
        now += KeyIntervalMs;
        ms.push_back(press_and_paint(c.widgets().inputView, ch));
        floor.push_back(press_and_paint(floorBox, ch));
        if (pos == 0)
            floorBox->clear(); // a line as long as the exercise, as the typing box holds
    }
    c.stop();
    TCSetClock({});
    if (keyboardPaints.paints == 0 || floorPaints.paints == 0) {
        state.SkipWithError("a key press painted nothing: the benchmark measures no painting");
        return;
    }
    const double ratio = median_of(ms) / std::max(1e-9, median_of(floor));
    state.counters["floor_ms"] = median_of(floor);
    state.counters["x_floor"] = ratio;
    std::printf("toolkit floor (bare text box, same window size): median %.3f ms\n",
                median_of(floor));
    std::printf("key press to repainted window: %.2fx the toolkit floor (goal: at most 1.5x)\n",
                ratio);
    report(state, ms, "key press to repainted window");
}
BENCHMARK(BM_KeyPressToRepaintedWindow)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_StartUpToShownWindow(benchmark::State &state)
{
    Environment env;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            tc_lang_set(TCStartLanguage());
            TCAppDelegate delegate;
            delegate.buildMenuBar();
            delegate.applicationDidFinishLaunching();
            delegate.controller()->widgets().window->repaint();
            const auto t1 = Clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        QApplication::processEvents();
    }
    report(state, ms, "start-up to the shown practice window");
}
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    return TCBenchAppMain(argc, argv);
}
