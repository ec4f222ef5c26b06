/* Loading exercise files.
 *
 * An exercise file is UTF-8 with an optional byte order mark, one exercise a
 * line (LF, with one CR before it removed), the text up to the first TAB and
 * an optional note after it. Empty lines and lines that begin with a TAB are
 * skipped but still count for line numbers. The loader never rejects a file
 * for its content: malformed UTF-8 becomes U+FFFD in the code points, and
 * only input without any exercise is refused (TC_ERR_EMPTY). Appending and
 * importing live in tc_problemset_import.cpp.
 *
 * Invariants:
 *   1. Between calls a set is either empty (items null, count 0) or holds
 *      count fully built exercises; nothing partly built is ever visible.
 *   2. Every exercise has text (zero-terminated, non-empty), cps (cp_count
 *      >= 1 code points, the decoded text) and note (null, or non-empty).
 *   3. id is the hash of the text bytes only; version is the hash of every
 *      byte of the input, so it changes with any change to the file.
 *   4. After a failure the set is empty; version keeps the input's hash
 *      whenever the input was read (TC_ERR_MEMORY and TC_ERR_EMPTY).
 *   5. An exercise owns one block: its code points, then its text and its
 *      note, each zero-terminated. cps is the block's address; text and
 *      note point into it, so the set is released through cps alone.
 * assert_set_ok checks 1, 2 and 5 in debug builds whenever a load or
 * tc_problemset_free returns.
 *
 * The loader makes one pass over the input. The text part of a line is
 * scanned byte by byte: the scan finds the TAB or LF that ends it and
 * advances the text's id, the set's version and a count of the text's code
 * points together; the two hash chains are independent, so the version
 * costs almost nothing over the text bytes. */
#include "tc_problemset.h"

#include "tc_alloc.h"
#include "tc_message.h"
#include "tc_text.h"
#include "tc_text_internal.h"

#include <cassert>
#include <cstdio>
#include <cstring>

namespace
{

constexpr size_t kFirstItems = 64;
constexpr size_t kFirstRead = 65536;

/* Continues the version hash over n more bytes. */
uint64_t hash_more(uint64_t h, const char *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        h = tc::fnv_step(h, static_cast<unsigned char>(p[i]));
    return h;
}

/* The text part of the line at p: up to the first TAB or LF, or the end. */
struct text_scan {
    size_t len;  /* bytes of the text, one CR before an LF or the end removed */
    size_t cps;  /* bytes that are not continuation bytes: a lower bound of
                    the code points, exact for well-formed UTF-8 */
    uint64_t id; /* tc_problem_id of the text's bytes */
    bool tab;    /* the text ends at a TAB (else at an LF or the end) */
};

/* Scans the text at p (n bytes left) and continues *version over every
 * byte scanned, the removed CR included, the TAB or LF not. */
text_scan scan_text(const char *p, size_t n, uint64_t *version)
{
    uint64_t id = tc::kFnvBasis, v = *version, id_before = tc::kFnvBasis;
    size_t i = 0, cps = 0, cps_before = 0;
    for (; i < n; i++) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        if (b == '\n' || b == '\t')
            break;
        id_before = id, cps_before = cps;
        id = tc::fnv_step(id, b);
        v = tc::fnv_step(v, b);
        cps += (b & 0xC0) != 0x80;
    }
    *version = v;
    const bool tab = i < n && p[i] == '\t';
    if (!tab && i > 0 && p[i - 1] == '\r') /* one CR before the LF or the end */
        return text_scan{i - 1, cps_before, id_before, false};
    return text_scan{i, cps, id, tab};
}

bool has_bom(const char *p, size_t len)
{
    return len >= 3 && static_cast<unsigned char>(p[0]) == 0xEF &&
           static_cast<unsigned char>(p[1]) == 0xBB && static_cast<unsigned char>(p[2]) == 0xBF;
}

void free_one(tc_problem *p)
{
    tc::mem_free(p->cps);
} /* invariant 5 */

/* Frees in the reverse order of allocation: the allocator can then keep the
 * memory for the next load (a category is loaded again and again) instead of
 * handing it back and faulting it in anew. */
void release(tc_problem *items, size_t count)
{
    for (size_t i = count; i-- > 0;)
        free_one(&items[i]);
    tc::mem_free(items);
}

/* Fills *p from a line's scanned text (non-empty) and its note bytes; on
 * failure *p stays zeroed and nothing is allocated. */
