// Weak kana over a romaji learner's history: 2,000 romaji sessions of 20
// hiragana words each (about 340,000 key events), typed through the real
// matcher and session engine with a miss now and then, analysed over the
// last 30 days (1,000 sessions) and over all time. The letters alone
// (tc_weak_analyze_input), the weak kana (tc_weak_analyze_kana) and the
// speed of kana (tc_speed_analyze_kana) all read whole days from the
// per-day totals the history keeps, and only the events of the day a
// period's cutoff cuts through; "kana / letters" printed after the table
// is what the kana cost beyond the letters.
#include "bench_util.h"
#include "tappora.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr int64_t kNow = 1719705600; // 2024-06-30T00:00:00Z
constexpr int kSessions = 2000, kWords = 20;

const char *const kWords8[] = {"しんぶん", "きっぷ",     "しゃしん", "がっこう",   "りょこう",
                               "ちゃいろ", "おかあさん", "でんしゃ", "きょうしつ", "ざっし"};

std::vector<uint32_t> cps_of(const char *utf8)
{
    const size_t len = std::strlen(utf8);
    std::vector<uint32_t> cps(len);
    cps.resize(tc_utf8_decode(utf8, len, cps.data(), cps.size()));
    return cps;
}

struct History {
    TempDir dir{"/tmp/tappora-bench-weak-kana-XXXXXX"};
    tc_history *h = nullptr;
    History()
    {
        if (tc_history_open(&h, (dir.path + "/history.sqlite3").c_str()) != TC_OK)
            std::exit(1);
        uint32_t seed = 7;
        for (int i = 0; i < kSessions; i++) {
            tc_session *s = tc_session_new(0);
            uint64_t t = 1000;
            for (int w = 0; w < kWords; w++) {
                const std::vector<uint32_t> word = cps_of(kWords8[(i + w) % 10]);
                tc_romaji *m = nullptr;
                if (tc_romaji_new(word.data(), word.size(), TC_ROMAJI_HEPBURN, &m) != TC_OK)
                    std::exit(1);
                tc_romaji_session_start(m, s);
                while (!tc_romaji_complete(m)) {
                    size_t len = 0;
                    const uint32_t *guide = tc_romaji_guide(m, &len);
                    seed = seed * 1103515245u + 12345u;
                    if ((seed >> 16) % 25 == 0) // a miss now and then
                        tc_romaji_session_input(m, s, 'q', t += 150);
                    tc_romaji_session_input(m, s, guide[tc_romaji_typed(m)], t += 150);
                }
                tc_romaji_free(m);
            }
            tc_session_finish(s, t + 100);
            const tc_save_info info{
                kNow - 86400 * (i % 60), "kana", 1, "kana", "free", "romaji", "bench", "1"};
            tc_history_save(h, &info, s, nullptr);
            tc_session_free(s);
        }
    }
    ~History() { tc_history_close(h); }
};

History &history()
{
    static History h;
    return h;
}

std::map<std::string, double> g_ms;

void BM_Letters(benchmark::State &state)
{
    tc_history *h = history().h;
    tc_weak_report r{};
    for (auto _ : state) {
        if (tc_weak_analyze_input(h, nullptr, "romaji", 30, kNow, &r) != TC_OK)
            state.SkipWithError("analysis failed");
        benchmark::DoNotOptimize(r.attempts);
        state.counters["tries"] = double(r.attempts);
        tc_weak_report_free(&r);
    }
}

void BM_Kana(benchmark::State &state)
{
    tc_history *h = history().h;
    tc_weak_report r{};
    tc_weak_kana_report k{};
    for (auto _ : state) {
        if (tc_weak_analyze_kana(h, nullptr, "romaji", 30, kNow, &r, &k) != TC_OK)
            state.SkipWithError("analysis failed");
        benchmark::DoNotOptimize(k.attempts);
        state.counters["kana_tries"] = double(k.attempts);
        state.counters["kana"] = double(k.count);
        tc_weak_report_free(&r);
        tc_weak_kana_report_free(&k);
    }
}

void BM_KanaAllTime(benchmark::State &state)
{
    tc_history *h = history().h;
    tc_weak_report r{};
    tc_weak_kana_report k{};
    for (auto _ : state) {
        if (tc_weak_analyze_kana(h, nullptr, "romaji", 0, kNow, &r, &k) != TC_OK)
            state.SkipWithError("analysis failed");
        benchmark::DoNotOptimize(k.attempts);
        state.counters["kana_tries"] = double(k.attempts);
        tc_weak_report_free(&r);
        tc_weak_kana_report_free(&k);
    }
}

void BM_SpeedKana(benchmark::State &state)
{
    tc_history *h = history().h;
    tc_speed_report r{};
    tc_speed_kana_report k{};
    for (auto _ : state) {
        if (tc_speed_analyze_kana(h, nullptr, "romaji", 30, kNow, tc_keyboard_get(0), &r, &k) !=
            TC_OK)
            state.SkipWithError("analysis failed");
        benchmark::DoNotOptimize(k.intervals);
        state.counters["kana_intervals"] = double(k.intervals);
        state.counters["kana"] = double(k.kana_count);
        tc_speed_report_free(&r);
        tc_speed_kana_report_free(&k);
    }
}

BENCHMARK(BM_Letters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kana)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KanaAllTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpeedKana)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratio.
class Keep : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            g_ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Keep keep;
    benchmark::RunSpecifiedBenchmarks(&keep);
    benchmark::Shutdown();
    if (g_ms.count("BM_Letters") && g_ms.count("BM_Kana") && g_ms["BM_Letters"] > 0)
        std::printf("kana / letters: %.2f\n", g_ms["BM_Kana"] / g_ms["BM_Letters"]);
    return 0;
}
