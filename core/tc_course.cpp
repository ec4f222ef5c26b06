/* Courses: the course file, the key states from the history, the focus.
 * The lessons themselves are written in tc_course_lesson.cpp.
 *
 * A course owns a copy of its file's bytes; words point into it. Each word
 * has its typed form (the letters of an English word, the kunrei guide of a
 * Japanese word's reading) in one pool of code points, and the set of keys
 * that form uses as a bit mask over the course's keys, so a lesson asks
 * "only keys that are in?" with one AND.
 *
 * Invariants (checked in debug builds after each call that changes them):
 *   1. 1 <= stages_in <= stage_count, and keys_in is the number of keys of
 *      the stages in.
 *   2. A key is TC_COURSE_NOT_YET exactly when it is not in.
 *   3. Every word's text, reading and typed form lie inside their buffers.
 */
#include "tc_course.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

#include "tc_alloc.h"
#include "tc_course_internal.h"
#include "tc_history_internal.h"
#include "tc_kana.h"
#include "tc_message.h"
#include "tc_speed_internal.h"
#include "tc_text.h"
#include "tc_text_internal.h"

using tc::course_word;
using tc::first_try;
using tc::held_session;

namespace
{

/* ---- the course file --------------------------------------------------- */

struct line_reader {
    const char *p, *end;
    /* The next line without its LF (and one CR before it); false at the end. */
    bool next(const char *&b, size_t &n)
    {
        if (p >= end)
            return false;
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *e = lf != nullptr ? lf : end;
        b = p;
        n = size_t(e - p);
        if (n > 0 && b[n - 1] == '\r')
            n--;
        p = lf != nullptr ? lf + 1 : end;
        return true;
    }
};

bool starts(const char *b, size_t n, const char *word)
{
    const size_t w = std::strlen(word);
    return n > w && std::memcmp(b, word, w) == 0 && b[w] == ' ';
}

bool equals(const char *b, size_t n, const char *word)
{
    return n == std::strlen(word) && std::memcmp(b, word, n) == 0;
}

/* Decodes strictly: false for malformed UTF-8 (U+FFFD) or a control
 * character. `out` gets at most `cap` code points; *count the number. */
bool decode_clean(const char *b, size_t n, uint32_t *out, size_t cap, size_t *count)
{
    size_t k = 0;
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        const unsigned char u = static_cast<unsigned char>(b[i]);
        if (u < 0x80) {
            cp = u;
            i++;
        } else {
            i += tc::utf8_decode_step(reinterpret_cast<const unsigned char *>(b + i), n - i, &cp);
            if (cp == 0xFFFD)
                return false;
        }
        if (cp < 0x20 || cp == 0x7F)
            return false;
        if (k < cap)
            out[k] = cp;
        k++;
    }
    *count = k;
    return true;
}

char *copy_text(const char *b, size_t n)
{
    char *s = static_cast<char *>(tc::mem_malloc(n + 1));
    if (s != nullptr) {
        std::memcpy(s, b, n);
        s[n] = '\0';
    }
    return s;
}

/* A stage line's keys: "a s d space". */
int parse_stage(tc_course *c, const char *b, size_t n)
{
    const uint32_t stage = uint32_t(c->stage_count);
    size_t added = 0;
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j < n && b[j] != ' ')
            j++;
        if (j == i)
            return TC_ERR_FORMAT; /* two spaces, or one at an end */
        uint32_t cp = 0;
        if (equals(b + i, j - i, "space")) {
            cp = ' ';
        } else {
            size_t count = 0;
            if (!decode_clean(b + i, j - i, &cp, 1, &count) || count != 1)
                return TC_ERR_FORMAT;
            if (cp >= 'A' && cp <= 'Z')
                return TC_ERR_FORMAT; /* keys are named by what they type unshifted */
            if (c->input == TC_COURSE_ROMAJI && (cp < 0x21 || cp > 0x7E))
                return TC_ERR_FORMAT;
            /* a kana course's keys are key caps of the kana layout */
            uint32_t caps[2];
            if (c->input == TC_COURSE_KANA && (tc_kana_caps_of(cp, caps) != 1 || caps[0] != cp))
                return TC_ERR_FORMAT;
        }
        if (tc::course_key_index(c, cp) >= 0 || c->key_count >= TC_COURSE_MAX_KEYS)
            return TC_ERR_FORMAT;
        tc_course_key &k = c->keys[c->key_count++];
        k = tc_course_key{};
        k.key = cp;
        k.stage = stage;
        k.median_ms = -1;
        if (cp < 128)
            c->ascii[cp] = int8_t(c->key_count);
        added++;
        i = j < n ? j + 1 : j;
        if (j < n && i == n)
            return TC_ERR_FORMAT;
    }
    if (added == 0)
        return TC_ERR_FORMAT;
    c->stage_count++;
    return TC_OK;
}

int parse_header_line(tc_course *c, const char *b, size_t n)
{
    if (n == 0 || b[0] == '#')
        return TC_OK;
    size_t count = 0;
    if (starts(b, n, "id")) {
        if (c->id != nullptr || n - 3 > 64)
            return TC_ERR_FORMAT;
        for (size_t i = 3; i < n; ++i) {
            const char ch = b[i];
            if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-'))
                return TC_ERR_FORMAT;
        }
        c->id = copy_text(b + 3, n - 3);
        return c->id != nullptr ? TC_OK : TC_ERR_MEMORY;
    }
    if (starts(b, n, "name")) {
        if (c->name != nullptr || !decode_clean(b + 5, n - 5, nullptr, 0, &count))
            return TC_ERR_FORMAT;
        c->name = copy_text(b + 5, n - 5);
        return c->name != nullptr ? TC_OK : TC_ERR_MEMORY;
    }
    if (starts(b, n, "input")) {
        if (c->input_known || c->stage_count > 0)
            return TC_ERR_FORMAT; /* stages are read knowing the input */
        c->input_known = true;
        if (equals(b + 6, n - 6, "text"))
            c->input = TC_COURSE_TEXT;
        else if (equals(b + 6, n - 6, "romaji"))
            c->input = TC_COURSE_ROMAJI;
        else if (equals(b + 6, n - 6, "kana"))
            c->input = TC_COURSE_KANA;
        else
            return TC_ERR_FORMAT;
        return TC_OK;
    }
    if (starts(b, n, "stage")) {
        if (!c->input_known)
            return TC_ERR_FORMAT;
        return parse_stage(c, b + 6, n - 6);
    }
    return TC_ERR_FORMAT;
}

