/* Internal: the weak-spot analysis's event statement, shared with its
 * benchmark and with the test that proves it gives the same rows in the
 * same order as the statement it replaced (not part of the public
 * interface; C++ only). */
#ifndef TC_WEAK_INTERNAL_H
#define TC_WEAK_INTERNAL_H

namespace tc
{

/* Every character input and backspace of the sessions started at or after
 * ?2 (of set ?3, or of every set when ?3 is null; typed through input
 * method ?4, or any when ?4 is null), in session and event order, with the
 * session's judge, whether the session is in the current period (started at
 * or after ?1) and the exercise's id and text. The columns are those of the
 * enum in tc_weak.cpp. It starts from the sessions, so a period reads only
 * its own sessions' events; CROSS JOIN keeps that order of the loops. The
 * two fragments (its columns, and where the rows come from and in which
 * order) are also those of the statement with conversion misses in
 * tc_weak.cpp, which adds one column between them. */
// clang-format off
#define TC_SQL_WEAK_EVENTS_COLUMNS \
    "SELECT e.session_id, e.problem_seq, e.pos, e.expected, e.actual, e.kind, e.correct," \
    " s.judge, s.started_at >= ?1, sp.problem_id, sp.text"
#define TC_SQL_WEAK_EVENTS_SOURCE \
    " FROM sessions AS s" \
    " CROSS JOIN events AS e ON e.session_id = s.id" \
    " CROSS JOIN session_problems AS sp ON sp.session_id = e.session_id AND sp.seq = e.problem_seq" \
    " WHERE s.started_at >= ?2" \
    " AND (?3 IS NULL OR s.set_id = ?3)" \
    " AND (?4 IS NULL OR s.input_method = ?4)" \
    " ORDER BY s.id, e.seq;"

constexpr const char *kWeakEventsSql =
    TC_SQL_WEAK_EVENTS_COLUMNS
    TC_SQL_WEAK_EVENTS_SOURCE;
// clang-format on

} // namespace tc

#endif
