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
 *   5. The whole set is one block: the exercise array, then every text and
 *      note (each zero-terminated), then every code point array. items is
 *      the block's address; all other pointers point into it, so the set
 *      is released through items alone.
 * assert_set_ok checks 1, 2 and 5 in debug builds whenever a load or
 * tc_problemset_free returns.
 *
 * The block is sized once from bounds that the input fixes: at most one
 * exercise per line, a line's text and note with their zero bytes take no
 * more room than the line with its LF, and no text has more code points
 * than bytes. Then one pass over the input fills it: the text part of a
 * line is scanned byte by byte, advancing the text's id and the set's
 * version (the two hash chains are independent, so the version costs almost
 * nothing over the text bytes), copying each byte and decoding each
 * character straight into the code point area. Finally the block shrinks to
 * what was used. A set of 300,000 exercises takes some 40 MB, which the
 * allocator maps afresh for every load: faulting those pages in costs about
 * as much as the pass itself. */
#include "tc_problemset.h"

#include "tc_alloc.h"
#include "tc_message.h"
#include "tc_problemset_internal.h"
#include "tc_text.h"
#include "tc_text_internal.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <type_traits>

namespace
{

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
    size_t cps;  /* code points the text decodes to */
    uint64_t id; /* tc_problem_id of the text's bytes */
    bool tab;    /* the text ends at a TAB (else at an LF or the end) */
};

/* Scans the text at p (n bytes left) in one pass: copies its bytes to
 * `copy`, decodes them to `cps` (room for one per byte) and continues
 * *version over every byte scanned, the removed CR included, the TAB or LF
 * not. A character is decoded against the rest of the input, which gives
 * what decoding the text alone gives, as a step never consumes a TAB, CR
 * or LF. */
/* scan_text for a text of ASCII bytes only, which is most of them: the
 * same result in tighter passes (the text's end and its bytes' high bits
 * first, then both hashes together, the copy and the widening). False, with
 * nothing written, when the text has a byte of 0x80 or above. */
bool scan_ascii(const char *p, size_t n, char *copy, uint32_t *cps, uint64_t *version,
                text_scan *out)
{
    const auto *lf = static_cast<const char *>(std::memchr(p, '\n', n));
    size_t end = lf != nullptr ? static_cast<size_t>(lf - p) : n;
    const auto *tab = static_cast<const char *>(std::memchr(p, '\t', end));
    if (tab != nullptr)
        end = static_cast<size_t>(tab - p);
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    unsigned char high = 0;
    for (size_t i = 0; i < end; i++)
        high |= u[i];
    if (high >= 0x80)
        return false;
    const bool cr = tab == nullptr && end > 0 && u[end - 1] == '\r';
    const size_t len = cr ? end - 1 : end;
    uint64_t id = tc::kFnvBasis, v = *version;
    for (size_t i = 0; i < len; i++) {
        id = tc::fnv_step(id, u[i]);
        v = tc::fnv_step(v, u[i]);
    }
    if (cr)
        v = tc::fnv_step(v, '\r');
    std::memcpy(copy, p, end);
    for (size_t i = 0; i < end; i++)
        cps[i] = u[i];
    *version = v;
    *out = text_scan{len, len, id, tab != nullptr};
    return true;
}

text_scan scan_text(const char *p, size_t n, char *copy, uint32_t *cps, uint64_t *version)
{
    text_scan ascii;
    if (scan_ascii(p, n, copy, cps, version, &ascii))
        return ascii;
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    uint64_t id = tc::kFnvBasis, v = *version, id_before = tc::kFnvBasis;
    size_t i = 0, count = 0;
    while (i < n) {
        const unsigned char b = u[i];
        if (b < 0x80) {
            if (b == '\n' || b == '\t')
                break;
            id_before = id;
            id = tc::fnv_step(id, b);
            v = tc::fnv_step(v, b);
            copy[i++] = static_cast<char>(b);
            cps[count++] = b;
            continue;
        }
        const size_t step = tc::utf8_decode_step(u + i, n - i, &cps[count++]);
        for (const size_t stop = i + step; i < stop; i++) {
            id = tc::fnv_step(id, u[i]);
            v = tc::fnv_step(v, u[i]);
            copy[i] = static_cast<char>(u[i]);
        }
    }
    *version = v;
    const bool tab = i < n && u[i] == '\t';
    if (!tab && i > 0 && u[i - 1] == '\r') /* one CR before the LF or the end */
        return text_scan{i - 1, count - 1, id_before, false};
    return text_scan{i, count, id, tab};
}

bool has_bom(const char *p, size_t len)
{
    return len >= 3 && static_cast<unsigned char>(p[0]) == 0xEF &&
           static_cast<unsigned char>(p[1]) == 0xBB && static_cast<unsigned char>(p[2]) == 0xBF;
}

/* A large set's block is written once from end to end just after it is
 * allocated, so its first touch of every 4 KiB page (a page fault and the
 * page's zeroing each) was a fifth of a load; where the kernel gives large
 * pages on request, the block's whole 2 MiB pages are asked for instead.
 * Only advice: without it the block is the same. */
