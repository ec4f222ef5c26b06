// How long the practice window is held when a category is selected and when
// Start is pressed, for the category shapes that cost the most: many short
// exercises, few long ones, exercises with kanji and their readings, and a
// small category beside a huge readings file, each at the size caps (a
// category or readings file of 32 MiB, exercise lines up to 64 KiB). The
// goal: nothing holds the window longer than 200 ms.
//
// A large category is read on a thread of its own, so what is timed is how
// long the window's thread is held at a stretch: the call itself and each
// turn of the event loop after it, until the category is read and measured
// (selection; the files' times are changed before each run, as edited files
// would be) or the first exercise is shown (Start). The longest stretch of
// every run is reported (median and worst), and beside it how long the
// learner waits for the session to begin.
#include "bench_app_main.h"
#include "tc_app_delegate.h"
#include "tc_controller.h"
#include "tc_genres.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double kGoalMs = 200;
constexpr size_t kCap = TC_PROBLEMSET_MAX_BYTES;

// Writes at most `count` lines made by `line(i)` to `path`, while they fit
// in `cap` bytes.
template <typename Line>
void write_lines(const QString &path, size_t cap, Line line, size_t count = size_t(-1))
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    std::string buf;
    size_t written = 0;
    for (size_t i = 0; i < count; i++) {
        const std::string one = line(i);
        if (written + one.size() > cap)
            break;
        buf += one;
        written += one.size();
        if (buf.size() > (1 << 20)) {
            f.write(buf.data(), qint64(buf.size()));
            buf.clear();
        }
    }
    f.write(buf.data(), qint64(buf.size()));
}

std::string number(size_t i)
{
    return std::to_string(i);
}

// `i` in kanji digits and in their kana, so that a text and its reading
// stay typeable as kana keys.
std::string kanji_number(size_t i)
{
    static const char *const digits[] = {"〇", "一", "二", "三", "四",
                                         "五", "六", "七", "八", "九"};
    std::string s;
    for (const char d : std::to_string(i))
        s += digits[d - '0'];
    return s;
}

std::string kana_number(size_t i)
{
    static const char *const digits[] = {"れい", "いち", "に",   "さん", "よん",
                                         "ご",   "ろく", "なな", "はち", "きゅう"};
    std::string s;
    for (const char d : std::to_string(i))
        s += digits[d - '0'];
    return s;
}

std::string kanji_line(size_t i)
{
    return "今日は天気が良い" + kanji_number(i);
}

std::string reading_line(size_t i)
{
    return kanji_line(i) + "\tきょうはてんきがよい" + kana_number(i) + "\n";
}

// The shapes, by name; each writes its category (and readings) into `dir`.
struct Shape {
    const char *name;
    void (*make)(const QString &category, const QString &readings);
};

const Shape kShapes[] = {
    {"small built-in size (40 short lines)",
     [](const QString &c, const QString &) {
         write_lines(
             c, kCap, [](size_t i) { return "the quick brown fox " + number(i) + "\n"; }, 40);
     }},
    {"many short lines, 32 MiB",
     [](const QString &c, const QString &) {
         write_lines(c, kCap, [](size_t i) { return "type this " + number(i) + "\n"; });
     }},
    {"few long lines (64 KiB each), 32 MiB",
     [](const QString &c, const QString &) {
         write_lines(c, kCap, [](size_t i) {
             std::string s = number(i) + " ";
             while (s.size() + 6 < TC_PROBLEM_MAX_LINE_BYTES)
                 s += "words ";
             return s + "\n";
         });
     }},
    {"kanji lines with readings, 32 MiB of readings",
     [](const QString &c, const QString &r) {
         size_t lines = 0;
         write_lines(r, kCap, [&lines](size_t i) {
             lines = i;
             return reading_line(i);
         });
         write_lines(
             c, kCap, [](size_t i) { return kanji_line(i) + "\n"; }, lines);
     }},
    {"ten kanji lines beside a 32 MiB readings file",
     [](const QString &c, const QString &r) {
         write_lines(r, kCap, reading_line);
         write_lines(
             c, kCap, [](size_t i) { return kanji_line(i) + "\n"; }, 10);
     }},
};

const char *const kInputs[] = {"input method", "romaji keys", "kana keys"};

// The mode pop-up's entries measured: free practice, weak-spot practice
// (which weighs every exercise at Start).
const struct {
    int index;
    const char *name;
} kModes[] = {{0, "free practice"}, {4, "weak-spot practice"}};

