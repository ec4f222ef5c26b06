// The trend by session against the grouped statement it replaces where it
// can: over generated histories with odd values in every column the trend
// reads (texts, fractions, blobs, NULLs, starts of any length, ids whose
// keys collide), every condition and period gives the points of the grouped
// statement, field by field and in the same order.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tappora.h"
#include "tc_history_internal.h"

namespace
{

// The grouped statement of every period; %s the key, then the label.
// clang-format off
const char *const kGroupedTemplate =
    "SELECT %s AS k, %s,"
    " SUM(correct_chars) * 60000.0 / SUM(elapsed_ms),"
    " CASE WHEN SUM(attempts) > 0 THEN SUM(correct_attempts) * 100.0 / SUM(attempts)"
    " ELSE -1 END,"
    " COUNT(*)"
    " FROM sessions"
    " WHERE set_id = ?1 AND practice = ?2 AND judge = ?3 AND input_method = ?4"
    " AND time_limit_ms = ?5"
    " AND elapsed_ms >= ?6"
    " GROUP BY k"
    " ORDER BY k;";
// clang-format on
const char *const kKeys[4][2] = {
    {"started_at || printf('%012d', id)", "strftime('%m/%d %H:%M', MIN(started_at), 'localtime')"},
    {"date(started_at, 'localtime')", "date(MIN(started_at), 'localtime')"},
    {"date(started_at, 'localtime', 'weekday 0', '-6 days')",
     "date(MIN(started_at), 'localtime', 'weekday 0', '-6 days')"},
    {"strftime('%Y-%m', started_at, 'localtime')",
     "strftime('%Y-%m', MIN(started_at), 'localtime')"},
};

/* A point as a comparable text: label, speed, accuracy, sessions. */
std::string point_text(const char *label, double speed, double accuracy, int64_t sessions)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s|%.17g|%.17g|%lld", label, speed, accuracy,
                  static_cast<long long>(sessions));
    return buf;
}

std::vector<std::string> grouped(sqlite3 *db, const tc_condition &c, int period)
{
    char sql[1024];
    std::snprintf(sql, sizeof sql, kGroupedTemplate, kKeys[period][0], kKeys[period][1]);
    sqlite3_stmt *st = nullptr;
    std::vector<std::string> out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
        return out;
    }
    const char *texts[] = {c.set_id, c.practice, c.judge, c.input_method};
    for (int i = 0; i < 4; i++)
        sqlite3_bind_text(st, i + 1, texts[i], -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 5, c.time_limit_ms);
    sqlite3_bind_int64(st, 6, TC_HISTORY_MIN_ELAPSED_MS);
    while (sqlite3_step(st) == SQLITE_ROW) {
        tc_trend_point p{};
        tc::copy_field(p.label, sizeof p.label,
                       reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        out.push_back(point_text(p.label, sqlite3_column_double(st, 2),
                                 sqlite3_column_double(st, 3), sqlite3_column_int64(st, 4)));
    }
    sqlite3_finalize(st);
    return out;
}

std::vector<std::string> trend(tc_history *h, const tc_condition &c, int period)
{
    tc_trend_point *p = nullptr;
    uint64_t n = 0;
    EXPECT_EQ(tc_history_trend(h, &c, uint32_t(period), &p, &n), TC_OK);
    std::vector<std::string> out;
    for (uint64_t i = 0; i < n; i++)
        out.push_back(point_text(p[i].label, p[i].speed_cpm, p[i].accuracy, p[i].sessions));
    tc_history_free(p);
    return out;
}

/* What a history may hold where the trend reads: `kind` picks how odd the
 * history is (0 plain, 1 odd values, 2 also NULLs, 3 and 4 odd values and two
 * sessions with the same key, through a huge or a negative id). */
