// Loading and importing exercise files of realistic size: an 8 MB text of
// about 300,000 exercises (Japanese mixed with ASCII, a third with notes).
// The import goes into a file of 100,000 exercises, and half of the
// imported lines are duplicates (of the file's exercises or of earlier
// lines), so it adds 150,000 exercises and skips 150,000 lines.
//
// The baseline is a pass over the same text that only finds the line ends
// and hashes each line (BM_LineEndsAndHashes); the goal is that loading
// takes at most 3 times as long, and the program prints both ratios after
// the table.
#include "bench_util.h"
#include "tappora.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const char *const kJapanese[] = {
    "練習",       "漢字", "東京都",   "ひらがな", "カタカナ", "日本語入力", "天気", "新幹線",
    "図書館",     "お茶", "速度計測", "正確さ",   "会議室",   "確認",       "修正", "変換",
    "キーボード", "指",   "左手",     "右手",     "単語",     "文章",       "学校", "電車",
};
const char *const kAscii[] = {
    "git commit -m", "ls -la", "cd ~/src", "make all", "grep -rn", "printf", "int main",
    "return 0;",     "const",  "vector",   "std::map", "fox",      "quick",  "lazy dog",
};
const char *const kNotes[] = {
    "コミットする", "一覧を表示", "移動する", "ビルド", "検索", "出力する", "意味: 言葉",
};

struct Corpus {
    std::string file; // 100,000 exercises, with the byte order mark
    std::string text; // the 300,000 lines to load or import
    size_t new_lines; // distinct lines of text not in file
};

std::string exercise(uint32_t n, uint32_t r)
{
    std::string s = kJapanese[r % 24];
    s += ' ';
    s += kAscii[(r >> 5) % 14];
    s += ' ';
    s += std::to_string(n);
    if (r % 3 == 0) {
        s += '\t';
        s += kNotes[(r >> 9) % 7];
    }
    return s;
}

/* `scale` quarters of the full size (4: 300,000 lines, about 8 MB). */
Corpus make_corpus(int scale)
{
    const uint32_t existing = 25000u * scale, fresh = 37500u * scale, repeats = 12500u * scale;
    uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return x;
    };
    Corpus c;
    c.file = "\xEF\xBB\xBF";
    std::vector<std::string> lines;
    lines.reserve(existing + fresh + repeats);
    for (uint32_t i = 0; i < existing; i++) {
        std::string e = exercise(i, next());
        c.file += e + "\n";
        lines.push_back(std::move(e));
    }
    for (uint32_t i = 0; i < fresh; i++)
        lines.push_back(exercise(existing + i, next()));
    for (uint32_t i = 0; i < repeats; i++)
        lines.push_back(lines[existing + next() % fresh]);
    for (size_t i = lines.size() - 1; i > 0; i--) // shuffle
        std::swap(lines[i], lines[next() % (i + 1)]);
    for (size_t i = 0; i < lines.size(); i++)
        c.text += lines[i] + (i % 4 == 0 ? "\r\n" : "\n");
    c.new_lines = fresh;
    return c;
}

const Corpus &corpus(int scale)
{
    static Corpus cache[5];
    if (cache[scale].text.empty())
        cache[scale] = make_corpus(scale);
    return cache[scale];
}

const fs::path &folder()
{
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "tappora-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        static std::string keep = tmpl;
        std::atexit([] { fs::remove_all(keep); });
        return fs::path(tmpl);
    }();
    return dir;
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/* A line of /proc/self/status in kB ("VmHWM", "VmRSS"); 0 when unknown. */
long status_kb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string k;
    long v = 0;
    while (in >> k) {
        if (k == std::string(key) + ":") {
            in >> v;
            return v;
        }
        std::getline(in, k);
    }
    return 0;
}

/* Hands free heap memory back to the system and starts a new peak of the
 * resident set (Linux 4.0 and later), so the peak that follows shows what
 * the measured code itself needs. */
void reset_peak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

