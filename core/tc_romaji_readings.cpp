/* Readings of exercises with kanji, what is typed for an exercise, and the
 * guide spelling of a whole exercise set.
 *
 * A readings file is UTF-8 text with an optional byte order mark, one line
 * "exercise text<TAB>reading" (LF, an optional CR before it dropped). It is
 * read a chunk at a time, line by line, into a hash table by exercise
 * text, so no copy of the whole file is ever held; lines that cannot be
 * used (no TAB, empty text, a reading that is empty or has a character
 * without a romaji spelling) are skipped, and for a text given twice the
 * last line counts. Writing only ever adds one line at the end, in a new
 * copy of the file that replaces it whole, so no half line is ever left.
 *
 * Invariants of a loaded lookup (assert_readings_ok checks them in debug
 * builds when a load returns):
 *   1. No text is in entries[0..count) twice, and each entry is found from
 *      its text's hash by probing slots (linear, from hash & (slot_count -
 *      1)) before an empty slot.
 *   2. slot_count is 0 with no entries, else a power of two of at least
 *      twice the entries, so probing always meets an empty slot.
 *   3. Every entry's reading is typeable (tc_romaji_typeable). */
#include "tc_romaji.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tc_alloc.h"
#include "tc_message.h"
#include "tc_problemset_internal.h"
#include "tc_romaji_internal.h"
#include "tc_text.h"
#include "tc_text_internal.h"

namespace
{

struct reading_entry {
    uint32_t *reading; /* decoded reading; the text follows it in the same block */
    size_t reading_len;
    const char *text; /* the exercise text, zero-terminated */
    uint64_t hash;    /* of the text */
};

} // namespace

struct tc_romaji_readings {
    reading_entry *entries;
    size_t count, cap;
    uint32_t *slots; /* entry index + 1, 0 for an empty slot; see invariants 1-2 */
    size_t slot_count;
};

namespace
{

uint64_t hash_text(const char *text, size_t len)
{
    uint64_t h = 14695981039346656037ull; /* FNV-1a */
    for (size_t i = 0; i < len; i++)
        h = (h ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    return h;
}

/* The slot that holds `text` (of `len` bytes, hash `h`), or the empty slot
 * where it would go. */
size_t slot_of(const tc_romaji_readings *r, const char *text, size_t len, uint64_t h)
{
    const size_t mask = r->slot_count - 1;
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
        const uint32_t s = r->slots[i];
        if (s == 0)
            return i;
        const reading_entry &e = r->entries[s - 1];
        if (e.hash == h && std::strncmp(e.text, text, len) == 0 && e.text[len] == '\0')
            return i;
    }
}

/* Doubles the slots (to 64 at first); false when memory runs out. */
bool grow_slots(tc_romaji_readings *r)
{
    const size_t n = r->slot_count == 0 ? 64 : r->slot_count * 2;
    auto *slots = static_cast<uint32_t *>(tc::mem_calloc(n, sizeof(uint32_t)));
    if (slots == nullptr)
        return false;
    tc::mem_free(r->slots);
    r->slots = slots;
    r->slot_count = n;
    for (size_t i = 0; i < r->count; i++) {
        const reading_entry &e = r->entries[i];
        size_t k = size_t(e.hash) & (n - 1);
        while (slots[k] != 0)
            k = (k + 1) & (n - 1);
        slots[k] = uint32_t(i + 1);
    }
    return true;
}

/* The invariants of a loaded lookup, checked in debug builds when a load
 * returns one. */
void assert_readings_ok([[maybe_unused]] const tc_romaji_readings *r)
{
#ifndef NDEBUG
    assert(r->count <= r->cap && (r->count == 0 || r->entries != nullptr));
    assert(r->slot_count == 0 ? r->count == 0
                              : (r->slot_count & (r->slot_count - 1)) == 0 &&
                                    r->slot_count >= 2 * r->count); /* 2 */
    for (size_t i = 0; i < r->count; i++) {
        const reading_entry &e = r->entries[i];
        const size_t len = std::strlen(e.text);
        assert(e.hash == hash_text(e.text, len));
        assert(r->slots[slot_of(r, e.text, len, e.hash)] == i + 1);                /* 1 */
        assert(e.reading_len > 0 && tc_romaji_typeable(e.reading, e.reading_len)); /* 3 */
    }
#endif
}

/* Builds a lookup from the lines of a readings file, given one at a time
 * in the file's order. */
class readings_builder
{
  public:
    explicit readings_builder(tc_romaji_readings *r) : r_(r) {}
    ~readings_builder() { tc::mem_free(scratch_); }
    readings_builder(const readings_builder &) = delete;
    readings_builder &operator=(const readings_builder &) = delete;