void fill(const std::string &path, unsigned seed, int kind)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The columns of the history's sessions, without NOT NULL, so that a
    // damaged or foreign file's NULLs can be written too.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                           "INSERT INTO meta VALUES('schema_version', '2');"
                           "CREATE TABLE sessions(id INTEGER PRIMARY KEY, started_at TEXT,"
                           " set_id TEXT, set_version TEXT, genre TEXT, practice TEXT,"
                           " judge TEXT, input_method TEXT, time_limit_ms INTEGER,"
                           " elapsed_ms INTEGER, correct_chars INTEGER, attempts INTEGER,"
                           " correct_attempts INTEGER, misses INTEGER, corrections INTEGER,"
                           " completed INTEGER, platform TEXT, app_version TEXT);"
                           "BEGIN;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char *odd[] = {"'12'", "'12.5'", "'abc'", "'12abc'", "3.5", "x'3132'", "0", "-4", "NULL"};
    auto figure = [&](int plain) {
        if (kind == 0 || pick(6) != 0)
            return std::to_string(plain);
        return std::string(odd[pick(kind == 2 ? 9 : 8)]);
    };
    for (int i = 0; i < 400; i++) {
        const std::string id = std::to_string(1 + pick(100000));
        char started[64];
        std::snprintf(started, sizeof started, "'2024-%02d-%02dT%02d:%02d:00Z'", 1 + pick(3),
                      1 + pick(28), pick(24), pick(2) * 30);
        std::string start = started;
        if (kind >= 1 && pick(15) == 0) {
            const char *odd_starts[] = {"'2024-02-03'", "'2024-02-03T10:00:00.5Z'", "20240203",
                                        "'now'", "''"};
            start = odd_starts[pick(5)];
        }
        if (kind == 2 && pick(30) == 0)
            start = "NULL";
        const std::string sql = "INSERT OR IGNORE INTO sessions VALUES(" + id + ", " + start +
                                ", '" + (pick(4) ? "words" : "code") +
                                "', 'v', 'g', 'free', 'strict', '', 0, " +
                                figure(500 + pick(3) * 30000) + ", " + figure(pick(200)) + ", " +
                                figure(pick(5) ? 100 + pick(100) : 0) + ", " + figure(pick(150)) +
                                ", 0, 0, 1, 'p', 'v');";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
    }
    /* Two sessions whose keys are equal (one group when grouped): an id
     * beyond 12 digits, or a negative one of 12, after a start that is a
     * prefix of the other's. */
    if (kind == 3) {
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT OR REPLACE INTO sessions VALUES(1000000000007, "
                               "'2024-02-05T10:00:00Z', 'words', 'v', 'g', 'free', 'strict', '', "
                               "0, 60000, 300, 320, 300, 0, 0, 1, 'p', 'v');"
                               "INSERT OR REPLACE INTO sessions VALUES(7, "
                               "'2024-02-05T10:00:00Z1', 'words', 'v', 'g', 'free', 'strict', '', "
                               "0, 30000, 100, 110, 100, 0, 0, 1, 'p', 'v');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
    }
    if (kind == 4) {
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT OR REPLACE INTO sessions VALUES(-100000000001, "
                               "'2024-02-06T10:00:00Z', 'code', 'v', 'g', 'free', 'strict', '', "
                               "0, 60000, 300, 320, 300, 0, 0, 1, 'p', 'v');"
                               "INSERT OR REPLACE INTO sessions VALUES(100000000001, "
                               "'2024-02-06T10:00:00Z-', 'code', 'v', 'g', 'free', 'strict', '', "
                               "0, 30000, 100, 110, 100, 0, 0, 1, 'p', 'v');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
    }
    ASSERT_EQ(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(TrendStatement, GivesThePointsOfTheGroupedStatement)
{
    char tmpl[] = "/tmp/tappora-trend-sql-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    size_t compared = 0;
    for (int kind = 0; kind <= 4; kind++) {
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", seed " + std::to_string(seed));
            const std::string path =
                dir + "/h" + std::to_string(kind) + std::to_string(seed) + ".sqlite3";
            fill(path, seed, kind);
            tc_history *h = nullptr;
            ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
            for (const char *set : {"words", "code", "none"}) {
                tc_condition c{};
                std::strcpy(c.set_id, set);
                std::strcpy(c.practice, "free");
                std::strcpy(c.judge, "strict");
                for (int period = TC_TREND_SESSION; period <= TC_TREND_MONTH; period++) {
                    SCOPED_TRACE(std::string(set) + ", period " + std::to_string(period));
                    const auto before = grouped(tc_history_db(h), c, period);
                    EXPECT_EQ(trend(h, c, period), before);
                    compared += before.size();
                }
            }
            tc_history_close(h);
        }
    }
    EXPECT_GT(compared, 2000u); // the histories are not trivially empty
    std::filesystem::remove_all(dir);
}

} // namespace
