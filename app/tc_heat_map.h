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

// The keys of one session, from its tries and errors per key (both sized
// to the layout's keys): red with the error count ("×2") where a key had
// an error, blue where every try was right; true when any key had one.
bool TCHeatOfSessionKeys(const std::vector<uint32_t> &tries, const std::vector<uint32_t> &errors,
                         TCKeyHeat *heat);

#endif
