/* Replaying a stored session into a position at each moment.
 *
 * A replay holds one point per event: its time and where the learner stood
 * after it. The caret of an exercise follows its typed code points: a kept
 * character puts it after the character (every character in keep-errors
 * mode, only a correct one when a miss stops), a Backspace on the character
 * it removed. When the events move to another exercise, the position the
 * previous one ended at joins the progress of the whole session.
 *
 * Invariants: `points` holds `count` points whose times never fall (checked
 * when built, so tc_replay_at may search them). */
#include "tc_replay.h"

#include "tc_alloc.h"
#include "tc_history_internal.h"
#include "tc_message.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

struct Point {
    uint32_t t_ms;
    tc_replay_pos pos;
};

} // namespace

struct tc_replay {
    Point *points; /* one per event, in order; owned */
    size_t count;  /* number of points */
};

namespace
{

using tc::Stmt;

/* The position after each event, into points (count of them). */
void walk(const tc_event *events, size_t count, int mode, Point *points)
{
    tc_replay_pos at{0, 0, 0};
    uint64_t before = 0; /* code points of the exercises already left */
    for (size_t i = 0; i < count; i++) {
        const tc_event &e = events[i];
        if (i == 0 || e.problem_seq != at.problem_seq) {
            before += i == 0 ? 0 : at.pos;
            at.problem_seq = e.problem_seq;
            at.pos = 0;
        }
        if (e.kind == TC_EVENT_BACKSPACE)
            at.pos = e.pos;
        else if (e.correct || mode == TC_JUDGE_FREE)
            at.pos = e.pos + 1;
        else
            at.pos = e.pos;
        at.progress = before + at.pos;
        points[i] = Point{e.t_ms, at};
    }
}

// clang-format off
constexpr const char *kBest =
    "SELECT id, correct_chars * 60000.0 / elapsed_ms AS speed, judge"
    " FROM sessions"
    " WHERE " TC_SQL_CONDITION_IS_BOUND
    " AND elapsed_ms >= ?6"
    " ORDER BY speed DESC, id"
    " LIMIT 1;";
constexpr const char *kEventCount =
    "SELECT COUNT(*)"
    " FROM events"
    " WHERE session_id = ?1;";
constexpr const char *kEvents =
    "SELECT t_ms, problem_seq, pos, expected, actual, kind, correct"
    " FROM events"
    " WHERE session_id = ?1"
    " ORDER BY seq;";
// clang-format on

/* The stored events of a session into a new array of `count`. */
int read_events(sqlite3 *db, int64_t id, tc_event **out, size_t *count)
{
    *out = nullptr;
    *count = 0;
    size_t n = 0;
    {
        Stmt st(db, kEventCount);
        if (!st)
            return TC_ERR_DATABASE;
        st.integer(1, id);
        if (st.step() != SQLITE_ROW)
            return TC_ERR_DATABASE;
        n = static_cast<size_t>(sqlite3_column_int64(st, 0));
    }
    if (n == 0)
        return TC_OK;
    auto *ev = static_cast<tc_event *>(tc::mem_calloc(n, sizeof(tc_event)));
    if (ev == nullptr)
        return TC_ERR_MEMORY;
    Stmt st(db, kEvents);
    if (!st) {
        tc::mem_free(ev);
        return TC_ERR_DATABASE;
    }
    st.integer(1, id);
    size_t i = 0;
    int rc;
    while (i < n && (rc = st.step()) == SQLITE_ROW) {
        ev[i].t_ms = static_cast<uint32_t>(sqlite3_column_int64(st, 0));
        ev[i].problem_seq = static_cast<uint32_t>(sqlite3_column_int64(st, 1));
        ev[i].pos = static_cast<uint32_t>(sqlite3_column_int64(st, 2));
        ev[i].expected = static_cast<uint32_t>(sqlite3_column_int64(st, 3));
        ev[i].actual = static_cast<uint32_t>(sqlite3_column_int64(st, 4));
        ev[i].kind = static_cast<uint8_t>(sqlite3_column_int(st, 5));
        ev[i].correct = static_cast<uint8_t>(sqlite3_column_int(st, 6) != 0);
        i++;
    }
    if (i != n) {
        tc::mem_free(ev);
        return TC_ERR_DATABASE;
    }
    *out = ev;
    *count = n;
    return TC_OK;
}

} // namespace

