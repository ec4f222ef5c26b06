/* The history store's read-only queries: the conditions practised, the
 * session list, the speed and accuracy trend of one condition, and totals.
 *
 * Results are contiguous arrays of fixed-size records (tc_condition,
 * tc_history_row, tc_trend_point) that the caller releases with
 * tc_history_free; texts are cut to their fields at a character boundary.
 *
 * Invariants:
 *   1. Once the arguments are accepted, the caller's array place is null and
 *      its length 0 until a complete result is handed over; a failure never
 *      hands over part of a result.
 *   2. An array starts at 32 records and doubles; its length never exceeds
 *      its capacity.
 *   3. Only the trend's fixed key and label expressions are pasted into SQL;
 *      every value from a caller is a bound parameter.
 *   4. Nothing is written to the database.
 * Debug builds check that every statement is finalized and no transaction is
 * open when a query returns (tc::ConnectionCheck). */
#include "tc_history.h"

#include "tc_alloc.h"
#include "tc_history_internal.h"
#include "tc_message.h"
#include "tc_text.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace
{

using tc::Stmt;

constexpr size_t kFirstCapacity = 32;

const char *column(sqlite3_stmt *st, int i)
{
    return reinterpret_cast<const char *>(sqlite3_column_text(st, i));
}

template <size_t N> void field(char (&dst)[N], sqlite3_stmt *st, int i)
{
    tc::copy_field(dst, N, column(st, i));
}

uint32_t u32(sqlite3_stmt *st, int i)
{
    return static_cast<uint32_t>(sqlite3_column_int64(st, i));
}

/* Steps `st` to its end, filling one record per row with `fill`; hands the
 * array over only when every row was read. */
template <typename T, typename Fill> int collect(Stmt &st, T **out, uint64_t *count, Fill fill)
{
    T *rows = nullptr;
    size_t cap = 0, n = 0;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        if (!tc::grow(rows, cap, n + 1, kFirstCapacity)) {
            tc::mem_free(rows);
            return TC_ERR_MEMORY;
        }
        std::memset(&rows[n], 0, sizeof(T));
        fill(rows[n], static_cast<sqlite3_stmt *>(st));
        n++;
    }
    if (rc != SQLITE_DONE) {
        tc::mem_free(rows);
        return TC_ERR_DATABASE;
    }
    *out = rows;
    *count = n;
    return TC_OK;
}

void stats_from(tc_stats &s, sqlite3_stmt *st, int first)
{
    s.elapsed_ms = u32(st, first);
    s.correct_chars = u32(st, first + 1);
    s.attempts = u32(st, first + 2);
    s.correct_attempts = u32(st, first + 3);
    s.misses = u32(st, first + 4);
    s.corrections = u32(st, first + 5);
    s.completed = u32(st, first + 6);
}

/* The trend's grouping, indexed by period: the group key, then the label. */
constexpr const char *kTrendKeys[4] = {
    "started_at || printf('%012d', id)",
    "date(started_at, 'localtime')",
    "date(started_at, 'localtime', 'weekday 0', '-6 days')",
    "strftime('%Y-%m', started_at, 'localtime')",
};
constexpr const char *kTrendLabels[4] = {
    "strftime('%m/%d %H:%M', MIN(started_at), 'localtime')",
    "date(MIN(started_at), 'localtime')",
    "date(MIN(started_at), 'localtime', 'weekday 0', '-6 days')",
    "strftime('%Y-%m', MIN(started_at), 'localtime')",
};
// clang-format off
constexpr const char *kTrendTemplate =
    "SELECT %s AS k, %s,"
    " SUM(correct_chars) * 60000.0 / SUM(elapsed_ms),"
    " CASE WHEN SUM(attempts) > 0 THEN SUM(correct_attempts) * 100.0 / SUM(attempts)"
    " ELSE -1 END,"
    " COUNT(*)"
    " FROM sessions"
    " WHERE " TC_SQL_CONDITION_IS_BOUND
    " AND elapsed_ms >= ?6"
    " GROUP BY k"
    " ORDER BY k;";
