/* Weak-spot weights that also favour exercises with slow pairs: the error
 * weights of tc_weak_weights plus a bounded term for the slow pairs of the
 * speed report that an exercise contains.
 *
 * Pure: reads its inputs, writes only the caller's weights array.
 *
 * Invariants of the result:
 *   1. Without a speed report the weights are tc_weak_weights'.
 *   2. The speed term lies in [0, kSpeedCap] and kSpeedCap is what one
 *      character at 8 % errors adds, so errors still decide which exercises
 *      come up most; every weight stays in [1.0, 8.0].
 *   3. A pair counts once per exercise, however often it occurs.
 */
#include "tc_speed.h"

namespace
{

constexpr double kSlowestFactor = 0.5; /* the exercise's slowest pair */
constexpr double kOtherFactor = 0.25;  /* every other slow pair */
constexpr double kSpeedCap = 1.0;
constexpr double kCap = 8.0;

/* How much slower than the learner's usual pace a pair is: 0 without a
 * median or when not slower, 1 at twice the overall median or more. */
double slowness(const tc_speed_item &pair, double overall)
{
    if (pair.stat.median_ms < 0 || overall <= 0)
        return 0.0;
    const double v = pair.stat.median_ms / overall - 1.0;
    return v <= 0.0 ? 0.0 : v >= 1.0 ? 1.0 : v;
}

/* The report's pair (prev, ch), or null. The report keeps few pairs. */
const tc_speed_item *find_pair(const tc_speed_report *r, uint32_t prev, uint32_t ch)
{
    for (uint64_t i = 0; i < r->pair_count; ++i) {
        if (r->pairs[i].prev == prev && r->pairs[i].ch == ch)
            return &r->pairs[i];
    }
    return nullptr;
}

/* True when the pair at position i (cps[i - 1], cps[i]) occurred earlier. */
bool seen_before(const uint32_t *cps, size_t i)
{
    for (size_t k = 1; k < i; ++k) {
        if (cps[k - 1] == cps[i - 1] && cps[k] == cps[i])
            return true;
    }
    return false;
}

double speed_term(const tc_speed_report *r, const tc_problem &p)
{
    double sum = 0.0, max = 0.0;
    for (size_t i = 1; i < p.cp_count; ++i) {
        const tc_speed_item *pair = find_pair(r, p.cps[i - 1], p.cps[i]);
        const double v = pair == nullptr ? 0.0 : slowness(*pair, r->median_ms);
        if (v <= 0.0 || seen_before(p.cps, i))
            continue;
        sum += v;
        if (v > max)
            max = v;
    }
    const double term = kSlowestFactor * max + kOtherFactor * (sum - max);
    return term < kSpeedCap ? term : kSpeedCap;
}

} // namespace

extern "C" {

void tc_speed_weights(const tc_weak_report *weak, const tc_speed_report *speed,
                      const tc_problemset *set, double *weights)
{
    if (set == nullptr || weights == nullptr || set->items == nullptr || set->count == 0)
        return;
    tc_weak_weights(weak, set, weights);
    if (speed == nullptr)
        return;
    for (size_t j = 0; j < set->count; ++j) {
        const double w = weights[j] + speed_term(speed, set->items[j]);
        weights[j] = w < kCap ? w : kCap;
    }
}

} // extern "C"
