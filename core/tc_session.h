/* The typing session engine: judges typed code points and backspaces against
 * the current exercise, keeps counters, the clock and the event log. "now" is
 * always the caller's monotonic clock in milliseconds; the engine reads no
 * clock of its own. */
#ifndef TC_SESSION_H
#define TC_SESSION_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tc_session tc_session; /* opaque */

/* A snapshot of a session's counters (the history's column names). */
typedef struct tc_stats {
    uint32_t elapsed_ms, correct_chars, attempts, correct_attempts, misses, corrections, completed;
} tc_stats;

/* Kinds of a recorded input (stored in the history's events). */
enum { TC_EVENT_CHAR = 0, TC_EVENT_BACKSPACE = 1 };

/* One recorded input. */
typedef struct tc_event {
    uint32_t t_ms, problem_seq, pos, expected, actual;
    uint8_t kind; /* TC_EVENT_CHAR or TC_EVENT_BACKSPACE */
    uint8_t correct;
} tc_event;

/* Error modes (judge modes): stored in the history as TC_JUDGE_STRICT_NAME
 * and TC_JUDGE_FREE_NAME. */
enum {
    TC_JUDGE_STRICT = 0, /* Stop on error: a miss is counted, not kept */
    TC_JUDGE_FREE = 1    /* Keep errors: a miss stays until backspaced */
};
#define TC_JUDGE_STRICT_NAME "strict"
#define TC_JUDGE_FREE_NAME "free"

/* A new session with judge mode TC_JUDGE_STRICT or TC_JUDGE_FREE; null when
 * memory is exhausted. */
tc_session *tc_session_new(int mode);

/* Releases the session and everything it owns; accepts null. */
void tc_session_free(tc_session *s);

/* Time limit in ms (0 = none): TC_ERR_ARGUMENT for null, TC_ERR_STATE once
 * started, else TC_OK. */
int tc_session_set_time_limit(tc_session *s, uint32_t limit_ms);

/* Pause the clock between exercises (any non-zero flag means on):
 * TC_ERR_ARGUMENT for null, else TC_OK; allowed at any time. */
int tc_session_set_pause_between(tc_session *s, int flag);

/* Sets the next exercise (copied): TC_ERR_ARGUMENT for null/empty,
 * TC_ERR_STATE when finished, TC_ERR_MEMORY when memory runs out (session
 * unchanged), else TC_OK. */
int tc_session_set_problem(tc_session *s, const uint32_t *cps, size_t len);

/* Replaces the not-yet-typed rest of the current exercise's expected text:
 * the first typed-length code points stay, the `len` code points of `cps`
 * follow them. Counters, events, the clock and the stored exercise text are
 * untouched. 1 for null, or a null or empty rest; 5 when no exercise is
 * active, it is complete, the session has finished, or the typed text runs
 * beyond the expected text; 2 memory (session unchanged); else 0. */
int tc_session_replace_rest(tc_session *s, const uint32_t *cps, size_t len);

/* Borrowed expected text of the current exercise (null or no exercise:
 * null and 0). */
const uint32_t *tc_session_expected(const tc_session *s, size_t *len);

/* Starts the clock (or ends a pause between exercises) at `now_ms` as an
 * input would, without recording anything: for a composition that the
 * platform's input method begins before it commits any text. 1 for null; 5
 * when no exercise is active, it is complete, or the session has finished;
 * 5 also when the time limit has run out, which finishes the session as an
 * input would; else 0 (also when the clock already runs). */
int tc_session_start_clock(tc_session *s, uint64_t now_ms);

/* Judges typed UTF-8 text, all at `now_ms`: stops after a completing code
 * point, in TC_JUDGE_STRICT after a miss, and at the first status other than
 * TC_OK. */
int tc_session_input_utf8(tc_session *s, const char *bytes, size_t len, uint64_t now_ms);

/* Judges one typed code point: TC_ERR_ARGUMENT null; TC_ERR_STATE no active
 * or already complete exercise, finished, or time up (which finishes the
 * session); TC_ERR_MEMORY. */
int tc_session_input_cp(tc_session *s, uint32_t cp, uint64_t now_ms);

