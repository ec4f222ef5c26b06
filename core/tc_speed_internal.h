/* Internal: the speed analysis's event statement, shared with its
 * benchmark and with the test that proves it gives the same rows in the
 * same order as the statement it replaced, and its per-input rules (what
 * counts as a try and as an interval), shared with the course's key states
 * (not part of the public interface; C++ only). */
#ifndef TC_SPEED_INTERNAL_H
#define TC_SPEED_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "tc_alloc.h"
#include "tc_day_totals_internal.h"
#include "tc_events_internal.h"
#include "tc_speed.h"

namespace tc
{

/* Every character input and backspace of a period's sessions
 * (TC_EVENTS_OF_PERIOD): the session, the exercise's place, the expected
 * character with the backspace and correct flags packed in one column
 * (expected << 2 | backspace << 1 | correct), the time, the position, the
 * typed character, the session's judge and whether the session is in the
 * current period (started at or after ?1). */
static_assert(TC_EVENT_BACKSPACE == 1, "the statement's e.kind = 1");
// clang-format off
#define TC_SPEED_EVENT_COLUMNS \
    "SELECT e.session_id, e.problem_seq," \
    " (e.expected << 2) | ((e.kind = 1) << 1) | (e.correct <> 0)," \
    " e.t_ms, e.pos, e.actual, s.judge, s.started_at >= ?1"
constexpr const char *kSpeedEventsSql = TC_SPEED_EVENT_COLUMNS TC_EVENTS_OF_PERIOD;
/* The same rows of one day's sessions (EventRange). */
constexpr const char *kSpeedEventsSqlOf[EVENTS_OF_KINDS] = {
    kSpeedEventsSql,
    TC_SPEED_EVENT_COLUMNS TC_EVENTS_OF_DAY};
/* Both with the session's input method last, for the kana. */
constexpr const char *kSpeedKanaEventsSqlOf[EVENTS_OF_KINDS] = {
    TC_SPEED_EVENT_COLUMNS ", s.input_method" TC_EVENTS_OF_PERIOD,
    TC_SPEED_EVENT_COLUMNS ", s.input_method" TC_EVENTS_OF_DAY};
// clang-format on

/* The speed counts of the events of `range`, all as one period, added to
 * `old` (a blob this function wrote, or null) and written into `out` as a
 * day-totals blob (tc_day_totals_internal.h). TC_OK, TC_ERR_MEMORY, or
 * TC_ERR_DATABASE (also for an `old` it cannot read). */
int speed_day_totals(sqlite3 *db, const EventRange &range, const void *old, size_t old_size,
                     Bytes &out);
/* The same for session `s` as it is being saved, from memory: what
 * speed_day_totals would give for the stored session (`input_method` as
 * its row stores it, `spellings` as tc::spelling_columns says of the
 * file). */
int speed_session_totals(const tc_session *s, const char *input_method, bool spellings,
                         const void *old, size_t old_size, Bytes &out);

/* What one input counts for. */
struct verdict {
    bool counted;      /* a try of `expected` */
    bool interval;     /* and an interval of `ms` after `prev` */
    uint32_t ms, prev; /* `prev`: the expected character of the input before */
};

/* The state of one exercise presentation while its inputs are walked. */
struct tracker {
    tc::try_rule tries; /* which inputs are tries (tc_events_internal.h) */
    bool after_correct = false;
    uint32_t last_t = 0, last_cp = 0;
    uint32_t stamp = 0;         /* of the presentation */
    bool any_missed = false;    /* a position of this presentation was missed */
    bool rewound = false;       /* and a backspace came after it */
    uint32_t *missed = nullptr; /* per position: stamp of its last miss */
    size_t missed_len = 0, missed_cap = 0;

    tracker() = default;
    tracker(const tracker &) = delete;
    tracker &operator=(const tracker &) = delete;
    ~tracker() { tc::mem_free(missed); }
};

inline void begin(tracker &k, bool keep_errors)
{
    k.tries.begin(keep_errors);
    k.after_correct = false;
    k.any_missed = false;
    k.rewound = false;
    if (++k.stamp == 0) { /* wrapped: forget every mark */
        std::memset(k.missed, 0, k.missed_len * sizeof(uint32_t));
        k.stamp = 1;
    }
}

inline bool missed_before(const tracker &k, uint32_t pos)
{
    return pos < k.missed_len && k.missed[pos] == k.stamp;
}

inline bool mark_missed(tracker &k, uint32_t pos)
{
    if (pos >= k.missed_len) {
        if (!tc::grow(k.missed, k.missed_cap, size_t(pos) + 1, 64))
            return false;
        std::memset(k.missed + k.missed_len, 0,
                    (size_t(pos) + 1 - k.missed_len) * sizeof(uint32_t));
        k.missed_len = size_t(pos) + 1;
    }
    k.missed[pos] = k.stamp;
    k.any_missed = true;
    return true;
}

/* Judges one input of the current presentation; false when memory runs
 * out. Tries are those of tc::try_rule, as in the weak-spot analysis.
 *
 * `Row` is one recorded input: backspace(), correct() and expected() at
 * hand; t_ms(), pos() and actual() are asked for only when a rule needs
 * them, since reading a stored column is most of the cost of an input. A
 * correct input right after a correct one can only be at a missed position
 * when a backspace took the cursor back after the miss (`rewound`). */
template <typename Row> bool judge(tracker &k, const Row &in, verdict &v)
{
    v = verdict{};
    const uint32_t expected = in.expected();
    if (in.backspace()) {
        k.tries.backspace([&] { return in.actual() != expected; });
        k.after_correct = false;
        k.rewound = k.any_missed;
        return true;
    }
    const bool correct = in.correct();
    v.counted = k.tries.counts(expected);
    if (v.counted && correct) {
        const uint32_t t = in.t_ms();
        if (k.after_correct && t > k.last_t && t - k.last_t < TC_SPEED_PAUSE_MS &&
            !(k.rewound && missed_before(k, in.pos()))) {
            v.interval = true;
            v.ms = t - k.last_t;
            v.prev = k.last_cp;
        }
        k.last_t = t;
    }
    if (!correct && expected != 0 && !mark_missed(k, in.pos()))
        return false;
    k.tries.typed(correct);
    k.after_correct = v.counted && correct;
    k.last_cp = expected;
    return true;
}

} // namespace tc

#endif
