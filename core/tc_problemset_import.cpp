/* Appending and importing exercises: the writing side of exercise files.
 *
 * New lines only ever go after the existing ones, in a new copy of the file
 * that replaces it whole. tc::open_exercise_file makes a file ready for new
 * lines: a
 * new or empty file gets the byte order mark, a file whose last line lacks
 * its LF gets one, so every written line starts on a line of its own. A
 * written line is the text, a TAB and the note when there is a note, and one
 * LF; no CR is ever written.
 *
 * The import walks the text once. Each line is trimmed (spaces, TABs and
 * U+3000 at both ends of text and note, TABs inside the note become spaces),
 * checked with tc::valid_utf8_span and looked up in a table of the ids already in
 * the file and already imported.
 *
 * Invariants of the import:
 *   1. The duplicate table is at most half full: its capacity is at least
 *      2 * (LF bytes of the text + exercises in the file) + 2, and every line
 *      inserts at most one key.
 *   2. A key is an id with 0 replaced by 1; 0 marks an empty slot.
 *   3. The target is opened only when the first new exercise is about to be
 *      written, so an import that adds nothing leaves it untouched (not even
 *      created).
 *   4. Memory is the table alone, allocated once before the walk: every
 *      line is checked and written where it stands in the text, so the walk
 *      itself cannot run out of memory. */
#include "tc_problemset.h"

#include "tc_alloc.h"
#include "tc_message.h"
#include "tc_problemset_internal.h"
#include "tc_text.h"
#include "tc_text_internal.h"

#include <cassert>
#include <cstdio>
#include <cstring>

