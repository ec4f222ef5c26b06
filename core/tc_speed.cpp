/* Speed analysis: the median interval to each expected character, to each
 * pair of consecutive characters, per finger and per key, over a period of
 * the recorded history and the period before; and the slowest pair of one
 * session.
 *
 * The analysis borrows the history's SQLite connection (tc_history_internal.h)
 * and reads `events` joined with `sessions` in one sequential pass ordered
 * by session and event sequence; a session's own events go through the same
 * per-event rules (`tracker`). Nothing is cached between calls.
 *
 * Medians need the intervals themselves. Each figure keeps its intervals in
 * a `sample`: the raw values (2 bytes each) while there are few, then a
 * histogram of 1 ms buckets below TC_SPEED_PAUSE_MS, so a sample never takes
 * more than about 20 KB and memory is bounded by the number of distinct
 * characters, pairs and keys, not by the number of events. Both forms give
 * the exact median of integer milliseconds.
 *
 * Invariants within one call:
 *   1. Every used slot of an id table (tc_table_internal.h) maps to a valid
 *      index of its array.
 *   2. A sample is raw (`hist` null, `count` <= `cap` values in `raw`) or a
 *      histogram (`raw` null, `count` = the sum of its buckets).
 *   3. On any failure everything gathered is freed and the report is zero;
 *      on success the report owns its three arrays and every statement has
 *      been finalized.
 * Debug builds check 1 and 2 (assert_gather_ok) and 3 when an analysis
 * returns.
 */
#include "tc_speed.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "tc_alloc.h"
#include "tc_events_internal.h"
#include "tc_history_internal.h"
#include "tc_message.h"
#include "tc_speed_internal.h"
#include "tc_table_internal.h"
#include "tc_weak_internal.h"

namespace
{

/* ---- samples of intervals ---------------------------------------------- */

/* Raw values are kept up to this many (16 KB), then a histogram (20 KB). */
constexpr size_t kRawMax = 8192;

struct sample {
    uint16_t *raw = nullptr;  /* the intervals while few (raw form) */
    uint32_t *hist = nullptr; /* count per millisecond, 0 to PAUSE - 1 */
    size_t count = 0;         /* intervals added */
    size_t cap = 0;           /* capacity of `raw` */
};

void release(sample &s)
{
    tc::mem_free(s.raw);
    tc::mem_free(s.hist);
    s = sample{};
}

bool to_histogram(sample &s)
{
    auto *hist = static_cast<uint32_t *>(tc::mem_calloc(TC_SPEED_PAUSE_MS, sizeof(uint32_t)));
    if (hist == nullptr)
        return false;
    for (size_t i = 0; i < s.count; ++i)
        hist[s.raw[i]]++;
    tc::mem_free(s.raw);
    s.raw = nullptr;
    s.cap = 0;
    s.hist = hist;
    return true;
}

/* Adds one interval (1 to PAUSE - 1 ms). */
bool add(sample &s, uint32_t ms)
{
    if (s.hist == nullptr && s.count == kRawMax && !to_histogram(s))
        return false;
    if (s.hist != nullptr) {
        s.hist[ms]++;
    } else {
        if (!tc::grow(s.raw, s.cap, s.count + 1, 16))
            return false;
        s.raw[s.count] = static_cast<uint16_t>(ms);
    }
    s.count++;
    return true;
}

/* Adds `n` intervals of `ms` (1 to PAUSE - 1 ms). */
bool add_n(sample &s, uint32_t ms, uint64_t n)
{
    if (s.hist == nullptr && s.count + n > kRawMax && !to_histogram(s))
        return false;
    if (s.hist != nullptr) {
        s.hist[ms] += uint32_t(n);
        s.count += n;
        return true;
    }
    for (; n > 0; --n) {
        if (!add(s, ms))
            return false;
    }
    return true;
}

/* The value at rank k (from 0) of a histogram. */
uint32_t hist_rank(const uint32_t *hist, size_t k)
{
    size_t seen = 0;
    for (uint32_t ms = 0; ms < TC_SPEED_PAUSE_MS; ++ms) {
        seen += hist[ms];
        if (seen > k)
            return ms;
    }
    return TC_SPEED_PAUSE_MS - 1;
}

/* The median of a sample with at least one interval; reorders raw values. */
double middle(sample &s)
{
    const size_t hi = s.count / 2, lo = (s.count - 1) / 2;
    if (s.hist != nullptr)
        return (double(hist_rank(s.hist, lo)) + double(hist_rank(s.hist, hi))) / 2.0;
    std::nth_element(s.raw, s.raw + hi, s.raw + s.count);
    const uint16_t upper = s.raw[hi];
    const uint16_t lower = lo == hi ? upper : *std::max_element(s.raw, s.raw + hi);
    return (double(lower) + double(upper)) / 2.0;
}

/* The median, or -1.0 below the minimum of intervals. */
double median(sample &s)
{
    return s.count < TC_SPEED_MIN_INTERVALS ? -1.0 : middle(s);
}

/* ---- figures being gathered -------------------------------------------- */

/* Tries, misses and intervals of one figure in both periods. */
struct figure {
    int64_t attempts = 0, misses = 0, prev_attempts = 0, prev_misses = 0;
    sample cur, prev;
};

void release(figure &f)
{
    release(f.cur);
    release(f.prev);
}

tc_speed_stat finish(figure &f)
{
    tc_speed_stat st{};
    st.attempts = f.attempts;
    st.misses = f.misses;
    st.intervals = int64_t(f.cur.count);
    st.median_ms = median(f.cur);
    st.prev_attempts = f.prev_attempts;
    st.prev_misses = f.prev_misses;
    st.prev_intervals = int64_t(f.prev.count);
    st.prev_median_ms = median(f.prev);
    return st;
}

void count_try(figure &f, bool current, bool correct)
{
    if (current) {
        f.attempts++;
        f.misses += correct ? 0 : 1;
    } else {
        f.prev_attempts++;
        f.prev_misses += correct ? 0 : 1;
    }
}

bool count_interval(figure &f, bool current, uint32_t ms)
{
    return add(current ? f.cur : f.prev, ms);
}

/* A character or a pair with its figure; `key` is the layout's key index
 * of a character, -1 when the layout has none (or for pairs). */
struct entry {
    uint32_t prev, ch;
    int64_t key;
    figure fig;
    /* For a character: the pair that last ended on it, as the character
     * before it and 1 + its index among the pairs (0 for none yet). */
    uint32_t last_pair_prev = 0;
    size_t last_pair = 0;
};

/* A table of keys (tc_table_internal.h) to indexes of `items`, which grows
 * beside it. */
struct entries {
    tc::id_table ids;
    entry *items = nullptr;
    size_t count = 0, cap = 0;

