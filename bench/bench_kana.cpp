// Kana-key judging speed: each key goes from its X key code to its kana
// (tc_kana_of_keycode) and through the matcher into the session engine; the
// figure to read is ns/key (a judged key should take well under 1 µs).
#include "tappora.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

std::vector<uint32_t> decode(const char *utf8)
{
    std::string s(utf8);
    std::vector<uint32_t> cps(s.size());
    cps.resize(tc_utf8_decode(s.data(), s.size(), cps.data(), cps.size()));
    return cps;
}

const char *const kExercises[] = {
    "しゃしんをとってもいいですか。",       "きょうはいいてんきですね。",
    "じてんしゃでがっこうへいきます。",     "コーヒーとチーズケーキ",
    "こんにちは、ティーカップをください。",
};

struct Exercise {
    std::vector<uint32_t> kana;
    std::vector<unsigned> keycodes; /* the keys of its caps */
    std::vector<int> shifts;
};

std::vector<Exercise> exercises()
{
    std::vector<Exercise> out;
    for (const char *e : kExercises) {
        Exercise x;
        x.kana = decode(e);
        tc_kana *m = nullptr;
        tc_kana_new(x.kana.data(), x.kana.size(), &m);
        size_t n = 0;
        const uint32_t *caps = tc_kana_caps(m, &n);
        for (size_t i = 0; i < n; i++) {
            unsigned code = 0;
            int shift = 0;
            tc_kana_key(caps[i], nullptr, &code, &shift);
            x.keycodes.push_back(code);
            x.shifts.push_back(shift);
        }
        tc_kana_free(m);
        out.push_back(std::move(x));
    }
    return out;
}

// 200 exercises typed key by key, one wrong key in each (a miss in
// stop-on-error mode); the matchers are built outside the clock.
void BM_KanaKeysJudged(benchmark::State &state)
{
    const std::vector<Exercise> xs = exercises();
    uint64_t keys = 0;
    std::vector<tc_kana *> matchers(200);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t p = 0; p < matchers.size(); p++) {
            const Exercise &x = xs[p % xs.size()];
            tc_kana_new(x.kana.data(), x.kana.size(), &matchers[p]);
        }
        tc_session *s = tc_session_new(TC_JUDGE_STRICT);
        state.ResumeTiming();
        uint64_t now = 0;
        for (size_t p = 0; p < matchers.size(); p++) {
            const Exercise &x = xs[p % xs.size()];
            tc_kana *m = matchers[p];
            tc_kana_session_start(m, s);
            for (size_t i = 0; i < x.keycodes.size(); i++) {
                if (i == 5) {
                    tc_kana_session_input(m, s, tc_kana_of_keycode(10, 0), now++); // ぬ
                    keys++;
                }
                tc_kana_session_input(m, s, tc_kana_of_keycode(x.keycodes[i], x.shifts[i]), now++);
                keys++;
            }
        }
        benchmark::DoNotOptimize(s);
        state.PauseTiming();
        for (tc_kana *m : matchers)
            tc_kana_free(m);
        tc_session_free(s);
        state.ResumeTiming();
    }
    state.counters["keys/s"] =
        benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
    state.counters["ns/key"] = benchmark::Counter(
        static_cast<double>(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KanaKeysJudged)->Unit(benchmark::kMicrosecond);

// Building the matcher of one exercise (once per exercise drawn).
void BM_KanaNew(benchmark::State &state)
{
    const std::vector<Exercise> xs = exercises();
    size_t i = 0;
    for (auto _ : state) {
        const Exercise &x = xs[i++ % xs.size()];
        tc_kana *m = nullptr;
        tc_kana_new(x.kana.data(), x.kana.size(), &m);
        benchmark::DoNotOptimize(m);
        tc_kana_free(m);
    }
}
BENCHMARK(BM_KanaNew);

} // namespace

BENCHMARK_MAIN();
