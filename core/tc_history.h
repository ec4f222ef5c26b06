/* The history store: one SQLite database per handle holding every finished
 * session with its exercises and events, goals and settings; the queries of
 * the history window; CSV and JSON export. */
#ifndef TC_HISTORY_H
#define TC_HISTORY_H

#include <stddef.h>
#include <stdint.h>

#include "tc_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sessions shorter than this are stored but never count for bests, last
 * results, charts or goals. */
#define TC_HISTORY_MIN_ELAPSED_MS 10000

typedef struct tc_history tc_history; /* opaque */

/* What the caller knows about a session beyond the engine's record. */
typedef struct tc_save_info {
    int64_t     started_unix;
    const char *set_id;
    uint64_t    set_version;
    const char *genre, *practice, *input_method, *platform, *app_version;
} tc_save_info;

typedef struct tc_past_comparison {
    int32_t comparable;
    int32_t has_best;  double best_cpm;
    int32_t new_best;
    int32_t has_last;  double last_cpm;  double last_accuracy;
} tc_past_comparison;

typedef struct tc_goal {
    int32_t has_cpm;       double target_cpm;
    int32_t has_accuracy;  double target_accuracy;
} tc_goal;

typedef enum tc_goal_state {
    TC_GOAL_NONE = 0, TC_GOAL_TOO_SHORT = 1,
    TC_GOAL_NOT_REACHED = 2, TC_GOAL_ACHIEVED = 3
} tc_goal_state;

int  tc_history_open(tc_history **out, const char *path_utf8);
void tc_history_close(tc_history *h);
int  tc_history_save(tc_history *h, const tc_save_info *info,
                     const tc_session *s, int64_t *session_id);
int  tc_history_compare_with_past(tc_history *h, int64_t session_id,
                                  tc_past_comparison *out);
int  tc_history_count(tc_history *h, uint64_t *count);
int  tc_history_get_goal(tc_history *h, const char *set_id, tc_goal *out);
int  tc_history_set_goal(tc_history *h, const char *set_id, const tc_goal *goal);
void tc_goal_evaluate(const tc_goal *goal, const tc_stats *stats,
                      tc_goal_state *speed, tc_goal_state *accuracy);
int  tc_history_get_setting(tc_history *h, const char *key, const char *def,
                            char *buf, size_t size);
int  tc_history_set_setting(tc_history *h, const char *key, const char *value);

/* Queries. */
typedef struct tc_condition {
    char     set_id[128], genre[128], practice[16], judge[16], input_method[32];
    uint32_t time_limit_ms;
    int64_t  sessions;
} tc_condition;

typedef struct tc_history_row {
    int64_t  id;
    char     started[20], set_id[128], genre[128], practice[16], judge[16];
    uint32_t time_limit_ms;
    tc_stats stats;
} tc_history_row;

typedef struct tc_trend_point {
    char    label[24];
    double  speed_cpm, accuracy, average_cpm;
    int64_t sessions;
} tc_trend_point;

typedef struct tc_history_totals {
    int64_t sessions, elapsed_ms, correct_chars, attempts;
} tc_history_totals;

typedef enum tc_trend_period {
    TC_TREND_SESSION = 0, TC_TREND_DAY = 1, TC_TREND_WEEK = 2, TC_TREND_MONTH = 3
} tc_trend_period;

int  tc_history_conditions(tc_history *h, tc_condition **out, uint64_t *count);
int  tc_history_list(tc_history *h, const tc_condition *filter, uint64_t limit,
                     tc_history_row **out, uint64_t *count);
int  tc_history_trend(tc_history *h, const tc_condition *filter, uint32_t period,
                      tc_trend_point **out, uint64_t *count);
int  tc_history_get_totals(tc_history *h, const tc_condition *filter,
                           tc_history_totals *out);
void tc_history_free(void *array);

/* Export. */
int  tc_history_export_csv(tc_history *h, const char *path_utf8);
int  tc_history_export_json(tc_history *h, const char *path_utf8);

#ifdef __cplusplus
}
#endif

#endif