    entries() = default;
    entries(const entries &) = delete;
    entries &operator=(const entries &) = delete;
    ~entries()
    {
        for (size_t i = 0; i < count; ++i)
            release(items[i].fig);
        tc::mem_free(items);
    }
};

/* The entry of (prev, ch), created on first sight; null when memory runs
 * out. A new character is looked up on `kb`. */
entry *find(entries &t, uint32_t prev, uint32_t ch, const tc_keyboard *kb)
{
    const uint64_t key = (uint64_t(prev) << 32) | ch;
    tc::id_slot *s = tc::table_slot(t.ids, key);
    if (s == nullptr)
        return nullptr;
    if (s->used())
        return &t.items[s->value()];
    if (!tc::grow(t.items, t.cap, t.count + 1, 64))
        return nullptr;
    entry &e = t.items[t.count];
    e = entry{prev, ch, -1, figure{}, 0, 0};
    uint64_t k = 0;
    if (prev == 0 && kb != nullptr && tc_keyboard_lookup(kb, ch, &k, nullptr) && k < kb->count)
        e.key = int64_t(k);
    tc::table_put(t.ids, s, key, t.count);
    return &t.items[t.count++];
}

/* ---- the per-event rules: tc::tracker and tc::judge (tc_speed_internal.h) */

using tc::begin;
using tc::judge;
using tc::tracker;
using tc::verdict;

/* A session's own input. */
struct event_row {
    const tc_event &e;
    bool backspace() const { return e.kind == TC_EVENT_BACKSPACE; }
    bool correct() const { return e.correct != 0; }
    uint32_t expected() const { return e.expected; }
    uint32_t t_ms() const { return e.t_ms; }
    uint32_t pos() const { return e.pos; }
    uint32_t actual() const { return e.actual; }
};

/* ---- the analysis ------------------------------------------------------ */

/* Characters below this have their index among the characters kept in a
 * plain array beside the table, so most inputs need no hash lookup. */
constexpr uint32_t kDirectChars = 256;

/* A kana (tc_speed_kana) packed into 32 bits: every kana is below 0x10000. */
uint32_t pack_kana(const uint32_t unit[2])
{
    return unit[0] << 16 | unit[1];
}

void unpack_kana(uint32_t packed, uint32_t unit[2])
{
    unit[0] = packed >> 16;
    unit[1] = packed & 0xFFFF;
}

/* The kana being typed in the current presentation (tc_speed.h's rules):
 * its packed kana (0: the keys belong to no kana) and the index where it
 * starts in the presentation, whether every key so far was an interval,
 * and the sum of those intervals. */
struct kana_clock {
    uint32_t unit = 0, before = 0; /* `before`: the kana typed just before */
    size_t start = SIZE_MAX;
    bool clean = false, after_backspace = false, current = false;
    uint32_t ms = 0;
};

struct gather {
    entries chars, pairs;
    /* The kana (entries of prev 0, ch the packed kana) and kana pairs (prev
     * and ch packed), gathered when `tally` is set. */
    entries kana, kana_pairs;
    tc::KanaTally *tally = nullptr;
    kana_clock clock;
    size_t direct[kDirectChars] = {}; /* 1 + index into `chars`, 0 if unseen */
    figure fingers[TC_SPEED_FINGERS];
    figure *keys = nullptr; /* one per key of the layout */
    size_t key_count = 0;
    sample all; /* every interval of the current period */
    tracker track;