/* The typed form of a word into the pool and its mask: the letters of a
 * text course's word, the kunrei guide of a romaji course's reading, the key
 * caps of a kana course's reading. False
 * when the word cannot be used (skipped as damaged); TC_ERR_MEMORY through
 * *status. */
bool add_word(tc_course *c, const char *text, size_t text_len, const char *reading,
              size_t reading_len, bool phrase, int *status)
{
    uint32_t small[64];
    size_t count = 0;
    /* a word of more than 64 characters is skipped: its line would be
     * judged as written, not through the reading it is picked by */
    if (text_len == 0 || !decode_clean(text, text_len, small, 64, &count) || count > 64)
        return false;
    const bool as_written = (c->input == TC_COURSE_KANA ? tc_kana_typeable(small, count)
                                                        : tc_romaji_typeable(small, count));
    if (tc::course_japanese(c) && as_written) {
        /* a word that can be typed as written is typed so, whatever reading
         * the line gives */
        reading = text;
        reading_len = text_len;
    }
    if (!decode_clean(reading, reading_len, small, 64, &count) || count == 0 || count > 64)
        return false;
    uint32_t typed_keys[256];
    const uint32_t *typed = small;
    size_t typed_len = count;
    if (tc::course_japanese(c)) {
        const int st = tc::course_typed(c, small, count, typed_keys, 256, &typed_len);
        if (st == TC_ERR_MEMORY) {
            *status = TC_ERR_MEMORY;
            return false;
        }
        if (st != TC_OK)
            return false;
        typed = typed_keys;
    }
    bool ok = typed_len > 0 && tc::grow(c->pool, c->pool_cap, c->pool_len + typed_len, 4096) &&
              tc::grow(c->words, c->word_cap, c->word_count + 1, 256);
    if (!ok) {
        *status = TC_ERR_MEMORY;
        return false;
    }
    course_word &w = c->words[c->word_count];
    w = course_word{};
    w.text = uint32_t(text - c->bytes);
    w.text_len = uint32_t(text_len);
    w.reading = uint32_t(reading - c->bytes);
    w.reading_len = uint32_t(reading_len);
    w.typed = uint32_t(c->pool_len);
    w.typed_len = uint32_t(typed_len);
    w.kana = uint32_t(count);
    uint64_t mask = 0;
    for (size_t i = 0; i < typed_len; ++i) {
        const int k = tc::course_key_index(c, typed[i]);
        if (k < 0)
            mask = tc::kNeverMask;
        else if (mask != tc::kNeverMask)
            mask |= uint64_t(1) << k;
        c->pool[c->pool_len + i] = typed[i];
    }
    w.mask = mask;
    if (tc::course_japanese(c)) {
        /* one kana (with a small ya, yu or yo), a word in kana, a word with kanji */
        const bool single =
            count == 1 ||
            (count == 2 && (small[1] == 0x3083 || small[1] == 0x3085 || small[1] == 0x3087));
        const bool same = text_len == reading_len && std::memcmp(text, reading, text_len) == 0;
        w.kind = phrase ? 3 : single ? 0 : same ? 1 : 2;
    } else {
        w.kind = 1;
    }
    c->pool_len += typed_len;
    c->word_count++;
    return true;
}

int parse(tc_course *c)
{
    line_reader r{c->bytes, c->bytes + c->byte_count};
    if (c->byte_count >= 3 && std::memcmp(c->bytes, "\xEF\xBB\xBF", 3) == 0)
        r.p += 3;
    const char *b;
    size_t n;
    if (!r.next(b, n) || !equals(b, n, "tappora-course 1"))
        return TC_ERR_FORMAT;
    bool words = false;
    while (!words && r.next(b, n)) {
        if (equals(b, n, "words")) {
            words = true;
            break;
        }
        const int st = parse_header_line(c, b, n);
        if (st != TC_OK)
            return st;
    }
    if (c->id == nullptr || c->name == nullptr || !c->input_known || c->stage_count == 0)
        return TC_ERR_FORMAT;
    bool phrases = false;
    while (words && r.next(b, n)) {
        if (n == 0)
            continue;
        /* a Japanese course's phrases follow the line "phrases" (an ASCII
         * word could not be one of its words) */
        if (tc::course_japanese(c) && !phrases && equals(b, n, "phrases")) {
            phrases = true;
            continue;
        }
        const char *tab = static_cast<const char *>(std::memchr(b, '\t', n));
        const size_t text_len = tab != nullptr ? size_t(tab - b) : n;
        const char *reading = tab != nullptr ? tab + 1 : b;
        const size_t reading_len = tab != nullptr ? n - text_len - 1 : n;
        int status = TC_OK;
        if (!add_word(c, b, text_len, reading, reading_len, phrases, &status)) {
            if (status != TC_OK)
                return status;
            c->skipped++;
        }
    }
    return tc::course_build_model(c);
}

/* ---- the key states ----------------------------------------------------- */

enum { EV_PROBLEM_SEQ, EV_JUDGED, EV_T_MS, EV_POS, EV_ACTUAL };

struct event_row {
    sqlite3_stmt *q;
    int64_t judged;
    bool backspace() const { return (judged >> 1 & 1) != 0; }
    bool correct() const { return (judged & 1) != 0; }
    uint32_t expected() const { return static_cast<uint32_t>(judged >> 2); }
    uint32_t t_ms() const { return static_cast<uint32_t>(sqlite3_column_int64(q, EV_T_MS)); }
    uint32_t pos() const { return static_cast<uint32_t>(sqlite3_column_int64(q, EV_POS)); }
    uint32_t actual() const { return static_cast<uint32_t>(sqlite3_column_int64(q, EV_ACTUAL)); }
};

/* A first try as kept in lesson_tries: code point, right, interval. */
constexpr size_t kTryBytes = 7;

/* The last TC_COURSE_WINDOW first tries of one key, newest first. */
struct window {
    int64_t tries = 0, misses = 0;
    uint16_t ms[TC_COURSE_WINDOW];
    size_t intervals = 0;
};

/* A session's first tries worked out from its events in this update, to be
 * kept in lesson_tries. */
struct fresh_session {
    int64_t id;
    size_t first, count; /* its tries in gather::fresh */
};

/* A lesson session of the course, newest first. */
struct lesson_row {
    int64_t id;
    uint64_t mask; /* the course keys it has first tries of */
    int64_t fresh; /* its index in gather::sessions, -1 when kept or held */
    int64_t held;  /* its index in tc_course::held, -1 when kept or fresh */
    char started_at[32];
};

