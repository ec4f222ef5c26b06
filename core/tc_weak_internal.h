/* Internal: the weak-spot analysis's event statement, for the test that
 * proves it gives the same rows in the same order as the statement it
 * replaced (not part of the public interface; C++ only). */
#ifndef TC_WEAK_INTERNAL_H
#define TC_WEAK_INTERNAL_H

namespace tc
{

/* ?1 the current period's cut-off, ?2 the previous period's, ?3 the set id
 * or NULL for every set, ?4 the input method or NULL for every session. Columns: session id, exercise sequence, position,
 * expected, actual, kind, correct, judge, in the current period, exercise
 * id, exercise text. */
extern const char *const weak_events_sql;

} // namespace tc

#endif