    gather() = default;
    gather(const gather &) = delete;
    gather &operator=(const gather &) = delete;
    ~gather()
    {
        for (figure &f : fingers)
            release(f);
        for (size_t i = 0; i < key_count; ++i)
            release(keys[i]);
        tc::mem_free(keys);
        release(all);
    }
};

/* Invariants 1 and 2, checked in debug builds whenever an analysis ends. */
#ifndef NDEBUG
void assert_sample_ok(const sample &s)
{
    if (s.hist == nullptr) {
        assert(s.count <= s.cap && (s.cap == 0 || s.raw != nullptr));
        return;
    }
    assert(s.raw == nullptr);
    size_t sum = 0;
    for (uint32_t ms = 0; ms < TC_SPEED_PAUSE_MS; ++ms)
        sum += s.hist[ms];
    assert(sum == s.count);
}

void assert_entries_ok(const entries &t)
{
    tc::assert_table_ok(t.ids, t.count);
    assert(t.count <= t.cap);
    for (size_t i = 0; i < t.count; ++i) {
        assert_sample_ok(t.items[i].fig.cur);
        assert_sample_ok(t.items[i].fig.prev);
    }
}

void assert_gather_ok(const gather &g)
{
    assert_entries_ok(g.chars);
    assert_entries_ok(g.pairs);
    assert_entries_ok(g.kana);
    assert_entries_ok(g.kana_pairs);
    for (uint32_t c = 0; c < kDirectChars; ++c)
        assert(g.direct[c] <= g.chars.count);
    for (const figure &f : g.fingers)
        assert_sample_ok(f.cur);
    for (size_t i = 0; i < g.key_count; ++i)
        assert_sample_ok(g.keys[i].cur);
    assert_sample_ok(g.all);
}
#else
inline void assert_gather_ok(const gather &) {}
#endif

/* Runs assert_gather_ok when the analysis that owns `g` returns. */
struct gather_check {
    const gather &g;
    ~gather_check() { assert_gather_ok(g); }
};

/* Counts one judged input into its character and pair; keys, fingers and
 * the overall figure are gathered from the characters afterwards (merge_up),
 * which keeps the work per input to two lookups. */
bool count(gather &g, const tc_keyboard *kb, uint32_t expected, bool correct, const verdict &v,
           bool current)
{
    if (!v.counted)
        return true;
    entry *c;
    if (expected < kDirectChars && g.direct[expected] != 0) {
        c = &g.chars.items[g.direct[expected] - 1];
    } else {
        c = find(g.chars, 0, expected, kb);
        if (c == nullptr)
            return false;
        if (expected < kDirectChars)
            g.direct[expected] = size_t(c - g.chars.items) + 1;
    }
    count_try(c->fig, current, correct);
    if (!v.interval)
        return true;
    if (!count_interval(c->fig, current, v.ms))
        return false;
    entry *p;
    if (c->last_pair != 0 && c->last_pair_prev == v.prev) {
        p = &g.pairs.items[c->last_pair - 1];
    } else {
        p = find(g.pairs, v.prev, expected, nullptr);
        if (p == nullptr)
            return false;
        /* `c` stays valid: only the pairs' array can have moved. */
        c->last_pair_prev = v.prev;
        c->last_pair = size_t(p - g.pairs.items) + 1;
    }
    return count_interval(p->fig, current, v.ms);
}

/* Ends the kana in progress: its time into the kana and its pair when
 * every key of it was an interval. */
bool flush_kana(gather &g)
{
    kana_clock &k = g.clock;
    if (k.unit == 0 || !k.clean || k.ms == 0 || k.ms >= TC_SPEED_PAUSE_MS)
        return true;
    entry *e = find(g.kana, 0, k.unit, nullptr);
    if (e == nullptr || !count_interval(e->fig, k.current, k.ms))
        return false;
    if (k.before == 0)
        return true;
    entry *p = find(g.kana_pairs, k.before, k.unit, nullptr);
    return p != nullptr && count_interval(p->fig, k.current, k.ms);
}

/* A new presentation: the kana in progress ends. */
bool begin_kana(gather &g)
{
    const bool ok = flush_kana(g);
    g.clock = kana_clock{};
    return ok;
}

/* One input of a presentation that the tally began, after judge() gave
 * its verdict: which kana it counts on, and the time of that kana. */
template <typename Row> bool count_kana(gather &g, const Row &in, const verdict &v, bool current)
{
    kana_clock &k = g.clock;
    if (in.backspace()) {
        g.tally->backspace();
        k.clean = false;
        k.after_backspace = true;
        return true;
    }
    const bool correct = in.correct();
    uint32_t unit[2];
    size_t start = SIZE_MAX;
    if (!g.tally->key(in.actual(), in.pos(), correct, unit, &start))
        return false;
    const uint32_t packed = unit[0] == 0 ? 0 : pack_kana(unit);
    if (packed != k.unit || start != k.start) {
        if (!flush_kana(g))
            return false;
        k.before = k.unit;
        k.unit = packed;
        k.start = start;
        k.clean = !k.after_backspace;
        k.current = current;
        k.ms = 0;
    }
    k.after_backspace = false;
    if (packed == 0)
        return true;
    if (v.counted) {
        entry *e = find(g.kana, 0, packed, nullptr);
        if (e == nullptr)
            return false;
        count_try(e->fig, current, correct);
    }
    if (v.counted && correct && v.interval)
        k.ms += v.ms;
    else
        k.clean = false;
    return true;
}

/* Adds the intervals of `src` to `dst`. */
bool merge(sample &dst, const sample &src)
{
    if (src.hist != nullptr) {
        if (dst.hist == nullptr && !to_histogram(dst))
            return false;
        for (uint32_t ms = 0; ms < TC_SPEED_PAUSE_MS; ++ms)
            dst.hist[ms] += src.hist[ms];
        dst.count += src.count;
        return true;
    }
    for (size_t i = 0; i < src.count; ++i) {
        if (!add(dst, src.raw[i]))
            return false;
    }
    return true;
}

bool merge(figure &dst, const figure &src)
{
    dst.attempts += src.attempts;
    dst.misses += src.misses;
    dst.prev_attempts += src.prev_attempts;
    dst.prev_misses += src.prev_misses;
    return merge(dst.cur, src.cur) && merge(dst.prev, src.prev);
}

/* The characters' figures into their keys, the keys' into their fingers,
 * and every current interval into the overall sample. */
bool merge_up(gather &g, const tc_keyboard *kb)
{
    for (size_t i = 0; i < g.chars.count; ++i) {
        const entry &c = g.chars.items[i];
        if (c.key >= 0 && !merge(g.keys[c.key], c.fig))
            return false;
        if (!merge(g.all, c.fig.cur))
            return false;
    }
    for (size_t k = 0; k < g.key_count; ++k) {
        const unsigned finger = std::min<unsigned>(kb->keys[k].finger, TC_SPEED_FINGERS - 1);
        if (!merge(g.fingers[finger], g.keys[k]))
            return false;
    }
    return true;
}

/* The columns of the event statement, tc::kSpeedEventsSql. */
enum {
    COL_SESSION,
    COL_PROBLEM_SEQ,
    COL_JUDGED, /* expected << 2 | backspace << 1 | correct */
    COL_T_MS,
    COL_POS,
    COL_ACTUAL,
    COL_JUDGE,
    COL_CURRENT,
    COL_INPUT /* kSpeedKanaEventsSqlOf only */
};

uint32_t column_u32(sqlite3_stmt *q, int col)
{
    return static_cast<uint32_t>(sqlite3_column_int64(q, col));
}

/* The current row of the event statement. The three fields every rule
 * needs come packed in one column. */
struct stmt_row {
    sqlite3_stmt *q;
    int64_t judged;
    bool backspace() const { return (judged >> 1 & 1) != 0; }
    bool correct() const { return (judged & 1) != 0; }
    uint32_t expected() const { return static_cast<uint32_t>(judged >> 2); }
    uint32_t t_ms() const { return column_u32(q, COL_T_MS); }
    uint32_t pos() const { return column_u32(q, COL_POS); }
    uint32_t actual() const { return column_u32(q, COL_ACTUAL); }
};

/* The statements of an event scan: the events of the range's kind, and
 * with the kana the exercise of each presentation (kWeakProblemSql's
 * columns, whose last holds its kana). */
struct scan_statements {
    tc::Stmt events, problems;
    /* `problems` is prepared only with the kana, and not when the schema
     * cannot be read (spelling_columns -1). */
    scan_statements(sqlite3 *db, tc::EventsOf of, bool kana)
        : events(db, (kana ? tc::kSpeedKanaEventsSqlOf : tc::kSpeedEventsSqlOf)[of]),
          problems(db, problem_sql(db, kana))
    {
    }
    bool ok(bool kana) const { return events && (!kana || problems); }

