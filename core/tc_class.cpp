/* The class link: a libpq connection to a class database, the join that
 * replaces a one-time password, and the sending of a history's sessions.
 *
 * What is sent and what is waiting follow from two settings of the history
 * alone, so nothing can get out of step with it:
 *   class.history_id        a random name of this history (32 hex digits),
 *                           made at the first send and never changed;
 *   class.sent.<key>        the id of the newest session the class <key>
 *                           acknowledged; waiting = sessions with a larger id.
 *
 * Invariants (between calls):
 *   1. A session is acknowledged only after the server committed it, and the
 *      acknowledgement moves only forward, by one session at a time.
 *   2. The server's key (pupil, global_id) makes every send of a session
 *      after the first a no-op, so a kill between the server's commit and
 *      the acknowledgement costs one repeated send and no second copy.
 *   3. No statement text holds a value: every value is a parameter; arrays
 *      travel as array literals inside parameters.
 *   4. Passwords never reach a detail text, a log or the settings.
 */
#include "tc_class.h"

#include "tc_alloc.h"
#include "tc_class_internal.h"
#include "tc_history_internal.h"
#include "tc_message.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cassert>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace
{

// Null until tc::class_test_hook sets it. It is one plain pointer without a lock, shared by every
// connection in the process.
void (*g_hook)(tc::ClassStage) = nullptr;

// Called at the two moments where a kill matters: with all rows sent but COMMIT not yet issued,
// and with COMMIT done but the local acknowledgement not yet written.
void stage(tc::ClassStage s)
{
    if (g_hook != nullptr)
        g_hook(s);
}

// Accepts an ASCII lower-case letter followed by lower-case letters, digits or '_', 20 bytes at
// most. The empty name fails the first test, because name[0] is then the terminator. The limit
// also bounds the login names built from it in tc_class_pupil_login.
bool valid_database(const char *name)
{
    if (name == nullptr || !(name[0] >= 'a' && name[0] <= 'z'))
        return false;
    size_t n = 0;
    for (const char *p = name; *p; ++p, ++n) {
        char ch = *p;
        if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_'))
            return false;
    }
    return n <= 20;
}

/* Random bytes from the kernel; false when it has none to give. */
bool random_bytes(unsigned char *out, size_t n)
{
    // getrandom may hand out fewer bytes than asked for, so the loop goes on from what it already
    // has. Interrupted calls are simply repeated.
    size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

// Two digits per byte: 16 bytes give the 32 digits of a history id, 12 bytes the 24 digits of a
// password. An empty result means there were no random bytes, and both callers test for it.
std::string random_hex(size_t bytes)
{
    std::vector<unsigned char> b(bytes);
    if (!random_bytes(b.data(), bytes))
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        // High half first, so the byte 0x3f becomes "3f". The element type is unsigned, which
        // keeps the shifted value within 0 to 15.
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

/* Why a connection failed, from what libpq can tell without reading its
 * (translated) words: a server that asked for a password and refused the
 * one given is a login problem; one that does not answer a ping is
 * unreachable; with TLS required, any other failure is the certificate. */
int connect_problem(PGconn *conn, const tc_class_params *p, const char *const *keys,
                    const char *const *values)
{
    // Asked first because it needs no network: the ping below makes a connection attempt of its
    // own. A server that got as far as asking for a password was reachable in any case.
    if (tc::pq().connectionUsedPassword(conn) || tc::pq().connectionNeedsPassword(conn))
        return TC_CLASS_LOGIN;
    if (tc::pq().pingParams(keys, values, 0) == PQPING_NO_RESPONSE)
        return TC_CLASS_UNREACHABLE;
    if (p->tls == TC_CLASS_TLS_VERIFY_FULL)
        return TC_CLASS_TLS;
    return TC_CLASS_REFUSED;
}

// Returns an open connection that the caller must finish, or null with the reason in *problem and
// libpq's text, if there is any, in detail.
PGconn *open_connection(const tc_class_params *p, int *problem, char *detail, size_t size)
{
    char port[8], timeout[12];
    std::snprintf(port, sizeof port, "%u", p->port == 0 ? 5432u : static_cast<unsigned>(p->port));
    std::snprintf(timeout, sizeof timeout, "%d", p->timeout_s > 0 ? p->timeout_s : 10);
    // "verify-full" makes libpq check both the certificate and the host name. "prefer" uses TLS
    // when the server offers it and goes on without it otherwise.
    bool verify = p->tls == TC_CLASS_TLS_VERIFY_FULL;
    /* Keepalives notice a server that went away within about 10 s, so a send
     * never waits on a dead connection for the system's minutes. */
    std::vector<std::pair<const char *, const char *>> pairs = {
        {"host", p->host},
        {"port", port},
        {"dbname", p->database},
        {"user", p->login},
        {"sslmode", verify ? "verify-full" : "prefer"},
        {"connect_timeout", timeout},
        {"application_name", "tappora"},
        {"client_encoding", "UTF8"},
        {"keepalives_idle", "5"},
        {"keepalives_interval", "2"},
        {"keepalives_count", "2"}};
    // libpq takes two parallel arrays, each ended by a null. They hold borrowed pointers into
    // port, timeout and *p, so those must stay alive until the last call that uses the arrays.
    std::vector<const char *> keys, values;
    for (auto [k, v] : pairs) {
        keys.push_back(k);
        values.push_back(v);
    }
    if (verify) {
        keys.push_back("sslrootcert");
        values.push_back(p->ca_file != nullptr ? p->ca_file : "");
    }
    // A given password wins over the password file. tc_class_join comes in this way with the
    // one-time password; later connections can use the file it wrote.
    if (p->password != nullptr) {
        keys.push_back("password");
        values.push_back(p->password);
    } else if (p->passfile != nullptr) {
        keys.push_back("passfile");
        values.push_back(p->passfile);
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The last argument, 0, keeps libpq from expanding dbname: a name containing '=' is taken as a
    // name and not as a whole connection string.
    PGconn *conn = tc::pq().connectdbParams(keys.data(), values.data(), 0);
    if (conn != nullptr && tc::pq().status(conn) == CONNECTION_OK) {
        *problem = TC_CLASS_OK;
        tc::class_detail(detail, size, "");
        return conn;
    }
    // libpq returns null only when it could not allocate the connection object, so there is
    // nothing to ask for a message and nothing to finish.
    if (conn == nullptr) {
        *problem = TC_CLASS_UNREACHABLE;
        tc::class_detail(detail, size, "");
        return nullptr;
    }
    /* The ping takes the same keys less the password and the CA. libpq
     * says nothing of a password in its messages. */
    std::vector<const char *> ping_keys, ping_values;
    for (size_t i = 0; keys[i] != nullptr; ++i) {
        const char *k = keys[i];
        if (std::strcmp(k, "password") == 0 || std::strcmp(k, "passfile") == 0 ||
            std::strcmp(k, "sslrootcert") == 0)
            continue;
        ping_keys.push_back(k);
        /* Whether anything answers, whatever its certificate. */
        ping_values.push_back(std::strcmp(k, "sslmode") == 0 ? "prefer" : values[i]);
    }
    ping_keys.push_back(nullptr);
    ping_values.push_back(nullptr);
    *problem = connect_problem(conn, p, ping_keys.data(), ping_values.data());
    // The message belongs to the connection, so it is copied out before finish frees it.
    tc::class_detail(detail, size, tc::pq().errorMessage(conn));
    tc::pq().finish(conn);
    return nullptr;
}

// Later code formats and escapes these three strings without testing them again. Password,
// passfile and ca_file may be null here; tc_class_join checks the password itself.
bool complete_params(const tc_class_params *p)
{
    return p != nullptr && p->host != nullptr && p->database != nullptr && p->login != nullptr;
}

/* Array literals for the unnest() parameters of one session's rows. */
void append_int(std::string &a, int64_t v)
{
    // A literal starts as "{", so a size above 1 means it already has an element and needs a
    // comma: 5 then 7 gives "{5" and then "{5,7". close_arrays adds the final brace.
    a += a.size() > 1 ? "," : "";
    a += std::to_string(v);
}

// Every element is quoted, so commas, braces, spaces and the word NULL inside a text stay data.
// Only '"' and '\' need a backslash: a"b is written as "a\"b". A null pointer becomes an empty
// element.
void append_text(std::string &a, const char *v)
{
    a += a.size() > 1 ? ",\"" : "\"";
    for (const char *p = v != nullptr ? v : ""; *p; ++p) {
        if (*p == '"' || *p == '\\')
            a += '\\';
        a += *p;
    }
    a += '"';
}

// Without quotes the server reads this as SQL null; in quotes it would be a text of four letters.
void append_null(std::string &a)
{
    a += a.size() > 1 ? ",NULL" : "NULL";
}

// The pointer belongs to the statement and does not outlive its next step, so callers copy the
// text at once. SQL null reads as the empty string.
const char *column_text(sqlite3_stmt *st, int i)
{
    const unsigned char *t = sqlite3_column_text(st, i);
    return t != nullptr ? reinterpret_cast<const char *>(t) : "";
}

bool table_exists(sqlite3 *db, const char *name)
{
    tc::Stmt st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?;");
    if (!st)
        return false;
    st.text(1, name);
    return st.step() == SQLITE_ROW;
}

/* A session of the history, read into the parameters of its statements. */
struct SessionRows {
    // Fourteen values in the column order of kInsertSession: session[i] becomes parameter $(i +
    // 2), as $1 is the global id. session[0] is thus $2 and session[13] is $15.
    std::vector<std::string> session; /* started_at .. completed, as text */
    // Each table is held by column: element i of every array in a group belongs to row i. All
    // arrays of a group must therefore grow together, since unnest fills a shorter one up with
    // nulls. The opening brace is what append_int and its siblings use to spot the first element.
    std::string problem_seq = "{", problem_id = "{", problem_text = "{";
    std::string e_seq = "{", e_t = "{", e_problem = "{", e_pos = "{", e_expected = "{",
                e_actual = "{", e_kind = "{", e_correct = "{";
    // c_miss is the only array here that can hold nulls.
    std::string c_seq = "{", c_problem = "{", c_keys = "{", c_deletions = "{", c_miss = "{";
};

// Runs once, after the last append. An array without elements becomes "{}", which is valid and
// yields no rows. An array added to SessionRows must be listed here too, or the server rejects its
// literal.
void close_arrays(SessionRows &s)
{
    for (std::string *a :
         {&s.problem_seq, &s.problem_id, &s.problem_text, &s.e_seq, &s.e_t, &s.e_problem, &s.e_pos,
          &s.e_expected, &s.e_actual, &s.e_kind, &s.e_correct, &s.c_seq, &s.c_problem, &s.c_keys,
          &s.c_deletions, &s.c_miss})
        *a += '}';
}

// Fills `out` by appending, so it must be handed a fresh SessionRows. After an error `out` is
// incomplete, its arrays still lack their closing braces, and it must not be sent.
int read_session(sqlite3 *db, int64_t id, SessionRows &out)
{
    {
        // clang-format off
        tc::Stmt st(db,
            "SELECT started_at, set_id, genre, practice, judge, input_method,"
            " time_limit_ms, elapsed_ms, correct_chars, attempts, correct_attempts,"
            " misses, corrections, completed"
            " FROM sessions"
            " WHERE id = ?;");
        // clang-format on
        if (!st)
            return TC_ERR_DATABASE;
        st.integer(1, id);
        if (st.step() != SQLITE_ROW)
            return TC_ERR_DATABASE;
        // The count and order must match both the SELECT above and the parameters of
        // kInsertSession. Numbers travel as text and the server converts them to its column types.
        for (int i = 0; i < 14; ++i)
            out.session.emplace_back(column_text(st, i));
        // The local value is a number; any non-zero one becomes "true", so the server gets a word
        // that its boolean input accepts.
        out.session[13] = sqlite3_column_int64(st, 13) != 0 ? "true" : "false";
    }
    {
        tc::Stmt st(db, "SELECT seq, problem_id, text FROM session_problems"
                        " WHERE session_id = ? ORDER BY seq;");
        if (!st)
            return TC_ERR_DATABASE;
        st.integer(1, id);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            append_int(out.problem_seq, sqlite3_column_int64(st, 0));
            append_text(out.problem_id, column_text(st, 1));
            append_text(out.problem_text, column_text(st, 2));
        }
        // The loop also ends on an error. Only SQLITE_DONE proves that all rows were read; without
        // this test a shortened session could be sent and acknowledged, and the rest would never
        // follow.
        if (rc != SQLITE_DONE)
            return TC_ERR_DATABASE;
    }
    {
        tc::Stmt st(db, "SELECT seq, t_ms, problem_seq, pos, expected, actual, kind, correct"
                        " FROM events WHERE session_id = ? ORDER BY seq;");
        if (!st)
            return TC_ERR_DATABASE;
        st.integer(1, id);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            // In the order of the SELECT's columns 0 to 6. Column 7 is left out because it is
            // first reduced to 0 or 1.
            std::string *cols[] = {&out.e_seq,      &out.e_t,      &out.e_problem, &out.e_pos,
                                   &out.e_expected, &out.e_actual, &out.e_kind};
            for (int i = 0; i < 7; ++i)
                append_int(*cols[i], sqlite3_column_int64(st, i));
            // PostgreSQL reads 1 and 0 as true and false inside a boolean[] literal, but would
            // refuse other numbers.
            append_int(out.e_correct, sqlite3_column_int64(st, 7) != 0 ? 1 : 0);
        }
        if (rc != SQLITE_DONE)
            return TC_ERR_DATABASE;
    }
    // Without this table the five arrays stay empty and close as "{}", so the insert on the server
    // still runs and adds no rows.
    if (table_exists(db, "compositions")) {
        tc::Stmt st(db, "SELECT seq, problem_seq, keys, deletions, miss_seq"
                        " FROM compositions WHERE session_id = ? ORDER BY seq;");
        if (!st)
            return TC_ERR_DATABASE;
        st.integer(1, id);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            append_int(out.c_seq, sqlite3_column_int64(st, 0));
            append_int(out.c_problem, sqlite3_column_int64(st, 1));
            append_int(out.c_keys, sqlite3_column_int64(st, 2));
            append_int(out.c_deletions, sqlite3_column_int64(st, 3));
            // The type is tested first because sqlite3_column_int64 returns 0 for a null, which
            // could not be told from a real sequence number 0.
            if (sqlite3_column_type(st, 4) == SQLITE_NULL)
                append_null(out.c_miss);
            else
                append_int(out.c_miss, sqlite3_column_int64(st, 4));
        }
        if (rc != SQLITE_DONE)
            return TC_ERR_DATABASE;
    }
    close_arrays(out);
    return TC_OK;
}

// clang-format off
constexpr const char *kInsertSession =
    "INSERT INTO sessions(global_id, started_at, set_id, genre, practice, judge,"
    " input_method, time_limit_ms, elapsed_ms, correct_chars, attempts,"
    " correct_attempts, misses, corrections, completed)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)"
    " ON CONFLICT DO NOTHING";
// unnest with several arrays puts them side by side: {0,1}, {a,b} and {x,y} give the rows (0,a,x)
// and (1,b,y). $1 is repeated on each row, and the order of the arrays must follow the column
// list.
constexpr const char *kInsertProblems =
    "INSERT INTO session_problems(global_id, seq, problem_id, text)"
    " SELECT $1, * FROM unnest($2::integer[], $3::text[], $4::text[])";
// The casts tell the server what each literal is, since pg_exec passes no parameter types.
constexpr const char *kInsertEvents =
    "INSERT INTO events(global_id, seq, t_ms, problem_seq, pos, expected, actual, kind, correct)"
    " SELECT $1, * FROM unnest($2::integer[], $3::bigint[], $4::integer[], $5::integer[],"
    " $6::integer[], $7::integer[], $8::smallint[], $9::boolean[])";
constexpr const char *kInsertCompositions =
    "INSERT INTO compositions(global_id, seq, problem_seq, keys, deletions, miss_seq)"
    " SELECT $1, * FROM unnest($2::integer[], $3::integer[], $4::integer[], $5::integer[],"
    " $6::integer[])";
// clang-format on

/* Sends one session in one server transaction; true once the server has
 * committed it (or already had it). */
bool send_session(PGconn *conn, const std::string &global_id, const SessionRows &s, int *problem,
                  char *detail, size_t size)
{
    tc::PgResult begin;
    if (!tc::pg_exec(conn, "BEGIN", {}, begin, problem, detail, size))
        return false;
    // The vector only borrows the strings' memory, so global_id and s must stay unchanged until
    // the statement has run.
    std::vector<const char *> params = {global_id.c_str()};
    for (const std::string &v : s.session)
        params.push_back(v.c_str());
    tc::PgResult session;
    bool ok = tc::pg_exec(conn, kInsertSession, params, session, problem, detail, size);
    // The server reports "1" for a row inserted and "0" when ON CONFLICT skipped it. In the second
    // case an earlier transaction already committed this session together with its detail rows, so
    // inserting those again is left out.
    bool fresh = ok && std::strcmp(tc::pq().cmdTuples(session.r), "1") == 0;
    if (ok && fresh) {
        tc::PgResult a, b, c;
        // The chain stops at the first failure, so problem and detail describe the statement that
        // failed and not a later one refused because the transaction was already broken.
        ok = tc::pg_exec(conn, kInsertProblems,
                         {global_id.c_str(), s.problem_seq.c_str(), s.problem_id.c_str(),
                          s.problem_text.c_str()},
                         a, problem, detail, size) &&
             tc::pg_exec(conn, kInsertEvents,
                         {global_id.c_str(), s.e_seq.c_str(), s.e_t.c_str(), s.e_problem.c_str(),
                          s.e_pos.c_str(), s.e_expected.c_str(), s.e_actual.c_str(),
                          s.e_kind.c_str(), s.e_correct.c_str()},
                         b, problem, detail, size) &&
             tc::pg_exec(conn, kInsertCompositions,
                         {global_id.c_str(), s.c_seq.c_str(), s.c_problem.c_str(), s.c_keys.c_str(),
                          s.c_deletions.c_str(), s.c_miss.c_str()},
                         c, problem, detail, size);
    }
    // Ends the failed transaction so that the connection can be used again. The result of ROLLBACK
    // is not looked at: problem and detail already hold the cause.
    if (!ok) {
        PGresult *r = tc::pq().exec(conn, "ROLLBACK");
        tc::pq().clear(r);
        return false;
    }
    stage(tc::ClassStage::SentNotCommitted);
    tc::PgResult commit;
    // When the connection drops here, the server may or may not have committed. Returning false
    // leaves the session unacknowledged; the next send then either inserts it or finds it there.
    if (!tc::pg_exec(conn, "COMMIT", {}, commit, problem, detail, size))
        return false;
    return true;
}

std::string sent_setting(const char *key)
{
    return std::string("class.sent.") + key;
}

// A setting that was never written reads as "0", so a class seen for the first time has every
// session with a positive id waiting. The buffer holds any int64, which needs at most 20
// characters and the terminator.
int read_int_setting(tc_history *h, const std::string &key, int64_t *out)
{
    char buf[32];
    int rc = tc_history_get_setting(h, key.c_str(), "0", buf, sizeof buf);
    if (rc != TC_OK)
        return rc;
    *out = std::strtoll(buf, nullptr, 10);
    return TC_OK;
}

int history_id(tc_history *h, std::string &out)
{
    char buf[40];
    int rc = tc_history_get_setting(h, "class.history_id", "", buf, sizeof buf);
    if (rc != TC_OK)
        return rc;
    // Only a value of exactly 32 characters is reused; otherwise a new id is made. The id is the
    // first half of every global_id, so a changed one would make the server take sessions it
    // already has for new ones.
    if (std::strlen(buf) == 32) {
        out = buf;
        return TC_OK;
    }
    out = random_hex(16);
    if (out.empty())
        return TC_ERR_UNKNOWN;
    // Stored before the caller uses it: if saving fails the send stops, and no session reaches the
    // server under an id that would be forgotten.
    return tc_history_set_setting(h, "class.history_id", out.c_str());
}

/* One line of libpq's password file: its fields with ':' and '\' escaped. */
std::string passfile_field(const char *v)
{
    // For example, a:b becomes a\:b. libpq undoes the same escapes when it compares the fields
    // with its connection parameters.
    std::string s;
    for (const char *p = v; *p; ++p) {
        if (*p == ':' || *p == '\\')
            s += '\\';
        s += *p;
    }
    return s;
}

/* The file's lines less those for the same host, port, database and login
 * (the part of a line before its password). */
std::string other_entries(const char *path, const std::string &prefix)
{
    std::string kept;
    // When the file cannot be opened nothing is kept, and the new file then holds just the entry
    // being added.
    FILE *f = tc::fopen_regular(path, O_RDONLY, "r");
    if (f == nullptr)
        return kept;
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The prefix ends with ':', so the entry for login db_1 does not also match the one for
        // db_12.
        if (std::strncmp(line, prefix.c_str(), prefix.size()) == 0)
            continue;
        kept += line;
        // A last line without a newline gets one, so that the entry appended after it starts on a
        // line of its own.
        if (kept.back() != '\n')
            kept += '\n';
    }
    std::fclose(f);
    return kept;
}

