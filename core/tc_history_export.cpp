/* The history store's export writers: the whole history as CSV (one line
 * per session) or as JSON (every session with its exercises and events).
 *
 * Both stream: one row at a time goes from SQLite to a buffered file, so
 * memory use does not grow with the history. The JSON writer prepares its
 * two inner statements once and resets them for every session.
 *
 * Invariants:
 *   1. Every statement is prepared before the destination is touched, so a
 *      database failure found up front leaves the destination untouched.
 *   2. The destination is never the history's own file, one of its
 *      journals or a link to one (same device and inode), nor one of their
 *      names in the history's folder while the file is missing.
 *   3. A regular destination is written to a new file beside it, renamed
 *      over it only when complete; any failure removes the new file, so an
 *      earlier file of that name stays as it was.
 *   4. Every write is checked: the first failed write stops the export with
 *      TC_ERR_FILE, never success.
 *   5. Sessions are read in increasing id order; an id that does not
 *      increase can only come from a damaged file and stops the export with
 *      TC_ERR_DATABASE, so a cycling cursor cannot write forever.
 *   6. The database is only read, without a transaction. */
#include "tc_history.h"

#include "tc_file_internal.h"
#include "tc_history_internal.h"
#include "tc_message.h"
#include "tc_text.h"

#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using tc::Stmt;

constexpr int kColumns = 21;
constexpr int kSpeedColumn = 17;
constexpr int kAccuracyColumn = 18;

constexpr const char *kSessionSql =
    "SELECT id, strftime('%Y-%m-%d %H:%M:%S', started_at, 'localtime'), started_at, set_id, "
    "set_version, genre, practice, judge, input_method, time_limit_ms, elapsed_ms, correct_chars, "
    "attempts, correct_attempts, misses, corrections, completed, CASE WHEN elapsed_ms > 0 THEN "
    "printf('%.1f', correct_chars * 60000.0 / elapsed_ms) ELSE '' END, CASE WHEN attempts > 0 "
    "THEN printf('%.1f', correct_attempts * 100.0 / attempts) ELSE '' END, platform, app_version "
    "FROM sessions ORDER BY id;";

/* The JSON member names of the session columns, in column order. */
constexpr const char *kNames[kColumns] = {
    "id",          "started_local", "started_utc", "set_id",           "set_version",
    "genre",       "practice",      "judge",       "input_method",     "time_limit_ms",
    "elapsed_ms",  "correct_chars", "attempts",    "correct_attempts", "misses",
    "corrections", "completed",     "speed_cpm",   "accuracy",         "platform",
    "app_version",
};

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/* The folder holding `path` (the path up to its last slash) and its name. */
bool folder_and_name(const char *path, struct stat *folder, const char **name)
{
    const char *slash = std::strrchr(path, '/');
    *name = slash != nullptr ? slash + 1 : path;
    char dir[PATH_MAX];
    if (slash == nullptr)
        std::snprintf(dir, sizeof dir, ".");
    else if (std::snprintf(dir, sizeof dir, "%.*s", int(slash - path + 1), path) >= int(sizeof dir))
        return false;
    return stat(dir, folder) == 0;
}

/* The history's database file, one of its journals (write-ahead log,
 * shared memory) or the journal of kept sessions beside it, which an export
 * would destroy or, written while missing, SQLite would take for its own: the same file, a link to
 * it, or the same name in the same folder whether the file is there or not. */
