// The weak-spot and speed analyses' event statements against the statements
// they replaced, which walked every event of the history: over varied
// generated histories, for every period, set and input filter, both give the
// same rows, with the same values and types, in the same order.
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tappora.h"
#include "tc_history_internal.h"
#include "tc_speed_internal.h"
#include "tc_weak_internal.h"

namespace
{

// The statement as the analysis first ran it, with the input filter that
// romaji practice added.
// clang-format off
const char *const kOldEventsSql =
    "SELECT e.session_id, e.problem_seq, e.pos, e.expected, e.actual, e.kind, e.correct,       "
    "s.judge, s.started_at >= ?1, sp.problem_id, sp.text FROM events AS e JOIN sessions AS s ON "
    "s.id = e.session_id JOIN session_problems AS sp ON sp.session_id = e.session_id AND sp.seq = "
    "e.problem_seq WHERE s.started_at >= ?2 AND (?3 IS NULL OR s.set_id = ?3) AND (?4 IS NULL OR "
    "s.input_method = ?4) ORDER BY "
    "e.session_id, e.seq;";

// The statement with the conversion-miss column, as input-method practice
// last ran it: already from the sessions, one lookup per event.
const char *const kOldConversionEventsSql =
    "SELECT e.session_id, e.problem_seq, e.pos, e.expected, e.actual, e.kind, e.correct,"
    " s.judge, s.started_at >= ?1, sp.problem_id, sp.text,"
    " EXISTS(SELECT 1 FROM compositions AS c WHERE c.session_id = e.session_id AND c.miss_seq = e.seq)"
    " FROM sessions AS s"
    " CROSS JOIN events AS e ON e.session_id = s.id"
    " CROSS JOIN session_problems AS sp ON sp.session_id = e.session_id AND sp.seq = e.problem_seq"
    " WHERE s.started_at >= ?2"
    " AND (?3 IS NULL OR s.set_id = ?3)"
    " AND (?4 IS NULL OR s.input_method = ?4)"
    " ORDER BY s.id, e.seq;";

// The speed analysis's first statement, which also walked every event.
const char *const kOldSpeedEventsSql =
    "SELECT e.session_id, e.problem_seq, "
    "(e.expected << 2) | ((e.kind = 1) << 1) | (e.correct <> 0), "
    "e.t_ms, e.pos, e.actual, s.judge, s.started_at >= ?1 "
    "FROM events AS e "
    "JOIN sessions AS s ON s.id = e.session_id "
    "WHERE s.started_at >= ?2 "
    "AND (?3 IS NULL OR s.set_id = ?3) "
    "AND (?4 IS NULL OR s.input_method = ?4) "
    "ORDER BY e.session_id, e.seq;";
// clang-format on

/* Every row of a statement, each column as its type and its text. */
using Rows = std::vector<std::vector<std::string>>;

/* A column as its type and its text. */
std::string cell(sqlite3_stmt *st, int c)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
    return std::to_string(sqlite3_column_type(st, c)) + ":" + (t ? t : "NULL");
}

Rows run(sqlite3 *db, const char *sql, const char *current, const char *previous, const char *set,
         const char *input)
{
    sqlite3_stmt *st = nullptr;
    Rows rows;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
        return rows;
    }
    sqlite3_bind_text(st, 1, current, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, previous, -1, SQLITE_STATIC);
    if (set != nullptr)
        sqlite3_bind_text(st, 3, set, -1, SQLITE_STATIC);
    if (input != nullptr)
        sqlite3_bind_text(st, 4, input, -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(st); c++) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            row.push_back(std::to_string(sqlite3_column_type(st, c)) + ":" + (t ? t : "NULL"));
        }
        rows.push_back(std::move(row));
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rows;
}

/* A history written with plain inserts, in an order that differs from the
 * key order everywhere: sessions start at random times (several at the same
 * second, some with the empty text of an unconvertible time), events and
 * exercises are inserted shuffled, some events have no exercise row, and
 * some sessions have no events at all. */