/* Writes the new file beside the old under a name of its own, mode 0600;
 * the caller renames it over the old once the server has the password. */
bool write_passfile(const std::string &tmp, const std::string &content)
{
    // O_EXCL refuses a name that already exists, even as a symbolic link. Mode 0600 matters beyond
    // privacy: libpq ignores a password file that group or others can access.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        ssize_t w = ::write(fd, content.data() + done, content.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure, because repeating it could loop for ever. Short
        // writes continue from `done`.
        ok = w > 0;
        if (ok)
            done += static_cast<size_t>(w);
    }
    // The content must be on disk before the caller renames the file; otherwise a crash could
    // leave the new name pointing at an empty or partial file in place of the old entries.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that it runs even after an earlier failure, and its own error counts
    // too.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

} // namespace

namespace
{

/* The table is filled once; a missing function leaves it unloaded. */
struct Loaded {
    // Value-initialised, so every pointer is null until the constructor finds its function.
    tc::Pq fns{};
    bool ok = false;
    Loaded()
    {
        // Opened at run time, so the program also starts on a system without libpq. The handle is
        // never closed, which keeps the pointers valid for the life of the process.
        void *lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            return;
        bool all = true;
        // The cast takes its type from the table's field, so that field must have the signature of
        // the named function; dlsym cannot check it. A missing function clears `all` for good.
        auto get = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            all = all && fn != nullptr;
        };
        get(fns.connectdbParams, "PQconnectdbParams");
        get(fns.status, "PQstatus");
        get(fns.finish, "PQfinish");
        get(fns.errorMessage, "PQerrorMessage");
        get(fns.connectionUsedPassword, "PQconnectionUsedPassword");
        get(fns.connectionNeedsPassword, "PQconnectionNeedsPassword");
        get(fns.pingParams, "PQpingParams");
        get(fns.execParams, "PQexecParams");
        get(fns.exec, "PQexec");
        get(fns.resultStatus, "PQresultStatus");
        get(fns.clear, "PQclear");
        get(fns.cmdTuples, "PQcmdTuples");
        get(fns.ntuples, "PQntuples");
        get(fns.getvalue, "PQgetvalue");
        get(fns.getisnull, "PQgetisnull");
        get(fns.reset, "PQreset");
        get(fns.getCancel, "PQgetCancel");
        get(fns.freeCancel, "PQfreeCancel");
        get(fns.cancel, "PQcancel");
        get(fns.encryptPasswordConn, "PQencryptPasswordConn");
        get(fns.freemem, "PQfreemem");
        ok = all;
    }
};

