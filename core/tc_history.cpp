/* The history store: the database file, recording sessions, comparisons,
 * goals and settings.
 *
 * One tc_history owns one SQLite connection to one file of schema version 2
 * (tables meta, sessions, session_problems, events, goals, settings,
 * compositions and, once a goal in keys per minute is set, key_goals; the
 * index sessions_condition; and the history window's indexes
 * sessions_started, sessions_condition_stats and sessions_day). The queries
 * (tc_history_query.cpp), the export writers (tc_history_export.cpp), the
 * damage check (tc_history_check.cpp) and the analyses borrow the same
 * connection through tc_history_db.
 *
 * Invariants between calls:
 *   1. A handle exists only for a file whose meta table says version 2; it is
 *      never handed out for a newer or a half-upgraded file.
 *   2. The connection is in autocommit mode: every BEGIN is ended by COMMIT
 *      or ROLLBACK before the call that issued it returns.
 *   3. No statement outlives the call that prepared it.
 *   4. A session is stored with its summary, every exercise and every event,
 *      or not at all; exercise and event seq values count from 0 without
 *      gaps.
 *   5. Every value reaches SQL through a bound parameter.
 * Debug builds check 2 and 3 (tc::assert_connection_ok) when each function
 * that writes to the database returns.
 *
 * Opening and upgrading (tc_history_open), after one read of the schema (a
 * lock held elsewhere ends the open there, after one busy wait; tables
 * without meta are refused with nothing written):
 *
 *   no table ---- CREATE TABLE IF NOT EXISTS meta (autocommit) ----+
 *                                                                  v
 *   version > 2 ----------------------------------------------> TC_ERR_DB_VERSION, untouched
 *   version 2   --compositions when missing (a read-only file
 *                 opens without)-------------------------------> open
 *   version 1   --BEGIN; goals, settings; compositions;
 *                 version 2; COMMIT----------------------------> open
 *   version <=0 --BEGIN; sessions..events, the window's indexes;
 *                 goals, settings; compositions; version 2;
 *                 COMMIT---------------------------------------> open
 *   any failure inside BEGIN ... COMMIT --ROLLBACK--> TC_ERR_DATABASE (meta may stay)
 *
 * Every open then adds the history window's three indexes when they are
 * missing (add_window_indexes) and the nullable columns of exercises as
 * written (session_problems.reading, typed) and of the compositions' keys
 * (compositions.typed_keys, taken_back) when absent (add_columns); a file
 * that has them, or a read-only one, is not written. key_goals is made by the first goal in keys
 * per minute (tc_history_set_unit_goal), not by the open.
 */
#include "tc_history.h"

#include "tc_alloc.h"
#include "tc_course_internal.h"
#include "tc_day_totals_internal.h"
#include "tc_history_internal.h"
#include "tc_message.h"
#include "tc_text.h"
#include "tc_text_internal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <ctime>
#include <utility>

/* What a connection's busy wait needs: the connection (whose file layer it
 * sleeps through) and how long it may wait in all. */
struct tc_busy_wait {
    sqlite3 *db;
    int limit_ms;
};

struct tc_history {
    sqlite3 *db;                   /* the open connection, owned; schema version 2 */
    tc_busy_wait busy;             /* its busy wait (tc_history_set_busy_wait) */
    tc::ConditionCache conditions; /* the condition list kept between calls */
    tc::TrendCache trend;          /* the trend by session of one condition, kept */
};

sqlite3 *tc_history_db(tc_history *h)
{
    return h ? h->db : nullptr;
}

tc::ConditionCache &tc::condition_cache(tc_history *h)
{
    return h->conditions;
}

tc::TrendCache &tc::trend_cache(tc_history *h)
{
    return h->trend;
}

namespace tc
{

void assert_connection_ok(sqlite3 *db)
{
    assert(sqlite3_get_autocommit(db) != 0);
    assert(sqlite3_next_stmt(db, nullptr) == nullptr);
    (void)db;
}

void format_utc(int64_t unix_seconds, char out[32])
{
    out[0] = 0;
    time_t t = static_cast<time_t>(unix_seconds);
    if (static_cast<int64_t>(t) != unix_seconds)
        return;
    struct tm tm;
    if (gmtime_r(&t, &tm) == nullptr)
        return;
    if (strftime(out, 32, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0)
        out[0] = 0;
}

Stmt::Stmt(sqlite3 *db, const char *sql)
{
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        st = nullptr;
    }
}

Stmt::~Stmt()
{
    sqlite3_finalize(st);
}

int Stmt::step()
{
    return sqlite3_step(st);
}

void Stmt::text(int i, const char *v)
{
    sqlite3_bind_text(st, i, v ? v : "", -1, SQLITE_STATIC);
}

bool Stmt::optional_text(int i, const char *v)
{
    return v == nullptr || sqlite3_bind_text(st, i, v, -1, SQLITE_STATIC) == SQLITE_OK;
}

void Stmt::integer(int i, int64_t v)
{
    sqlite3_bind_int64(st, i, v);
}

/* The filter's fields are bound up to their size, so a field that lacks
 * its terminator cannot be overread. */
template <size_t N> static void bind_field(sqlite3_stmt *st, int i, const char (&f)[N])
{
    sqlite3_bind_text(st, i, f, static_cast<int>(strnlen(f, N)), SQLITE_STATIC);
}

void Stmt::condition(const tc_condition *c)
{
    bind_field(st, 1, c->set_id);
    bind_field(st, 2, c->practice);
    bind_field(st, 3, c->judge);
    bind_field(st, 4, c->input_method);
    integer(5, c->time_limit_ms);
}

} // namespace tc