    static const char *problem_sql(sqlite3 *db, bool kana)
    {
        if (!kana)
            return "";
        const int spellings = tc::spelling_columns(db);
        return spellings < 0 ? "" : spellings == 0 ? tc::kWeakProblemOlderSql : tc::kWeakProblemSql;
    }
};

/* Begins the tally's presentation of the current event row: the session's
 * input method, and the kana its exercise stores. */
int begin_tally(gather &g, scan_statements &st, int64_t session, int64_t seq, bool keep)
{
    const auto *input = reinterpret_cast<const char *>(sqlite3_column_text(st.events, COL_INPUT));
    const tc::KanaTally::Input how = tc::KanaTally::input_of(input);
    const char *stored = nullptr;
    size_t bytes = 0;
    if (how != tc::KanaTally::OTHER) {
        sqlite3_reset(st.problems);
        st.problems.integer(1, session);
        st.problems.integer(2, seq);
        const int rc = st.problems.step();
        if (rc == SQLITE_ROW) {
            stored = reinterpret_cast<const char *>(sqlite3_column_text(st.problems, 3));
            bytes = stored == nullptr ? 0 : size_t(sqlite3_column_bytes(st.problems, 3));
        } else if (rc != SQLITE_DONE) {
            return TC_ERR_DATABASE;
        }
    }
    return g.tally->begin(how, stored, bytes, keep) ? TC_OK : TC_ERR_MEMORY;
}

/* The event scan of `range`, with its statements prepared for the
 * range's kind (and the kana when `g.tally` is set). */
int scan(scan_statements &st, const tc::EventRange &range, const tc_keyboard *kb, gather &g)
{
    tc::Stmt &q = st.events;
    if (!st.ok(g.tally != nullptr) || !tc::bind_range(q, range))
        return TC_ERR_DATABASE;

    bool first = true, in_current = false;
    int64_t session = 0, seq = 0;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        const int64_t row_session = sqlite3_column_int64(q, COL_SESSION);
        const int64_t row_seq = sqlite3_column_int64(q, COL_PROBLEM_SEQ);
        if (first || row_session != session || row_seq != seq) {
            first = false;
            session = row_session;
            seq = row_seq;
            const bool keep = tc::keeps_errors(sqlite3_column_text(q, COL_JUDGE));
            begin(g.track, keep);
            in_current = sqlite3_column_int(q, COL_CURRENT) != 0;
            if (g.tally != nullptr) {
                if (!begin_kana(g))
                    return TC_ERR_MEMORY;
                const int st_kana = begin_tally(g, st, session, seq, keep);
                if (st_kana != TC_OK)
                    return st_kana;
            }
        }
        const stmt_row row{q, sqlite3_column_int64(q, COL_JUDGED)};
        verdict v;
        if (!judge(g.track, row, v) || !count(g, kb, row.expected(), row.correct(), v, in_current))
            return TC_ERR_MEMORY;
        if (g.tally != nullptr && !count_kana(g, row, v, in_current))
            return TC_ERR_MEMORY;
    }
    if (rc != SQLITE_DONE)
        return TC_ERR_DATABASE;
    return g.tally == nullptr || begin_kana(g) ? TC_OK : TC_ERR_MEMORY;
}