struct gather {
    window keys[TC_COURSE_MAX_KEYS];
    int highest = -1;           /* the latest key in course order that was typed */
    first_try *tries = nullptr; /* one session's, while it is read */
    size_t try_count = 0, try_cap = 0;
    first_try *fresh = nullptr; /* the first tries of the sessions not kept */
    size_t fresh_count = 0, fresh_cap = 0;
    fresh_session *sessions = nullptr;
    size_t session_count = 0, session_cap = 0;
    lesson_row *rows = nullptr;
    size_t row_count = 0, row_cap = 0;
    uint8_t *seen = nullptr; /* per position of the presentation: first try taken */
    size_t seen_len = 0, seen_cap = 0;
    unsigned char *bytes = nullptr; /* a blob being written */
    size_t byte_cap = 0;
    tc::tracker track;

    gather() = default;
    gather(const gather &) = delete;
    gather &operator=(const gather &) = delete;
    ~gather()
    {
        tc::mem_free(tries);
        tc::mem_free(fresh);
        tc::mem_free(sessions);
        tc::mem_free(rows);
        tc::mem_free(seen);
        tc::mem_free(bytes);
    }
};

/* Whether position `pos` of the presentation had its first try already;
 * marks it. -1 when memory runs out. */
int take_first(gather &g, uint32_t pos)
{
    if (pos >= g.seen_len) {
        if (!tc::grow(g.seen, g.seen_cap, size_t(pos) + 1, 256))
            return -1;
        std::memset(g.seen + g.seen_len, 0, size_t(pos) + 1 - g.seen_len);
        g.seen_len = size_t(pos) + 1;
    }
    if (g.seen[pos] != 0)
        return 0;
    g.seen[pos] = 1;
    return 1;
}

/* Reads one session's inputs into g.tries, in order: the first try at
 * every position, whatever key it asks for. */
int read_session(sqlite3_stmt *q, bool keep_errors, gather &g)
{
    g.try_count = 0;
    bool first = true;
    int64_t seq = 0;
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        const int64_t row_seq = sqlite3_column_int64(q, EV_PROBLEM_SEQ);
        if (first || row_seq != seq) {
            first = false;
            seq = row_seq;
            tc::begin(g.track, keep_errors);
            if (g.seen_len > 0)
                std::memset(g.seen, 0, g.seen_len);
        }
        const event_row row{q, sqlite3_column_int64(q, EV_JUDGED)};
        tc::verdict v;
        if (!tc::judge(g.track, row, v))
            return TC_ERR_MEMORY;
        if (!v.counted)
            continue;
        const int fresh = take_first(g, row.pos());
        if (fresh < 0)
            return TC_ERR_MEMORY;
        if (fresh == 0)
            continue;
        if (!tc::grow(g.tries, g.try_cap, g.try_count + 1, 512))
            return TC_ERR_MEMORY;
        const uint16_t ms = v.interval ? uint16_t(std::min<uint32_t>(v.ms, 0xFFFF)) : 0;
        g.tries[g.try_count++] = first_try{row.expected(), row.correct(), ms};
    }
    return rc == SQLITE_DONE ? TC_OK : TC_ERR_DATABASE;
}

/* The course keys among first tries. */
uint64_t mask_of(const tc_course *c, const first_try *t, size_t n)
{
    uint64_t mask = 0;
    for (size_t i = 0; i < n; ++i) {
        const int k = tc::course_key_index(c, t[i].cp);
        if (k >= 0)
            mask |= uint64_t(1) << k;
    }
    return mask;
}

/* The course keys among kept keys (4-byte code points). */
uint64_t mask_of_kept(const tc_course *c, const unsigned char *b, size_t n)
{
    uint64_t mask = 0;
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint32_t cp = uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
                            uint32_t(b[i + 3]) << 24;
        const int k = tc::course_key_index(c, cp);
        if (k >= 0)
            mask |= uint64_t(1) << k;
    }
    return mask;
}

/* One first try of kept bytes. */
first_try kept_try(const unsigned char *b)
{
    return first_try{uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                         uint32_t(b[3]) << 24,
                     b[4] != 0, uint16_t(b[5] | b[6] << 8)};
}

/* A session's first tries, newest first, into the windows still short. */
template <class Try> void fill_windows(const tc_course *c, gather &g, size_t n, Try try_at)
{
    for (size_t i = n; i-- > 0;) {
        const first_try t = try_at(i);
        const int k = tc::course_key_index(c, t.cp);
        if (k < 0)
            continue;
        window &w = g.keys[k];
        if (w.tries >= TC_COURSE_WINDOW)
            continue;
        w.tries++;
        w.misses += t.correct ? 0 : 1;
        if (t.correct && t.ms > 0)
            w.ms[w.intervals++] = t.ms;
    }
}

int64_t median_of(window &w)
{
    if (w.intervals < TC_SPEED_MIN_INTERVALS)
        return -1;
    uint16_t *b = w.ms, *e = w.ms + w.intervals;
    std::sort(b, e);
    const size_t n = w.intervals;
    const double m = n % 2 == 1 ? b[n / 2] : (double(b[n / 2 - 1]) + b[n / 2]) / 2.0;
    return int64_t(std::lround(m));
}

/* The keys of the first `stages` stages. */
uint64_t keys_of_stages(const tc_course *c, size_t stages)
{
    uint64_t mask = 0;
    for (size_t i = 0; i < c->key_count && c->keys[i].stage < stages; ++i)
        mask |= uint64_t(1) << i;
    return mask;
}

/* The keys whose window is full. */
uint64_t full_windows(const tc_course *c, const gather &g)
{
    uint64_t mask = 0;
    for (size_t i = 0; i < c->key_count; ++i)
        if (g.keys[i].tries >= TC_COURSE_WINDOW)
            mask |= uint64_t(1) << i;
    return mask;
}

/* Works out one session's first tries from its events into g.fresh. */
int derive_session(sqlite3_stmt *events, int64_t id, bool keep, gather &g)
{
    sqlite3_reset(events);
    sqlite3_bind_int64(events, 1, id);
    const int st = read_session(events, keep, g);
    if (st != TC_OK)
        return st;
    if (!tc::grow(g.fresh, g.fresh_cap, g.fresh_count + g.try_count, 4096) ||
        !tc::grow(g.sessions, g.session_cap, g.session_count + 1, 64))
        return TC_ERR_MEMORY;
    std::memcpy(g.fresh + g.fresh_count, g.tries, g.try_count * sizeof(first_try));
    g.sessions[g.session_count++] = fresh_session{id, g.fresh_count, g.try_count};
    g.fresh_count += g.try_count;
    return TC_OK;
}

