/* Speed analysis over the recorded keystrokes: the median time to each
 * expected character and to each pair of consecutive characters, figures
 * per finger and per key of a layout, the comparison with the period
 * before, the slowest pair of one session, and weights that also favour
 * exercises with slow pairs.
 *
 * An interval is the time from one input to the next when the next one is a
 * correct first try at its position, both lie in the same exercise
 * presentation, the first was a correct input too, and the gap is above 0
 * (characters of one input-method commit share one time) and below
 * TC_SPEED_PAUSE_MS (longer gaps are pauses). Tries and misses are counted
 * as the weak-spot analysis counts them. */
#ifndef TC_SPEED_H
#define TC_SPEED_H

#include <stddef.h>
#include <stdint.h>

#include "tc_history.h"
#include "tc_keyboard.h"
#include "tc_problemset.h"
#include "tc_session.h"
#include "tc_weak.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fewer intervals than this give no median (-1.0). */
#define TC_SPEED_MIN_INTERVALS 10
/* A gap of this many milliseconds or more is a pause, not an interval. */
#define TC_SPEED_PAUSE_MS 5000
/* The report keeps this many characters and this many pairs. */
#define TC_SPEED_KEEP 50
/* Fingers 0 (left little finger) to 8 (right little finger). */
#define TC_SPEED_FINGERS 9

/* Figures of one character, pair, finger or key in the current and the
 * previous period. A median is in milliseconds (the mean of the two middle
 * intervals for an even count), -1.0 below TC_SPEED_MIN_INTERVALS. Pairs
 * have no tries of their own: their `attempts` and `misses` are 0. */
typedef struct tc_speed_stat {
    int64_t attempts, misses, intervals;
    double median_ms;
    int64_t prev_attempts, prev_misses, prev_intervals;
    double prev_median_ms;
} tc_speed_stat;

/* A character (`prev` 0) or a pair: `ch` typed right after `prev`. */
typedef struct tc_speed_item {
    uint32_t prev, ch;
    tc_speed_stat stat;
} tc_speed_item;

/* The result of an analysis, owned by the caller. `chars` and `pairs`: the
 * TC_SPEED_KEEP slowest with an interval in the current period, those with
 * a median first (slowest first, then more intervals, then code points),
 * then the others by more intervals. `fingers` and `keys` (one per key of
 * the layout given, `key_count` 0 without one) cover every expected
 * character the layout types, Shift ignored. `attempts`, `misses`,
 * `intervals` and `median_ms` are over every expected character of the
 * current period. Release with tc_speed_report_free. */
typedef struct tc_speed_report {
    tc_speed_item *chars;
    uint64_t char_count;
    tc_speed_item *pairs;
    uint64_t pair_count;
    tc_speed_stat fingers[TC_SPEED_FINGERS];
    tc_speed_stat *keys;
    uint64_t key_count;
    int64_t sessions, attempts, misses, intervals;
    double median_ms;
} tc_speed_report;

/* Analyses the sessions of the last `days` days (0: all, and no previous
 * period) before `now_unix` (wall-clock seconds), of one exercise set or
 * all (`set_id` null), of one input method or all (`input_method` null;
 * "" is the sessions typed without one), mapping characters to keys and
 * fingers of `kb` (null: no key or finger figures). TC_ERR_ARGUMENT for a
 * null handle or report or negative days (the report untouched); otherwise
 * the report is zeroed first, and zeroed again on failure: TC_ERR_MEMORY,
 * or TC_ERR_DATABASE when a statement failed. */
int tc_speed_analyze(tc_history *h, const char *set_id, const char *input_method, int32_t days,
                     int64_t now_unix, const tc_keyboard *kb, tc_speed_report *out);

/* Frees the report's arrays and zeroes it; accepts null. */
void tc_speed_report_free(tc_speed_report *r);

/* The slowest pair of one session's events by median, among the pairs with
 * at least `min_intervals` intervals (ties: more intervals, then smaller
 * code points); only the current-period fields of *out are filled.
 * TC_ERR_ARGUMENT for a null session or out, TC_ERR_EMPTY when no pair has
 * enough intervals, TC_ERR_MEMORY; *out is zeroed unless the status is
 * TC_OK (or TC_ERR_ARGUMENT). */
int tc_speed_slowest_pair(const tc_session *s, int64_t min_intervals, tc_speed_item *out);