namespace
{

const char kBom[3] = {'\xEF', '\xBB', '\xBF'};
const char kIdeographicSpace[3] = {'\xE3', '\x80', '\x80'};

/* Removes spaces, TABs and U+3000 from both ends, repeatedly. */
void trim(const char *&p, size_t &n)
{
    for (;;) {
        if (n > 0 && (p[0] == ' ' || p[0] == '\t'))
            p++, n--;
        else if (n >= 3 && std::memcmp(p, kIdeographicSpace, 3) == 0)
            p += 3, n -= 3;
        else
            break;
    }
    for (;;) {
        if (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t'))
            n--;
        else if (n >= 3 && std::memcmp(p + n - 3, kIdeographicSpace, 3) == 0)
            n -= 3;
        else
            break;
    }
}

/* Open-addressing set of exercise ids, at most half full (invariant 1). */
struct id_table {
    uint64_t *slots = nullptr; /* keys (invariant 2), 0 for an empty slot */
    size_t mask = 0;           /* capacity - 1, the capacity a power of two */
    size_t used = 0;           /* keys inserted */

    ~id_table() { tc::mem_free(slots); }

    /* Room for `entries` keys: the smallest power of two that is at least
     * 64 and at least 2 * entries + 2. */
    bool init(size_t entries)
    {
        if (entries > (static_cast<size_t>(-1) - 2) / 2)
            return false;
        size_t need = 2 * entries + 2, cap = 64;
        while (cap < need) {
            if (cap > static_cast<size_t>(-1) / 2)
                return false;
            cap *= 2;
        }
        slots = static_cast<uint64_t *>(tc::mem_calloc(cap, sizeof(uint64_t)));
        mask = cap - 1;
        return slots != nullptr;
    }

    /* The first slot probed for the id. */
    size_t home(uint64_t id) const { return static_cast<size_t>(id ^ (id >> 32)) & mask; }

    /* Asks the cache for the id's first slot ahead of insert: the table
     * outgrows the caches, and the line is checked meanwhile. */
    void prefetch(uint64_t id) const { __builtin_prefetch(slots + home(id)); }

    /* Inserts the id's key; false when the key was there already. */
    bool insert(uint64_t id)
    {
        uint64_t key = id == 0 ? 1 : id;
        size_t i = home(id);
        while (slots[i] != 0) {
            if (slots[i] == key)
                return false;
            i = (i + 1) & mask;
        }
        slots[i] = key;
        used++;
        assert(2 * used <= mask + 1); /* invariant 1, checked in debug builds */
        return true;
    }
};

} // namespace

bool tc::open_exercise_file(FileReplacement &file, const char *path)
{
    if (!file.open(path, FileReplacement::Start::KeepOld))
        return false;
    /* Only an empty file gets the byte order mark. */
    if (file.old_size() == 0)
        file.put(kBom, 3);
    else if (file.old_last_byte() != '\n')
        file.put("\n", 1);
    return true;
}

void tc::put_exercise_line(FileReplacement &file, const char *text, size_t text_len,
                           const char *note, size_t note_len)
{
    file.put(text, text_len);
    if (note_len > 0) {
        file.put("\t", 1);
        for (const char *end = note + note_len; note < end;) {
            const auto *tab =
                static_cast<const char *>(std::memchr(note, '\t', static_cast<size_t>(end - note)));
            const char *stop = tab != nullptr ? tab : end;
            file.put(note, static_cast<size_t>(stop - note));
            if (tab != nullptr)
                file.put(" ", 1);
            note = stop + (tab != nullptr);
        }
    }
    file.put("\n", 1);
}

extern "C" {

int tc_problemset_append(const char *path_utf8, const char *text, const char *note)
{
    if (path_utf8 == nullptr || !tc::valid_utf8_field(text, false) ||
        !tc::valid_utf8_field(note, true))
        return TC_ERR_ARGUMENT;
    tc::FileReplacement out;
    if (!tc::open_exercise_file(out, path_utf8))
        return TC_ERR_FILE;
    tc::put_exercise_line(out, text, std::strlen(text), note,
                          note != nullptr ? std::strlen(note) : 0);
    return out.commit() ? TC_OK : TC_ERR_FILE;
}

int tc_problemset_import(const char *path_utf8, const char *bytes, size_t len, size_t *added,
                         size_t *skipped)
{
    if (added != nullptr)
        *added = 0;
    if (skipped != nullptr)
        *skipped = 0;
    if (path_utf8 == nullptr || (bytes == nullptr && len != 0))
        return TC_ERR_ARGUMENT;

    /* A plain count, which the compiler does many bytes at a time. */
    size_t lfs = 0;
    for (size_t i = 0; i < len; i++)
        lfs += bytes[i] == '\n';

    /* A file that cannot be loaded (missing, unreadable, no exercise yet)
     * has no exercises to compare with; but running out of memory must not
     * let every existing exercise in again as a "new" one. */
    tc_problemset existing;
    int loaded = tc_problemset_load_file(&existing, path_utf8);
    if (loaded == TC_ERR_MEMORY)
        return TC_ERR_MEMORY;
    id_table table;
    if (!table.init(lfs + existing.count)) {
        tc_problemset_free(&existing);
        return TC_ERR_MEMORY;
    }
    for (size_t i = 0; i < existing.count; i++)
        table.insert(existing.items[i].id);
    tc_problemset_free(&existing);

    size_t pos = len >= 3 && std::memcmp(bytes, kBom, 3) == 0 ? 3 : 0;
    size_t n_added = 0, n_skipped = 0;
    int status = TC_OK;
    tc::FileReplacement out;
    bool opened = false;
    while (pos < len) {
        const char *start = bytes + pos;
        const auto *lf = static_cast<const char *>(std::memchr(start, '\n', len - pos));
        size_t n = lf != nullptr ? static_cast<size_t>(lf - start) : len - pos;
        pos += n + 1;
        if (n > 0 && start[n - 1] == '\r')
            n--;
        const auto *tab = static_cast<const char *>(std::memchr(start, '\t', n));
        const char *text = start;
        size_t text_len = tab != nullptr ? static_cast<size_t>(tab - start) : n;
        const char *note = tab != nullptr ? tab + 1 : start + n;
        size_t note_len = static_cast<size_t>(start + n - note);
        trim(text, text_len);
        if (text_len == 0)
            continue; /* blank: neither added nor skipped */
        trim(note, note_len);

        /* The id first, so that its slot is on its way while the line is
         * checked. */
        const uint64_t id = tc_problem_id(text, text_len);
        table.prefetch(id);
        /* A zero byte would cut a zero-terminated field short: such a line
         * cannot be written as it stands, so it is refused like any other
         * invalid line. */
        const bool whole = std::memchr(text, '\0', text_len) == nullptr &&
                           std::memchr(note, '\0', note_len) == nullptr;
        if (!whole || !tc::valid_utf8_span(text, text_len, false, false) ||
            !tc::valid_utf8_span(note, note_len, true, true)) {
            n_skipped++;
            continue;
        }
        if (!table.insert(id)) {
            n_skipped++;
            continue;
        }
        if (!opened && !(opened = tc::open_exercise_file(out, path_utf8))) {
            if (skipped != nullptr)
                *skipped = n_skipped;
            return TC_ERR_FILE;
        }
        tc::put_exercise_line(out, text, text_len, note, note_len);
        n_added++;
    }
    if (opened && !out.commit()) {
        status = TC_ERR_FILE; /* the file is as it was: nothing was added */
        n_added = 0;
    }

    if (added != nullptr)
        *added = n_added;
    if (skipped != nullptr)
        *skipped = n_skipped;
    if (status != TC_OK)
        return status;
    return n_added > 0 ? TC_OK : TC_ERR_EMPTY;
}

} // extern "C"