/* Removes the last typed code point and records it: TC_ERR_ARGUMENT null;
 * TC_OK with nothing done in TC_JUDGE_STRICT or when the typed text is
 * empty; TC_ERR_STATE no active or already complete exercise, finished, or
 * time up (which finishes the session); TC_ERR_MEMORY. */
int tc_session_backspace(tc_session *s, uint64_t now_ms);

/* Ends the session; does nothing for null or an already finished one. */
void tc_session_finish(tc_session *s, uint64_t now_ms);

/* 1 when finished or the time limit has run out (changes nothing). */
int tc_session_finished(const tc_session *s, uint64_t now_ms);

/* 1 while the clock is paused between exercises (after the first second). */
int tc_session_paused(const tc_session *s, uint64_t now_ms);

/* Elapsed ms after pause compensation, capped at the limit. */
uint32_t tc_session_elapsed_ms(const tc_session *s, uint64_t now_ms);

/* 1 when the current exercise is complete (null: 0). */
int tc_session_problem_done(const tc_session *s);

/* Number of leading typed code points equal to the expected ones. */
size_t tc_session_correct_prefix(const tc_session *s);

/* Borrowed typed code points of the current exercise (null: null and 0). */
const uint32_t *tc_session_typed(const tc_session *s, size_t *len);

/* Borrowed event log (null: null and 0). */
const tc_event *tc_session_events(const tc_session *s, size_t *count);

/* Which inputs of an event log of judge mode `mode` were judged: judged[i]
 * is 1 for a character input typed while no kept wrong character stood
 * before it in its exercise, else 0 (a backspace; in TC_JUDGE_FREE an input
 * after a kept miss, up to the backspace that deletes it: one slip is one
 * miss). The session's counters, the weak-spot and the speed analyses count
 * by the same rule. Does nothing for a null log or `judged`. */
void tc_events_judged(const tc_event *events, size_t count, int mode, uint8_t *judged);

/* Number of exercises given so far (null: 0). */
uint32_t tc_session_problem_count(const tc_session *s);

/* Borrowed UTF-8 text of exercise `index` and its id (id may be null); null
 * when the index is not below the problem count. */
const char *tc_session_problem_utf8(const tc_session *s, size_t index, uint64_t *id);

/* Names the current exercise as written when what the session judges was
 * derived from it (a romaji guide spelling 靴下 through its reading
 * くつした): `text_utf8` the exercise as written, `id` its id (tc_problem_id
 * of its text), `reading_utf8` the reading the expected text came from
 * (may be null). The history then stores the exercise as written, the
 * reading and the spelling the learner took (tc_session_problem_spelling);
 * naming it again replaces the earlier name. 0; TC_ERR_ARGUMENT for a null
 * session, a null or empty text, or malformed UTF-8; TC_ERR_STATE when no
 * exercise is active or the session has finished; TC_ERR_MEMORY (nothing
 * changed). */
int tc_session_set_problem_written(tc_session *s, uint64_t id, const char *text_utf8,
                                   const char *reading_utf8);

/* Exercise `index` as written (borrowed), with its id and reading (either
 * may be null; the reading is null when none was given); null (id 0,
 * reading null) when the exercise was not named, or for an index not below
 * the problem count. */
const char *tc_session_problem_written(const tc_session *s, size_t index, uint64_t *id,
                                       const char **reading);

/* The spelling the learner took in named exercise `index`: its expected
 * text as it stood when the exercise ended, the current exercise's as it
 * stands now (borrowed until the next input or exercise); null and 0 for an
 * exercise that was not named. */
const uint32_t *tc_session_problem_spelling(const tc_session *s, size_t index, size_t *len);

/* Judge mode and time limit (null: TC_JUDGE_STRICT and 0). */
int tc_session_mode(const tc_session *s);
uint32_t tc_session_time_limit(const tc_session *s);

/* Fills `out` (all zero for a null session) and returns it. */
tc_stats *tc_session_stats(tc_stats *out, const tc_session *s);

/* correct_chars * 60000 / elapsed_ms, -1.0 for null or elapsed 0. */
double tc_stats_speed_cpm(const tc_stats *st);

/* correct_attempts * 100 / attempts, -1.0 for null or no attempts. */
double tc_stats_accuracy(const tc_stats *st);

#ifdef __cplusplus
}
#endif

#endif