void set_input(TCController &c, int input)
{
    if (input == 1)
        c.useJapaneseRomaji();
    else if (input == 2)
        c.useJapaneseKana();
    else
        c.useJapaneseInputMethod();
}

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double longest(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

// The worst stretches of every run of every shape, for the summary line.
double worstSelectionOfAll = 0, worstStartOfAll = 0;

// What one action cost: the window's longest stretch, and the time until
// it was done.
struct Cost {
    double heldMs = 0, doneMs = 0;
};

// Runs `action`, then the event loop until `done`, timing each stretch the
// window's thread is held.
template <typename Action, typename Done> Cost timed(Action action, Done done)
{
    const auto t0 = Clock::now();
    action();
    Cost cost{ms_since(t0), 0};
    for (;;) {
        const auto turn = Clock::now();
        QApplication::processEvents();
        cost.heldMs = std::max(cost.heldMs, ms_since(turn));
        if (done())
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    cost.doneMs = ms_since(t0);
    return cost;
}

// args: shape index, way of typing Japanese (kInputs), mode (kModes).
void BM_SelectionAndStart(benchmark::State &state)
{
    const Shape &shape = kShapes[state.range(0)];
    const int input = int(state.range(1));
    const auto &mode = kModes[state.range(2)];
    QTemporaryDir tmp;
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
    QDir().mkpath(tmp.filePath("res/problems/en"));
    TCSetResourceDir(tmp.filePath("res"));
    TCSetArgumentDomain(
        {QStringLiteral("tappora"), QStringLiteral("-TCLanguage"), QStringLiteral("en")});
    tc_lang_set(TC_LANG_EN);
    const std::optional<QString> dir = userProblemDir();
    if (!dir) {
        state.SkipWithError("no data folder");
        return;
    }
    const QString category = TCPathJoin(*dir, QStringLiteral("01_Shape_x.txt"));
    shape.make(category, QString::fromUtf8(TCReadingsPathFor(category)));

    TCAppDelegate delegate;
    delegate.buildMenuBar();
    TCController &c = *delegate.controller();
    set_input(c, input);
    c.widgets().practicePopup->setCurrentIndex(mode.index);
    c.practiceChanged();
    c.reloadGenresSelecting();
    const int index = int(c.genres().paths.indexOf(category));
    if (index < 0) {
        state.SkipWithError("the category is not listed");
        return;
    }
    QComboBox *popup = c.widgets().genrePopup;
    std::vector<double> selection, start, startDone;
    bool started = true;
    for (auto _ : state) {
        // Edited files: read and measured again at selection.
        for (const QByteArray &file : {TCPathBytes(category), TCReadingsPathFor(category)})
            utimensat(AT_FDCWD, file.constData(), nullptr, 0);
        popup->setCurrentIndex(index == 0 ? 1 : 0);
        c.genreChanged();
        const Cost chosen = timed(
            [&] {
                popup->setCurrentIndex(index);
                c.genreChanged();
            },
            [&] { return !c.isLoadingCategory(); });
        selection.push_back(chosen.heldMs);

        const Cost begun = timed([&] { c.start(); }, [&] { return !c.isStartPending(); });
        start.push_back(begun.heldMs);
        startDone.push_back(begun.doneMs);
        started = started && c.isRunning();
        c.stop();
        QApplication::processEvents();
    }
    if (!started)
        std::printf("  (Start refused: %s)\n", qPrintable(c.widgets().resultField->text()));
    worstSelectionOfAll = std::max(worstSelectionOfAll, longest(selection));
    worstStartOfAll = std::max(worstStartOfAll, longest(start));
    state.counters["selection_ms"] = median(selection);
    state.counters["selection_max_ms"] = longest(selection);
    state.counters["start_ms"] = median(start);
    state.counters["start_max_ms"] = longest(start);
    std::printf("%s, %s, %s: window held at selection %.0f ms (worst %.0f), at Start %.0f ms "
                "(worst %.0f); session begun %.0f ms after Start (worst %.0f); %zu runs, goal: "
                "held at most %.0f ms%s\n",
                shape.name, kInputs[input], mode.name, median(selection), longest(selection),
                median(start), longest(start), median(startDone), longest(startDone),
                selection.size(), kGoalMs,
                std::max(longest(selection), longest(start)) > kGoalMs ? "  OVER THE GOAL" : "");
}

void shapes(benchmark::internal::Benchmark *b)
{
    for (int s = 0; s < int(std::size(kShapes)); s++)
        for (int input = 0; input < 3; input++)
            for (int mode = 0; mode < 2; mode++)
                b->Args({s, input, mode});
}
BENCHMARK(BM_SelectionAndStart)->Apply(shapes)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    const int status = TCBenchAppMain(argc, argv);
    std::printf("window held at selection and Start, worst run of every shape: selection %.0f ms, "
                "Start %.0f ms (goal: at most 200 ms)%s\n",
                worstSelectionOfAll, worstStartOfAll,
                std::max(worstSelectionOfAll, worstStartOfAll) > kGoalMs ? "  OVER THE GOAL" : "");
    return status;
}
