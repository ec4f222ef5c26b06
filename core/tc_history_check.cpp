/* The history store's damage check: SQLite's quick check of the open file,
 * a copy of a damaged file kept beside it before anything more is written
 * (one copy per damage), and a file SQLite cannot read at all set aside
 * for a new history.
 *
 * The copy is the file's bytes as they are: the connection is in autocommit
 * mode between calls (no transaction of ours is open, so no journal of ours
 * is pending) and copying reads the file without interpreting its pages, so
 * damage that SQLite cannot read past is kept too. */
#include "tc_history.h"

#include "tc_alloc.h"
#include "tc_day_totals_internal.h"
#include "tc_file_internal.h"
#include "tc_history_internal.h"
#include "tc_message.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

/* A damage check's own read-only connection (tc_history.h). */
struct tc_history_check {
    sqlite3 *db;
    int stop; /* set once by tc_history_check_stop, from any thread */
};

namespace
{

constexpr int kMaxCopies = 100;
/* As long as the handle's own connection waits for a lock. */
constexpr int kCheckBusyTimeoutMs = 2000;
/* Building the day totals after a check: how long the write lock is held at
 * a time (then left as long), and how long a lock held elsewhere is waited
 * for before the rest is left to the first analysis. */
constexpr int kFillWorkMs = 30;
constexpr int kFillBusyTimeoutMs = 250;
/* SQLite's progress callback, and the check before a run: non-zero once
 * tc_history_check_stop was called (ends the statement, SQLITE_INTERRUPT). */
int stop_requested(void *stop)
{
    return __atomic_load_n(static_cast<const int *>(stop), __ATOMIC_RELAXED);
}

/* Copies every byte of one open file to `to`; false on any failure. */
bool copy_bytes(int in, int out)
{
    char buf[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = pread(in, buf, sizeof buf, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buf + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
        at += got;
    }
}

/* True when the open file `a` and the file `b` hold the same bytes. */
bool same_bytes(int a, const char *b)
{
    struct stat sa, sb;
    const int fb = open(b, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fb < 0)
        return false;
    bool same = fstat(a, &sa) == 0 && fstat(fb, &sb) == 0 && S_ISREG(sb.st_mode) &&
                sa.st_size == sb.st_size;
    static char ba[1 << 16], bb[1 << 16];
    for (off_t at = 0; same && at < sa.st_size;) {
        const ssize_t ga = pread(a, ba, sizeof ba, at), gb = pread(fb, bb, sizeof bb, at);
        same = ga > 0 && ga == gb && std::memcmp(ba, bb, size_t(ga)) == 0;
        at += ga > 0 ? ga : 0;
    }
    close(fb);
    return same;
}

/* The name of the n-th copy of `path` (from 1): "<path>.damaged", then
 * "<path>.damaged-2" ...; false when it does not fit. */
bool copy_name(const char *path, int n, char *out, size_t size)
{
    const int len = n == 1 ? std::snprintf(out, size, "%s.damaged", path)
                           : std::snprintf(out, size, "%s.damaged-%d", path, n);
    return len >= 0 && size_t(len) < size;
}

/* Keeps the bytes of the file at `path` in a copy beside it, once: an
 * earlier copy with the same bytes is named instead of a new one. A new
 * copy is written whole under a temporary name and then linked to its
 * final name, which never replaces an earlier copy, so a copy is never
 * seen cut. */
int keep_copy_of(const char *path, char *copy_path, size_t size)
{
    copy_path[0] = '\0';
    const int in = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return TC_ERR_FILE;
    char name[PATH_MAX];
    for (int n = 1; n <= kMaxCopies && copy_name(path, n, name, sizeof name); n++) {
        if (same_bytes(in, name)) {
            close(in);
            if (std::strlen(name) >= size)
                return TC_ERR_FILE;
            std::memcpy(copy_path, name, std::strlen(name) + 1);
            return TC_OK;
        }
    }
    char base[PATH_MAX], temp[PATH_MAX + 32];
    int status = TC_ERR_FILE;
    if (copy_name(path, 1, base, sizeof base)) {
        tc::remove_stale_temps(base);
        const int out = tc::create_temp(base, temp, sizeof temp);
        if (out >= 0) {
            bool ok = fchmod(out, 0600) == 0 && copy_bytes(in, out) && fsync(out) == 0;
            ok = close(out) == 0 && ok;
            for (int n = 1; ok && status != TC_OK && n <= kMaxCopies; n++) {
                if (!copy_name(path, n, name, sizeof name) || std::strlen(name) >= size)
                    break;
                if (link(temp, name) == 0) {
                    std::memcpy(copy_path, name, std::strlen(name) + 1);
                    status = TC_OK;
                } else if (errno != EEXIST) {
                    break; /* an earlier copy stays; anything else fails */
                }
            }
            unlink(temp);
        }
    }
    close(in);
    return status;
}

/* SQLite's quick check on `db`: TC_OK with *damaged, or TC_ERR_DATABASE
 * when it could not run. */
int quick_check(sqlite3 *db, int *damaged)
{
    *damaged = 0;
    tc::Stmt st(db, "PRAGMA quick_check;");
    if (!st) {
        const int rc = sqlite3_errcode(db);
        if (rc != SQLITE_CORRUPT && rc != SQLITE_NOTADB)
            return TC_ERR_DATABASE;
        *damaged = 1;
        return TC_OK;
    }
    int rc = st.step();
    if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) {
        *damaged = 1;
        return TC_OK;
    }
    if (rc != SQLITE_ROW)
        return TC_ERR_DATABASE;
    const unsigned char *first = sqlite3_column_text(st, 0);
    *damaged = first == nullptr || std::strcmp(reinterpret_cast<const char *>(first), "ok") != 0;
    return TC_OK;
}

} // namespace