    /* One line without its LF; false only when memory runs out. */
    bool line(const char *p, size_t n)
    {
        if (first_ && n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
            p += 3;
            n -= 3;
        }
        first_ = false;
        if (n > 0 && p[n - 1] == '\r')
            n--;
        const char *tab = static_cast<const char *>(std::memchr(p, '\t', n));
        if (tab == nullptr)
            return true;
        const size_t text_len = static_cast<size_t>(tab - p);
        /* A text holding a zero byte could never be looked up. */
        return std::memchr(p, '\0', text_len) != nullptr ||
               add(p, text_len, tab + 1, n - text_len - 1);
    }

  private:
    /* Adds one line's text and reading, replacing an earlier line of the
     * same text: the file is only ever appended to, so a later line
     * corrects an earlier one. */
    bool add(const char *text, size_t text_len, const char *reading, size_t reading_len)
    {
        if (text_len == 0 || reading_len == 0)
            return true;
        /* At most one code point per byte. */
        if (!tc::grow(scratch_, scratch_cap_, reading_len, 256))
            return false;
        const size_t n = tc_utf8_decode(reading, reading_len, scratch_, reading_len);
        if (!tc_romaji_typeable(scratch_, n))
            return true;
        tc_romaji_readings *r = r_;
        if ((r->count + 1) * 2 > r->slot_count && !grow_slots(r))
            return false;
        auto *block = static_cast<uint32_t *>(
            tc::mem_malloc(n * sizeof(uint32_t) + text_len + 1)); /* the reading, then the text */
        if (block == nullptr)
            return false;
        std::memcpy(block, scratch_, n * sizeof(uint32_t));
        char *copy = reinterpret_cast<char *>(block + n);
        std::memcpy(copy, text, text_len);
        copy[text_len] = '\0';
        const uint64_t h = hash_text(text, text_len);
        const size_t slot = slot_of(r, text, text_len, h);
        if (r->slots[slot] != 0) {
            reading_entry &e = r->entries[r->slots[slot] - 1];
            tc::mem_free(e.reading);
            e = reading_entry{block, n, copy, h};
            return true;
        }
        if (!tc::grow(r->entries, r->cap, r->count + 1, 64)) {
            tc::mem_free(block);
            return false;
        }
        r->entries[r->count++] = reading_entry{block, n, copy, h};
        r->slots[slot] = uint32_t(r->count);
        return true;
    }