void ask_for_large_pages(char *block, size_t size)
{
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    if (size < 4 * kLarge)
        return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kLarge - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

/* The lines of `rest` bytes: at most one exercise each. */
size_t count_lines(const char *p, size_t rest)
{
    size_t lines = 1;
    for (const char *end = p + rest;;) {
        p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (p == nullptr)
            return lines;
        lines++;
        p++;
    }
}

/* Shrinks the block to `used` bytes. Should the allocator move it, every
 * pointer is carried over to the new address; should it refuse, the larger
 * block stays. */
tc_problem *shrink_block(tc_problem *items, size_t count, size_t used)
{
    const auto old_base = reinterpret_cast<uintptr_t>(items);
    auto *moved = static_cast<tc_problem *>(tc::mem_realloc(items, used));
    if (moved == nullptr || moved == items)
        return items;
    auto *base = reinterpret_cast<char *>(moved);
    auto rebase = [&](auto *ptr) {
        using T = std::remove_pointer_t<decltype(ptr)>;
        return reinterpret_cast<T *>(base + (reinterpret_cast<uintptr_t>(ptr) - old_base));
    };
    for (size_t i = 0; i < count; i++) {
        moved[i].text = rebase(moved[i].text);
        moved[i].cps = rebase(moved[i].cps);
        if (moved[i].note != nullptr)
            moved[i].note = rebase(moved[i].note);
    }
    return moved;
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
    const char *strings = reinterpret_cast<const char *>(set->items + set->count);
    uint32_t line = 0;
    for (size_t i = 0; i < set->count; i++) {
        const tc_problem &p = set->items[i];
        assert(p.cps != nullptr && p.cp_count >= 1);
        /* The strings follow the exercise array, the code points the
         * strings (invariant 5); a text may hold NUL bytes, so its length
         * is not known here. */
        assert(p.text >= strings && reinterpret_cast<const char *>(p.cps) > p.text);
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

/* ---- the set's block (tc_problemset_internal.h) ----------------------- */

tc::set_builder::set_builder(size_t count, size_t string_bytes, size_t cp_count)
    : cap_items(count), cap_strings(string_bytes), cap_cps(cp_count)
{
    size_t strings_at, strings_end, size;
    if (__builtin_mul_overflow(count, sizeof(tc_problem), &strings_at) ||
        __builtin_add_overflow(strings_at, string_bytes + alignof(uint32_t) - 1, &strings_end) ||
        string_bytes > SIZE_MAX - alignof(uint32_t))
        return;
    cps_offset = strings_end / alignof(uint32_t) * alignof(uint32_t);
    if (__builtin_mul_overflow(cp_count, sizeof(uint32_t), &size) ||
        __builtin_add_overflow(size, cps_offset, &size) || size == 0)
        return;
    block = static_cast<char *>(tc::mem_malloc(size));
    if (block == nullptr)
        return;
    ask_for_large_pages(block, size);
    items = reinterpret_cast<tc_problem *>(block);
    strings = block + strings_at;
    cps = reinterpret_cast<uint32_t *>(block + cps_offset);
}

tc::set_builder::~set_builder()
{
    tc::mem_free(block);
}

tc_problem &tc::set_builder::add(size_t text_len, size_t cp_count, const char *note,
                                 size_t note_len)
{
    assert(added < cap_items);
    assert(strings_used + text_len + 1 + (note_len > 0 ? note_len + 1 : 0) <= cap_strings);
    assert(cps_used + cp_count <= cap_cps);
    tc_problem &p = items[added++];
    p = tc_problem{};
    p.text = strings + strings_used;
    p.text[text_len] = '\0';
    strings_used += text_len + 1;
    if (note_len > 0) {
        p.note = strings + strings_used;
        std::memcpy(p.note, note, note_len);
        p.note[note_len] = '\0';
        strings_used += note_len + 1;
    }
    p.cps = cps + cps_used;
    p.cp_count = cp_count;
    cps_used += cp_count;
    return p;
}

void tc::set_builder::finish(tc_problemset *set, uint64_t version)
{
    /* The code points come last, so the unused room is at the end. */
    set->items =
        added > 0 ? shrink_block(items, added, cps_offset + cps_used * sizeof(uint32_t)) : nullptr;
    if (added == 0)
        tc::mem_free(block);
    set->count = added;
    set->version = version;
    block = nullptr;
    items = nullptr;
}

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
    if (pos == len) {
        set->version = version;
        return TC_ERR_EMPTY;
    }
    tc::set_builder block(count_lines(bytes + pos, len - pos), len - pos + 1, len - pos);
    if (!block.ok()) {
        set->version = hash_more(version, bytes + pos, len - pos);
        return TC_ERR_MEMORY;
    }
    uint32_t line = 0;
    /* Bytes [0, pos) are in the version. */
    while (pos < len) {
        const char *start = bytes + pos;
        const size_t rest = len - pos;
        line++;
        const text_scan t = scan_text(start, rest, block.text_room(), block.cps_room(), &version);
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
        tc_problem &p = block.add(t.len, t.cps, note, note_len);
        p.id = t.id;
        p.line = line;
    }
    if (block.count() == 0) {
        set->version = version;
        return TC_ERR_EMPTY;
    }
    block.finish(set, version);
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
    file_guard in{tc_fopen_regular(path_utf8)};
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

uint32_t tc_problemset_long_line(const tc_problemset *set)
{
    if (set == nullptr)
        return 0;
    for (size_t i = 0; i < set->count; i++) {
        const tc_problem &p = set->items[i];
        const size_t bytes =
            std::strlen(p.text) + (p.note != nullptr ? 1 + std::strlen(p.note) : 0);
        if (bytes > TC_PROBLEM_MAX_LINE_BYTES)
            return p.line;
    }
    return 0;
}

void tc_problemset_free(tc_problemset *set)
{
    if (set == nullptr)
        return;
    set_check check{set};
    tc::mem_free(set->items); /* invariant 5 */
    set->items = nullptr;
    set->count = 0;
}

} // extern "C"
