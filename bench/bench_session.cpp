// Judging speed: typed code points per second through the session engine.
#include "tappora.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

std::vector<uint32_t> exercise(const char *utf8)
{
    std::string s(utf8);
    std::vector<uint32_t> cps(s.size());
    cps.resize(tc_utf8_decode(s.data(), s.size(), cps.data(), cps.size()));
    return cps;
}

// Keep-errors mode: every fifth exercise gets a wrong key that is deleted
// with a backspace, the rest typed one code point at a time, as keys arrive.
void BM_SessionInputKeepErrors(benchmark::State &state)
{
    const auto cps = exercise("git commit -m \"fix the quick brown fox\" && git push origin main");
    uint64_t judged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tc_session *s = tc_session_new(TC_JUDGE_FREE);
        state.ResumeTiming();
        uint64_t now = 0;
        for (int p = 0; p < 200; p++) {
            tc_session_set_problem(s, cps.data(), cps.size());
            for (size_t i = 0; i < cps.size(); i++) {
                if (p % 5 == 0 && i == 10) {
                    tc_session_input_cp(s, 'x', now++);
                    tc_session_backspace(s, now++);
                    judged += 2;
                }
                tc_session_input_cp(s, cps[i], now++);
                judged++;
            }
        }
        benchmark::DoNotOptimize(s);
        state.PauseTiming();
        tc_session_free(s);
        state.ResumeTiming();
    }
    state.counters["inputs/s"] =
        benchmark::Counter(static_cast<double>(judged), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SessionInputKeepErrors)->Unit(benchmark::kMicrosecond);

// Committed text through the UTF-8 entry point, a few characters at a time,
// as an input method delivers it.
void BM_SessionInputUtf8Pieces(benchmark::State &state)
{
    const std::string text = "今日は良い天気ですね。";
    const auto cps = exercise(text.c_str());
    uint64_t judged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tc_session *s = tc_session_new(TC_JUDGE_FREE);
        state.ResumeTiming();
        for (int p = 0; p < 1000; p++) {
            tc_session_set_problem(s, cps.data(), cps.size());
            tc_session_input_utf8(s, text.data(), 9, p); // 3 code points
            tc_session_input_utf8(s, text.data() + 9, text.size() - 9, p);
            judged += cps.size();
        }
        state.PauseTiming();
        tc_session_free(s);
        state.ResumeTiming();
    }
    state.counters["inputs/s"] =
        benchmark::Counter(static_cast<double>(judged), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SessionInputUtf8Pieces)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
