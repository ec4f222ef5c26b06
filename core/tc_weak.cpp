/* Weak-spot analysis: error statistics per expected character and per
 * exercise over a period of the recorded history, error kinds, confusion
 * pairs, and the comparison with the period before.
 *
 * The analysis borrows the history's SQLite connection (tc_history_internal.h)
 * and reads the `sessions`, `session_problems` and `events` tables in one
 * sequential pass over the events, ordered by session and event sequence.
 * Nothing is cached between calls: every call computes the report afresh.
 * Memory grows with the number of distinct characters, exercises and
 * confusion pairs, never with the number of events.
 *
 * Counting rules:
 *   - A try is a typed character judged against a non-zero expected
 *     character (characters typed past the end of the text have expected 0
 *     and are never counted); a miss is a try that was not correct.
 *   - In keep-errors sessions no input counts while a wrong character
 *     stands (tc::try_rule, tc_events_internal.h, shared with the speed
 *     analysis).
 *
 * Invariants within one call:
 *   1. Every used slot of an id_table (tc_table_internal.h) maps to a valid
 *      index of its array; a table's capacity is 0 or a power of two and at
 *      least 2*count + 2 after each lookup.
 *   2. Array counts never exceed their capacities; a problem record is
 *      counted only once its text copy exists.
 *   3. On any failure everything gathered is freed and the report is zero;
 *      on success the report owns the two arrays and the exercise texts,
 *      and every statement has been finalized.
 * Debug builds check them (assert_gather_ok when the report is handed its
 * arrays, assert_report_ok when an analysis returns).
 */
#include "tc_weak.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "tc_alloc.h"
#include "tc_history_internal.h"
#include "tc_message.h"
#include "tc_session.h"
#include "tc_table_internal.h"
#include "tc_text.h"
#include "tc_weak_internal.h"

/* The message runs of the levels and miss kinds (tc_message.h) cover
 * exactly the values this area defines. */
static_assert(int(TC_MSG_LEVEL_COUNT) == TC_LEVEL_WEAK - TC_LEVEL_STRONG + 1);
static_assert(int(TC_MSG_MISS_COUNT) == int(TC_MISS_KINDS));

namespace
{

/* ---- growable arrays --------------------------------------------------- */

/* Grows an array to at least `need` entries: 64 at first, then doubling.
 * The array is left as it was when memory runs out. */
template <typename T> bool ensure(T *&array, size_t &cap, size_t need)
{
    return tc::grow(array, cap, need, 64);
}

using tc::id_table;
using tc::table_get;

/* ---- SQLite helpers ---------------------------------------------------- */

using tc::Stmt;

/* The first hexadecimal digits of `text` as a number; 0 for null. */
uint64_t parse_hex(const unsigned char *text)
{
    uint64_t v = 0;
    if (text == nullptr)
        return 0;
    for (; *text != '\0'; ++text) {
        const unsigned char c = *text;
        unsigned d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = (v << 4) | d;
    }
    return v;
}

/* ---- the scan ---------------------------------------------------------- */

struct confusion {
    uint32_t expected, typed;
    int64_t count;
    size_t char_index; /* record of `expected` in the character array */
};

/* A presentation's place in the scan order: its session and its first
 * event. */
struct first_seen {
    int64_t session, seq;
    bool operator<(const first_seen &o) const
    {
        return session != o.session ? session < o.session : seq < o.seq;
    }
};

/* Everything one analysis gathers; frees whatever it still owns. */
struct gather {
    id_table problem_ids, char_cps, pair_keys;
    tc_weak_char *chars = nullptr;
    size_t char_count = 0, char_cap = 0;
    tc_weak_problem *problems = nullptr;
    size_t problem_count = 0, problem_cap = 0;
    confusion *pairs = nullptr;
    size_t pair_count = 0, pair_cap = 0;
    uint32_t *text = nullptr; /* the current presentation's code points */
    size_t text_len = 0, text_cap = 0;
    /* Per problem record, where its text was first presented: that
     * presentation's text is the one kept when an id was stored with
     * different texts, whatever order days and events are read in. */
    first_seen *first = nullptr;
    size_t first_cap = 0;
    /* Misses of the current period by kind: those a composition marks as
     * conversion misses (looked up only on request) apart from the rest. */
    int64_t kinds[TC_MISS_KINDS] = {}, conversion_kinds[TC_MISS_KINDS] = {};
    int64_t attempts = 0, misses = 0; /* of the current period */