/* The least any loader does: find every line end and hash every line. */
void BM_LineEndsAndHashes(benchmark::State &state)
{
    const std::string &text = corpus(4).text;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const char *p = text.data(), *end = p + text.size(); p < end;) {
            const auto *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            const char *stop = lf != nullptr ? lf : end;
            sum += tc_problem_id(p, size_t(stop - p));
            p = stop + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineEndsAndHashes)->Unit(benchmark::kMillisecond);

void BM_LoadBuffer(benchmark::State &state)
{
    const std::string &text = corpus(4).text;
    size_t count = 0;
    for (auto _ : state) {
        tc_problemset set;
        if (tc_problemset_load_buffer(&set, text.data(), text.size()) != TC_OK) {
            state.SkipWithError("load failed");
            break;
        }
        count = set.count;
        state.PauseTiming();
        tc_problemset_free(&set);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["exercises"] = static_cast<double>(count);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_LoadBuffer)->Unit(benchmark::kMillisecond);

void BM_LoadFile(benchmark::State &state)
{
    const std::string &text = corpus(4).text;
    const std::string path = (folder() / "load.txt").string();
    write_file(path, text);
    for (auto _ : state) {
        tc_problemset set;
        if (tc_problemset_load_file(&set, path.c_str()) != TC_OK) {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        tc_problemset_free(&set);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);

/* Import at 1/4, 1/2 and the full size: the time includes loading the
 * target, the walk and writing the file; peak_MB is the growth of the
 * resident set during the import, which should follow the number of
 * exercises. */
void BM_Import(benchmark::State &state)
{
    const int scale = static_cast<int>(state.range(0));
    const Corpus &c = corpus(scale);
    const std::string path = (folder() / "import.txt").string();
    size_t added = 0, skipped = 0;
    long peak_kb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        write_file(path, c.file);
        reset_peak();
        long base = status_kb("VmRSS");
        state.ResumeTiming();
        int st = tc_problemset_import(path.c_str(), c.text.data(), c.text.size(), &added, &skipped);
        state.PauseTiming();
        peak_kb = std::max(peak_kb, status_kb("VmHWM") - base);
        if (st != TC_OK || added != c.new_lines) {
            state.SkipWithError("import gave the wrong result");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
    state.counters["added"] = static_cast<double>(added);
    state.counters["skipped"] = static_cast<double>(skipped);
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
    state.counters["text_MB"] = static_cast<double>(c.text.size()) / 1e6;
}
BENCHMARK(BM_Import)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

/* What any import that never leaves the file cut costs at the least: the
 * whole new file (the old bytes and about as many new bytes as the import
 * adds: half the text, since half its lines are duplicates) written beside
 * the target, synced and renamed over it, with no parsing at all. */
void BM_WriteSyncRename(benchmark::State &state)
{
    const Corpus &c = corpus(static_cast<int>(state.range(0)));
    const std::string bytes = c.file + c.text.substr(0, c.text.size() / 2);
    const std::string path = (folder() / "import.txt").string();
    const std::string temp = path + ".tmp";
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0;
        for (size_t done = 0; ok && done < bytes.size();) {
            const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
            ok = put > 0;
            done += ok ? size_t(put) : 0;
        }
        ok = ok && fsync(fd) == 0;
        ok = (fd >= 0 && close(fd) == 0) && ok && rename(temp.c_str(), path.c_str()) == 0;
        if (!ok) {
            state.SkipWithError("write, sync or rename failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_WriteSyncRename)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto base = reporter.best.find("BM_LineEndsAndHashes");
    for (const char *name : {"BM_LoadBuffer", "BM_Import/4"}) {
        const auto it = reporter.best.find(name);
        if (base != reporter.best.end() && it != reporter.best.end())
            std::printf("%s / finding line ends and hashing: %.2f%s\n", name,
                        it->second / base->second, " (goal: at most 3.00)");
    }
    benchmark::Shutdown();
    return 0;
}