bool is_history_file(sqlite3 *db, const char *dest)
{
    const char *db_path = sqlite3_db_filename(db, "main");
    if (db_path == nullptr || db_path[0] == '\0')
        return false;
    struct stat dest_st;
    const bool exists = stat(dest, &dest_st) == 0;
    /* A link is judged by what it points to, there or not. */
    char resolved[PATH_MAX];
    if (!tc::resolve_links(dest, resolved, sizeof resolved))
        return false;
    dest = resolved;
    struct stat dest_folder, db_folder;
    const char *dest_name = nullptr, *db_name = nullptr;
    const bool by_name = folder_and_name(dest, &dest_folder, &dest_name) &&
                         folder_and_name(db_path, &db_folder, &db_name) &&
                         same_file(dest_folder, db_folder);
    const size_t db_len = db_name != nullptr ? std::strlen(db_name) : 0;
    for (const char *suffix : {"", "-journal", "-wal", "-shm", ".kept"}) {
        if (by_name && std::strncmp(dest_name, db_name, db_len) == 0 &&
            std::strcmp(dest_name + db_len, suffix) == 0)
            return true;
        char name[PATH_MAX];
        struct stat st;
        if (exists &&
            std::snprintf(name, sizeof name, "%s%s", db_path, suffix) < int(sizeof name) &&
            stat(name, &st) == 0 && same_file(st, dest_st))
            return true;
    }
    return false;
}

/* The destination: a new file beside a regular (or missing) destination
 * that replaces it when complete (tc::FileReplacement); any other kind of
 * file (a device) is written as it is. */
class Out
{
  public:
    /* TC_OK, or TC_ERR_FILE when the destination is refused or cannot be
     * created. */
    int open(sqlite3 *db, const char *path)
    {
        struct stat st;
        const bool exists = stat(path, &st) == 0;
        if ((exists && S_ISDIR(st.st_mode)) || is_history_file(db, path))
            return TC_ERR_FILE;
        if (!exists || S_ISREG(st.st_mode))
            return file_.open(path, tc::FileReplacement::Start::Empty) ? TC_OK : TC_ERR_FILE;
        const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 && file_.open_in_place(fd) ? TC_OK : TC_ERR_FILE;
    }

    void put(const char *s, size_t n) { file_.put(s, n); }
    void put(const char *s) { put(s, std::strlen(s)); }
    void ch(char c) { put(&c, 1); }
    void num(int64_t v)
    {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        put(buf, static_cast<size_t>(r.ptr - buf));
    }
    /* False once anything failed to reach the file. */
    bool good() const { return file_.good(); }

    /* Puts the new file in place; false when that failed (the new file is
     * then removed). */
    bool finish() { return file_.commit(); }

  private:
    tc::FileReplacement file_;
};

const char *text_of(sqlite3_stmt *st, int i, size_t *len)
{
    const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    *len = t ? static_cast<size_t>(sqlite3_column_bytes(st, i)) : 0;
    return t ? t : "";
}

/* A CSV field: quoted, with its quotes doubled, only when it holds a comma,
 * a double quote, a CR or an LF. */
void csv_field(Out &out, const char *s, size_t n)
{
    bool quote = false;
    for (size_t i = 0; i < n && !quote; i++)
        quote = s[i] == ',' || s[i] == '"' || s[i] == '\r' || s[i] == '\n';
    if (!quote) {
        out.put(s, n);
        return;
    }
    out.ch('"');
    size_t run = 0;
    for (size_t i = 0; i < n; i++) {
        if (s[i] == '"') {
            out.put(s + run, i + 1 - run);
            run = i; /* the quote is written again with the next run */
        }
    }
    out.put(s + run, n - run);
    out.ch('"');
}

/* A JSON string: quotes, backslashes and bytes below 0x20 are escaped;
 * every other byte, UTF-8 included, is copied unchanged. */
void json_string(Out &out, const char *s, size_t n)
{
    out.ch('"');
    size_t run = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.put(s + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out.put("\\\"", 2);
            break;
        case '\\':
            out.put("\\\\", 2);
            break;
        case '\t':
            out.put("\\t", 2);
            break;
        case '\n':
            out.put("\\n", 2);
            break;
        case '\r':
            out.put("\\r", 2);
            break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out.put(buf, 6);
        }
        }
    }
    out.put(s + run, n - run);
    out.ch('"');
}

