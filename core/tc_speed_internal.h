/* Internal: the speed analysis's event statement, shared with its
 * benchmark and with the test that proves it gives the same rows in the
 * same order as the statement it replaced (not part of the public
 * interface; C++ only). */
#ifndef TC_SPEED_INTERNAL_H
#define TC_SPEED_INTERNAL_H

namespace tc
{

/* Every character input and backspace of the sessions started at or after
 * ?2 (of set ?3, or of every set when ?3 is null; typed through input
 * method ?4, or any when ?4 is null), in session and event order: the
 * session, the exercise's place, the expected character with the backspace
 * and correct flags packed in one column (expected << 2 | backspace << 1 |
 * correct), the time, the position, the typed character, the session's
 * judge and whether the session is in the current period (started at or
 * after ?1). It starts from the sessions, so a period reads only its own
 * sessions' events; CROSS JOIN keeps that order of the loops. */
// clang-format off
constexpr const char *kSpeedEventsSql =
    "SELECT e.session_id, e.problem_seq,"
    " (e.expected << 2) | ((e.kind = 1) << 1) | (e.correct <> 0),"
    " e.t_ms, e.pos, e.actual, s.judge, s.started_at >= ?1"
    " FROM sessions AS s"
    " CROSS JOIN events AS e ON e.session_id = s.id"
    " WHERE s.started_at >= ?2"
    " AND (?3 IS NULL OR s.set_id = ?3)"
    " AND (?4 IS NULL OR s.input_method = ?4)"
    " ORDER BY s.id, e.seq;";
// clang-format on

} // namespace tc

#endif
