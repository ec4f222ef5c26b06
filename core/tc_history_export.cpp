/* The history store's export writers: the whole history as CSV (one line
 * per session) or as JSON (every session with its exercises and events).
 *
 * Both stream: one row at a time goes from SQLite to a buffered file, so
 * memory use does not grow with the history. The JSON writer prepares its
 * two inner statements once and resets them for every session.
 *
 * Invariants:
 *   1. Every statement is prepared before the destination is created, so a
 *      database failure found up front leaves the destination untouched.
 *   2. Once created, the destination is always closed; a JSON document is
 *      always ended with its closing brackets, even after a read error.
 *   3. A write or close failure is status 3, never success.
 *   4. The database is only read, without a transaction. */
#include "tc_history.h"

#include "tc_history_internal.h"
#include "tc_message.h"
#include "tc_text.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{

using tc::Stmt;

constexpr unsigned kCsvHeader = 142;
constexpr int kColumns = 21;
constexpr int kSpeedColumn = 17;
constexpr int kAccuracyColumn = 18;
constexpr size_t kFileBuffer = 1 << 16;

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

/* A destination file written through a large buffer. */
class Out
{
  public:
    explicit Out(const char *path) : f_(tc_fopen(path, "wb"))
    {
        if (f_)
            setvbuf(f_, nullptr, _IOFBF, kFileBuffer);
    }
    ~Out() { close(); }
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;
    explicit operator bool() const { return f_ != nullptr; }

    void put(const char *s, size_t n) { fwrite(s, 1, n, f_); }
    void put(const char *s) { put(s, std::strlen(s)); }
    void ch(char c) { putc(c, f_); }
    void num(int64_t v)
    {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        put(buf, static_cast<size_t>(r.ptr - buf));
    }
    /* False when anything failed to reach the file. */
    bool close()
    {
        if (f_ == nullptr)
            return ok_;
        ok_ = !ferror(f_);
        if (fclose(f_) != 0)
            ok_ = false;
        f_ = nullptr;
        return ok_;
    }

  private:
    FILE *f_;
    bool ok_ = true;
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

void json_problems(Out &out, Stmt &st)
{
    out.ch('[');
    for (bool first = true; st.step() == SQLITE_ROW; first = false) {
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
}

void json_events(Out &out, Stmt &st)
{
    out.ch('[');
    for (bool first = true; st.step() == SQLITE_ROW; first = false) {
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
}

/* The session's compositions of the input method, as an added member after
 * "events"; a session without any (and a file without the table, which
 * `st` then is not prepared for) writes nothing, so its bytes stay those of
 * a history without compositions. */
void json_compositions(Out &out, Stmt &st, int64_t id)
{
    if (!st)
        return;
    sqlite3_reset(st);
    st.integer(1, id);
    bool first = true;
    while (st.step() == SQLITE_ROW) {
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
    Out out(path_utf8);
    if (!out)
        return TC_ERR_FILE;
    out.put("\xEF\xBB\xBF", 3);
    out.put(tc_str(kCsvHeader));
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        for (int i = 0; i < kColumns; i++) {
            if (i > 0)
                out.ch(',');
            size_t n;
            const char *s = text_of(st, i, &n);
            csv_field(out, s, n);
        }
        out.put("\r\n", 2);
    }
    if (!out.close())
        return TC_ERR_FILE;
    return rc == SQLITE_DONE ? TC_OK : TC_ERR_DATABASE;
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
    Out out(path_utf8);
    if (!out)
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
    int rc;
    for (bool first = true; (rc = sessions.step()) == SQLITE_ROW; first = false) {
        out.put(first ? "\n    {" : ",\n    {");
        json_session(out, sessions);
        int64_t id = sqlite3_column_int64(sessions, 0);
        out.put(",\n      \"problems\": ");
        sqlite3_reset(problems);
        problems.integer(1, id);
        json_problems(out, problems);
        out.put(",\n      \"events\": ");
        sqlite3_reset(events);
        events.integer(1, id);
        json_events(out, events);
        json_compositions(out, compositions, id);
        out.ch('}');
    }
    out.put("\n  ]\n}\n");
    if (!out.close())
        return TC_ERR_FILE;
    return rc == SQLITE_DONE ? TC_OK : TC_ERR_DATABASE;
}

} // extern "C"