namespace
{

using tc::Stmt;

using tc::Txn;

/* Closes the connection unless it has been handed over. */
struct Conn {
    sqlite3 *db = nullptr;
    ~Conn() { sqlite3_close(db); }
};

constexpr const char *kMeta =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);";

constexpr const char *kSessionTables =
    "CREATE TABLE sessions("
    "  id INTEGER PRIMARY KEY,"
    "  started_at TEXT NOT NULL,"
    "  set_id TEXT NOT NULL,"
    "  set_version TEXT NOT NULL,"
    "  genre TEXT NOT NULL,"
    "  practice TEXT NOT NULL,"
    "  judge TEXT NOT NULL,"
    "  input_method TEXT NOT NULL,"
    "  time_limit_ms INTEGER NOT NULL,"
    "  elapsed_ms INTEGER NOT NULL,"
    "  correct_chars INTEGER NOT NULL,"
    "  attempts INTEGER NOT NULL,"
    "  correct_attempts INTEGER NOT NULL,"
    "  misses INTEGER NOT NULL,"
    "  corrections INTEGER NOT NULL,"
    "  completed INTEGER NOT NULL,"
    "  platform TEXT NOT NULL,"
    "  app_version TEXT NOT NULL);"
    "CREATE INDEX sessions_condition ON sessions"
    "  (set_id, practice, judge, input_method, time_limit_ms);"
    "CREATE TABLE session_problems("
    "  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,"
    "  seq INTEGER NOT NULL,"
    "  problem_id TEXT NOT NULL,"
    "  text TEXT NOT NULL,"
    "  PRIMARY KEY (session_id, seq));"
    "CREATE TABLE events("
    "  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,"
    "  seq INTEGER NOT NULL,"
    "  t_ms INTEGER NOT NULL,"
    "  problem_seq INTEGER NOT NULL,"
    "  pos INTEGER NOT NULL,"
    "  expected INTEGER NOT NULL,"
    "  actual INTEGER NOT NULL,"
    "  kind INTEGER NOT NULL,"
    "  correct INTEGER NOT NULL,"
    "  PRIMARY KEY (session_id, seq));";

constexpr const char *kSettingTables = "CREATE TABLE goals("
                                       "  set_id TEXT PRIMARY KEY,"
                                       "  target_cpm REAL,"
                                       "  target_accuracy REAL,"
                                       "  updated_at TEXT NOT NULL);"
                                       "CREATE TABLE settings("
                                       "  key TEXT PRIMARY KEY,"
                                       "  value TEXT NOT NULL);";

/* Compositions of the input method, per session. The table came after
 * version 2 without a new version: it is only ever added (IF NOT EXISTS),
 * nothing else reads or changes because of it, and a program that knows
 * version 2 but not this table keeps opening and writing the file (its
 * sessions simply have no compositions). */
// clang-format off
constexpr const char *kCompositionTable =
    "CREATE TABLE IF NOT EXISTS compositions("
    "  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,"
    "  seq INTEGER NOT NULL,"
    "  problem_seq INTEGER NOT NULL,"
    "  keys INTEGER NOT NULL,"
    "  deletions INTEGER NOT NULL,"
    "  miss_seq INTEGER,"
    "  PRIMARY KEY (session_id, seq));";
// clang-format on

/* Goals in keys per minute, for the conditions typed key by key (romaji,
 * kana keys); the goals table keeps characters per minute, as it always
 * has. Made by the first such goal set, with nothing else changed, so older
 * programs keep reading and writing the file. */
// clang-format off
constexpr const char *kKeyGoalTable =
    "CREATE TABLE IF NOT EXISTS key_goals("
    "  set_id TEXT PRIMARY KEY,"
    "  target_cpm REAL,"
    "  target_accuracy REAL,"
    "  updated_at TEXT NOT NULL);";
// clang-format on

/* The exercise as the learner saw it, for a session that typed something
 * derived from it (romaji: the guide spelling of the exercise or of its
 * reading): `text` and `problem_id` then hold the exercise as written,
 * `reading` the kana the guide came from and `typed` the spelling the
 * learner took, which the events' places and expected characters index.
 * Both are null in every other row, and in the romaji rows of older
 * programs, whose `text` is the first guide spelling. Added when absent,
 * like the compositions table: older programs go on reading and writing
 * the file (their inserts name their columns). */
// clang-format off
constexpr const char *kSpellingColumns =
    "ALTER TABLE session_problems ADD COLUMN reading TEXT;"
    "ALTER TABLE session_problems ADD COLUMN typed TEXT;";
// clang-format on

/* The keys each composition took, as the typing box saw them (UTF-8, one
 * character a key: letters and marks as typed, ' ' for a conversion):
 * `typed_keys` every key in order, `taken_back` those Backspace took back
 * before the commit. Both null in the rows of older programs, which did
 * not keep the keys; added when absent, like the spelling columns. */
