/* Weak-spot analysis over the recorded keystrokes, and the weights that
 * favour exercises with weak characters. */
#ifndef TC_WEAK_H
#define TC_WEAK_H

#include <stddef.h>
#include <stdint.h>

#include "tc_history.h"
#include "tc_problemset.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TC_WEAK_MIN_TRIES 10
enum { TC_MISS_CASE = 0, TC_MISS_WIDTH, TC_MISS_SKIPPED, TC_MISS_EXTRA,
       TC_MISS_OTHER, TC_MISS_KINDS };
enum { TC_LEVEL_NO_DATA = 0, TC_LEVEL_STRONG, TC_LEVEL_PRACTICE, TC_LEVEL_WEAK };

typedef struct tc_weak_char {
    uint32_t ch;
    int64_t  attempts, misses, prev_attempts, prev_misses;
    uint32_t confused;
    int64_t  confused_count;
} tc_weak_char;

typedef struct tc_weak_problem {
    uint64_t id;
    char    *text;
    int64_t  shown, attempts, misses;
} tc_weak_problem;

typedef struct tc_weak_report {
    tc_weak_char    *chars;     uint64_t char_count;
    tc_weak_problem *problems;  uint64_t problem_count;
    int64_t          error_kinds[TC_MISS_KINDS];
    int64_t          sessions, attempts, misses;
} tc_weak_report;

int   tc_weak_analyze(tc_history *h, const char *set_id, int32_t days,
                      int64_t now_unix, tc_weak_report *out);
void  tc_weak_report_free(tc_weak_report *r);
double tc_weak_rate(int64_t tries, int64_t misses);
int   tc_weak_level_of(int64_t tries, int64_t misses);
int   tc_weak_classify(uint32_t expected, uint32_t typed, uint32_t prev, uint32_t next);
const tc_weak_char *tc_weak_find_char(const tc_weak_report *r, uint32_t cp);

void     tc_weak_weights(const tc_weak_report *r, const tc_problemset *set,
                         double *weights);
uint64_t tc_weak_pick(const double *weights, uint64_t count, double x);

#ifdef __cplusplus
}
#endif

#endif