// clang-format on

/* The trend by session without grouping. Grouping by the session's key
 * makes one group of each row when no two rows share a key, and then costs
 * more than the rest of the statement together; this statement gives the
 * same rows in the same order when
 *   - every id is in [0, 10^12), so that printf('%012d', id) always has 12
 *     characters and two rows' keys can only be equal if their ids are, and
 *   - no row of the condition has a NULL start, whose key would be NULL for
 *     all of them (they would make one group);
 * trend_by_row checks both. A group of one row aggregates to that row's
 * values: MIN of one value is the value; SUM of one value is that value as a
 * number, which arithmetic makes of it too (x * 60000.0, attempts + 0), so
 * the speed, the comparison with 0 and the accuracy come out the same. */
// clang-format off
#define TC_SQL_TREND_ROW \
    "SELECT started_at || printf('%012d', id) AS k," \
    " strftime('%m/%d %H:%M', started_at, 'localtime')," \
    " correct_chars * 60000.0 / elapsed_ms," \
    " CASE WHEN attempts + 0 > 0 THEN correct_attempts * 100.0 / attempts" \
    " ELSE -1 END," \
    " 1" \
    " FROM sessions" \
    " WHERE " TC_SQL_CONDITION_IS_BOUND \
    " AND elapsed_ms >= ?6"
constexpr const char *kTrendBySessionSql = TC_SQL_TREND_ROW " ORDER BY k;";
/* The point of one session (?7) of the condition, for the kept trend. */
constexpr const char *kTrendOneSessionSql = TC_SQL_TREND_ROW " AND id = ?7;";
#undef TC_SQL_TREND_ROW
// clang-format on
constexpr int64_t kTrendKeyIdLimit = 1000000000000; /* 10^12: 12 digits */

/* Whether kTrendBySessionSql gives the rows of the grouped statement for
 * this condition (its comment says when). */
bool trend_by_row(sqlite3 *db, const tc_condition *filter)
{
    Stmt ids(db, "SELECT MIN(id), MAX(id) FROM sessions;");
    if (!ids || ids.step() != SQLITE_ROW)
        return false;
    if (sqlite3_column_int64(ids, 0) < 0 || sqlite3_column_int64(ids, 1) >= kTrendKeyIdLimit)
        return false;
    Stmt unset(db, "SELECT 1 FROM sessions WHERE " TC_SQL_CONDITION_IS_BOUND
                   " AND started_at IS NULL LIMIT 1;");
    if (!unset)
        return false;
    unset.condition(filter);
    return unset.step() == SQLITE_DONE;
}

void moving_average(tc_trend_point *p, size_t n);

/* PRAGMA data_version of the connection, or -1. */
int64_t data_version(sqlite3 *db)
{
    Stmt v(db, "PRAGMA data_version;");
    return v && v.step() == SQLITE_ROW ? sqlite3_column_int64(v, 0) : -1;
}

/* A text of tc_save_info as the save binds it (Stmt::text: null as ""). */
const char *bound_text(const char *v)
{
    return v != nullptr ? v : "";
}

/* The same condition, field by field as they are bound. */
bool same_condition(const tc_condition &a, const tc_condition &b)
{
    return std::strcmp(a.set_id, b.set_id) == 0 && std::strcmp(a.practice, b.practice) == 0 &&
           std::strcmp(a.judge, b.judge) == 0 && std::strcmp(a.input_method, b.input_method) == 0 &&
           a.time_limit_ms == b.time_limit_ms;
}

bool reserve_points(tc::TrendCache &cache, size_t need)
{
    return tc::grow(cache.points, cache.points_cap, need, 64) &&
           tc::grow(cache.keys, cache.keys_cap, need, 64);
}

