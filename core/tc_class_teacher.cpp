/* The class as the teacher sees it, and the assignments: reads of the class
 * database through a tc_class link (tc_class.cpp makes the link and sends
 * sessions). What a login may see is the server's rule (row-level security
 * in scripts/class/schema.sql): the same statements give a pupil's login
 * its own rows and the teacher's the class.
 *
 * Every statement's values are parameters; periods come from the caller's
 * clock as seconds since 1970. */
#include "tc_class.h"

#include "tc_alloc.h"
#include "tc_class_internal.h"
#include "tc_message.h"
#include "tc_text_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// clang-format off

/* One row per pupil. `s` marks each session with whether it is under the
 * assignment's condition; medians and the goal read only those. */
constexpr const char *kRoster =
    "WITH a AS ("
    "  SELECT * FROM assignments WHERE id = $1"
    "), s AS ("
    "  SELECT s.pupil, s.started_at, s.elapsed_ms, s.input_method,"
    "    s.correct_chars * 60000.0 / NULLIF(s.elapsed_ms, 0) AS cpm,"
    "    s.correct_attempts::float8 / NULLIF(s.attempts, 0) AS accuracy,"
    "    a.id IS NOT NULL AND s.elapsed_ms >= $4 AS assigned,"
    "    a.created_at, a.goal_cpm, a.goal_accuracy"
    "  FROM sessions s"
    "  LEFT JOIN a ON a.set_id = s.set_id AND a.practice = s.practice"
    "    AND a.judge = s.judge AND a.time_limit_ms = s.time_limit_ms"
    "), per AS ("
    "  SELECT p.login,"
    "    extract(epoch FROM max(s.started_at))::bigint AS last,"
    "    coalesce(sum(s.elapsed_ms) FILTER (WHERE s.started_at >= to_timestamp($3)), 0)"
    "      / 60000.0 AS minutes,"
    "    count(s.pupil) FILTER (WHERE s.started_at >= to_timestamp($3)) AS week,"
    "    percentile_cont(0.5) WITHIN GROUP (ORDER BY s.cpm) FILTER (WHERE s.assigned"
    "      AND s.started_at >= to_timestamp($2) - interval '14 days') AS cpm,"
    "    percentile_cont(0.5) WITHIN GROUP (ORDER BY s.accuracy) FILTER (WHERE s.assigned"
    "      AND s.started_at >= to_timestamp($2) - interval '14 days') AS accuracy,"
    "    percentile_cont(0.5) WITHIN GROUP (ORDER BY s.cpm) FILTER (WHERE s.assigned"
    "      AND s.started_at >= to_timestamp($2) - interval '28 days'"
    "      AND s.started_at < to_timestamp($2) - interval '14 days') AS earlier,"
    "    coalesce(bool_or(s.assigned AND s.started_at >= s.created_at"
    "      AND s.cpm >= coalesce(s.goal_cpm, 0)"
    "      AND s.accuracy >= coalesce(s.goal_accuracy, 0)), false) AS done,"
    "    mode() WITHIN GROUP (ORDER BY s.input_method) AS input_method"
    "  FROM pupils p"
    "  LEFT JOIN s ON s.pupil = p.login"
    "  GROUP BY p.login"
    ")"
    " SELECT p.number, p.name, p.login, per.last, per.minutes, per.week,"
    "   per.cpm, per.accuracy, per.cpm - per.earlier, per.done, per.input_method"
    " FROM pupils p"
    " JOIN per USING (login)"
    " ORDER BY p.number";

/* Each pupil's keys with the highest share of misses over the last 30
 * days, among those expected at least 10 times. */
constexpr const char *kWeakKeys =
    "SELECT pupil, expected FROM ("
    "  SELECT e.pupil, e.expected,"
    "    row_number() OVER (PARTITION BY e.pupil ORDER BY"
    "      count(*) FILTER (WHERE NOT e.correct)::float8 / count(*) DESC, e.expected) AS rank"
    "  FROM sessions s"
    "  JOIN events e ON e.pupil = s.pupil AND e.global_id = s.global_id"
    "  WHERE s.started_at >= to_timestamp($1) - interval '30 days'"
    "    AND e.kind = 0"
    "  GROUP BY e.pupil, e.expected"
    "  HAVING count(*) >= 10 AND count(*) FILTER (WHERE NOT e.correct) > 0"
    ") r"
    " WHERE rank <= $2"
    " ORDER BY pupil, rank";

