/* The history's day totals (tc_day_totals_internal.h): the table, its
 * check against the sessions, its building from the events, the save's
 * update of one row, and the rows an analysis reads for a period.
 *
 * A row is (day, set_id, input_method): the first ten characters of the
 * sessions' started_at, their set and input method, exactly as stored, so
 * that comparing a row's day with a cutoff's day decides, for every session
 * of the row, what comparing started_at with the cutoff decides; only the
 * sessions of the cutoff's own day need their events read.
 *
 * Invariants:
 *   1. A row's `sessions` and `id_sum` are the count and the sum of ids of
 *      the sessions its blobs were made from, and its blobs hold exactly
 *      those sessions' counts.
 *   2. The totals are used only while the sum of every row's `sessions`
 *      and `id_sum` equals the count and id sum of all sessions; otherwise
 *      the rows whose figures differ from their sessions' are built again,
 *      those without sessions removed, and the check made once more. A
 *      session whose day, set or input method is not text has no row, so
 *      such a file is analysed from its events.
 *   3. Every write happens inside a transaction that also holds the writes
 *      of the sessions it describes (a save), or one that holds the write
 *      lock while the sessions are compared (a rebuild).
 */
#include "tc_day_totals_internal.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "tc_history_internal.h"
#include "tc_speed_internal.h"
#include "tc_weak_internal.h"

