// The history database: opening and upgrading, recording sessions (and what
// survives faults while doing so), comparisons, goals and settings.
#include "../history_pages.h"
#include "test_history_util.h"

#include "tc_alloc.h"
#include "tc_history_internal.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace histtest;

namespace
{

// Reads the schema through a connection of its own, so the fixture's handle can stay open. Columns
// are joined with '|', and ordering by name fixes the row order, so an expected list has to be in
// name order as well.
std::vector<std::string> schema(const std::string &path)
{
    return Raw(path).rows("SELECT type, name, sql FROM sqlite_master ORDER BY name;");
}

/* A file of schema version 1: the session tables without goals and
 * settings, holding one session with one exercise and two events. */
void write_version1(const std::string &path)
{
    // The file is made with plain sqlite3 calls, so the upgrade under test has no hand in it. The
    // ASSERTs leave this void helper alone, not the calling test; a failure here shows up again
    // when the caller opens the file.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char *sql =
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO meta VALUES('schema_version', '1');"
        "CREATE TABLE sessions(  id INTEGER PRIMARY KEY,  started_at TEXT NOT NULL,  set_id TEXT "
        "NOT NULL,  set_version TEXT NOT NULL,  genre TEXT NOT NULL,  practice TEXT NOT NULL,  "
        "judge "
        "TEXT NOT NULL,  input_method TEXT NOT NULL,  time_limit_ms INTEGER NOT NULL,  elapsed_ms "
        "INTEGER NOT NULL,  correct_chars INTEGER NOT NULL,  attempts INTEGER NOT NULL,  "
        "correct_attempts INTEGER NOT NULL,  misses INTEGER NOT NULL,  corrections INTEGER NOT "
        "NULL, "
        " completed INTEGER NOT NULL,  platform TEXT NOT NULL,  app_version TEXT NOT NULL);"
        "CREATE INDEX sessions_condition ON sessions  (set_id, practice, judge, input_method, "
        "time_limit_ms);"
        "CREATE TABLE session_problems(  session_id INTEGER NOT NULL REFERENCES sessions(id) ON "
        "DELETE CASCADE,  seq INTEGER NOT NULL,  problem_id TEXT NOT NULL,  text TEXT NOT NULL,  "
        "PRIMARY KEY (session_id, seq));"
        "CREATE TABLE events(  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE "
        "CASCADE,  seq INTEGER NOT NULL,  t_ms INTEGER NOT NULL,  problem_seq INTEGER NOT NULL,  "
        "pos "
        "INTEGER NOT NULL,  expected INTEGER NOT NULL,  actual INTEGER NOT NULL,  kind INTEGER NOT "
        "NULL,  correct INTEGER NOT NULL,  PRIMARY KEY (session_id, seq));"
        "INSERT INTO sessions VALUES(7, '2023-01-02T03:04:05Z', 'words', '00000000000000ff', "
        "'Words', 'free', 'strict', '', 0, 12000, 2, 2, 2, 0, 0, 1, 'macos-x86_64', '1.1.0');"
        "INSERT INTO session_problems VALUES(7, 0, 'aaaaaaaaaaaaaaaa', 'ab');"
        "INSERT INTO events VALUES(7, 0, 0, 0, 0, 97, 97, 0, 1), (7, 1, 900, 0, 1, 98, 98, 0, 1);";
    // One call runs the whole script, statement by statement. The rows at the end must satisfy
    // each other: the exercise and both events name session 7, and the event code points 97 and 98
    // spell the exercise text "ab".
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the path is handed back, so no lock or cached page of this connection is left
    // when the store opens the file.
    sqlite3_close(db);
}

} // namespace

// ---------------------------------------------------------------------------
// Opening and upgrading

TEST_F(HistoryTest, NewFileHasTheWholeSchemaAndReopeningWritesNothing)
{
    // The handle h comes open from the fixture and stays open here; a second connection reads what
    // its open created.
    auto objects = schema(path);
    // SQLite keeps the text of a CREATE statement as it was written, so the double spaces inside
    // these strings belong to the comparison. Where a literal ends and the next begins carries no
    // meaning. The entries stand in the order of their names, as schema() returns them: sessions,
    // then the sessions_ indexes, then settings.
    std::vector<std::string> want = {
        "table|compositions|CREATE TABLE compositions(  session_id INTEGER NOT NULL REFERENCES "
        "sessions(id) ON DELETE CASCADE,  seq INTEGER NOT NULL,  problem_seq INTEGER NOT NULL,  "
        "keys INTEGER NOT NULL,  deletions INTEGER NOT NULL,  miss_seq INTEGER, typed_keys TEXT, "
        "taken_back TEXT,  PRIMARY KEY (session_id, seq))",
        "table|events|CREATE TABLE events(  session_id INTEGER NOT NULL REFERENCES sessions(id) ON "
        "DELETE CASCADE,  seq INTEGER NOT NULL,  t_ms INTEGER NOT NULL,  problem_seq INTEGER NOT "
        "NULL,  pos INTEGER NOT NULL,  expected INTEGER NOT NULL,  actual INTEGER NOT NULL,  kind "
        "INTEGER NOT NULL,  correct INTEGER NOT NULL,  PRIMARY KEY (session_id, seq))",
        "table|goals|CREATE TABLE goals(  set_id TEXT PRIMARY KEY,  target_cpm REAL,  "
        "target_accuracy REAL,  updated_at TEXT NOT NULL)",
        "table|meta|CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "table|session_problems|CREATE TABLE session_problems(  session_id INTEGER NOT NULL "
        "REFERENCES sessions(id) ON DELETE CASCADE,  seq INTEGER NOT NULL,  problem_id TEXT NOT "
        "NULL,  text TEXT NOT NULL, reading TEXT, typed TEXT,  PRIMARY KEY (session_id, seq))",
        "table|sessions|CREATE TABLE sessions(  id INTEGER PRIMARY KEY,  started_at TEXT NOT NULL, "
        " "
        "set_id TEXT NOT NULL,  set_version TEXT NOT NULL,  genre TEXT NOT NULL,  practice TEXT "
        "NOT "
        "NULL,  judge TEXT NOT NULL,  input_method TEXT NOT NULL,  time_limit_ms INTEGER NOT NULL, "
        " "
        "elapsed_ms INTEGER NOT NULL,  correct_chars INTEGER NOT NULL,  attempts INTEGER NOT NULL, "
        " "
        "correct_attempts INTEGER NOT NULL,  misses INTEGER NOT NULL,  corrections INTEGER NOT "
        "NULL,  completed INTEGER NOT NULL,  platform TEXT NOT NULL,  app_version TEXT NOT NULL)",
        "index|sessions_condition|CREATE INDEX sessions_condition ON sessions  (set_id, practice, "
        "judge, input_method, time_limit_ms)",
        "index|sessions_condition_stats|CREATE INDEX sessions_condition_stats ON sessions  "
        "(set_id, practice, judge, input_method, time_limit_ms, started_at, genre,   elapsed_ms, "
        "correct_chars, attempts, correct_attempts)",
        "index|sessions_day|CREATE INDEX sessions_day ON sessions  (started_at, elapsed_ms)",
        "index|sessions_started|CREATE INDEX sessions_started ON sessions  (started_at)",
        "table|settings|CREATE TABLE settings(  key TEXT PRIMARY KEY,  value TEXT NOT NULL)",
    };
    /* The automatic primary-key indexes have no SQL text. */
    std::erase_if(objects, [](const std::string &r) {
        return r.find("sqlite_autoindex") != std::string::npos;
    });
    // A whole-list comparison fails on an extra table or index as much as on a missing or altered
    // one, so a change of the schema has to be entered in the list above.
    EXPECT_EQ(objects, want);
    EXPECT_EQ(Raw(path).rows("SELECT key, value FROM meta;"),
              std::vector<std::string>{"schema_version|2"});

    // The bytes are compared with no connection open, so nothing is still held in a page cache or
    // journal. h is set to null after each close, so a failing ASSERT further down cannot leave
    // the fixture with a pointer to a closed handle.
    tc_history_close(h);
    h = nullptr;
    std::string before = read_bytes(path);
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    tc_history_close(h);
    h = nullptr;
    EXPECT_EQ(read_bytes(path), before);
    // Opened again so the test ends as it began, with an open handle in the fixture.
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
}

// The same rows are dumped before and after the upgrading open. After that come the new columns,
// the version number, the added tables and a write into one of them, so an upgrade that merely
// changed the number would fail.
TEST(HistoryOpen, VersionOneGainsGoalsAndSettingsAndKeepsItsSessions)
{
    TempDir dir;
    std::string path = dir.file("v1.sqlite3");
    write_version1(path);
    // The exercise columns are named because version 2 adds reading and typed to that table;
    // SELECT * would differ after the upgrade. Sessions and events are read with SELECT *, so a
    // column added to either of those would be noticed.
    auto dump = [&] {
        Raw raw(path);
        auto rows = raw.rows("SELECT * FROM sessions;");
        for (auto &r : raw.rows("SELECT session_id, seq, problem_id, text FROM session_problems;"))
            rows.push_back(r);
        for (auto &r : raw.rows("SELECT * FROM events ORDER BY seq;"))
            rows.push_back(r);
        return rows;
    };
    auto before = dump();

    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    ASSERT_NE(h, nullptr);
    // Read through a new connection while h is open, so the comparison sees what the upgrade has
    // committed to the file.
    EXPECT_EQ(dump(), before);
    /* The older row gains the spelling columns empty: its text keeps its
     * meaning. */
    EXPECT_EQ(Raw(path).one("SELECT reading, typed FROM session_problems;"), "NULL|NULL");
    EXPECT_EQ(Raw(path).one("SELECT value FROM meta WHERE key = 'schema_version';"), "2");
    EXPECT_EQ(
        Raw(path).one("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('goals', 'settings');"),
        "2");
    uint64_t n = 0;
    EXPECT_EQ(tc_history_count(h, &n), TC_OK);
    EXPECT_EQ(n, 1u);
    // A write into a table the version 1 file did not have: the upgraded table is usable through
    // the same handle that made it.
    EXPECT_EQ(tc_history_set_setting(h, "language", "en"), TC_OK);
    tc_history_close(h);
    EXPECT_EQ(integrity(path), "ok");
}

/* A file of an older build has the schema without the history window's
 * indexes, or with the condition index that held no figures: opening it
 * gives it the current indexes and changes nothing else; the next open
 * writes nothing. */
TEST(HistoryOpen, VersionTwoFileWithoutTheWindowIndexesGainsThemOnce)
{
    // Each entry pairs the SQL that turns a current file into an older one with the names of the
    // sessions_ indexes left afterwards, in name order. The second build has
    // sessions_condition_started, which the list after the open no longer holds: the open has to
    // drop it as well as add the missing ones.
    const struct {
        const char *older; // turns a current file into the older build's
        std::vector<std::string> indexes;
    } builds[] = {
        {"DROP INDEX sessions_started; DROP INDEX sessions_condition_stats; "
         "DROP INDEX sessions_day;",
         {"sessions_condition"}},
        {"DROP INDEX sessions_condition_stats; DROP INDEX sessions_day; CREATE INDEX "
         "sessions_condition_started ON "
         "sessions (set_id, practice, judge, input_method, time_limit_ms, started_at, genre);",
         {"sessions_condition", "sessions_condition_started", "sessions_started"}},
        /* a build before the practice calendar */
        {"DROP INDEX sessions_day;",
         {"sessions_condition", "sessions_condition_stats", "sessions_started"}},
    };
    for (const auto &build : builds) {
        SCOPED_TRACE(build.older);
        TempDir dir;
        std::string path = dir.file("old.sqlite3");
        {
            // The rows are saved while the file is still a current one; the indexes are taken away
            // afterwards, so the open has to build the new indexes over existing sessions.
            tc_history *h = nullptr;
            ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
            save_typed(h, 30, 15000);
            save_typed(h, 40, 12000);
            tc_history_close(h);
        }
        ASSERT_EQ(Raw(path).exec(build.older), SQLITE_OK);
        // Sessions, events and the meta row are dumped without the schema: the indexes are meant
        // to change, the contents and the version number are not.
        auto dump = [&] {
            Raw raw(path);
            auto rows = raw.rows("SELECT * FROM sessions ORDER BY id;");
            for (auto &r : raw.rows("SELECT * FROM events ORDER BY session_id, seq;"))
                rows.push_back(r);
            for (auto &r : raw.rows("SELECT * FROM meta;"))
                rows.push_back(r);
            return rows;
        };
        const auto before = dump();
        // In LIKE the underscore stands for one arbitrary character, so the pattern asks for at
        // least one character after "sessions". That leaves out the table sessions itself, and the
        // automatic indexes, whose names begin with sqlite_.
        const std::string indexes = "SELECT name FROM sqlite_master WHERE name LIKE 'sessions_%' "
                                    "ORDER BY name;";
        // Checks the setup before the open: if the SQL above did not give the older state, the
        // later check could pass without an upgrade having taken place.
        ASSERT_EQ(Raw(path).rows(indexes), build.indexes);

        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        tc_history_close(h);
        EXPECT_EQ(Raw(path).rows(indexes),
                  (std::vector<std::string>{"sessions_condition", "sessions_condition_stats",
                                            "sessions_day", "sessions_started"}));
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(Raw(path).one("PRAGMA integrity_check;"), "ok");

        // The bytes are taken after the upgrading open, not before it. The second open finds the
        // four indexes present and has to leave the file as it is; rebuilding them at each start
        // would show here.
        const std::string bytes = read_bytes(path);
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        tc_history_close(h);
        EXPECT_EQ(read_bytes(path), bytes);
    }
}

// The file has the version 1 tables and differs from an upgradable one in the version text alone,
// so the refusal must come from that number and before an upgrade step writes.
TEST(HistoryOpen, NewerVersionIsRefusedAndTheFileStaysByteForByte)
{
    for (const char *version : {"3", "17"}) {
        SCOPED_TRACE(version);
        TempDir dir;
        std::string path = dir.file("newer.sqlite3");
        write_version1(path);
        // The table holds a single row, so no WHERE is needed. The result is not checked here: if
        // the update failed, the open below would succeed and the status check would report it.
        Raw(path).exec(std::string("UPDATE meta SET value = '") + version + "';");
        std::string before = read_bytes(path);

        tc_history *h = reinterpret_cast<tc_history *>(&dir); /* must be reset to none */
        EXPECT_EQ(tc_history_open(&h, path.c_str()), TC_ERR_DB_VERSION);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(read_bytes(path), before);
        // A rollback journal beside the file would mean that a write had been started, even if the
        // bytes came out the same.
        EXPECT_FALSE(fs::exists(path + "-journal"));
    }
}

// Version texts that give no number of 1 or more lead to creation, not to an upgrade from version
// 1, which would expect session tables that this file does not have.
TEST(HistoryOpen, VersionTextsBelowOneMakeANewHistory)
{
    /* A meta table alone whose entry reads as 0 or less: every table is
     * created, goals and settings included, and the file says 2. */
    for (const char *version : {"0", "", "abc", "-1"}) {
        SCOPED_TRACE(std::string("version '") + version + "'");
        TempDir dir;
        std::string path = dir.file("meta-only.sqlite3");
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string sql = std::string("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT "
                                      "NULL); INSERT INTO meta VALUES('schema_version', '") +
                          version + "');";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        // The id 1 shows that the session table is new and empty. The goal and the setting after
        // it write to the two tables that version 1 lacked.
        EXPECT_EQ(save_typed(h, 20, 12000), 1);
        tc_goal g{1, 100.0, 0, 0.0};
        EXPECT_EQ(tc_history_set_goal(h, "words", &g), TC_OK);
        EXPECT_EQ(tc_history_set_setting(h, "language", "en"), TC_OK);
        tc_history_close(h);
        // The 8 counted below are seven tables (compositions, events, goals, meta,
        // session_problems, sessions, settings) and the index sessions_condition. Automatic
        // primary-key indexes have no SQL text and are dropped by the IS NOT NULL test.
        Raw raw(path);
        /* The seven objects of version 2 and the compositions table; the
         * history window's indexes are counted apart. */
        EXPECT_EQ(raw.one("SELECT COUNT(*) FROM sqlite_master WHERE sql IS NOT NULL AND name NOT "
                          "IN ('sessions_started', 'sessions_condition_stats', 'sessions_day');"),
                  "8");
        EXPECT_EQ(raw.one("SELECT value FROM meta WHERE key = 'schema_version';"), "2");
    }
}

/* Tables without the meta table are not a history of ours: refused with
 * nothing written into the file. */
TEST(HistoryOpen, TablesWithoutMetaAreRefusedUntouched)
{
    TempDir dir;
    std::string path = dir.file("odd.sqlite3");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The result is a valid SQLite file with a table named like one of the history's own. What
    // makes it foreign is the lack of meta, so an open that went by the table names would go wrong
    // here.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE sessions(x); INSERT INTO sessions VALUES(42);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Taken after the close, so the comparison below covers the complete file, including header
    // fields that SQLite changes on a write.
    const std::string bytes = read_bytes(path);
    tc_history *h = nullptr;
    EXPECT_EQ(tc_history_open(&h, path.c_str()), TC_ERR_DATABASE);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(read_bytes(path), bytes);
    Raw raw(path);
    EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master ORDER BY name;"),
              (std::vector<std::string>{"sessions"}));
    EXPECT_EQ(raw.one("SELECT x FROM sessions;"), "42");
    EXPECT_EQ(raw.one("PRAGMA integrity_check;"), "ok");
}

