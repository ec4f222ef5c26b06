/* A class on a PostgreSQL server: a pupil joins it, and every session the
 * pupil's history holds is sent to the class database once (set up by
 * scripts/class-server.sh; one database per class, one login per pupil).
 *
 * The local history stays the record. The sessions not yet on the server
 * are those after the last one the server acknowledged, kept per class in
 * the history's settings; each session goes in one server transaction of
 * its own under a name no other history makes (the history's own random id
 * and the session's id), and the server stores a name once, so a session
 * sent again after a lost acknowledgement, a server restart or a kill is
 * stored once.
 *
 * A link is used from one thread. Statuses: TC_OK, TC_ERR_ARGUMENT a
 * missing argument, TC_ERR_MEMORY, TC_ERR_FILE the password file cannot be
 * written, TC_ERR_DATABASE the local history failed, TC_ERR_UNKNOWN the
 * server failed, with the reason in *problem (tc_class_problem). */
#ifndef TC_CLASS_H
#define TC_CLASS_H

#include <stddef.h>
#include <stdint.h>

#include "tc_history.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Why the server could not be used. */
typedef enum tc_class_problem {
    TC_CLASS_OK = 0,          /* Nothing went wrong */
    TC_CLASS_UNREACHABLE = 1, /* No server answered at the address and port */
    TC_CLASS_LOGIN = 2,       /* Wrong pupil number or password (the server never tells which) */
    TC_CLASS_TLS = 3,         /* The server's certificate was refused, or it offered no TLS */
    TC_CLASS_REFUSED = 4      /* The server refused a statement (rights, another database) */
} tc_class_problem;

/* How TLS is used: whenever the server offers it, or always, with the
 * server's certificate checked against a CA file and its name. */
typedef enum tc_class_tls { TC_CLASS_TLS_PREFER = 0, TC_CLASS_TLS_VERIFY_FULL = 1 } tc_class_tls;

/* Where the class is and who connects. The password comes from libpq's
 * password file `passfile` (as tc_class_join writes it) unless `password`
 * is given; neither is kept by the link. */
typedef struct tc_class_params {
    const char *host;     /* server name or address */
    uint16_t port;        /* 0 for 5432 */
    const char *database; /* the class database */
    const char *login;    /* tc_class_pupil_login, or the teacher's login */
    const char *passfile;
    const char *password;
    int32_t tls;         /* tc_class_tls */
    const char *ca_file; /* the CA for TC_CLASS_TLS_VERIFY_FULL */
    int32_t timeout_s;   /* connection timeout; 0 for 10 s */
} tc_class_params;

typedef struct tc_class tc_class; /* opaque: one connection to the class */

/* The login of a class's pupil: "<database>_<number>" (at most size - 1
 * bytes, always terminated). TC_ERR_ARGUMENT for a number below 0 or a
 * database name that is not the lower-case letters, digits and _ that
 * class databases are named with. */
int tc_class_pupil_login(const char *database, int32_t number, char *out, size_t size);

/* Connects; *out is none on any failure, with the reason in *problem and,
 * when detail is given, the server's or libpq's words in it (at most size
 * - 1 bytes, always terminated; never a password). */
int tc_class_connect(const tc_class_params *p, tc_class **out, int *problem, char *detail,
                     size_t size);

/* Closes the connection; accepts none. */
void tc_class_close(tc_class *c);

/* Joins with the one-time password in p->password: connects, replaces it on
 * the server with a new random password (sent as a SCRAM verifier, never in
 * the clear) and writes the new one into libpq's password file at
 * passfile_path (mode 0600, written beside it and renamed over it; other
 * entries of the file are kept). Statuses and reasons as tc_class_connect;
 * TC_ERR_FILE when the file cannot be written (the one-time password then
 * still works). */
int tc_class_join(const tc_class_params *p, const char *passfile_path, int *problem, char *detail,
                  size_t size);

/* The name under which a class's acknowledgement is kept in a history:
 * "host:port/database/login" (at most size - 1 bytes, always terminated). */
void tc_class_key(const tc_class_params *p, char *out, size_t size);

/* The number of sessions of the history the class `key` has not
 * acknowledged. */
int tc_class_waiting(tc_history *h, const char *key, int64_t *count);

/* Sends up to `max` waiting sessions (0: all), oldest first, each with its
 * exercises, events and compositions, and records each acknowledgement in
 * the history before the next; *sent counts those acknowledged. Stops at
 * the first failure with TC_ERR_UNKNOWN and its reason (sessions already
 * acknowledged stay so) or TC_ERR_DATABASE for the history. */
int tc_class_send_waiting(tc_class *c, tc_history *h, const char *key, uint32_t max, uint32_t *sent,
                          int *problem, char *detail, size_t size);

#ifdef __cplusplus
}
#endif

#endif
