/* Where a result stands on the public scales: the score (keystrokes per
 * minute times accuracy cubed), Tappora's grade ladder of characters per
 * minute, and the net characters of an exam whose misses cost characters.
 * Pure functions of a session's figures; no state. */
#ifndef TC_GRADE_H
#define TC_GRADE_H

#include <stddef.h>
#include <stdint.h>

#include "tc_history.h"
#include "tc_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The score: judged keys per minute (correct_chars of a session, which
 * counts romaji or kana keys for key practice and characters for committed
 * text) times the accuracy as a fraction, cubed, rounded to the nearest
 * whole number; 0 for null, no time or no attempts. */
int64_t tc_score(const tc_stats *st);

/* The score of a chart point of tc_history_trend: tc_score of the sums its
 * speed and accuracy come from (its judged keys per minute times its
 * accuracy as a fraction, cubed, rounded); -1 for null and for a point
 * without attempts, which has no accuracy. */
int64_t tc_trend_point_score(const tc_trend_point *p);

/* The steps of the ladder, lowest first; their names are the messages
 * TC_MSG_GRADE_FIRST + step. */
#define TC_GRADE_COUNT 12

/* One step: its lowest net speed in characters per minute and the lowest
 * accuracy (percent) it accepts. */
typedef struct tc_grade_step {
    double min_cpm;
    double min_accuracy;
} tc_grade_step;

/* Step `index` of the ladder (null beyond TC_GRADE_COUNT). */
const tc_grade_step *tc_grade_step_at(size_t index);

/* Where a speed and accuracy stand: `grade` the highest step both reach, -1
 * below the first; `next` the step above (-1 at the top); `cpm_short` the
 * characters per minute still missing to it (rounded up, 0 when the speed is
 * enough), and `accuracy_short` 1 when its accuracy is not reached. */
typedef struct tc_grade_result {
    int32_t grade;
    int32_t next;
    int32_t cpm_short;
    int32_t accuracy_short;
} tc_grade_result;

/* Places a speed (characters per minute, net of penalties) and an accuracy
 * (percent, negative when unknown: then no step is reached) on the ladder;
 * *out is always written. */
void tc_grade_of(double cpm, double accuracy, tc_grade_result *out);

/* Exams: a timed test where each miss costs `penalty` characters. The
 * penalty is part of the condition through the stored mode: "timed" has
 * none, "timed-miss1", "timed-miss3", "timed-miss5" cost 1, 3 or 5. */
#define TC_PRACTICE_TIMED "timed"

/* 1 for a penalty the exams use (0, 1, 3, 5), else 0. */
int tc_penalty_valid(uint32_t penalty);

/* The stored mode of a timed test with a valid penalty, written into out
 * (at least 16 bytes); "" for an invalid one. */
void tc_timed_practice(uint32_t penalty, char out[16]);

/* The penalty of a stored mode: 0 for "timed" and every other mode (free
 * practice, weak spots, rows of older files), the costs above for theirs. */
uint32_t tc_practice_penalty(const char *practice);

/* 1 for a timed test with or without a penalty. */
int tc_practice_is_timed(const char *practice);

/* Net characters as the exams count them: correct characters less
 * `penalty` per miss, never below 0. */
int64_t tc_net_chars(const tc_stats *st, uint32_t penalty);

/* Net characters per minute over the session's time (-1.0 for null or no
 * time). */
double tc_net_cpm(const tc_stats *st, uint32_t penalty);

/* Characters a session of keys typed (romaji or kana keys, whose
 * exercises are spellings of texts): each finished exercise counts the
 * `chars[i]` characters of the text its spelling stands for (session
 * exercise i, `count` of them), the unfinished one its share of them by the
 * correct keys of its spelling, rounded down. The ladder and the exams are
 * in characters: a key session is graded on these. 0 for a null session;
 * correct_chars itself when `chars` is null. */
uint32_t tc_session_chars_of_keys(const tc_session *s, const uint32_t *chars, size_t count);

#ifdef __cplusplus
}
#endif

#endif
