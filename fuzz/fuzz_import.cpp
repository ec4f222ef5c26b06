// Importing any bytes into a category file that holds any bytes. The first
// input byte chooses the file: 255 none, else that many of the following
// bytes (at most) are its content; the rest is the imported text. The file
// lives in a temporary folder made once per process.
//
// Checked: the counts, that nothing changes when nothing is added, that the
// old bytes stay in front, and that every written line is a clean, valid,
// new exercise.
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

bool trimmed(const std::string &s)
{
    auto space_at = [&](size_t i) {
        return s[i] == ' ' || s[i] == '\t' || s.compare(i, 3, kIdeo) == 0;
    };
    return s.empty() || (!space_at(0) && !space_at(s.size() - 1) &&
                         (s.size() < 3 || s.compare(s.size() - 3, 3, kIdeo) != 0));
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
    size_t lines = 0;
    for (size_t i = 0; i < text_len; i++)
        lines += text[i] == '\n';
    lines += text_len > 0 && text[text_len - 1] != '\n';
    if ((st != TC_OK && st != TC_ERR_EMPTY) || (st == TC_OK) != (added > 0) ||
        added + skipped > lines)
        std::abort();

    std::string after;
    bool now_exists = read_file(path, after);
    if (st == TC_ERR_EMPTY) {
        if (now_exists != exists || (exists && after != before))
            std::abort();
        return 0;
    }
    if (!now_exists || after.compare(0, old_len, before) != 0)
        std::abort();
    size_t pos = old_len;
    if (old_len == 0) {
        if (after.compare(0, 3, kBom) != 0)
            std::abort();
        pos = 3;
    } else if (before.back() != '\n') {
        if (after[pos] != '\n')
            std::abort();
        pos++;
    }

    // The exercises that were there before, by text.
    std::unordered_set<std::string> texts;
    tc_problemset old;
    if (tc_problemset_load_buffer(&old, before.data(), before.size()) == TC_OK) {
        for (size_t i = 0; i < old.count; i++) {
            std::string t(old.items[i].text);
            if (tc_problem_id(t.data(), t.size()) == old.items[i].id) // no zero byte inside
                texts.insert(t);
        }
    }
    tc_problemset_free(&old);

    size_t written = 0;
    while (pos < after.size()) {
        size_t lf = after.find('\n', pos);
        if (lf == std::string::npos)
            std::abort(); // every written line ends with LF
        std::string line = after.substr(pos, lf - pos);
        pos = lf + 1;
        size_t tab = line.find('\t');
        std::string t = line.substr(0, tab);
        std::string note = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (t.empty() || !trimmed(t) || !clean(t) ||
            (tab != std::string::npos && (note.empty() || !trimmed(note) || !clean(note))))
            std::abort();
        if (!texts.insert(t).second)
            std::abort(); // a duplicate was written
        written++;
    }
    if (written != added)
        std::abort();
    return 0;
}