/* tc_weak_weights, plus a term for the slow pairs an exercise contains:
 * a pair with a median has the slowness min(1, max(0, median / the
 * report's median - 1)); the term is 0.5 x the slowest pair's slowness +
 * 0.25 x the others', at most 1.0, so one weak character outweighs any
 * slowness. The weights stay between 1.0 and 8.0; without a speed report
 * they are tc_weak_weights'. Writes nothing for a null or empty set or a
 * null array. */
void tc_speed_weights(const tc_weak_report *weak, const tc_speed_report *speed,
                      const tc_problemset *set, double *weights);

/* ---- Speed per kana: romaji and kana-key sessions ---- */

/* A kana is counted as the weak kana are (tc_weak_kana): hiragana, a
 * katakana as its hiragana, ー, or a kana with the small kana the learner
 * typed in one spelling (しゃ for "sha"); a kana-key session's が is one
 * kana of two keys. Its time is the time from the correct input before its
 * first key to the key that completes it, counted only when every key of
 * it was a correct first try that the letters count as an interval (so the
 * kana had no miss, no backspace and no pause of TC_SPEED_PAUSE_MS or more
 * between its keys or before them), when it is above 0 and below
 * TC_SPEED_PAUSE_MS, and when both lie in one exercise presentation. A
 * kana entered right after a backspace has no time. A kana pair is a kana
 * whose first key came right after the last key of the kana before it,
 * with the kana's time. Tries and misses of a kana are the keys charged to
 * it, as tc_weak_kana's. */
typedef struct tc_speed_kana {
    uint32_t prev[2]; /* the kana typed just before; {0, 0} for a kana alone */
    uint32_t kana[2]; /* kana[1] is 0 for one kana */
    tc_speed_stat stat;
} tc_speed_kana;

/* The kana of an analysis, owned by the caller: `kana` and `pairs` the
 * TC_SPEED_KEEP slowest with a time in the current period, in the order of
 * tc_speed_report's characters (slowest first by median, then more
 * intervals, then smaller kana); `intervals` and `median_ms` are over every
 * kana time of the current period (-1.0 below TC_SPEED_MIN_INTERVALS).
 * Release with tc_speed_kana_report_free. */
typedef struct tc_speed_kana_report {
    tc_speed_kana *kana;
    uint64_t kana_count;
    tc_speed_kana *pairs;
    uint64_t pair_count;
    int64_t intervals;
    double median_ms;
} tc_speed_kana_report;

/* tc_speed_analyze, and the romaji and kana-key sessions among the same
 * sessions by their kana into `kana` (null: not asked). The kana of a
 * presentation come from its stored exercise as for
 * tc_weak_analyze_kana. Status as tc_speed_analyze; both reports are
 * zeroed first and again after a failure. */
int tc_speed_analyze_kana(tc_history *h, const char *set_id, const char *input_method, int32_t days,
                          int64_t now_unix, const tc_keyboard *kb, tc_speed_report *out,
                          tc_speed_kana_report *kana);

/* Frees the report's arrays and zeroes it; accepts null. */
void tc_speed_kana_report_free(tc_speed_kana_report *r);

/* The slowest kana pair of one romaji or kana-key session (`input_method`
 * as its row stores it; its exercises' kana as a save stores them) by
 * median, among the kana pairs with at least `min_intervals` times, as
 * tc_speed_slowest_pair picks among letter pairs; only the current-period
 * fields of *out are filled. TC_ERR_ARGUMENT for a null session or out,
 * TC_ERR_EMPTY when no kana pair has enough times (also for a session of
 * another input), TC_ERR_MEMORY; *out is zeroed unless the status is
 * TC_OK (or TC_ERR_ARGUMENT). */
int tc_speed_slowest_kana_pair(const tc_session *s, const char *input_method, int64_t min_intervals,
                               tc_speed_kana *out);

/* tc_weak_kana_weight, plus a term for the slow kana pairs of the exercise
 * (its `n` code points `kana`, as typed): each pair of neighbouring kana
 * (a kana with a following small kana also as one) found in `speed` has
 * the slowness min(1, max(0, median / the report's median - 1)), and the
 * term is 0.5 x the slowest pair's + 0.25 x the others', at most 1.0, each
 * pair counting once, as in tc_speed_weights. The weight stays between 1.0
 * and 8.0; without a speed report it is tc_weak_kana_weight's. */
double tc_speed_kana_weight(const tc_weak_kana_report *k, const tc_weak_report *r,
                            const tc_speed_kana_report *speed, const uint32_t *kana, size_t n,
                            uint64_t id);

#ifdef __cplusplus
}
#endif

#endif
