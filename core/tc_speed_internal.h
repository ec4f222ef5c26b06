/* Internal: the speed analysis's event statement, shared with its
 * benchmark and with the test that proves it gives the same rows in the
 * same order as the statement it replaced (not part of the public
 * interface; C++ only). */
#ifndef TC_SPEED_INTERNAL_H
#define TC_SPEED_INTERNAL_H

#include "tc_events_internal.h"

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
constexpr const char *kSpeedEventsSql =
    "SELECT e.session_id, e.problem_seq,"
    " (e.expected << 2) | ((e.kind = 1) << 1) | (e.correct <> 0),"
    " e.t_ms, e.pos, e.actual, s.judge, s.started_at >= ?1"
    TC_EVENTS_OF_PERIOD;
// clang-format on

} // namespace tc

#endif
