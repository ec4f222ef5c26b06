/* The weak-spot analysis's event rows (tc_weak_internal.h): the events of
 * a period's sessions joined with their exercises and, on request, with
 * the conversion misses of their compositions.
 *
 * The join is made here rather than in SQL so that each exercise is read
 * once per presentation and each session's misses once per session: the
 * single statement it replaces looked both up again for every event, which
 * cost more than reading the events themselves. The lookups compare values
 * as the join did: an exercise place that is an integer is remembered as
 * one, any other value is looked up again with the value itself bound, and
 * a session whose misses are not all integers has each of its events asked
 * about on its own. */
#include "tc_weak_internal.h"

#include <sqlite3.h>

#include <algorithm>

#include "tc_alloc.h"

namespace tc
{

namespace
{

/* The exercise statement the file's columns allow; "" (nothing prepared:
 * the rows are not ok()) when its schema could not be read. */
const char *problem_sql(sqlite3 *db)
{
    switch (spelling_columns(db)) {
    case 1:
        return kWeakProblemSql;
    case 0:
        return kWeakProblemOlderSql;
    default:
        return "";
    }
}

} // namespace

WeakEvents::WeakEvents(sqlite3 *db, bool conversions, EventsOf of)
    : events(db, kWeakEventsSqlOf[of]), problems(db, problem_sql(db)),
      miss_seqs(db, conversions ? kWeakMissSeqsSql : ""), /* "" prepares nothing */
      is_miss(db, conversions ? kWeakIsMissSql : "")
{
}

WeakEvents::~WeakEvents()
{
    mem_free(misses);
}

bool WeakEvents::bind(const char *current, const char *previous, const char *set_id,
                      const char *input_method)
{
    problem_known = misses_known = false;
    return ok() && events.optional_text(1, current) && events.optional_text(2, previous) &&
           events.optional_text(3, set_id) && events.optional_text(4, input_method);
}

bool WeakEvents::bind(const EventRange &range)
{
    problem_known = misses_known = false;
    return ok() && bind_range(events, range);
}

/* Puts problem() on the exercise of the event row's presentation, reusing
 * the lookup while the presentation stays the same: SQLITE_ROW when it has
 * an exercise row, SQLITE_DONE when it has none, or SQLite's error code. */
int WeakEvents::find_problem()
{
    const int64_t session = sqlite3_column_int64(events, WEAK_SESSION);
    const bool integer_seq = sqlite3_column_type(events, WEAK_PROBLEM_SEQ) == SQLITE_INTEGER;
    const int64_t seq = sqlite3_column_int64(events, WEAK_PROBLEM_SEQ);
    if (problem_known && integer_seq && session == problem_session && seq == problem_seq)
        return problem_found ? SQLITE_ROW : SQLITE_DONE;
    problem_known = false;
    sqlite3_reset(problems);
    sqlite3_bind_int64(problems, 1, session);
    sqlite3_bind_value(problems, 2, sqlite3_column_value(events, WEAK_PROBLEM_SEQ));
    const int rc = sqlite3_step(problems);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return rc;
    problem_found = rc == SQLITE_ROW;
    problem_known = integer_seq;
    problem_session = session;
    problem_seq = seq;
    return rc;
}

int WeakEvents::step()
{
    int rc;
    while ((rc = sqlite3_step(events)) == SQLITE_ROW) {
        const int found = find_problem();
        if (found != SQLITE_DONE)
            return found; /* the row, or the lookup's error */
    }
    return rc;
}

/* Reads the conversion misses of `session`; false when reading failed. */
bool WeakEvents::load_misses(int64_t session)
{
    misses_known = false;
    misses_exact = true;
    miss_count = 0;
    miss_session = session;
    sqlite3_reset(miss_seqs);
    sqlite3_bind_int64(miss_seqs, 1, session);
    int rc;
    while ((rc = sqlite3_step(miss_seqs)) == SQLITE_ROW) {
        if (sqlite3_column_type(miss_seqs, 0) != SQLITE_INTEGER) {
            misses_exact = false;
            continue;
        }
        if (!grow(misses, miss_cap, miss_count + 1, 16))
            return false;
        misses[miss_count++] = sqlite3_column_int64(miss_seqs, 0);
    }
    sqlite3_reset(miss_seqs);
    std::sort(misses, misses + miss_count);
    misses_known = rc == SQLITE_DONE;
    return misses_known;
}

int WeakEvents::conversion()
{
    const int64_t session = sqlite3_column_int64(events, WEAK_SESSION);
    if ((!misses_known || session != miss_session) && !load_misses(session))
        return -1;
    if (misses_exact && sqlite3_column_type(events, WEAK_SEQ) == SQLITE_INTEGER) {
        const int64_t seq = sqlite3_column_int64(events, WEAK_SEQ);
        return std::binary_search(misses, misses + miss_count, seq) ? 1 : 0;
    }
    sqlite3_reset(is_miss);
    sqlite3_bind_int64(is_miss, 1, session);
    sqlite3_bind_value(is_miss, 2, sqlite3_column_value(events, WEAK_SEQ));
    if (sqlite3_step(is_miss) != SQLITE_ROW)
        return -1;
    const int found = sqlite3_column_int(is_miss, 0) != 0 ? 1 : 0;
    sqlite3_reset(is_miss);
    return found;
}

} // namespace tc