// Four places where a history cannot be opened or made. Besides the status and the null handle,
// the checks at the end make sure that the text file, the folder and the missing parent are as
// they were.
TEST(HistoryOpen, BadPlacesFailWithoutHarm)
{
    TempDir dir;
    std::string junk = dir.file("junk.sqlite3");
    std::string junk_bytes = "this is a plain text file, not a database\n";
    // With 5000 bytes added the file is longer than SQLite's 100-byte header, so it is refused for
    // its contents and not for being too short.
    junk_bytes.append(5000, 'x');
    write_bytes(junk, junk_bytes);
    std::string folder = dir.file("folder.sqlite3");
    fs::create_directory(folder);

    struct Case {
        const char *name;
        std::string path;
    } cases[] = {
        {"not a database", junk},
        {"a folder", folder},
        {"missing parent folder", dir.file("no/such/folder/history.sqlite3")},
        {"below a regular file", junk + "/history.sqlite3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tc_history *h = nullptr;
        EXPECT_EQ(tc_history_open(&h, c.path.c_str()), TC_ERR_DATABASE);
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_EQ(read_bytes(junk), junk_bytes);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    // The missing parent folders are not created on the way to the failure, not even the first of
    // them.
    EXPECT_FALSE(fs::exists(dir.file("no")));
}

/* A history of a few sessions, written and closed, as bytes. */
std::string some_history_bytes(const TempDir &dir)
{
    // EXPECT is used here because ASSERT can stand only in functions without a return value. The
    // file is removed at the end, so callers get the bytes and a folder without it.
    const std::string path = dir.file("good.sqlite3");
    tc_history *h = nullptr;
    EXPECT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    for (int i = 0; i < 40; i++)
        save_typed(h, 200, 20000);
    tc_history_close(h);
    std::string bytes = read_bytes(path);
    fs::remove(path);
    return bytes;
}

/* Each kind of file SQLite cannot read as a history is set aside as a
 * damaged copy holding its bytes and a new history is started, the copy
 * named; tc_history_open alone refuses it with nothing written. The same
 * bytes again are kept once. A file that could not be moved aside stays. */
TEST(HistoryOpen, AnUnreadableFileIsSetAsideAndANewHistoryStarted)
{
    TempDir dir;
    const std::string good = some_history_bytes(dir);
    // The damaged variants need this size: the loop below writes up to byte 4095, and the half
    // that is kept must still be a file of several pages, at least 10000 bytes.
    ASSERT_GT(good.size(), 20000u);
    // Three variants of one good file. The header variant swaps two letters in the "SQLite" at its
    // start and keeps the length, so the remaining bytes still form a sound database.
    std::string bad_header = good, cut = good.substr(0, good.size() / 2), bad_schema = good;
    bad_header.replace(0, 6, "SQLtie");
    // Starts at 100 because the first 100 bytes are the file header. It stays valid, so the file
    // is taken for a database and the damage comes to light when the schema is read.
    for (size_t i = 100; i < 4096; i++) // the schema's page after the file header
        bad_schema[i] = char(0xA5);
    // Built and run on the spot, so the temporary database and its handle stay inside the lambda
    // and only the bytes come out.
    const std::string no_meta = [&] {
        const std::string p = dir.file("nometa.sqlite3");
        sqlite3 *db = nullptr;
        sqlite3_open(p.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE sessions(x); INSERT INTO sessions VALUES(1);", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
        std::string b = read_bytes(p);
        fs::remove(p);
        return b;
    }();
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"garbage", "this is not a database\n" + std::string(9000, 'x')},
        {"a bad header", bad_header},
        {"cut in half", cut},
        {"a damaged schema", bad_schema},
        {"tables without meta", no_meta},
    };
    const std::string path = dir.file("history.sqlite3");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, because a copy kept from the case before would take the name with
        // ".damaged", and the new copy would have to get another one.
        for (const auto &e : fs::directory_iterator(dir.path()))
            fs::remove(e.path());
        write_bytes(path, c.bytes);
        tc_history *h = nullptr;
        // The plain open comes first: it must leave the bytes alone, since the calls in the loop
        // below are the ones that set a file aside.
        EXPECT_EQ(tc_history_open(&h, path.c_str()), TC_ERR_DATABASE);
        EXPECT_EQ(read_bytes(path), c.bytes);

        // At the second start the bad bytes are put back at the path while the copy from the first
        // start still lies beside it. The copy's name must come out the same both times, so the
        // matching earlier copy is used again and no numbered one is made.
        for (int start = 0; start < 2; start++) { // the same bytes at two starts
            write_bytes(path, c.bytes);
            // Starts as "x" so the checks show that the call wrote to the buffer, with a name here
            // and with an empty string where nothing is set aside.
            char copy[512] = "x";
            ASSERT_EQ(tc_history_open_or_start_anew(&h, path.c_str(), copy, sizeof copy), TC_OK);
            EXPECT_EQ(std::string(copy), path + ".damaged");
            EXPECT_EQ(read_bytes(copy), c.bytes);
            // A value no correct result gives here: the new history is empty, so a count that left
            // n alone would be seen.
            uint64_t n = 9;
            EXPECT_EQ(tc_history_count(h, &n), TC_OK);
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(save_typed(h, 20, 12000), 1);
            tc_history_close(h);
            h = nullptr;
        }
        /* Now a good history: opened as it is, nothing set aside. */
        char copy[512] = "x";
        ASSERT_EQ(tc_history_open_or_start_anew(&h, path.c_str(), copy, sizeof copy), TC_OK);
        EXPECT_STREQ(copy, "");
        tc_history_close(h);
        // The folder's complete list, sorted because directory order is not fixed. Two names mean
        // one copy after two starts, and no journal or temporary file left over.
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"history.sqlite3", "history.sqlite3.damaged"}));
    }

    /* A read-only folder: the copy cannot be made, the file stays. */
    for (const auto &e : fs::directory_iterator(dir.path()))
        fs::remove(e.path());
    write_bytes(path, cases[0].bytes);
    // Without write permission on the folder no entry can be created, renamed or removed in it,
    // though the file can still be opened. This makes setting it aside fail, whatever the mode of
    // the file itself.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (access(dir.path().c_str(), W_OK) != 0) { // root writes anyway
        tc_history *h = nullptr;
        char copy[512] = "x";
        EXPECT_EQ(tc_history_open_or_start_anew(&h, path.c_str(), copy, sizeof copy), TC_ERR_FILE);
        EXPECT_EQ(h, nullptr);
        EXPECT_STREQ(copy, "");
        EXPECT_EQ(read_bytes(path), cases[0].bytes);
    }
    // Write permission is given back whether or not the block above ran, so the folder can be
    // emptied again.
    fs::permissions(dir.path(), fs::perms::owner_all);
}

/* A lock held elsewhere is busy, not damage: nothing is set aside. Places
 * that are not files at all are not damage either. */
TEST(HistoryOpen, ABusyFileOrABadPlaceIsNotSetAside)
{
    TempDir dir;
    const std::string path = dir.file("history.sqlite3");
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        save_typed(h, 20, 12000);
        tc_history_close(h);
    }
    const std::string bytes = read_bytes(path);
    // An exclusive transaction keeps other connections from reading as well as writing, so the
    // open cannot even look at the schema. It is held over the whole loop and given back before
    // the bytes are compared.
    Raw other(path);
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
    fs::create_directory(dir.file("folder.sqlite3"));
    // Three reasons for failing that say nothing about a file's contents: a lock, a folder at the
    // path, and a parent that does not exist. Each gives the database status, a null handle and an
    // empty copy name.
    for (const std::string &p : {path, dir.file("folder.sqlite3"), dir.file("no/such.sqlite3")}) {
        SCOPED_TRACE(p);
        tc_history *h = nullptr;
        char copy[512] = "x";
        EXPECT_EQ(tc_history_open_or_start_anew(&h, p.c_str(), copy, sizeof copy), TC_ERR_DATABASE);
        EXPECT_EQ(h, nullptr);
        EXPECT_STREQ(copy, "");
    }
    other.exec("ROLLBACK;");
    EXPECT_EQ(read_bytes(path), bytes);
    EXPECT_FALSE(fs::exists(path + ".damaged"));
}

/* A history locked elsewhere costs one busy wait at open, never two: the
 * tries of every wait are watched (no clock involved). When the lock stays,
 * the wait is ended after a few tries as its time running out would end
 * it, and the open gives up; a lock released during the wait is taken and
 * the history opens. */
