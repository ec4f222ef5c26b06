/* Internal: what other core areas may use of the history store (not part of
 * the public interface, not included by tappora.h; C++ only).
 *
 * The weak-spot analysis reads the `events`, `sessions` and
 * `session_problems` tables with its own statements on the history's one
 * connection. It borrows the connection: it must finalize every statement it
 * prepares before returning, leave no transaction open and never close it. */
#ifndef TC_HISTORY_INTERNAL_H
#define TC_HISTORY_INTERNAL_H

#include "tc_history.h"
#include "tc_text_internal.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

/* SQL fragments of "the same condition" (set, mode, error mode, input method,
 * time limit), the key under which sessions are compared, charted and
 * totalled. CONDITION_IS_BOUND matches the condition Stmt::condition binds
 * to ?1 to ?5; SAME_CONDITION(a, b) matches rows a and b of sessions. */
// clang-format off
#define TC_SQL_CONDITION_IS_BOUND \
    "set_id = ?1" \
    " AND practice = ?2" \
    " AND judge = ?3" \
    " AND input_method = ?4" \
    " AND time_limit_ms = ?5"
#define TC_SQL_SAME_CONDITION(a, b) \
    #a ".set_id = " #b ".set_id" \
    " AND " #a ".practice = " #b ".practice" \
    " AND " #a ".judge = " #b ".judge" \
    " AND " #a ".input_method = " #b ".input_method" \
    " AND " #a ".time_limit_ms = " #b ".time_limit_ms"
/* The sessions whose speed is in keys per minute: the input methods for
 * which tc_input_unit gives TC_UNIT_KEYS (keep the two lists equal). */
#define TC_SQL_KEYS_INPUT "input_method IN ('romaji', 'kana')"
// clang-format on

/* The practice calendar's rows: start and length of the sessions of at
 * least ?3 ms started from ?1 to before ?2 (UTC texts), in start order;
 * served by the index sessions_day alone (tc_calendar.cpp). */
namespace tc
{
// clang-format off
inline constexpr const char *kDayTotalsSql =
    "SELECT started_at, elapsed_ms"
    " FROM sessions"
    " WHERE started_at >= ?1"
    " AND started_at < ?2"
    " AND elapsed_ms >= ?3"
    " ORDER BY started_at;";
// clang-format on
} // namespace tc

/* The handle's open connection, or null for a null handle. */
sqlite3 *tc_history_db(tc_history *h);

namespace tc
{
/* Why a history could not be opened: a lock held elsewhere, a file that is
 * not a history SQLite can read (not a database, damaged pages or schema,
 * tables without meta), or anything else. */
enum class OpenFailure { None, Busy, Unreadable, Other };

/* tc_history_open, telling why it failed (failure may be null). */
int open_history(tc_history **out, const char *path_utf8, OpenFailure *failure);

/* 1 when session_problems has the columns `reading` and `typed` (the
 * exercise as written, its reading and the spelling taken; tc_history.cpp),
 * which a file opened only for reading, or locked when it was opened, may
 * lack; 0 when it has not; -1 when the schema could not be read. */
int spelling_columns(sqlite3 *db);

/* The same for the keys of the compositions (`typed_keys`, `taken_back`);
 * 0 also for a file without the compositions table. */
int composition_key_columns(sqlite3 *db);

/* Test hook: when set, called at each try of a busy wait of a history
 * handle's connection with the tries of this wait before it (0: a wait
 * begins); false ends the wait there, as its time running out would. */
extern bool (*history_busy_hook)(int tries);
} // namespace tc

namespace tc
{

/* Writes seconds since 1970 as UTC "%Y-%m-%dT%H:%M:%SZ" into `out`; the
 * empty text when the time cannot be converted. */
void format_utc(int64_t unix_seconds, char out[32]);

/* A prepared statement that is finalized when it goes out of scope; false
 * when preparing failed. Texts are bound without copying, so they must live
 * until the statement is stepped; a null text binds as the empty text. */
class Stmt
{
  public:
    Stmt(sqlite3 *db, const char *sql);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    explicit operator bool() const { return st != nullptr; }
    operator sqlite3_stmt *() const { return st; }
    int step();
    void text(int i, const char *v);
    /* Binds a text; unlike text(), a null text stays unbound (NULL), which
     * the analyses' queries read as "no filter". False when binding fails. */
    bool optional_text(int i, const char *v);
    void integer(int i, int64_t v);
    /* Binds ?1 to ?5 to the condition's five key fields. */
    void condition(const tc_condition *c);