    gather() = default;
    gather(const gather &) = delete;
    gather &operator=(const gather &) = delete;
    ~gather()
    {
        for (size_t i = 0; i < problem_count; ++i)
            tc::mem_free(problems[i].text);
        tc::mem_free(problems);
        tc::mem_free(chars);
        tc::mem_free(pairs);
        tc::mem_free(text);
        tc::mem_free(first);
    }
};

/* Invariants 1 and 2, checked in debug builds when an analysis hands its
 * arrays to the report. */
#ifndef NDEBUG
void assert_gather_ok(const gather &g)
{
    tc::assert_table_ok(g.problem_ids, g.problem_count);
    tc::assert_table_ok(g.char_cps, g.char_count);
    tc::assert_table_ok(g.pair_keys, g.pair_count);
    assert(g.char_count <= g.char_cap && g.problem_count <= g.problem_cap &&
           g.problem_count <= g.first_cap && g.pair_count <= g.pair_cap &&
           g.text_len <= g.text_cap);
    for (size_t i = 0; i < g.problem_count; ++i)
        assert(g.problems[i].text != nullptr);
    for (size_t i = 0; i < g.pair_count; ++i)
        assert(g.pairs[i].char_index < g.char_count);
}
#else
inline void assert_gather_ok(const gather &) {}
#endif

/* Invariant 3 for a call that returned `st`. */
void assert_report_ok([[maybe_unused]] int st, [[maybe_unused]] const tc_weak_report *r)
{
    assert(st == TC_OK || (r->chars == nullptr && r->problems == nullptr && r->char_count == 0 &&
                           r->problem_count == 0 && r->attempts == 0 && r->misses == 0));
}

/* Decodes a presentation's exercise text into the reusable buffer. */
bool decode_text(gather &g, const char *bytes, size_t len)
{
    g.text_len = 0;
    if (bytes == nullptr || len == 0)
        return true;
    const size_t n = tc_utf8_decode(bytes, len, nullptr, 0);
    if (!ensure(g.text, g.text_cap, n))
        return false;
    g.text_len = tc_utf8_decode(bytes, len, g.text, n);
    return true;
}

/* A terminated copy of `len` bytes; null when memory runs out. */
char *copy_text(const char *text, size_t len)
{
    auto *copy = static_cast<char *>(tc::mem_malloc(len + 1));
    if (copy == nullptr)
        return nullptr;
    if (len > 0)
        std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

/* The exercise record for `id` presented at `at`, created on first sight
 * with a copy of the text, which an earlier presentation's text replaces;
 * SIZE_MAX when memory runs out. */
size_t problem_index(gather &g, uint64_t id, const char *text, size_t len, first_seen at)
{
    uint64_t index;
    const tc::table_lookup found = table_get(g.problem_ids, id, g.problem_count, &index);
    if (found == tc::TABLE_NO_MEMORY)
        return SIZE_MAX;
    if (found == tc::TABLE_FOUND) {
        const size_t i = static_cast<size_t>(index);
        if (at < g.first[i]) {
            char *copy = copy_text(text, len);
            if (copy == nullptr)
                return SIZE_MAX;
            tc::mem_free(g.problems[i].text);
            g.problems[i].text = copy;
            g.first[i] = at;
        }
        return i;
    }
    if (!ensure(g.problems, g.problem_cap, g.problem_count + 1) ||
        !ensure(g.first, g.first_cap, g.problem_count + 1))
        return SIZE_MAX;
    char *copy = copy_text(text, len);
    if (copy == nullptr)
        return SIZE_MAX;
    tc_weak_problem &p = g.problems[g.problem_count];
    p = tc_weak_problem{};
    p.id = id;
    p.text = copy;
    g.first[g.problem_count] = at;
    return g.problem_count++;
}

size_t char_index(gather &g, uint32_t cp)
{
    uint64_t index;
    const tc::table_lookup found = table_get(g.char_cps, cp, g.char_count, &index);
    if (found == tc::TABLE_NO_MEMORY)
        return SIZE_MAX;
    if (found == tc::TABLE_FOUND)
        return static_cast<size_t>(index);
    if (!ensure(g.chars, g.char_cap, g.char_count + 1))
        return SIZE_MAX;
    g.chars[g.char_count] = tc_weak_char{};
    g.chars[g.char_count].ch = cp;
    return g.char_count++;
}

bool count_confusion(gather &g, uint32_t expected, uint32_t typed, size_t ci, int64_t n = 1)
{
    const uint64_t key = (static_cast<uint64_t>(expected) << 32) | typed;
    uint64_t index;
    const tc::table_lookup found = table_get(g.pair_keys, key, g.pair_count, &index);
    if (found == tc::TABLE_NO_MEMORY)
        return false;
    if (found == tc::TABLE_ADDED) {
        if (!ensure(g.pairs, g.pair_cap, g.pair_count + 1))
            return false;
        g.pairs[g.pair_count++] = confusion{expected, typed, 0, ci};
    }
    g.pairs[index].count += n;
    return true;
}

// clang-format off
const char *const kCutoffSql =
    "SELECT strftime('%Y-%m-%dT%H:%M:%SZ', ?1, 'unixepoch'),"
    " strftime('%Y-%m-%dT%H:%M:%SZ', ?2, 'unixepoch');";
// clang-format on

/* The rows of the event statement (WeakEvents), as scan_rows reads them. */
struct stmt_rows {
    tc::WeakEvents &w;

    int step() { return w.step(); }
    int64_t column(int col) const { return sqlite3_column_int64(w.event(), col); }
    int64_t session() const { return column(tc::WEAK_SESSION); }
    int64_t presentation() const { return column(tc::WEAK_PROBLEM_SEQ); }
    int64_t seq() const { return column(tc::WEAK_SEQ); }
    uint64_t pos() const { return static_cast<uint64_t>(column(tc::WEAK_POS)); }
    uint32_t expected() const { return static_cast<uint32_t>(column(tc::WEAK_EXPECTED)); }
    uint32_t actual() const { return static_cast<uint32_t>(column(tc::WEAK_ACTUAL)); }
    bool correct() const { return sqlite3_column_int(w.event(), tc::WEAK_CORRECT) != 0; }
    bool backspace() const
    {
        return sqlite3_column_int(w.event(), tc::WEAK_KIND) == TC_EVENT_BACKSPACE;
    }
    bool keeps_errors() const
    {
        return tc::keeps_errors(sqlite3_column_text(w.event(), tc::WEAK_JUDGE));
    }
    bool current() const { return sqlite3_column_int(w.event(), tc::WEAK_CURRENT) != 0; }
    /* The presentation's exercise as written, the text its events' places
     * index, and its id. */
    const char *column_text(int col, size_t *bytes) const
    {
        const char *t = reinterpret_cast<const char *>(sqlite3_column_text(w.problem(), col));
        *bytes = t == nullptr ? 0 : size_t(sqlite3_column_bytes(w.problem(), col));
        return t;
    }
    const char *text(size_t *bytes) const { return column_text(1, bytes); }
    bool typed(const char **text, size_t *bytes) const
    {
        *text = column_text(2, bytes);
        return true;
    }
    uint64_t problem_id() const { return parse_hex(sqlite3_column_text(w.problem(), 0)); }
    int conversion() { return w.conversion(); }
    /* Starts the kana tally's presentation. */
    bool begin_kana(tc::KanaTally &kana, bool keep) const
    {
        const auto *input =
            reinterpret_cast<const char *>(sqlite3_column_text(w.event(), tc::WEAK_INPUT));
        size_t bytes = 0;
        const char *stored = column_text(3, &bytes);
        return kana.begin(tc::KanaTally::input_of(input), stored, bytes, keep);
    }
};

/* A session being saved, as the rows the statement would give once it is
 * stored (session `id`, every presentation with its exercise, events in
 * order, all of the current period); `spellings`: the file stores named
 * exercises as written with the spelling taken (tc::spelling_columns). */
struct session_rows {
    const tc_session *s;
    int64_t id;
    bool spellings;
    const char *input_method; /* as the session row stores it */
    const tc_event *events;
    size_t count, next = 0;
    bool keep;
    const int64_t *misses; /* the events marked as conversion misses, sorted */
    size_t miss_count;
    char *spelling = nullptr; /* the spelling's UTF-8, reused */
    size_t spelling_cap = 0;

    ~session_rows() { tc::mem_free(spelling); }

    int step() { return next < count ? (++next, SQLITE_ROW) : SQLITE_DONE; }
    const tc_event &e() const { return events[next - 1]; }
    int64_t session() const { return id; }
    int64_t presentation() const { return e().problem_seq; }
    int64_t seq() const { return int64_t(next - 1); }
    uint64_t pos() const { return e().pos; }
    uint32_t expected() const { return e().expected; }
    uint32_t actual() const { return e().actual; }
    bool correct() const { return e().correct != 0; }
    bool backspace() const { return e().kind == TC_EVENT_BACKSPACE; }
    bool keeps_errors() const { return keep; }
    bool current() const { return true; }
    /* A named exercise as written, where the file stores it so; null when
     * it is stored as the session's text. */
    const char *written(uint64_t *pid) const
    {
        const char *reading = nullptr;
        return spellings ? tc_session_problem_written(s, e().problem_seq, pid, &reading) : nullptr;
    }
    /* As the save stores it: as written, else the text. */
    const char *stored(uint64_t *pid) const
    {
        const char *t = written(pid);
        return t != nullptr ? t : tc_session_problem_utf8(s, e().problem_seq, pid);
    }
    const char *text(size_t *bytes) const
    {
        uint64_t unused;
        const char *t = stored(&unused);
        *bytes = t == nullptr ? 0 : std::strlen(t);
        return t;
    }
    /* The spelling taken of a named exercise, else the text; false when
     * memory ran out. */
    bool typed(const char **out, size_t *bytes)
    {
        uint64_t unused;
        if (written(&unused) == nullptr) {
            *out = text(bytes);
            return true;
        }
        size_t len = 0;
        const uint32_t *cps = tc_session_problem_spelling(s, e().problem_seq, &len);
        if (len > (SIZE_MAX - 1) / 4 || !tc::grow(spelling, spelling_cap, len * 4 + 1, 64))
            return false;
        size_t used = 0;
        for (size_t k = 0; k < len; k++)
            used += tc_utf8_encode(cps[k], spelling + used);
        spelling[used] = '\0';
        *out = spelling;
        *bytes = used;
        return true;
    }
    uint64_t problem_id() const
    {
        uint64_t pid = 0;
        stored(&pid);
        return pid;
    }
    int conversion() { return std::binary_search(misses, misses + miss_count, seq()) ? 1 : 0; }
    /* The kana tally's presentation, from what the save stores as its
     * kana: the reading of an exercise named as written, else its text. */
    bool begin_kana(tc::KanaTally &kana, bool keep) const
    {
        const char *stored = tc::session_kana_text(s, e().problem_seq, spellings);
        return kana.begin(tc::KanaTally::input_of(input_method), stored,
                          stored == nullptr ? 0 : std::strlen(stored), keep);
    }
};

/* Runs the event scan of `rows` into `g`; with `conversions`, misses
 * marked as conversion misses are counted apart; with `kana`, the keys of
 * romaji presentations are charged to their kana too. */
template <typename Rows> int scan_rows(Rows &rows, gather &g, bool conversions, tc::KanaTally *kana)
{
    bool first = true;
    int64_t session = 0, seq = 0;
    bool in_current = false;
    size_t problem = 0;
    tc::try_rule tries;

    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        const int64_t row_session = rows.session();
        const int64_t row_seq = rows.presentation();
        if (first || row_session != session || row_seq != seq) {
            /* A new exercise presentation. */
            first = false;
            session = row_session;
            seq = row_seq;
            /* The neighbours of a miss come from the text its place
             * indexes; the exercise is named as written. */
            const char *typed = nullptr;
            size_t typed_bytes = 0;
            if (!rows.typed(&typed, &typed_bytes) || !decode_text(g, typed, typed_bytes))
                return TC_ERR_MEMORY;
            size_t text_bytes = 0;
            const char *text = rows.text(&text_bytes);
            const uint64_t id = rows.problem_id();
            const bool keep = rows.keeps_errors();
            tries.begin(keep);
            if (kana != nullptr && !rows.begin_kana(*kana, keep))
                return TC_ERR_MEMORY;
            in_current = rows.current();
            if (in_current) {
                const first_seen at{row_session, rows.seq()};
                problem = problem_index(g, id, text == nullptr ? "" : text, text_bytes, at);
                if (problem == SIZE_MAX)
                    return TC_ERR_MEMORY;
                g.problems[problem].shown++;
            }
        }

        const uint32_t expected = rows.expected();
        const uint32_t actual = rows.actual();
        const bool correct = rows.correct();

        if (rows.backspace()) {
            tries.backspace([&] { return actual != expected; });
            if (kana != nullptr)
                kana->backspace();
            continue;
        }

        uint32_t unit[2] = {0, 0};
        if (kana != nullptr && !kana->key(actual, rows.pos(), correct, unit))
            return TC_ERR_MEMORY;
        if (tries.counts(expected)) {
            if (kana != nullptr && !kana->count(unit, in_current, !correct))
                return TC_ERR_MEMORY;
            const size_t ci = char_index(g, expected);
            if (ci == SIZE_MAX)
                return TC_ERR_MEMORY;
            tc_weak_char &c = g.chars[ci];
            if (in_current) {
                tc_weak_problem &p = g.problems[problem];
                c.attempts++;
                p.attempts++;
                g.attempts++;
                if (!correct) {
                    c.misses++;
                    p.misses++;
                    g.misses++;
                    const uint64_t pos = rows.pos();
                    const uint32_t prev = pos > 0 && pos - 1 < g.text_len ? g.text[pos - 1] : 0;
                    const uint32_t next = pos + 1 < g.text_len ? g.text[pos + 1] : 0;
                    const int conversion = conversions ? rows.conversion() : 0;
                    if (conversion < 0)
                        return TC_ERR_DATABASE;
                    const int kind = tc_weak_classify(expected, actual, prev, next);
                    (conversion > 0 ? g.conversion_kinds : g.kinds)[kind]++;
                    if (!count_confusion(g, expected, actual, ci))
                        return TC_ERR_MEMORY;
                }
            } else {
                c.prev_attempts++;
                if (!correct)
                    c.prev_misses++;
            }
        }
        tries.typed(correct);
    }
    return rc == SQLITE_DONE ? TC_OK : TC_ERR_DATABASE;
}

/* The event scan of `rows` over `range`. */
int scan(tc::WeakEvents &rows, const tc::EventRange &range, gather &g, bool conversions,
         tc::KanaTally *kana = nullptr)
{
    if (!rows.bind(range))
        return TC_ERR_DATABASE;
    stmt_rows in{rows};
    return scan_rows(in, g, conversions, kana);
}

/* The event scan of `range`; a file without the compositions table (one
 * that could only be opened for reading) has no conversion misses. */
int scan_events(sqlite3 *db, const tc::EventRange &range, gather &g, bool conversions,
                tc::KanaTally *kana = nullptr)
{
    tc::WeakEvents rows(db, conversions, range.of);
    if (!rows.ok())
        return TC_ERR_DATABASE;
    return scan(rows, range, g, conversions && rows.conversions(), kana);
}

/* ---- day totals (tc_day_totals_internal.h) ------------------------------ */

/* The blob's first number: its form (a new form takes a new table name,
 * tc_day_totals_internal.h). Form 2 added the kana after the characters. */
constexpr uint64_t kDayForm = 2;

/* Adds one day-totals blob to `g` and its kana to `kana` (null: not
 * asked), as of the current period or the previous one (only the tries
 * and misses of characters and kana). */
int add_day(gather &g, const void *blob, size_t size, bool current, tc::KanaTally *kana)
{
    tc::BytesReader in(blob, size);
    if (in.get() != kDayForm)
        return TC_ERR_DATABASE;
    for (uint64_t n = in.get(); n > 0 && !in.bad; --n) {
        const uint32_t cp = static_cast<uint32_t>(in.get());
        const int64_t attempts = in.get_signed(), misses = in.get_signed();
        const size_t ci = char_index(g, cp);
        if (ci == SIZE_MAX)
            return TC_ERR_MEMORY;
        tc_weak_char &c = g.chars[ci];
        if (current) {
            c.attempts += attempts;
            c.misses += misses;
            g.attempts += attempts;
            g.misses += misses;
        } else {
            c.prev_attempts += attempts;
            c.prev_misses += misses;
        }
    }
    for (uint64_t n = in.get(); n > 0 && !in.bad; --n) {
        uint32_t unit[2];
        unit[0] = static_cast<uint32_t>(in.get());
        unit[1] = static_cast<uint32_t>(in.get());
        const int64_t attempts = in.get_signed(), misses = in.get_signed();
        if (kana != nullptr && !in.bad && !kana->add(unit, current, attempts, misses))
            return TC_ERR_MEMORY;
    }
    if (!current)
        return in.bad ? TC_ERR_DATABASE : TC_OK;
    for (uint64_t n = in.get(); n > 0 && !in.bad; --n) {
        const uint32_t expected = static_cast<uint32_t>(in.get());
        const uint32_t typed = static_cast<uint32_t>(in.get());
        const int64_t count = in.get_signed();
        const size_t ci = char_index(g, expected);
        if (ci == SIZE_MAX || !count_confusion(g, expected, typed, ci, count))
            return TC_ERR_MEMORY;
    }
    /* The exercises in batches: an all-time report looks hundreds of
     * thousands of them up, in a table larger than the cache. */
    struct exercise {
        uint64_t id;
        first_seen at;
        const char *text;
        size_t len;
        int64_t shown, attempts, misses;
    };
    constexpr size_t kBatch = 16;
    exercise batch[kBatch];
    for (uint64_t n = in.get(); n > 0 && !in.bad;) {
        size_t got = 0;
        for (; got < kBatch && n > 0; --n) {
            exercise &e = batch[got];
            e.id = in.get();
            e.at.session = in.get_signed();
            e.at.seq = in.get_signed();
            const uint64_t len = in.get();
            e.text = reinterpret_cast<const char *>(in.raw(len));
            e.len = size_t(len);
            e.shown = in.get_signed();
            e.attempts = in.get_signed();
            e.misses = in.get_signed();
            if (in.bad)
                break;
            ++got;
        }
        if (!tc::table_reserve(g.problem_ids, got))
            return TC_ERR_MEMORY;
        for (size_t i = 0; i < got; ++i)
            tc::table_prefetch(g.problem_ids, batch[i].id);
        for (size_t i = 0; i < got; ++i) {
            const exercise &e = batch[i];
            const size_t pi = problem_index(g, e.id, e.text, e.len, e.at);
            if (pi == SIZE_MAX)
                return TC_ERR_MEMORY;
            g.problems[pi].shown += e.shown;
            g.problems[pi].attempts += e.attempts;
            g.problems[pi].misses += e.misses;
        }
    }
    for (int64_t &k : g.kinds)
        k += in.get_signed();
    for (int64_t &k : g.conversion_kinds)
        k += in.get_signed();
    return in.done() ? TC_OK : TC_ERR_DATABASE;
}

/* Writes what `g` and `kana` gathered, all of the current period, as a
 * blob that add_day reads. */
void put_day(const gather &g, const tc::KanaTally &kana, tc::Bytes &out)
{
    out.put(kDayForm);
    out.put(g.char_count);
    for (size_t i = 0; i < g.char_count; ++i) {
        out.put(g.chars[i].ch);
        out.put_signed(g.chars[i].attempts);
        out.put_signed(g.chars[i].misses);
    }
    size_t kana_count = 0;
    const tc_weak_kana *k = kana.gathered(&kana_count);
    out.put(kana_count);
    for (size_t i = 0; i < kana_count; ++i) {
        out.put(k[i].kana[0]);
        out.put(k[i].kana[1]);
        out.put_signed(k[i].attempts);
        out.put_signed(k[i].misses);
    }
    out.put(g.pair_count);
    for (size_t i = 0; i < g.pair_count; ++i) {
        out.put(g.pairs[i].expected);
        out.put(g.pairs[i].typed);
        out.put_signed(g.pairs[i].count);
    }
    out.put(g.problem_count);
    for (size_t i = 0; i < g.problem_count; ++i) {
        const tc_weak_problem &p = g.problems[i];
        const size_t len = std::strlen(p.text);
        out.put(p.id);
        out.put_signed(g.first[i].session);
        out.put_signed(g.first[i].seq);
        out.put(len);
        out.put_raw(p.text, len);
        out.put_signed(p.shown);
        out.put_signed(p.attempts);
        out.put_signed(p.misses);
    }
    for (int64_t k : g.kinds)
        out.put_signed(k);
    for (int64_t k : g.conversion_kinds)
        out.put_signed(k);
}

/* The period's whole days from the day totals, and the days its cutoffs
 * cut through from their events (tc::gather_period_days). */
int gather_days(sqlite3 *db, const tc::EventRange &period, int64_t current_unix,
                int64_t previous_unix, gather &g, bool conversions, tc::KanaTally *kana)
{
    return tc::gather_period_days(
        db, tc::DAY_WEAK, period, current_unix, previous_unix,
        [&](const void *blob, size_t size, bool current) {
            return add_day(g, blob, size, current, kana);
        },
        [&](const tc::EventRange *days, size_t count) -> int {
            tc::WeakEvents rows(db, conversions, tc::EVENTS_OF_DAY);
            if (!rows.ok())
                return TC_ERR_DATABASE;
            const bool with_conversions = conversions && rows.conversions();
            for (size_t i = 0; i < count; ++i) {
                const int st = scan(rows, days[i], g, with_conversions, kana);
                if (st != TC_OK)
                    return st;
            }
            return TC_OK;
        });
}

/* Characters by code point, ascending. */
int cmp_char(const void *a, const void *b)
{
    const uint32_t x = static_cast<const tc_weak_char *>(a)->ch;
    const uint32_t y = static_cast<const tc_weak_char *>(b)->ch;
    return x < y ? -1 : x > y ? 1 : 0;
}

/* Sorts the problems weakest first: 10 or more tries first, then higher
 * rate, more misses, smaller id (a total order: ids are unique), by keys
 * computed once per problem rather than once per comparison, since an
 * all-time report can hold hundreds of thousands. False when memory runs
 * out (the problems stay as they were). */
bool sort_weakest_first(tc_weak_problem *&problems, size_t n)
{
    /* Three unsigned words compared in turn: `first` holds "fewer than 10
     * tries" in its top bit and the rate below it, turned round so that a
     * higher rate is smaller (the bits of a rate of 0 or more order as its
     * values do; no tries, rate -1, comes after every rate); `misses` is
     * turned round the same way (its sign bit flipped, so that it orders as
     * the signed count does). */
    struct key {
        uint64_t first, misses, id;
        size_t index;
    };
    if (n < 2)
        return true;
    auto *keys = static_cast<key *>(tc::mem_malloc(n * sizeof(key)));
    auto *sorted = static_cast<tc_weak_problem *>(tc::mem_malloc(n * sizeof(tc_weak_problem)));
    if (keys == nullptr || sorted == nullptr) {
        tc::mem_free(keys);
        tc::mem_free(sorted);
        return false;
    }
    constexpr uint64_t kFewTries = uint64_t(1) << 63;
    for (size_t i = 0; i < n; ++i) {
        const tc_weak_problem &p = problems[i];
        const double rate = tc_weak_rate(p.attempts, p.misses);
        uint64_t bits = 0;
        std::memcpy(&bits, &rate, sizeof bits);
        const uint64_t lower = rate < 0 ? kFewTries - 1 : kFewTries - 2 - bits;
        keys[i] = key{(p.attempts >= TC_WEAK_MIN_TRIES ? 0 : kFewTries) | lower,
                      ~(uint64_t(p.misses) ^ kFewTries), p.id, i};
    }
    std::sort(keys, keys + n, [](const key &a, const key &b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.misses != b.misses)
            return a.misses < b.misses;
        return a.id < b.id;
    });
    for (size_t i = 0; i < n; ++i)
        sorted[i] = problems[keys[i].index];
    tc::mem_free(keys);
    tc::mem_free(problems);
    problems = sorted;
    return true;
}