TEST(HistoryOpen, ALockedHistoryCostsOneBusyWait)
{
    TempDir dir;
    const std::string path = dir.file("history.sqlite3");
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        save_typed(h, 20, 12000);
        tc_history_close(h);
    }
    // Static because the hook below is a lambda without captures and can reach its state in no
    // other way. It is set afresh for each case.
    static struct Watch {
        int waits = 0, tries = 0;
        int release_at = -1; /* the try at which the lock goes, -1: never */
        Raw *holder = nullptr;
    } watch;
    struct Case {
        const char *name;
        bool start_anew; /* tc_history_open_or_start_anew, else tc_history_open */
        int release_at;
        int status;
    } cases[] = {
        {"the lock stays", false, -1, TC_ERR_DATABASE},
        {"the lock stays, opened as the practice window does", true, -1, TC_ERR_DATABASE},
        {"the lock is released during the wait", false, 2, TC_OK},
        {"the lock is released, opened as the practice window does", true, 2, TC_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case has a lock holder of its own. watch.holder points
        // to it and is valid until the end of this round.
        Raw other(path);
        ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
        watch = Watch{0, 0, c.release_at, &other};
        // The argument counts the tries within one wait from 0, so a 0 marks the start of a new
        // wait. Returning true goes on waiting, false gives up. If the lock stays, tries 0 to 3
        // are made and the fourth ends the wait; with release_at 2 the third try rolls the holder
        // back and the waiting goes on until the lock is taken.
        tc::history_busy_hook = [](int tries) {
            watch.waits += tries == 0;
            watch.tries++;
            if (tries == watch.release_at)
                watch.holder->exec("ROLLBACK;");
            return watch.release_at >= 0 || tries < 3;
        };
        tc_history *h = nullptr;
        char copy[512] = "";
        const int st = c.start_anew
                           ? tc_history_open_or_start_anew(&h, path.c_str(), copy, sizeof copy)
                           : tc_history_open(&h, path.c_str());
        // Taken out before the save below, which would otherwise run through the hook, and before
        // the holder it points to goes away at the end of the round.
        tc::history_busy_hook = nullptr;
        EXPECT_EQ(st, c.status);
        // The rule of this test: a second wait would begin with another try 0 and make this 2. It
        // matters most for opening with a possible new start, which could otherwise wait once for
        // the open and again while deciding about damage.
        EXPECT_EQ(watch.waits, 1);
        // At least 3 tries when the lock goes at try 2, counting from 0, and at least 4 when the
        // hook gives up at try 3.
        EXPECT_GE(watch.tries, c.release_at >= 0 ? c.release_at + 1 : 4);
        if (st == TC_OK) {
            EXPECT_GT(save_typed(h, 20, 12000), 0) << "the open history is written";
        }
        tc_history_close(h);
        // In the cases where the hook has already rolled back there is no transaction left, and
        // this statement fails. Its result is ignored for that reason.
        other.exec("ROLLBACK;");
    }
}

// A lock taken by another program after the history was opened: each
// statement waits as long as the handle's busy wait allows (not at all at
// 0), then fails with the file untouched; the wait can be set back.
TEST(HistoryOpen, ALockTakenAfterTheOpenWaitsAsLongAsTheHandleAllows)
{
    TempDir dir;
    const std::string path = dir.file("history.sqlite3");
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    ASSERT_EQ(save_typed(h, 20, 12000), 1);
    // Static for the same reason as the state in the test before: the hook captures nothing.
    static int tries;
    tc::history_busy_hook = [](int t) {
        tries++;
        return t < 7; /* ends a 2 s wait after 8 tries (78 ms) */
    };
    Raw other(path);
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
    // A wait of 0 or less makes no try. The 30 ms wait ends by itself after 6 tries; the two
    // longest would go on, so the hook stops them at its eighth, with t = 7.
    const struct {
        int ms, tries; /* the wait set, the tries it makes (-1: the hook ends it) */
    } cases[] = {{0, 0}, {-5, 0}, {30, 6}, {TC_HISTORY_BUSY_WAIT_MS, -1}, {1 << 30, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ms);
        tries = 0;
        tc_history_set_busy_wait(h, c.ms);
        EXPECT_EQ(tc_history_set_setting(h, "k", "v"), TC_ERR_DATABASE);
        uint64_t n = 0;
        EXPECT_EQ(tc_history_count(h, &n), TC_ERR_DATABASE);
        // Twice the tries of one wait, because the setting and the count are two statements and
        // each waits for itself: 12 for the 30 ms wait, 16 where the hook ends it.
        EXPECT_EQ(tries, 2 * (c.tries >= 0 ? c.tries : 8));
    }
    tc::history_busy_hook = nullptr;
    other.exec("ROLLBACK;");
    // The call gives back the wait it replaces. The last one set was 1 << 30, yet
    // TC_HISTORY_BUSY_WAIT_MS is returned: longer waits are cut down to that value.
    EXPECT_EQ(tc_history_set_busy_wait(h, 0), TC_HISTORY_BUSY_WAIT_MS); /* the last one set */
    EXPECT_EQ(tc_history_set_busy_wait(h, 30), 0);
    EXPECT_EQ(tc_history_set_setting(h, "k", "v"), TC_OK);
    // The id 2 follows the one session saved before the lock; the refused statements left nothing
    // behind, and the handle works on with its new wait.
    EXPECT_EQ(save_typed(h, 20, 12000), 2);
    tc_history_close(h);
    EXPECT_EQ(tc_history_set_busy_wait(nullptr, 30), 0);
}

TEST(HistoryOpen, EmptyFileBecomesANewHistory)
{
    TempDir dir;
    std::string path = dir.file("empty.sqlite3");
    // SQLite takes a file of zero bytes for an empty database, so this is a new history and not a
    // damaged one, unlike the text file in the tests above.
    write_bytes(path, "");
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    EXPECT_EQ(save_typed(h, 20, 12000), 1);
    tc_history_close(h);
}

// The file's mode and the folder's both matter: SQLite needs to write the file and to create a
// journal beside it. The reads must work without the indexes that the open could not add, and the
// writes must fail with the file unchanged.
TEST(HistoryOpen, ReadOnlyFileStaysReadableAndRefusesSaves)
{
    TempDir dir;
    std::string path = dir.file("history.sqlite3");
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        save_typed(h, 30, 15000);
        tc_history_close(h);
    }
    /* As an older build left it: without the window's indexes, which a
     * read-only file cannot gain. */
    ASSERT_EQ(Raw(path).exec("DROP INDEX sessions_started; DROP INDEX sessions_condition_stats; "
                             "DROP INDEX sessions_day;"),
              SQLITE_OK);
    // The folder is opened to other users for reading and passing through, but not for writing:
    // the unprivileged user can reach the file and cannot put a journal next to it.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(path, fs::perms(0444));
    std::string before = read_bytes(path);

    // No gtest checks inside: the lambda adds up its failed conditions and returns the number,
    // with 100 for an open that failed. A negative result comes from the helper itself and means
    // that the user could not be switched.
    int failed = as_unprivileged([&] {
        int bad = 0;
        tc_history *h = nullptr;
        if (tc_history_open(&h, path.c_str()) != TC_OK)
            return 100;
        uint64_t n = 0;
        bad += tc_history_count(h, &n) != TC_OK || n != 1;
        tc_history_row *rows = nullptr;
        bad += tc_history_list(h, nullptr, 0, &rows, &n) != TC_OK || n != 1;
        tc_history_free(rows);
        tc_condition *conditions = nullptr;
        bad += tc_history_conditions(h, &conditions, &n) != TC_OK || n != 1;
        tc_history_free(conditions);
        /* the calendar reads the table itself when the index is missing */
        int64_t day_ms = 0;
        const int64_t day = tc_local_day(Info().started_unix);
        // The expected 15000 is the elapsed time of the one session saved above, looked up under
        // the local day of the default start time.
        bad += tc_history_day_totals(h, day, 1, &day_ms) != TC_OK || day_ms != 15000;
        /* the analyses read the events: the file cannot gain day totals */
        tc_weak_report weak{};
        bad += tc_weak_analyze(h, nullptr, 0, 0, &weak) != TC_OK || weak.attempts == 0;
        tc_weak_report_free(&weak);
        tc_speed_report speed{};
        bad += tc_speed_analyze(h, nullptr, nullptr, 0, 0, nullptr, &speed) != TC_OK ||
               speed.attempts == 0;
        tc_speed_report_free(&speed);
        Typing t;
        type_correct(t, 10, 11000);
        const Info defaults;
        tc_save_info si = defaults.get();
        int64_t id = -1;
        // A refused save must leave the id as it was, at -1, so a caller cannot take it for a
        // stored session.
        bad += tc_history_save(h, &si, t.get(), &id) != TC_ERR_DATABASE || id != -1;
        bad += tc_history_set_setting(h, "language", "en") != TC_ERR_DATABASE;
        bad += tc_history_count(h, &n) != TC_OK || n != 1;
        tc_history_close(h);
        return bad;
    });
    if (failed < 0)
        GTEST_SKIP() << "running as root and cannot switch to an unprivileged user; root ignores "
                        "file modes, so a read-only file cannot be made here";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(read_bytes(path), before);
}

// Null arguments are refused, and an allocation failure gives a status of its own, sets the handle
// to null and leaves no file at the path.
TEST(HistoryOpen, ArgumentsAndMemory)
{
    TempDir dir;
    std::string path = dir.file("history.sqlite3");
    tc_history *h = nullptr;
    EXPECT_EQ(tc_history_open(nullptr, path.c_str()), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_open(&h, nullptr), TC_ERR_ARGUMENT);

    tc::mem_fail_after(1);
    h = reinterpret_cast<tc_history *>(&dir);
    EXPECT_EQ(tc_history_open(&h, path.c_str()), TC_ERR_MEMORY);
    // Switched off before the checks, so an allocation made later in this process does not fail
    // too.
    tc::mem_fail_after(0);
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(fs::exists(path));
    tc_history_close(nullptr);
}

// ---------------------------------------------------------------------------
// Recording

TEST_F(HistoryTest, SaveStoresSummaryExercisesAndEventsExactly)
{
    // The argument 1 picks the judge stored as "free"; the other tests' 0 is stored as "strict".
    Typing t(1);
    // Makes six events: a wrong x, a correct b, two deletions from the back, and a and b again.
    // The last two were typed in one call and share the time 1500.
    t.problem("ab").type("x", 0).type("b", 400).backspace(800).backspace(1100).type("ab", 1500);
    t.problem("日本").type("日", 2500).type("本", 3000).finish(10500);
    Info info;
    info.genre = "Basic words";
    info.practice = "weak";
    info.input_method = "kana";
    int64_t id = save(h, t, info);
    EXPECT_EQ(id, 1);

    Raw raw(path);
    // Read from the time limit on: 0 for no limit, 10500 ms elapsed, 4 correct characters, 5
    // attempts with 4 correct, 1 miss, 2 corrections, 2 exercises completed. The two corrections
    // are the two backspaces.
    EXPECT_EQ(
        raw.rows("SELECT * FROM sessions;"),
        std::vector<std::string>{"1|2024-05-01T09:30:00Z|words|0123456789abcdef|Basic "
                                 "words|weak|free|kana|0|10500|4|5|4|1|2|2|linux-x86_64|1.2.0"});
    // Room for 16 hex digits and the ending zero. The length given to tc_problem_id is in bytes,
    // so the two Japanese characters count as 6.
    char hex_ab[17], hex_jp[17];
    tc_problem_id_hex(tc_problem_id("ab", 2), hex_ab);
    tc_problem_id_hex(tc_problem_id("日本", 6), hex_jp);
    EXPECT_EQ(raw.rows("SELECT * FROM session_problems ORDER BY seq;"),
              (std::vector<std::string>{std::string("1|0|") + hex_ab + "|ab|NULL|NULL",
                                        std::string("1|1|") + hex_jp + "|日本|NULL|NULL"}));
    // Characters are stored as code points: 97 is 'a', 120 is 'x', 26085 is 日. The two rows with
    // kind 1 are the deletions. They go backwards, position 1 and then 0, hold the character
    // removed as the actual one (98, then 120) and count as not correct.
    EXPECT_EQ(raw.rows("SELECT * FROM events ORDER BY seq;"), (std::vector<std::string>{
                                                                  "1|0|0|0|0|97|120|0|0",
                                                                  "1|1|400|0|1|98|98|0|1",
                                                                  "1|2|800|0|1|98|98|1|0",
                                                                  "1|3|1100|0|0|97|120|1|0",
                                                                  "1|4|1500|0|0|97|97|0|1",
                                                                  "1|5|1500|0|1|98|98|0|1",
                                                                  "1|6|2500|1|0|26085|26085|0|1",
                                                                  "1|7|3000|1|1|26412|26412|0|1",
                                                              }));
    /* The stored events are the engine's records, one to one. */
    size_t n = 0;
    // The pointer and the count come from the session itself. Event 3 is the second backspace, and
    // its actual character is the x it took away.
    const tc_event *ev = tc_session_events(t.get(), &n);
    ASSERT_EQ(n, 8u);
    EXPECT_EQ(ev[3].actual, 'x');
    EXPECT_EQ(integrity(path), "ok");
}

// Two sessions at the edges: one with absent texts and a time no calendar can show, one with a
// start at 0 and no elapsed time. The first must be stored with empty texts, the second with the
// first second of 1970.
TEST_F(HistoryTest, SaveMapsModesAbsentTextsAndTimes)
{
    Typing strict(0, 60000);
    type_correct(strict, 5, 2000);
    Info info;
    info.genre = info.practice = info.input_method = info.platform = info.app_version = nullptr;
    info.started_unix = INT64_MAX; /* no calendar time */
    // Shows the padding: the version is stored as 16 hex digits, so 0xff becomes 00000000000000ff.
    info.set_version = 0xff;
    int64_t a = save(h, strict, info);

    Typing one(1);
    // One attempt is enough for a save, even with an elapsed time of 0. What is refused as empty
    // is a session without typing, as the next test shows.
    one.problem("abc").type("a", 0).finish(0); /* one attempt, no time elapsed */
    info = Info();
    info.started_unix = 0;
    int64_t b = save(h, one, info);
    EXPECT_EQ(b, a + 1);

    EXPECT_EQ(
        Raw(path).rows(
            "SELECT started_at, set_version, genre, practice, judge, input_method, "
            "time_limit_ms, elapsed_ms, platform, app_version FROM sessions ORDER BY id;"),
        (std::vector<std::string>{"|00000000000000ff|||strict||60000|2000||",
                                  "1970-01-01T00:00:00Z|0123456789abcdef|Words|free|free||0|0|"
                                  "linux-x86_64|1.2.0"}));
}

