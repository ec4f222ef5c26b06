/* The journal of kept sessions: finished sessions that could not be saved
 * to the history (a lock held elsewhere, a read-only or damaged file) are
 * saved instead to a small history file of their own beside it,
 * "<history>.kept", and moved into the history at its next successful open.
 *
 * The journal is a history file like any other (tc_history_open makes it),
 * so a session is kept whole, with its exercises, events and compositions
 * (with their keys), or not at all, whatever the moment of a kill. Moving
 * the sessions over is one transaction across both files (the journal
 * attached to the history's connection): the rows are added to the history and removed from the
 * journal together, which SQLite makes atomic across the two files in its
 * rollback-journal mode, so every kept session is saved exactly once. The
 * emptied journal is removed afterwards. */
#include "tc_history.h"

#include "tc_history_internal.h"
#include "tc_message.h"

#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

using tc::Stmt;

/* The tables of one session's rows, the sessions table first. */
constexpr const char *kSessionTables[] = {"sessions", "session_problems", "events", "compositions"};

bool journal_path(const char *history_path, char *out, size_t size)
{
    return history_path != nullptr && history_path[0] != '\0' &&
           std::snprintf(out, size, "%s.kept", history_path) < int(size);
}

/* The columns `table` has both in the history and in the journal, quoted
 * and comma-separated, leaving out `skip`. Only names the history's own
 * schema has are taken, so the journal's bytes never become SQL. */
bool shared_columns(sqlite3 *db, const char *table, const char *skip, std::string *out)
{
    Stmt st(db, "SELECT m.name FROM pragma_table_info(?1, 'main') AS m "
                "JOIN pragma_table_info(?1, 'kept') AS k ON k.name = m.name ORDER BY m.cid;");
    if (!st)
        return false;
    st.text(1, table);
    out->clear();
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        const char *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        if (name == nullptr || std::strcmp(name, skip) == 0)
            continue;
        if (std::strchr(name, '"') != nullptr)
            return false;
        if (!out->empty())
            *out += ", ";
        *out += '"';
        *out += name;
        *out += '"';
    }
    return rc == SQLITE_DONE;
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

/* True when the attached journal has `table`. */
bool journal_has(sqlite3 *db, const char *table)
{
    Stmt st(db, "SELECT 1 FROM kept.sqlite_master WHERE type = 'table' AND name = ?1;");
    if (!st)
        return false;
    st.text(1, table);
    return st.step() == SQLITE_ROW;
}

/* Copies every session of the attached journal into the history and
 * removes it from the journal, inside the caller's transaction. */
int move_sessions(sqlite3 *db, uint64_t *moved)
{
    std::string session_cols;
    if (!shared_columns(db, "sessions", "id", &session_cols) || session_cols.empty())
        return TC_ERR_DATABASE;
    std::string copy_session = "INSERT INTO main.sessions(" + session_cols + ") SELECT " +
                               session_cols + " FROM kept.sessions WHERE id = ?1;";
    std::string copy_rows[3];
    for (int t = 1; t < 4; t++) {
        const char *table = kSessionTables[t];
        std::string cols;
        if (!journal_has(db, table))
            continue; /* a journal of an older program, without compositions */
        if (!shared_columns(db, table, "session_id", &cols) || cols.empty())
            return TC_ERR_DATABASE;
        copy_rows[t - 1] = std::string("INSERT INTO main.") + table + "(session_id, " + cols +
                           ") SELECT ?2, " + cols + " FROM kept." + table +
                           " WHERE session_id = ?1;";
    }
    Stmt ids(db, "SELECT id FROM kept.sessions ORDER BY id;");
    Stmt session(db, copy_session.c_str());
    if (!ids || !session)
        return TC_ERR_DATABASE;
    int rc;
    while ((rc = ids.step()) == SQLITE_ROW) {
        const int64_t old_id = sqlite3_column_int64(ids, 0);
        sqlite3_reset(session);
        session.integer(1, old_id);
        if (session.step() != SQLITE_DONE)
            return TC_ERR_DATABASE;
        const int64_t new_id = sqlite3_last_insert_rowid(db);
        for (const std::string &sql : copy_rows) {
            if (sql.empty())
                continue;
            Stmt rows(db, sql.c_str());
            if (!rows)
                return TC_ERR_DATABASE;
            rows.integer(1, old_id);
            rows.integer(2, new_id);
            if (rows.step() != SQLITE_DONE)
                return TC_ERR_DATABASE;
        }
        (*moved)++;
    }
    if (rc != SQLITE_DONE)
        return TC_ERR_DATABASE;
    for (int t = 3; t >= 0; t--) {
        if (!journal_has(db, kSessionTables[t]))
            continue;
        const std::string sql = std::string("DELETE FROM kept.") + kSessionTables[t] + ";";
        if (!exec(db, sql.c_str()))
            return TC_ERR_DATABASE;
    }
    return TC_OK;
}

} // namespace