    tc_romaji_readings *r_;
    bool first_ = true;
    uint32_t *scratch_ = nullptr; /* a reading decoded */
    size_t scratch_cap_ = 0;
};

/* Feeds every complete line of `p` (len bytes, of which the first `from`
 * hold no LF) to `b`; `*used` gets the bytes they took, the rest being a
 * line whose LF has not come yet. False when memory ran out. */
bool feed_lines(readings_builder &b, const char *p, size_t len, size_t from, size_t *used)
{
    size_t start = 0;
    while (const char *lf = static_cast<const char *>(std::memchr(p + from, '\n', len - from))) {
        const size_t end = static_cast<size_t>(lf - p);
        if (!b.line(p + start, end - start))
            return false;
        start = from = end + 1;
    }
    *used = start;
    return true;
}

/* Reads the open file `f` line by line into `b`, `how.chunk` bytes at a
 * time: the buffer holds one chunk and the line that crosses into it, so
 * the memory taken beside the lookup is bounded by the longest line, not
 * by the file. TC_ERR_FILE when reading fails or more than `how.cap` bytes
 * come (a file that grew while read); TC_ERR_MEMORY. */
int read_lines(FILE *f, const tc::readings_reading &how, readings_builder &b)
{
    char *buf = nullptr;
    size_t cap = 0, held = 0, total = 0;
    int st = TC_OK;
    for (;;) {
        if (!tc::grow(buf, cap, held + how.chunk, how.chunk)) {
            st = TC_ERR_MEMORY;
            break;
        }
        const size_t got = std::fread(buf + held, 1, how.chunk, f);
        if (how.after_read != nullptr)
            how.after_read(how.context);
        total += got;
        if (total > how.cap || (got == 0 && std::ferror(f))) {
            st = TC_ERR_FILE;
            break;
        }
        if (got == 0) {
            if (held > 0 && !b.line(buf, held)) /* the last line, without LF */
                st = TC_ERR_MEMORY;
            break;
        }
        size_t used = 0;
        if (!feed_lines(b, buf, held + got, held, &used)) {
            st = TC_ERR_MEMORY;
            break;
        }
        held = held + got - used;
        if (used > 0)
            std::memmove(buf, buf + used, held);
    }
    tc::mem_free(buf);
    return st;
}

/* TC_OK when `text` and `reading` can be a line of a readings file: both
 * non-empty well-formed UTF-8 without TAB, CR or LF, the reading typeable
 * (TC_ERR_ARGUMENT otherwise; TC_ERR_MEMORY). */
int check_reading(const char *text, const char *reading)
{
    if (!tc::valid_utf8_field(text, false) || !tc::valid_utf8_field(reading, false))
        return TC_ERR_ARGUMENT;
    const size_t rn = std::strlen(reading);
    const size_t n = tc_utf8_decode(reading, rn, nullptr, 0);
    auto *cps = static_cast<uint32_t *>(tc::mem_malloc(n * sizeof(uint32_t)));
    if (cps == nullptr)
        return TC_ERR_MEMORY;
    tc_utf8_decode(reading, rn, cps, n);
    const bool ok = tc_romaji_typeable(cps, n) != 0;
    tc::mem_free(cps);
    return ok ? TC_OK : TC_ERR_ARGUMENT;
}

/* Opens the readings file at `path` for one more line and writes it. */
bool open_readings_for(tc::FileReplacement &file, const char *path, const char *text,
                       const char *reading)
{
    if (!file.open(path, tc::FileReplacement::Start::KeepOld))
        return false;
    if (file.old_last_byte() != '\n')
        file.put("\n", 1);
    file.put(text, std::strlen(text));
    file.put("\t", 1);
    file.put(reading, std::strlen(reading));
    file.put("\n", 1);
    return true;
}

} // namespace

namespace tc
{

int romaji_readings_load(const char *path_utf8, const readings_reading &how,
                         tc_romaji_readings **out)
{
    if (out == nullptr)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    if (path_utf8 == nullptr || how.chunk == 0)
        return TC_ERR_ARGUMENT;
    errno = 0;
    FILE *f = tc_fopen_regular(path_utf8); /* a FIFO is refused, never waited on */
    if (f == nullptr)
        return errno == ENOENT ? tc_romaji_readings_load_buffer(nullptr, 0, out) : TC_ERR_FILE;
    /* A file over the cap is refused before it is read, and one that grows
     * past it while being read is refused too. */
    struct stat st_file;
    if (fstat(fileno(f), &st_file) != 0 || st_file.st_size < 0 ||
        uintmax_t(st_file.st_size) > how.cap) {
        std::fclose(f);
        return TC_ERR_FILE;
    }
    auto *r = static_cast<tc_romaji_readings *>(tc::mem_calloc(1, sizeof(tc_romaji_readings)));
    if (r == nullptr) {
        std::fclose(f);
        return TC_ERR_MEMORY;
    }
    readings_builder b(r);
    const int st = read_lines(f, how, b);
    std::fclose(f);
    if (st != TC_OK) {
        tc_romaji_readings_free(r);
        return st;
    }
    assert_readings_ok(r);
    *out = r;
    return TC_OK;
}

} // namespace tc

