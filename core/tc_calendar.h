/* The practice calendar: minutes practised per local day, from every
 * session of at least TC_HISTORY_MIN_ELAPSED_MS under any condition, counted
 * on the local day it started; and the streaks of days with practice.
 *
 * A day is a number: days since 1970-01-01 in the local calendar of the
 * process's time zone (TZ), so day d + 1 is always the next date whatever
 * the clock does in between. */
#ifndef TC_CALENDAR_H
#define TC_CALENDAR_H

#include <stddef.h>
#include <stdint.h>

#include "tc_history.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The local day of a time in seconds since 1970. */
int64_t tc_local_day(int64_t unix_seconds);

/* The date of a day: year, month 1-12, day of month 1-31, weekday 0 Sunday
 * to 6 Saturday; a place that is not given is skipped. */
void tc_day_date(int64_t day, int32_t *year, int32_t *month, int32_t *mday, int32_t *weekday);

/* The milliseconds practised on each of `count` days from `first_day`,
 * written to elapsed_ms[0 .. count - 1] (0 for a day without practice).
 * Reads the sessions through the index sessions_day. TC_ERR_ARGUMENT for
 * null places with a count or a count above 100,000 days, TC_ERR_DATABASE
 * (the array then all 0). */
int tc_history_day_totals(tc_history *h, int64_t first_day, uint32_t count, int64_t *elapsed_ms);

/* The local day of the first session that counts; *has 0 (and *day 0) when
 * there is none. */
int tc_history_first_day(tc_history *h, int64_t *day, int32_t *has);

/* Streaks over days in order, the last being today. `current` is the run of
 * days with practice ending today, or ending yesterday while today has none
 * yet (the streak lives until the day is over); `longest` the longest run
 * in the days given. A day counts only by practice on it. */
typedef struct tc_streaks {
    int32_t current, longest;
} tc_streaks;

void tc_streaks_of(const int64_t *elapsed_ms, size_t count, tc_streaks *out);

#ifdef __cplusplus
}
#endif

#endif