/* Keeps the sessions worked out in this update in lesson_tries: false
 * when a file that cannot be written kept none or only some (the next
 * update works them out again, or finds them held). */
bool keep_fresh(sqlite3 *db, gather &g)
{
    if (g.session_count == 0)
        return true;
    tc::Stmt keep(db, tc::kKeepLessonTriesSql);
    if (!keep)
        return false;
    bool kept_all = true;
    for (size_t s = 0; s < g.session_count; ++s) {
        const fresh_session &f = g.sessions[s];
        /* the distinct characters, then the tries */
        uint32_t distinct[TC_COURSE_MAX_KEYS * 4];
        size_t nd = 0;
        bool all = true;
        for (size_t i = 0; i < f.count; ++i) {
            const uint32_t cp = g.fresh[f.first + i].cp;
            if (std::find(distinct, distinct + nd, cp) != distinct + nd)
                continue;
            if (nd == sizeof distinct / sizeof distinct[0]) {
                all = false;
                break;
            }
            distinct[nd++] = cp;
        }
        if (!all) {
            kept_all = false; /* a session of very many characters stays unkept */
            continue;
        }
        const size_t need = nd * 4 + f.count * kTryBytes;
        if (!tc::grow(g.bytes, g.byte_cap, need, 4096))
            return false;
        unsigned char *p = g.bytes;
        for (size_t i = 0; i < nd; ++i, p += 4)
            for (int b = 0; b < 4; ++b)
                p[b] = uint8_t(distinct[i] >> (8 * b));
        for (size_t i = 0; i < f.count; ++i, p += kTryBytes) {
            const first_try &t = g.fresh[f.first + i];
            for (int b = 0; b < 4; ++b)
                p[b] = uint8_t(t.cp >> (8 * b));
            p[4] = t.correct ? 1 : 0;
            p[5] = uint8_t(t.ms);
            p[6] = uint8_t(t.ms >> 8);
        }
        sqlite3_reset(keep);
        keep.integer(1, f.id);
        sqlite3_bind_blob(keep, 2, g.bytes, int(nd * 4), SQLITE_STATIC);
        sqlite3_bind_blob(keep, 3, g.bytes + nd * 4, int(f.count * kTryBytes), SQLITE_STATIC);
        if (keep.step() != SQLITE_DONE)
            return false;
    }
    return kept_all;
}

/* Reads every lesson session of the course (newest first): which course
 * keys each has first tries of, from lesson_tries or, for a session not
 * kept yet, from its events (then its tries stay in g.fresh). */
int read_sessions(const tc_course *c, sqlite3 *db, const char *set_id, bool kept_table, gather &g)
{
    tc::Stmt sessions(db, kept_table ? tc::kLessonSessionsSql : tc::kLessonSessionsBareSql);
    tc::Stmt events(db, tc::kLessonEventsSql);
    if (!sessions || !events)
        return TC_ERR_DATABASE;
    sessions.text(1, set_id);
    int rc;
    size_t held = 0; /* both newest first: walked together */
    while ((rc = sessions.step()) == SQLITE_ROW) {
        lesson_row row{sqlite3_column_int64(sessions, 0), 0, -1, -1, {}};
        const unsigned char *started = sqlite3_column_text(sessions, 3);
        if (started != nullptr)
            std::snprintf(row.started_at, sizeof row.started_at, "%s",
                          reinterpret_cast<const char *>(started));
        while (held < c->held_count && c->held[held].id > row.id)
            held++;
        if (sqlite3_column_type(sessions, 2) != SQLITE_NULL) {
            const void *kept = sqlite3_column_blob(sessions, 2);
            row.mask = mask_of_kept(c, static_cast<const unsigned char *>(kept),
                                    size_t(sqlite3_column_bytes(sessions, 2)));
        } else if (held < c->held_count && c->held[held].id == row.id &&
                   std::strcmp(c->held[held].started_at, row.started_at) == 0) {
            row.held = int64_t(held);
            row.mask = c->held[held].mask;
        } else {
            const bool keep = tc::keeps_errors(sqlite3_column_text(sessions, 1));
            row.fresh = int64_t(g.session_count);
            const int st = derive_session(events, row.id, keep, g);
            if (st != TC_OK)
                return st;
            row.mask = mask_of(c, g.tries, g.try_count);
        }
        if (row.mask != 0)
            g.highest = std::max(g.highest, 63 - __builtin_clzll(row.mask));
        if (!tc::grow(g.rows, g.row_cap, g.row_count + 1, 256))
            return TC_ERR_MEMORY;
        g.rows[g.row_count++] = row;
    }
    return rc == SQLITE_DONE ? TC_OK : TC_ERR_DATABASE;
}

/* Fills the windows of the keys of the first `stages` stages from the
 * newest sessions that have first tries of a key still short. */
int fill_from_sessions(const tc_course *c, sqlite3 *db, size_t stages, gather &g)
{
    const uint64_t wanted = keys_of_stages(c, stages);
    tc::Stmt kept(db, tc::kLessonTriesSql);
    uint64_t full = 0;
    for (size_t r = 0; r < g.row_count && (wanted & ~full) != 0; ++r) {
        const lesson_row &row = g.rows[r];
        if ((row.mask & wanted & ~full) == 0)
            continue;
        if (row.fresh >= 0) {
            const fresh_session &f = g.sessions[row.fresh];
            fill_windows(c, g, f.count, [&](size_t i) { return g.fresh[f.first + i]; });
        } else if (row.held >= 0) {
            const held_session &f = c->held[row.held];
            fill_windows(c, g, f.count, [&](size_t i) { return c->held_tries[f.first + i]; });
        } else {
            if (!kept)
                return TC_ERR_DATABASE;
            sqlite3_reset(kept);
            kept.integer(1, row.id);
            if (kept.step() != SQLITE_ROW)
                return TC_ERR_DATABASE;
            const unsigned char *b =
                static_cast<const unsigned char *>(sqlite3_column_blob(kept, 0));
            const size_t n = size_t(sqlite3_column_bytes(kept, 0)) / kTryBytes;
            fill_windows(c, g, n, [&](size_t i) { return kept_try(b + i * kTryBytes); });
        }
        full = full_windows(c, g);
    }
    return TC_OK;
}

void drop_held(tc_course *c)
{
    tc::mem_free(c->held);
    tc::mem_free(c->held_tries);
    c->held = nullptr;
    c->held_tries = nullptr;
    c->held_count = c->held_cap = c->held_try_count = c->held_try_cap = 0;
}