  private:
    sqlite3_stmt *st = nullptr;
};

/* An open transaction that rolls back unless committed. SQLite ends a
 * transaction by itself after some errors (a full disk, an I/O error), so
 * the rollback is only issued while one is still open. Declared before the
 * statements it covers, so they are finalized first. */
class Txn
{
  public:
    /* `begin`: "BEGIN IMMEDIATE;" takes the write lock at once. */
    explicit Txn(sqlite3 *db, const char *begin = "BEGIN;") : db_(db)
    {
        open_ = sqlite3_exec(db, begin, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Txn()
    {
        if (open_ && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    }
    Txn(const Txn &) = delete;
    Txn &operator=(const Txn &) = delete;
    bool open() const { return open_; }
    bool commit()
    {
        if (sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        open_ = false;
        return true;
    }

  private:
    sqlite3 *db_;
    bool open_;
};

/* When a result the handle keeps between calls is still the file's: it was
 * read as of `data_version` (PRAGMA data_version, which other connections'
 * commits change) and `changes` (sqlite3_total_changes64 of the handle's
 * connection, which any write of its own changes). A kept result is handed
 * out only while both figures are still those; the handle's own saves
 * bring it up to date and move `changes` on, so any other write drops it.
 * All zero when nothing is kept. */
struct Kept {
    bool kept;
    int64_t data_version, changes;

    /* The result just read is kept, as of `version`. */
    void keep(sqlite3 *db, int64_t version)
    {
        kept = true;
        data_version = version;
        changes = sqlite3_total_changes64(db);
    }
    /* Nothing written to the file since it was kept: no other connection
     * committed (its data version is `version`, -1 when unknown) and this
     * one wrote nothing. */
    bool unchanged(sqlite3 *db, int64_t version) const
    {
        return kept && version >= 0 && version == data_version &&
               sqlite3_total_changes64(db) == changes;
    }
    /* Before one of the handle's own saves: it has written nothing since. */
    bool current(sqlite3 *db) const { return kept && sqlite3_total_changes64(db) == changes; }
    /* After that save was taken into the kept result. */
    void saved(sqlite3 *db) { changes = sqlite3_total_changes64(db); }
};

/* The condition list as tc_history_conditions last read it, kept so that
 * the refresh after each of the handle's own saves need not read every
 * session again (tc_history_query.cpp). All zero when nothing is kept.
 *
 * Invariants: while `state` is kept, the items are the statement's rows in
 * its order as of `state`; `whole` says every text of every item was held
 * whole by its field, so that a save can be added to the list exactly. */
struct ConditionCache {
    tc_condition *items;
    int64_t *last; /* each item's newest session id, the order's key */
    size_t count, items_cap, last_cap;
    bool whole;
    Kept state;
};

/* The handle's cache, and its release. */
ConditionCache &condition_cache(tc_history *h);
void drop_conditions(ConditionCache &c);

/* Around the handle's own save: whether the kept list is current before
 * it; then, after the save committed session `id`, adds it to the list (or
 * drops the list when it cannot be sure to match the statement). */
bool conditions_current(tc_history *h);
void conditions_saved(tc_history *h, bool was_current, int64_t id, const tc_save_info *info,
                      const char *judge, int64_t time_limit_ms);

/* The trend by session of one condition as tc_history_trend last read it,
 * kept for the same reason and under the same invariants as the condition
 * list (`state`); a save of that condition adds its point, read with the
 * statement's own expressions, at its key's place. */
struct TrendCache {
    tc_condition filter; /* the condition, as its fields were bound */
    tc_trend_point *points;
    char (*keys)[48]; /* each point's key, in the points' order */
    size_t count, points_cap, keys_cap;
    Kept state;
};

TrendCache &trend_cache(tc_history *h);
void drop_trend(TrendCache &c);
bool trend_current(tc_history *h);
void trend_saved(tc_history *h, bool was_current, int64_t id, const tc_save_info *info,
                 const char *judge, int64_t time_limit_ms);

/* The number of sessions started at or after `since` (of set `set_id` and
 * typed through `input_method`; a null one for any) into *out, for the
 * analyses' reports: TC_OK, or TC_ERR_DATABASE. */
int count_sessions(sqlite3 *db, const char *since, const char *set_id, const char *input_method,
                   int64_t *out);

/* Checks, in debug builds, that the connection is in autocommit mode and
 * holds no prepared statement (invariants 2 and 3 of tc_history.cpp). */
void assert_connection_ok(sqlite3 *db);

/* Runs assert_connection_ok when the enclosing call returns, on every path.
 * Declared before the call's first Stmt, it runs after their finalizers. */
struct ConnectionCheck {
    sqlite3 *db;
    ~ConnectionCheck()
    {
#ifndef NDEBUG
        if (db != nullptr)
            assert_connection_ok(db);
#endif
    }
};

} // namespace tc

#endif