int scan_events(sqlite3 *db, const tc::EventRange &range, const tc_keyboard *kb, gather &g)
{
    scan_statements st(db, range.of, g.tally != nullptr);
    return scan(st, range, kb, g);
}

/* ---- day totals (tc_day_totals_internal.h) ------------------------------ */

/* The blob's first number: its form (a new form takes a new table name,
 * tc_day_totals_internal.h). Form 2 added the kana and kana pairs. */
constexpr uint64_t kDayForm = 2;

/* The character entry of `ch`, through the plain array for small ones. */
entry *char_entry(gather &g, uint32_t ch, const tc_keyboard *kb)
{
    if (ch < kDirectChars && g.direct[ch] != 0)
        return &g.chars.items[g.direct[ch] - 1];
    entry *c = find(g.chars, 0, ch, kb);
    if (c != nullptr && ch < kDirectChars)
        g.direct[ch] = size_t(c - g.chars.items) + 1;
    return c;
}

/* Reads one sample written by put_sample into `s`. */
int add_sample(tc::BytesReader &in, sample &s)
{
    uint32_t ms = 0;
    for (uint64_t n = in.get(); n > 0 && !in.bad; --n) {
        const uint64_t step = in.get(), count = in.get();
        if (step == 0 || step >= TC_SPEED_PAUSE_MS - ms || count == 0) {
            in.bad = true;
            break;
        }
        ms += uint32_t(step);
        if (!add_n(s, ms, count))
            return TC_ERR_MEMORY;
    }
    return in.bad ? TC_ERR_DATABASE : TC_OK;
}

/* Adds one day-totals blob to `g` as of the current period or the
 * previous one. */
int add_day(gather &g, const void *blob, size_t size, bool current, const tc_keyboard *kb)
{
    tc::BytesReader in(blob, size);
    if (in.get() != kDayForm)
        return TC_ERR_DATABASE;
    for (uint64_t n = in.get(); n > 0 && !in.bad; --n) {
        const uint32_t ch = uint32_t(in.get());
        const int64_t attempts = in.get_signed(), misses = in.get_signed();
        entry *c = char_entry(g, ch, kb);
        if (c == nullptr)
            return TC_ERR_MEMORY;
        figure &f = c->fig;
        (current ? f.attempts : f.prev_attempts) += attempts;
        (current ? f.misses : f.prev_misses) += misses;
        const int st = add_sample(in, current ? f.cur : f.prev);
        if (st != TC_OK)
            return st;
    }
    for (entries *t : {&g.pairs, &g.kana, &g.kana_pairs}) {
        for (uint64_t n = in.get(); n > 0 && !in.bad; --n) {
            const uint32_t prev = uint32_t(in.get()), ch = uint32_t(in.get());
            entry *p = find(*t, prev, ch, nullptr);
            if (p == nullptr)
                return TC_ERR_MEMORY;
            figure &f = p->fig;
            if (t == &g.kana) {
                const int64_t attempts = in.get_signed(), misses = in.get_signed();
                (current ? f.attempts : f.prev_attempts) += attempts;
                (current ? f.misses : f.prev_misses) += misses;
            }
            const int st = add_sample(in, current ? f.cur : f.prev);
            if (st != TC_OK)
                return st;
        }
    }
    return in.done() ? TC_OK : TC_ERR_DATABASE;
}

/* Writes a sample as its distinct values, ascending, each as the step from
 * the one before and its count; reorders raw values. */
void put_sample(sample &s, tc::Bytes &out)
{
    uint32_t last = 0;
    if (s.hist != nullptr) {
        uint64_t distinct = 0;
        for (uint32_t ms = 0; ms < TC_SPEED_PAUSE_MS; ++ms)
            distinct += s.hist[ms] != 0 ? 1 : 0;
        out.put(distinct);
        for (uint32_t ms = 0; ms < TC_SPEED_PAUSE_MS; ++ms) {
            if (s.hist[ms] != 0) {
                out.put(ms - last);
                out.put(s.hist[ms]);
                last = ms;
            }
        }
        return;
    }
    std::sort(s.raw, s.raw + s.count);
    uint64_t distinct = 0;
    for (size_t i = 0; i < s.count; ++i)
        distinct += i == 0 || s.raw[i] != s.raw[i - 1] ? 1 : 0;
    out.put(distinct);
    for (size_t i = 0; i < s.count;) {
        size_t j = i;
        while (j < s.count && s.raw[j] == s.raw[i])
            ++j;
        out.put(s.raw[i] - last);
        out.put(j - i);
        last = s.raw[i];
        i = j;
    }
}

