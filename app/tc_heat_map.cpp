// The heat map of a keyboard from per-character figures (tc_heat_map.h).
#include "tc_heat_map.h"

#include "tappora.h"
#include "tc_toolkit.h"

// Adds up the figures of the characters that share a key before rating it: 10 tries with 1 miss
// and 5 tries with 1 miss on the same key are rated as 15 and 2. A null keyboard gives empty
// lists.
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
        // A key with too few tries gets an empty string, which keeps the texts in step with the
        // levels by index.
        heat.texts << (tries[i] < TC_WEAK_MIN_TRIES
                           ? QString()
                           : TCFormat("%.0f%%", tc_weak_rate(tries[i], misses[i])));
    }
    return heat;
}

// Replaces whatever `heat` held, which must not be null. Tries {4, 2, 0} with errors {1, 0, 0}
// give levels 3, 1, 0, a text on the first key alone, and true.
bool TCHeatOfSessionKeys(const std::vector<uint32_t> &tries, const std::vector<uint32_t> &errors,
                         TCKeyHeat *heat)
{
    bool anyError = false;
    heat->levels.assign(tries.size(), 0);
    heat->texts.clear();
    for (size_t k = 0; k < tries.size(); k++) {
        // Keys beyond the end of `errors` count as having none.
        const uint32_t missed = k < errors.size() ? errors[k] : 0;
        anyError = anyError || missed > 0;
        heat->levels[k] = missed > 0 ? 3 : tries[k] > 0 ? 1 : 0;
        heat->texts << (missed > 0 ? TCFormat("\u00d7%d", int(missed)) : QString());
    }
    return anyError;
}
