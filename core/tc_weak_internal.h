/* Internal: the weak-spot analysis's event statement, shared with its
 * benchmark (not part of the public interface; C++ only). */
#ifndef TC_WEAK_INTERNAL_H
#define TC_WEAK_INTERNAL_H

namespace tc
{

/* Every character input and backspace of the sessions started at or after
 * ?2 (of set ?3, or of every set when ?3 is null), in session and event
 * order, with the session's judge, whether the session is in the current
 * period (started at or after ?1) and the exercise's id and text. The
 * columns are those of the enum in tc_weak.cpp. */
// clang-format off
constexpr const char *kWeakEventsSql =
    "SELECT e.session_id, e.problem_seq, e.pos, e.expected, e.actual, e.kind, e.correct,"
    " s.judge, s.started_at >= ?1, sp.problem_id, sp.text"
    " FROM events AS e"
    " JOIN sessions AS s ON s.id = e.session_id"
    " JOIN session_problems AS sp ON sp.session_id = e.session_id AND sp.seq = e.problem_seq"
    " WHERE s.started_at >= ?2"
    " AND (?3 IS NULL OR s.set_id = ?3)"
    " ORDER BY e.session_id, e.seq;";
// clang-format on

} // namespace tc

#endif