extern "C" {

int tc_replay_new(tc_replay **out, const tc_event *events, size_t count, int mode)
{
    if (out == nullptr)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    if ((events == nullptr && count > 0) || (mode != TC_JUDGE_STRICT && mode != TC_JUDGE_FREE))
        return TC_ERR_ARGUMENT;
    for (size_t i = 1; i < count; i++)
        if (events[i].t_ms < events[i - 1].t_ms)
            return TC_ERR_ARGUMENT;
    auto *r = static_cast<tc_replay *>(tc::mem_calloc(1, sizeof(tc_replay)));
    if (r == nullptr)
        return TC_ERR_MEMORY;
    if (count > 0) {
        r->points = static_cast<Point *>(tc::mem_calloc(count, sizeof(Point)));
        if (r->points == nullptr) {
            tc::mem_free(r);
            return TC_ERR_MEMORY;
        }
        walk(events, count, mode, r->points);
    }
    r->count = count;
    *out = r;
    return TC_OK;
}

void tc_replay_free(tc_replay *r)
{
    if (r == nullptr)
        return;
    tc::mem_free(r->points);
    tc::mem_free(r);
}

void tc_replay_at(const tc_replay *r, uint32_t t_ms, tc_replay_pos *out)
{
    if (out == nullptr)
        return;
    *out = tc_replay_pos{0, 0, 0};
    if (r == nullptr || r->count == 0)
        return;
    const Point *begin = r->points;
    const Point *end = begin + r->count;
    const Point *after =
        std::upper_bound(begin, end, t_ms, [](uint32_t t, const Point &p) { return t < p.t_ms; });
    if (after != begin)
        *out = (after - 1)->pos;
}

uint32_t tc_replay_end_ms(const tc_replay *r)
{
    return r != nullptr && r->count > 0 ? r->points[r->count - 1].t_ms : 0;
}

int tc_history_best_replay(tc_history *h, const tc_condition *filter, tc_best_session *best,
                           tc_replay **out)
{
    if (h == nullptr || filter == nullptr || best == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    std::memset(best, 0, sizeof *best);
    *out = nullptr;
    sqlite3 *db = tc_history_db(h);
    int mode = TC_JUDGE_STRICT;
    {
        Stmt st(db, kBest);
        if (!st)
            return TC_ERR_DATABASE;
        st.condition(filter);
        st.integer(6, TC_HISTORY_MIN_ELAPSED_MS);
        int rc = st.step();
        if (rc == SQLITE_DONE)
            return TC_OK;
        if (rc != SQLITE_ROW)
            return TC_ERR_DATABASE;
        best->id = sqlite3_column_int64(st, 0);
        best->speed_cpm = sqlite3_column_double(st, 1);
        const unsigned char *judge = sqlite3_column_text(st, 2);
        if (judge != nullptr && std::strcmp(reinterpret_cast<const char *>(judge), "free") == 0)
            mode = TC_JUDGE_FREE;
    }
    tc_event *events = nullptr;
    size_t count = 0;
    int status = read_events(db, best->id, &events, &count);
    if (status != TC_OK) {
        std::memset(best, 0, sizeof *best);
        return status;
    }
    best->has = 1;
    best->events = count;
    if (count > 0) {
        status = tc_replay_new(out, events, count, mode);
        if (status != TC_OK) {
            std::memset(best, 0, sizeof *best);
            /* stored times that fall are a damaged session: nothing to race */
            status = status == TC_ERR_ARGUMENT ? TC_ERR_DATABASE : status;
        }
    }
    tc::mem_free(events);
    return status;
}

int tc_history_session_problem_ids(tc_history *h, int64_t session_id, uint64_t *ids, size_t cap,
                                   size_t *count)
{
    if (h == nullptr || count == nullptr || (ids == nullptr && cap > 0))
        return TC_ERR_ARGUMENT;
    *count = 0;
    Stmt st(tc_history_db(h),
            "SELECT problem_id FROM session_problems WHERE session_id = ? ORDER BY seq;");
    if (!st)
        return TC_ERR_DATABASE;
    st.integer(1, session_id);
    int rc;
    while (*count < cap && (rc = st.step()) == SQLITE_ROW) {
        const auto *hex = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        ids[(*count)++] = hex ? std::strtoull(hex, nullptr, 16) : 0;
    }
    return *count == cap || rc == SQLITE_DONE ? TC_OK : TC_ERR_DATABASE;
}

} // extern "C"