bool build_one(tc_problem *p, const char *text, const text_scan &t, const char *note,
               size_t note_len, uint32_t line)
{
    const size_t text_len = t.len;
    *p = tc_problem{};
    /* text_len + note_len <= the input's length, so only the code points
     * (at most one per byte) can overflow the block's size. */
    const size_t strings = text_len + 1 + note_len + 1;
    if (text_len > (static_cast<size_t>(-1) - strings) / sizeof(uint32_t))
        return false;
    size_t n = t.cps;
    auto *block = static_cast<char *>(tc::mem_malloc(n * sizeof(uint32_t) + strings));
    if (block == nullptr)
        return false;
    size_t count = tc_utf8_decode(text, text_len, reinterpret_cast<uint32_t *>(block), n);
    if (count > n) { /* stray continuation bytes: decode again into the exact size */
        void *bigger = tc::mem_realloc(block, count * sizeof(uint32_t) + strings);
        if (bigger == nullptr) {
            tc::mem_free(block);
            return false;
        }
        block = static_cast<char *>(bigger);
        tc_utf8_decode(text, text_len, reinterpret_cast<uint32_t *>(block), count);
    }
    p->cps = reinterpret_cast<uint32_t *>(block);
    p->cp_count = count;
    p->text = block + count * sizeof(uint32_t);
    std::memcpy(p->text, text, text_len);
    p->text[text_len] = '\0';
    if (note_len > 0) {
        p->note = p->text + text_len + 1;
        std::memcpy(p->note, note, note_len);
        p->note[note_len] = '\0';
    }
    p->id = t.id;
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

#ifndef NDEBUG
/* Invariants 1, 2 and 5, checked in debug builds. */
void assert_set_ok(const tc_problemset *set)
{
    assert((set->items == nullptr) == (set->count == 0));
    uint32_t line = 0;
    for (size_t i = 0; i < set->count; i++) {
        const tc_problem &p = set->items[i];
        assert(p.cps != nullptr && p.cp_count >= 1);
        /* The text may hold NUL bytes, so its length is not known here. */
        assert(p.text == reinterpret_cast<char *>(p.cps + p.cp_count));
        assert(p.note == nullptr || (p.note > p.text && p.note[0] != '\0'));
        assert(p.line > line);
        line = p.line;
    }
}
#else
inline void assert_set_ok(const tc_problemset *) {}
#endif

/* Checks the set's invariants when a call that fills or empties it returns. */
struct set_check {
    const tc_problemset *set;
    ~set_check() { assert_set_ok(set); }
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
    set_check check{set};
    if (bytes == nullptr && len != 0)
        return TC_ERR_ARGUMENT;
    uint64_t version = tc::kFnvBasis;
    size_t pos = 0;
    if (has_bom(bytes, len)) {
        version = hash_more(version, bytes, 3);
        pos = 3;
    }
    tc_problem *items = nullptr;
    size_t count = 0, cap = 0;
    uint32_t line = 0;
    /* Bytes [0, pos) are in the version. */
    while (pos < len) {
        const char *start = bytes + pos;
        const size_t rest = len - pos;
        line++;
        const text_scan t = scan_text(start, rest, &version);
        size_t end = t.len; /* where the line's LF (or the end) is */
        const char *note = start + t.len;
        size_t note_len = 0;
        if (t.tab) {
            note = start + t.len + 1;
            const auto *lf = static_cast<const char *>(std::memchr(note, '\n', rest - t.len - 1));
            end = lf != nullptr ? static_cast<size_t>(lf - start) : rest;
            note_len = static_cast<size_t>(start + end - note);
            if (note_len > 0 && note[note_len - 1] == '\r')
                note_len--;
            version = hash_more(version, start + t.len, end - t.len);
        } else if (end < rest && start[end] != '\n') {
            end++; /* the removed CR, hashed already */
        }
        if (end < rest)
            version = hash_more(version, start + end, 1); /* the LF */
        pos += end + 1; /* past the LF, or past the end for the last line */
        /* Skipped: empty lines and lines that begin with a TAB. */
        if (t.len == 0)
            continue;
        if (!tc::grow(items, cap, count + 1, kFirstItems) ||
            !build_one(&items[count], start, t, note, note_len, line)) {
            release(items, count);
            set->version = pos < len ? hash_more(version, bytes + pos, len - pos) : version;
            return TC_ERR_MEMORY;
        }
        count++;
    }
    set->version = version;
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
    set_check check{set};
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
    set_check check{set};
    release(set->items, set->count);
    set->items = nullptr;
    set->count = 0;
}

} // extern "C"