/* After an update whose first tries could not be kept: the course holds
 * those of every lesson session not kept (this update's, and those it held
 * that are still in the history), newest first, for the next update. Out of
 * memory it holds none: the next update works them out again. */
void hold_unkept(tc_course *c, const gather &g)
{
    held_session *held = nullptr;
    first_try *tries = nullptr;
    size_t held_n = 0, held_cap = 0, try_n = 0, try_cap = 0;
    bool ok = true;
    for (size_t r = 0; r < g.row_count && ok; ++r) {
        const lesson_row &row = g.rows[r];
        if (row.fresh < 0 && row.held < 0)
            continue;
        const first_try *from = nullptr;
        size_t n = 0;
        if (row.fresh >= 0) {
            from = g.fresh + g.sessions[row.fresh].first;
            n = g.sessions[row.fresh].count;
        } else {
            from = c->held_tries + c->held[row.held].first;
            n = c->held[row.held].count;
        }
        ok = tc::grow(held, held_cap, held_n + 1, 256) &&
             (n == 0 || tc::grow(tries, try_cap, try_n + n, 4096));
        if (!ok)
            break;
        held_session &h = held[held_n++];
        h = held_session{row.id, {}, try_n, n, row.mask};
        std::memcpy(h.started_at, row.started_at, sizeof h.started_at);
        if (n > 0)
            std::memcpy(tries + try_n, from, n * sizeof(first_try));
        try_n += n;
    }
    drop_held(c);
    if (!ok) {
        tc::mem_free(held);
        tc::mem_free(tries);
        return;
    }
    c->held = held;
    c->held_count = held_n;
    c->held_cap = held_cap;
    c->held_tries = tries;
    c->held_try_count = try_n;
    c->held_try_cap = try_cap;
}

/* States and confidences of every key against the targets, with the
 * stages in given. */
void judge_keys(tc_course *c, const window *w, const int64_t *medians, size_t stages_in,
                double target_ms)
{
    c->keys_in = 0;
    for (size_t i = 0; i < c->key_count; ++i) {
        tc_course_key &k = c->keys[i];
        k.tries = w[i].tries;
        k.misses = w[i].misses;
        k.median_ms = medians[i];
        const bool in = k.stage < stages_in;
        c->keys_in += in ? 1 : 0;
        const double accuracy =
            k.tries > 0 ? 100.0 * double(k.tries - k.misses) / double(k.tries) : 0.0;
        const bool learned = k.tries >= TC_COURSE_WINDOW && accuracy >= c->target_accuracy &&
                             k.median_ms >= 0 && double(k.median_ms) <= target_ms;
        k.state = !in ? TC_COURSE_NOT_YET : learned ? TC_COURSE_LEARNED : TC_COURSE_LEARNING;
        double conf = 0.0;
        if (learned) {
            conf = 1.0;
        } else if (k.tries > 0) {
            const double speed =
                k.median_ms > 0 ? std::min(1.0, target_ms / double(k.median_ms)) : 0.0;
            const double acc = std::min(1.0, accuracy / c->target_accuracy);
            const double amount = std::min(1.0, double(k.tries) / TC_COURSE_WINDOW);
            conf = std::min(0.999, speed * std::pow(acc, 4.0) * amount);
        }
        k.confidence = conf;
    }
}

bool all_learned(const tc_course *c)
{
    for (size_t i = 0; i < c->keys_in; ++i)
        if (c->keys[i].state != TC_COURSE_LEARNED)
            return false;
    return true;
}

/* Each target of `wanted` that is in its range, the others from `base`. */
tc_course_targets each_valid(const tc_course_targets &base, const tc_course_targets &wanted)
{
    const auto valid = [](tc_course_targets one) {
        return tc_course_targets_check(&one) == TC_COURSE_TARGETS_OK;
    };
    tc_course_targets out = base, one = base;
    one.cpm = wanted.cpm;
    out.cpm = valid(one) ? wanted.cpm : base.cpm;
    one = base;
    one.accuracy = wanted.accuracy;
    out.accuracy = valid(one) ? wanted.accuracy : base.accuracy;
    one = base;
    one.step_cpm = wanted.step_cpm;
    out.step_cpm = valid(one) ? wanted.step_cpm : base.step_cpm;
    one = base;
    one.lesson_chars = wanted.lesson_chars;
    out.lesson_chars = valid(one) ? wanted.lesson_chars : base.lesson_chars;
    return out;
}

/* A stored number setting into *out, or `fallback` when absent or not a
 * number: TC_OK or the status of reading it. */
int stored_number(tc_history *h, const char *key, double fallback, double *out)
{
    *out = fallback;
    char value[32];
    const int st = tc_history_get_setting(h, key, "", value, sizeof value);
    if (st != TC_OK || value[0] == '\0')
        return st;
    char *end = nullptr;
    const double v = std::strtod(value, &end);
    if (end != value && *end == '\0')
        *out = v;
    return TC_OK;
}

/* The stored targets over `base` (each one absent or out of range stays
 * as in `base`) into *out: TC_OK or the status of reading them. */
int read_targets(tc_history *h, const tc_course_targets &base, tc_course_targets *out)
{
    double cpm, accuracy, step, chars;
    int st = stored_number(h, TC_SETTING_COURSE_TARGET_CPM, base.cpm, &cpm);
    if (st == TC_OK)
        st = stored_number(h, TC_SETTING_COURSE_TARGET_ACCURACY, base.accuracy, &accuracy);
    if (st == TC_OK)
        st = stored_number(h, TC_SETTING_COURSE_STEP_CPM, base.step_cpm, &step);
    if (st == TC_OK)
        st = stored_number(h, TC_SETTING_COURSE_LESSON_CHARS, base.lesson_chars, &chars);
    if (st != TC_OK)
        return st;
    /* a length that is not a whole number in range is out of range */
    const bool whole =
        chars >= 0.0 && chars <= TC_COURSE_TARGET_LENGTH_MAX && chars == std::floor(chars);
    *out = each_valid(base, tc_course_targets{cpm, accuracy, step, whole ? uint32_t(chars) : 0});
    return TC_OK;
}

/* The stages the learner asked for with "Add the Next Key", kept in the
 * setting TC_SETTING_COURSE_STAGES + id as "N S": N stages, asked when
 * session S was the history's newest (0: it had none). The request stands
 * only while the history still holds session S, so a history cut back to
 * before it drops it too. 0 in *out when none stands. */
