// The heat map of a keyboard from per-character figures (tc_heat_map.h).
#include "tc_heat_map.h"

#include "tappora.h"
#include "tc_toolkit.h"

TCKeyHeat TCHeatOfChars(const tc_keyboard *kb, const QList<TCCharHeat> &chars)
{
    TCKeyHeat heat;
    if (kb == nullptr)
        return heat;
    const size_t n = size_t(kb->count);
    std::vector<int64_t> tries(n), misses(n);
    for (const TCCharHeat &c : chars) {
        uint64_t key = 0;
        if (tc_keyboard_lookup(kb, c.ch, &key, nullptr) && key < n) {
            tries[key] += c.tries;
            misses[key] += c.misses;
        }
    }
    heat.levels.resize(n);
    heat.texts.reserve(qsizetype(n));
    for (size_t i = 0; i < n; i++) {
        heat.levels[i] = uint8_t(tc_weak_level_of(tries[i], misses[i]));
        heat.texts << (tries[i] < TC_WEAK_MIN_TRIES
                           ? QString()
                           : TCFormat("%.0f%%", tc_weak_rate(tries[i], misses[i])));
    }
    return heat;
}