// clang-format off
constexpr const char *kCompositionKeyColumns =
    "ALTER TABLE compositions ADD COLUMN typed_keys TEXT;"
    "ALTER TABLE compositions ADD COLUMN taken_back TEXT;";
// clang-format on

constexpr const char *kVersion =
    "INSERT OR REPLACE INTO meta(key, value) VALUES('schema_version', '2');";

/* Indexes for the history window, kept outside the schema: a file without
 * them is complete, other programs reading or writing the file never see a
 * difference, and the schema version stays 2. sessions_started serves the
 * list of all sessions (newest first). sessions_condition_stats serves a
 * condition's list in the same order; because it also holds genre it
 * answers the condition list from the index alone, and because it holds the
 * figures the totals and the trend add up, those too (about 1 % of the file
 * for 100,000 sessions). It replaces sessions_condition_started, the same
 * index without the figures, which earlier builds made. sessions_day gives
 * the practice calendar its day totals (start and length of every session)
 * from the index alone. */
// clang-format off
constexpr const char *kWindowIndexes =
    "DROP INDEX IF EXISTS sessions_condition_started;"
    "CREATE INDEX IF NOT EXISTS sessions_started ON sessions"
    "  (started_at);"
    "CREATE INDEX IF NOT EXISTS sessions_condition_stats ON sessions"
    "  (set_id, practice, judge, input_method, time_limit_ms, started_at, genre,"
    "   elapsed_ms, correct_chars, attempts, correct_attempts);"
    "CREATE INDEX IF NOT EXISTS sessions_day ON sessions"
    "  (started_at, elapsed_ms);";
// clang-format on

/* KiB: 4 MiB. On 100,000 sessions and 2 million events the History window's
 * queries and the all-time weak-spot analysis take as long as with 32 MiB
 * (bench/bench_page_cache.cpp); 2 MiB makes the History window's first
 * queries about a sixth slower. */
constexpr const char *kCacheSize = "PRAGMA cache_size = -4096;";

constexpr int kSchemaVersion = 2;
constexpr int kBusyTimeoutMs = TC_HISTORY_BUSY_WAIT_MS;

/* A busy wait of at most the connection's limit (kBusyTimeoutMs unless set
 * lower), in the steps SQLite's own busy timeout takes (short at first,
 * then 100 ms), so that a test can see each try (tc::history_busy_hook). A
 * limit of 0 gives up at once, without a try. */
