/* Weak-spot analysis over the recorded keystrokes, and the weights that
 * favour exercises with weak characters.
 *
 * A try is a typed character judged against a non-zero expected character;
 * a miss is a try that did not match. In keep-errors sessions, input typed
 * while a wrong character still stands is not counted. Rates are percent. */
#ifndef TC_WEAK_H
#define TC_WEAK_H

#include <stddef.h>
#include <stdint.h>

#include "tc_history.h"
#include "tc_problemset.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fewer tries than this give no level, and no weight. */
#define TC_WEAK_MIN_TRIES 10
enum {
    TC_MISS_CASE = 0,
    TC_MISS_WIDTH,
    TC_MISS_SKIPPED,
    TC_MISS_EXTRA,
    TC_MISS_OTHER,
    TC_MISS_KINDS
};
enum { TC_LEVEL_NO_DATA = 0, TC_LEVEL_STRONG, TC_LEVEL_PRACTICE, TC_LEVEL_WEAK };
/* Error rates in percent below which a level is strong, or needs practice;
 * from the second on it is weak. */
#define TC_LEVEL_STRONG_BELOW 3.0
#define TC_LEVEL_PRACTICE_BELOW 8.0

/* One expected character: tries and misses in the current and the previous
 * period, and the character most often typed instead (current period; 0 and
 * 0 when none, ties to the smaller code point). */
typedef struct tc_weak_char {
    uint32_t ch;
    int64_t attempts, misses, prev_attempts, prev_misses;
    uint32_t confused;
    int64_t confused_count;
} tc_weak_char;

/* One exercise presented in the current period: its id (parsed from the
 * stored hexadecimal text), an owned copy of its text, how often it was
 * presented, and its tries and misses. */
typedef struct tc_weak_problem {
    uint64_t id;
    char *text;
    int64_t shown, attempts, misses;
} tc_weak_problem;

/* The result of an analysis, owned by the caller: `chars` sorted by code
 * point, `problems` weakest first (10 or more tries first, then higher rate,
 * more misses, smaller id); misses by error kind, sessions, tries and misses
 * of the current period. Release with tc_weak_report_free. */
typedef struct tc_weak_report {
    tc_weak_char *chars;
    uint64_t char_count;
    tc_weak_problem *problems;
    uint64_t problem_count;
    int64_t error_kinds[TC_MISS_KINDS];
    int64_t sessions, attempts, misses;
} tc_weak_report;

/* Analyses the sessions of the last `days` days (0: all of them, and no
 * previous period) before `now_unix` (wall-clock seconds), of one exercise
 * set or of all (`set_id` null); the previous period is the same number of
 * days before that. TC_ERR_ARGUMENT for a null handle or report or negative
 * days (the report untouched); otherwise the report is zeroed first, and
 * zeroed again on failure: TC_ERR_MEMORY, or TC_ERR_DATABASE when a
 * statement failed. */
int tc_weak_analyze(tc_history *h, const char *set_id, int32_t days, int64_t now_unix,
                    tc_weak_report *out);

/* tc_weak_analyze over the sessions typed with one input only:
 * `input_method` null counts every session (exactly tc_weak_analyze), ""
 * the sessions typed through the input method, "romaji" the sessions typed
 * as romaji keys (any other text: the sessions storing that text). */
int tc_weak_analyze_input(tc_history *h, const char *set_id, const char *input_method, int32_t days,
                          int64_t now_unix, tc_weak_report *out);

/* The error kind after TC_MISS_OTHER: a miss that the input method's
 * conversion made (the composition was the expected reading, the committed
 * candidate was wrong). Its count is not part of tc_weak_report. */
#define TC_MISS_CONVERSION TC_MISS_KINDS

/* tc_weak_analyze_input with conversion misses counted apart: a miss that a
 * session's compositions mark as a conversion miss (tc_composition's
 * miss_event) is added to *conversion_misses instead of to its kind in
 * error_kinds; tries, misses and everything else are the same. Sessions
 * without compositions give exactly tc_weak_analyze_input's report. Status
 * as tc_weak_analyze_input, 1 also for a null `conversion_misses`; it is 0
 * after any failure. */
int tc_weak_analyze_conversions(tc_history *h, const char *set_id, const char *input_method,
                                int32_t days, int64_t now_unix, tc_weak_report *out,
                                int64_t *conversion_misses);

/* Frees the report's arrays and texts and zeroes it; accepts null. */
void tc_weak_report_free(tc_weak_report *r);

/* Names the records of `r` that older romaji sessions stored under a
 * guide spelling as the exercise they spell: `guides` holds one guide per
 * exercise of `set`, in the same order (tc_romaji_guide_set); the record
 * under the id of a non-empty guide becomes exercise i's (its id and text),
 * its counts added to exercise i's own record when the report has one. The
 * problems are then sorted again (weakest first). Stored rows are not
 * touched. 0 (also when nothing was renamed); TC_ERR_ARGUMENT for a null
 * argument or sets of different sizes; TC_ERR_MEMORY (the report stays
 * valid: some records may keep their guide's name, or the order be the
 * one before). */
int tc_weak_report_name_as_written(tc_weak_report *r, const tc_problemset *guides,
                                   const tc_problemset *set);

