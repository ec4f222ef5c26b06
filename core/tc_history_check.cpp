/* The history store's damage check: SQLite's quick check of the open file,
 * and a copy of a damaged file kept beside it before anything more is
 * written.
 *
 * The copy is the file's bytes as they are: the connection is in autocommit
 * mode between calls (no transaction of ours is open, so no journal of ours
 * is pending) and copying reads the file without interpreting its pages, so
 * damage that SQLite cannot read past is kept too. */
#include "tc_history.h"

#include "tc_alloc.h"
#include "tc_history_internal.h"
#include "tc_message.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
/* SQLite's progress callback, and the check before a run: non-zero once
 * tc_history_check_stop was called (ends the statement, SQLITE_INTERRUPT). */
int stop_requested(void *stop)
{
    return __atomic_load_n(static_cast<const int *>(stop), __ATOMIC_RELAXED);
}

/* Copies every byte of one open file to a new file; false on any failure
 * (the new file is then removed). */
bool copy_file(int in, const char *to)
{
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    char buf[1 << 16];
    bool ok = true;
    for (off_t at = 0;;) {
        ssize_t got = pread(in, buf, sizeof buf, at);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = write(out, buf + done, size_t(got - done));
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok)
            break;
        at += got;
    }
    ok = fsync(out) == 0 && ok;
    ok = close(out) == 0 && ok;
    if (!ok)
        unlink(to);
    return ok;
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
    int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return TC_ERR_FILE;
    int status = TC_ERR_FILE;
    for (int n = 1; n <= kMaxCopies && status != TC_OK; n++) {
        char name[4096];
        const int len = n == 1 ? std::snprintf(name, sizeof name, "%s.damaged", path)
                               : std::snprintf(name, sizeof name, "%s.damaged-%d", path, n);
        if (len < 0 || size_t(len) >= sizeof name || size_t(len) >= size)
            break;
        struct stat st;
        if (lstat(name, &st) == 0)
            continue; /* an earlier copy stays */
        if (!copy_file(in, name))
            break;
        std::memcpy(copy_path, name, size_t(len) + 1);
        status = TC_OK;
    }
    close(in);
    return status;
}

} // extern "C"
