/* Weak-spot weights that also favour exercises with slow pairs: the error
 * weights of tc_weak_weights (or of tc_weak_kana_weight) plus a bounded
 * term for the slow pairs (or kana pairs) of the speed report that an
 * exercise contains.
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

#include "tc_weak_internal.h"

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

using tc::joins_before;

bool same_kana(const uint32_t a[2], const uint32_t b[2])
{
    return a[0] == b[0] && a[1] == b[1];
}

/* The report's pair of kana `a` then `b`, or null. */
const tc_speed_kana *find_kana_pair(const tc_speed_kana_report *r, const uint32_t a[2],
                                    const uint32_t b[2])
{
    for (uint64_t i = 0; i < r->pair_count; ++i) {
        if (same_kana(r->pairs[i].prev, a) && same_kana(r->pairs[i].kana, b))
            return &r->pairs[i];
    }
    return nullptr;
}

/* The slow-pair term of an exercise of `n` kana (folded, 0 for anything
 * that is no kana): at each boundary between two neighbouring kana, the
 * slowest pair found, whether either side is read with its small kana or
 * alone. */
double kana_speed_term(const tc_speed_kana_report *r, const uint32_t *kana, size_t n)
{
    constexpr size_t kSeenMax = 64;
    const tc_speed_kana *seen[kSeenMax];
    size_t seen_count = 0;
    double sum = 0.0, max = 0.0;
    for (size_t j = 1; j < n; ++j) {
        if (kana[j - 1] == 0 || kana[j] == 0)
            continue;
        /* The kana ending before j and the kana starting at j, each alone
         * or with the small kana it takes. */
        uint32_t before[2][2] = {{kana[j - 1], 0}, {0, 0}};
        if (j >= 2 && kana[j - 2] != 0 && joins_before(kana[j - 1])) {
            before[1][0] = kana[j - 2];
            before[1][1] = kana[j - 1];
        }
        uint32_t after[2][2] = {{kana[j], 0}, {0, 0}};
        if (j + 1 < n && joins_before(kana[j + 1])) {
            after[1][0] = kana[j];
            after[1][1] = kana[j + 1];
        }
        const tc_speed_kana *slowest = nullptr;
        double v = 0.0;
        for (const auto &a : before)
            for (const auto &b : after) {
                if (a[0] == 0 || b[0] == 0)
                    continue;
                const tc_speed_kana *p = find_kana_pair(r, a, b);
                if (p == nullptr)
                    continue;
                tc_speed_item item{};
                item.stat = p->stat;
                const double pv = slowness(item, r->median_ms);
                if (pv > v) {
                    v = pv;
                    slowest = p;
                }
            }
        if (slowest == nullptr)
            continue;
        bool repeat = false;
        for (size_t s = 0; s < seen_count && !repeat; ++s)
            repeat = seen[s] == slowest;
        if (repeat)
            continue;
        if (seen_count < kSeenMax)
            seen[seen_count++] = slowest;
        sum += v;
        if (v > max)
            max = v;
    }
    const double term = kSlowestFactor * max + kOtherFactor * (sum - max);
    return term < kSpeedCap ? term : kSpeedCap;
}

} // namespace

extern "C" {

double tc_speed_kana_weight(const tc_weak_kana_report *k, const tc_weak_report *r,
                            const tc_speed_kana_report *speed, const uint32_t *kana, size_t n,
                            uint64_t id)
{
    const double w = tc_weak_kana_weight(k, r, kana, n, id);
    if (speed == nullptr || speed->pair_count == 0 || kana == nullptr || n < 2)
        return w;
    /* The exercise's kana as the analysis counts them; a short buffer on
     * the stack covers nearly every exercise. */
    uint32_t small[256];
    uint32_t *folded =
        n <= 256 ? small : static_cast<uint32_t *>(tc::mem_malloc(n * sizeof(uint32_t)));
    if (folded == nullptr)
        return w;
    for (size_t i = 0; i < n; ++i)
        folded[i] = tc::kana_of(kana[i]);
    const double sum = w + kana_speed_term(speed, folded, n);
    if (folded != small)
        tc::mem_free(folded);
    return sum < kCap ? sum : kCap;
}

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
