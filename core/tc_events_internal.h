/* Internal: the recorded inputs as the analyses read them (not part of the
 * public interface; C++ only): the part of their event statements that picks
 * a period's sessions and orders their events, and the rule of which inputs
 * count as tries, which the weak-spot and the speed analyses share. */
#ifndef TC_EVENTS_INTERNAL_H
#define TC_EVENTS_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "tc_session.h"

/* Every event of the sessions started at or after ?2 (of set ?3, or of every
 * set when ?3 is null; typed through input method ?4, or any when ?4 is
 * null), in session and event order, as `e` joined with its session `s`. It
 * starts from the sessions, so a period reads only its own sessions' events;
 * CROSS JOIN keeps that order of the loops. A macro, so that each statement
 * is one literal: "SELECT columns" TC_EVENTS_OF_PERIOD. */
// clang-format off
#define TC_EVENTS_OF_PERIOD \
    " FROM sessions AS s" \
    " CROSS JOIN events AS e ON e.session_id = s.id" \
    " WHERE s.started_at >= ?2" \
    " AND (?3 IS NULL OR s.set_id = ?3)" \
    " AND (?4 IS NULL OR s.input_method = ?4)" \
    " ORDER BY s.id, e.seq;"

/* The same rows of the sessions started on one UTC day, ?5 (the first ten
 * characters of started_at), before ?6 (a bound for the index: the next
 * day's start, or an empty blob, which every text is below). The period
 * and filters are those above. */
#define TC_EVENTS_OF_DAY \
    " FROM sessions AS s" \
    " CROSS JOIN events AS e ON e.session_id = s.id" \
    " WHERE s.started_at >= ?5" \
    " AND s.started_at < ?6" \
    " AND substr(s.started_at, 1, 10) = ?5" \
    " AND s.started_at >= ?2" \
    " AND (?3 IS NULL OR s.set_id = ?3)" \
    " AND (?4 IS NULL OR s.input_method = ?4)" \
    " ORDER BY s.id, e.seq;"
// clang-format on

namespace tc
{

/* True for the stored judge name of a keep-errors session. */
inline bool keeps_errors(const unsigned char *judge_name)
{
    return judge_name != nullptr &&
           std::strcmp(reinterpret_cast<const char *>(judge_name), TC_JUDGE_FREE_NAME) == 0;
}

/* Which inputs of one exercise presentation are tries. A try is a typed
 * character judged against a non-zero expected character (characters typed
 * past the end of the text have expected 0). In keep-errors sessions wrong
 * characters stay in the typed text until deleted, and input made while one
 * stands is not judged against the character the learner meant, so it is
 * no try: a count of the wrong characters standing rises with every wrong
 * character and falls when a backspace deletes one.
 *
 * Invariant: `pending` is 0 unless `keep_errors`, and never negative. */
struct try_rule {
    bool keep_errors = false; /* judge TC_JUDGE_FREE: wrong characters stay */
    int64_t pending = 0;      /* wrong characters still standing */

    /* A new presentation. */
    void begin(bool keep)
    {
        keep_errors = keep;
        pending = 0;
    }
    /* A backspace; `deletes_wrong()` tells whether the character it deleted
     * was wrong, asked for only when that matters. */
    template <typename DeletesWrong> void backspace(DeletesWrong deletes_wrong)
    {
        if (keep_errors && pending > 0 && deletes_wrong())
            pending--;
    }
    /* A character input against `expected` is a try. */
    bool counts(uint32_t expected) const { return pending == 0 && expected != 0; }
    /* After a character input that was `correct` or not. */
    void typed(bool correct)
    {
        if (keep_errors && !correct)
            pending++;
    }
};

} // namespace tc

#endif
