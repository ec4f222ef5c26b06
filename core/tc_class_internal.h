/* Internal: what the class link's sources share, and its test hook (not
 * part of the public interface; C++ only). */
#ifndef TC_CLASS_INTERNAL_H
#define TC_CLASS_INTERNAL_H

#include <libpq-fe.h>

#include <cstddef>
#include <vector>

/* libpq, loaded the first time a class is used (dlopen of libpq.so.5), so
 * a learner who never joins a class never maps it or the TLS libraries it
 * pulls in. Every call of the class link's sources goes through pq(). */
namespace tc
{
struct Pq {
    decltype(&::PQconnectdbParams) connectdbParams;
    decltype(&::PQstatus) status;
    decltype(&::PQfinish) finish;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQconnectionUsedPassword) connectionUsedPassword;
    decltype(&::PQconnectionNeedsPassword) connectionNeedsPassword;
    decltype(&::PQpingParams) pingParams;
    decltype(&::PQexecParams) execParams;
    decltype(&::PQexec) exec;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQclear) clear;
    decltype(&::PQcmdTuples) cmdTuples;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQreset) reset;
    decltype(&::PQgetCancel) getCancel;
    decltype(&::PQfreeCancel) freeCancel;
    decltype(&::PQcancel) cancel;
    decltype(&::PQencryptPasswordConn) encryptPasswordConn;
    decltype(&::PQfreemem) freemem;
};

/* Loads libpq once (any thread); false when it is not installed. */
bool pq_loaded();
/* The loaded functions; only after pq_loaded() said true. */
const Pq &pq();
} // namespace tc

struct tc_class {
    PGconn *conn;     /* CONNECTION_OK when made; reset when found broken */
    PGcancel *cancel; /* for tc_class_interrupt from another thread; null if none */
};

namespace tc
{

/* A statement's result, cleared when it goes out of scope. */
struct PgResult {
    PGresult *r = nullptr;
    PgResult() = default;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;
    ~PgResult()
    {
        if (r != nullptr)
            pq().clear(r);
    }
};

/* Runs one statement with text parameters (values never in its text).
 * False on failure, with the reason in *problem (TC_CLASS_UNREACHABLE when
 * the connection is gone, else TC_CLASS_REFUSED) and the server's words in
 * detail. */
bool pg_exec(PGconn *conn, const char *sql, const std::vector<const char *> &params, PgResult &out,
             int *problem, char *detail, std::size_t size);

/* Copies a text into the caller's detail buffer, when one is given. */
void class_detail(char *detail, std::size_t size, const char *text);

/* The moments of a send at which a test stops the server or the process. */
enum class ClassStage {
    SentNotCommitted,        /* the session's rows are in, its COMMIT not sent */
    CommittedNotAcknowledged /* the server committed it, the history not told */
};

/* Calls `hook` at each stage of every send from now on; null turns it off. */
void class_test_hook(void (*hook)(ClassStage));

} // namespace tc

#endif
