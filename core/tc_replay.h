/* Replaying a stored session: where its learner was at each moment. Built
 * from the session's events (their times are the session's own elapsed
 * time, pauses between exercises already left out), it answers for any
 * time the exercise, the position in it and the progress through the whole
 * session: the race caret of "Race My Best". */
#ifndef TC_REPLAY_H
#define TC_REPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "tc_history.h"
#include "tc_session.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tc_replay tc_replay; /* opaque */

/* Where the replayed learner stands: `problem_seq` the exercise, `pos` the
 * number of code points typed in it (what the caret follows), `progress`
 * the code points typed in the whole session (the final positions of the
 * exercises before plus pos). */
typedef struct tc_replay_pos {
    uint32_t problem_seq, pos;
    uint64_t progress;
} tc_replay_pos;

/* A replay of `count` events (copied; in the order recorded, times never
 * falling) typed in judge mode `mode` (TC_JUDGE_STRICT keeps only correct
 * characters, TC_JUDGE_FREE every character). TC_ERR_ARGUMENT for a null
 * place, null events with a count, an unknown mode or times that fall;
 * TC_ERR_MEMORY. */
int tc_replay_new(tc_replay **out, const tc_event *events, size_t count, int mode);

/* Releases a replay; accepts null. */
void tc_replay_free(tc_replay *r);

/* The position after every event at or before t_ms (all zero before the
 * first); null places are ignored. */
void tc_replay_at(const tc_replay *r, uint32_t t_ms, tc_replay_pos *out);

/* The time of the last event (0 for none or null). */
uint32_t tc_replay_end_ms(const tc_replay *r);

/* The best session of a condition (the highest speed among its sessions of
 * at least TC_HISTORY_MIN_ELAPSED_MS, the oldest on a tie) with its judge
 * mode and its events, ready to replay: *has 0 when the condition has no
 * such session; *events 0 when that session has no stored events (imported
 * or very old rows; *out is then none). */
typedef struct tc_best_session {
    int32_t has;
    int64_t id;
    double speed_cpm;
    uint64_t events;
} tc_best_session;

int tc_history_best_replay(tc_history *h, const tc_condition *filter, tc_best_session *best,
                           tc_replay **out);

/* The exercise ids of stored session `session_id` in the order it typed
 * them: at most `cap` into `ids`, how many into *count. TC_ERR_ARGUMENT for
 * a null history or count, or null ids with a cap; TC_ERR_DATABASE. */
int tc_history_session_problem_ids(tc_history *h, int64_t session_id, uint64_t *ids, size_t cap,
                                   size_t *count);

#ifdef __cplusplus
}
#endif

#endif