int asked_stages(tc_history *h, sqlite3 *db, const char *id, size_t *out)
{
    *out = 0;
    char key[160], value[64];
    std::snprintf(key, sizeof key, "%s%s", TC_SETTING_COURSE_STAGES, id);
    const int st = tc_history_get_setting(h, key, "", value, sizeof value);
    if (st != TC_OK)
        return st;
    char *end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end == value || n <= 0)
        return TC_OK;
    const long long anchor = *end == ' ' ? std::strtoll(end + 1, nullptr, 10) : 0;
    if (anchor > 0) {
        tc::Stmt exists(db, tc::kSessionExistsSql);
        if (!exists)
            return TC_ERR_DATABASE;
        exists.integer(1, anchor);
        const int rc = exists.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return TC_ERR_DATABASE;
        if (rc == SQLITE_DONE)
            return TC_OK;
    }
    *out = size_t(n);
    return TC_OK;
}

/* Keeps the request for `stages` stages, anchored to the newest session. */
int store_asked(tc_history *h, sqlite3 *db, const char *id, size_t stages)
{
    long long anchor = 0;
    {
        tc::Stmt newest(db, tc::kNewestSessionSql);
        if (!newest || newest.step() != SQLITE_ROW)
            return TC_ERR_DATABASE;
        anchor = sqlite3_column_int64(newest, 0);
    }
    char key[160], value[64];
    std::snprintf(key, sizeof key, "%s%s", TC_SETTING_COURSE_STAGES, id);
    std::snprintf(value, sizeof value, "%zu %lld", stages, anchor);
    return tc_history_set_setting(h, key, value);
}

/* The slowest pair of two course keys with enough intervals, from the
 * speed analysis of the course's sessions: false when none. */
bool slowest_pair(const tc_course *c, const tc_speed_report &r, uint32_t *a, uint32_t *b,
                  double *median)
{
    for (uint64_t i = 0; i < r.pair_count; ++i) {
        const tc_speed_item &p = r.pairs[i];
        if (p.stat.median_ms < 0 || p.stat.intervals < TC_SPEED_MIN_INTERVALS)
            continue;
        if (tc::course_key_index(c, p.prev) < 0 || tc::course_key_index(c, p.ch) < 0)
            continue;
        *a = p.prev;
        *b = p.ch;
        *median = p.stat.median_ms;
        return true;
    }
    return false;
}

/* The key in with the lowest confidence; on a tie the newer key (a key just
 * in has nothing yet), Space only when it alone is lowest, since every word
 * holds it. */
void pick_focus_key(tc_course *c)
{
    size_t best = 0;
    for (size_t i = 1; i < c->keys_in; ++i) {
        const double a = c->keys[i].confidence, b = c->keys[best].confidence;
        const bool space = c->keys[i].key == ' ', best_space = c->keys[best].key == ' ';
        if (a < b || (a == b && (!space || best_space)))
            best = i;
    }
    c->focus = c->keys[best].key;
}

void check_invariants(const tc_course *c)
{
#ifndef NDEBUG
    assert(c->stages_in >= 1 && c->stages_in <= c->stage_count);
    size_t in = 0;
    for (size_t i = 0; i < c->key_count; ++i) {
        const bool key_in = c->keys[i].stage < c->stages_in;
        in += key_in ? 1 : 0;
        assert(key_in == (c->keys[i].state != TC_COURSE_NOT_YET));
    }
    assert(in == c->keys_in);
    for (size_t i = 0; i < c->word_count; ++i) {
        const course_word &w = c->words[i];
        assert(size_t(w.text) + w.text_len <= c->byte_count);
        assert(size_t(w.reading) + w.reading_len <= c->byte_count);
        assert(size_t(w.typed) + w.typed_len <= c->pool_len);
    }
#else
    (void)c;
#endif
}

} // namespace