/* The row's key (column 0) into `key`; false when it is not a text that
 * fits whole. */
bool key_of(sqlite3_stmt *row, char (&key)[48])
{
    const char *k = column(row, 0);
    const size_t bytes = static_cast<size_t>(sqlite3_column_bytes(row, 0));
    if (sqlite3_column_type(row, 0) != SQLITE_TEXT || k == nullptr || bytes >= sizeof key ||
        std::strlen(k) != bytes)
        return false;
    std::memcpy(key, k, bytes + 1);
    return true;
}

int hand_out_points(const tc::TrendCache &cache, tc_trend_point **out, uint64_t *count)
{
    if (cache.count == 0)
        return TC_OK;
    auto *points =
        static_cast<tc_trend_point *>(tc::mem_malloc(cache.count * sizeof(tc_trend_point)));
    if (points == nullptr)
        return TC_ERR_MEMORY;
    std::memcpy(points, cache.points, cache.count * sizeof(tc_trend_point));
    *out = points;
    *count = cache.count;
    return TC_OK;
}

/* Each point's moving average: the plain mean speed of the point and up to
 * TC_TREND_WINDOW - 1 points before it, each point weighing the same. */

/* A TOTAL() as an integer: a crafted file can hold sums beyond int64_t
 * (or not a number), which a plain conversion does not define. */