void json_column_string(Out &out, sqlite3_stmt *st, int i)
{
    size_t n;
    const char *s = text_of(st, i, &n);
    json_string(out, s, n);
}

void member(Out &out, const char *name)
{
    out.ch('"');
    out.put(name);
    out.put("\": ", 3);
}

void json_session(Out &out, sqlite3_stmt *st)
{
    for (int i = 0; i < kColumns; i++) {
        if (i > 0)
            out.put(", ", 2);
        member(out, kNames[i]);
        int type = sqlite3_column_type(st, i);
        size_t n;
        const char *s = text_of(st, i, &n);
        if (type == SQLITE_NULL)
            out.put("null", 4);
        else if (i == kSpeedColumn || i == kAccuracyColumn) {
            if (n == 0)
                out.put("null", 4);
            else
                out.put(s, n);
        } else if (type == SQLITE_INTEGER)
            out.num(sqlite3_column_int64(st, i));
        else
            json_string(out, s, n);
    }
}

/* The session's exercises; false when reading them failed. */
bool json_problems(Out &out, Stmt &st)
{
    out.ch('[');
    int rc = SQLITE_DONE;
    for (bool first = true; out.good() && (rc = st.step()) == SQLITE_ROW; first = false) {
        if (!first)
            out.put(", ", 2);
        out.put("{\"seq\": ");
        out.num(sqlite3_column_int64(st, 0));
        out.put(", \"problem_id\": ");
        json_column_string(out, st, 1);
        out.put(", \"text\": ");
        json_column_string(out, st, 2);
        out.ch('}');
    }
    out.ch(']');
    return !out.good() || rc == SQLITE_DONE;
}

/* The session's events; false when reading them failed. */
bool json_events(Out &out, Stmt &st)
{
    out.ch('[');
    int rc = SQLITE_DONE;
    for (bool first = true; out.good() && (rc = st.step()) == SQLITE_ROW; first = false) {
        if (!first)
            out.ch(',');
        out.ch('[');
        for (int i = 0; i < 7; i++) {
            if (i > 0)
                out.ch(',');
            out.num(sqlite3_column_int64(st, i));
        }
        out.ch(']');
    }
    out.ch(']');
    return !out.good() || rc == SQLITE_DONE;
}

/* The status of an export whose reading ended with `read_ok`. */
int finish(Out &out, bool read_ok)
{
    if (!out.good())
        return TC_ERR_FILE; /* a failed write stops reading first */
    if (!read_ok)
        return TC_ERR_DATABASE;
    return out.finish() ? TC_OK : TC_ERR_FILE;
}

/* The session's compositions of the input method, as an added member after
 * "events"; a session without any (and a file without the table, which
 * `st` then is not prepared for) writes nothing, so its bytes stay those of
 * a history without compositions. */
bool json_compositions(Out &out, Stmt &st, int64_t id)
{
    if (!st)
        return true; /* a file opened read-only that has no such table */
    sqlite3_reset(st);
    st.integer(1, id);
    bool first = true;
    int rc = SQLITE_DONE;
    while (out.good() && (rc = st.step()) == SQLITE_ROW) {
        out.put(first ? ",\n      \"compositions\": [" : ", ");
        first = false;
        out.put("{\"problem_seq\": ");
        out.num(sqlite3_column_int64(st, 0));
        out.put(", \"keys\": ");
        out.num(sqlite3_column_int64(st, 1));
        out.put(", \"deletions\": ");
        out.num(sqlite3_column_int64(st, 2));
        out.put(", \"conversion_miss_event\": ");
        if (sqlite3_column_type(st, 3) == SQLITE_NULL)
            out.put("null");
        else
            out.num(sqlite3_column_int64(st, 3));
        out.ch('}');
    }
    if (!first)
        out.ch(']');
    return !out.good() || rc == SQLITE_DONE;
}

} // namespace