namespace tc
{

int course_key_index(const tc_course *c, uint32_t cp)
{
    if (cp < 128)
        return c->ascii[cp] - 1;
    for (size_t i = 0; i < c->key_count; ++i)
        if (c->keys[i].key == cp)
            return int(i);
    return -1;
}

int course_typed(const tc_course *c, const uint32_t *kana, size_t n, uint32_t *out, size_t cap,
                 size_t *len)
{
    *len = 0;
    if (c->input == TC_COURSE_KANA) {
        tc_kana *m = nullptr;
        const int st = tc_kana_new(kana, n, &m);
        if (st != TC_OK)
            return st;
        size_t count = 0;
        const uint32_t *caps = tc_kana_caps(m, &count);
        if (count <= cap) {
            std::memcpy(out, caps, count * sizeof(uint32_t));
            *len = count;
        }
        tc_kana_free(m);
        return count <= cap ? TC_OK : TC_ERR_ARGUMENT;
    }
    tc_romaji *m = nullptr;
    const int st = tc_romaji_new(kana, n, TC_ROMAJI_KUNREI, &m);
    if (st != TC_OK)
        return st;
    size_t count = 0;
    const uint32_t *guide = tc_romaji_guide(m, &count);
    if (count <= cap) {
        std::memcpy(out, guide, count * sizeof(uint32_t));
        *len = count;
    }
    tc_romaji_free(m);
    return count <= cap ? TC_OK : TC_ERR_ARGUMENT;
}

bool lesson_tries_saved(sqlite3 *db, int64_t id, const char *judge)
{
    if (sqlite3_exec(db, kLessonTriesTable, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    tc::Stmt events(db, kLessonEventsSql);
    gather g;
    return events &&
           derive_session(events, id,
                          tc::keeps_errors(reinterpret_cast<const unsigned char *>(judge)),
                          g) == TC_OK &&
           keep_fresh(db, g);
}

void lesson_tries_backfill(sqlite3 *db)
{
    if (sqlite3_db_readonly(db, "main") != 0)
        return;
    {
        tc::Stmt has(db, "SELECT 1 FROM sqlite_master WHERE type = 'table'"
                         " AND name = 'lesson_tries';");
        if (!has || has.step() != SQLITE_DONE)
            return; /* there already (or unreadable) */
        tc::Stmt lesson(db, kAnyLessonSql);
        if (!lesson || lesson.step() != SQLITE_ROW)
            return; /* no lesson: the table comes with the first */
    }
    tc::Txn txn(db);
    if (!txn.open() || sqlite3_exec(db, kLessonTriesTable, nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    tc::Stmt lessons(db, kUnkeptLessonsSql);
    tc::Stmt events(db, kLessonEventsSql);
    if (!lessons || !events)
        return;
    gather g;
    int rc;
    while ((rc = lessons.step()) == SQLITE_ROW)
        if (derive_session(events, sqlite3_column_int64(lessons, 0),
                           tc::keeps_errors(sqlite3_column_text(lessons, 1)), g) != TC_OK)
            return;
    /* what could be kept is kept; the rest is worked out by the updates */
    if (rc == SQLITE_DONE) {
        keep_fresh(db, g);
        txn.commit();
    }
}

} // namespace tc

extern "C" {

int tc_course_open_buffer(const char *bytes, size_t len, tc_course **out)
{
    if (out == nullptr || (bytes == nullptr && len > 0))
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    tc_course *c = static_cast<tc_course *>(tc::mem_calloc(1, sizeof(tc_course)));
    if (c == nullptr)
        return TC_ERR_MEMORY;
    c->bytes = static_cast<char *>(tc::mem_malloc(len + 1));
    if (c->bytes == nullptr) {
        tc_course_free(c);
        return TC_ERR_MEMORY;
    }
    if (len > 0)
        std::memcpy(c->bytes, bytes, len);
    c->bytes[len] = '\0';
    c->byte_count = len;
    c->target_cpm = 175.0;
    c->target_accuracy = 97.0;
    c->step_cpm = 25.0;
    c->lesson_chars = 100;
    c->reached_cpm = c->target_cpm;
    c->stages_in = 1;
    const int st = parse(c);
    if (st != TC_OK) {
        tc_course_free(c);
        return st;
    }
    int64_t none[TC_COURSE_MAX_KEYS];
    for (int64_t &m : none)
        m = -1;
    const window empty[TC_COURSE_MAX_KEYS] = {};
    judge_keys(c, empty, none, 1, 60000.0 / c->reached_cpm);
    pick_focus_key(c);
    check_invariants(c);
    *out = c;
    return TC_OK;
}

int tc_course_open(const char *course_file_utf8, tc_course **out)
{
    if (course_file_utf8 == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    FILE *f = tc::fopen_regular(course_file_utf8, O_RDONLY, "rb");
    if (f == nullptr)
        return TC_ERR_FILE;
    char *buf = nullptr;
    size_t len = 0, cap = 0;
    bool ok = true;
    for (;;) {
        if (!tc::grow(buf, cap, len + 65536, 65536)) {
            std::fclose(f);
            tc::mem_free(buf);
            return TC_ERR_MEMORY;
        }
        const size_t got = std::fread(buf + len, 1, cap - len, f);
        len += got;
        if (got == 0) {
            ok = std::ferror(f) == 0;
            break;
        }
    }
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok) {
        tc::mem_free(buf);
        return TC_ERR_FILE;
    }
    const int st = tc_course_open_buffer(buf, len, out);
    tc::mem_free(buf);
    return st;
}

void tc_course_free(tc_course *c)
{
    if (c == nullptr)
        return;
    tc::mem_free(c->bytes);
    tc::mem_free(c->id);
    tc::mem_free(c->name);
    tc::mem_free(c->words);
    tc::mem_free(c->pool);
    tc::mem_free(c->model);
    drop_held(c);
    tc::mem_free(c);
}

const char *tc_course_id(const tc_course *c)
{
    return c != nullptr ? c->id : nullptr;
}

const char *tc_course_name(const tc_course *c)
{
    return c != nullptr ? c->name : nullptr;
}

int tc_course_input(const tc_course *c)
{
    return c != nullptr ? c->input : 0;
}

size_t tc_course_set_id(const tc_course *c, char *out, size_t cap)
{
    if (c == nullptr)
        return 0;
    const size_t n = 7 + std::strlen(c->id);
    if (out != nullptr && cap > n)
        std::snprintf(out, cap, "course:%s", c->id);
    return n;
}

size_t tc_course_word_count(const tc_course *c)
{
    return c != nullptr ? c->word_count : 0;
}

size_t tc_course_words_skipped(const tc_course *c)
{
    return c != nullptr ? c->skipped : 0;
}

tc_course_targets tc_course_default_targets(void)
{
    return tc_course_targets{175.0, 97.0, 25.0, 100};
}

int tc_course_targets_check(const tc_course_targets *t)
{
    if (t == nullptr)
        return TC_COURSE_TARGET_BAD_CPM;
    /* written so that a value that is not a number is outside */
    if (!(t->cpm >= TC_COURSE_TARGET_CPM_MIN && t->cpm <= TC_COURSE_TARGET_CPM_MAX))
        return TC_COURSE_TARGET_BAD_CPM;
    if (!(t->accuracy >= TC_COURSE_TARGET_ACCURACY_MIN &&
          t->accuracy <= TC_COURSE_TARGET_ACCURACY_MAX))
        return TC_COURSE_TARGET_BAD_ACCURACY;
    if (!(t->step_cpm >= TC_COURSE_TARGET_STEP_MIN && t->step_cpm <= TC_COURSE_TARGET_STEP_MAX))
        return TC_COURSE_TARGET_BAD_STEP;
    if (t->lesson_chars < TC_COURSE_TARGET_LENGTH_MIN ||
        t->lesson_chars > TC_COURSE_TARGET_LENGTH_MAX)
        return TC_COURSE_TARGET_BAD_LENGTH;
    return TC_COURSE_TARGETS_OK;
}

int tc_course_stored_targets(tc_history *h, tc_course_targets *out)
{
    if (h == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    *out = tc_course_default_targets();
    return read_targets(h, tc_course_default_targets(), out);
}

int tc_course_store_targets(tc_history *h, const tc_course_targets *t)
{
    if (h == nullptr || t == nullptr || tc_course_targets_check(t) != TC_COURSE_TARGETS_OK)
        return TC_ERR_ARGUMENT;
    char value[4][32];
    std::snprintf(value[0], sizeof value[0], "%.15g", t->cpm);
    std::snprintf(value[1], sizeof value[1], "%.15g", t->accuracy);
    std::snprintf(value[2], sizeof value[2], "%.15g", t->step_cpm);
    std::snprintf(value[3], sizeof value[3], "%u", unsigned(t->lesson_chars));
    const char *keys[4] = {TC_SETTING_COURSE_TARGET_CPM, TC_SETTING_COURSE_TARGET_ACCURACY,
                           TC_SETTING_COURSE_STEP_CPM, TC_SETTING_COURSE_LESSON_CHARS};
    for (int i = 0; i < 4; ++i)
        if (tc_history_set_setting(h, keys[i], value[i]) != TC_OK)
            return TC_ERR_DATABASE;
    return TC_OK;
}

void tc_course_set_targets(tc_course *c, double target_cpm, double target_accuracy, double step_cpm,
                           uint32_t lesson_chars)
{
    if (c == nullptr)
        return;
    const tc_course_targets now{c->target_cpm, c->target_accuracy, c->step_cpm, c->lesson_chars};
    const tc_course_targets t =
        each_valid(now, tc_course_targets{target_cpm, target_accuracy, step_cpm, lesson_chars});
    c->target_cpm = t.cpm;
    c->target_accuracy = t.accuracy;
    c->step_cpm = t.step_cpm;
    c->lesson_chars = t.lesson_chars;
}

double tc_course_target_cpm(const tc_course *c)
{
    return c != nullptr ? c->reached_cpm : 0.0;
}

double tc_course_target_ms(const tc_course *c)
{
    return c != nullptr ? 60000.0 / c->reached_cpm : 0.0;
}

double tc_course_target_accuracy(const tc_course *c)
{
    return c != nullptr ? c->target_accuracy : 0.0;
}

int tc_course_update(tc_course *c, tc_history *h, int64_t now_unix)
{
    if (c == nullptr || h == nullptr)
        return TC_ERR_ARGUMENT;
    sqlite3 *db = tc_history_db(h);
    tc::ConnectionCheck check{db};
    char set_id[80];
    tc_course_set_id(c, set_id, sizeof set_id);
    /* the learner's stored targets over the course's (a failed read keeps
     * the course's) */
    tc_course_targets targets{c->target_cpm, c->target_accuracy, c->step_cpm, c->lesson_chars};
    if (read_targets(h, targets, &targets) == TC_OK)
        tc_course_set_targets(c, targets.cpm, targets.accuracy, targets.step_cpm,
                              targets.lesson_chars);
    /* the kept first tries, when the file has or can take them */
    const bool kept_table =
        sqlite3_exec(db, tc::kLessonTriesTable, nullptr, nullptr, nullptr) == SQLITE_OK;
    size_t asked = 0;
    int st = asked_stages(h, db, c->id, &asked);
    if (st != TC_OK)
        return st;
    gather g; /* about 6 KB: the windows of every key */
    size_t stages_in = std::max<size_t>(1, asked);
    {
        /* one snapshot of the history for every read; the first tries
         * worked out are kept in the same transaction */
        tc::Txn txn(db);
        if (!txn.open())
            return TC_ERR_DATABASE;
        st = read_sessions(c, db, set_id, kept_table, g);
        /* the stages in: up to the newest key with a first try in any
         * lesson, or the stages asked for */
        if (g.highest >= 0)
            stages_in = std::max<size_t>(stages_in, c->keys[g.highest].stage + 1);
        stages_in = std::min(stages_in, c->stage_count);
        if (st == TC_OK)
            st = fill_from_sessions(c, db, stages_in, g);
        if (st != TC_OK)
            return st;
        /* a file that cannot be written keeps nothing: the course holds
         * what it worked out instead */
        const bool kept = kept_table && keep_fresh(db, g) && txn.commit();
        if (kept)
            drop_held(c);
        else
            hold_unkept(c, g);
    }
    int64_t medians[TC_COURSE_MAX_KEYS];
    for (size_t i = 0; i < c->key_count; ++i)
        medians[i] = median_of(g.keys[i]);
    const window *saved = g.keys;

    const size_t stages_before = c->stages_in, keys_in_before = c->keys_in;
    tc_course_key keys_before[TC_COURSE_MAX_KEYS];
    std::memcpy(keys_before, c->keys, sizeof keys_before);
    double cpm = c->target_cpm;
    judge_keys(c, saved, medians, stages_in, 60000.0 / cpm);
    /* every key in learned: the next stage comes in */
    if (all_learned(c) && stages_in < c->stage_count) {
        stages_in++;
        judge_keys(c, saved, medians, stages_in, 60000.0 / cpm);
    }
    c->stages_in = stages_in;
    c->focus_pair = 0;
    if (all_learned(c) && stages_in == c->stage_count) {
        tc_speed_report r;
        st = tc_speed_analyze(h, set_id, nullptr, TC_COURSE_PAIR_DAYS, now_unix, nullptr, &r);
        if (st != TC_OK) {
            std::memcpy(c->keys, keys_before, sizeof keys_before);
            c->stages_in = stages_before;
            c->keys_in = keys_in_before;
            return st;
        }
        uint32_t a = 0, b = 0;
        double median = 0.0;
        const bool pair = slowest_pair(c, r, &a, &b, &median);
        tc_speed_report_free(&r);
        /* the speed target is the first step not yet met: raised while
         * every key is learned at it and no pair is slower than it */
        while (c->step_cpm > 0.0 && all_learned(c) && (!pair || median <= 60000.0 / cpm) &&
               cpm + c->step_cpm <= TC_COURSE_TARGET_CPM_MAX) {
            cpm += c->step_cpm;
            judge_keys(c, saved, medians, stages_in, 60000.0 / cpm);
        }
        if (all_learned(c) && pair) {
            c->focus = a;
            c->focus_pair = b;
            c->focus_pair_ms = median;
        }
    }
    c->reached_cpm = cpm;
    if (c->focus_pair == 0)
        pick_focus_key(c);
    check_invariants(c);
    return TC_OK;
}

int tc_course_add_next_key(tc_course *c, tc_history *h, int64_t now_unix)
{
    if (c == nullptr || h == nullptr)
        return TC_ERR_ARGUMENT;
    int st = tc_course_update(c, h, now_unix);
    if (st != TC_OK)
        return st;
    if (c->stages_in >= c->stage_count)
        return TC_ERR_STATE;
    st = store_asked(h, tc_history_db(h), c->id, c->stages_in + 1);
    if (st != TC_OK)
        return st;
    return tc_course_update(c, h, now_unix);
}

size_t tc_course_key_count(const tc_course *c)
{
    return c != nullptr ? c->key_count : 0;
}

size_t tc_course_stage_count(const tc_course *c)
{
    return c != nullptr ? c->stage_count : 0;
}

size_t tc_course_keys_in(const tc_course *c)
{
    return c != nullptr ? c->keys_in : 0;
}

int tc_course_key_at(const tc_course *c, size_t i, tc_course_key *out)
{
    if (c == nullptr || out == nullptr || i >= c->key_count)
        return TC_ERR_ARGUMENT;
    *out = c->keys[i];
    return TC_OK;
}

double tc_course_focus_pair_ms(const tc_course *c)
{
    return c != nullptr && c->focus_pair != 0 ? c->focus_pair_ms : -1.0;
}

uint32_t tc_course_focus(const tc_course *c, uint32_t *pair_second)
{
    if (pair_second != nullptr)
        *pair_second = c != nullptr ? c->focus_pair : 0;
    return c != nullptr ? c->focus : 0;
}

} // extern "C"
