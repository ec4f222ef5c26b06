// The heat map of a keyboard from per-character tries and misses: each
// character's figures go to the key that types it, and each key gets its
// level (tc_weak_level_of) and, with enough tries, its miss rate as the
// corner text. Shared by the weak-spot window and the teacher's window.
#ifndef TC_HEAT_MAP_H
#define TC_HEAT_MAP_H

#include <QList>
#include <QStringList>

#include <cstdint>
#include <vector>

struct tc_keyboard;

struct TCCharHeat {
    uint32_t ch;
    int64_t tries, misses;
};

struct TCKeyHeat {
    std::vector<uint8_t> levels; // one per key of the layout
    QStringList texts;           // the keys' corner texts (empty: none)
};

// Characters the layout cannot type are left out.
TCKeyHeat TCHeatOfChars(const tc_keyboard *kb, const QList<TCCharHeat> &chars);

#endif