extern "C" {

void tc_romaji_readings_free(tc_romaji_readings *r)
{
    if (r == nullptr)
        return;
    for (size_t i = 0; i < r->count; i++)
        tc::mem_free(r->entries[i].reading);
    tc::mem_free(r->entries);
    tc::mem_free(r->slots);
    tc::mem_free(r);
}

int tc_romaji_readings_load_buffer(const char *bytes, size_t len, tc_romaji_readings **out)
{
    if (out == nullptr)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    if (bytes == nullptr && len != 0)
        return TC_ERR_ARGUMENT;
    auto *r = static_cast<tc_romaji_readings *>(tc::mem_calloc(1, sizeof(tc_romaji_readings)));
    if (r == nullptr)
        return TC_ERR_MEMORY;
    readings_builder b(r);
    size_t used = 0;
    if (len > 0 && (!feed_lines(b, bytes, len, 0, &used) ||
                    (used < len && !b.line(bytes + used, len - used)))) {
        tc_romaji_readings_free(r);
        return TC_ERR_MEMORY;
    }
    assert_readings_ok(r);
    *out = r;
    return TC_OK;
}

int tc_romaji_readings_load(const char *path_utf8, tc_romaji_readings **out)
{
    return tc::romaji_readings_load(path_utf8, tc::readings_reading{}, out);
}

size_t tc_romaji_readings_count(const tc_romaji_readings *r)
{
    return r != nullptr ? r->count : 0;
}

const uint32_t *tc_romaji_readings_find(const tc_romaji_readings *r, const char *text, size_t *len)
{
    if (len != nullptr)
        *len = 0;
    if (r == nullptr || text == nullptr || r->count == 0)
        return nullptr;
    const size_t n = std::strlen(text);
    const uint32_t s = r->slots[slot_of(r, text, n, hash_text(text, n))];
    if (s == 0)
        return nullptr;
    const reading_entry &e = r->entries[s - 1];
    if (len != nullptr)
        *len = e.reading_len;
    return e.reading;
}

const uint32_t *tc_romaji_kana_of(const tc_problem *p, const tc_romaji_readings *r, size_t *len)
{
    if (len != nullptr)
        *len = 0;
    if (p == nullptr)
        return nullptr;
    if (tc_romaji_typeable(p->cps, p->cp_count)) {
        if (len != nullptr)
            *len = p->cp_count;
        return p->cps;
    }
    return tc_romaji_readings_find(r, p->text, len);
}

int tc_romaji_readings_append(const char *path_utf8, const char *text, const char *reading)
{
    if (path_utf8 == nullptr)
        return TC_ERR_ARGUMENT;
    const int st = check_reading(text, reading);
    if (st != TC_OK)
        return st;
    /* Rewritten whole beside itself, so no cut line is ever left; a FIFO
     * is refused, never waited on. */
    tc::FileReplacement file;
    if (!open_readings_for(file, path_utf8, text, reading))
        return TC_ERR_FILE;
    return file.commit() ? TC_OK : TC_ERR_FILE;
}

int tc_romaji_append_with_reading(const char *category_path, const char *text, const char *note,
                                  const char *reading)
{
    if (category_path == nullptr || !tc::valid_utf8_field(note, true))
        return TC_ERR_ARGUMENT;
    const int st = check_reading(text, reading);
    if (st != TC_OK)
        return st;
    char readings[PATH_MAX], kept[PATH_MAX + 32];
    if (tc_romaji_readings_path(category_path, readings, sizeof readings) >= sizeof readings)
        return TC_ERR_FILE;
    tc::FileReplacement exercises, lines;
    if (!tc::open_exercise_file(exercises, category_path) ||
        !open_readings_for(lines, readings, text, reading))
        return TC_ERR_FILE;
    tc::put_exercise_line(exercises, text, std::strlen(text), note,
                          note != nullptr ? std::strlen(note) : 0);
    if (!exercises.prepare() || !lines.prepare())
        return TC_ERR_FILE;
    /* Both new files are complete: the readings go in first (a reading
     * without its exercise is never used), the earlier readings file kept
     * under a second name until the exercise is in as well, so that a
     * failed rename of the exercise can put it back. */
    const bool had_readings = std::snprintf(kept, sizeof kept, "%s.tmp-%ld-old", lines.target(),
                                            long(getpid())) < int(sizeof kept) &&
                              link(lines.target(), kept) == 0;
    if (!had_readings && access(lines.target(), F_OK) == 0)
        return TC_ERR_FILE; /* it could not be kept aside */
    if (!lines.publish()) {
        if (had_readings)
            unlink(kept);
        return TC_ERR_FILE;
    }
    const bool ok = exercises.publish();
    if (!ok && had_readings)
        (void)!rename(kept, lines.target());
    else if (!ok)
        unlink(lines.target());
    else if (had_readings)
        unlink(kept);
    return ok ? TC_OK : TC_ERR_FILE;
}

size_t tc_romaji_readings_path(const char *category_path, char *out, size_t cap)
{
    if (category_path == nullptr)
        return 0;
    static const char kSuffix[] = ".readings.tsv";
    size_t base = std::strlen(category_path);
    if (base >= 4 && std::strcmp(category_path + base - 4, ".txt") == 0)
        base -= 4;
    const size_t len = base + sizeof kSuffix - 1;
    if (out != nullptr && cap > len) {
        std::memcpy(out, category_path, base);
        std::memcpy(out + base, kSuffix, sizeof kSuffix);
    }
    return len;
}

int tc_romaji_guide_set(const tc_problemset *set, const tc_romaji_readings *r, int style,
                        tc_problemset *out)
{
    if (out != nullptr)
        *out = tc_problemset{};
    if (set == nullptr || out == nullptr ||
        (style != TC_ROMAJI_HEPBURN && style != TC_ROMAJI_KUNREI))
        return TC_ERR_ARGUMENT;
    if (set->count == 0)
        return TC_OK;
    /* The guide of exercise i, or none (null and 0) for one left out;
     * `*m` is the matcher to free. */
    auto guide_of = [&](size_t i, tc_romaji **m, size_t *len) -> int {
        *m = nullptr;
        *len = 0;
        size_t n = 0;
        const uint32_t *kana = tc_romaji_kana_of(&set->items[i], r, &n);
        if (kana == nullptr)
            return TC_OK;
        const int st = tc_romaji_new(kana, n, style, m);
        if (st == TC_OK)
            tc_romaji_guide(*m, len);
        return st;
    };
    /* The first pass sizes the set's block (tc_problemset_internal.h). */
    size_t letters = 0;
    for (size_t i = 0; i < set->count; i++) {
        tc_romaji *m = nullptr;
        size_t glen = 0;
        const int st = guide_of(i, &m, &glen);
        tc_romaji_free(m);
        if (st != TC_OK)
            return st;
        letters += glen;
    }
    tc::set_builder block(set->count, letters + set->count, letters);
    if (!block.ok())
        return TC_ERR_MEMORY;
    for (size_t i = 0; i < set->count; i++) {
        tc_romaji *m = nullptr;
        size_t glen = 0;
        const int st = guide_of(i, &m, &glen);
        if (st != TC_OK) {
            tc_romaji_free(m);
            return st;
        }
        const uint32_t *guide = tc_romaji_guide(m, &glen);
        char *text = block.text_room();
        uint32_t *cps = block.cps_room();
        /* Guides are ASCII letters and symbols: one byte each. */
        for (size_t k = 0; k < glen; k++) {
            cps[k] = guide[k];
            text[k] = static_cast<char>(guide[k]);
        }
        tc_problem &q = block.add(glen, glen, nullptr, 0);
        q.id = tc_problem_id(q.text, glen);
        q.line = set->items[i].line;
        tc_romaji_free(m);
    }
    block.finish(out, set->version);
    return TC_OK;
}

} // extern "C"
