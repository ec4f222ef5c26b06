// Exporting the history as CSV and JSON: exact bytes, quoting and escaping,
// the display language of the header, and files that cannot be written.
#include "../history_pages.h"
#include "test_history_util.h"

#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

using namespace histtest;

namespace
{

// The CSV header follows the process-wide display language, so the fixture pins English for
// header_en and puts the previous language back in TearDown. A test may therefore switch the
// language itself without affecting the next one.
class ExportTest : public HistoryTest
{
  protected:
    void SetUp() override
    {
        HistoryTest::SetUp();
        saved_lang_ = tc_lang_get();
        tc_lang_set(TC_LANG_EN);
    }
    void TearDown() override
    {
        tc_lang_set(saved_lang_);
        HistoryTest::TearDown();
    }

    /* Three sessions: one typed in mode 0 with a name that needs quoting and
     * an exercise full of characters that need escaping; one in mode 1 with
     * a backspace, two exercises and no elapsed time; one without attempts,
     * exercises or events, as an older copy could leave it. */
    void fill()
    {
        Typing a(0);
        // The second keystroke is a miss: "x" arrives where a tab is expected, and the tab typed
        // afterwards is right. That makes three attempts, two of them correct, with two correct
        // characters in 12000 ms.
        a.problem(exercise).type("a", 0).type("x", 500).type("\t", 800).finish(12000);
        Info ia;
        ia.genre = "Words, \"basic\"";
        save(h, a, ia);

        Typing b(1, 60000);
        // The wrong "x" is removed by the backspace, which counts as a correction and not as an
        // attempt: four events, but three attempts, two correct and one miss. The zero elapsed
        // time leaves no basis for a speed.
        b.problem("ok").type("x", 0).backspace(0).type("o", 0).problem("ng").type("n", 0).finish(0);
        Info ib;
        ib.set_id = "en:phrases";
        ib.genre = "Plain";
        ib.practice = "timed";
        ib.input_method = "ime";
        ib.started_unix = 1714608000; /* 2024-05-02T00:00:00Z */
        save(h, b, ib);

        // This row goes in through plain SQL with a fixed id of 3 and no rows in the other tables.
        // Its genre holds a real CR LF, its platform and version are empty, and 30000 ms with zero
        // attempts gives a speed but no accuracy.
        Raw(path).exec(
            "INSERT INTO sessions VALUES(3, '2024-06-01T00:00:00Z', 'words', "
            "'00000000000000ff', 'Line\r\nbreak', 'free', 'strict', '', 0, 30000, 0, 0, 0, 0, 0, "
            "0, '', '');");
    }

    std::string hex(const std::string &text)
    {
        // Sixteen hex digits and the terminating zero, which the conversion to std::string relies
        // on.
        char out[17];
        tc_problem_id_hex(tc_problem_id(text.data(), text.size()), out);
        return out;
    }

    // Tab, newline, escape, quote and backslash must come out escaped in JSON; the slash, the
    // Japanese character and the 0x7f byte must pass through unchanged. Keep 0x7f last or split
    // the literal after it, because a hex escape swallows hex digits that follow it.
    const std::string exercise = "a\tb\nc\x1b\"\\/日\x7f";
    const std::string header_en =
        "id,Started,Started (UTC),Set ID,Set version,Category,Mode,Error "
        "handling,Input method,Time limit (ms),Elapsed (ms),Correct "
        "characters,Attempts,Correct attempts,Errors,Corrections,Completed,Speed "
        "(chars/min),Accuracy (%),Platform,App version\r\n";
    // POSIX zone texts count hours west of UTC, so "JST-9" is nine hours ahead: 09:30 UTC is
    // expected as 18:30 in the local column. As a member it is in place before SetUp runs.
    ZoneScope zone{"Asia/Tokyo", "JST-9"};

    size_t folder_entries() const
    {
        // Counts the direct entries of the test folder, the history file included, so a temporary
        // file left by an export raises the number. A default-constructed iterator marks the end.
        return size_t(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }

  private:
    int saved_lang_ = 0;
};

/* Interrupts the first step of the statement whose SQL contains `table`
 * (through the progress handler), once. */
struct InterruptOnce {
    // Must stay the first member: the test writes InterruptOnce once{table}, which fills only this
    // field and leaves the others at their defaults.
    const char *table;
    // Once set, the handler returns 0 from then on, so whatever the export runs on this connection
    // after the failure is not interrupted as well.
    bool fired = false;