extern "C" {

int tc_history_quick_check(tc_history *h, int *damaged)
{
    if (h == nullptr || damaged == nullptr)
        return TC_ERR_ARGUMENT;
    return quick_check(tc_history_db(h), damaged);
}

int tc_history_check_open(tc_history_check **out, const char *path_utf8)
{
    if (out == nullptr || path_utf8 == nullptr)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    auto *c = static_cast<tc_history_check *>(tc::mem_calloc(1, sizeof(tc_history_check)));
    if (c == nullptr)
        return TC_ERR_MEMORY;
    if (sqlite3_open_v2(path_utf8, &c->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        tc_history_check_close(c);
        return TC_ERR_DATABASE;
    }
    sqlite3_busy_timeout(c->db, kCheckBusyTimeoutMs);
    /* Between statements' steps; inside the check itself, sqlite3_interrupt
     * (tc_history_check_stop) is what ends it. */
    sqlite3_progress_handler(c->db, 1, stop_requested, &c->stop);
    *out = c;
    return TC_OK;
}

int tc_history_check_run(tc_history_check *c, int *damaged)
{
    if (c == nullptr || damaged == nullptr)
        return TC_ERR_ARGUMENT;
    *damaged = 0;
    if (stop_requested(&c->stop))
        return TC_ERR_DATABASE;
    return quick_check(c->db, damaged); /* interrupted: TC_ERR_DATABASE, no damage */
}

int tc_history_check_prepare(tc_history_check *c)
{
    if (c == nullptr)
        return TC_ERR_ARGUMENT;
    if (stop_requested(&c->stop))
        return TC_ERR_DATABASE;
    const char *path = sqlite3_db_filename(c->db, "main");
    sqlite3 *db = nullptr;
    if (path == nullptr || path[0] == '\0' ||
        sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
        sqlite3_close(db);
        return TC_ERR_DATABASE;
    }
    sqlite3_busy_timeout(db, kFillBusyTimeoutMs);
    sqlite3_progress_handler(db, 1000, stop_requested, &c->stop);
    const int st = tc::day_totals_fill(db, kFillWorkMs);
    sqlite3_close(db);
    return st;
}

void tc_history_check_stop(tc_history_check *c)
{
    if (c == nullptr)
        return;
    __atomic_store_n(&c->stop, 1, __ATOMIC_RELAXED);
    sqlite3_interrupt(c->db);
}

void tc_history_check_close(tc_history_check *c)
{
    if (c == nullptr)
        return;
    sqlite3_close(c->db);
    tc::mem_free(c);
}

int tc_history_keep_copy(tc_history *h, char *copy_path, size_t size)
{
    if (h == nullptr || copy_path == nullptr || size == 0)
        return TC_ERR_ARGUMENT;
    copy_path[0] = '\0';
    const char *path = sqlite3_db_filename(tc_history_db(h), "main");
    if (path == nullptr || path[0] == '\0')
        return TC_ERR_FILE;
    return keep_copy_of(path, copy_path, size);
}

int tc_history_open_or_start_anew(tc_history **out, const char *path_utf8, char *copy_path,
                                  size_t size)
{
    if (out == nullptr || path_utf8 == nullptr || copy_path == nullptr || size == 0)
        return TC_ERR_ARGUMENT;
    copy_path[0] = '\0';
    tc::OpenFailure why = tc::OpenFailure::None;
    const int status = tc::open_history(out, path_utf8, &why);
    if (why != tc::OpenFailure::Unreadable)
        return status;
    /* Set aside: the copy first, then the file and its journals leave the
     * place free for a new history (a journal goes beside the copy, where
     * SQLite looks for it when the copy is opened). */
    if (keep_copy_of(path_utf8, copy_path, size) != TC_OK)
        return TC_ERR_FILE;
    for (const char *suffix : {"-journal", "-wal"}) {
        char from[PATH_MAX], to[PATH_MAX];
        if (std::snprintf(from, sizeof from, "%s%s", path_utf8, suffix) < int(sizeof from) &&
            std::snprintf(to, sizeof to, "%s%s", copy_path, suffix) < int(sizeof to) &&
            access(from, F_OK) == 0 && rename(from, to) != 0)
            return TC_ERR_FILE;
    }
    char shm[PATH_MAX];
    if (std::snprintf(shm, sizeof shm, "%s-shm", path_utf8) < int(sizeof shm))
        unlink(shm);
    if (unlink(path_utf8) != 0)
        return TC_ERR_FILE;
    return tc::open_history(out, path_utf8, nullptr);
}

} // extern "C"
