// Romaji judging speed: keys per second through the matcher and the session
// engine, against the engine alone fed the same keys in the same run.
#include "tappora.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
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
    std::vector<uint32_t> guide; /* the Hepburn guide */
    std::vector<uint32_t> keys;  /* what the learner types */
};

std::vector<uint32_t> guide_of(const std::vector<uint32_t> &kana, int style)
{
    tc_romaji *m = nullptr;
    tc_romaji_new(kana.data(), kana.size(), style, &m);
    size_t n = 0;
    const uint32_t *g = tc_romaji_guide(m, &n);
    std::vector<uint32_t> out(g, g + n);
    tc_romaji_free(m);
    return out;
}

/* The exercises with keys typed as `style` spells them, against a Hepburn
 * guide: the Kunrei keys make the guide respell at every し ち つ じ ふ. */
std::vector<Exercise> exercises(int style)
{
    std::vector<Exercise> out;
    for (const char *e : kExercises) {
        Exercise x;
        x.kana = decode(e);
        x.guide = guide_of(x.kana, TC_ROMAJI_HEPBURN);
        x.keys = guide_of(x.kana, style);
        out.push_back(std::move(x));
    }
    return out;
}

// The typing loop with the matcher in front: one matcher per exercise (the
// session starts each with its guide), each key judged through it; one wrong key per exercise (a
// miss in stop-on-error mode).
void run_romaji(benchmark::State &state, int style)
{
    const std::vector<Exercise> xs = exercises(style);
    uint64_t keys = 0;
    std::vector<tc_romaji *> matchers(200);
    for (auto _ : state) {
        /* The matchers are built outside the clock (BM_RomajiNew times that). */
        state.PauseTiming();
        for (size_t p = 0; p < matchers.size(); p++) {
            const Exercise &x = xs[p % xs.size()];
            tc_romaji_new(x.kana.data(), x.kana.size(), TC_ROMAJI_HEPBURN, &matchers[p]);
        }
        tc_session *s = tc_session_new(0);
        state.ResumeTiming();
        uint64_t now = 0;
        for (size_t p = 0; p < matchers.size(); p++) {
            const Exercise &x = xs[p % xs.size()];
            tc_romaji *m = matchers[p];
            tc_romaji_session_start(m, s);
            for (size_t i = 0; i < x.keys.size(); i++) {
                if (i == 5) {
                    tc_romaji_session_input(m, s, 'q', now++);
                    keys++;
                }
                tc_romaji_session_input(m, s, x.keys[i], now++);
                keys++;
            }
        }
        benchmark::DoNotOptimize(s);
        state.PauseTiming();
        for (tc_romaji *m : matchers)
            tc_romaji_free(m);
        tc_session_free(s);
        state.ResumeTiming();
    }
    state.counters["keys/s"] =
        benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
    state.counters["ns/key"] = benchmark::Counter(
        static_cast<double>(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RomajiKeysAsGuided(benchmark::State &state)
{
    run_romaji(state, TC_ROMAJI_HEPBURN);
}
BENCHMARK(BM_RomajiKeysAsGuided)->Unit(benchmark::kMicrosecond);

void BM_RomajiKeysRespelling(benchmark::State &state)
{
    run_romaji(state, TC_ROMAJI_KUNREI);
}
BENCHMARK(BM_RomajiKeysRespelling)->Unit(benchmark::kMicrosecond);

// The engine alone: the same exercises as guide texts and the same number
// of keys, straight into tc_session_input_cp.
void BM_EngineAloneSameKeys(benchmark::State &state)
{
    const std::vector<Exercise> xs = exercises(TC_ROMAJI_HEPBURN);
    uint64_t keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tc_session *s = tc_session_new(0);
        state.ResumeTiming();
        uint64_t now = 0;
        for (int p = 0; p < 200; p++) {
            const Exercise &x = xs[p % xs.size()];
            tc_session_set_problem(s, x.guide.data(), x.guide.size());
            for (size_t i = 0; i < x.guide.size(); i++) {
                if (i == 5) {
                    tc_session_input_cp(s, 'q', now++);
                    keys++;
                }
                tc_session_input_cp(s, x.guide[i], now++);
                keys++;
            }
        }
        benchmark::DoNotOptimize(s);
        state.PauseTiming();
        tc_session_free(s);
        state.ResumeTiming();
    }
    state.counters["keys/s"] =
        benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
    state.counters["ns/key"] = benchmark::Counter(
        static_cast<double>(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineAloneSameKeys)->Unit(benchmark::kMicrosecond);

// Building the matcher of one exercise (once per exercise shown).
void BM_RomajiNew(benchmark::State &state)
{
    const std::vector<uint32_t> kana = decode(kExercises[2]);
    for (auto _ : state) {
        tc_romaji *m = nullptr;
        tc_romaji_new(kana.data(), kana.size(), TC_ROMAJI_HEPBURN, &m);
        benchmark::DoNotOptimize(m);
        tc_romaji_free(m);
    }
}
BENCHMARK(BM_RomajiNew);

} // namespace

/* A readings file at the size cap (32 MiB, about 480,000 lines of a kanji
 * text and its kana reading) loaded into its lookup: read a chunk at a
 * time, parsed and sorted. The practice window reads it when such a
 * category is selected, so it must stay well inside the 200 ms a
 * selection may take. */
void BM_ReadingsLoadAtTheCap(benchmark::State &state)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tappora-bench-readings-" + std::to_string(getpid()) + ".tsv"))
                                 .string();
    {
        static const char *const kanji[] = {"〇", "一", "二", "三", "四",
                                            "五", "六", "七", "八", "九"};
        static const char *const kana[] = {"れい", "いち", "に",   "さん", "よん",
                                           "ご",   "ろく", "なな", "はち", "きゅう"};
        std::ofstream out(path, std::ios::binary);
        size_t bytes = 0;
        for (size_t i = 0;; i++) {
            std::string text = "今日は天気が良い", reading = "きょうはてんきがよい";
            for (const char d : std::to_string(i)) {
                text += kanji[d - '0'];
                reading += kana[d - '0'];
            }
            const std::string line = text + "\t" + reading + "\n";
            if (bytes + line.size() > TC_PROBLEMSET_MAX_BYTES)
                break;
            out << line;
            bytes += line.size();
        }
    }
    size_t count = 0;
    for (auto _ : state) {
        tc_romaji_readings *r = nullptr;
        if (tc_romaji_readings_load(path.c_str(), &r) != TC_OK) {
            state.SkipWithError("the readings file could not be loaded");
            break;
        }
        count = tc_romaji_readings_count(r);
        state.PauseTiming();
        tc_romaji_readings_free(r);
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    state.counters["readings"] = double(count);
}
BENCHMARK(BM_ReadingsLoadAtTheCap)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