// Loading happens at the first call, and its outcome is kept: a library installed later is noticed
// only by a new process.
const Loaded &loaded()
{
    static const Loaded l; /* thread-safe initialisation */
    return l;
}

} // namespace

bool tc::pq_loaded()
{
    return loaded().ok;
}

// Callers must have seen pq_loaded() return true. The connect and join functions test it before
// anything else touches libpq, and a tc_class exists only after that test.
const tc::Pq &tc::pq()
{
    assert(loaded().ok);
    return loaded().fns;
}

void tc::class_test_hook(void (*hook)(ClassStage))
{
    g_hook = hook;
}

// Lets callers pass on a null or zero-sized detail buffer without testing it.
void tc::class_detail(char *detail, size_t size, const char *text)
{
    if (detail != nullptr && size > 0)
        tc::copy_field(detail, size, text);
}

// Runs one statement with text parameters. On failure the cause is judged by the connection: still
// good means the server refused the statement, otherwise it is unreachable. On success *problem
// and detail are left as they were.
bool tc::pg_exec(PGconn *conn, const char *sql, const std::vector<const char *> &params,
                 PgResult &out, int *problem, char *detail, size_t size)
{
    out.r = tc::pq().execParams(conn, sql, static_cast<int>(params.size()), nullptr, params.data(),
                                nullptr, nullptr, 0);
    // libpq returns a null result when it could not send the statement or ran out of memory; that
    // is treated like a fatal error.
    ExecStatusType st = out.r != nullptr ? tc::pq().resultStatus(out.r) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
        return true;
    *problem = tc::pq().status(conn) == CONNECTION_OK ? TC_CLASS_REFUSED : TC_CLASS_UNREACHABLE;
    class_detail(detail, size, tc::pq().errorMessage(conn));
    return false;
}

