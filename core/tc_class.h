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
 * libpq is loaded the first time a link is made (libpq.so.5), so a
 * program that never joins a class never maps it.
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
    TC_CLASS_REFUSED = 4,     /* The server refused a statement (rights, another database) */
    TC_CLASS_NO_LIBRARY = 5   /* libpq (Debian's libpq5) is not installed */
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

/* The login of a class's pupil: "<database>_<number>", and of its teacher,
 * number TC_CLASS_TEACHER_NUMBER: "<database>_teacher" (at most size - 1
 * bytes, always terminated). TC_ERR_ARGUMENT for a number below 0 or a
 * database name that is not the lower-case letters, digits and _ that
 * class databases are named with. */
#define TC_CLASS_TEACHER_NUMBER 0
int tc_class_pupil_login(const char *database, int32_t number, char *out, size_t size);

/* Connects; *out is none on any failure, with the reason in *problem and,
 * when detail is given, the server's or libpq's words in it (at most size
 * - 1 bytes, always terminated; never a password). */
int tc_class_connect(const tc_class_params *p, tc_class **out, int *problem, char *detail,
                     size_t size);

/* Closes the connection; accepts none. */
void tc_class_close(tc_class *c);

/* Asks the server to stop the statement the link's thread is waiting for,
 * so that a send in progress returns soon (with TC_CLASS_REFUSED, nothing
 * acknowledged that the server did not commit). The one call that may come
 * from another thread than the link's, while the link is open. */
void tc_class_interrupt(tc_class *c);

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

/* The teacher's view. Periods are given by the caller (the core has no
 * clock): `now_unix`, and `week_start_unix` the start of the teacher's
 * local week. Arrays are released with tc_class_free. */

/* Sessions shorter than this never count for medians or for an
 * assignment's goal (as for the history's bests). */
#define TC_CLASS_MIN_ELAPSED_MS 10000

/* How many of a pupil's weakest keys the roster names. */
#define TC_CLASS_WEAK_KEYS 3

/* One pupil of the roster. Medians are over the sessions of the last 14
 * days under the assignment's condition (set, mode, error mode, time
 * limit); the trend is that median less the one of the 14 days before. The
 * weakest keys are those with the highest share of misses among the keys
 * expected at least 10 times in the last 30 days (0 where fewer). */
typedef struct tc_class_pupil {
    int32_t number;
    char name[808]; /* up to 200 characters */
    char login[64];
    int64_t last_unix; /* the newest session's start; 0 for none */
    double minutes_week;
    int64_t sessions_week;
    int32_t has_median;
    double median_cpm, median_accuracy;
    int32_t has_trend;
    double trend_cpm;
    int32_t assignment_done;
    uint32_t weak_keys[TC_CLASS_WEAK_KEYS];
    char input_method[32]; /* the one most used; "" for none */
} tc_class_pupil;

/* A drill the teacher hands out; an assignment is done for a pupil when a
 * session of theirs under its condition, started after it was set and at
 * least TC_CLASS_MIN_ELAPSED_MS long, meets its goals. */
typedef struct tc_class_assignment {
    int64_t id; /* 0 for a new one */
    char set_id[128], genre[128], practice[16], judge[16];
    uint32_t time_limit_ms;
    int32_t has_cpm;
    double goal_cpm;
    int32_t has_accuracy;
    double goal_accuracy;
    char due[11]; /* "YYYY-MM-DD", or "" for none */
    int32_t done; /* for a pupil's login: done by them */
} tc_class_assignment;

/* The class as a whole over the last 30 days: per expected character its
 * tries and misses (the class heat map), and the most common confusions
 * (expected, typed, count), most frequent first. */
typedef struct tc_class_key_stat {
    uint32_t expected, typed; /* typed: 0 in the heat map */
    int64_t tries, misses;
} tc_class_key_stat;

/* The roster, by pupil number, against assignment `assignment_id` (0: no
 * condition, so no medians and nothing done). */
int tc_class_roster(tc_class *c, int64_t assignment_id, int64_t now_unix, int64_t week_start_unix,
                    tc_class_pupil **out, size_t *count, int *problem, char *detail, size_t size);

/* The class heat map (keys, by character) and up to `max_confusions`
 * confusions. */
int tc_class_panel(tc_class *c, int64_t now_unix, size_t max_confusions, tc_class_key_stat **keys,
                   size_t *key_count, tc_class_key_stat **confusions, size_t *confusion_count,
                   int *problem, char *detail, size_t size);

/* The assignments, newest first, with `done` for the connected login. */
int tc_class_assignments(tc_class *c, tc_class_assignment **out, size_t *count, int *problem,
                         char *detail, size_t size);

/* Adds (id 0; the new id is written back) or changes an assignment; the
 * teacher's login only (the server refuses a pupil's: TC_CLASS_REFUSED).
 * remove deletes one. */
int tc_class_set_assignment(tc_class *c, tc_class_assignment *a, int *problem, char *detail,
                            size_t size);
int tc_class_remove_assignment(tc_class *c, int64_t id, int *problem, char *detail, size_t size);

/* Releases an array returned above; accepts none. */
void tc_class_free(void *array);

#ifdef __cplusplus
}
#endif

#endif
