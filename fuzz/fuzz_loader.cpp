// Loading any bytes as an exercise file: compared with a plain model of the
// line rules, then loaded again with its one block failing, which must
// leave the set empty and leak nothing, and with only the block's shrinking
// failing, which must still load every exercise.
#include "tappora.h"
#include "tc_alloc.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Line {
    std::string text, note;
    bool has_note;
    uint32_t number;
};

/* The file format, written as plainly as possible. */
std::vector<Line> model(const std::string &in)
{
    std::vector<Line> out;
    size_t pos = in.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    uint32_t number = 0;
    while (pos < in.size()) {
        size_t lf = in.find('\n', pos);
        std::string line = in.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
        pos = lf == std::string::npos ? in.size() : lf + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        number++;
        if (line.empty() || line[0] == '\t')
            continue;
        size_t tab = line.find('\t');
        Line l{line.substr(0, tab), "", false, number};
        if (tab != std::string::npos && tab + 1 < line.size()) {
            l.note = line.substr(tab + 1);
            l.has_note = true;
        }
        out.push_back(l);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const std::string in(bytes, size);
    const std::vector<Line> want = model(in);

    tc_problemset set;
    int st = tc_problemset_load_buffer(&set, bytes, size);
    if (set.version != tc_problem_id(bytes, size))
        std::abort();
    if (want.empty()) {
        if (st != TC_ERR_EMPTY || set.items != nullptr || set.count != 0)
            std::abort();
        return 0;
    }
    if (st != TC_OK || set.count != want.size())
        std::abort();
    for (size_t i = 0; i < want.size(); i++) {
        const tc_problem &p = set.items[i];
        const Line &w = want[i];
        size_t n = w.text.size();
        if (std::memcmp(p.text, w.text.data(), n) != 0 || p.text[n] != '\0' ||
            p.id != tc_problem_id(w.text.data(), n) || p.line != w.number)
            std::abort();
        std::vector<uint32_t> cps(n);
        cps.resize(tc_utf8_decode(w.text.data(), n, cps.data(), n));
        if (p.cp_count != cps.size() || std::memcmp(p.cps, cps.data(), cps.size() * 4) != 0)
            std::abort();
        if (w.has_note != (p.note != nullptr) ||
            (p.note != nullptr && (std::memcmp(p.note, w.note.data(), w.note.size()) != 0 ||
                                   p.note[w.note.size()] != '\0')))
            std::abort();
    }
    tc_problemset_free(&set);

    // The set's one block cannot be had: status 2 and an empty set.
    tc::mem_fail_after(1);
    st = tc_problemset_load_buffer(&set, bytes, size);
    tc::mem_fail_after(0);
    if (st != TC_ERR_MEMORY || set.items != nullptr || set.count != 0)
        std::abort();
    // Only shrinking the block fails: the larger block keeps every exercise.
    tc::mem_fail_after(2);
    st = tc_problemset_load_buffer(&set, bytes, size);
    tc::mem_fail_after(0);
    if (st != TC_OK || set.count != want.size())
        std::abort();
    for (size_t i = 0; i < want.size(); i++) {
        const tc_problem &p = set.items[i];
        const size_t n = want[i].text.size();
        if (std::memcmp(p.text, want[i].text.data(), n) != 0 || p.text[n] != '\0' ||
            p.cp_count != tc_utf8_decode(want[i].text.data(), n, nullptr, 0))
            std::abort();
    }
    tc_problemset_free(&set);
    return 0;
}
