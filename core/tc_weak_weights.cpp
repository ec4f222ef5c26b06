/* Weak-spot weighting: one weight per exercise of a set from a weak-spot
 * report, and a weighted draw of an exercise index.
 *
 * Both functions are pure: they read their inputs, write only the caller's
 * weights array (or return an index), allocate nothing and keep no state.
 *
 * Invariants of the result:
 *   1. Without a report every weight is exactly 1.0.
 *   2. With a report every weight lies in [1.0, 8.0]: the base weight is 1
 *      and every term added to it is non-negative, then the cap applies.
 *   3. A character counts once per exercise, however often it occurs.
 */
#include "tc_weak.h"

#include "tc_weak_internal.h"

#include <cassert>

namespace
{

constexpr double kBase = 1.0;
constexpr double kWeakestFactor = 20.0; /* the exercise's weakest character */
constexpr double kOtherFactor = 5.0;    /* every other weak character */
constexpr double kOwnFactor = 20.0;     /* the exercise's own record */
constexpr double kCap = 8.0;
constexpr double kRateOffset = 3.0; /* percentage points that count as no weakness */

/* The weakness value of t tries with m misses: 0 below the minimum tries or
 * at a rate of 3 % or less, else (rate - 3) / 100. */
double weakness(int64_t tries, int64_t misses)
{
    if (tries < TC_WEAK_MIN_TRIES)
        return 0.0;
    const double r = static_cast<double>(misses) * 100.0 / static_cast<double>(tries) - kRateOffset;
    return r > 0.0 ? r / 100.0 : 0.0;
}

/* True when cps[i] already occurred at an earlier position. */
bool seen_before(const uint32_t *cps, size_t i)
{
    for (size_t k = 0; k < i; ++k) {
        if (cps[k] == cps[i])
            return true;
    }
    return false;
}

/* The exercise's own term: 20 x the value of its record in `r`. */
double own_term(const tc_weak_report *r, uint64_t id)
{
    for (uint64_t k = 0; r != nullptr && k < r->problem_count; ++k) {
        const tc_weak_problem &own = r->problems[k];
        if (own.id == id)
            return kOwnFactor * weakness(own.attempts, own.misses);
    }
    return 0.0;
}

} // namespace

bool tc::joins_before(uint32_t cp)
{
    switch (cp) {
    case 0x3041:
    case 0x3043:
    case 0x3045:
    case 0x3047:
    case 0x3049: /* ぁぃぅぇぉ */
    case 0x3083:
    case 0x3085:
    case 0x3087:
    case 0x308E: /* ゃゅょゎ */
    case 0x30A1:
    case 0x30A3:
    case 0x30A5:
    case 0x30A7:
    case 0x30A9: /* ァィゥェォ */
    case 0x30E3:
    case 0x30E5:
    case 0x30E7:
    case 0x30EE: /* ャュョヮ */
        return true;
    default:
        return false;
    }
}

namespace
{

using tc::joins_before;

double kana_value(const tc_weak_kana *k)
{
    return k == nullptr ? 0.0 : weakness(k->attempts, k->misses);
}

double weight_of(const tc_weak_report *r, const tc_problem &p)
{
    double sum = 0.0, max = 0.0;
    for (size_t i = 0; i < p.cp_count; ++i) {
        const tc_weak_char *c = tc_weak_find_char(r, p.cps[i]);
        if (c == nullptr)
            continue;
        const double v = weakness(c->attempts, c->misses);
        /* A character without weakness adds nothing however often it
         * occurs, so only weak ones need the repeat check. */
        if (v <= 0.0 || seen_before(p.cps, i))
            continue;
        sum += v;
        if (v > max)
            max = v;
    }
    double w = kBase + kWeakestFactor * max + kOtherFactor * (sum - max);

    w += own_term(r, p.id);
    return w < kCap ? w : kCap;
}

} // namespace

extern "C" {

void tc_weak_weights(const tc_weak_report *r, const tc_problemset *set, double *weights)
{
    if (set == nullptr || weights == nullptr || set->items == nullptr || set->count == 0)
        return;
    for (size_t j = 0; j < set->count; ++j) {
        weights[j] = r == nullptr ? kBase : weight_of(r, set->items[j]);
        /* Invariants 1 and 2, checked in debug builds. */
        assert(r != nullptr || weights[j] == kBase);
        assert(weights[j] >= kBase && weights[j] <= kCap);
    }
}

double tc_weak_kana_weight(const tc_weak_kana_report *k, const tc_weak_report *r,
                           const uint32_t *kana, size_t n, uint64_t id)
{
    if (k == nullptr || kana == nullptr || n == 0)
        return kBase;
    /* Each kana (or kana with its small kana) counts once: the values seen
     * are kept by their record, and an exercise has few kana. */
    const tc_weak_kana *seen[64];
    size_t seen_count = 0;
    double sum = 0.0, max = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const tc_weak_kana *rec = tc_weak_find_kana(k, kana[i], 0);
        const tc_weak_kana *pair = i + 1 < n && joins_before(kana[i + 1])
                                       ? tc_weak_find_kana(k, kana[i], kana[i + 1])
                                       : nullptr;
        if (kana_value(pair) > kana_value(rec))
            rec = pair;
        const double v = kana_value(rec);
        if (v <= 0.0)
            continue;
        bool repeat = false;
        for (size_t s = 0; s < seen_count && !repeat; ++s)
            repeat = seen[s] == rec;
        if (repeat)
            continue;
        if (seen_count < sizeof seen / sizeof seen[0])
            seen[seen_count++] = rec;
        sum += v;
        if (v > max)
            max = v;
    }
    const double w = kBase + kWeakestFactor * max + kOtherFactor * (sum - max) + own_term(r, id);
    return w < kCap ? w : kCap;
}

uint64_t tc_weak_pick(const double *weights, uint64_t count, double x)
{
    if (weights == nullptr || count == 0)
        return 0;
    double sum = 0.0;
    for (uint64_t i = 0; i < count; ++i)
        sum += weights[i];
    /* A negative (or NaN) x draws as 0. */
    double t = (x > 0.0 ? x : 0.0) * sum;
    for (uint64_t i = 0; i < count; ++i) {
        if (weights[i] > t)
            return i;
        t -= weights[i];
    }
    return count - 1;
}

} // extern "C"