/* Writes what `g` gathered, all of the current period, as a blob that
 * add_day reads. */
void put_day(gather &g, tc::Bytes &out)
{
    out.put(kDayForm);
    out.put(g.chars.count);
    for (size_t i = 0; i < g.chars.count; ++i) {
        entry &c = g.chars.items[i];
        out.put(c.ch);
        out.put_signed(c.fig.attempts);
        out.put_signed(c.fig.misses);
        put_sample(c.fig.cur, out);
    }
    for (entries *t : {&g.pairs, &g.kana, &g.kana_pairs}) {
        out.put(t->count);
        for (size_t i = 0; i < t->count; ++i) {
            entry &p = t->items[i];
            out.put(p.prev);
            out.put(p.ch);
            if (t == &g.kana) {
                out.put_signed(p.fig.attempts);
                out.put_signed(p.fig.misses);
            }
            put_sample(p.fig.cur, out);
        }
    }
}

/* The period's whole days from the day totals, and the days its cutoffs
 * cut through from their events (tc::gather_period_days). */
int gather_days(sqlite3 *db, const tc::EventRange &period, int64_t current_unix,
                int64_t previous_unix, const tc_keyboard *kb, gather &g)
{
    return tc::gather_period_days(
        db, tc::DAY_SPEED, period, current_unix, previous_unix,
        [&](const void *blob, size_t size, bool current) {
            return add_day(g, blob, size, current, kb);
        },
        [&](const tc::EventRange *days, size_t count) -> int {
            scan_statements q(db, tc::EVENTS_OF_DAY, g.tally != nullptr);
            if (!q.ok(g.tally != nullptr))
                return TC_ERR_DATABASE;
            for (size_t i = 0; i < count; ++i) {
                const int st = scan(q, days[i], kb, g);
                if (st != TC_OK)
                    return st;
            }
            return TC_OK;
        });
}

/* Slowest first among items with a median; then more intervals; then the
 * smaller (prev, ch). */
bool slower(const tc_speed_item &a, const tc_speed_item &b)
{
    if (a.stat.median_ms != b.stat.median_ms)
        return a.stat.median_ms > b.stat.median_ms;
    if (a.stat.intervals != b.stat.intervals)
        return a.stat.intervals > b.stat.intervals;
    if (a.prev != b.prev)
        return a.prev < b.prev;
    return a.ch < b.ch;
}

/* The slowest of `pairs` with at least `min_intervals` current intervals
 * (and one at least) into `out`, without a previous period; false when
 * none has that many, `out` then zeroed. */
bool slowest_pair_of(entries &pairs, int64_t min_intervals, tc_speed_item *out)
{
    bool found = false;
    for (size_t i = 0; i < pairs.count; ++i) {
        entry &p = pairs.items[i];
        if (int64_t(p.fig.cur.count) < min_intervals || p.fig.cur.count == 0)
            continue;
        tc_speed_item item{p.prev, p.ch, {}};
        item.stat.intervals = int64_t(p.fig.cur.count);
        item.stat.median_ms = middle(p.fig.cur);
        item.stat.prev_median_ms = -1.0;
        if (!found || slower(item, *out)) {
            *out = item;
            found = true;
        }
    }
    if (!found)
        *out = tc_speed_item{};
    return found;
}

/* The `keep` slowest entries with a current interval, sorted; the array
 * is the caller's (null with a count of 0 when there is none). */
int slowest(entries &t, size_t keep, tc_speed_item *&out, uint64_t &out_count)
{
    size_t n = 0;
    for (size_t i = 0; i < t.count; ++i)
        n += t.items[i].fig.cur.count > 0 ? 1 : 0;
    out = nullptr;
    out_count = 0;
    if (n == 0)
        return TC_OK;
    auto *all = static_cast<tc_speed_item *>(tc::mem_malloc(n * sizeof(tc_speed_item)));
    if (all == nullptr)
        return TC_ERR_MEMORY;
    size_t k = 0;
    for (size_t i = 0; i < t.count; ++i) {
        entry &e = t.items[i];
        if (e.fig.cur.count > 0)
            all[k++] = tc_speed_item{e.prev, e.ch, finish(e.fig)};
    }
    const size_t kept = std::min(n, keep);
    std::partial_sort(all, all + kept, all + n, slower);
    out = all;
    out_count = kept;
    return TC_OK;
}

/* The kana report's arrays from the slowest kana and kana pairs. */
int slowest_kana(entries &t, tc_speed_kana *&out, uint64_t &out_count)
{
    tc_speed_item *items = nullptr;
    uint64_t n = 0;
    const int st = slowest(t, TC_SPEED_KEEP, items, n);
    out = nullptr;
    out_count = 0;
    if (st != TC_OK || n == 0) {
        tc::mem_free(items);
        return st;
    }
    out = static_cast<tc_speed_kana *>(tc::mem_malloc(size_t(n) * sizeof(tc_speed_kana)));
    if (out == nullptr) {
        tc::mem_free(items);
        return TC_ERR_MEMORY;
    }
    for (uint64_t i = 0; i < n; ++i) {
        out[i] = tc_speed_kana{};
        if (items[i].prev != 0)
            unpack_kana(items[i].prev, out[i].prev);
        unpack_kana(items[i].ch, out[i].kana);
        out[i].stat = items[i].stat;
    }
    out_count = n;
    tc::mem_free(items);
    return TC_OK;
}