/* Names the exercise ids an older romaji session stored under a guide
 * spelling (a stored session's tc_history_session_problem_ids) as the
 * exercise they spell, as tc_weak_report_name_as_written names records: an
 * id equal to the id of a non-empty guide i that is not exercise i's own
 * becomes exercise i's id; other ids stay. 0; TC_ERR_ARGUMENT for a null
 * set, null ids with a count, or sets of different sizes. */
int tc_problem_ids_name_as_written(uint64_t *ids, size_t count, const tc_problemset *guides,
                                   const tc_problemset *set);

/* misses * 100 / tries, or -1.0 for tries <= 0. */
double tc_weak_rate(int64_t tries, int64_t misses);

/* TC_LEVEL_NO_DATA below TC_WEAK_MIN_TRIES tries; else STRONG below
 * TC_LEVEL_STRONG_BELOW percent, PRACTICE below TC_LEVEL_PRACTICE_BELOW, WEAK
 * from it. */
int tc_weak_level_of(int64_t tries, int64_t misses);

/* The kind of a miss (TC_MISS_*), tested in order: ASCII letters equal but
 * for case; equal after folding full-width ASCII and the ideographic space;
 * typed the next expected character; typed the previous one; other.
 * `prev` and `next` are 0 when there is none. */
int tc_weak_classify(uint32_t expected, uint32_t typed, uint32_t prev, uint32_t next);

/* The report's record for `cp`, or null (binary search over `chars`). */
const tc_weak_char *tc_weak_find_char(const tc_weak_report *r, uint32_t cp);

/* Writes one weight per exercise of `set` into `weights`: 1.0 each without
 * a report; with one, 1 + 20 x the weakest character's value + 5 x the other
 * characters' values + 20 x the exercise's own value, capped at 8.0, where
 * an item with t >= 10 tries and m misses has the value
 * max(0, m * 100 / t - 3) / 100 and each distinct character counts once.
 * Writes nothing for a null or empty set or a null array. */
void tc_weak_weights(const tc_weak_report *r, const tc_problemset *set, double *weights);

/* Draws an index with probability weight / sum for x uniform in [0, 1):
 * the first index whose cumulative weight exceeds x * sum (x below 0 reads
 * as 0), else count - 1; 0 for a null array or a count of 0. */
uint64_t tc_weak_pick(const double *weights, uint64_t count, double x);

/* ---- Weak kana: romaji sessions by the kana typed ---- */

/* One kana of romaji practice, or a kana with its small kana when the
 * learner typed them as one spelling (しゃ for "sha"; し and ゃ for
 * "shixya"): hiragana (katakana count as their hiragana), `kana[1]` 0 for
 * one kana. ー is a kana here too. Tries and misses as tc_weak_char's, each
 * key counted on the kana its spelling was part of (the first k of "kka" is
 * っ's). */
typedef struct tc_weak_kana {
    uint32_t kana[2];
    int64_t attempts, misses, prev_attempts, prev_misses;
} tc_weak_kana;

/* The kana of an analysis, sorted by kana[0], then kana[1]; owned by the
 * caller, released with tc_weak_kana_report_free. `attempts` and `misses`
 * are the current period's keys that were charged to a kana. */
typedef struct tc_weak_kana_report {
    tc_weak_kana *kana;
    uint64_t count;
    int64_t attempts, misses;
} tc_weak_kana_report;

/* tc_weak_analyze_input, and the same keys of the romaji and kana-key
 * sessions among them charged to their kana into `kana` (null: not
 * asked); a kana key counts on the kana its cap belongs to (か and ゛ of
 * が on が). The kana of a
 * presentation come from its stored exercise: its text when that is kana,
 * else the stored guide read back into the kana it spells (kept only when
 * spelling those kana again gives the same guide); keys of a presentation
 * whose kana cannot be found, and keys of letters, digits or marks, are
 * charged to no kana. Status as tc_weak_analyze_input; both reports are
 * zeroed first and again after a failure. */
int tc_weak_analyze_kana(tc_history *h, const char *set_id, const char *input_method, int32_t days,
                         int64_t now_unix, tc_weak_report *out, tc_weak_kana_report *kana);

/* Frees the report's array and zeroes it; accepts null. */
void tc_weak_kana_report_free(tc_weak_kana_report *r);

/* The report's record of the kana `first` (with `second`, or 0 for one
 * kana), or null; katakana are looked up as their hiragana. */
const tc_weak_kana *tc_weak_find_kana(const tc_weak_kana_report *r, uint32_t first,
                                      uint32_t second);

/* The weak-spot weight of one exercise of romaji practice by its kana:
 * `kana` the `n` code points typed for it, `id` the exercise id its romaji
 * sessions store. 1 + 20 x its weakest kana's value + 5 x the other kana's
 * values + 20 x the value of the exercise `id` in `r` (may be null),
 * capped at 8.0, with values as tc_weak_weights's; a kana followed by a
 * small kana is valued as the larger of the pair's record and its own, and
 * each kana counts once. 1.0 without a kana report or kana. */
double tc_weak_kana_weight(const tc_weak_kana_report *k, const tc_weak_report *r,
                           const uint32_t *kana, size_t n, uint64_t id);

#ifdef __cplusplus
}
#endif

#endif