constexpr const char *kHeatMap =
    "SELECT e.expected, count(*), count(*) FILTER (WHERE NOT e.correct)"
    " FROM sessions s"
    " JOIN events e ON e.pupil = s.pupil AND e.global_id = s.global_id"
    " WHERE s.started_at >= to_timestamp($1) - interval '30 days'"
    "   AND e.kind = 0"
    " GROUP BY e.expected"
    " ORDER BY e.expected";

constexpr const char *kConfusions =
    "SELECT e.expected, e.actual, count(*)"
    " FROM sessions s"
    " JOIN events e ON e.pupil = s.pupil AND e.global_id = s.global_id"
    " WHERE s.started_at >= to_timestamp($1) - interval '30 days'"
    "   AND e.kind = 0 AND NOT e.correct"
    " GROUP BY e.expected, e.actual"
    " ORDER BY count(*) DESC, e.expected, e.actual"
    " LIMIT $2";

/* Newest first; done for the connected login (a teacher has no sessions,
 * so nothing is done for it). */
constexpr const char *kAssignments =
    "SELECT a.id, a.set_id, a.genre, a.practice, a.judge, a.time_limit_ms,"
    "  a.goal_cpm, a.goal_accuracy, coalesce(to_char(a.due, 'YYYY-MM-DD'), ''),"
    "  EXISTS (SELECT 1 FROM sessions s"
    "    WHERE s.pupil = current_user"
    "      AND s.set_id = a.set_id AND s.practice = a.practice"
    "      AND s.judge = a.judge AND s.time_limit_ms = a.time_limit_ms"
    "      AND s.elapsed_ms >= $1 AND s.started_at >= a.created_at"
    "      AND s.correct_chars * 60000.0 / s.elapsed_ms >= coalesce(a.goal_cpm, 0)"
    "      AND s.correct_attempts::float8 / NULLIF(s.attempts, 0)"
    "        >= coalesce(a.goal_accuracy, 0))"
    " FROM assignments a"
    " ORDER BY a.created_at DESC, a.id DESC";

constexpr const char *kAddAssignment =
    "INSERT INTO assignments(set_id, genre, practice, judge, time_limit_ms, goal_cpm,"
    " goal_accuracy, due)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, NULLIF($8, '')::date)"
    " RETURNING id";

constexpr const char *kChangeAssignment =
    "UPDATE assignments SET set_id = $2, genre = $3, practice = $4, judge = $5,"
    " time_limit_ms = $6, goal_cpm = $7, goal_accuracy = $8, due = NULLIF($9, '')::date"
    " WHERE id = $1";

// clang-format on

bool ready(tc_class *c, int *problem, char *detail, size_t size)
{
    if (tc::pq().status(c->conn) != CONNECTION_OK)
        tc::pq().reset(c->conn);
    if (tc::pq().status(c->conn) == CONNECTION_OK)
        return true;
    *problem = TC_CLASS_UNREACHABLE;
    tc::class_detail(detail, size, tc::pq().errorMessage(c->conn));
    return false;
}

/* What each call handing out an array starts with: its outputs cleared,
 * its arguments checked and the connection made ready; TC_OK to go on. */
template <typename T>
int start_list(tc_class *c, T **out, size_t *count, int *problem, char *detail, size_t size)
{
    if (out != nullptr)
        *out = nullptr;
    if (count != nullptr)
        *count = 0;
    if (c == nullptr || out == nullptr || count == nullptr || problem == nullptr)
        return TC_ERR_ARGUMENT;
    *problem = TC_CLASS_OK;
    return ready(c, problem, detail, size) ? TC_OK : TC_ERR_UNKNOWN;
}

const char *value(const tc::PgResult &r, int row, int col)
{
    return tc::pq().getisnull(r.r, row, col) ? nullptr : tc::pq().getvalue(r.r, row, col);
}

double number(const tc::PgResult &r, int row, int col)
{
    const char *v = value(r, row, col);
    return v != nullptr ? std::strtod(v, nullptr) : 0.0;
}

int64_t integer(const tc::PgResult &r, int row, int col)
{
    const char *v = value(r, row, col);
    return v != nullptr ? std::strtoll(v, nullptr, 10) : 0;
}

template <typename T> T *alloc_rows(int n)
{
    return static_cast<T *>(tc::mem_calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(T)));
}

std::string text_of(int64_t v)
{
    return std::to_string(v);
}