    // Static because SQLite takes a plain function pointer and hands back the object as a void
    // pointer. A non-zero result makes the running statement fail with SQLITE_INTERRUPT.
    static int handler(void *self)
    {
        auto *me = static_cast<InterruptOnce *>(self);
        return me->fired ? 0 : me->check();
    }
    // Has to be set before the handler is installed, since check() asks this connection for its
    // statements.
    sqlite3 *db = nullptr;
    int check()
    {
        // The handler isn't told which statement is running, so this walks the prepared statements
        // of the connection and looks for a busy one with the wanted text.
        for (sqlite3_stmt *st = sqlite3_next_stmt(db, nullptr); st != nullptr;
             st = sqlite3_next_stmt(db, st)) {
            const char *sql = sqlite3_sql(st);
            // Busy means stepped but not yet finished or reset. The outer query on the sessions is
            // also busy while an inner one runs, so it is excluded by its text; "FROM
            // session_problems" does not match that exclusion, because an underscore follows
            // "session" there.
            if (sqlite3_stmt_busy(st) && sql != nullptr && std::strstr(sql, table) != nullptr &&
                std::strstr(sql, "FROM sessions") == nullptr) {
                fired = true;
                return 1;
            }
        }
        return 0;
    }
};

/* Splits off the "exported_at" value of a JSON export, checking that it is
 * a UTC time text between `from` and `to`. */
std::string without_export_time(const std::string &json, time_t from, time_t to)
{
    const std::string key = "  \"exported_at\": \"";
    size_t at = json.find(key);
    // Without the key the text is returned as it is, so the caller's comparison with "<now>" fails
    // and shows the whole document.
    if (at == std::string::npos)
        return json;
    size_t start = at + key.size();
    size_t end = json.find('"', start);
    std::string stamp = json.substr(start, end - start);
    const int64_t t = utc(stamp);
    // Both bounds are inclusive because the stamp has whole seconds: an export that starts and
    // ends within one second has from, t and to all equal.
    EXPECT_TRUE(t >= from && t <= to) << stamp;
    // The length of a text such as 2024-05-01T09:30:00Z: ten for the date, eight for the time,
    // plus the T and the Z.
    EXPECT_EQ(stamp.size(), 20u);
    // start is just past the opening quote and end is at the closing one, so both quotes survive
    // around the placeholder.
    return json.substr(0, start) + "<now>" + json.substr(end);
}

} // namespace

TEST_F(ExportTest, CsvBytesOfASmallHistory)
{
    fill();
    std::string out = dir.file("history.csv");
    ASSERT_EQ(tc_history_export_csv(h, out.c_str()), TC_OK);
    // Speed is correct characters per minute: 2 in 12000 ms is 10.0. Accuracy is correct attempts
    // over attempts: 2 of 3 is 66.7. Session 2 has no elapsed time, so its speed is empty; session
    // 3 has no attempts, so its accuracy is empty while its speed is 0.0. Quotes inside a field
    // are doubled, and a line break stays raw inside a quoted field.
    std::string want =
        "\xEF\xBB\xBF" + header_en +
        "1,2024-05-01 18:30:00,2024-05-01T09:30:00Z,words,0123456789abcdef,\"Words, "
        "\"\"basic\"\"\",free,strict,,0,12000,2,3,2,1,0,0,10.0,66.7,linux-x86_64,1.2.0\r\n"
        "2,2024-05-02 09:00:00,2024-05-02T00:00:00Z,en:phrases,0123456789abcdef,Plain,timed,"
        "free,ime,60000,0,1,3,2,1,1,0,,66.7,linux-x86_64,1.2.0\r\n"
        "3,2024-06-01 09:00:00,2024-06-01T00:00:00Z,words,00000000000000ff,\"Line\r\nbreak\","
        "free,strict,,0,30000,0,0,0,0,0,0,0.0,,,\r\n";
    EXPECT_EQ(read_bytes(out), want);
}

TEST_F(ExportTest, JsonBytesOfASmallHistory)
{
    fill();
    std::string out = dir.file("history.json");
    // Taken directly around the export, so that the stamp in the file has to fall between the two
    // readings.
    time_t from = time(nullptr);
    ASSERT_EQ(tc_history_export_json(h, out.c_str()), TC_OK);
    time_t to = time(nullptr);
    // Event arrays follow the order of event_fields: [500,0,1,9,120,0,0] is 500 ms, exercise 0,
    // position 1, tab expected, "x" typed, a character, wrong. The backspace of session 2 repeats
    // the code points of the character it removed, with kind 1. Values that are empty in the CSV
    // for lack of a divisor are null here.
    std::string want =
        "{\n"
        "  \"format\": \"wordloom-history\",\n"
        "  \"schema_version\": 2,\n"
        "  \"exported_at\": \"<now>\",\n"
        "  \"event_fields\": [\"t_ms\", \"problem_seq\", \"pos\", \"expected\", \"actual\", "
        "\"kind\", "
        "\"correct\"],\n"
        "  \"event_notes\": \"expected/actual are Unicode code points; kind 0 = character, 1 = "
        "backspace\",\n"
        "  \"sessions\": [\n"
        "    {\"id\": 1, \"started_local\": \"2024-05-01 18:30:00\", \"started_utc\": "
        "\"2024-05-01T09:30:00Z\", "
        "\"set_id\": \"words\", \"set_version\": \"0123456789abcdef\", \"genre\": \"Words, "
        "\\\"basic\\\"\", "
        "\"practice\": \"free\", \"judge\": \"strict\", \"input_method\": \"\", \"time_limit_ms\": "
        "0, "
        "\"elapsed_ms\": 12000, \"correct_chars\": 2, \"attempts\": 3, \"correct_attempts\": 2, "
        "\"misses\": 1, "
        "\"corrections\": 0, \"completed\": 0, \"speed_cpm\": 10.0, \"accuracy\": 66.7, "
        "\"platform\": "
        "\"linux-x86_64\", \"app_version\": \"1.2.0\",\n"
        "      \"problems\": [{\"seq\": 0, \"problem_id\": \"" +
        hex(exercise) + "\", \"text\": \"a\\tb\\nc\\u001b\\\"\\\\/日\x7f\"}],\n" +
        "      \"events\": [[0,0,0,97,97,0,1],[500,0,1,9,120,0,0],[800,0,1,9,9,0,1]]},\n"
        "    {\"id\": 2, \"started_local\": \"2024-05-02 09:00:00\", \"started_utc\": "
        "\"2024-05-02T00:00:00Z\", "
        "\"set_id\": \"en:phrases\", \"set_version\": \"0123456789abcdef\", \"genre\": \"Plain\", "
        "\"practice\": \"timed\", \"judge\": \"free\", \"input_method\": \"ime\", "
        "\"time_limit_ms\": 60000, "
        "\"elapsed_ms\": 0, \"correct_chars\": 1, \"attempts\": 3, \"correct_attempts\": 2, "
        "\"misses\": 1, "
        "\"corrections\": 1, \"completed\": 0, \"speed_cpm\": null, \"accuracy\": 66.7, "
        "\"platform\": "
        "\"linux-x86_64\", \"app_version\": \"1.2.0\",\n"
        "      \"problems\": [{\"seq\": 0, \"problem_id\": \"" +
        hex("ok") + "\", \"text\": \"ok\"}, {\"seq\": 1, \"problem_id\": \"" + hex("ng") +
        "\", \"text\": \"ng\"}],\n"
        "      \"events\": "
        "[[0,0,0,111,120,0,0],[0,0,0,111,120,1,0],[0,0,0,111,111,0,1],[0,1,0,110,110,0,1]]},\n"
        "    {\"id\": 3, \"started_local\": \"2024-06-01 09:00:00\", \"started_utc\": "
        "\"2024-06-01T00:00:00Z\", "
        "\"set_id\": \"words\", \"set_version\": \"00000000000000ff\", \"genre\": "
        "\"Line\\r\\nbreak\", "
        "\"practice\": \"free\", \"judge\": \"strict\", \"input_method\": \"\", \"time_limit_ms\": "
        "0, "
        "\"elapsed_ms\": 30000, \"correct_chars\": 0, \"attempts\": 0, \"correct_attempts\": 0, "
        "\"misses\": 0, "
        "\"corrections\": 0, \"completed\": 0, \"speed_cpm\": 0.0, \"accuracy\": null, "
        "\"platform\": \"\", "
        "\"app_version\": \"\",\n"
        "      \"problems\": [],\n"
        "      \"events\": []}\n"
        "  ]\n"
        "}\n";
    EXPECT_EQ(without_export_time(read_bytes(out), from, to), want);
}

TEST_F(ExportTest, EmptyHistoryAndTheHeaderLanguage)
{
    std::string csv = dir.file("empty.csv");
    std::string json = dir.file("empty.json");
    ASSERT_EQ(tc_history_export_csv(h, csv.c_str()), TC_OK);
    // With no sessions the CSV still has its byte order mark and header line, so it is not an
    // empty file.
    EXPECT_EQ(read_bytes(csv), "\xEF\xBB\xBF" + header_en);
    time_t from = time(nullptr);
    ASSERT_EQ(tc_history_export_json(h, json.c_str()), TC_OK);
    EXPECT_EQ(
        without_export_time(read_bytes(json), from, time(nullptr)),
        "{\n  \"format\": \"wordloom-history\",\n  \"schema_version\": 2,\n  \"exported_at\": "
        "\"<now>\",\n"
        "  \"event_fields\": [\"t_ms\", \"problem_seq\", \"pos\", \"expected\", \"actual\", "
        "\"kind\", "
        "\"correct\"],\n  \"event_notes\": \"expected/actual are Unicode code points; kind 0 = "
        "character, 1 = backspace\",\n  \"sessions\": [\n  ]\n}\n");

    // Only the header texts change with the language; the first column stays "id". TearDown
    // restores the setting.
    tc_lang_set(TC_LANG_JA);
    ASSERT_EQ(tc_history_export_csv(h, csv.c_str()), TC_OK); /* replaces the file */
    EXPECT_EQ(
        read_bytes(csv),
        "\xEF\xBB\xBF"
        "id,開始日時,開始日時(UTC),問題セットID,問題セットの版,ジャンル,練習方式,判定方式,入力方式,"
        "時間制限(ミリ秒),経過時間(ミリ秒),正しく入力した文字数,入力試行数,正しい入力試行数,"
        "誤入力数,"
        "訂正数,完了問題数,入力速度(文字/分),正確性(%),実行環境,アプリの版\r\n");
}

TEST_F(ExportTest, UnwritableDestinationsGiveStatus3AndNoFile)
{
    fill();
    std::string blocker = dir.file("plain-file");
    write_bytes(blocker, "x");
    std::string folder = dir.file("a-folder");
    fs::create_directory(folder);
    struct Case {
        const char *name;
        std::string path;
    } cases[] = {
        {"missing folder", dir.file("missing/history.csv")},
        {"below a regular file", blocker + "/history.csv"},
        {"the destination is a folder", folder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tc_history_export_csv(h, c.path.c_str()), TC_ERR_FILE);
        EXPECT_EQ(tc_history_export_json(h, c.path.c_str()), TC_ERR_FILE);
        // Asks for a regular file and not for mere existence, because the third destination does
        // exist, as a folder. A path below a plain file counts as not found and gives false.
        EXPECT_FALSE(fs::is_regular_file(c.path));
    }
    // An export aimed at the folder itself must not drop a temporary file inside it either.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(read_bytes(blocker), "x");

    /* A folder without write permission (root ignores the mode, so that part
     * runs as an unprivileged user). */
    std::string locked = dir.file("read-only");
    fs::create_directory(locked);
    // The other user must be able to enter the test folder and read the history; otherwise opening
    // it would fail before an export is tried. Only the locked folder lacks write permission.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(path, fs::perms(0644));
    fs::permissions(locked, fs::perms(0555));
    // The result tells the cases apart: negative means the user could not be switched, 100 that
    // the history did not open, and 1 or 2 how many of the exports returned an unexpected status.
    int failed = as_unprivileged([&] {
        tc_history *ro = nullptr;
        if (tc_history_open(&ro, path.c_str()) != TC_OK)
            return 100;
        std::string csv = locked + "/history.csv", json = locked + "/history.json";
        int bad = (tc_history_export_csv(ro, csv.c_str()) != TC_ERR_FILE) +
                  (tc_history_export_json(ro, json.c_str()) != TC_ERR_FILE);
        tc_history_close(ro);
        return bad;
    });
    if (failed < 0)
        GTEST_SKIP() << "running as root and cannot switch to an unprivileged user; root writes "
                        "into any folder";
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(ExportTest, AFullDiskIsReportedAsStatus3)
{
    // On Linux this device can be opened, but writes to it fail with "no space left". With so
    // little data the error may appear only when buffered output is flushed, so a status taken
    // from opening alone would miss it.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    fill();
    EXPECT_EQ(tc_history_export_csv(h, "/dev/full"), TC_ERR_FILE);
    EXPECT_EQ(tc_history_export_json(h, "/dev/full"), TC_ERR_FILE);
}

TEST_F(ExportTest, DatabaseFailures)
{
    fill();
    std::string csv = dir.file("history.csv");
    std::string json = dir.file("history.json");
    {
        /* Reading fails at the first row: an earlier file of that name stays
         * as it was, and nothing else is left in the folder. */
        write_bytes(csv, "earlier csv");
        write_bytes(json, "earlier json");
        Raw other(path);
        // In rollback-journal mode an exclusive transaction on a second connection keeps other
        // connections from reading, so the export fails when it fetches its first row.
        ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
        // Without a wait the locked export gives up at once. The setting stays on this connection
        // for the rest of the test.
        sqlite3_busy_timeout(tc_history_db(h), 0);
        EXPECT_EQ(tc_history_export_csv(h, csv.c_str()), TC_ERR_DATABASE);
        EXPECT_EQ(read_bytes(csv), "earlier csv");
        EXPECT_EQ(tc_history_export_json(h, json.c_str()), TC_ERR_DATABASE);
        EXPECT_EQ(read_bytes(json), "earlier json");
        other.exec("ROLLBACK;");
        EXPECT_EQ(folder_entries(), 3u); /* the history, csv, json */
    }
    /* A statement that cannot be prepared leaves the destination alone. */
    write_bytes(json, "earlier export");
    // Dropped through the export's own connection. The JSON export reads the events and can no
    // longer prepare that query, while the CSV export still works.
    ASSERT_EQ(sqlite3_exec(tc_history_db(h), "DROP TABLE events;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(tc_history_export_json(h, json.c_str()), TC_ERR_DATABASE);
    EXPECT_EQ(read_bytes(json), "earlier export");
    EXPECT_EQ(tc_history_export_csv(h, csv.c_str()), TC_OK); /* needs the sessions only */

    // A null handle or path has its own status, distinct from the file and database errors above.
    EXPECT_EQ(tc_history_export_csv(nullptr, csv.c_str()), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_export_csv(h, nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_export_json(nullptr, json.c_str()), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_export_json(h, nullptr), TC_ERR_ARGUMENT);
}

TEST_F(ExportTest, AFailedInnerReadIsStatus6AndKeepsTheEarlierFile)
{
    fill();
    const std::string json = dir.file("history.json");
    // Each round breaks a different inner query, after the outer one has already delivered a
    // session, so the failure comes in the middle of producing the output.
    for (const char *table : {"session_problems", "events"}) {
        SCOPED_TRACE(table);
        write_bytes(json, "earlier export");
        InterruptOnce once{table};
        once.db = tc_history_db(h);
        // An interval of 1 asks for a call about every virtual machine instruction, so even a very
        // short inner query is caught during its first step.
        sqlite3_progress_handler(once.db, 1, &InterruptOnce::handler, &once);
        EXPECT_EQ(tc_history_export_json(h, json.c_str()), TC_ERR_DATABASE);
        // Removed before `once` goes out of scope, since SQLite holds a pointer to it. An interval
        // below 1 switches the handler off.
        sqlite3_progress_handler(once.db, 0, nullptr, nullptr);
        // Shows that the status came from this interruption and not from some other database
        // error.
        EXPECT_TRUE(once.fired);
        EXPECT_EQ(read_bytes(json), "earlier export");
        // The history and the earlier JSON file; a leftover temporary file would make it three.
        EXPECT_EQ(folder_entries(), 2u);
    }
    // The interruption leaves nothing behind on the connection: the same export succeeds once the
    // handler is gone.
    EXPECT_EQ(tc_history_export_json(h, json.c_str()), TC_OK);
}

TEST_F(ExportTest, TheHistoryFileItsJournalAndLinksToThemAreRefused)
{
    fill();
    const std::string before = read_bytes(path);
    const std::string journal = path + "-journal";
    write_bytes(journal, ""); /* an empty journal is not a hot one */
    fs::create_symlink(path, dir.file("link.csv"));
    fs::create_hard_link(path, dir.file("hard.csv"));
    fs::create_symlink(journal, dir.file("journal-link.json"));
    // Two direct names, two symbolic links and a hard link. The hard link has an unrelated name
    // and is not a link to resolve, so comparing path texts alone would not recognise it.
    for (const std::string &dest : {path, journal, dir.file("link.csv"), dir.file("hard.csv"),
                                    dir.file("journal-link.json")}) {
        SCOPED_TRACE(dest);
        EXPECT_EQ(tc_history_is_own_file(h, dest.c_str()), 1);
        EXPECT_EQ(tc_history_export_csv(h, dest.c_str()), TC_ERR_FILE);
        EXPECT_EQ(tc_history_export_json(h, dest.c_str()), TC_ERR_FILE);
    }
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_EQ(read_bytes(journal), "");
    // The history, the journal and the three links: the refused exports added and removed nothing.
    EXPECT_EQ(folder_entries(), 5u);
    uint64_t count = 0;
    EXPECT_EQ(tc_history_count(h, &count), TC_OK);
    EXPECT_EQ(count, 3u);

    /* Anything else is an ordinary destination; a link to another file is
     * written through, so the link stays a link. */
    const std::string target = dir.file("target.csv"), link = dir.file("other-link.csv");
    write_bytes(target, "old");
    fs::create_symlink(target, link);
    EXPECT_EQ(tc_history_is_own_file(h, link.c_str()), 0);
    EXPECT_EQ(tc_history_is_own_file(h, dir.file("missing.csv").c_str()), 0);
    // A null handle owns no file, so the answer is a plain 0 and not an error status.
    EXPECT_EQ(tc_history_is_own_file(nullptr, path.c_str()), 0);
    EXPECT_EQ(tc_history_export_csv(h, link.c_str()), TC_OK);
    EXPECT_TRUE(fs::is_symlink(link));
    // The byte order mark in the target shows that the new content arrived behind the link and did
    // not replace it.
    EXPECT_EQ(read_bytes(target).substr(0, 3), "\xEF\xBB\xBF");
}

/* While the journal, write-ahead log or shared-memory file is missing, an
 * export of its name would be taken by SQLite for its own (a journal deleted
 * without a word, a log that switches the history into WAL mode), so the
 * names are refused too, however the path spells the folder; so is the
 * journal of kept sessions, which an export would replace. */
TEST_F(ExportTest, TheJournalNamesAreRefusedWhileTheFilesAreMissing)
{
    fill();
    const fs::path folder = fs::path(path).parent_path();
    const std::string name = fs::path(path).filename().string();
    fs::create_directory(dir.file("sub"));
    for (const char *suffix : {"-journal", "-wal", "-shm", ".kept"}) {
        const std::string plain = path + suffix;
        // The folder "sub" has to exist for ".." to resolve through it. Joining paths does not
        // normalise them, so the detour stays in the text that the export receives.
        const std::string dotted = (folder / "sub" / ".." / (name + suffix)).string();
        const std::string link = dir.file(std::string("link") + suffix + ".json");
        fs::create_symlink(plain, link); // dangling: its target is missing
        for (const std::string &dest : {plain, dotted, link}) {
            SCOPED_TRACE(dest);
            EXPECT_EQ(tc_history_is_own_file(h, dest.c_str()), 1);
            EXPECT_EQ(tc_history_export_json(h, dest.c_str()), TC_ERR_FILE);
            EXPECT_EQ(tc_history_export_csv(h, dest.c_str()), TC_ERR_FILE);
            // Checked after every spelling, because writing through the dangling link would create
            // the missing file under its real name.
            EXPECT_FALSE(fs::exists(plain));
        }
    }
    /* Names that only look alike are ordinary destinations. */
    for (const char *other : {"-wal.json", ".wal", "-journal2"}) {
        const std::string dest = path + other;
        EXPECT_EQ(tc_history_is_own_file(h, dest.c_str()), 0) << dest;
        EXPECT_EQ(tc_history_export_csv(h, dest.c_str()), TC_OK) << dest;
    }
    // A further save and the journal mode show that the history still works as before: three
    // sessions from fill() plus this one make four, and the mode has not become "wal".
    save_typed(h, 30, 12000);
    EXPECT_EQ(Raw(path).one("PRAGMA journal_mode;"), "delete");
    uint64_t count = 0;
    EXPECT_EQ(tc_history_count(h, &count), TC_OK);
    EXPECT_EQ(count, 4u);
}

/* A killed export leaves "<name>.tmp-<pid>-<n>" behind; the next export to
 * the same place removes those of processes that are gone and keeps those
 * of running ones, which may still be writing. */
TEST_F(ExportTest, TemporaryFilesOfEarlierRunsAreRemoved)
{
    fill();
    const pid_t gone = fork();
    // The child leaves through _exit so that it runs none of the test program's exit handlers and
    // flushes none of its copied buffers.
    if (gone == 0)
        _exit(0);
    // Until it is waited for, an ended child remains as a zombie whose process id still exists,
    // and its file would look like that of a running process.
    waitpid(gone, nullptr, 0);
    const std::string out = dir.file("out.json");
    const std::string stale = out + ".tmp-" + std::to_string(gone) + "-0";
    // The parent of the test process serves as a process that is still running and is not this
    // one.
    const std::string running = out + ".tmp-" + std::to_string(getppid()) + "-3";
    // Carries the same dead process id as the stale file, so only the different destination name
    // can keep it from being removed.
    const std::string other = dir.file("other.json.tmp-" + std::to_string(gone) + "-0");
    for (const std::string &f : {stale, running, other})
        write_bytes(f, "part of an export");
    EXPECT_EQ(tc_history_export_json(h, out.c_str()), TC_OK);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other)); // another destination's
    EXPECT_EQ(read_bytes(out).substr(0, 1), "{");
}

TEST_F(ExportTest, AFullDiskKeepsTheEarlierFileAndLeavesNothingBehind)
{
    /* Enough sessions to fill the write buffer several times. */
    for (int i = 0; i < 40; i++)
        save_typed(h, 200, 20000);
    const std::string csv = dir.file("history.csv"), json = dir.file("history.json");
    write_bytes(csv, "earlier csv");
    write_bytes(json, "earlier json");
    {
        // The limit of 4096 bytes is far below the size of either export, so writing fails
        // partway. It applies to this block only, which lets the last export succeed.
        FileSizeLimit full(4096);
        EXPECT_EQ(tc_history_export_csv(h, csv.c_str()), TC_ERR_FILE);
        EXPECT_EQ(tc_history_export_json(h, json.c_str()), TC_ERR_FILE);
    }
    EXPECT_EQ(read_bytes(csv), "earlier csv");
    EXPECT_EQ(read_bytes(json), "earlier json");
    EXPECT_EQ(folder_entries(), 3u);
    EXPECT_EQ(tc_history_export_json(h, json.c_str()), TC_OK);
    EXPECT_GT(read_bytes(json).size(), 65536u);
}

/* The page of the sessions table's only leaf is edited so that its last
 * row's id equals the first: the sessions no longer come in id order, as
 * only a damaged file can give. */
TEST_F(ExportTest, SessionsOutOfIdOrderStopWithStatus6)
{
    for (int i = 0; i < 3; i++)
        save_typed(h, 10, 12000);
    // Closed before the bytes are changed, so that the edited page is read from the file by a new
    // connection and not from the old one's cache.
    tc_history_close(h);
    h = nullptr;
    const size_t page = sessions_root_offset(path);
    ASSERT_GT(page, 0u) << "the sessions table has a root page past the first";
    std::string bytes = read_bytes(path);
    // The cast keeps bytes of 0x80 and above from turning negative where char is signed, which
    // would spoil the two-byte values put together below.
    auto u8 = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
    ASSERT_EQ(u8(page), 0x0D) << "the sessions table is one leaf";
    const size_t header = page;
    // The number of cells is a big-endian two-byte value at offset 3 of the page header.
    const unsigned cells = u8(header + 3) << 8 | u8(header + 4);
    ASSERT_EQ(cells, 3u);
    // A leaf header is 8 bytes long and is followed by two-byte cell pointers in key order. The
    // third one is therefore at 8 + 4, and its value counts from the start of the page.
    const size_t last = page + (u8(header + 8 + 4) << 8 | u8(header + 8 + 5));
    size_t at = last;
    // The size is a variable-length integer whose bytes have the high bit set except the last. A
    // size of 300 is 0x82 0x2C: the loop passes 0x82 and stops at 0x2C, and the step after it
    // reaches the row id.
    while (u8(at) & 0x80) /* the payload size */
        at++;
    at++;
    ASSERT_EQ(u8(at), 3u) << "the last row's id, one byte";
    // Both 3 and 1 take one byte, so the cell keeps its length and the page stays readable; the
    // ids now come as 1, 2, 1.
    bytes[at] = 1;
    write_bytes(path, bytes);
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);

    const std::string csv = dir.file("history.csv"), json = dir.file("history.json");
    EXPECT_EQ(tc_history_export_csv(h, csv.c_str()), TC_ERR_DATABASE);
    EXPECT_EQ(tc_history_export_json(h, json.c_str()), TC_ERR_DATABASE);
    // Neither destination existed before, so a failed export must not leave a partial file under
    // its name.
    EXPECT_FALSE(fs::exists(csv));
    EXPECT_FALSE(fs::exists(json));
}

TEST_F(ExportTest, CompositionsAreAnAddedJsonMemberAndOtherBytesStayTheSame)
{
    fill();
    const std::string csv = dir.file("before.csv"), json = dir.file("before.json");
    // Covers both JSON exports of this test: their stamps are checked against this one lower
    // bound.
    const time_t from = time(nullptr);
    ASSERT_EQ(tc_history_export_csv(h, csv.c_str()), TC_OK);
    ASSERT_EQ(tc_history_export_json(h, json.c_str()), TC_OK);
    const std::string csv_before = read_bytes(csv);
    const std::string json_before = without_export_time(read_bytes(json), from, time(nullptr));

    /* A fourth session typed through the input method, with two
     * compositions, the second of which made a conversion miss. */
    Typing t(0);
    t.problem("新聞").type("新", 0).type("文", 900).type("聞", 1500).finish(11000);
    // In the order of the expected member below: exercise, keys, deletions and the event of the
    // conversion miss. The -1 stands for no such event and is written as null.
    const tc_composition c[] = {{0, 7, 1, -1}, {0, 3, 0, 1}};
    Info info;
    info.started_unix = 1717200000; /* 2024-06-01T00:00:00Z */
    tc_save_info si = info.get();
    int64_t id = 0;
    ASSERT_EQ(tc_history_save_composed(h, &si, t.get(), c, 2, &id), TC_OK);

    const std::string csv_after = dir.file("after.csv"), json_after = dir.file("after.json");
    ASSERT_EQ(tc_history_export_csv(h, csv_after.c_str()), TC_OK);
    ASSERT_EQ(tc_history_export_json(h, json_after.c_str()), TC_OK);
    const std::string doc = without_export_time(read_bytes(json_after), from, time(nullptr));

    /* The CSV only gains the session's line; the JSON keeps every byte of
     * the first three sessions, and the fourth ends with the new member. */
    EXPECT_EQ(read_bytes(csv_after).substr(0, csv_before.size()), csv_before);
    const std::string closing = "\n  ]\n}\n";
    ASSERT_GT(json_before.size(), closing.size());
    // The end of the document is cut off because a fourth session puts a comma after the third
    // one, where the array used to close.
    const std::string kept = json_before.substr(0, json_before.size() - closing.size());
    EXPECT_EQ(doc.substr(0, kept.size()), kept);
    const std::string member =
        ",\n      \"compositions\": [{\"problem_seq\": 0, \"keys\": 7, \"deletions\": 1, "
        "\"conversion_miss_event\": null}, {\"problem_seq\": 0, \"keys\": 3, \"deletions\": 0, "
        "\"conversion_miss_event\": 1}]}" +
        closing;
    ASSERT_GE(doc.size(), member.size());
    EXPECT_EQ(doc.substr(doc.size() - member.size()), member);
    // First and last occurrence are the same, so the three sessions without compositions have no
    // such member at all, not even an empty one.
    EXPECT_EQ(doc.find("\"compositions\""), doc.rfind("\"compositions\"")); // only once
}