extern "C" {

// Builds names such as class_a_7 for database class_a and number 7. `out` is emptied before the
// name is checked, so a refused argument leaves an empty string and not old content.
int tc_class_pupil_login(const char *database, int32_t number, char *out, size_t size)
{
    if (out == nullptr || size == 0)
        return TC_ERR_ARGUMENT;
    out[0] = '\0';
    if (!valid_database(database) || number < 0)
        return TC_ERR_ARGUMENT;
    // The longest number form is 20 + 1 + 10 = 31 characters, so snprintf never cuts a name here.
    char buf[64];
    if (number == TC_CLASS_TEACHER_NUMBER)
        std::snprintf(buf, sizeof buf, "%s_teacher", database);
    else
        std::snprintf(buf, sizeof buf, "%s_%" PRId32, database, number);
    tc::copy_field(out, size, buf);
    return TC_OK;
}

// On TC_ERR_UNKNOWN the reason is in *problem; for other errors the return code itself says it.
// *out is null after every failure, and after success it is released with tc_class_close.
int tc_class_connect(const tc_class_params *p, tc_class **out, int *problem, char *detail,
                     size_t size)
{
    if (out != nullptr)
        *out = nullptr;
    if (problem == nullptr || out == nullptr || !complete_params(p))
        return TC_ERR_ARGUMENT;
    *problem = TC_CLASS_OK;
    if (!tc::pq_loaded()) {
        *problem = TC_CLASS_NO_LIBRARY;
        tc::class_detail(detail, size, "libpq.so.5");
        return TC_ERR_UNKNOWN;
    }
    // Allocated before connecting, so running out of memory leaves no open connection behind.
    auto *c = static_cast<tc_class *>(tc::mem_calloc(1, sizeof(tc_class)));
    if (c == nullptr)
        return TC_ERR_MEMORY;
    c->conn = open_connection(p, problem, detail, size);
    if (c->conn == nullptr) {
        tc::mem_free(c);
        return TC_ERR_UNKNOWN;
    }
    /* Made once: a PGcancel stays valid across PQreset of the same host. */
    c->cancel = tc::pq().getCancel(c->conn);
    *out = c;
    return TC_OK;
}

void tc_class_close(tc_class *c)
{
    if (c == nullptr)
        return;
    tc::pq().freeCancel(c->cancel);
    tc::pq().finish(c->conn);
    tc::mem_free(c);
}

// Can be called from another thread while a send is running: PQcancel uses only the PGcancel
// object and a connection of its own. The server then aborts the running statement, and pg_exec
// sees a failure on a connection that is still good. It must not overlap tc_class_close, which
// frees that object.
void tc_class_interrupt(tc_class *c)
{
    if (c == nullptr || c->cancel == nullptr)
        return;
    char ignored[128];
    tc::pq().cancel(c->cancel, ignored, sizeof ignored);
}

// The order protects the old password file: connect with the one-time password, write the complete
// new file beside the old one, set the password on the server, and only then rename. A failure
// before the rename leaves the old file untouched.
int tc_class_join(const tc_class_params *p, const char *passfile_path, int *problem, char *detail,
                  size_t size)
{
    if (problem == nullptr || passfile_path == nullptr || !complete_params(p) ||
        p->password == nullptr)
        return TC_ERR_ARGUMENT;
    *problem = TC_CLASS_OK;
    if (!tc::pq_loaded()) {
        *problem = TC_CLASS_NO_LIBRARY;
        tc::class_detail(detail, size, "libpq.so.5");
        return TC_ERR_UNKNOWN;
    }
    PGconn *conn = open_connection(p, problem, detail, size);
    if (conn == nullptr)
        return TC_ERR_UNKNOWN;
    // Hex digits contain neither ':' nor '\', so the password can go into the file without
    // escaping.
    std::string password = random_hex(12);
    // The SCRAM verifier is computed on this side, so the statement sent to the server never
    // contains the password itself.
    char *verifier = password.empty() ? nullptr
                                      : tc::pq().encryptPasswordConn(conn, password.c_str(),
                                                                     p->login, "scram-sha-256");
    int rc = TC_OK;
    char port[8];
    // Port 0 must become 5432 exactly as in open_connection, because libpq looks up an entry by
    // the port it connects to.
    std::snprintf(port, sizeof port, "%u", p->port == 0 ? 5432u : static_cast<unsigned>(p->port));
    std::string prefix = passfile_field(p->host) + ":" + port + ":" + passfile_field(p->database) +
                         ":" + passfile_field(p->login) + ":";
    // In the same directory as the target, since rename replaces a file in one step only within a
    // file system. The process id keeps two processes from writing to the same temporary file.
    std::string tmp = std::string(passfile_path) + ".tmp-" + std::to_string(::getpid());
    if (verifier == nullptr) {
        *problem = TC_CLASS_REFUSED;
        tc::class_detail(detail, size, tc::pq().errorMessage(conn));
        rc = TC_ERR_UNKNOWN;
    } else if (!write_passfile(tmp,
                               other_entries(passfile_path, prefix) + prefix + password + "\n")) {
        rc = TC_ERR_FILE;
    } else {
        tc::PgResult r;
        if (!tc::pg_exec(conn, "SELECT set_own_password($1)", {verifier}, r, problem, detail,
                         size)) {
            ::unlink(tmp.c_str());
            rc = TC_ERR_UNKNOWN;
        } else if (std::rename(tmp.c_str(), passfile_path) != 0) {
            ::unlink(tmp.c_str());
            rc = TC_ERR_FILE;
        }
    }
    // libpq allocated the verifier, so libpq frees it; a null pointer is accepted.
    tc::pq().freemem(verifier);
    tc::pq().finish(conn);
    return rc;
}

// Gives text such as h:5432/class_a/class_a_7. Port 0 and port 5432 give the same key, and so
// share one acknowledgement. The key is part of a setting's name, so changing this format would
// make sessions already sent count as waiting again.
void tc_class_key(const tc_class_params *p, char *out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    out[0] = '\0';
    if (!complete_params(p))
        return;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s:%u/%s/%s", p->host,
                  p->port == 0 ? 5432u : static_cast<unsigned>(p->port), p->database, p->login);
    tc::copy_field(out, size, buf);
}

