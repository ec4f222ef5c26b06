// Quitting while a session is being sent to a class: the time the class
// sender takes to go (its destructor, which the practice window's closing
// runs) while its thread waits on a server that accepted the connection and
// never answers, the worst case a school network gives. Goal: at most 100 ms
// (the sender interrupts, waits 50 ms at most, then leaves the thread to
// end on its own). The "server" is a listening socket on 127.0.0.1 that never
// accepts; the history holds one waiting session.
#include "bench_app_main.h"
#include "tc_class_sender.h"
#include "tc_toolkit.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

// A TCP port on 127.0.0.1 that completes connections and then says nothing.
struct SilentServer {
    int fd = -1;
    uint16_t port = 0;
    SilentServer()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            listen(fd, 64) != 0 || getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~SilentServer()
    {
        if (fd >= 0)
            close(fd);
    }
};

void one_session(const QString &file)
{
    tc_history *h = nullptr;
    if (tc_history_open(&h, file.toUtf8().constData()) != TC_OK)
        return;
    tc_session *s = tc_session_new(TC_JUDGE_STRICT);
    const uint32_t text[] = {'a', 's', 'd', 'f'};
    tc_session_set_problem(s, text, 4);
    for (int i = 0; i < 4; i++)
        tc_session_input_cp(s, text[i], 1000 + uint64_t(i) * 200);
    tc_session_finish(s, 2000);
    tc_save_info info{1700000000, "words", 1, "Words", "free", "", "linux", "bench"};
    tc_history_save(h, &info, s, nullptr);
    tc_session_free(s);
    tc_history_close(h);
}

void BM_QuitWhileSending(benchmark::State &state)
{
    SilentServer server;
    QTemporaryDir dir;
    if (server.port == 0 || !dir.isValid()) {
        state.SkipWithError("no loopback socket");
        return;
    }
    const QString history = dir.filePath(QStringLiteral("history.sqlite3"));
    one_session(history);
    TCClassSettings settings{QStringLiteral("127.0.0.1"),
                             server.port,
                             QStringLiteral("c3a"),
                             QStringLiteral("c3a_1"),
                             false,
                             QString(),
                             dir.filePath(QStringLiteral("class.pgpass"))};
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *sender = new TCClassSender(history, settings);
        // The thread is now inside its connection attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        delete sender;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        worst = std::max(worst, ms);
    }
    state.counters["worst_ms"] = worst;
    std::printf("quit while sending: worst %.1f ms (goal 100 ms)\n", worst);
}

BENCHMARK(BM_QuitWhileSending)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return TCRunBenchmarks(argc, argv);
}