int busy_wait(void *arg, int tries)
{
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = int(sizeof kDelays / sizeof kDelays[0]);
    const auto *wait = static_cast<const tc_busy_wait *>(arg);
    if (wait->limit_ms <= 0)
        return 0;
    if (tc::history_busy_hook != nullptr && !tc::history_busy_hook(tries))
        return 0;
    int waited = 0;
    for (int i = 0; i < tries && i < kSteps; i++)
        waited += kDelays[i];
    if (tries > kSteps)
        waited += (tries - kSteps) * kDelays[kSteps - 1];
    const int delay =
        std::min(tries < kSteps ? kDelays[tries] : kDelays[kSteps - 1], wait->limit_ms - waited);
    if (delay <= 0)
        return 0;
    /* Slept through the connection's own file layer, as SQLite does. */
    sqlite3_vfs *vfs = nullptr;
    if (sqlite3_file_control(wait->db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK ||
        vfs == nullptr)
        vfs = sqlite3_vfs_find(nullptr);
    vfs->xSleep(vfs, delay * 1000);
    return 1;
}

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

/* Reads the schema version: 0 without an entry or for a non-number. */
bool read_version(sqlite3 *db, int64_t *version)
{
    Stmt st(db, "SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'schema_version';");
    if (!st)
        return false;
    int rc = st.step();
    if (rc == SQLITE_ROW)
        *version = sqlite3_column_int64(st, 0);
    else if (rc == SQLITE_DONE)
        *version = 0;
    else
        return false;
    return true;
}

/* Adds the window's indexes to a writable file of version 2 that lacks
 * them, in one transaction (one write to the disk). A read-only file is used
 * as it is, and a failure (a lock held elsewhere, a full disk) leaves the
 * file as it was: the statements only run slower without the indexes. */
void add_window_indexes(sqlite3 *db)
{
    if (sqlite3_db_readonly(db, "main") != 0)
        return;
    {
        Stmt have(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                      "('sessions_started', 'sessions_condition_stats', 'sessions_day');");
        if (!have || have.step() != SQLITE_ROW || sqlite3_column_int(have, 0) == 3)
            return;
    }
    Txn txn(db);
    if (txn.open() && run(db, kWindowIndexes))
        txn.commit();
}

/* Adds columns (`sql`) that `have` says a writable file lacks, in one
 * transaction; a read-only or locked file is used as it is (its sessions
 * are then stored as older programs store them). */
void add_columns(sqlite3 *db, int (*have)(sqlite3 *), const char *sql)
{
    if (sqlite3_db_readonly(db, "main") != 0 || have(db) != 0)
        return;
    Txn txn(db);
    if (txn.open() && run(db, sql))
        txn.commit();
}

/* Brings a file of a version below 2 to version 2 in one transaction. */
int upgrade(sqlite3 *db, int64_t version)
{
    Txn txn(db);
    if (!txn.open())
        return TC_ERR_DATABASE;
    /* A new file gets the window's indexes with its tables, in the same
     * write. */
    if (version <= 0 && (!run(db, kSessionTables) || !run(db, kWindowIndexes)))
        return TC_ERR_DATABASE;
    if (version <= 1 && !run(db, kSettingTables))
        return TC_ERR_DATABASE;
    if (!run(db, kCompositionTable) || !run(db, kVersion) || !txn.commit())
        return TC_ERR_DATABASE;
    return TC_OK;
}

double speed_of(int64_t correct_chars, int64_t elapsed_ms)
{
    return elapsed_ms > 0
               ? static_cast<double>(correct_chars) * 60000.0 / static_cast<double>(elapsed_ms)
               : -1.0;
}

/* The statements that write one session, prepared once per save. */
/* The compositions of a saved session, inside its transaction, with their
 * keys (`keys`, may be null) where the file has their columns. */
bool save_compositions(sqlite3 *db, int64_t id, const tc_composition *c,
                       const tc_composition_keys *keys, size_t count)
{
    if (count == 0)
        return true;
    const int columns = keys != nullptr ? tc::composition_key_columns(db) : 0;
    if (columns < 0)
        return false;
    const bool with_keys = columns == 1;
    Stmt ins(db, with_keys ? "INSERT INTO compositions(session_id, seq, problem_seq, keys, "
                             "deletions, miss_seq, typed_keys, taken_back) "
                             "VALUES(?,?,?,?,?,?,?,?);"
                           : "INSERT INTO compositions(session_id, seq, problem_seq, keys, "
                             "deletions, miss_seq) VALUES(?,?,?,?,?,?);");
    if (!ins)
        return false;
    for (size_t i = 0; i < count; i++) {
        sqlite3_reset(ins);
        if (with_keys) {
            /* Stored as given; a composition without keys stores "". */
            ins.text(7, keys[i].typed_utf8 != nullptr ? keys[i].typed_utf8 : "");
            ins.text(8, keys[i].taken_back_utf8 != nullptr ? keys[i].taken_back_utf8 : "");
        }
        ins.integer(1, id);
        ins.integer(2, static_cast<int64_t>(i));
        ins.integer(3, c[i].problem_seq);
        ins.integer(4, c[i].keys);
        ins.integer(5, c[i].deletions);
        if (c[i].miss_event >= 0)
            ins.integer(6, c[i].miss_event);
        else
            sqlite3_bind_null(ins, 6);
        if (ins.step() != SQLITE_DONE)
            return false;
    }
    return true;
}

/* The exercises of a saved session, inside its transaction: an exercise
 * named as written (tc_session_set_problem_written) is stored as written,
 * with its reading and spelling, where the file has their columns; else as
 * the session's text. */
bool save_problems(sqlite3 *db, int64_t id, const tc_session *s)
{
    const int columns = tc::spelling_columns(db);
    if (columns < 0)
        return false;
    const bool spellings = columns == 1;
    Stmt ins(db, spellings ? "INSERT INTO session_problems(session_id, seq, problem_id, text, "
                             "reading, typed) VALUES(?,?,?,?,?,?);"
                           : "INSERT INTO session_problems(session_id, seq, problem_id, text) "
                             "VALUES(?,?,?,?);");
    if (!ins)
        return false;
    /* The spelling's UTF-8, in a buffer reused for every exercise. */
    struct Buffer {
        char *bytes = nullptr;
        size_t cap = 0;
        ~Buffer() { tc::mem_free(bytes); }
    } spelling;
    const uint32_t n = tc_session_problem_count(s);
    for (uint32_t i = 0; i < n; i++) {
        uint64_t pid = 0;
        const char *reading = nullptr;
        const char *text = spellings ? tc_session_problem_written(s, i, &pid, &reading) : nullptr;
        const bool written = text != nullptr;
        if (!written)
            text = tc_session_problem_utf8(s, i, &pid);
        char hex[17];
        tc_problem_id_hex(pid, hex);
        sqlite3_reset(ins);
        sqlite3_clear_bindings(ins);
        ins.integer(1, id);
        ins.integer(2, i);
        ins.text(3, hex);
        ins.text(4, text);
        if (written) {
            size_t len = 0;
            const uint32_t *cps = tc_session_problem_spelling(s, i, &len);
            if (len > (SIZE_MAX - 1) / 4 ||
                !tc::grow(spelling.bytes, spelling.cap, len * 4 + 1, 64))
                return false;
            size_t used = 0;
            for (size_t k = 0; k < len; k++)
                used += tc_utf8_encode(cps[k], spelling.bytes + used);
            spelling.bytes[used] = '\0';
            if (reading != nullptr)
                ins.text(5, reading);
            ins.text(6, spelling.bytes);
        }
        if (ins.step() != SQLITE_DONE)
            return false;
    }
    return true;
}

int save_rows(tc_history *h, const tc_save_info *info, const tc_session *s, const tc_stats &st,
              const tc_composition *compositions, const tc_composition_keys *keys,
              size_t composition_count, int64_t *id_out)
{
    sqlite3 *db = h->db;
    const char *judge =
        tc_session_mode(s) == TC_JUDGE_FREE ? TC_JUDGE_FREE_NAME : TC_JUDGE_STRICT_NAME;
    const bool conditions_kept = tc::conditions_current(h);
    const bool trend_kept = tc::trend_current(h);
    char started[32];
    char version[17];
    tc::format_utc(info->started_unix, started);
    tc_problem_id_hex(info->set_version, version);

    Txn txn(db);
    if (!txn.open())
        return TC_ERR_DATABASE;
    int64_t id = 0;
    {
        Stmt ins(db,
                 "INSERT INTO sessions(started_at, set_id, set_version, genre, practice, judge, "
                 "input_method, time_limit_ms, elapsed_ms, correct_chars, attempts, "
                 "correct_attempts, misses, corrections, completed, platform, app_version) "
                 "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
        if (!ins)
            return TC_ERR_DATABASE;
        ins.text(1, started);
        ins.text(2, info->set_id);
        ins.text(3, version);
        ins.text(4, info->genre);
        ins.text(5, info->practice);
        ins.text(6, judge);
        ins.text(7, info->input_method);
        ins.integer(8, tc_session_time_limit(s));
        ins.integer(9, st.elapsed_ms);
        ins.integer(10, st.correct_chars);
        ins.integer(11, st.attempts);
        ins.integer(12, st.correct_attempts);
        ins.integer(13, st.misses);
        ins.integer(14, st.corrections);
        ins.integer(15, st.completed);
        ins.text(16, info->platform);
        ins.text(17, info->app_version);
        if (ins.step() != SQLITE_DONE)
            return TC_ERR_DATABASE;
        id = sqlite3_last_insert_rowid(db);
    }
    if (!save_problems(db, id, s))
        return TC_ERR_DATABASE;
    {
        Stmt ins(db,
                 "INSERT INTO events(session_id, seq, t_ms, problem_seq, pos, expected, actual, "
                 "kind, correct) VALUES(?,?,?,?,?,?,?,?,?);");
        if (!ins)
            return TC_ERR_DATABASE;
        size_t n = 0;
        const tc_event *ev = tc_session_events(s, &n);
        for (size_t i = 0; i < n; i++) {
            sqlite3_reset(ins);
            ins.integer(1, id);
            ins.integer(2, static_cast<int64_t>(i));
            ins.integer(3, ev[i].t_ms);
            ins.integer(4, ev[i].problem_seq);
            ins.integer(5, ev[i].pos);
            ins.integer(6, ev[i].expected);
            ins.integer(7, ev[i].actual);
            ins.integer(8, ev[i].kind);
            ins.integer(9, ev[i].correct);
            if (ins.step() != SQLITE_DONE)
                return TC_ERR_DATABASE;
        }
    }
    if (!save_compositions(db, id, compositions, keys, composition_count))
        return TC_ERR_DATABASE;
    tc::day_totals_saved(db, id, s, compositions, composition_count);
    /* a lesson's first tries are kept with it, so course updates never
     * read its events (a failure leaves that to the next update) */
    if (info->practice != nullptr && std::strcmp(info->practice, TC_PRACTICE_LESSON) == 0)
        tc::lesson_tries_saved(db, id, judge);
    if (!txn.commit())
        return TC_ERR_DATABASE;
    tc::conditions_saved(h, conditions_kept, id, info, judge, tc_session_time_limit(s));
    tc::trend_saved(h, trend_kept, id, info, judge, tc_session_time_limit(s));
    if (id_out)
        *id_out = id;
    return TC_OK;
}

/* The states of one goal kind against a session (null place: skipped). */
void evaluate(tc_goal_state *place, bool has, bool too_short, double value, double target)
{
    if (place == nullptr)
        return;
    if (!has)
        *place = TC_GOAL_NONE;
    else if (too_short)
        *place = TC_GOAL_TOO_SHORT;
    else
        *place = value >= target ? TC_GOAL_ACHIEVED : TC_GOAL_NOT_REACHED;
}

} // namespace

namespace tc
{

/* 1 when `table` has both columns, 0 when not (or there is no such
 * table), -1 when the schema could not be read. */
static int both_columns(sqlite3 *db, const char *table, const char *a, const char *b)
{
    Stmt st(db, "SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name IN (?2, ?3);");
    if (!st)
        return -1;
    st.text(1, table);
    st.text(2, a);
    st.text(3, b);
    if (st.step() != SQLITE_ROW)
        return -1;
    return sqlite3_column_int(st, 0) == 2 ? 1 : 0;
}

int spelling_columns(sqlite3 *db)
{
    return both_columns(db, "session_problems", "reading", "typed");
}

int composition_key_columns(sqlite3 *db)
{
    return both_columns(db, "compositions", "typed_keys", "taken_back");
}

bool (*history_busy_hook)(int tries) = nullptr;

/* The failure a statement on `db` just had: busy (a lock held elsewhere),
 * unreadable (not a database, damaged), or any other. */
OpenFailure failure_of(sqlite3 *db)
{
    switch (sqlite3_errcode(db)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return OpenFailure::Busy;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return OpenFailure::Unreadable;
    default:
        return OpenFailure::Other;
    }
}

int open_history(tc_history **out, const char *path_utf8, OpenFailure *failure)
{
    OpenFailure ignored;
    OpenFailure &why = failure != nullptr ? *failure : ignored;
    why = OpenFailure::None;
    if (out == nullptr || path_utf8 == nullptr)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    auto *h = static_cast<tc_history *>(tc::mem_calloc(1, sizeof(tc_history)));
    if (h == nullptr)
        return TC_ERR_MEMORY;
    tc_busy_wait opening{nullptr, kBusyTimeoutMs}; /* outlives the connection below */
    Conn conn;
    /* A handle is used from one thread (tc_history.h), so its connection
     * needs no mutex of its own: without one, each call into SQLite (and a
     * long analysis makes millions) no longer locks and unlocks it. */
    int rc =
        sqlite3_open_v2(path_utf8, &conn.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    int64_t version = 0;
    int status = TC_OK;
    auto fail = [&] {
        why = failure_of(conn.db);
        status = TC_ERR_DATABASE;
    };
    if (rc != SQLITE_OK) {
        status = TC_ERR_DATABASE;
        why = OpenFailure::Other;
    } else {
        opening.db = conn.db;
        sqlite3_busy_handler(conn.db, busy_wait, &opening);
        /* The schema is read first and only once: a file locked elsewhere
         * is given up after one busy wait, and a file with tables but no
         * meta table is not a history of ours, so nothing is written into
         * it. */
        Stmt tables(conn.db, "SELECT COUNT(*), SUM(name = 'meta') "
                             "FROM sqlite_master WHERE type = 'table';");
        if (!tables || tables.step() != SQLITE_ROW)
            fail();
        else if (sqlite3_column_int64(tables, 0) > 0 && sqlite3_column_int64(tables, 1) == 0) {
            status = TC_ERR_DATABASE;
            why = OpenFailure::Unreadable;
        }
    }
    if (status == TC_OK) {
        /* The condition list and the trend visit every session row of a
         * condition through the index sessions_condition; with SQLite's
         * default 2 MiB page cache a long history (about 15 MiB of sessions
         * and index for 100,000 sessions) is read again page by page for
         * more rows; 4 MiB holds what they revisit. The cache is a limit
         * of this connection, filled only as pages are read, and changes
         * nothing in the file; a failure here shows in the next statement. */
        run(conn.db, kCacheSize);
        if (!run(conn.db, "PRAGMA foreign_keys = ON;") || !run(conn.db, kMeta) ||
            !read_version(conn.db, &version))
            fail();
        else if (version > kSchemaVersion)
            status = TC_ERR_DB_VERSION;
        else if (version < kSchemaVersion) {
            if ((status = upgrade(conn.db, version)) != TC_OK)
                why = failure_of(conn.db);
        } else if (!run(conn.db, kCompositionTable) && !sqlite3_db_readonly(conn.db, "main"))
            fail(); /* a read-only file opens for reading all the same */
        if (status == TC_OK) {
            add_window_indexes(conn.db);
            add_columns(conn.db, tc::spelling_columns, kSpellingColumns);
            add_columns(conn.db, tc::composition_key_columns, kCompositionKeyColumns);
            tc::lesson_tries_backfill(conn.db);
        }
    }
    if (status != TC_OK) {
        if (status != TC_ERR_DATABASE)
            why = OpenFailure::Other;
        tc::mem_free(h);
        return status;
    }
    h->db = conn.db;
    conn.db = nullptr;
    h->busy = {h->db, kBusyTimeoutMs};
    sqlite3_busy_handler(h->db, busy_wait, &h->busy);
    *out = h;
    tc::ConnectionCheck check{h->db};
    return TC_OK;
}

} // namespace tc

extern "C" {

int tc_history_open(tc_history **out, const char *path_utf8)
{
    return tc::open_history(out, path_utf8, nullptr);
}

void tc_history_close(tc_history *h)
{
    if (h == nullptr)
        return;
    tc::drop_conditions(h->conditions);
    tc::drop_trend(h->trend);
    sqlite3_close(h->db);
    tc::mem_free(h);
}

int tc_history_set_busy_wait(tc_history *h, int ms)
{
    if (h == nullptr)
        return 0;
    return std::exchange(h->busy.limit_ms, std::clamp(ms, 0, kBusyTimeoutMs));
}

void tc_history_release_memory(tc_history *h)
{
    if (h != nullptr)
        sqlite3_db_release_memory(h->db);
}

int tc_history_save(tc_history *h, const tc_save_info *info, const tc_session *s,
                    int64_t *session_id)
{
    if (h == nullptr || info == nullptr || s == nullptr || info->set_id == nullptr)
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck check{h->db};
    tc_stats st;
    tc_session_stats(&st, s);
    if (st.attempts == 0 && st.corrections == 0)
        return TC_ERR_EMPTY;
    return save_rows(h, info, s, st, nullptr, nullptr, 0, session_id);
}

int tc_history_save_composed(tc_history *h, const tc_save_info *info, const tc_session *s,
                             const tc_composition *compositions, size_t count, int64_t *session_id)
{
    return tc_history_save_composed_keys(h, info, s, compositions, nullptr, count, session_id);
}

int tc_history_save_composed_keys(tc_history *h, const tc_save_info *info, const tc_session *s,
                                  const tc_composition *compositions,
                                  const tc_composition_keys *keys, size_t count,
                                  int64_t *session_id)
{
    if (h == nullptr || info == nullptr || s == nullptr || info->set_id == nullptr ||
        (compositions == nullptr && count > 0))
        return TC_ERR_ARGUMENT;
    for (size_t i = 0; keys != nullptr && i < count; i++) {
        if (!tc::valid_utf8_field(keys[i].typed_utf8, true) ||
            !tc::valid_utf8_field(keys[i].taken_back_utf8, true))
            return TC_ERR_ARGUMENT;
    }
    size_t events = 0;
    tc_session_events(s, &events);
    const uint32_t problems = tc_session_problem_count(s);
    for (size_t i = 0; i < count; i++) {
        if (compositions[i].problem_seq >= problems || compositions[i].miss_event < -1 ||
            compositions[i].miss_event >= static_cast<int64_t>(events))
            return TC_ERR_ARGUMENT;
    }
    tc_stats st;
    tc_session_stats(&st, s);
    if (st.attempts == 0 && st.corrections == 0)
        return TC_ERR_EMPTY;
    return save_rows(h, info, s, st, compositions, keys, count, session_id);
}

int tc_history_compare_with_past(tc_history *h, int64_t session_id, tc_past_comparison *out)
{
    if (h == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    tc_past_comparison r;
    std::memset(&r, 0, sizeof r);
    double speed = -1.0;
    {
        Stmt st(h->db, "SELECT elapsed_ms, correct_chars FROM sessions WHERE id = ?1;");
        if (!st)
            return TC_ERR_DATABASE;
        st.integer(1, session_id);
        int rc = st.step();
        if (rc == SQLITE_DONE)
            return TC_ERR_ARGUMENT;
        if (rc != SQLITE_ROW)
            return TC_ERR_DATABASE;
        int64_t elapsed = sqlite3_column_int64(st, 0);
        r.comparable = elapsed >= TC_HISTORY_MIN_ELAPSED_MS;
        speed = speed_of(sqlite3_column_int64(st, 1), elapsed);
    }
    {
        // clang-format off
        Stmt st(h->db,
                "SELECT MAX(p.correct_chars * 60000.0 / p.elapsed_ms)"
                " FROM sessions AS p, sessions AS c"
                " WHERE c.id = ?1"
                " AND p.id <> c.id"
                " AND " TC_SQL_SAME_CONDITION(p, c)
                " AND p.elapsed_ms >= ?2;");
        // clang-format on
        if (!st)
            return TC_ERR_DATABASE;
        st.integer(1, session_id);
        st.integer(2, TC_HISTORY_MIN_ELAPSED_MS);
        int rc = st.step();
        if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
            r.has_best = 1;
            r.best_cpm = sqlite3_column_double(st, 0);
        } else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return TC_ERR_DATABASE;
    }
    r.new_best = r.comparable && (!r.has_best || speed > r.best_cpm);
    {
        // clang-format off
        Stmt st(h->db,
                "SELECT p.correct_chars * 60000.0 / p.elapsed_ms,"
                " CASE WHEN p.attempts > 0 THEN p.correct_attempts * 100.0 / p.attempts"
                " ELSE -1 END"
                " FROM sessions AS p, sessions AS c"
                " WHERE c.id = ?1"
                " AND p.id <> c.id"
                " AND " TC_SQL_SAME_CONDITION(p, c)
                " AND p.elapsed_ms >= ?2"
                " AND p.id < c.id"
                " ORDER BY p.id DESC"
                " LIMIT 1;");
        // clang-format on
        if (!st)
            return TC_ERR_DATABASE;
        st.integer(1, session_id);
        st.integer(2, TC_HISTORY_MIN_ELAPSED_MS);
        int rc = st.step();
        if (rc == SQLITE_ROW) {
            r.has_last = 1;
            r.last_cpm = sqlite3_column_double(st, 0);
            r.last_accuracy = sqlite3_column_double(st, 1);
        } else if (rc != SQLITE_DONE)
            return TC_ERR_DATABASE;
    }
    *out = r;
    return TC_OK;
}

int tc_history_count(tc_history *h, uint64_t *count)
{
    if (h == nullptr || count == nullptr)
        return TC_ERR_ARGUMENT;
    Stmt st(h->db, "SELECT COUNT(*) FROM sessions;");
    if (!st || st.step() != SQLITE_ROW)
        return TC_ERR_DATABASE;
    *count = static_cast<uint64_t>(sqlite3_column_int64(st, 0));
    return TC_OK;
}

int tc_input_unit(const char *input_method)
{
    if (input_method == nullptr)
        return TC_UNIT_CHARS;
    return std::strcmp(input_method, TC_INPUT_METHOD_ROMAJI) == 0 ||
                   std::strcmp(input_method, TC_INPUT_METHOD_KANA) == 0
               ? TC_UNIT_KEYS
               : TC_UNIT_CHARS;
}

int tc_history_get_goal(tc_history *h, const char *set_id, tc_goal *out)
{
    return tc_history_get_unit_goal(h, set_id, TC_UNIT_CHARS, out);
}

int tc_history_set_goal(tc_history *h, const char *set_id, const tc_goal *goal)
{
    return tc_history_set_unit_goal(h, set_id, TC_UNIT_CHARS, goal);
}

int tc_history_get_unit_goal(tc_history *h, const char *set_id, int unit, tc_goal *out)
{
    if (h == nullptr || set_id == nullptr || out == nullptr ||
        (unit != TC_UNIT_CHARS && unit != TC_UNIT_KEYS))
        return TC_ERR_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    if (unit == TC_UNIT_KEYS) {
        /* The table of key goals is made by the first one set. */
        Stmt have(h->db,
                  "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'key_goals';");
        if (!have)
            return TC_ERR_DATABASE;
        const int rc = have.step();
        if (rc == SQLITE_DONE)
            return TC_OK;
        if (rc != SQLITE_ROW)
            return TC_ERR_DATABASE;
    }
    Stmt st(h->db, unit == TC_UNIT_KEYS
                       ? "SELECT target_cpm, target_accuracy FROM key_goals WHERE set_id = ?;"
                       : "SELECT target_cpm, target_accuracy FROM goals WHERE set_id = ?;");
    if (!st)
        return TC_ERR_DATABASE;
    st.text(1, set_id);
    int rc = st.step();
    if (rc == SQLITE_DONE)
        return TC_OK;
    if (rc != SQLITE_ROW)
        return TC_ERR_DATABASE;
    if (sqlite3_column_type(st, 0) != SQLITE_NULL) {
        out->has_cpm = 1;
        out->target_cpm = sqlite3_column_double(st, 0);
    }
    if (sqlite3_column_type(st, 1) != SQLITE_NULL) {
        out->has_accuracy = 1;
        out->target_accuracy = sqlite3_column_double(st, 1);
    }
    return TC_OK;
}

int tc_history_set_unit_goal(tc_history *h, const char *set_id, int unit, const tc_goal *goal)
{
    if (h == nullptr || set_id == nullptr || goal == nullptr ||
        (unit != TC_UNIT_CHARS && unit != TC_UNIT_KEYS))
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck check{h->db};
    const bool keys = unit == TC_UNIT_KEYS;
    if (keys && !run(h->db, kKeyGoalTable))
        return TC_ERR_DATABASE;
    if (!goal->has_cpm && !goal->has_accuracy) {
        Stmt st(h->db, keys ? "DELETE FROM key_goals WHERE set_id = ?;"
                            : "DELETE FROM goals WHERE set_id = ?;");
        if (!st)
            return TC_ERR_DATABASE;
        st.text(1, set_id);
        return st.step() == SQLITE_DONE ? TC_OK : TC_ERR_DATABASE;
    }
    char now[32];
    tc::format_utc(static_cast<int64_t>(time(nullptr)), now);
    Stmt st(h->db,
            keys ? "INSERT OR REPLACE INTO key_goals(set_id, target_cpm, target_accuracy, "
                   "updated_at) VALUES(?,?,?,?);"
                 : "INSERT OR REPLACE INTO goals(set_id, target_cpm, target_accuracy, updated_at) "
                   "VALUES(?,?,?,?);");
    if (!st)
        return TC_ERR_DATABASE;
    st.text(1, set_id);
    if (goal->has_cpm)
        sqlite3_bind_double(st, 2, goal->target_cpm);
    if (goal->has_accuracy)
        sqlite3_bind_double(st, 3, goal->target_accuracy);
    st.text(4, now);
    return st.step() == SQLITE_DONE ? TC_OK : TC_ERR_DATABASE;
}

void tc_goal_evaluate(const tc_goal *goal, const tc_stats *stats, tc_goal_state *speed,
                      tc_goal_state *accuracy)
{
    bool too_short = stats == nullptr || stats->elapsed_ms < TC_HISTORY_MIN_ELAPSED_MS;
    evaluate(speed, goal && goal->has_cpm, too_short, tc_stats_speed_cpm(stats),
             goal ? goal->target_cpm : 0.0);
    evaluate(accuracy, goal && goal->has_accuracy, too_short, tc_stats_accuracy(stats),
             goal ? goal->target_accuracy : 0.0);
}

int tc_history_get_setting(tc_history *h, const char *key, const char *def, char *buf, size_t size)
{
    if (h == nullptr || key == nullptr || buf == nullptr || size == 0)
        return TC_ERR_ARGUMENT;
    Stmt st(h->db, "SELECT value FROM settings WHERE key = ?;");
    if (!st)
        return TC_ERR_DATABASE;
    st.text(1, key);
    int rc = st.step();
    if (rc == SQLITE_ROW) {
        tc::copy_field(buf, size, reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        return TC_OK;
    }
    tc::copy_field(buf, size, def);
    return rc == SQLITE_DONE ? TC_OK : TC_ERR_DATABASE;
}

int tc_history_set_setting(tc_history *h, const char *key, const char *value)
{
    if (h == nullptr || key == nullptr || value == nullptr)
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck check{h->db};
    Stmt st(h->db, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?);");
    if (!st)
        return TC_ERR_DATABASE;
    st.text(1, key);
    st.text(2, value);
    return st.step() == SQLITE_DONE ? TC_OK : TC_ERR_DATABASE;
}

} // extern "C"