bool sort_problems(gather &g)
{
    if (!sort_weakest_first(g.problems, g.problem_count))
        return false;
    if (g.problem_count >= 2)
        g.problem_cap = g.problem_count;
    /* `first` no longer follows the problems; nothing reads it after. */
    return true;
}

int analyze(tc_history *h, const char *set_id, const char *input_method, int32_t days,
            int64_t now_unix, tc_weak_report *out, int64_t *conversions,
            tc::KanaTally *kana = nullptr)
{
    sqlite3 *db = tc_history_db(h);
    char current[32] = "", previous[32] = "";
    if (days != 0) {
        Stmt q(db, kCutoffSql);
        if (!q)
            return TC_ERR_DATABASE;
        const int64_t span = static_cast<int64_t>(days) * 86400;
        q.integer(1, now_unix - span);
        q.integer(2, now_unix - 2 * span);
        if (q.step() != SQLITE_ROW)
            return TC_ERR_DATABASE;
        tc::copy_field(current, sizeof current,
                       reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
        tc::copy_field(previous, sizeof previous,
                       reinterpret_cast<const char *>(sqlite3_column_text(q, 1)));
    }

    if (tc::count_sessions(db, current, set_id, input_method, &out->sessions) != TC_OK)
        return TC_ERR_DATABASE;

    bool totals = false;
    int st = tc::day_totals_ready(h, &totals);
    if (st != TC_OK)
        return st;
    gather g;
    const tc::EventRange period{tc::EVENTS_OF_PERIOD, current, previous, set_id, input_method};
    const int64_t span = static_cast<int64_t>(days) * 86400;
    st = totals ? gather_days(db, period, now_unix - span, now_unix - 2 * span, g,
                              conversions != nullptr, kana)
                : scan_events(db, period, g, conversions != nullptr, kana);
    if (st != TC_OK)
        return st;
    out->attempts = g.attempts;
    out->misses = g.misses;
    for (int k = 0; k < TC_MISS_KINDS; ++k) {
        out->error_kinds[k] = g.kinds[k] + (conversions ? 0 : g.conversion_kinds[k]);
        if (conversions)
            *conversions += g.conversion_kinds[k];
    }

    /* The most frequent confusion per character; ties go to the smaller
     * typed code point. */
    for (size_t i = 0; i < g.pair_count; ++i) {
        const confusion &p = g.pairs[i];
        tc_weak_char &c = g.chars[p.char_index];
        if (p.count > c.confused_count || (p.count == c.confused_count && p.typed < c.confused)) {
            c.confused = p.typed;
            c.confused_count = p.count;
        }
    }

    if (g.char_count > 1)
        std::qsort(g.chars, g.char_count, sizeof(tc_weak_char), cmp_char);
    if (!sort_problems(g))
        return TC_ERR_MEMORY;
    assert_gather_ok(g);
    out->chars = g.chars;
    out->char_count = g.char_count;
    out->problems = g.problems;
    out->problem_count = g.problem_count;
    g.chars = nullptr;
    g.char_count = 0;
    g.problems = nullptr;
    g.problem_count = 0;
    return TC_OK;
}

/* Full-width ASCII forms and the ideographic space fold to ASCII. */
uint32_t fold_width(uint32_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        return c - 0xFEE0;
    if (c == 0x3000)
        return 0x20;
    return c;
}

inline bool ascii_letter(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline uint32_t fold_case(uint32_t c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

} // namespace

int tc::weak_session_totals(const tc_session *s, int64_t id, const char *input_method,
                            bool spellings, const tc_composition *compositions,
                            size_t composition_count, const void *old, size_t old_size, Bytes &out)
{
    gather g;
    KanaTally kana;
    int st = old != nullptr ? add_day(g, old, old_size, true, &kana) : TC_OK;
    if (st != TC_OK)
        return st;
    int64_t *misses = nullptr;
    size_t miss_count = 0, miss_cap = 0;
    for (size_t i = 0; i < composition_count; ++i) {
        if (compositions[i].miss_event < 0)
            continue;
        if (!ensure(misses, miss_cap, miss_count + 1)) {
            tc::mem_free(misses);
            return TC_ERR_MEMORY;
        }
        misses[miss_count++] = compositions[i].miss_event;
    }
    std::sort(misses, misses + miss_count);
    size_t n = 0;
    const tc_event *events = tc_session_events(s, &n);
    session_rows rows{s,      id,        spellings, input_method,
                      events, n,         0,         tc_session_mode(s) == TC_JUDGE_FREE,
                      misses, miss_count};
    st = scan_rows(rows, g, true, &kana);
    tc::mem_free(misses);
    if (st != TC_OK)
        return st;
    put_day(g, kana, out);
    return out.failed ? TC_ERR_MEMORY : TC_OK;
}

int tc::weak_day_totals(sqlite3 *db, const EventRange &range, const void *old, size_t old_size,
                        Bytes &out)
{
    gather g;
    KanaTally kana;
    int st = old != nullptr ? add_day(g, old, old_size, true, &kana) : TC_OK;
    if (st == TC_OK)
        st = scan_events(db, range, g, true, &kana);
    if (st != TC_OK)
        return st;
    put_day(g, kana, out);
    return out.failed ? TC_ERR_MEMORY : TC_OK;
}

extern "C" {

int tc_weak_analyze(tc_history *h, const char *set_id, int32_t days, int64_t now_unix,
                    tc_weak_report *out)
{
    return tc_weak_analyze_input(h, set_id, nullptr, days, now_unix, out);
}

int tc_weak_analyze_input(tc_history *h, const char *set_id, const char *input_method, int32_t days,
                          int64_t now_unix, tc_weak_report *out)
{
    if (h == nullptr || out == nullptr || days < 0)
        return TC_ERR_ARGUMENT;
    *out = tc_weak_report{};
    sqlite3 *db = tc_history_db(h);
    if (db == nullptr)
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck check{db}; /* invariant 3: every statement finalized */
    const int st = analyze(h, set_id, input_method, days, now_unix, out, nullptr);
    if (st != TC_OK)
        tc_weak_report_free(out);
    assert_report_ok(st, out);
    return st;
}

int tc_weak_analyze_conversions(tc_history *h, const char *set_id, const char *input_method,
                                int32_t days, int64_t now_unix, tc_weak_report *out,
                                int64_t *conversion_misses)
{
    if (h == nullptr || out == nullptr || conversion_misses == nullptr || days < 0)
        return TC_ERR_ARGUMENT;
    *out = tc_weak_report{};
    *conversion_misses = 0;
    sqlite3 *db = tc_history_db(h);
    if (db == nullptr)
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck statements{db}; /* invariant 3: every statement finalized */
    const int st = analyze(h, set_id, input_method, days, now_unix, out, conversion_misses);
    if (st != TC_OK) {
        tc_weak_report_free(out);
        *conversion_misses = 0;
    }
    assert_report_ok(st, out);
    return st;
}

int tc_weak_analyze_kana(tc_history *h, const char *set_id, const char *input_method, int32_t days,
                         int64_t now_unix, tc_weak_report *out, tc_weak_kana_report *kana)
{
    if (h == nullptr || out == nullptr || days < 0)
        return TC_ERR_ARGUMENT;
    *out = tc_weak_report{};
    if (kana != nullptr)
        *kana = tc_weak_kana_report{};
    sqlite3 *db = tc_history_db(h);
    if (db == nullptr)
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck statements{db}; /* invariant 3: every statement finalized */
    int st;
    {
        tc::KanaTally tally;
        st = analyze(h, set_id, input_method, days, now_unix, out, nullptr,
                     kana != nullptr ? &tally : nullptr);
        if (st == TC_OK && kana != nullptr)
            tally.take(kana);
    }
    if (st != TC_OK)
        tc_weak_report_free(out);
    assert_report_ok(st, out);
    return st;
}

void tc_weak_report_free(tc_weak_report *r)
{
    if (r == nullptr)
        return;
    for (uint64_t i = 0; i < r->problem_count; ++i)
        tc::mem_free(r->problems[i].text);
    tc::mem_free(r->problems);
    tc::mem_free(r->chars);
    *r = tc_weak_report{};
}

namespace
{

/* The index of the record with `id` in `order` (indexes sorted by id), or
 * SIZE_MAX. */
/* Whether older romaji sessions stored exercise `exercise` under the id of
 * `guide`, its guide spelling. */
bool stored_under_guide(const tc_problem &guide, const tc_problem &exercise)
{
    return guide.cp_count != 0 && guide.id != exercise.id && exercise.text != nullptr;
}

size_t find_by_id(const tc_weak_report &r, const uint64_t *order, uint64_t id)
{
    size_t lo = 0, hi = static_cast<size_t>(r.problem_count);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const uint64_t at = r.problems[order[mid]].id;
        if (at == id)
            return static_cast<size_t>(order[mid]);
        if (at < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return SIZE_MAX;
}

} // namespace

int tc_problem_ids_name_as_written(uint64_t *ids, size_t count, const tc_problemset *guides,
                                   const tc_problemset *set)
{
    if (guides == nullptr || set == nullptr || guides->count != set->count ||
        (ids == nullptr && count > 0))
        return TC_ERR_ARGUMENT;
    /* A session's exercises are few: a scan of the set per id costs less
     * than building an index. */
    for (size_t k = 0; k < count; ++k) {
        for (size_t e = 0; e < set->count; ++e) {
            if (ids[k] == guides->items[e].id &&
                stored_under_guide(guides->items[e], set->items[e])) {
                ids[k] = set->items[e].id;
                break;
            }
        }
    }
    return TC_OK;
}

int tc_weak_report_name_as_written(tc_weak_report *r, const tc_problemset *guides,
                                   const tc_problemset *set)
{
    if (r == nullptr || guides == nullptr || set == nullptr || guides->count != set->count)
        return TC_ERR_ARGUMENT;
    if (r->problem_count == 0)
        return TC_OK;
    const size_t n = static_cast<size_t>(r->problem_count);
    auto *order = static_cast<uint64_t *>(tc::mem_malloc(n * sizeof(uint64_t)));
    auto *merged = static_cast<bool *>(tc::mem_malloc(n * sizeof(bool)));
    int st = order != nullptr && merged != nullptr ? TC_OK : TC_ERR_MEMORY;
    if (st == TC_OK) {
        for (size_t i = 0; i < n; ++i) {
            order[i] = i;
            merged[i] = false;
        }
        /* Ids do not change while renaming: each renamed record takes an id
         * that no record holds (else it is merged into that record). */
        const tc_weak_problem *p = r->problems;
        std::sort(order, order + n, [p](uint64_t a, uint64_t b) { return p[a].id < p[b].id; });
    }
    for (size_t e = 0; st == TC_OK && e < set->count; ++e) {
        const tc_problem &guide = guides->items[e];
        const tc_problem &exercise = set->items[e];
        if (!stored_under_guide(guide, exercise))
            continue;
        const size_t from = find_by_id(*r, order, guide.id);
        if (from == SIZE_MAX || merged[from])
            continue;
        tc_weak_problem &old = r->problems[from];
        const size_t to = find_by_id(*r, order, exercise.id);
        if (to != SIZE_MAX && !merged[to]) {
            tc_weak_problem &own = r->problems[to];
            own.shown += old.shown;
            own.attempts += old.attempts;
            own.misses += old.misses;
            merged[from] = true;
            continue;
        }
        char *copy = copy_text(exercise.text, std::strlen(exercise.text));
        if (copy == nullptr) {
            st = TC_ERR_MEMORY;
            break;
        }
        tc::mem_free(old.text);
        old.text = copy;
        old.id = exercise.id;
        /* Keep `order` sorted by id: move the renamed index to its place. */
        size_t k = 0;
        while (order[k] != from)
            ++k;
        while (k > 0 && r->problems[order[k - 1]].id > old.id) {
            std::swap(order[k - 1], order[k]);
            --k;
        }
        while (k + 1 < n && r->problems[order[k + 1]].id < old.id) {
            std::swap(order[k + 1], order[k]);
            ++k;
        }
    }
    if (merged != nullptr) {
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i) {
            if (merged[i])
                tc::mem_free(r->problems[i].text);
            else
                r->problems[kept++] = r->problems[i];
        }
        r->problem_count = kept;
        if (!sort_weakest_first(r->problems, kept))
            st = TC_ERR_MEMORY;
    }
    tc::mem_free(order);
    tc::mem_free(merged);
    return st;
}

double tc_weak_rate(int64_t tries, int64_t misses)
{
    if (tries <= 0)
        return -1.0;
    return static_cast<double>(misses) * 100.0 / static_cast<double>(tries);
}

int tc_weak_level_of(int64_t tries, int64_t misses)
{
    if (tries < TC_WEAK_MIN_TRIES)
        return TC_LEVEL_NO_DATA;
    const double rate = tc_weak_rate(tries, misses);
    if (rate < TC_LEVEL_STRONG_BELOW)
        return TC_LEVEL_STRONG;
    if (rate < TC_LEVEL_PRACTICE_BELOW)
        return TC_LEVEL_PRACTICE;
    return TC_LEVEL_WEAK;
}

int tc_weak_classify(uint32_t expected, uint32_t typed, uint32_t prev, uint32_t next)
{
    if (ascii_letter(expected) && ascii_letter(typed) && fold_case(expected) == fold_case(typed))
        return TC_MISS_CASE;
    if (expected != typed && fold_width(expected) == fold_width(typed))
        return TC_MISS_WIDTH;
    if (next != 0 && typed == next)
        return TC_MISS_SKIPPED;
    if (prev != 0 && typed == prev)
        return TC_MISS_EXTRA;
    return TC_MISS_OTHER;
}

const tc_weak_char *tc_weak_find_char(const tc_weak_report *r, uint32_t cp)
{
    if (r == nullptr || r->chars == nullptr)
        return nullptr;
    uint64_t lo = 0, hi = r->char_count;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        const uint32_t c = r->chars[mid].ch;
        if (c == cp)
            return &r->chars[mid];
        if (c < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

} // extern "C"