int64_t clamped_total(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 9223372036854775807.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

void moving_average(tc_trend_point *p, size_t n)
{
    for (size_t j = 0; j < n; j++) {
        size_t first = j + 1 > TC_TREND_WINDOW ? j + 1 - TC_TREND_WINDOW : 0;
        double sum = 0.0;
        for (size_t i = first; i <= j; i++)
            sum += p[i].speed_cpm;
        p[j].average_cpm = sum / static_cast<double>(j + 1 - first);
    }
}

/* Whether the row's key texts and genre came whole into their fields and
 * the time limit into its own, with the types the list compares by: then a
 * save can be added to the kept list exactly. */
bool held_whole(const tc_condition &c, sqlite3_stmt *row)
{
    const char *fields[] = {c.set_id, c.genre, c.practice, c.judge, c.input_method};
    for (int i = 0; i < 5; i++) {
        if (sqlite3_column_type(row, i) != SQLITE_TEXT ||
            static_cast<size_t>(sqlite3_column_bytes(row, i)) != std::strlen(fields[i]))
            return false;
    }
    const int64_t limit = sqlite3_column_int64(row, 5);
    return sqlite3_column_type(row, 5) == SQLITE_INTEGER && limit >= 0 && limit <= UINT32_MAX &&
           sqlite3_column_type(row, 7) == SQLITE_INTEGER;
}

/* Room for `need` items in both arrays of the cache. */
bool reserve(tc::ConditionCache &cache, size_t need)
{
    return tc::grow(cache.items, cache.items_cap, need, 16) &&
           tc::grow(cache.last, cache.last_cap, need, 16);
}

/* A copy of the kept list, as the statement hands it out (none for none). */
int hand_out(const tc::ConditionCache &cache, tc_condition **out, uint64_t *count)
{
    if (cache.count == 0)
        return TC_OK;
    auto *items = static_cast<tc_condition *>(tc::mem_malloc(cache.count * sizeof(tc_condition)));
    if (items == nullptr)
        return TC_ERR_MEMORY;
    std::memcpy(items, cache.items, cache.count * sizeof(tc_condition));
    *out = items;
    *count = cache.count;
    return TC_OK;
}

/* The totals of one condition or of all sessions (filter null), of one
 * speed unit or of every session (unit -1). */
int totals_where(tc_history *h, const tc_condition *filter, int unit, tc_history_totals *out)
{
    if (h == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    // clang-format off
#define TC_TOTALS_COLUMNS \
    "SELECT COUNT(*), TOTAL(elapsed_ms), TOTAL(correct_chars), TOTAL(attempts)" \
    " FROM sessions"
    /* By filter (none, a condition) and unit (every one, characters, keys). */
    static const char *const kTotalsSql[2][3] = {
        {TC_TOTALS_COLUMNS ";",
         TC_TOTALS_COLUMNS " WHERE NOT " TC_SQL_KEYS_INPUT ";",
         TC_TOTALS_COLUMNS " WHERE " TC_SQL_KEYS_INPUT ";"},
        {TC_TOTALS_COLUMNS " WHERE " TC_SQL_CONDITION_IS_BOUND ";",
         TC_TOTALS_COLUMNS " WHERE " TC_SQL_CONDITION_IS_BOUND " AND NOT " TC_SQL_KEYS_INPUT ";",
         TC_TOTALS_COLUMNS " WHERE " TC_SQL_CONDITION_IS_BOUND " AND " TC_SQL_KEYS_INPUT ";"}};
#undef TC_TOTALS_COLUMNS
    // clang-format on
    tc::ConnectionCheck check{tc_history_db(h)};
    Stmt st(tc_history_db(h), kTotalsSql[filter ? 1 : 0][unit + 1]);
    if (!st)
        return TC_ERR_DATABASE;
    if (filter)
        st.condition(filter);
    if (st.step() != SQLITE_ROW)
        return TC_ERR_DATABASE;
    out->sessions = sqlite3_column_int64(st, 0);
    out->elapsed_ms = clamped_total(sqlite3_column_double(st, 1));
    out->correct_chars = clamped_total(sqlite3_column_double(st, 2));
    out->attempts = clamped_total(sqlite3_column_double(st, 3));
    return TC_OK;
}

/* The newest sessions first, as tc_history_list and tc_history_list_entries
 * hand them out: `fill` makes an item from a row of TC_LIST_COLUMNS. */
template <typename T, typename Fill>
int list_sessions(tc_history *h, const tc_condition *filter, uint64_t limit, T **out,
                  uint64_t *count, Fill fill)
{
    if (h == nullptr || out == nullptr || count == nullptr)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    *count = 0;
    // clang-format off
#define TC_LIST_COLUMNS \
    "SELECT id, strftime('%Y-%m-%d %H:%M', started_at, 'localtime'), set_id, genre," \
    " practice, judge, time_limit_ms, elapsed_ms, correct_chars, attempts," \
    " correct_attempts, misses, corrections, completed, input_method" \
    " FROM sessions"
    tc::ConnectionCheck check{tc_history_db(h)};
    Stmt st(tc_history_db(h),
            filter
                ? TC_LIST_COLUMNS
                  " WHERE " TC_SQL_CONDITION_IS_BOUND
                  " ORDER BY started_at DESC, id DESC"
                  " LIMIT ?6;"
                : TC_LIST_COLUMNS
                  " ORDER BY started_at DESC, id DESC"
                  " LIMIT ?6;");
#undef TC_LIST_COLUMNS
    // clang-format on
    if (!st)
        return TC_ERR_DATABASE;
    if (filter)
        st.condition(filter);
    /* A limit beyond SQLite's range means no limit, like 0. */
    st.integer(6, limit == 0 || limit > INT64_MAX ? -1 : static_cast<int64_t>(limit));
    return collect(st, out, count, fill);
}

void row_from(tc_history_row &r, sqlite3_stmt *row)
{
    r.id = sqlite3_column_int64(row, 0);
    field(r.started, row, 1);
    field(r.set_id, row, 2);
    field(r.genre, row, 3);
    field(r.practice, row, 4);
    field(r.judge, row, 5);
    r.time_limit_ms = u32(row, 6);
    stats_from(r.stats, row, 7);
}

} // namespace

namespace
{

/* TC_OK when `db` stores session `id`, TC_ERR_ARGUMENT when it does not. */
int stored_session(sqlite3 *db, int64_t id)
{
    Stmt known(db, "SELECT 1 FROM sessions WHERE id = ?1;");
    if (!known)
        return TC_ERR_DATABASE;
    known.integer(1, id);
    const int rc = known.step();
    return rc == SQLITE_ROW ? TC_OK : rc == SQLITE_DONE ? TC_ERR_ARGUMENT : TC_ERR_DATABASE;
}

} // namespace

extern "C" {

int tc_history_conditions(tc_history *h, tc_condition **out, uint64_t *count)
{
    if (h == nullptr || out == nullptr || count == nullptr)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    *count = 0;
    sqlite3 *db = tc_history_db(h);
    tc::ConnectionCheck check{db};
    tc::ConditionCache &cache = tc::condition_cache(h);
    const int64_t version = data_version(db);
    if (cache.state.unchanged(db, version))
        return hand_out(cache, out, count);

    /* The list is read again; as it is read it becomes the kept one, unless
     * memory runs out for it (then nothing is kept). */
    tc::drop_conditions(cache);
    // clang-format off
    Stmt st(db,
            "SELECT set_id, MAX(genre), practice, judge, input_method, time_limit_ms,"
            " COUNT(*), MAX(id) AS last"
            " FROM sessions"
            " GROUP BY set_id, practice, judge, input_method, time_limit_ms"
            " ORDER BY last DESC;");
    // clang-format on
    if (!st)
        return TC_ERR_DATABASE;
    bool whole = true, keeping = version >= 0;
    size_t n = 0;
    const int rc = collect(st, out, count, [&](tc_condition &c, sqlite3_stmt *row) {
        field(c.set_id, row, 0);
        field(c.genre, row, 1);
        field(c.practice, row, 2);
        field(c.judge, row, 3);
        field(c.input_method, row, 4);
        c.time_limit_ms = u32(row, 5);
        c.sessions = sqlite3_column_int64(row, 6);
        whole = whole && held_whole(c, row);
        keeping = keeping && reserve(cache, n + 1);
        if (keeping) {
            cache.items[n] = c;
            cache.last[n++] = sqlite3_column_int64(row, 7);
        }
    });
    if (rc != TC_OK || !keeping) {
        tc::drop_conditions(cache);
        return rc;
    }
    cache.count = n;
    cache.whole = whole;
    cache.state.keep(db, version);
    return TC_OK;
}

int tc_history_list(tc_history *h, const tc_condition *filter, uint64_t limit, tc_history_row **out,
                    uint64_t *count)
{
    return list_sessions(h, filter, limit, out, count, row_from);
}

int tc_history_list_entries(tc_history *h, const tc_condition *filter, uint64_t limit,
                            tc_history_entry **out, uint64_t *count)
{
    return list_sessions(h, filter, limit, out, count, [](tc_history_entry &e, sqlite3_stmt *row) {
        row_from(e.row, row);
        field(e.input_method, row, 14);
    });
}

int tc_history_trend(tc_history *h, const tc_condition *filter, uint32_t period,
                     tc_trend_point **out, uint64_t *count)
{
    if (h == nullptr || filter == nullptr || out == nullptr || count == nullptr ||
        period > TC_TREND_MONTH)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    *count = 0;
    sqlite3 *db = tc_history_db(h);
    tc::ConnectionCheck check{db};
    tc::TrendCache &cache = tc::trend_cache(h);
    const int64_t version = period == TC_TREND_SESSION ? data_version(db) : -1;
    if (period == TC_TREND_SESSION && cache.state.unchanged(db, version) &&
        same_condition(cache.filter, *filter))
        return hand_out_points(cache, out, count);

    char sql[1024];
    std::snprintf(sql, sizeof sql, kTrendTemplate, kTrendKeys[period], kTrendLabels[period]);
    const bool by_row = period == TC_TREND_SESSION && trend_by_row(db, filter);
    Stmt st(db, by_row ? kTrendBySessionSql : sql);
    if (!st)
        return TC_ERR_DATABASE;
    st.condition(filter);
    st.integer(6, TC_HISTORY_MIN_ELAPSED_MS);
    /* A trend by row becomes the kept one as it is read, unless a key does
     * not fit its place or memory runs out for it. */
    bool keeping = by_row && version >= 0;
    if (keeping)
        tc::drop_trend(cache);
    size_t n = 0;
    int rc = collect(st, out, count, [&](tc_trend_point &p, sqlite3_stmt *row) {
        field(p.label, row, 1);
        p.speed_cpm = sqlite3_column_double(row, 2);
        p.accuracy = sqlite3_column_double(row, 3);
        p.sessions = sqlite3_column_int64(row, 4);
        keeping = keeping && reserve_points(cache, n + 1) && key_of(row, cache.keys[n]);
        if (keeping)
            cache.points[n++] = p;
    });
    if (rc == TC_OK)
        moving_average(*out, *count);
    if (rc != TC_OK || !keeping) {
        if (by_row)
            tc::drop_trend(cache);
        return rc;
    }
    moving_average(cache.points, n);
    cache.filter = *filter;
    cache.count = n;
    cache.state.keep(db, version);
    return TC_OK;
}

int tc_history_get_totals(tc_history *h, const tc_condition *filter, tc_history_totals *out)
{
    return totals_where(h, filter, -1, out);
}

int tc_history_get_unit_totals(tc_history *h, const tc_condition *filter, int unit,
                               tc_history_totals *out)
{
    if (unit != TC_UNIT_CHARS && unit != TC_UNIT_KEYS)
        return TC_ERR_ARGUMENT;
    return totals_where(h, filter, unit, out);
}

int tc_history_composed_keys(tc_history *h, int64_t session_id, tc_composed_keys *out)
{
    if (out != nullptr)
        *out = tc_composed_keys{};
    sqlite3 *db = tc_history_db(h);
    if (db == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck check{db};
    if (const int st = stored_session(db, session_id); st != TC_OK)
        return st;
    const int columns = tc::composition_key_columns(db);
    if (columns <= 0)
        return columns == 0 ? TC_OK : TC_ERR_DATABASE; /* an older file: no keys */
    /* The compositions in order; rows of older programs (null) hold none. */
    Stmt st(db, "SELECT typed_keys, taken_back FROM compositions "
                "WHERE session_id = ?1 AND typed_keys IS NOT NULL ORDER BY seq;");
    if (!st)
        return TC_ERR_DATABASE;
    st.integer(1, session_id);
    uint32_t *arrays[2] = {nullptr, nullptr};
    size_t caps[2] = {0, 0}, counts[2] = {0, 0};
    int status = TC_OK;
    int rc;
    while (status == TC_OK && (rc = st.step()) == SQLITE_ROW) {
        out->known = 1;
        for (int k = 0; k < 2 && status == TC_OK; k++) {
            const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(st, k));
            const size_t n = bytes != nullptr ? size_t(sqlite3_column_bytes(st, k)) : 0;
            /* A text never has more code points than bytes. */
            if (!tc::grow(arrays[k], caps[k], counts[k] + n + 1, 64))
                status = TC_ERR_MEMORY;
            else
                counts[k] += tc_utf8_decode(bytes, n, arrays[k] + counts[k], n);
        }
    }
    if (status == TC_OK && rc != SQLITE_DONE)
        status = TC_ERR_DATABASE;
    if (status != TC_OK) {
        tc::mem_free(arrays[0]);
        tc::mem_free(arrays[1]);
        *out = tc_composed_keys{};
        return status;
    }
    out->typed = arrays[0];
    out->typed_count = counts[0];
    out->taken_back = arrays[1];
    out->taken_back_count = counts[1];
    return TC_OK;
}

int tc_history_session_compositions(tc_history *h, int64_t session_id, uint64_t *count)
{
    if (count != nullptr)
        *count = 0;
    sqlite3 *db = tc_history_db(h);
    if (db == nullptr || count == nullptr)
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck check{db};
    if (const int st = stored_session(db, session_id); st != TC_OK)
        return st;
    Stmt table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'compositions';");
    if (!table)
        return TC_ERR_DATABASE;
    const int rc = table.step();
    if (rc == SQLITE_DONE)
        return TC_OK; /* an older file without the table */
    if (rc != SQLITE_ROW)
        return TC_ERR_DATABASE;
    Stmt st(db, "SELECT COUNT(*) FROM compositions WHERE session_id = ?1;");
    if (!st)
        return TC_ERR_DATABASE;
    st.integer(1, session_id);
    if (st.step() != SQLITE_ROW)
        return TC_ERR_DATABASE;
    *count = static_cast<uint64_t>(sqlite3_column_int64(st, 0));
    return TC_OK;
}

void tc_composed_keys_free(tc_composed_keys *k)
{
    if (k == nullptr)
        return;
    tc::mem_free(k->typed);
    tc::mem_free(k->taken_back);
    *k = tc_composed_keys{};
}

void tc_history_free(void *array)
{
    tc::mem_free(array);
}

} // extern "C"

namespace tc
{

int count_sessions(sqlite3 *db, const char *since, const char *set_id, const char *input_method,
                   int64_t *out)
{
    // clang-format off
    static const char *const kSessionsSql =
        "SELECT COUNT(*)"
        " FROM sessions"
        " WHERE started_at >= ?1"
        " AND (?2 IS NULL OR set_id = ?2)"
        " AND (?3 IS NULL OR input_method = ?3);";
    // clang-format on
    Stmt q(db, kSessionsSql);
    if (!q || !q.optional_text(1, since) || !q.optional_text(2, set_id) ||
        !q.optional_text(3, input_method) || q.step() != SQLITE_ROW)
        return TC_ERR_DATABASE;
    *out = sqlite3_column_int64(q, 0);
    return TC_OK;
}

void drop_conditions(ConditionCache &c)
{
    mem_free(c.items);
    mem_free(c.last);
    c = ConditionCache{};
}

bool conditions_current(tc_history *h)
{
    const ConditionCache &c = condition_cache(h);
    return c.whole && c.state.current(tc_history_db(h));
}

/* The saved session is one more row of its condition's group (or a group
 * of its own): COUNT(*) one more, MAX(id) and MAX(genre) compared as the
 * statement compares them (texts byte by byte), and the order by the newest
 * id restored. */
void conditions_saved(tc_history *h, bool was_current, int64_t id, const tc_save_info *info,
                      const char *judge, int64_t time_limit_ms)
{
    ConditionCache &c = condition_cache(h);
    const char *set_id = bound_text(info->set_id), *genre = bound_text(info->genre);
    const char *practice = bound_text(info->practice), *input = bound_text(info->input_method);
    tc_condition key{};
    const bool fits =
        std::strlen(set_id) < sizeof key.set_id && std::strlen(genre) < sizeof key.genre &&
        std::strlen(practice) < sizeof key.practice && std::strlen(judge) < sizeof key.judge &&
        std::strlen(input) < sizeof key.input_method && time_limit_ms >= 0 &&
        time_limit_ms <= UINT32_MAX;
    if (!was_current || !fits) {
        drop_conditions(c);
        return;
    }
    size_t i = 0;
    while (i < c.count && !(std::strcmp(c.items[i].set_id, set_id) == 0 &&
                            std::strcmp(c.items[i].practice, practice) == 0 &&
                            std::strcmp(c.items[i].judge, judge) == 0 &&
                            std::strcmp(c.items[i].input_method, input) == 0 &&
                            c.items[i].time_limit_ms == static_cast<uint32_t>(time_limit_ms)))
        i++;
    if (i == c.count) {
        if (!reserve(c, c.count + 1)) {
            drop_conditions(c);
            return;
        }
        copy_field(key.set_id, sizeof key.set_id, set_id);
        copy_field(key.genre, sizeof key.genre, genre);
        copy_field(key.practice, sizeof key.practice, practice);
        copy_field(key.judge, sizeof key.judge, judge);
        copy_field(key.input_method, sizeof key.input_method, input);
        key.time_limit_ms = static_cast<uint32_t>(time_limit_ms);
        c.items[i] = key;
        c.last[i] = id;
        c.count++;
    } else {
        if (std::strcmp(genre, c.items[i].genre) > 0)
            copy_field(c.items[i].genre, sizeof c.items[i].genre, genre);
        if (id > c.last[i])
            c.last[i] = id;
    }
    c.items[i].sessions++;
    for (; i > 0 && c.last[i] > c.last[i - 1]; i--) {
        std::swap(c.items[i], c.items[i - 1]);
        std::swap(c.last[i], c.last[i - 1]);
    }
    c.state.saved(tc_history_db(h));
}

void drop_trend(TrendCache &c)
{
    mem_free(c.points);
    mem_free(c.keys);
    c = TrendCache{};
}

bool trend_current(tc_history *h)
{
    const TrendCache &c = trend_cache(h);
    return c.state.current(tc_history_db(h));
}

/* A session of another condition leaves the kept trend as it is; one of
 * its condition adds its point (none when it is too short to count), read
 * by kTrendOneSessionSql, at the place of its key. An id outside the keys'
 * 12 digits could make a key equal to another's, and the trend is then
 * read again. */
void trend_saved(tc_history *h, bool was_current, int64_t id, const tc_save_info *info,
                 const char *judge, int64_t time_limit_ms)
{
    TrendCache &c = trend_cache(h);
    if (!c.state.kept)
        return;
    sqlite3 *db = tc_history_db(h);
    if (!was_current) {
        drop_trend(c);
        return;
    }
    const bool same = std::strcmp(c.filter.set_id, bound_text(info->set_id)) == 0 &&
                      std::strcmp(c.filter.practice, bound_text(info->practice)) == 0 &&
                      std::strcmp(c.filter.judge, judge) == 0 &&
                      std::strcmp(c.filter.input_method, bound_text(info->input_method)) == 0 &&
                      static_cast<int64_t>(c.filter.time_limit_ms) == time_limit_ms;
    if (!same) {
        c.state.saved(db);
        return;
    }
    if (id < 0 || id >= kTrendKeyIdLimit) {
        drop_trend(c);
        return;
    }
    Stmt st(db, kTrendOneSessionSql);
    if (!st) {
        drop_trend(c);
        return;
    }
    st.condition(&c.filter);
    st.integer(6, TC_HISTORY_MIN_ELAPSED_MS);
    st.integer(7, id);
    const int rc = st.step();
    if (rc == SQLITE_ROW) {
        tc_trend_point p{};
        char key[48];
        if (!key_of(st, key) || !reserve_points(c, c.count + 1)) {
            drop_trend(c);
            return;
        }
        field(p.label, st, 1);
        p.speed_cpm = sqlite3_column_double(st, 2);
        p.accuracy = sqlite3_column_double(st, 3);
        p.sessions = sqlite3_column_int64(st, 4);
        size_t at = c.count;
        while (at > 0 && std::strcmp(c.keys[at - 1], key) > 0)
            at--;
        std::memmove(c.points + at + 1, c.points + at, (c.count - at) * sizeof *c.points);
        std::memmove(c.keys + at + 1, c.keys + at, (c.count - at) * sizeof *c.keys);
        c.points[at] = p;
        std::memcpy(c.keys[at], key, sizeof key);
        c.count++;
        moving_average(c.points, c.count);
    } else if (rc != SQLITE_DONE) {
        drop_trend(c);
        return;
    }
    c.state.saved(db);
}

} // namespace tc
