/* Loading exercise files.
 *
 * An exercise file is UTF-8 with an optional byte order mark, one exercise a
 * line (LF, with one CR before it removed), the text up to the first TAB and
 * an optional note after it. Empty lines and lines that begin with a TAB are
 * skipped but still count for line numbers. The loader never rejects a file
 * for its content: malformed UTF-8 becomes U+FFFD in the code points, and
 * only input without any exercise is refused (status 4). Appending and
 * importing live in tc_problemset_import.cpp.
 *
 * Invariants:
 *   1. Between calls a set is either empty (items null, count 0) or holds
 *      count fully built exercises; nothing partly built is ever visible.
 *   2. Every exercise owns text (zero-terminated, non-empty), cps (cp_count
 *      >= 1 code points, the decoded text) and note (null, or non-empty).
 *   3. id is the hash of the text bytes only; version is the hash of every
 *      byte of the input, so it changes with any change to the file.
 *   4. After a failure the set is empty; version keeps the input's hash
 *      whenever the input was read (status 2 and 4). */
#include "tc_problemset.h"

#include "tc_alloc.h"
#include "tc_message.h"
#include "tc_text.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kFirstItems = 64;
constexpr size_t kFirstRead = 65536;

bool has_bom(const char *p, size_t len)
{
    return len >= 3 && static_cast<unsigned char>(p[0]) == 0xEF &&
           static_cast<unsigned char>(p[1]) == 0xBB && static_cast<unsigned char>(p[2]) == 0xBF;
}

char *copy_bytes(const char *p, size_t n)
{
    auto *s = static_cast<char *>(tc::mem_malloc(n + 1));
    if (s != nullptr) {
        std::memcpy(s, p, n);
        s[n] = '\0';
    }
    return s;
}

void free_one(tc_problem *p)
{
    tc::mem_free(p->text);
    tc::mem_free(p->cps);
    tc::mem_free(p->note);
}

void release(tc_problem *items, size_t count)
{
    for (size_t i = 0; i < count; i++)
        free_one(&items[i]);
    tc::mem_free(items);
}

/* Fills *p from a line's text (non-empty) and note bytes; on failure frees
 * what it allocated and leaves *p zeroed. */
bool build_one(tc_problem *p, const char *text, size_t text_len, const char *note,
               size_t note_len, uint32_t line)
{
    *p = tc_problem{};
    p->text = copy_bytes(text, text_len);
    size_t n = tc_utf8_decode(text, text_len, nullptr, 0);
    if (p->text != nullptr && n <= static_cast<size_t>(-1) / sizeof(uint32_t))
        p->cps = static_cast<uint32_t *>(tc::mem_malloc(n * sizeof(uint32_t)));
    if (p->cps != nullptr && note_len > 0)
        p->note = copy_bytes(note, note_len);
    if (p->cps == nullptr || (note_len > 0 && p->note == nullptr)) {
        free_one(p);
        *p = tc_problem{};
        return false;
    }
    p->cp_count = tc_utf8_decode(text, text_len, p->cps, n);
    p->id = tc_problem_id(text, text_len);
    p->line = line;
    return true;
}

/* Closes a stream on every path unless released first. */
struct file_guard {
    FILE *f;
    ~file_guard()
    {
        if (f != nullptr)
            std::fclose(f);
    }
    /* fclose now; false when closing failed. */
    bool close()
    {
        FILE *g = f;
        f = nullptr;
        return std::fclose(g) == 0;
    }
};

/* A malloc'd buffer released on every path. */
struct buffer_guard {
    char *p = nullptr;
    ~buffer_guard() { tc::mem_free(p); }
};

} // namespace

extern "C" {

int tc_problemset_load_buffer(tc_problemset *set, const char *bytes, size_t len)
{
    if (set == nullptr)
        return TC_ERR_ARGUMENT;
    *set = tc_problemset{};
    if (bytes == nullptr && len != 0)
        return TC_ERR_ARGUMENT;
    set->version = tc_problem_id(bytes, len);

    size_t pos = has_bom(bytes, len) ? 3 : 0;
    tc_problem *items = nullptr;
    size_t count = 0, cap = 0;
    uint32_t line = 0;
    while (pos < len) {
        const char *start = bytes + pos;
        const auto *lf = static_cast<const char *>(std::memchr(start, '\n', len - pos));
        size_t n = lf != nullptr ? static_cast<size_t>(lf - start) : len - pos;
        pos += n + 1; /* past the LF, or past the end for the last line */
        if (n > 0 && start[n - 1] == '\r')
            n--;
        line++;
        if (n == 0 || start[0] == '\t')
            continue;
        const auto *tab = static_cast<const char *>(std::memchr(start, '\t', n));
        size_t text_len = tab != nullptr ? static_cast<size_t>(tab - start) : n;
        const char *note = tab != nullptr ? tab + 1 : start + n;
        size_t note_len = static_cast<size_t>(start + n - note);
        if (!tc::grow(items, cap, count + 1, kFirstItems) ||
            !build_one(&items[count], start, text_len, note, note_len, line)) {
            release(items, count);
            return TC_ERR_MEMORY;
        }
        count++;
    }
    if (count == 0) {
        tc::mem_free(items);
        return TC_ERR_EMPTY;
    }
    set->items = items;
    set->count = count;
    return TC_OK;
}

int tc_problemset_load_file(tc_problemset *set, const char *path_utf8)
{
    if (set == nullptr)
        return TC_ERR_ARGUMENT;
    *set = tc_problemset{};
    if (path_utf8 == nullptr)
        return TC_ERR_ARGUMENT;
    file_guard in{tc_fopen(path_utf8, "rb")};
    if (in.f == nullptr)
        return TC_ERR_FILE;

    buffer_guard buf;
    size_t len = 0, cap = 0;
    for (;;) {
        if (len == cap && !tc::grow(buf.p, cap, cap + 1, kFirstRead))
            return TC_ERR_MEMORY;
        size_t got = std::fread(buf.p + len, 1, cap - len, in.f);
        if (got == 0)
            break;
        len += got;
    }
    if (std::ferror(in.f) || !in.close())
        return TC_ERR_FILE;
    return tc_problemset_load_buffer(set, buf.p, len);
}

void tc_problemset_free(tc_problemset *set)
{
    if (set == nullptr)
        return;
    release(set->items, set->count);
    set->items = nullptr;
    set->count = 0;
}

} // extern "C"