void fill(sqlite3 *db, unsigned seed, int sessions)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char *sets[] = {"words", "en:words", "my:own", "日本語"};
    const char *judges[] = {"strict", "free", "odd"};
    const char *inputs[] = {"", "romaji"};
    struct Event {
        int64_t session, seq, problem_seq, pos, expected, actual, kind, correct;
        const char *odd_place; // a text or fractional exercise place, or null
    };
    std::vector<Event> events;
    std::vector<std::vector<std::string>> problems;     // session, seq, id, text
    std::vector<std::vector<std::string>> compositions; // session, seq, miss ("" = none)
    const char *odd[] = {"x", "0.5"};
    ASSERT_EQ(sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int s = 1; s <= sessions; s++) {
        char started[32] = "";
        if (pick(20) != 0) // one in twenty has no time
            tc::format_utc(1719705600 - int64_t(pick(120)) * 86400 - pick(3) * 3600, started);
        const std::string sql = "INSERT INTO sessions VALUES(" + std::to_string(s * 3) + ", '" +
                                started + "', '" + sets[pick(4)] +
                                "', '0000000000000000', 'g', 'free', '" + judges[pick(3)] + "', '" +
                                inputs[pick(2)] + "', 0, 20000, 1, 1, 1, 0, 0, 0, 'p', 'v');";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        if (pick(8) == 0)
            continue; // a session without events
        const int exercises = 1 + pick(4);
        for (int p = 0; p < exercises; p++) {
            if (pick(10) != 0) // one in ten has no exercise row
                problems.push_back({std::to_string(s * 3), std::to_string(p),
                                    std::to_string(100 + pick(50)), "ab" + std::to_string(p)});
        }
        if (pick(6) == 0) // exercise places that are not integers
            problems.push_back({std::to_string(s * 3), odd[pick(2)], "7", "odd"});
        const int n = pick(30);
        for (int e = 0; e < n; e++)
            events.push_back(Event{s * 3, e, e * exercises / std::max(n, 1), pick(5), 97 + pick(3),
                                   97 + pick(3), pick(4) == 0, pick(2),
                                   pick(15) == 0 ? odd[pick(2)] : nullptr});
        /* Compositions marking some events (or none, or a place that is
         * not an integer) as conversion misses. */
        for (int c = 0, k = pick(3) == 0 ? pick(6) : 0; c < k; c++) {
            const int kind = pick(8);
            compositions.push_back({std::to_string(s * 3), std::to_string(c),
                                    kind == 0   ? std::string()
                                    : kind == 1 ? std::string(odd[pick(2)])
                                                : std::to_string(pick(std::max(n, 1)))});
        }
    }
    std::shuffle(events.begin(), events.end(), rng);
    std::shuffle(problems.begin(), problems.end(), rng);
    sqlite3_stmt *ev = nullptr, *sp = nullptr, *co = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "INSERT INTO events VALUES(?,?,0,?,?,?,?,?,?);", -1, &ev, nullptr),
        SQLITE_OK);
    ASSERT_EQ(
        sqlite3_prepare_v2(
            db, "INSERT INTO session_problems(session_id, seq, problem_id, text) VALUES(?,?,?,?);",
            -1, &sp, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO compositions(session_id, seq, problem_seq, keys, "
                                 "deletions, miss_seq) VALUES(?, ?, 0, 3, 0, ?);",
                                 -1, &co, nullptr),
              SQLITE_OK);
    /* A place as the value its text stands for: an integer, a real, a text
     * or (empty) NULL. */
    auto bind_place = [](sqlite3_stmt *st, int i, const std::string &v) {
        if (v.empty())
            sqlite3_bind_null(st, i);
        else if (v == "x")
            sqlite3_bind_text(st, i, "x", -1, SQLITE_STATIC);
        else if (v == "0.5")
            sqlite3_bind_double(st, i, 0.5);
        else
            sqlite3_bind_int64(st, i, std::stoll(v));
    };
    for (const Event &e : events) {
        const int64_t v[] = {e.session,  e.seq,    e.problem_seq, e.pos,
                             e.expected, e.actual, e.kind,        e.correct};
        for (int i = 0; i < 8; i++)
            sqlite3_bind_int64(ev, i + 1, v[i]);
        if (e.odd_place != nullptr)
            bind_place(ev, 3, e.odd_place);
        ASSERT_EQ(sqlite3_step(ev), SQLITE_DONE);
        sqlite3_reset(ev);
    }
    for (const auto &p : problems) {
        sqlite3_bind_int64(sp, 1, std::stoll(p[0]));
        bind_place(sp, 2, p[1]);
        sqlite3_bind_text(sp, 3, p[2].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(sp, 4, p[3].c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(sp), SQLITE_DONE);
        sqlite3_reset(sp);
    }
    for (const auto &c : compositions) {
        sqlite3_bind_int64(co, 1, std::stoll(c[0]));
        sqlite3_bind_int64(co, 2, std::stoll(c[1]));
        bind_place(co, 3, c[2]);
        ASSERT_EQ(sqlite3_step(co), SQLITE_DONE);
        sqlite3_reset(co);
    }
    sqlite3_finalize(ev);
    sqlite3_finalize(sp);
    sqlite3_finalize(co);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
}

/* A statement's rows for one period, set and input filter. */
using Producer = std::function<Rows(sqlite3 *, const char *current, const char *previous,
                                    const char *set, const char *input)>;

Producer statement(const char *sql)
{
    return [sql](sqlite3 *db, const char *current, const char *previous, const char *set,
                 const char *input) { return run(db, sql, current, previous, set, input); };
}

/* The weak-spot analysis's rows in the columns of the former statement:
 * the event's, then the exercise's, then (with `conversions`) the
 * conversion-miss flag as an integer. */
Producer weak_rows(bool conversions)
{
    return [conversions](sqlite3 *db, const char *current, const char *previous, const char *set,
                         const char *input) {
        Rows rows;
        tc::WeakEvents events(db, conversions);
        EXPECT_TRUE(events.ok());
        EXPECT_EQ(events.conversions(), conversions);
        EXPECT_TRUE(events.bind(current, previous, set, input));
        int rc;
        while ((rc = events.step()) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = tc::WEAK_SESSION; c <= tc::WEAK_CURRENT; c++)
                row.push_back(cell(events.event(), c));
            row.push_back(cell(events.problem(), 0));
            row.push_back(cell(events.problem(), 1));
            if (conversions)
                row.push_back(std::to_string(SQLITE_INTEGER) + ":" +
                              std::to_string(events.conversion()));
            rows.push_back(std::move(row));
        }
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
        return rows;
    };
}