// Works on the local history alone, without a connection. With 5 acknowledged and sessions 4, 6
// and 9 present, the count is 2.
int tc_class_waiting(tc_history *h, const char *key, int64_t *count)
{
    if (h == nullptr || key == nullptr || count == nullptr)
        return TC_ERR_ARGUMENT;
    *count = 0;
    int64_t acked = 0;
    int rc = read_int_setting(h, sent_setting(key), &acked);
    if (rc != TC_OK)
        return rc;
    tc::Stmt st(tc_history_db(h), "SELECT COUNT(*) FROM sessions WHERE id > ?;");
    if (!st)
        return TC_ERR_DATABASE;
    st.integer(1, acked);
    if (st.step() != SQLITE_ROW)
        return TC_ERR_DATABASE;
    *count = sqlite3_column_int64(st, 0);
    return TC_OK;
}

// Sends the oldest waiting session first, one transaction each, until none is left or `max` have
// been sent; max 0 means no limit. *sent is also valid after an error: the sessions counted there
// are committed and acknowledged.
int tc_class_send_waiting(tc_class *c, tc_history *h, const char *key, uint32_t max, uint32_t *sent,
                          int *problem, char *detail, size_t size)
{
    if (sent != nullptr)
        *sent = 0;
    if (c == nullptr || h == nullptr || key == nullptr || sent == nullptr || problem == nullptr)
        return TC_ERR_ARGUMENT;
    *problem = TC_CLASS_OK;
    std::string self;
    int rc = history_id(h, self);
    if (rc != TC_OK)
        return rc;
    // Tries once per call to restore a lost connection, with the parameters it was opened with. A
    // loss during the loop ends the call, and the next call comes back here.
    if (tc::pq().status(c->conn) != CONNECTION_OK)
        tc::pq().reset(c->conn);
    if (tc::pq().status(c->conn) != CONNECTION_OK) {
        *problem = TC_CLASS_UNREACHABLE;
        tc::class_detail(detail, size, tc::pq().errorMessage(c->conn));
        return TC_ERR_UNKNOWN;
    }
    std::string setting = sent_setting(key);
    for (;;) {
        if (max != 0 && *sent >= max)
            return TC_OK;
        int64_t acked = 0;
        // Read again in each round, so the stored setting alone decides what comes next.
        rc = read_int_setting(h, setting, &acked);
        if (rc != TC_OK)
            return rc;
        int64_t next = 0;
        {
            tc::Stmt st(tc_history_db(h), "SELECT MIN(id) FROM sessions WHERE id > ?;");
            if (!st)
                return TC_ERR_DATABASE;
            st.integer(1, acked);
            if (st.step() != SQLITE_ROW)
                return TC_ERR_DATABASE;
            // MIN over no rows still returns one row, holding null: nothing is waiting. Gaps
            // between ids do no harm, as the next larger id is taken whatever the distance.
            if (sqlite3_column_type(st, 0) == SQLITE_NULL)
                return TC_OK;
            next = sqlite3_column_int64(st, 0);
        }
        SessionRows rows;
        rc = read_session(tc_history_db(h), next, rows);
        if (rc != TC_OK)
            return rc;
        // The same session always gets the same name, such as the 32 digits followed by /17, which
        // is how the server recognises a repeated send.
        std::string global_id = self + "/" + std::to_string(next);
        // Stops at the first session that fails. Going on to a later one would move the
        // acknowledgement past this one, and it would never be sent.
        if (!send_session(c->conn, global_id, rows, problem, detail, size))
            return TC_ERR_UNKNOWN;
        stage(tc::ClassStage::CommittedNotAcknowledged);
        // Must come after the server's commit. If saving fails, the session is sent again next
        // time, skipped by the server as already there, and then acknowledged.
        rc = tc_history_set_setting(h, setting.c_str(), std::to_string(next).c_str());
        if (rc != TC_OK)
            return rc;
        ++*sent;
    }
}

} // extern "C"
