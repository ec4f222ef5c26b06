// Importing any bytes into a category file that holds any bytes. The first
// input byte chooses the file: 255 none, else that many of the following
// bytes (at most) are its content; the rest is the imported text. The file
// lives in a temporary folder made once per process.
//
// Checked against a plain model of the import: the status, both counts and
// the exact bytes of the target afterwards (untouched when nothing is added).
#include "tappora.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>

namespace
{

const std::string kBom = "\xEF\xBB\xBF";
const std::string kIdeo = "\xE3\x80\x80";

const std::string &target()
{
    static const std::string path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-import-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        static std::string dir = tmpl;
        std::atexit([] { std::filesystem::remove_all(dir); });
        return tmpl + "/mine.txt";
    }();
    return path;
}

bool read_file(const std::string &path, std::string &out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return true;
}

/* Removes spaces, TABs and U+3000 from both ends, repeatedly. */
void trim(std::string &s)
{
    for (;;) {
        if (!s.empty() && (s[0] == ' ' || s[0] == '\t'))
            s.erase(0, 1);
        else if (s.compare(0, 3, kIdeo) == 0)
            s.erase(0, 3);
        else
            break;
    }
    for (;;) {
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.pop_back();
        else if (s.size() >= 3 && s.compare(s.size() - 3, 3, kIdeo) == 0)
            s.resize(s.size() - 3);
        else
            break;
    }
}

/* Well-formed UTF-8 without TAB, CR, LF or zero bytes: decoding and
 * encoding again gives the same bytes. */
bool clean(const std::string &s)
{
    if (s.find_first_of(std::string("\t\r\n\0", 4)) != std::string::npos)
        return false;
    std::string again;
    std::u32string cps(s.size(), 0);
    cps.resize(
        tc_utf8_decode(s.data(), s.size(), reinterpret_cast<uint32_t *>(cps.data()), cps.size()));
    for (char32_t cp : cps) {
        char enc[4];
        again.append(enc, tc_utf8_encode(static_cast<uint32_t>(cp), enc));
    }
    return again == s;
}

uint64_t key(const std::string &t)
{
    uint64_t id = tc_problem_id(t.data(), t.size());
    return id == 0 ? 1 : id;
}

struct Outcome {
    std::string file; /* the target's bytes afterwards */
    size_t added = 0, skipped = 0;
};

/* The import, written as plainly as possible: which lines are ignored,
 * skipped or added, and the exact bytes the target holds afterwards. */
Outcome model(const std::string &before, const std::string &text)
{
    std::unordered_set<uint64_t> keys;
    tc_problemset old;
    if (tc_problemset_load_buffer(&old, before.data(), before.size()) == TC_OK)
        for (size_t i = 0; i < old.count; i++)
            keys.insert(old.items[i].id == 0 ? 1 : old.items[i].id);
    tc_problemset_free(&old);

    Outcome out;
    std::string lines;
    size_t pos = text.compare(0, 3, kBom) == 0 ? 3 : 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        std::string line = text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
        pos = lf == std::string::npos ? text.size() : lf + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t tab = line.find('\t');
        std::string t = line.substr(0, tab);
        std::string note = tab == std::string::npos ? "" : line.substr(tab + 1);
        trim(t);
        if (t.empty())
            continue;
        trim(note);
        for (char &c : note)
            if (c == '\t')
                c = ' ';
        if (!clean(t) || (!note.empty() && !clean(note)) || !keys.insert(key(t)).second) {
            out.skipped++;
            continue;
        }
        lines += t + (note.empty() ? "" : "\t" + note) + "\n";
        out.added++;
    }
    out.file = before;
    if (out.added > 0) {
        if (before.empty())
            out.file += kBom;
        else if (before.back() != '\n')
            out.file += '\n';
        out.file += lines;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string &path = target();
    std::remove(path.c_str());
    const char *rest = reinterpret_cast<const char *>(data) + 1;
    size_t rest_len = size - 1;
    bool exists = data[0] != 255;
    size_t old_len = exists ? std::min<size_t>(data[0], rest_len) : 0;
    const std::string before(rest, old_len);
    const char *text = rest + old_len;
    size_t text_len = rest_len - old_len;
    if (exists) {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(before.data(), 1, old_len, f) != old_len ||
            std::fclose(f) != 0)
            std::abort();
    }

    size_t added = 99, skipped = 99;
    int st = tc_problemset_import(path.c_str(), text, text_len, &added, &skipped);
    const Outcome want = model(before, std::string(text, text_len));
    if (st != (want.added > 0 ? TC_OK : TC_ERR_EMPTY) || added != want.added ||
        skipped != want.skipped)
        std::abort();

    // Nothing added: the target as it was (not even created); else exactly
    // the bytes of the model.
    std::string after;
    bool now_exists = read_file(path, after);
    if (want.added == 0 ? now_exists != exists || (exists && after != before)
                        : !now_exists || after != want.file)
        std::abort();
    return 0;
}