/* The kana report from what `g` gathered. */
int finish_kana(gather &g, tc_speed_kana_report *out)
{
    sample all;
    int st = TC_OK;
    for (size_t i = 0; i < g.kana.count && st == TC_OK; ++i)
        st = merge(all, g.kana.items[i].fig.cur) ? TC_OK : TC_ERR_MEMORY;
    if (st == TC_OK)
        st = slowest_kana(g.kana, out->kana, out->kana_count);
    if (st == TC_OK)
        st = slowest_kana(g.kana_pairs, out->pairs, out->pair_count);
    out->intervals = int64_t(all.count);
    out->median_ms = median(all);
    release(all);
    return st;
}

int analyze(tc_history *h, const char *set_id, const char *input_method, int32_t days,
            int64_t now_unix, const tc_keyboard *kb, tc_speed_report *out,
            tc_speed_kana_report *kana = nullptr)
{
    sqlite3 *db = tc_history_db(h);
    char current[32] = "", previous[32] = "";
    const int64_t span = int64_t(days) * 86400;
    if (days != 0) {
        tc::format_utc(now_unix - span, current);
        tc::format_utc(now_unix - 2 * span, previous);
    }
    if (tc::count_sessions(db, current, set_id, input_method, &out->sessions) != TC_OK)
        return TC_ERR_DATABASE;

    gather g;
    gather_check check{g};
    tc::KanaTally tally;
    if (kana != nullptr)
        g.tally = &tally;
    if (kb != nullptr && kb->count > 0) {
        g.keys = static_cast<figure *>(tc::mem_calloc(size_t(kb->count), sizeof(figure)));
        if (g.keys == nullptr)
            return TC_ERR_MEMORY;
        g.key_count = size_t(kb->count);
    }
    bool totals = false;
    int st = tc::day_totals_ready(h, &totals);
    if (st != TC_OK)
        return st;
    const tc::EventRange period{tc::EVENTS_OF_PERIOD, current, previous, set_id, input_method};
    st = totals ? gather_days(db, period, now_unix - span, now_unix - 2 * span, kb, g)
                : scan_events(db, period, kb, g);
    if (st == TC_OK && !merge_up(g, kb))
        st = TC_ERR_MEMORY;
    if (st == TC_OK)
        st = slowest(g.chars, TC_SPEED_KEEP, out->chars, out->char_count);
    if (st == TC_OK)
        st = slowest(g.pairs, TC_SPEED_KEEP, out->pairs, out->pair_count);
    if (st == TC_OK && g.key_count > 0) {
        out->keys =
            static_cast<tc_speed_stat *>(tc::mem_malloc(g.key_count * sizeof(tc_speed_stat)));
        if (out->keys == nullptr)
            return TC_ERR_MEMORY;
        out->key_count = g.key_count;
        for (size_t i = 0; i < g.key_count; ++i)
            out->keys[i] = finish(g.keys[i]);
    }
    if (st != TC_OK)
        return st;
    for (int f = 0; f < TC_SPEED_FINGERS; ++f)
        out->fingers[f] = finish(g.fingers[f]);
    for (size_t i = 0; i < g.chars.count; ++i) {
        out->attempts += g.chars.items[i].fig.attempts;
        out->misses += g.chars.items[i].fig.misses;
    }
    out->intervals = int64_t(g.all.count);
    out->median_ms = median(g.all);
    return kana != nullptr ? finish_kana(g, kana) : TC_OK;
}

} // namespace

namespace
{

/* The events of session `s` (typed with `input_method`, its exercises'
 * kana as a save with `spellings` stores them) into `g`, all of the
 * current period, with the kana into `tally`: the loop of scan() over the
 * session's own events. */
int gather_session(gather &g, tc::KanaTally &tally, const tc_session *s, const char *input_method,
                   bool spellings)
{
    g.tally = &tally;
    const tc::KanaTally::Input how = tc::KanaTally::input_of(input_method);
    size_t n = 0;
    const tc_event *events = tc_session_events(s, &n);
    bool first = true;
    uint32_t seq = 0;
    for (size_t i = 0; i < n; ++i) {
        const tc_event &e = events[i];
        if (first || e.problem_seq != seq) {
            first = false;
            seq = e.problem_seq;
            const bool keep = tc_session_mode(s) == TC_JUDGE_FREE;
            begin(g.track, keep);
            const char *stored =
                how == tc::KanaTally::OTHER ? nullptr : tc::session_kana_text(s, seq, spellings);
            if (!begin_kana(g) ||
                !tally.begin(how, stored, stored == nullptr ? 0 : std::strlen(stored), keep))
                return TC_ERR_MEMORY;
        }
        verdict v;
        const event_row row{e};
        if (!judge(g.track, row, v) || !count(g, nullptr, row.expected(), row.correct(), v, true) ||
            !count_kana(g, row, v, true))
            return TC_ERR_MEMORY;
    }
    return begin_kana(g) ? TC_OK : TC_ERR_MEMORY;
}

} // namespace

