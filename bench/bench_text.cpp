// Decoding speed on ASCII and Japanese text, and the id hash.
#include "tappora.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// Appends whole copies only, so a multi-byte character is never cut and the result can run past
// `bytes` by less than one unit. `unit` must not be empty, or the loop would not end.
std::string repeat_to(const std::string &unit, size_t bytes)
{
    std::string s;
    s.reserve(bytes + unit.size());
    while (s.size() < bytes)
        s += unit;
    return s;
}

void decode(benchmark::State &state, const std::string &text)
{
    // One slot per input byte is enough, since every UTF-8 code point takes at least one byte.
    std::vector<uint32_t> out(text.size());
    for (auto _ : state) {
        size_t n = tc_utf8_decode(text.data(), text.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_DecodeAscii(benchmark::State &state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count.
    static const std::string text =
        repeat_to("The quick brown fox jumps over the lazy dog; ls -la && git status\n", 1 << 20);
    decode(state, text);
}
BENCHMARK(BM_DecodeAscii);

void BM_DecodeJapanese(benchmark::State &state)
{
    static const std::string text =
        repeat_to("今日は良い天気ですね。ひらがなとカタカナ、漢字を練習しましょう。", 1 << 20);
    decode(state, text);
}
BENCHMARK(BM_DecodeJapanese);

void BM_DecodeMixed(benchmark::State &state)
{
    // Alternates one-byte and three-byte sequences within each line.
    static const std::string text = repeat_to("git commit -m \"修正\"\tコミットする\n", 1 << 20);
    decode(state, text);
}
BENCHMARK(BM_DecodeMixed);

void BM_ProblemId(benchmark::State &state)
{
    // 8192 copies of the 8-byte unit give exactly 65536 bytes.
    static const std::string text = repeat_to("abcdefgh", 1 << 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(tc_problem_id(text.data(), text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProblemId);

} // namespace

BENCHMARK_MAIN();
