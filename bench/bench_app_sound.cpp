// Key-to-sound latency of the key click and the error sound: from a key press
// delivered to the practice window's typing box to the first sample of the
// sound leaving the sound server. The goal is low latency with no figure
// given; this project holds it to 30 ms.
//
// A throwaway PulseAudio server (its own folder, a null output at 48 kHz,
// nothing else loaded) plays the program's sounds; parec records that
// output's monitor in 1 ms fragments on a thread of its own, which stamps
// each fragment as it arrives and finds the first loud sample after each
// key. The figure therefore includes the recording's own delay: an upper
// bound of what a learner hears through the server. Needs pulseaudio and
// parec (packages pulseaudio, pulseaudio-utils); without them it is skipped.
#include "bench_app_main.h"
#include "tc_app_delegate.h"
#include "tc_controller.h"
#include "tc_sounds.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;

// The throwaway sound server and the recorder of its output.
class SoundServer
{
  public:
    ~SoundServer()
    {
        running = false;
        if (recorder > 0)
            kill(recorder, SIGTERM);
        if (reader.joinable())
            reader.join();
        if (pipeFd >= 0)
            close(pipeFd);
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(3000);
        }
    }

    // Empty on success, else why not.
    QString start()
    {
        const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (pulse.isEmpty() || parec.isEmpty())
            return QStringLiteral("needs pulseaudio and parec (pulseaudio, pulseaudio-utils)");
        if (!dir.isValid())
            return QStringLiteral("no temporary folder");
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        socket = dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(
            pulse, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-level=error"),
                    QStringLiteral("--load=module-null-sink sink_name=bench rate=48000"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                        socket});
        if (!server.waitForStarted(5000))
            return QStringLiteral("pulseaudio did not start");
        for (int i = 0; i < 500 && !QFile::exists(socket); i++)
            usleep(10000);
        if (!QFile::exists(socket))
            return QStringLiteral("pulseaudio made no socket");
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());

        int fds[2];
        if (pipe(fds) != 0)
            return QStringLiteral("no pipe");
        const QByteArray server = ("--server=unix:" + socket).toUtf8();
        const QByteArray program = parec.toUtf8();
        recorder = fork();
        if (recorder == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execl(program.constData(), "parec", server.constData(), "--device=bench.monitor",
                  "--raw", "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=1",
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pipeFd = fds[0];
        if (recorder < 0)
            return QStringLiteral("no recorder");
        running = true;
        reader = std::thread([this] { read(); });
        return QString();
    }

    // Waits for the first loud sample after `since` (up to `waitMs`), running
    // the event loop; its time, or `since` when none came.
    Clock::time_point onsetAfter(Clock::time_point since, int waitMs)
    {
        armedAt.store(since.time_since_epoch().count());
        onset.store(0);
        const auto deadline = since + std::chrono::milliseconds(waitMs);
        while (onset.load() == 0 && Clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        const auto t = onset.load();
        armedAt.store(0);
        return t ? Clock::time_point(Clock::duration(t)) : since;
    }

  private:
    void read()
    {
        std::vector<int16_t> buf(kRate / 100);
        while (running) {
            const ssize_t n = ::read(pipeFd, buf.data(), buf.size() * sizeof(int16_t));
            if (n <= 0)
                return;
            const auto arrived = Clock::now();
            recorded.fetch_add(size_t(n) / sizeof(int16_t));
            const auto armed = armedAt.load();
            if (armed == 0 || onset.load() != 0)
                continue;
            const size_t samples = size_t(n) / sizeof(int16_t);
            for (size_t i = 0; i < samples; i++) {
                if (std::abs(int(buf[i])) < 2000)
                    continue;
                // The sample left the server this long before its fragment
                // arrived here.
                const auto early =
                    std::chrono::microseconds(int64_t(samples - i) * 1000000 / kRate);
                const auto t = (arrived - early).time_since_epoch().count();
                if (t > armed)
                    onset.store(t);
                break;
            }
        }
    }

    QTemporaryDir dir;
    QString socket;
    QProcess server;
    pid_t recorder = -1;
    int pipeFd = -1;
    std::thread reader;
    std::atomic<bool> running{false};
    std::atomic<Clock::rep> armedAt{0}, onset{0};

  public:
    std::atomic<size_t> recorded{0}; // samples read so far
};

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

void report(benchmark::State &state, std::vector<double> ms, const char *what, int lost)
{
    if (ms.empty()) {
        state.SkipWithError("no sound was heard at the server's output");
        return;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    state.counters[std::string(what) + "_median_ms"] = median;
    state.counters[std::string(what) + "_p99_ms"] = p99;
    std::printf("key to %s: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms over %zu keys"
                " (%d not heard) (goal: low latency; this project's bound 30 ms)\n",
                what, median, p99, ms.back(), ms.size(), lost);
}

void BM_KeyToSound(benchmark::State &state)
{
    SoundServer sound;
    const QString why = sound.start();
    if (!why.isEmpty()) {
        state.SkipWithError(("skipped: " + why).toUtf8().constData());
        return;
    }
    Environment env;
    TCAppDelegate delegate;
    delegate.buildMenuBar();
    TCController &c = *delegate.controller();
    c.toggleSound(TCSound::Click);
    c.toggleSound(TCSound::Error);
    QMainWindow *window = c.widgets().window;
    c.showWindow();
    const auto ready = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < ready &&
           !(window->isActiveWindow() && c.sounds().isReady(TCSound::Click) &&
             c.sounds().isReady(TCSound::Error) && sound.recorded.load() >= kRate / 2))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (sound.recorded.load() < kRate / 2) {
        state.SkipWithError("the recorder of the server's output delivers nothing");
        return;
    }
    if (!window->isActiveWindow()) {
        state.SkipWithError("the practice window never became active");
        return;
    }
    c.start();
    if (!c.isRunning()) {
        state.SkipWithError("the session did not start");
        return;
    }
    std::vector<double> clicks, errors;
    int lostClicks = 0, lostErrors = 0;
    qsizetype pos = 0;
    bool miss = false;
    for (auto _ : state) {
        const QString text = c.problemText();
        const QString ch = miss ? QStringLiteral("#") : QString(text.at(pos % text.size()));
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // silence between keys
        const auto t0 = Clock::now();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(c.widgets().inputView, &press);
        const auto heard = sound.onsetAfter(t0, 300);
        const double ms = std::chrono::duration<double, std::milli>(heard - t0).count();
        if (heard == t0)
            (miss ? lostErrors : lostClicks)++;
        else
            (miss ? errors : clicks).push_back(ms);
        if (!miss)
            pos++;
        miss = !miss;
        if (!c.isRunning())
            c.start();
    }
    c.stop();
    report(state, clicks, "click", lostClicks);
    report(state, errors, "error", lostErrors);
}
BENCHMARK(BM_KeyToSound)->Unit(benchmark::kMillisecond)->Iterations(80);

} // namespace

int main(int argc, char **argv)
{
    return TCBenchAppMain(argc, argv);
}