std::string text_of(double v, bool has)
{
    if (!has)
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

const char *or_null(const std::string &s)
{
    return s.empty() ? nullptr : s.c_str();
}

int key_stats(tc_class *c, const char *sql, std::vector<const char *> params, bool pairs,
              tc_class_key_stat **out, size_t *count, int *problem, char *detail, size_t size)
{
    tc::PgResult r;
    if (!tc::pg_exec(c->conn, sql, params, r, problem, detail, size))
        return TC_ERR_UNKNOWN;
    int n = tc::pq().ntuples(r.r);
    auto *rows = alloc_rows<tc_class_key_stat>(n);
    if (rows == nullptr)
        return TC_ERR_MEMORY;
    for (int i = 0; i < n; ++i) {
        rows[i].expected = static_cast<uint32_t>(integer(r, i, 0));
        if (pairs) {
            rows[i].typed = static_cast<uint32_t>(integer(r, i, 1));
            rows[i].misses = rows[i].tries = integer(r, i, 2);
        } else {
            rows[i].tries = integer(r, i, 1);
            rows[i].misses = integer(r, i, 2);
        }
    }
    *out = rows;
    *count = static_cast<size_t>(n);
    return TC_OK;
}

} // namespace

extern "C" {

int tc_class_roster(tc_class *c, int64_t assignment_id, int64_t now_unix, int64_t week_start_unix,
                    tc_class_pupil **out, size_t *count, int *problem, char *detail, size_t size)
{
    if (int rc = start_list(c, out, count, problem, detail, size); rc != TC_OK)
        return rc;
    std::string id = text_of(assignment_id), now = text_of(now_unix),
                week = text_of(week_start_unix), min = text_of(TC_CLASS_MIN_ELAPSED_MS),
                weak = text_of(TC_CLASS_WEAK_KEYS);
    tc::PgResult r, w;
    if (!tc::pg_exec(c->conn, kRoster, {id.c_str(), now.c_str(), week.c_str(), min.c_str()}, r,
                     problem, detail, size) ||
        !tc::pg_exec(c->conn, kWeakKeys, {now.c_str(), weak.c_str()}, w, problem, detail, size))
        return TC_ERR_UNKNOWN;
    int n = tc::pq().ntuples(r.r);
    auto *rows = alloc_rows<tc_class_pupil>(n);
    if (rows == nullptr)
        return TC_ERR_MEMORY;
    for (int i = 0; i < n; ++i) {
        tc_class_pupil &p = rows[i];
        p.number = static_cast<int32_t>(integer(r, i, 0));
        tc::copy_field(p.name, sizeof p.name, value(r, i, 1));
        tc::copy_field(p.login, sizeof p.login, value(r, i, 2));
        p.last_unix = integer(r, i, 3);
        p.minutes_week = number(r, i, 4);
        p.sessions_week = integer(r, i, 5);
        p.has_median = value(r, i, 6) != nullptr;
        p.median_cpm = number(r, i, 6);
        p.median_accuracy = number(r, i, 7);
        p.has_trend = value(r, i, 8) != nullptr;
        p.trend_cpm = number(r, i, 8);
        const char *done = value(r, i, 9);
        p.assignment_done = done != nullptr && done[0] == 't';
        tc::copy_field(p.input_method, sizeof p.input_method, value(r, i, 10));
        /* The weak keys come ordered by login, then rank. */
        size_t k = 0;
        for (int j = 0; j < tc::pq().ntuples(w.r) && k < TC_CLASS_WEAK_KEYS; ++j)
            if (std::strcmp(tc::pq().getvalue(w.r, j, 0), p.login) == 0)
                p.weak_keys[k++] = static_cast<uint32_t>(integer(w, j, 1));
    }
    *out = rows;
    *count = static_cast<size_t>(n);
    return TC_OK;
}

int tc_class_panel(tc_class *c, int64_t now_unix, size_t max_confusions, tc_class_key_stat **keys,
                   size_t *key_count, tc_class_key_stat **confusions, size_t *confusion_count,
                   int *problem, char *detail, size_t size)
{
    for (tc_class_key_stat **p : {keys, confusions})
        if (p != nullptr)
            *p = nullptr;
    for (size_t *p : {key_count, confusion_count})
        if (p != nullptr)
            *p = 0;
    if (c == nullptr || keys == nullptr || key_count == nullptr || confusions == nullptr ||
        confusion_count == nullptr || problem == nullptr)
        return TC_ERR_ARGUMENT;
    *problem = TC_CLASS_OK;
    if (!ready(c, problem, detail, size))
        return TC_ERR_UNKNOWN;
    std::string now = text_of(now_unix), max = text_of(static_cast<int64_t>(max_confusions));
    int rc = key_stats(c, kHeatMap, {now.c_str()}, false, keys, key_count, problem, detail, size);
    if (rc == TC_OK)
        rc = key_stats(c, kConfusions, {now.c_str(), max.c_str()}, true, confusions,
                       confusion_count, problem, detail, size);
    if (rc != TC_OK) {
        tc_class_free(*keys);
        *keys = nullptr;
        *key_count = 0;
    }
    return rc;
}

int tc_class_assignments(tc_class *c, tc_class_assignment **out, size_t *count, int *problem,
                         char *detail, size_t size)
{
    if (int rc = start_list(c, out, count, problem, detail, size); rc != TC_OK)
        return rc;
    std::string min = text_of(TC_CLASS_MIN_ELAPSED_MS);
    tc::PgResult r;
    if (!tc::pg_exec(c->conn, kAssignments, {min.c_str()}, r, problem, detail, size))
        return TC_ERR_UNKNOWN;
    int n = tc::pq().ntuples(r.r);
    auto *rows = alloc_rows<tc_class_assignment>(n);
    if (rows == nullptr)
        return TC_ERR_MEMORY;
    for (int i = 0; i < n; ++i) {
        tc_class_assignment &a = rows[i];
        a.id = integer(r, i, 0);
        tc::copy_field(a.set_id, sizeof a.set_id, value(r, i, 1));
        tc::copy_field(a.genre, sizeof a.genre, value(r, i, 2));
        tc::copy_field(a.practice, sizeof a.practice, value(r, i, 3));
        tc::copy_field(a.judge, sizeof a.judge, value(r, i, 4));
        a.time_limit_ms = static_cast<uint32_t>(integer(r, i, 5));
        a.has_cpm = value(r, i, 6) != nullptr;
        a.goal_cpm = number(r, i, 6);
        a.has_accuracy = value(r, i, 7) != nullptr;
        a.goal_accuracy = number(r, i, 7);
        tc::copy_field(a.due, sizeof a.due, value(r, i, 8));
        const char *done = value(r, i, 9);
        a.done = done != nullptr && done[0] == 't';
    }
    *out = rows;
    *count = static_cast<size_t>(n);
    return TC_OK;
}

int tc_class_set_assignment(tc_class *c, tc_class_assignment *a, int *problem, char *detail,
                            size_t size)
{
    if (c == nullptr || a == nullptr || problem == nullptr)
        return TC_ERR_ARGUMENT;
    *problem = TC_CLASS_OK;
    if (!ready(c, problem, detail, size))
        return TC_ERR_UNKNOWN;
    std::string id = text_of(a->id), limit = text_of(static_cast<int64_t>(a->time_limit_ms)),
                cpm = text_of(a->goal_cpm, a->has_cpm),
                accuracy = text_of(a->goal_accuracy, a->has_accuracy);
    std::vector<const char *> fields = {a->set_id,     a->genre,     a->practice,       a->judge,
                                        limit.c_str(), or_null(cpm), or_null(accuracy), a->due};
    tc::PgResult r;
    if (a->id == 0) {
        if (!tc::pg_exec(c->conn, kAddAssignment, fields, r, problem, detail, size))
            return TC_ERR_UNKNOWN;
        a->id = integer(r, 0, 0);
        return TC_OK;
    }
    fields.insert(fields.begin(), id.c_str());
    if (!tc::pg_exec(c->conn, kChangeAssignment, fields, r, problem, detail, size))
        return TC_ERR_UNKNOWN;
    if (std::strcmp(tc::pq().cmdTuples(r.r), "1") != 0) {
        /* Row-level security hides the row from a pupil: nothing changed. */
        *problem = TC_CLASS_REFUSED;
        tc::class_detail(detail, size, "");
        return TC_ERR_UNKNOWN;
    }
    return TC_OK;
}

int tc_class_remove_assignment(tc_class *c, int64_t id, int *problem, char *detail, size_t size)
{
    if (c == nullptr || problem == nullptr)
        return TC_ERR_ARGUMENT;
    *problem = TC_CLASS_OK;
    if (!ready(c, problem, detail, size))
        return TC_ERR_UNKNOWN;
    std::string text = text_of(id);
    tc::PgResult r;
    if (!tc::pg_exec(c->conn, "DELETE FROM assignments WHERE id = $1", {text.c_str()}, r, problem,
                     detail, size))
        return TC_ERR_UNKNOWN;
    return TC_OK;
}

void tc_class_free(void *array)
{
    tc::mem_free(array);
}

} // extern "C"