// The refusals are tried one at a time against otherwise valid arguments, then the same arguments
// are saved successfully, so a refusal cannot have come from the session or the info used.
TEST_F(HistoryTest, SaveRefusesBadArgumentsAndEmptySessions)
{
    // An exercise was shown and 20 seconds passed, but no key was typed: the time alone does not
    // make a session worth keeping.
    Typing nothing;
    nothing.problem("abc").finish(20000);
    Typing some;
    type_correct(some, 3, 11000);
    const Info defaults;
    tc_save_info si = defaults.get();
    tc_save_info no_set = si;
    no_set.set_id = nullptr;
    // Stays 99 through all five refusals. The value is compared after the last of them, so a write
    // by an earlier one would be seen too.
    int64_t id = 99;

    EXPECT_EQ(tc_history_save(nullptr, &si, some.get(), &id), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_save(h, nullptr, some.get(), &id), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_save(h, &si, nullptr, &id), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_save(h, &no_set, some.get(), &id), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_save(h, &si, nothing.get(), &id), TC_ERR_EMPTY);
    EXPECT_EQ(id, 99);
    EXPECT_EQ(Raw(path).one("SELECT COUNT(*) FROM sessions;"), "0");
    EXPECT_EQ(tc_history_save(h, &si, some.get(), nullptr), TC_OK); /* id place is optional */
    uint64_t n = 0;
    EXPECT_EQ(tc_history_count(h, &n), TC_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(tc_history_count(nullptr, &n), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_count(h, nullptr), TC_ERR_ARGUMENT);
}

// ---------------------------------------------------------------------------
// Faults while recording: the earlier sessions always survive intact.

namespace
{

/* Everything stored for the sessions of the fixture's first saves. */
std::vector<std::string> dump_all(const std::string &path)
{
    // Compositions are not part of the dump; the tests that use it save sessions without them. One
    // connection reads the three tables, each in its key order, so two dumps can be compared as
    // lists.
    Raw raw(path);
    auto rows = raw.rows("SELECT * FROM sessions ORDER BY id;");
    for (auto &r : raw.rows("SELECT * FROM session_problems ORDER BY session_id, seq;"))
        rows.push_back(r);
    for (auto &r : raw.rows("SELECT * FROM events ORDER BY session_id, seq;"))
        rows.push_back(r);
    return rows;
}

/* A long session: `chars` correct characters in exercises of ten. */
void long_session(Typing &t, uint32_t chars)
{
    // 180 ms a character: 3000 characters take 540000 ms and make 300 exercises, 6000 take 1080000
    // ms and make 600. The tests below build their row numbers on this.
    type_correct(t, chars, chars * 180);
}

} // namespace

// The save is made to fail at its events, its exercises, its summary row and for want of room.
// After each failure the file must hold the two earlier sessions and nothing else, and the
// connection must be out of its transaction.
TEST_F(HistoryTest, FailureInTheMiddleOfASaveLeavesNoPartialSession)
{
    save_typed(h, 40, 20000);
    save_typed(h, 25, 15000);
    const auto before = dump_all(path);
    Typing big;
    long_session(big, 3000);

    // The session has events 0 to 2999 and exercises 0 to 299, so 1500 and 150 fall in the middle,
    // with many rows already inserted. RAISE(ABORT) undoes the failing statement and leaves the
    // transaction open, so the earlier rows go away only if the save itself rolls back.
    struct Case {
        const char *name;
        const char *setup;
        const char *undo;
    } cases[] = {
        {"an event row is refused",
         "CREATE TRIGGER fail BEFORE INSERT ON events WHEN NEW.seq = 1500 BEGIN SELECT "
         "RAISE(ABORT, 'refused'); END;",
         "DROP TRIGGER fail;"},
        {"an exercise row is refused",
         "CREATE TRIGGER fail BEFORE INSERT ON session_problems WHEN NEW.seq = 150 BEGIN SELECT "
         "RAISE(ABORT, 'refused'); END;",
         "DROP TRIGGER fail;"},
        {"the summary row is refused",
         "CREATE TRIGGER fail BEFORE INSERT ON sessions BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         "DROP TRIGGER fail;"},
        {"the events do not fit in the file", nullptr, "PRAGMA max_page_count = 1000000;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The failure is set up on the store's own connection, because the page limit holds for
        // one connection and not for the file.
        sqlite3 *db = tc_history_db(h);
        if (c.setup)
            ASSERT_EQ(sqlite3_exec(db, c.setup, nullptr, nullptr, nullptr), SQLITE_OK);
        else {
            // Leaves room for 8 more pages, far too few for 3000 events, so the database is full
            // partway through. The undo raises the limit again for the next save.
            int64_t pages = std::stoll(Raw::rows_of(db, "PRAGMA page_count;")[0]);
            Raw::rows_of(db, "PRAGMA max_page_count = " + std::to_string(pages + 8) + ";");
        }
        const Info defaults;
        tc_save_info si = defaults.get();
        int64_t id = -1;
        EXPECT_EQ(tc_history_save(h, &si, big.get(), &id), TC_ERR_DATABASE);
        EXPECT_EQ(id, -1);
        // SQLite is in autocommit mode when no transaction is open. If one stayed open here, the
        // undo statement would become part of it and the locks would be kept.
        EXPECT_TRUE(sqlite3_get_autocommit(db)) << "transaction left open";
        // Undone before the dump, so that neither the trigger nor the page limit is still there in
        // the next case or in the final save.
        ASSERT_EQ(sqlite3_exec(db, c.undo, nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(dump_all(path), before);
        EXPECT_EQ(integrity(path), "ok");
    }
    /* The store still works, and the failed attempts left no gap behind. */
    EXPECT_EQ(save(h, big), 3);
    // Sequence numbers 0 to 2999 without a gap: the count is one more than the largest.
    EXPECT_EQ(Raw(path).one("SELECT COUNT(*), MAX(seq) FROM events WHERE session_id = 3;"),
              "3000|2999");
}

namespace
{

/* A file-system layer that kills the process right after its n-th write,
 * sync, truncate or delete, so a save can be cut off at any point of its disk
 * traffic, commit included. Installed only in forked children. */
struct KillFile {
    // Must stay the first member: SQLite knows the file as a sqlite3_file, and the functions below
    // cast that pointer back to the whole struct.
    sqlite3_file base;
    // Points into the same block of memory, right behind this struct, where the real layer keeps
    // its own file object.
    sqlite3_file *real;
};

// The layer that does the real work. The two numbers below are shared by all files opened through
// the killing layer, so writes to the database and to its journal count in one sequence.
sqlite3_vfs *g_real_vfs = nullptr;
// With 0 nothing is killed, because the count is already 1 at the first comparison. The measuring
// run uses this.
long g_kill_at = 0;
long g_io_count = 0;

/* Counts an operation once it has been done; the process dies right after
 * the chosen one, with its effect handed to the kernel. */
int io_point(int rc)
{
    // SIGKILL cannot be caught, so no rollback, close or exit handler runs in the child. What was
    // written before it is with the kernel and remains in the file, as after a crash of the
    // program.
    if (++g_io_count == g_kill_at)
        kill(getpid(), SIGKILL);
    return rc;
}

sqlite3_file *real_of(sqlite3_file *f)
{
    return reinterpret_cast<KillFile *>(f)->real;
}

// Closing, reading, locking and asking for sizes are passed on without being counted: they leave
// nothing new on the disk, so a kill there would give the same file as one at the counted
// operation before.
int k_close(sqlite3_file *f)
{
    return real_of(f)->pMethods->xClose(real_of(f));
}
int k_read(sqlite3_file *f, void *b, int n, sqlite3_int64 o)
{
    return real_of(f)->pMethods->xRead(real_of(f), b, n, o);
}
// The real write runs first, as the argument, and is counted afterwards. A kill at point n
// therefore leaves n operations done, not n - 1.
int k_write(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    return io_point(real_of(f)->pMethods->xWrite(real_of(f), b, n, o));
}
int k_truncate(sqlite3_file *f, sqlite3_int64 size)
{
    return io_point(real_of(f)->pMethods->xTruncate(real_of(f), size));
}
int k_sync(sqlite3_file *f, int flags)
{
    return io_point(real_of(f)->pMethods->xSync(real_of(f), flags));
}
int k_size(sqlite3_file *f, sqlite3_int64 *size)
{
    return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int k_lock(sqlite3_file *f, int l)
{
    return real_of(f)->pMethods->xLock(real_of(f), l);
}
int k_unlock(sqlite3_file *f, int l)
{
    return real_of(f)->pMethods->xUnlock(real_of(f), l);
}
int k_reserved(sqlite3_file *f, int *out)
{
    return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int k_control(sqlite3_file *f, int op, void *arg)
{
    return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int k_sector(sqlite3_file *f)
{
    return real_of(f)->pMethods->xSectorSize(real_of(f));
}
int k_device(sqlite3_file *f)
{
    return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
}

// With version 1 SQLite uses the methods up to the device characteristics and does not look at the
// shared-memory and mapping entries, which can stay null. A higher version here would need real
// functions in those places.
const sqlite3_io_methods kKillMethods = {1,         k_close,  k_read,   k_write,  k_truncate,
                                         k_sync,    k_size,   k_lock,   k_unlock, k_reserved,
                                         k_control, k_sector, k_device, nullptr,  nullptr,
                                         nullptr,   nullptr,  nullptr,  nullptr};

int k_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out_flags)
{
    auto *kf = reinterpret_cast<KillFile *>(f);
    // The space behind the struct exists because the layer's szOsFile asks for both sizes
    // together.
    kf->real = reinterpret_cast<sqlite3_file *>(kf + 1);
    int rc = g_real_vfs->xOpen(g_real_vfs, name, kf->real, flags, out_flags);
    // SQLite calls xClose on a file whose method table is set, even after a failed open. Leaving
    // it null then keeps k_close away from a real file that was not opened.
    kf->base.pMethods = rc == SQLITE_OK ? &kKillMethods : nullptr;
    return rc;
}
// Counted because in this journal mode deleting the journal is what commits: killed before it the
// session is rolled back at the next open, killed after it the session stays.
int k_delete(sqlite3_vfs *, const char *name, int sync)
{
    return io_point(g_real_vfs->xDelete(g_real_vfs, name, sync));
}

// Global because SQLite keeps the pointer it is given at registration and does not copy the
// struct.
sqlite3_vfs g_kill_vfs;

void install_kill_vfs()
{
    // The default has to be looked up before the new layer is registered, or the layer would find
    // itself. The struct is then copied, so functions that are not replaced go on working with the
    // real layer's data.
    g_real_vfs = sqlite3_vfs_find(nullptr);
    g_kill_vfs = *g_real_vfs;
    // Hides the methods that came with the third version of the struct; what the copy holds there
    // is not used.
    g_kill_vfs.iVersion = 2;
    g_kill_vfs.zName = "kill-at";
    g_kill_vfs.szOsFile = static_cast<int>(sizeof(KillFile)) + g_real_vfs->szOsFile;
    g_kill_vfs.xOpen = k_open;
    g_kill_vfs.xDelete = k_delete;
    g_kill_vfs.pNext = nullptr;
    // Registered as the default, so tc_history_open goes through it without naming a layer. This
    // changes the whole process, which is why it happens in a forked child.
    sqlite3_vfs_register(&g_kill_vfs, 1);
}

/* In a child: opens `path` through the killing layer and saves `t` (with
 * a tiny page cache when asked, so pages spill before the commit). Returns
 * the I/O points the save went through, through `pipe_fd`. */
[[noreturn]] void save_in_child(const std::string &path, const Typing &t, long kill_at,
                                bool tiny_cache, int pipe_fd)
{
    // Comes before the open, because a connection keeps the layer it was opened with.
    install_kill_vfs();
    tc_history *h = nullptr;
    if (tc_history_open(&h, path.c_str()) != TC_OK)
        _exit(3);
    if (tiny_cache)
        sqlite3_exec(tc_history_db(h), "PRAGMA cache_size = 8;", nullptr, nullptr, nullptr);
    // Set to zero after the open and the cache setting, so that point 1 is the first disk
    // operation of the save and both runs count from the same place.
    g_io_count = 0;
    g_kill_at = kill_at;
    const Info defaults;
    tc_save_info si = defaults.get();
    int rc = tc_history_save(h, &si, t.get(), nullptr);
    // Read before the close, so operations made while closing are not added to the save's number.
    long points = g_io_count;
    tc_history_close(h);
    if (pipe_fd >= 0 && write(pipe_fd, &points, sizeof points) != sizeof points)
        _exit(4);
    // _exit and not exit: the child carries copies of the parent's buffers and exit handlers,
    // which must not run twice. The codes tell the steps apart: 3 for the open, 4 for the pipe, 5
    // for the save.
    _exit(rc == TC_OK ? 0 : 5);
}

} // namespace

// A first child saves without being killed and reports how many disk operations that took. Further
// children then repeat the same save on a fresh copy of the same file, each killed at a chosen
// operation, and the parent opens what is left.
TEST(HistoryCrash, KilledWhileSavingLeavesTheSessionWhollyThereOrWhollyAbsent)
{
    TempDir dir;
    std::string base = dir.file("base.sqlite3");
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, base.c_str()), TC_OK);
        save_typed(h, 40, 20000);
        save_typed(h, 30, 12000);
        tc_history_close(h);
    }
    const auto before = dump_all(base);
    Typing big;
    // 6000 characters make 6000 events and 600 exercises, enough for pages to be written out
    // before the commit when the cache holds 8 pages.
    long_session(big, 6000);

    for (bool tiny_cache : {false, true}) {
        SCOPED_TRACE(tiny_cache ? "pages spill before the commit" : "pages stay in the cache");
        std::string path = dir.file("crash.sqlite3");
        fs::copy_file(base, path, fs::copy_options::overwrite_existing);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0)
            save_in_child(path, big, 0, tiny_cache, fds[1]);
        // The parent's writing end has to be closed, or the read below would wait for ever if the
        // child ended without sending its number.
        close(fds[1]);
        long total = 0;
        ASSERT_EQ(read(fds[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The last points below start at total - 4, which has to be 1 or more; a point of 0 would
        // not kill the child.
        ASSERT_GT(total, 4);

        /* The first points, points spread over the save, and the last ones
         * around the commit (the last is the journal's removal). */
        std::vector<long> points = {1, 2, 3};
        // With a total of 80 these are 10, 20 and so on to 70. A point that appears twice in the
        // list is merely run twice.
        for (int i = 1; i < 8; i++)
            points.push_back(total * i / 8);
        for (long k = total - 4; k <= total; k++)
            points.push_back(k);
        // Counts the outcomes over all points of this mode. The single check accepts both
        // outcomes; the sums at the end make sure that both occurred.
        int present = 0, absent = 0;
        for (long k : points) {
            SCOPED_TRACE("killed at I/O point " + std::to_string(k) + " of " +
                         std::to_string(total));
            // A journal left by the previous kill belongs to the previous file. If it stayed,
            // SQLite would take it for the journal of the fresh copy and play its old pages back
            // into it.
            fs::remove(path + "-journal");
            fs::copy_file(base, path, fs::copy_options::overwrite_existing);
            pid = fork();
            if (pid == 0)
                save_in_child(path, big, k, tiny_cache, -1);
            waitpid(pid, &status, 0);
            // Also shows that the save came as far as point k: the child would have ended with an
            // exit code if the run had fewer operations than the measured one.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

            // This open does the recovery: if a journal is left from an unfinished commit, SQLite
            // rolls the file back when it is first read. The raw connection further down then sees
            // the recovered file.
            tc_history *h = nullptr;
            ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
            uint64_t n = 0;
            ASSERT_EQ(tc_history_count(h, &n), TC_OK);
            tc_history_close(h);
            // Two sessions were there before, so 3 means that the killed save had committed and 2
            // that it had not.
            ASSERT_TRUE(n == 2 || n == 3) << n;
            Raw raw(path);
            // A session that is present must be complete, with its 6000 events and 600 exercises.
            // It is then deleted, so that the dump below can be compared with the earlier state in
            // both outcomes.
            if (n == 3) {
                present++;
                EXPECT_EQ(raw.one("SELECT COUNT(*) FROM events WHERE session_id = 3;"), "6000");
                EXPECT_EQ(raw.one("SELECT COUNT(*) FROM session_problems WHERE session_id = 3;"),
                          "600");
                /* Removing it cascades to its rows, leaving the earlier ones. */
                raw.exec("PRAGMA foreign_keys = ON; DELETE FROM sessions WHERE id = 3;");
            } else
                absent++;
            EXPECT_EQ(raw.one("PRAGMA integrity_check;"), "ok");
            EXPECT_EQ(dump_all(path), before);
        }
        /* Both sides of the commit point were hit. */
        EXPECT_GT(absent, 0);
        EXPECT_GT(present, 0);
    }
}

namespace
{

/* Another connection that holds a lock until released. */
class LockHolder
{
  public:
    // The lock is taken by the statement passed in: IMMEDIATE stops other writers, EXCLUSIVE stops
    // readers too, and a BEGIN with a SELECT holds the lock of a reader. EXPECT is used because
    // ASSERT cannot stand in a constructor.
    LockHolder(const std::string &path, const char *begin) : raw_(path)
    {
        EXPECT_EQ(raw_.exec(begin), SQLITE_OK);
    }
    ~LockHolder() { release(); }
    // Can be called more than once: with no transaction open it does nothing, so a release by hand
    // followed by the destructor is fine.
    void release()
    {
        if (!sqlite3_get_autocommit(raw_.db()))
            raw_.exec("ROLLBACK;");
    }

  private:
    Raw raw_;
};

} // namespace

namespace
{

/* The default file-system layer with a sleep that reports its first call:
 * SQLite's busy timeout sleeps through the connection's layer while it waits
 * for a lock, so a lock can be released exactly when a waiter is seen. */
struct WaitSignal {
    // Guards the two flags below, which the saving thread sets and the thread holding the lock
    // waits for.
    std::mutex m;
    std::condition_variable cv;
    bool waiting = false;
    // Set when the save has returned. Without it the other thread would wait for ever if the save
    // gave up without sleeping once, and the join would hang.
    bool done = false;
};
// Points to a local of the test, so the handle opened on this layer has to be closed before that
// local ends.
WaitSignal *g_wait = nullptr;
sqlite3_vfs *g_plain_vfs = nullptr;
sqlite3_vfs g_wait_vfs;

// Reports the waiting first and then sleeps as the plain layer would. The mutex is let go before
// the notification, so the woken thread can take it at once.
int w_sleep(sqlite3_vfs *, int us)
{
    {
        std::lock_guard<std::mutex> g(g_wait->m);
        g_wait->waiting = true;
    }
    g_wait->cv.notify_all();
    return g_plain_vfs->xSleep(g_plain_vfs, us);
}

} // namespace

// A writer holds the lock until the save is seen sleeping for it, so the test shows a wait that
// succeeds without depending on how fast either thread runs.
TEST_F(HistoryTest, ShortLockIsWaitedForAndTheSaveSucceeds)
{
    save_typed(h, 40, 20000);
    Typing t;
    long_session(t, 500);

    /* Another connection takes the write lock before the store is reopened
     * on the signalling layer. */
    Raw other(path);
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE; INSERT INTO settings VALUES('other', 'copy');"),
              SQLITE_OK);
    // Lives in this function while g_wait points to it. The struct, the layer and the reopened
    // handle are set up in this order, so no sleep can come before its target exists.
    WaitSignal signal;
    g_wait = &signal;
    g_plain_vfs = sqlite3_vfs_find(nullptr);
    g_wait_vfs = *g_plain_vfs;
    g_wait_vfs.zName = "signal-wait";
    g_wait_vfs.xSleep = w_sleep;
    g_wait_vfs.pNext = nullptr;
    // Made the default so that reopen() picks it up. It is taken out again right after, and
    // connections opened later use the plain layer.
    ASSERT_EQ(sqlite3_vfs_register(&g_wait_vfs, 1), SQLITE_OK);
    reopen();
    sqlite3_vfs_unregister(&g_wait_vfs); /* the open handle keeps using it */

    /* The lock is released once the save waits for it (or has given up). */
    std::thread holder([&] {
        // Waits for either flag, then commits with the mutex released, since w_sleep needs that
        // mutex to report.
        std::unique_lock<std::mutex> g(signal.m);
        signal.cv.wait(g, [&] { return signal.waiting || signal.done; });
        g.unlock();
        EXPECT_EQ(other.exec("COMMIT;"), SQLITE_OK);
    });
    const Info defaults;
    tc_save_info si = defaults.get();
    int64_t id = 0;
    int rc = tc_history_save(h, &si, t.get(), &id);
    {
        std::lock_guard<std::mutex> g(signal.m);
        signal.done = true;
    }
    signal.cv.notify_all();
    holder.join();
    EXPECT_TRUE(signal.waiting) << "the save never waited for the lock";
    EXPECT_EQ(rc, TC_OK);
    EXPECT_EQ(id, 2);
    // Both sides are in the file: the 500 events of the save that waited, and the row the other
    // connection committed to end the waiting.
    EXPECT_EQ(Raw(path).one("SELECT COUNT(*) FROM events WHERE session_id = 2;"), "500");
    EXPECT_EQ(Raw(path).one("SELECT value FROM settings WHERE key = 'other';"), "copy");
    tc_history_close(h); /* before the signal goes out of scope */
    h = nullptr;
}

// Two locks that stop a save at different places: a writer stops it at its first insert, a reader
// at the commit, when its rows have already been inserted. After both the file must be as before,
// and the same session must then save normally.
TEST_F(HistoryTest, LockHeldPastTheTimeoutFailsTheSaveWithNothingPartial)
{
    save_typed(h, 40, 20000);
    const auto before = dump_all(path);
    Typing t;
    long_session(t, 500);
    const Info defaults;
    tc_save_info si = defaults.get();

    {
        /* A writer holds the file through the whole 2 s timeout: the first
         * insert gives up. */
        LockHolder writer(path, "BEGIN IMMEDIATE;");
        EXPECT_EQ(tc_history_save(h, &si, t.get(), nullptr), TC_ERR_DATABASE);
        // The failed save must not leave its transaction open, or the next attempt would begin
        // inside the old one.
        EXPECT_TRUE(sqlite3_get_autocommit(tc_history_db(h)));
    }
    {
        /* A reader keeps the file from being committed to: the rows are
         * inserted, the commit gives up and everything is rolled back. The
         * timeout is shortened here to keep the test quick. */
        LockHolder reader(path, "BEGIN; SELECT COUNT(*) FROM sessions;");
        // In rollback-journal mode a writer can insert while others read, but needs them gone to
        // write the file at the commit. The shorter timeout applies to this handle's connection
        // and stays for the rest of the test.
        sqlite3_busy_timeout(tc_history_db(h), 100);
        EXPECT_EQ(tc_history_save(h, &si, t.get(), nullptr), TC_ERR_DATABASE);
        EXPECT_TRUE(sqlite3_get_autocommit(tc_history_db(h)));
    }
    EXPECT_EQ(dump_all(path), before);
    EXPECT_EQ(integrity(path), "ok");
    // The id 2 comes next after the first session: the rows that were inserted and rolled back
    // used up no number.
    EXPECT_EQ(save(h, t), 2);
}

// Results are filled with other values before each call, so the checks tell a cleared result from
// one that was left alone.
TEST_F(HistoryTest, LockedDatabaseFailsEveryReadWithClearedResults)
{
    int64_t id = save_typed(h, 40, 20000);
    tc_goal g{1, 100.0, 1, 95.0};
    ASSERT_EQ(tc_history_set_goal(h, "words", &g), TC_OK);
    // With no waiting each statement below fails at once; the lock is held to the end of the test.
    sqlite3_busy_timeout(tc_history_db(h), 0);
    LockHolder writer(path, "BEGIN EXCLUSIVE;");

    // Filled with 0x55 bytes, so a field that the failing call did not clear would not read as 0.
    tc_past_comparison cmp;
    std::memset(&cmp, 0x55, sizeof cmp);
    EXPECT_EQ(tc_history_compare_with_past(h, id, &cmp), TC_ERR_DATABASE);
    EXPECT_EQ(cmp.comparable, 0);
    EXPECT_EQ(cmp.best_cpm, 0.0);
    tc_goal got{1, 1.0, 1, 1.0};
    EXPECT_EQ(tc_history_get_goal(h, "words", &got), TC_ERR_DATABASE);
    EXPECT_EQ(got.has_cpm, 0);
    EXPECT_EQ(got.target_accuracy, 0.0);
    uint64_t n = 77;
    EXPECT_EQ(tc_history_count(h, &n), TC_ERR_DATABASE);
    char buf[8] = "zzzzzzz";
    EXPECT_EQ(tc_history_get_setting(h, "language", "auto", buf, sizeof buf), TC_ERR_DATABASE);
    EXPECT_STREQ(buf, "auto"); /* the default, as when the key is missing */
    EXPECT_EQ(tc_history_set_setting(h, "language", "en"), TC_ERR_DATABASE);
    EXPECT_EQ(tc_history_set_goal(h, "words", &g), TC_ERR_DATABASE);
}

// The tables are dropped through the store's own connection, so statements on them cannot be
// prepared. This differs from a lock, where they can be prepared and fail when run: for a setting
// the buffer is left as it was here, and gets the default there.
TEST_F(HistoryTest, StatementsThatCannotBePreparedFailWithStatus6)
{
    int64_t id = save_typed(h, 40, 20000);
    ASSERT_EQ(sqlite3_exec(tc_history_db(h), "DROP TABLE settings; DROP TABLE goals;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    char buf[8] = "keep";
    EXPECT_EQ(tc_history_get_setting(h, "language", "auto", buf, sizeof buf), TC_ERR_DATABASE);
    EXPECT_STREQ(buf, "keep"); /* untouched when nothing could be asked */
    EXPECT_EQ(tc_history_set_setting(h, "language", "en"), TC_ERR_DATABASE);
    tc_goal g{1, 100.0, 0, 0.0};
    EXPECT_EQ(tc_history_set_goal(h, "words", &g), TC_ERR_DATABASE);
    // With neither target set the call is a removal, which uses another statement than storing
    // does; it has to report the missing table as well.
    g = tc_goal{0, 0.0, 0, 0.0};
    EXPECT_EQ(tc_history_set_goal(h, "words", &g), TC_ERR_DATABASE);
    // The goal starts with both targets present, so the sum of 0 below shows that reading clears
    // the result before it fails.
    g = tc_goal{1, 5.0, 1, 5.0};
    EXPECT_EQ(tc_history_get_goal(h, "words", &g), TC_ERR_DATABASE);
    EXPECT_EQ(g.has_cpm + g.has_accuracy, 0);
    tc_past_comparison cmp;
    EXPECT_EQ(tc_history_compare_with_past(h, id, &cmp), TC_OK); /* sessions are still there */
}

// ---------------------------------------------------------------------------
// Comparing with earlier sessions

TEST_F(HistoryTest, ComparisonFindsBestAndLastUnderTheSameConditionOnly)
{
    /* Speeds: chars * 60000 / elapsed. */
    Info other_limit;
    // Three infos that differ from the default in one respect each. A session saved with one of
    // them falls under another condition and must not enter the comparison, however fast it was.
    other_limit.practice = "timed";
    Info other_input;
    other_input.input_method = "kana";
    Info other_set;
    other_set.set_id = "phrases";

    // The speeds follow from the arguments: 200 characters in 20000 ms are 200 x 60000 / 20000 =
    // 600 a minute. Sessions 3 to 7 are all faster than 600, so counting one of them by mistake
    // would change the best.
    save_typed(h, 200, 20000);              /* 1: 600 cpm */
    save_typed(h, 100, 20000);              /* 2: 300 cpm, the last before 5 */
    save_typed(h, 300, 9999);               /* 3: too short, never counts */
    save_typed(h, 400, 20000, other_input); /* 4: other condition */
    save_typed(h, 500, 20000, Info(), 1);   /* 5: other judge */
    save_typed(h, 900, 20000, other_set);   /* 6: other set */
    {
        Typing timed(0, 60000);
        type_correct(timed, 700, 30000);
        save(h, timed, other_limit); /* 7: other limit and practice */
    }
    // 150 characters in 20 seconds are 450 a minute, between the 600 of session 1 and the 300 of
    // session 2, so the best and the last result are different sessions.
    int64_t cur = save_typed(h, 150, 20000); /* 8: 450 cpm */

    tc_past_comparison c;
    ASSERT_EQ(tc_history_compare_with_past(h, cur, &c), TC_OK);
    EXPECT_EQ(c.comparable, 1);
    EXPECT_EQ(c.has_best, 1);
    EXPECT_DOUBLE_EQ(c.best_cpm, 600.0);
    EXPECT_EQ(c.new_best, 0);
    EXPECT_EQ(c.has_last, 1);
    EXPECT_DOUBLE_EQ(c.last_cpm, 300.0);
    EXPECT_DOUBLE_EQ(c.last_accuracy, 100.0);

    /* For an older session, later sessions count for the best but not as
     * the last result. */
    ASSERT_EQ(tc_history_compare_with_past(h, 1, &c), TC_OK);
    // A session is not compared with itself: for session 1 the best of the others is the 450 of
    // session 8, and its own 600 beats that. Nothing was saved before it, so there is no last
    // result.
    EXPECT_EQ(c.has_best, 1);
    EXPECT_DOUBLE_EQ(c.best_cpm, 450.0);
    EXPECT_EQ(c.new_best, 1);
    EXPECT_EQ(c.has_last, 0);
}

// Each step saves one more session and compares it at once, so the expected best and last follow
// from the sessions saved up to then.
TEST_F(HistoryTest, ComparisonEdgesOfEqualSpeedShortSessionsAndFirstRecords)
{
    tc_past_comparison c;
    int64_t first = save_typed(h, 100, 10000); /* exactly 10 s: comparable, 600 cpm */
    ASSERT_EQ(tc_history_compare_with_past(h, first, &c), TC_OK);
    EXPECT_EQ(c.comparable, 1);
    // A first session counts as a new best although there is no earlier best to show; the two
    // flags have to be read separately.
    EXPECT_EQ(c.new_best, 1);
    EXPECT_EQ(c.has_best, 0);
    EXPECT_EQ(c.has_last, 0);

    int64_t equal = save_typed(h, 200, 20000); /* 600 cpm again */
    ASSERT_EQ(tc_history_compare_with_past(h, equal, &c), TC_OK);
    EXPECT_EQ(c.has_best, 1);
    EXPECT_DOUBLE_EQ(c.best_cpm, 600.0);
    // Equal speed is not a new best: the earlier figure has to be beaten.
    EXPECT_EQ(c.new_best, 0);

    int64_t fast_short = save_typed(h, 300, 9999); /* 1800 cpm in 9.999 s */
    ASSERT_EQ(tc_history_compare_with_past(h, fast_short, &c), TC_OK);
    // The short session is not comparable itself and sets no record, but the best and the last
    // result of the earlier sessions are still given for showing.
    EXPECT_EQ(c.comparable, 0);
    EXPECT_EQ(c.new_best, 0);
    EXPECT_EQ(c.has_best, 1);
    EXPECT_DOUBLE_EQ(c.best_cpm, 600.0);
    EXPECT_EQ(c.has_last, 1);
    EXPECT_DOUBLE_EQ(c.last_cpm, 600.0);

    int64_t after = save_typed(h, 110, 10000); /* 660 cpm: beats 600, not the short 1800 */
    ASSERT_EQ(tc_history_compare_with_past(h, after, &c), TC_OK);
    EXPECT_EQ(c.new_best, 1);
    EXPECT_DOUBLE_EQ(c.best_cpm, 600.0);
    EXPECT_EQ(c.has_last, 1);
    EXPECT_EQ(c.last_cpm, 600.0); /* session 2, not the short session 3 */

    /* A last result without attempts reports accuracy -1. */
    Raw(path).exec(
        "INSERT INTO sessions VALUES(50, '2024-05-02T00:00:00Z', 'words', "
        "'0123456789abcdef', 'Words', 'free', 'strict', '', 0, 12000, 0, 0, 0, 0, 3, 0, '', '');");
    // Gets id 51, one above the largest. Session 50 is dated a day after this one's default start
    // and still counts as the result before it, so the order of saving decides, not the date.
    int64_t later = save_typed(h, 10, 12000);
    ASSERT_EQ(tc_history_compare_with_past(h, later, &c), TC_OK);
    EXPECT_EQ(c.last_cpm, 0.0);
    EXPECT_EQ(c.last_accuracy, -1.0);

    // Filled with other bytes to show that an unknown id clears the comparison too, besides giving
    // the argument status.
    std::memset(&c, 0x55, sizeof c);
    EXPECT_EQ(tc_history_compare_with_past(h, 12345, &c), TC_ERR_ARGUMENT);
    EXPECT_EQ(c.has_best + c.has_last + c.comparable + c.new_best, 0);
    EXPECT_EQ(c.best_cpm, 0.0);
    EXPECT_EQ(tc_history_compare_with_past(nullptr, 1, &c), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_compare_with_past(h, 1, nullptr), TC_ERR_ARGUMENT);
}

// ---------------------------------------------------------------------------
// Goals

TEST_F(HistoryTest, GoalsAreStoredReplacedAndRemoved)
{
    tc_goal g;
    ASSERT_EQ(tc_history_get_goal(h, "words", &g), TC_OK);
    // No goal stored is not an error: the status is OK and both flags are 0.
    EXPECT_EQ(g.has_cpm + g.has_accuracy, 0);

    // The accuracy 99.0 is given without its flag. It is stored as NULL and read back as 0.0, so
    // the flag decides and the number beside it is ignored.
    tc_goal speed_only{1, 250.5, 0, 99.0};
    ASSERT_EQ(tc_history_set_goal(h, "words", &speed_only), TC_OK);
    // The time has the form 2024-05-01T09:30:00Z: 20 characters, the T at place 11 and the Z at
    // place 20, counted from 1 as SQL does. The value itself depends on the clock and is not
    // compared.
    std::string row = Raw(path).one("SELECT set_id, target_cpm, target_accuracy IS NULL, "
                                    "length(updated_at), substr(updated_at, 11, 1), "
                                    "substr(updated_at, 20) FROM goals;");
    EXPECT_EQ(row, "words|250.5|1|20|T|Z");
    ASSERT_EQ(tc_history_get_goal(h, "words", &g), TC_OK);
    EXPECT_EQ(g.has_cpm, 1);
    EXPECT_EQ(g.target_cpm, 250.5);
    EXPECT_EQ(g.has_accuracy, 0);
    EXPECT_EQ(g.target_accuracy, 0.0);

    tc_goal both{1, 300.0, 1, 97.5};
    ASSERT_EQ(tc_history_set_goal(h, "words", &both), TC_OK);
    tc_goal other{0, 0.0, 1, 90.0};
    ASSERT_EQ(tc_history_set_goal(h, "en:words", &other), TC_OK);
    ASSERT_EQ(tc_history_get_goal(h, "words", &g), TC_OK);
    EXPECT_EQ(g.has_cpm, 1);
    EXPECT_EQ(g.target_cpm, 300.0);
    EXPECT_EQ(g.has_accuracy, 1);
    EXPECT_EQ(g.target_accuracy, 97.5);

    // Both flags are 0, which removes the set's goal although the numbers are not 0. Removing a
    // goal that was not there, as for "never-set", also succeeds.
    tc_goal none{0, 300.0, 0, 97.5};
    ASSERT_EQ(tc_history_set_goal(h, "words", &none), TC_OK);
    ASSERT_EQ(tc_history_set_goal(h, "never-set", &none), TC_OK);
    EXPECT_EQ(Raw(path).rows("SELECT set_id FROM goals;"), std::vector<std::string>{"en:words"});
    ASSERT_EQ(tc_history_get_goal(h, "words", &g), TC_OK);
    EXPECT_EQ(g.has_cpm + g.has_accuracy, 0);

    EXPECT_EQ(tc_history_get_goal(nullptr, "words", &g), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_get_goal(h, nullptr, &g), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_get_goal(h, "words", nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_set_goal(nullptr, "words", &both), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_set_goal(h, nullptr, &both), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_set_goal(h, "words", nullptr), TC_ERR_ARGUMENT);
}

// A set has a goal in characters per minute and one in keys per minute;
// the first is the goal older files hold, and a file without key goals
// reads as having none until one is set.
TEST_F(HistoryTest, GoalsOfEachUnitAreSeparate)
{
    // Asking for a key goal must not create its table: it is made when the first one is set, so a
    // file that is only read stays as it was.
    tc_goal g;
    ASSERT_EQ(tc_history_get_unit_goal(h, "words", TC_UNIT_KEYS, &g), TC_OK);
    EXPECT_EQ(g.has_cpm + g.has_accuracy, 0);
    EXPECT_EQ(Raw(path).one("SELECT COUNT(*) FROM sqlite_master WHERE name = 'key_goals';"), "0");

    const tc_goal chars{1, 150.0, 0, 0.0};
    const tc_goal keys{1, 320.0, 1, 95.0};
    ASSERT_EQ(tc_history_set_goal(h, "words", &chars), TC_OK);
    ASSERT_EQ(tc_history_set_unit_goal(h, "words", TC_UNIT_KEYS, &keys), TC_OK);
    ASSERT_EQ(tc_history_get_unit_goal(h, "words", TC_UNIT_CHARS, &g), TC_OK);
    EXPECT_EQ(g.target_cpm, 150.0);
    EXPECT_EQ(g.has_accuracy, 0);
    ASSERT_EQ(tc_history_get_goal(h, "words", &g), TC_OK);
    EXPECT_EQ(g.target_cpm, 150.0);
    ASSERT_EQ(tc_history_get_unit_goal(h, "words", TC_UNIT_KEYS, &g), TC_OK);
    EXPECT_EQ(g.has_cpm, 1);
    EXPECT_EQ(g.target_cpm, 320.0);
    EXPECT_EQ(g.target_accuracy, 95.0);
    // The key goal did not go into the table that older programs read: the one row there is still
    // the goal in characters.
    EXPECT_EQ(Raw(path).rows("SELECT set_id, target_cpm FROM goals;"),
              std::vector<std::string>{"words|150.0"});

    const tc_goal none{};
    ASSERT_EQ(tc_history_set_unit_goal(h, "words", TC_UNIT_KEYS, &none), TC_OK);
    ASSERT_EQ(tc_history_get_unit_goal(h, "words", TC_UNIT_KEYS, &g), TC_OK);
    EXPECT_EQ(g.has_cpm + g.has_accuracy, 0);
    ASSERT_EQ(tc_history_get_goal(h, "words", &g), TC_OK);
    EXPECT_EQ(g.target_cpm, 150.0); /* the other unit's goal stays */

    // A unit outside the two known ones is refused on reading and on writing, above the range and
    // below it.
    EXPECT_EQ(tc_history_get_unit_goal(h, "words", 2, &g), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_set_unit_goal(h, "words", -1, &keys), TC_ERR_ARGUMENT);
}

TEST(GoalEvaluate, StatesForEachGoalKind)
{
    /* 600 cpm and 80 % over the given time. */
    auto stats = [](uint32_t elapsed) { return tc_stats{elapsed, elapsed / 100, 10, 8, 2, 0, 1}; };
    // The speed comes out as 600 because the number of characters is a hundredth of the
    // milliseconds: 20000 ms give 200 characters. Accuracy is 8 of 10 attempts. Each goal is two
    // pairs of a flag and its target, speed first; a goal equal to the result counts as reached.
    const tc_goal both{1, 600.0, 1, 80.0};
    const tc_goal higher{1, 600.5, 1, 80.5};
    const tc_goal speed_only{1, 100.0, 0, 0.0};
    // The order of the answers: without a goal the state is none, even for a short session, as the
    // speed-only case shows for accuracy. With a goal, less than 10000 ms or missing statistics
    // mean too short, and the targets are compared only after that.
    struct Case {
        const char *name;
        const tc_goal *goal;
        bool has_stats;
        uint32_t elapsed;
        tc_goal_state speed, accuracy;
    } cases[] = {
        {"exactly reached", &both, true, 20000, TC_GOAL_ACHIEVED, TC_GOAL_ACHIEVED},
        {"just missed", &higher, true, 20000, TC_GOAL_NOT_REACHED, TC_GOAL_NOT_REACHED},
        {"9999 ms with both goals", &both, true, 9999, TC_GOAL_TOO_SHORT, TC_GOAL_TOO_SHORT},
        {"9999 ms with a speed goal", &speed_only, true, 9999, TC_GOAL_TOO_SHORT, TC_GOAL_NONE},
        {"10000 ms counts", &both, true, 10000, TC_GOAL_ACHIEVED, TC_GOAL_ACHIEVED},
        {"no statistics", &both, false, 0, TC_GOAL_TOO_SHORT, TC_GOAL_TOO_SHORT},
        {"no goal", nullptr, true, 20000, TC_GOAL_NONE, TC_GOAL_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tc_stats st = stats(c.elapsed);
        // Both start as achieved, so a state that was not written would fail in the cases that
        // expect something else.
        tc_goal_state speed = TC_GOAL_ACHIEVED, accuracy = TC_GOAL_ACHIEVED;
        tc_goal_evaluate(c.goal, c.has_stats ? &st : nullptr, &speed, &accuracy);
        EXPECT_EQ(speed, c.speed);
        EXPECT_EQ(accuracy, c.accuracy);
    }
    tc_stats st = stats(20000);
    tc_goal_state accuracy = TC_GOAL_NONE;
    tc_goal_evaluate(&higher, &st, nullptr, &accuracy); /* a missing place is skipped */
    EXPECT_EQ(accuracy, TC_GOAL_NOT_REACHED);
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(HistoryTest, SettingsRoundTripWithDefaultsAndSmallBuffers)
{
    // Larger than the texts read into it here; the small buffers further down show what happens
    // when a value does not fit.
    char buf[16];
    EXPECT_EQ(tc_history_get_setting(h, "language", "auto", buf, sizeof buf), TC_OK);
    EXPECT_STREQ(buf, "auto");
    // A missing default counts as an empty text, not as an error.
    EXPECT_EQ(tc_history_get_setting(h, "language", nullptr, buf, sizeof buf), TC_OK);
    EXPECT_STREQ(buf, "");

    ASSERT_EQ(tc_history_set_setting(h, "keyboard", "jis"), TC_OK);
    // The second value replaces the first under the same key; the list of rows further down has
    // one entry for it.
    ASSERT_EQ(tc_history_set_setting(h, "keyboard", "us"), TC_OK);
    ASSERT_EQ(tc_history_set_setting(h, "show_keyboard", "0"), TC_OK);
    ASSERT_EQ(tc_history_set_setting(h, "note", "日本語のメモ"), TC_OK);
    EXPECT_EQ(tc_history_get_setting(h, "keyboard", "jis", buf, sizeof buf), TC_OK);
    EXPECT_STREQ(buf, "us");

    // Four bytes are just enough for the first character of the note, which takes 3 bytes in
    // UTF-8, and the ending zero. The comparison covers all 4 bytes, the zero included.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(tc_history_get_setting(h, "note", nullptr, small, sizeof small), TC_OK);
    EXPECT_EQ(std::string(small, 4), std::string("\xE6\x97\xA5", 3) + '\0');
    // With room for a single byte the result is the ending zero and the status is still OK:
    // cutting a value is not reported.
    char one[1] = {'x'};
    EXPECT_EQ(tc_history_get_setting(h, "keyboard", nullptr, one, 1), TC_OK);
    EXPECT_EQ(one[0], 0);

    // Read again through a new handle, so the value must come from the file. The default "1"
    // differs from the stored "0", so falling back to it would be noticed.
    reopen();
    EXPECT_EQ(tc_history_get_setting(h, "show_keyboard", "1", buf, sizeof buf), TC_OK);
    EXPECT_STREQ(buf, "0");
    EXPECT_EQ(Raw(path).rows("SELECT key, value FROM settings ORDER BY key;"),
              (std::vector<std::string>{"keyboard|us", "note|日本語のメモ", "show_keyboard|0"}));

    EXPECT_EQ(tc_history_get_setting(nullptr, "k", nullptr, buf, sizeof buf), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_get_setting(h, nullptr, nullptr, buf, sizeof buf), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_get_setting(h, "k", nullptr, nullptr, sizeof buf), TC_ERR_ARGUMENT);
    // A size of 0 is refused because not even the ending zero would fit.
    EXPECT_EQ(tc_history_get_setting(h, "k", nullptr, buf, 0), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_set_setting(nullptr, "k", "v"), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_set_setting(h, nullptr, "v"), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_set_setting(h, "k", nullptr), TC_ERR_ARGUMENT);
}

/* A page of the sessions table is damaged by hand (its cells point past the
 * page's end): the quick check finds it, and the copy kept beside the file
 * holds the very bytes of the damaged file. A sound file passes. */
/* The damage check of a file on a connection of its own: the open's
 * status when it cannot be opened, else the run's. */
static int check_file(const std::string &path, int *damaged)
{
    *damaged = 0;
    // Starts as null and is closed on both paths, so a failed open needs no branch of its own. The
    // run is skipped when the open failed, and that status is returned.
    tc_history_check *c = nullptr;
    int st = tc_history_check_open(&c, path.c_str());
    if (st == TC_OK)
        st = tc_history_check_run(c, damaged);
    tc_history_check_close(c);
    return st;
}

TEST_F(HistoryTest, QuickCheckFindsDamageAndAKeptCopyHoldsTheFileAsItWas)
{
    for (int i = 0; i < 3; i++)
        save_typed(h, 10, 12000);
    int damaged = -1;
    ASSERT_EQ(tc_history_quick_check(h, &damaged), TC_OK);
    EXPECT_EQ(damaged, 0);
    damaged = -1;
    ASSERT_EQ(check_file(path, &damaged), TC_OK);
    EXPECT_EQ(damaged, 0);

    // Closed before the file is changed by hand: an open connection could go on using pages it had
    // read, or write over the damage.
    tc_history_close(h);
    h = nullptr;
    damage_sessions_root(path);
    // Taken with the damage in it, since the kept copy has to hold these bytes and not the sound
    // ones.
    const std::string bytes = read_bytes(path);
    // The open still accepts the file: the damage lies in the table's rows, which the check reads
    // and the open does not complain about.
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);

    ASSERT_EQ(tc_history_quick_check(h, &damaged), TC_OK);
    EXPECT_EQ(damaged, 1);
    damaged = 0;
    ASSERT_EQ(check_file(path, &damaged), TC_OK);
    EXPECT_EQ(damaged, 1);
    /* A check asked to stop ends without a verdict: it could not run. */
    tc_history_check *stopped = nullptr;
    // The stop comes before the run, so the result does not depend on when it arrives. An
    // interrupted check reports that it could not run and leaves the verdict at 0, which must not
    // be read as a sound file.
    ASSERT_EQ(tc_history_check_open(&stopped, path.c_str()), TC_OK);
    tc_history_check_stop(stopped);
    damaged = -1;
    EXPECT_EQ(tc_history_check_run(stopped, &damaged), TC_ERR_DATABASE);
    EXPECT_EQ(damaged, 0);
    tc_history_check_close(stopped);
    /* Not a database at all is damage too; a missing file is not. */
    write_bytes(path + ".junk", std::string(8192, 'x'));
    damaged = 0;
    ASSERT_EQ(check_file(path + ".junk", &damaged), TC_OK);
    EXPECT_EQ(damaged, 1);
    damaged = -1;
    // A path with no file gives the database status, not a verdict, so a missing history cannot be
    // taken for a damaged one.
    EXPECT_EQ(check_file(path + ".missing", &damaged), TC_ERR_DATABASE);
    EXPECT_EQ(damaged, 0);
    char copy[512];
    ASSERT_EQ(tc_history_keep_copy(h, copy, sizeof copy), TC_OK);
    EXPECT_EQ(std::string(copy), path + ".damaged");
    EXPECT_EQ(read_bytes(copy), bytes);
    /* One copy per damage: the same bytes again (the next start) name the
     * earlier copy and make no new file; other bytes get a numbered copy
     * and the earlier one stays. */
    const auto entries = [&] {
        // Counts what lies in the folder, so a temporary file or an unwanted copy shows up
        // whatever its name.
        return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    };
    const auto before = entries();
    ASSERT_EQ(tc_history_keep_copy(h, copy, sizeof copy), TC_OK);
    EXPECT_EQ(std::string(copy), path + ".damaged");
    EXPECT_EQ(entries(), before);
    // Changes the file's bytes through the open handle, so the next copy no longer matches the
    // first and has to get a name of its own.
    ASSERT_EQ(tc_history_set_setting(h, "changed", "1"), TC_OK);
    ASSERT_EQ(tc_history_keep_copy(h, copy, sizeof copy), TC_OK);
    EXPECT_EQ(std::string(copy), path + ".damaged-2");
    EXPECT_EQ(read_bytes(copy), read_bytes(path));
    EXPECT_EQ(read_bytes(path + ".damaged"), bytes);
    EXPECT_EQ(entries(), before + 1); // no temporary file stays

    // The path of the copy does not fit in 4 bytes. The call fails with an empty name and does not
    // return a cut one, which would point to another file.
    char tiny[4] = "xyz";
    EXPECT_EQ(tc_history_keep_copy(h, tiny, sizeof tiny), TC_ERR_FILE);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(tc_history_quick_check(h, nullptr), TC_ERR_ARGUMENT);
    tc_history_check *none = nullptr;
    EXPECT_EQ(tc_history_check_open(&none, nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_check_run(nullptr, &damaged), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_keep_copy(nullptr, copy, sizeof copy), TC_ERR_ARGUMENT);
}

/* A lock held by another connection: the check cannot run (status 6), and
 * that is not taken for damage. */
TEST_F(HistoryTest, QuickCheckOfABusyFileIsStatus6NotDamage)
{
    save_typed(h, 10, 12000);
    Raw other(path);
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
    // No waiting, so the check meets the lock and returns at once. The verdict starts at -1 and
    // has to be set to 0 even though the check did not run.
    sqlite3_busy_timeout(tc_history_db(h), 0);
    int damaged = -1;
    EXPECT_EQ(tc_history_quick_check(h, &damaged), TC_ERR_DATABASE);
    EXPECT_EQ(damaged, 0);
    other.exec("ROLLBACK;");
}

// The stored text is two characters of 3 bytes each, 6 bytes and an ending zero. Both characters
// need a buffer of 7, one needs 4; a cut in between would leave half a character in the text.
TEST_F(HistoryTest, ASettingCutToItsBufferKeepsWholeCharacters)
{
    ASSERT_EQ(tc_history_set_setting(h, "note", "日本"), TC_OK);
    // Cut before the character that does not fit whole, default text too.
    for (size_t size : {4u, 5u, 6u}) {
        char buf[8];
        std::memset(buf, 'x', sizeof buf);
        // Sizes 5 and 6 have one and two bytes to spare after the first character and its zero,
        // too few for the second, so the three sizes give the same text.
        EXPECT_EQ(tc_history_get_setting(h, "note", nullptr, buf, size), TC_OK);
        EXPECT_STREQ(buf, "日") << size;
        EXPECT_EQ(tc_history_get_setting(h, "missing", "日本", buf, size), TC_OK);
        EXPECT_STREQ(buf, "日") << size;
    }
    // Three bytes could hold the first character but not its ending zero as well, so the text is
    // empty.
    char three[3];
    EXPECT_EQ(tc_history_get_setting(h, "note", nullptr, three, sizeof three), TC_OK);
    EXPECT_STREQ(three, "");
}

TEST_F(HistoryTest, ComposedSaveStoresTheCompositionsWithTheSession)
{
    // Five events, numbered 0 to 4: 新, a wrong 文, 聞, then か and な. The second composition below
    // names event 1, the miss.
    Typing t(0);
    t.problem("新聞").type("新", 0).type("文", 900).type("聞", 1500);
    t.problem("かな").type("かな", 3000).finish(11000);
    // The fields are the exercise, the keys, the deletions and the event of the miss. A -1 there
    // stands for no miss and is stored as NULL.
    const tc_composition c[] = {{0, 7, 1, -1}, {0, 3, 0, 1}, {1, 5, 2, -1}};
    Info info;
    tc_save_info si = info.get();
    int64_t id = 0;
    ASSERT_EQ(tc_history_save_composed(h, &si, t.get(), c, 3, &id), TC_OK);
    EXPECT_EQ(id, 1);
    Raw raw(path);
    EXPECT_EQ(raw.rows("SELECT session_id, seq, problem_seq, keys, deletions, miss_seq "
                       "FROM compositions ORDER BY seq;"),
              (std::vector<std::string>{"1|0|0|7|1|NULL", "1|1|0|3|0|1", "1|2|1|5|2|NULL"}));
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM events;"), "5");

    /* Records the session does not have refuse the whole save. */
    const tc_composition bad[][1] = {{{2, 1, 0, -1}}, {{0, 1, 0, 5}}, {{0, 1, 0, -2}}};
    // The refused records name exercise 2 where there are 0 and 1, event 5 where the last is 4,
    // and -2, which is neither an event nor the mark for none. One session in the table afterwards
    // shows that the session itself was not stored either.
    for (const auto &b : bad) {
        EXPECT_EQ(tc_history_save_composed(h, &si, t.get(), b, 1, &id), TC_ERR_ARGUMENT);
    }
    EXPECT_EQ(tc_history_save_composed(h, &si, t.get(), nullptr, 1, &id), TC_ERR_ARGUMENT);
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM sessions;"), "1");

    /* Without records it is the plain save. */
    ASSERT_EQ(tc_history_save_composed(h, &si, t.get(), nullptr, 0, &id), TC_OK);
    // The refused saves used no number: the next session is 2.
    EXPECT_EQ(id, 2);
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM compositions;"), "3");
    /* Deleting a session takes its compositions along. */
    raw.exec("PRAGMA foreign_keys = ON; DELETE FROM sessions WHERE id = 1;");
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM compositions;"), "0");
}

namespace
{
/* The keys of a stored session's compositions as two texts (typed, taken
 * back), "unknown" when none were stored. */
std::string composed_keys_of(tc_history *h, int64_t id)
{
    // Returns three kinds of answer: "failed" for a status that is not OK, "unknown" for a session
    // without stored keys, or both texts with '|' between them, so one comparison checks the
    // status, the flag and the contents.
    tc_composed_keys k{};
    if (tc_history_composed_keys(h, id, &k) != TC_OK)
        return "failed";
    const std::string out = k.known ? utf8_of(k.typed, size_t(k.typed_count)) + "|" +
                                          utf8_of(k.taken_back, size_t(k.taken_back_count))
                                    : "unknown";
    // The result owns its two arrays of characters, so it is freed after both have been turned
    // into text.
    tc_composed_keys_free(&k);
    return out;
}
} // namespace

/* The keys each composition took are stored beside it and read back for
 * the whole session, in order; a session saved without keys, or not typed
 * through the input method, says they are unknown. */
TEST_F(HistoryTest, TheKeysOfTheCompositionsAreStoredAndReadBackInOrder)
{
    Typing t(0);
    t.problem("新聞").type("新聞", 0);
    t.problem("かな").type("かな", 3000).finish(11000);
    const tc_composition c[] = {{0, 7, 1, -1}, {1, 4, 0, -1}, {1, 0, 0, -1}};
    // Each pair is the keys typed and the keys taken back. Null is allowed beside known keys and
    // stored as an empty text: the third composition becomes "|" in the rows below, not NULL.
    const tc_composition_keys keys[] = {{"sinmbun ", "m"}, {"kana", nullptr}, {nullptr, nullptr}};
    Info info;
    tc_save_info si = info.get();
    int64_t with_keys = 0, without = 0, plain = 0;
    // The same typing is saved three times, with keys, with compositions but no keys, and plain,
    // so the differences in what is read back come from the records given.
    ASSERT_EQ(tc_history_save_composed_keys(h, &si, t.get(), c, keys, 3, &with_keys), TC_OK);
    ASSERT_EQ(tc_history_save_composed(h, &si, t.get(), c, 3, &without), TC_OK);
    ASSERT_EQ(tc_history_save(h, &si, t.get(), &plain), TC_OK);
    // The texts of the three compositions run together in order with nothing put between them; the
    // space is the one typed at the end of the first.
    EXPECT_EQ(composed_keys_of(h, with_keys), "sinmbun kana|m");
    EXPECT_EQ(composed_keys_of(h, without), "unknown");
    EXPECT_EQ(composed_keys_of(h, plain), "unknown");
    /* Unknown keys of a session with compositions (an older program's) are
     * told apart from a session that had none. */
    for (const auto &[id, count] :
         {std::pair<int64_t, uint64_t>{with_keys, 3}, {without, 3}, {plain, 0}}) {
        uint64_t n = 99;
        EXPECT_EQ(tc_history_session_compositions(h, id, &n), TC_OK);
        EXPECT_EQ(n, count) << id;
    }
    uint64_t n = 0;
    EXPECT_EQ(tc_history_session_compositions(h, 99, &n), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_session_compositions(h, 1, nullptr), TC_ERR_ARGUMENT);
    Raw raw(path);
    EXPECT_EQ(raw.rows("SELECT typed_keys, taken_back FROM compositions WHERE session_id = 1 "
                       "ORDER BY seq;"),
              (std::vector<std::string>{"sinmbun |m", "kana|", "|"}));

    /* Keys that are not one line of UTF-8 refuse the save; nothing is kept. */
    const tc_composition one[] = {{0, 1, 0, -1}};
    // A byte that cannot occur in UTF-8, a line break and a tab. Each is tried as a typed key and
    // then as one taken back, with the other text valid, so both places have to be checked.
    for (const char *bad : {"\xff", "a\nb", "a\tb"}) {
        const tc_composition_keys k[] = {{bad, ""}};
        EXPECT_EQ(tc_history_save_composed_keys(h, &si, t.get(), one, k, 1, nullptr),
                  TC_ERR_ARGUMENT)
            << bad;
        const tc_composition_keys back[] = {{"a", bad}};
        EXPECT_EQ(tc_history_save_composed_keys(h, &si, t.get(), one, back, 1, nullptr),
                  TC_ERR_ARGUMENT)
            << bad;
    }
    // Still the three sessions from above: the six refused saves stored nothing.
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM sessions;"), "3");
    tc_composed_keys k{};
    EXPECT_EQ(tc_history_composed_keys(h, 99, &k), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_composed_keys(nullptr, 1, &k), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_composed_keys(h, 1, nullptr), TC_ERR_ARGUMENT);
    tc_composed_keys_free(nullptr);
}

/* A file an older program wrote (compositions without the key columns)
 * gains them at open; its sessions' keys stay unknown, new ones are kept,
 * and an older program's insert, which names its columns, still works. */
TEST(HistoryOpen, AFileWithoutTheKeyColumnsGainsThemAndOlderSessionsHaveNoKeys)
{
    TempDir dir;
    const std::string path = dir.file("old.sqlite3");
    // One typing serves all three saves, so the compositions count further down is simply the
    // number of saves.
    Typing t(0);
    t.problem("かな").type("かな", 0).finish(11000);
    Info info;
    tc_save_info si = info.get();
    const tc_composition c[] = {{0, 4, 0, -1}};
    const tc_composition_keys keys[] = {{"kana", ""}};
    {
        // Makes the older file from a current one: saved without keys, closed, then the two
        // columns are dropped. The check at the end makes sure that they are really gone before
        // the open that should add them.
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        ASSERT_EQ(tc_history_save_composed(h, &si, t.get(), c, 1, nullptr), TC_OK);
        tc_history_close(h);
        Raw raw(path);
        ASSERT_EQ(raw.exec("ALTER TABLE compositions DROP COLUMN typed_keys;"
                           "ALTER TABLE compositions DROP COLUMN taken_back;"),
                  SQLITE_OK);
        EXPECT_EQ(tc::composition_key_columns(raw.db()), 0);
    }
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    // A second connection beside the open handle: it reads what the open changed and later takes
    // the columns away again.
    Raw raw(path);
    EXPECT_EQ(tc::composition_key_columns(raw.db()), 1);
    EXPECT_EQ(composed_keys_of(h, 1), "unknown");
    int64_t id = 0;
    ASSERT_EQ(tc_history_save_composed_keys(h, &si, t.get(), c, keys, 1, &id), TC_OK);
    EXPECT_EQ(composed_keys_of(h, id), "kana|");

    /* A file without the columns (one that could not gain them) stores the
     * compositions alone, and has no keys to give. */
    ASSERT_EQ(raw.exec("ALTER TABLE compositions DROP COLUMN typed_keys;"
                       "ALTER TABLE compositions DROP COLUMN taken_back;"),
              SQLITE_OK);
    // The columns vanished while h was open, so the save has to go by the table as it is now, not
    // by what the open had found. The keys are given up and the session is still stored.
    ASSERT_EQ(tc_history_save_composed_keys(h, &si, t.get(), c, keys, 1, &id), TC_OK);
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM compositions;"), "3");
    EXPECT_EQ(composed_keys_of(h, id), "unknown");
    tc_history_close(h);
    // Sequence number 1, because session 1 already has a composition 0. The insert leaves the key
    // columns unnamed, so it works whether or not the table has them.
    EXPECT_EQ(raw.exec("INSERT INTO compositions(session_id, seq, problem_seq, keys, deletions, "
                       "miss_seq) VALUES(1, 1, 0, 2, 0, NULL);"),
              SQLITE_OK);
    EXPECT_EQ(raw.one("SELECT value FROM meta WHERE key = 'schema_version';"), "2");
    EXPECT_EQ(raw.one("PRAGMA integrity_check;"), "ok");
}

// Compositions go into the same transaction as the session. If one of them is refused, the summary
// and the events that belong to it must go as well.
TEST_F(HistoryTest, ComposedSaveFailingLeavesNoPartOfTheSession)
{
    Typing t(0);
    t.problem("かな").type("かな", 0).finish(11000);
    // Two records, so that the first can be inserted and the second, number 1, meets the trigger.
    // RAISE(ABORT) takes back that one statement; the rest is gone only because the save rolls
    // back.
    const tc_composition c[] = {{0, 4, 0, -1}, {0, 2, 1, -1}};
    /* The second composition row collides with a row put there first. */
    Raw raw(path);
    ASSERT_EQ(raw.exec("CREATE TRIGGER no_second BEFORE INSERT ON compositions WHEN NEW.seq = 1 "
                       "BEGIN SELECT RAISE(ABORT, 'full'); END;"),
              SQLITE_OK);
    Info info;
    tc_save_info si = info.get();
    int64_t id = -1;
    EXPECT_EQ(tc_history_save_composed(h, &si, t.get(), c, 2, &id), TC_ERR_DATABASE);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM sessions;"), "0");
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM events;"), "0");
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM compositions;"), "0");
}

// Two ways of meeting a file without the compositions table: one that can be written gains the
// table, one that cannot is read as having no compositions and stays the same to the byte.
TEST(HistoryOpen, VersionTwoWithoutCompositionsGainsTheTableAndKeepsEverythingElse)
{
    TempDir dir;
    std::string path = dir.file("older.sqlite3");
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        save_typed(h, 30, 15000);
        tc_history_close(h);
    }
    /* As a program that knows version 2 only left it. */
    ASSERT_EQ(Raw(path).exec("DROP TABLE compositions;"), SQLITE_OK);
    // The version row is dumped with the sessions and events: adding the table does not raise the
    // number, so programs that know version 2 can still open the file.
    const auto rows = [&] {
        Raw raw(path);
        auto all = raw.rows("SELECT * FROM sessions;");
        for (auto &r : raw.rows("SELECT * FROM events ORDER BY seq;"))
            all.push_back(r);
        for (auto &r : raw.rows("SELECT * FROM meta;"))
            all.push_back(r);
        return all;
    };
    const auto before = rows();

    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    tc_history_close(h);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(Raw(path).one("SELECT COUNT(*) FROM sqlite_master WHERE name = 'compositions';"),
              "1");

    /* Read-only, such a file still opens for reading. */
    ASSERT_EQ(Raw(path).exec("DROP TABLE compositions;"), SQLITE_OK);
    // Same arrangement as in the read-only test above: the other user can reach and read the file,
    // but can write neither it nor its folder.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(path, fs::perms(0444));
    const std::string bytes = read_bytes(path);
    int failed = as_unprivileged([&] {
        tc_history *ro = nullptr;
        if (tc_history_open(&ro, path.c_str()) != TC_OK)
            return 100;
        int bad = 0;
        tc_weak_report report{};
        // Starts at -1, so the 0 expected below must have been written by the analysis. The 30
        // attempts are the 30 characters of the one session saved, so the events were read
        // although the table is missing.
        int64_t conversions = -1;
        bad += tc_weak_analyze_conversions(ro, nullptr, nullptr, 0, 0, &report, &conversions) !=
                   TC_OK ||
               report.attempts != 30 || conversions != 0;
        tc_weak_report_free(&report);
        tc_history_close(ro);
        return bad;
    });
    if (failed < 0)
        GTEST_SKIP() << "running as root and cannot switch to an unprivileged user";
    EXPECT_EQ(failed, 0);
    // Opening and analysing have left the file alone: nothing was added to it, not even in part.
    EXPECT_EQ(read_bytes(path), bytes);
}