extern "C" {

int tc_history_export_csv(tc_history *h, const char *path_utf8)
{
    if (h == nullptr || path_utf8 == nullptr)
        return TC_ERR_ARGUMENT;
    Stmt st(tc_history_db(h), kSessionSql);
    if (!st)
        return TC_ERR_DATABASE;
    Out out;
    if (out.open(tc_history_db(h), path_utf8) != TC_OK)
        return TC_ERR_FILE;
    out.put("\xEF\xBB\xBF", 3);
    out.put(tc_str(TC_MSG_CSV_HEADER));
    int rc = SQLITE_DONE;
    int64_t previous = INT64_MIN;
    while (out.good() && (rc = st.step()) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(st, 0);
        if (id <= previous && previous != INT64_MIN)
            break; /* invariant 5 */
        previous = id;
        for (int i = 0; i < kColumns; i++) {
            if (i > 0)
                out.ch(',');
            size_t n;
            const char *s = text_of(st, i, &n);
            csv_field(out, s, n);
        }
        out.put("\r\n", 2);
    }
    return finish(out, rc == SQLITE_DONE);
}

int tc_history_export_json(tc_history *h, const char *path_utf8)
{
    if (h == nullptr || path_utf8 == nullptr)
        return TC_ERR_ARGUMENT;
    sqlite3 *db = tc_history_db(h);
    Stmt sessions(db, kSessionSql);
    Stmt problems(
        db,
        "SELECT seq, problem_id, text FROM session_problems WHERE session_id = ? ORDER BY seq;");
    Stmt events(db, "SELECT t_ms, problem_seq, pos, expected, actual, kind, correct FROM events "
                    "WHERE session_id = ? ORDER BY seq;");
    if (!sessions || !problems || !events)
        return TC_ERR_DATABASE;
    Stmt compositions(db, "SELECT problem_seq, keys, deletions, miss_seq FROM compositions "
                          "WHERE session_id = ? ORDER BY seq;");
    Out out;
    if (out.open(db, path_utf8) != TC_OK)
        return TC_ERR_FILE;
    char now[32];
    tc::format_utc(static_cast<int64_t>(time(nullptr)), now);
    out.put(
        "{\n  \"format\": \"wordloom-history\",\n  \"schema_version\": 2,\n  \"exported_at\": ");
    json_string(out, now, std::strlen(now));
    out.put(
        ",\n  \"event_fields\": [\"t_ms\", \"problem_seq\", \"pos\", \"expected\", \"actual\", "
        "\"kind\", \"correct\"],\n  \"event_notes\": \"expected/actual are Unicode code points; "
        "kind 0 = character, 1 = backspace\",\n  \"sessions\": [");
    int rc = SQLITE_DONE;
    bool read_ok = true;
    int64_t previous = INT64_MIN;
    for (bool first = true; read_ok && out.good() && (rc = sessions.step()) == SQLITE_ROW;
         first = false) {
        const int64_t id = sqlite3_column_int64(sessions, 0);
        if (!first && id <= previous) { /* invariant 5 */
            read_ok = false;
            break;
        }
        previous = id;
        out.put(first ? "\n    {" : ",\n    {");
        json_session(out, sessions);
        out.put(",\n      \"problems\": ");
        sqlite3_reset(problems);
        problems.integer(1, id);
        read_ok = json_problems(out, problems);
        out.put(",\n      \"events\": ");
        sqlite3_reset(events);
        events.integer(1, id);
        read_ok = json_events(out, events) && read_ok;
        read_ok = json_compositions(out, compositions, id) && read_ok;
        out.ch('}');
    }
    out.put("\n  ]\n}\n");
    return finish(out, read_ok && rc == SQLITE_DONE);
}

int tc_history_is_own_file(tc_history *h, const char *path_utf8)
{
    if (h == nullptr || path_utf8 == nullptr)
        return 0;
    return is_history_file(tc_history_db(h), path_utf8) ? 1 : 0;
}

} // extern "C"