int tc::speed_session_totals(const tc_session *s, const char *input_method, bool spellings,
                             const void *old, size_t old_size, Bytes &out)
{
    gather g;
    gather_check check{g};
    KanaTally tally;
    int st = old != nullptr ? add_day(g, old, old_size, true, nullptr) : TC_OK;
    if (st == TC_OK)
        st = gather_session(g, tally, s, input_method, spellings);
    if (st != TC_OK)
        return st;
    put_day(g, out);
    return out.failed ? TC_ERR_MEMORY : TC_OK;
}

int tc::speed_day_totals(sqlite3 *db, const EventRange &range, const void *old, size_t old_size,
                         Bytes &out)
{
    gather g;
    gather_check check{g};
    KanaTally tally;
    g.tally = &tally;
    int st = old != nullptr ? add_day(g, old, old_size, true, nullptr) : TC_OK;
    if (st == TC_OK)
        st = scan_events(db, range, nullptr, g);
    if (st != TC_OK)
        return st;
    put_day(g, out);
    return out.failed ? TC_ERR_MEMORY : TC_OK;
}

extern "C" {

int tc_speed_analyze(tc_history *h, const char *set_id, const char *input_method, int32_t days,
                     int64_t now_unix, const tc_keyboard *kb, tc_speed_report *out)
{
    if (h == nullptr || out == nullptr || days < 0)
        return TC_ERR_ARGUMENT;
    *out = tc_speed_report{};
    sqlite3 *db = tc_history_db(h);
    if (db == nullptr)
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck statements{db}; /* invariant 3: every statement finalized */
    const int st = analyze(h, set_id, input_method, days, now_unix, kb, out);
    if (st != TC_OK)
        tc_speed_report_free(out);
    assert(st == TC_OK || (out->chars == nullptr && out->pairs == nullptr && out->keys == nullptr &&
                           out->char_count == 0 && out->pair_count == 0 && out->key_count == 0));
    return st;
}

int tc_speed_analyze_kana(tc_history *h, const char *set_id, const char *input_method, int32_t days,
                          int64_t now_unix, const tc_keyboard *kb, tc_speed_report *out,
                          tc_speed_kana_report *kana)
{
    if (h == nullptr || out == nullptr || days < 0)
        return TC_ERR_ARGUMENT;
    *out = tc_speed_report{};
    if (kana != nullptr)
        *kana = tc_speed_kana_report{};
    sqlite3 *db = tc_history_db(h);
    if (db == nullptr)
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck statements{db}; /* invariant 3: every statement finalized */
    const int st = analyze(h, set_id, input_method, days, now_unix, kb, out, kana);
    if (st != TC_OK) {
        tc_speed_report_free(out);
        tc_speed_kana_report_free(kana);
    }
    return st;
}

void tc_speed_kana_report_free(tc_speed_kana_report *r)
{
    if (r == nullptr)
        return;
    tc::mem_free(r->kana);
    tc::mem_free(r->pairs);
    *r = tc_speed_kana_report{};
}

void tc_speed_report_free(tc_speed_report *r)
{
    if (r == nullptr)
        return;
    tc::mem_free(r->chars);
    tc::mem_free(r->pairs);
    tc::mem_free(r->keys);
    *r = tc_speed_report{};
}

int tc_speed_slowest_pair(const tc_session *s, int64_t min_intervals, tc_speed_item *out)
{
    if (s == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    *out = tc_speed_item{};
    size_t n = 0;
    const tc_event *events = tc_session_events(s, &n);
    gather g;
    gather_check check{g};
    bool first = true;
    uint32_t seq = 0;
    for (size_t i = 0; i < n; ++i) {
        const tc_event &e = events[i];
        if (first || e.problem_seq != seq) {
            first = false;
            seq = e.problem_seq;
            begin(g.track, tc_session_mode(s) == TC_JUDGE_FREE);
        }
        verdict v;
        if (!judge(g.track, event_row{e}, v))
            return TC_ERR_MEMORY;
        if (v.interval) {
            entry *p = find(g.pairs, v.prev, e.expected, nullptr);
            if (p == nullptr || !add(p->fig.cur, v.ms))
                return TC_ERR_MEMORY;
        }
    }
    /* A session is short: the caller chooses its own minimum. */
    return slowest_pair_of(g.pairs, min_intervals, out) ? TC_OK : TC_ERR_EMPTY;
}

int tc_speed_slowest_kana_pair(const tc_session *s, const char *input_method, int64_t min_intervals,
                               tc_speed_kana *out)
{
    if (s == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    *out = tc_speed_kana{};
    gather g;
    gather_check check{g};
    tc::KanaTally tally;
    const int st = gather_session(g, tally, s, input_method, true);
    if (st != TC_OK)
        return st;
    tc_speed_item best{};
    if (!slowest_pair_of(g.kana_pairs, min_intervals, &best))
        return TC_ERR_EMPTY;
    unpack_kana(best.prev, out->prev);
    unpack_kana(best.ch, out->kana);
    out->stat = best.stat;
    return TC_OK;
}

} // extern "C"