namespace tc
{

void Bytes::put(uint64_t v)
{
    if (failed || !grow(data, cap, size + 10, 256)) {
        failed = true;
        return;
    }
    while (v >= 0x80) {
        data[size++] = uint8_t(v) | 0x80;
        v >>= 7;
    }
    data[size++] = uint8_t(v);
}

void Bytes::put_raw(const void *bytes, size_t n)
{
    if (n == 0 || failed)
        return;
    if (!grow(data, cap, size + n, 256)) {
        failed = true;
        return;
    }
    std::memcpy(data + size, bytes, n);
    size += n;
}

uint64_t BytesReader::get()
{
    uint64_t v = 0;
    for (int shift = 0; shift < 64 && p != end; shift += 7) {
        const uint8_t b = *p++;
        v |= uint64_t(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return bad ? 0 : v;
    }
    bad = true;
    return 0;
}

const uint8_t *BytesReader::raw(uint64_t n)
{
    if (bad || n > uint64_t(end - p)) {
        bad = true;
        return nullptr;
    }
    const uint8_t *at = p;
    p += n;
    return at;
}

bool bind_range(sqlite3_stmt *st, const EventRange &r)
{
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    auto text = [st](int i, const char *v) {
        return v == nullptr || sqlite3_bind_text(st, i, v, -1, SQLITE_STATIC) == SQLITE_OK;
    };
    if (!text(1, r.current) || !text(2, r.previous) || !text(3, r.set_id) ||
        !text(4, r.input_method))
        return false;
    switch (r.of) {
    case EVENTS_OF_DAY:
        return text(5, r.day) &&
               (r.next_day != nullptr ? text(6, r.next_day)
                                      : sqlite3_bind_zeroblob(st, 6, 0) == SQLITE_OK);
    default:
        return true;
    }
}

namespace
{

// clang-format off
constexpr const char *kTable =
    "CREATE TABLE IF NOT EXISTS " TC_DAY_TOTALS "("
    "  day TEXT NOT NULL,"
    "  set_id TEXT NOT NULL,"
    "  input_method TEXT NOT NULL,"
    "  sessions INTEGER NOT NULL,"
    "  id_sum INTEGER NOT NULL,"
    "  weak BLOB NOT NULL,"
    "  speed BLOB NOT NULL,"
    "  PRIMARY KEY (day, set_id, input_method));"
    "CREATE INDEX IF NOT EXISTS " TC_DAY_TOTALS "_sums ON " TC_DAY_TOTALS
    "  (sessions, id_sum);";

constexpr const char *kHasTableSql =
    "SELECT COUNT(*)"
    " FROM sqlite_master"
    " WHERE type = 'table'"
    " AND name = '" TC_DAY_TOTALS "';";

/* Invariant 2's figures: all sessions, and the rows' sums (from the index
 * TC_DAY_TOTALS "_sums" alone, so the blobs are not read). */
constexpr const char *kAgreeSql =
    "SELECT (SELECT COUNT(*) FROM sessions) = (SELECT total(sessions) FROM " TC_DAY_TOTALS ")"
    " AND (SELECT total(id) FROM sessions) = (SELECT total(id_sum) FROM " TC_DAY_TOTALS ");";

/* The day after `day` as a bound for a day's event scan (TC_EVENTS_OF_DAY):
 * null when the day is no date, or the next one would not sort after it. */
#define TC_NEXT_DAY(day) \
    " CASE WHEN length(" day ") = 10 AND date(" day ", '+1 day') > " day \
    " THEN date(" day ", '+1 day') END"

/* The groups of sessions whose row is missing or has other figures, with
 * the day after theirs. */
constexpr const char *kStaleSql =
    "SELECT g.day, g.set_id, g.input_method, g.n, g.ids," TC_NEXT_DAY("g.day")
    " FROM (SELECT substr(started_at, 1, 10) AS day, set_id, input_method,"
    "        COUNT(*) AS n, total(id) AS ids"
    "       FROM sessions"
    "       WHERE typeof(started_at) = 'text'"
    "       AND typeof(set_id) = 'text'"
    "       AND typeof(input_method) = 'text'"
    "       GROUP BY 1, 2, 3) AS g"
    " LEFT JOIN " TC_DAY_TOTALS " AS t"
    " ON t.day = g.day AND t.set_id = g.set_id AND t.input_method = g.input_method"
    " WHERE t.sessions IS NOT g.n"
    " OR t.id_sum IS NOT g.ids;";

/* The rows whose sessions are all gone. */
constexpr const char *kGoneSql =
    "DELETE FROM " TC_DAY_TOTALS
    " WHERE rowid IN (SELECT t.rowid"
    "  FROM " TC_DAY_TOTALS " AS t"
    "  LEFT JOIN (SELECT DISTINCT substr(started_at, 1, 10) AS day, set_id, input_method"
    "             FROM sessions) AS g"
    "  ON g.day = t.day AND g.set_id = t.set_id AND g.input_method = t.input_method"
    "  WHERE g.day IS NULL);";

constexpr const char *kPutSql =
    "INSERT OR REPLACE INTO " TC_DAY_TOTALS "(day, set_id, input_method, sessions, id_sum, weak, speed)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7);";

/* A stale group's figures counted again (day_totals_fill), its day bounded
 * above by the next day so that the scan of the start's index stays in
 * the day (a day without a next one takes kGroupCountSql); the unary +
 * keeps the planner off the condition's index, which would read every
 * session of the condition. */
constexpr const char *kGroupFiguresSql =
    "SELECT COUNT(*), total(id)"
    " FROM sessions"
    " WHERE started_at >= ?1"
    " AND started_at < ?4"
    " AND substr(started_at, 1, 10) = ?1"
    " AND +set_id = ?2"
    " AND +input_method = ?3;";

/* The saved session's group, and its row. */
constexpr const char *kSessionGroupSql =
    "SELECT substr(started_at, 1, 10), set_id, input_method,"
    TC_NEXT_DAY("substr(started_at, 1, 10)")
    " FROM sessions"
    " WHERE id = ?1"
    " AND typeof(started_at) = 'text';";
constexpr const char *kRowSql =
    "SELECT rowid, weak, speed"
    " FROM " TC_DAY_TOTALS
    " WHERE day = ?1"
    " AND set_id = ?2"
    " AND input_method = ?3;";
constexpr const char *kGroupCountSql =
    "SELECT COUNT(*), total(id)"
    " FROM sessions"
    " WHERE started_at >= ?1"
    " AND substr(started_at, 1, 10) = ?1"
    " AND set_id = ?2"
    " AND input_method = ?3;";
constexpr const char *kAddSql =
    "UPDATE " TC_DAY_TOTALS
    " SET sessions = sessions + 1, id_sum = id_sum + ?2, weak = ?3, speed = ?4"
    " WHERE rowid = ?1;";

/* The rows of a period (DayRows): [part][with a lower bound]. */
#define TC_DAY_ROWS_FILTER \
    " AND (?3 IS NULL OR day <> ?3)" \
    " AND (?1 IS NULL OR set_id = ?1)" \
    " AND (?2 IS NULL OR input_method = ?2);"
constexpr const char *kRowsSql[2][2] = {
    {"SELECT weak, ?3 IS NULL OR day > ?3 FROM " TC_DAY_TOTALS " WHERE ?4 IS NULL" TC_DAY_ROWS_FILTER,
     "SELECT weak, ?3 IS NULL OR day > ?3 FROM " TC_DAY_TOTALS " WHERE day > ?4" TC_DAY_ROWS_FILTER},
    {"SELECT speed, ?3 IS NULL OR day > ?3 FROM " TC_DAY_TOTALS " WHERE ?4 IS NULL" TC_DAY_ROWS_FILTER,
     "SELECT speed, ?3 IS NULL OR day > ?3 FROM " TC_DAY_TOTALS " WHERE day > ?4" TC_DAY_ROWS_FILTER}};
// clang-format on

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

/* 1 when the file has the table, 0 when not, -1 when asking failed. */
int has_table(sqlite3 *db)
{
    Stmt q(db, kHasTableSql);
    if (!q || q.step() != SQLITE_ROW)
        return -1;
    return sqlite3_column_int(q, 0) != 0 ? 1 : 0;
}

/* 1 when the rows agree with the sessions (invariant 2), 0 when not, -1
 * when asking failed. */
int agree(sqlite3 *db)
{
    Stmt q(db, kAgreeSql);
    if (!q || q.step() != SQLITE_ROW)
        return -1;
    return sqlite3_column_int(q, 0) != 0 ? 1 : 0;
}

/* The two blobs of the events of `range`, added to the old ones (or null). */
int make_blobs(sqlite3 *db, const EventRange &range, const void *old_weak, size_t old_weak_size,
               const void *old_speed, size_t old_speed_size, Bytes &weak, Bytes &speed)
{
    const int st = weak_day_totals(db, range, old_weak, old_weak_size, weak);
    return st != TC_OK ? st : speed_day_totals(db, range, old_speed, old_speed_size, speed);
}

/* A text column as it is stored (with its length), for binding again. */
struct Text {
    const char *p;
    int n;
};
Text column_text(sqlite3_stmt *q, int col)
{
    return Text{reinterpret_cast<const char *>(sqlite3_column_text(q, col)),
                sqlite3_column_bytes(q, col)};
}

/* The stale groups, read whole before any is built again (the group
 * statement must not run while the rows it joins change): day, set, input
 * method, next day ("" for none) as length-prefixed texts, then count and
 * id sum. */
int read_stale(sqlite3 *db, Bytes &out, size_t *groups)
{
    Stmt q(db, kStaleSql);
    if (!q)
        return TC_ERR_DATABASE;
    *groups = 0;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        for (int col : {0, 1, 2, 5}) {
            const Text t = column_text(q, col);
            out.put(uint64_t(t.n));
            out.put_raw(t.p, size_t(t.n));
        }
        out.put_signed(sqlite3_column_int64(q, 3));
        out.put_signed(sqlite3_column_int64(q, 4));
        ++*groups;
    }
    if (rc != SQLITE_DONE)
        return TC_ERR_DATABASE;
    return out.failed ? TC_ERR_MEMORY : TC_OK;
}

/* Builds the rows of the next of the `left` stale groups that `in` reads
 * (read_stale's form) from their events, until none is left or `until`
 * has passed (null: no end). `recount`: each group's session count and id
 * sum are counted again first, for a list read before this transaction
 * (sessions saved since then are in the events, so in the figures too). */
int build_groups(sqlite3 *db, BytesReader &in, size_t &left, bool recount,
                 const std::chrono::steady_clock::time_point *until)
{
    Stmt put(db, kPutSql);
    Stmt bounded(db, recount ? kGroupFiguresSql : "SELECT 0;");
    Stmt unbounded(db, recount ? kGroupCountSql : "SELECT 0;");
    if (!put || !bounded || !unbounded)
        return TC_ERR_DATABASE;
    for (; left > 0; --left) {
        if (until != nullptr && std::chrono::steady_clock::now() >= *until)
            return TC_OK;
        /* Day, set, input method and next day, each terminated for binding. */
        char *texts[4] = {};
        Bytes copies[4];
        for (int i = 0; i < 4; ++i) {
            const uint64_t n = in.get();
            const uint8_t *bytes = in.raw(n);
            copies[i].put_raw(bytes, size_t(n));
            copies[i].put_raw("", 1);
            if (copies[i].failed)
                return TC_ERR_MEMORY;
            texts[i] = reinterpret_cast<char *>(copies[i].data);
        }
        int64_t count = in.get_signed(), ids = in.get_signed();
        if (in.bad)
            return TC_ERR_DATABASE;
        if (recount) {
            Stmt &figures = texts[3][0] != '\0' ? bounded : unbounded;
            sqlite3_reset(figures);
            for (int i = 0; i < 3; ++i)
                sqlite3_bind_text(figures, i + 1, texts[i], int(copies[i].size - 1), SQLITE_STATIC);
            if (texts[3][0] != '\0')
                sqlite3_bind_text(figures, 4, texts[3], int(copies[3].size - 1), SQLITE_STATIC);
            if (figures.step() != SQLITE_ROW)
                return TC_ERR_DATABASE;
            count = sqlite3_column_int64(figures, 0);
            ids = sqlite3_column_int64(figures, 1);
            if (count == 0)
                continue; /* removed since: the check's removal pass finds its row */
        }
        EventRange range;
        range.of = EVENTS_OF_DAY;
        range.set_id = texts[1];
        range.input_method = texts[2];
        range.day = texts[0];
        range.next_day = texts[3][0] != '\0' ? texts[3] : nullptr;
        Bytes weak, speed;
        const int st = make_blobs(db, range, nullptr, 0, nullptr, 0, weak, speed);
        if (st != TC_OK)
            return st;
        sqlite3_reset(put);
        for (int i = 0; i < 3; ++i)
            sqlite3_bind_text(put, i + 1, texts[i], int(copies[i].size - 1), SQLITE_STATIC);
        put.integer(4, count);
        put.integer(5, ids);
        sqlite3_bind_blob(put, 6, weak.data, int(weak.size), SQLITE_STATIC);
        sqlite3_bind_blob(put, 7, speed.data, int(speed.size), SQLITE_STATIC);
        if (put.step() != SQLITE_DONE)
            return TC_ERR_DATABASE;
    }
    return TC_OK;
}

/* Builds every stale group's row again from its events. */
int rebuild(sqlite3 *db)
{
    Bytes stale;
    size_t groups = 0;
    const int st = read_stale(db, stale, &groups);
    if (st != TC_OK)
        return st;
    BytesReader in(stale.data, stale.size);
    return build_groups(db, in, groups, false, nullptr);
}

/* A write the file refused for a reason that only means the totals cannot
 * be kept now: read-only, or locked by another program. */
bool cannot_write(sqlite3 *db)
{
    const int code = sqlite3_errcode(db);
    return code == SQLITE_READONLY || code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

} // namespace

namespace
{
bool allowed = true; /* day_totals_allow */
} // namespace

void day_totals_allow(bool allow)
{
    allowed = allow;
}

int day_totals_ready(tc_history *h, bool *usable)
{
    *usable = false;
    if (!allowed)
        return TC_OK;
    sqlite3 *db = tc_history_db(h);
    const int have = has_table(db);
    if (have < 0)
        return TC_ERR_DATABASE;
    if (have == 1) {
        const int same = agree(db);
        if (same < 0)
            return TC_ERR_DATABASE;
        if (same == 1) {
            *usable = true;
            return TC_OK;
        }
    }
    if (sqlite3_db_readonly(db, "main") != 0)
        return TC_OK;
    /* The write lock first, so that no other program writes sessions
     * between the comparison and the rows built from it. */
    Txn txn(db, "BEGIN IMMEDIATE;");
    if (!txn.open())
        return cannot_write(db) ? TC_OK : TC_ERR_DATABASE;
    if (!run(db, kTable))
        return cannot_write(db) ? TC_OK : TC_ERR_DATABASE;
    const int st = rebuild(db);
    if (st != TC_OK)
        return st == TC_ERR_DATABASE && cannot_write(db) ? TC_OK : st;
    int same = agree(db);
    if (same == 0) {
        /* Rows whose sessions were removed (rarely any: only then is this
         * worth a pass over the sessions). */
        if (!run(db, kGoneSql))
            return cannot_write(db) ? TC_OK : TC_ERR_DATABASE;
        same = agree(db);
    }
    if (same < 0)
        return TC_ERR_DATABASE;
    if (!txn.commit())
        return cannot_write(db) ? TC_OK : TC_ERR_DATABASE;
    *usable = same == 1;
    return TC_OK;
}

int day_totals_fill(sqlite3 *db, int work_ms)
{
    if (!allowed || sqlite3_db_readonly(db, "main") != 0)
        return TC_OK;
    const int have = has_table(db);
    if (have < 0)
        return TC_ERR_DATABASE;
    if (have == 1) {
        const int same = agree(db);
        if (same != 0)
            return same < 0 ? TC_ERR_DATABASE : TC_OK;
    }
    /* The table, and the list of what to build, in the first transaction
     * (saves made later keep their own days, or leave them for the first
     * analysis to find). */
    Bytes stale;
    size_t left = 0;
    BytesReader in(nullptr, 0);
    bool first = true;
    while (first || left > 0) {
        Txn txn(db, "BEGIN IMMEDIATE;");
        if (!txn.open())
            return cannot_write(db) ? TC_OK : TC_ERR_DATABASE;
        if (first) {
            if (!run(db, kTable))
                return cannot_write(db) ? TC_OK : TC_ERR_DATABASE;
            const int st = read_stale(db, stale, &left);
            if (st != TC_OK)
                return st;
            in = BytesReader(stale.data, stale.size);
            first = false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(work_ms);
        const int st = build_groups(db, in, left, true, &until);
        if (st != TC_OK)
            return st == TC_ERR_DATABASE && cannot_write(db) ? TC_OK : st;
        /* Last, the rows whose sessions are all gone (as day_totals_ready). */
        if (left == 0 && agree(db) == 0 && !run(db, kGoneSql))
            return cannot_write(db) ? TC_OK : TC_ERR_DATABASE;
        if (!txn.commit())
            return cannot_write(db) ? TC_OK : TC_ERR_DATABASE;
        /* As long without the lock as with it: a save waiting for it gets
         * in (its waits between tries are shorter than this). */
        if (left > 0)
            sqlite3_sleep(work_ms);
    }
    return TC_OK;
}

void day_totals_saved(sqlite3 *db, int64_t id, const tc_session *s,
                      const tc_composition *compositions, size_t composition_count)
{
    if (has_table(db) != 1)
        return;
    Stmt group(db, kSessionGroupSql);
    if (!group)
        return;
    group.integer(1, id);
    if (group.step() != SQLITE_ROW)
        return;
    const Text day = column_text(group, 0), set = column_text(group, 1),
               input = column_text(group, 2);
    const char *next = reinterpret_cast<const char *>(sqlite3_column_text(group, 3));
    Stmt row(db, kRowSql);
    if (!row)
        return;
    sqlite3_bind_text(row, 1, day.p, day.n, SQLITE_STATIC);
    sqlite3_bind_text(row, 2, set.p, set.n, SQLITE_STATIC);
    sqlite3_bind_text(row, 3, input.p, input.n, SQLITE_STATIC);
    const int found = row.step();
    Bytes weak, speed;
    if (found == SQLITE_ROW) {
        /* The row plus this session alone. */
        const bool spellings = spelling_columns(db) == 1;
        if (weak_session_totals(s, id, input.p, spellings, compositions, composition_count,
                                sqlite3_column_blob(row, 1), size_t(sqlite3_column_bytes(row, 1)),
                                weak) != TC_OK ||
            speed_session_totals(s, input.p, spellings, sqlite3_column_blob(row, 2),
                                 size_t(sqlite3_column_bytes(row, 2)), speed) != TC_OK)
            return;
        const int64_t rowid = sqlite3_column_int64(row, 0);
        sqlite3_reset(row);
        Stmt add(db, kAddSql);
        if (!add)
            return;
        add.integer(1, rowid);
        add.integer(2, id);
        sqlite3_bind_blob(add, 3, weak.data, int(weak.size), SQLITE_STATIC);
        sqlite3_bind_blob(add, 4, speed.data, int(speed.size), SQLITE_STATIC);
        add.step();
        return;
    }
    if (found != SQLITE_DONE)
        return;
    /* A new row: every session of the group, in case others were written
     * without the table. */
    Stmt counts(db, kGroupCountSql);
    if (!counts)
        return;
    sqlite3_bind_text(counts, 1, day.p, day.n, SQLITE_STATIC);
    sqlite3_bind_text(counts, 2, set.p, set.n, SQLITE_STATIC);
    sqlite3_bind_text(counts, 3, input.p, input.n, SQLITE_STATIC);
    if (counts.step() != SQLITE_ROW)
        return;
    Bytes texts[3];
    const Text parts[3] = {day, set, input};
    for (int i = 0; i < 3; ++i) {
        texts[i].put_raw(parts[i].p, size_t(parts[i].n));
        texts[i].put_raw("", 1);
        if (texts[i].failed)
            return;
    }
    EventRange range;
    range.of = EVENTS_OF_DAY;
    range.day = reinterpret_cast<const char *>(texts[0].data);
    range.set_id = reinterpret_cast<const char *>(texts[1].data);
    range.input_method = reinterpret_cast<const char *>(texts[2].data);
    range.next_day = next;
    if (make_blobs(db, range, nullptr, 0, nullptr, 0, weak, speed) != TC_OK)
        return;
    Stmt put(db, kPutSql);
    if (!put)
        return;
    for (int i = 0; i < 3; ++i)
        sqlite3_bind_text(put, i + 1, parts[i].p, parts[i].n, SQLITE_STATIC);
    put.integer(4, sqlite3_column_int64(counts, 0));
    put.integer(5, sqlite3_column_int64(counts, 1));
    sqlite3_bind_blob(put, 6, weak.data, int(weak.size), SQLITE_STATIC);
    sqlite3_bind_blob(put, 7, speed.data, int(speed.size), SQLITE_STATIC);
    put.step();
}

DayRows::DayRows(sqlite3 *db, DayPart part) : db(db), part(part) {}

DayRows::~DayRows()
{
    sqlite3_finalize(st);
}

bool DayRows::bind(const char *set_id, const char *input_method, const char *current_day,
                   const char *previous_day)
{
    sqlite3_finalize(st);
    st = nullptr;
    if (sqlite3_prepare_v2(db, kRowsSql[part][previous_day != nullptr ? 1 : 0], -1, &st, nullptr) !=
        SQLITE_OK)
        return false;
    auto text = [this](int i, const char *v) {
        return v == nullptr || sqlite3_bind_text(st, i, v, -1, SQLITE_STATIC) == SQLITE_OK;
    };
    return text(1, set_id) && text(2, input_method) && text(3, current_day) &&
           text(4, previous_day);
}

int DayRows::step()
{
    return sqlite3_step(st);
}

const void *DayRows::blob() const
{
    return sqlite3_column_blob(st, 0);
}

size_t DayRows::blob_size() const
{
    return size_t(sqlite3_column_bytes(st, 0));
}

bool DayRows::current() const
{
    return sqlite3_column_int(st, 1) != 0;
}

namespace
{

/* The day of a cutoff text and a bound above every text that starts with
 * that day: the start of the next day, when it sorts after the day without
 * starting with it (so every such text is below it). */
void cut_day(const char *cutoff, int64_t unix_seconds, char day[16], char buf[32],
             const char **next)
{
    const size_t len = strnlen(cutoff, 10);
    std::memcpy(day, cutoff, len);
    day[len] = '\0';
    *next = nullptr;
    const int64_t start = unix_seconds / 86400 - (unix_seconds % 86400 < 0 ? 1 : 0);
    if (start > INT64_MAX / 86400 - 1 || start < INT64_MIN / 86400 + 1)
        return;
    format_utc((start + 1) * 86400, buf);
    if (std::strncmp(buf, day, len) > 0)
        *next = buf;
}

} // namespace

void period_days(const char *current, int64_t current_unix, const char *previous,
                 int64_t previous_unix, PeriodDays *out)
{
    cut_day(current, current_unix, out->current_day, out->current_buf, &out->current_next);
    cut_day(previous, previous_unix, out->previous_day, out->previous_buf, &out->previous_next);
}

} // namespace tc