/* Runs both over varied generated histories, for every period, set filter
 * and input filter, and expects the same rows. */
void expect_same_rows(const Producer &before, const Producer &after)
{
    char tmpl[] = "/tmp/tappora-weak-sql-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    /* Cut-off pairs (current, previous) as the analysis computes them for
     * all time, 14 and 30 days, a period before the first session and one
     * after the last (both periods empty). */
    const char *periods[][2] = {
        {"", ""},
        {"2024-06-16T00:00:00Z", "2024-06-02T00:00:00Z"},
        {"2024-05-31T00:00:00Z", "2024-05-01T00:00:00Z"},
        {"2023-01-01T00:00:00Z", "2022-01-01T00:00:00Z"},
        {"2025-01-01T00:00:00Z", "2024-12-01T00:00:00Z"},
    };
    const char *filters[] = {nullptr, "words", "日本語", "no such set"};
    size_t compared = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        const std::string path = dir + "/h" + std::to_string(seed) + ".sqlite3";
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        fill(tc_history_db(h), seed, seed == 1 ? 0 : 60 * int(seed));
        for (const auto &period : periods) {
            for (const char *set : filters) {
                for (const char *input : {(const char *)nullptr, "", "romaji"}) {
                    SCOPED_TRACE("seed " + std::to_string(seed) + ", period from " + period[1] +
                                 ", set " + (set ? set : "all") + ", input " +
                                 (input ? input : "all"));
                    const Rows old_rows =
                        before(tc_history_db(h), period[0], period[1], set, input);
                    const Rows new_rows = after(tc_history_db(h), period[0], period[1], set, input);
                    EXPECT_EQ(new_rows, old_rows);
                    compared += old_rows.size();
                }
            }
        }
        tc_history_close(h);
    }
    EXPECT_GT(compared, 1000u); // the histories are not trivially empty
    std::filesystem::remove_all(dir);
}

TEST(WeakStatement, GivesTheRowsOfTheFormerStatementInTheSameOrder)
{
    expect_same_rows(statement(kOldEventsSql), weak_rows(false));
}

TEST(WeakStatement, GivesTheRowsOfTheFormerStatementWithConversionMisses)
{
    expect_same_rows(statement(kOldConversionEventsSql), weak_rows(true));
}

TEST(SpeedStatement, GivesTheRowsOfTheFormerStatementInTheSameOrder)
{
    expect_same_rows(statement(kOldSpeedEventsSql), statement(tc::kSpeedEventsSql));
}

} // namespace