extern "C" {

int tc_history_keep_session(const char *history_path, const tc_save_info *info, const tc_session *s,
                            const tc_composition *compositions, size_t count, char *journal,
                            size_t size)
{
    return tc_history_keep_session_keys(history_path, info, s, compositions, nullptr, count,
                                        journal, size);
}

int tc_history_keep_session_keys(const char *history_path, const tc_save_info *info,
                                 const tc_session *s, const tc_composition *compositions,
                                 const tc_composition_keys *keys, size_t count, char *journal,
                                 size_t size)
{
    if (journal != nullptr && size > 0)
        journal[0] = '\0';
    char path[PATH_MAX];
    if (info == nullptr || s == nullptr || !journal_path(history_path, path, sizeof path))
        return TC_ERR_ARGUMENT;
    tc_history *kept = nullptr;
    int st = tc_history_open(&kept, path);
    if (st != TC_OK)
        return st;
    int64_t id = 0;
    st = tc_history_save_composed_keys(kept, info, s, compositions, keys, count, &id);
    tc_history_close(kept);
    if (st == TC_OK && journal != nullptr && size > 0)
        std::snprintf(journal, size, "%s", path);
    return st;
}

int tc_history_save_kept(tc_history *h, uint64_t *saved)
{
    if (saved != nullptr)
        *saved = 0;
    sqlite3 *db = tc_history_db(h);
    if (db == nullptr)
        return TC_ERR_ARGUMENT;
    tc::ConnectionCheck check{db};
    char path[PATH_MAX];
    if (!journal_path(sqlite3_db_filename(db, "main"), path, sizeof path))
        return TC_ERR_FILE;
    if (access(path, F_OK) != 0)
        return TC_OK; /* nothing kept */
    if (sqlite3_db_readonly(db, "main") == 1)
        return TC_ERR_DATABASE;
    {
        Stmt attach(db, "ATTACH DATABASE ?1 AS kept;");
        if (!attach)
            return TC_ERR_DATABASE;
        attach.text(1, path);
        if (attach.step() != SQLITE_DONE)
            return TC_ERR_DATABASE;
    }
    uint64_t moved = 0;
    int st = TC_ERR_DATABASE;
    bool readable = false;
    {
        Stmt schema(db, "SELECT COUNT(*) FROM kept.sqlite_master;");
        readable = schema && schema.step() == SQLITE_ROW;
    }
    if (!readable) {
        st = TC_ERR_DATABASE; /* a damaged journal stays as it is */
    } else if (!journal_has(db, "sessions")) {
        st = TC_OK; /* an empty journal (made, then never written) */
    } else if (exec(db, "BEGIN IMMEDIATE;")) {
        st = move_sessions(db, &moved);
        if (st == TC_OK && !exec(db, "COMMIT;"))
            st = TC_ERR_DATABASE;
        if (st != TC_OK) {
            exec(db, "ROLLBACK;");
            moved = 0;
        }
    }
    exec(db, "DETACH DATABASE kept;");
    /* Emptied, the journal goes; should it stay, it only holds nothing. */
    if (st == TC_OK && readable)
        unlink(path);
    if (saved != nullptr)
        *saved = moved;
    return st;
}

} // extern "C"
