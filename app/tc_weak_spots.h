// TCWeakSpots: what weak-spot practice reads of the history for one
// category and way of typing (its errors, the kana its romaji or kana keys
// spelt, its slow pairs and slow kana pairs), read through the window's handle or, when another
// program holds the history's lock, through a connection of its own on a
// thread of its own, so that Start never waits for the lock.
#ifndef TC_WEAK_SPOTS_H
#define TC_WEAK_SPOTS_H

#include "tappora.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

struct TCWeakSpots {
    QByteArray setId, input; // what was read
    int status = TC_OK;      // the first failure among the reads (reports zeroed then)
    tc_weak_report report{};
    tc_weak_kana_report kana{};
    tc_speed_report speed{};
    tc_speed_kana_report speedKana{}; // romaji and kana keys only

    TCWeakSpots() = default;
    TCWeakSpots(const TCWeakSpots &) = delete;
    TCWeakSpots &operator=(const TCWeakSpots &) = delete;
    ~TCWeakSpots();
};

// Reads the weak spots of the last `days` days before `now` through
// `history` (waiting for a lock as long as the handle allows).
std::unique_ptr<TCWeakSpots> TCReadWeakSpots(tc_history *history, const QByteArray &setId,
                                             const QByteArray &input, int days, int64_t now);
// The same through a connection of its own to the history file at `path`,
// opened and closed here: for a thread of its own.
std::unique_ptr<TCWeakSpots> TCReadWeakSpotsAt(const QByteArray &path, const QByteArray &setId,
                                               const QByteArray &input, int days, int64_t now);

#endif
