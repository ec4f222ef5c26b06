// The class link against a real PostgreSQL server: a throwaway cluster
// (tests/class/pg_cluster.sh, started once for these tests by ctest, or by a
// test of its own where the server is stopped), class databases made by the
// project's own scripts/class-server.sh, and histories typed with the real
// engine.
#include "class_fixture.h"
#include "tc_class_internal.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace classtest;

namespace
{

// Checks the class link from both ends: what the tc_class_ calls report, and what the database
// holds afterwards. Each ClassTest case starts with a database of two pupils and a teacher and
// with an empty local history. Sessions go from that history through a connection and
// tc_class_send_waiting into the database, where a raw connection reads them back. The key made
// from a login ties the count of waiting sessions to the sending, so both must use the same login.
// Two tests break off a send through the stage hook; the one that halts its server runs a separate
// cluster, because the other tests share theirs.
class ClassTest : public ::testing::Test
{
  protected:
    // googletest calls TearDown even after a skip or a failed assertion in here, so
    // tc_history_close may then get the null that h starts with.
    void SetUp() override
    {
        std::string why;
        if (!load_shared_cluster(cluster, &why))
            GTEST_SKIP() << why;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The tests share one cluster, so each takes a database named after its own hash. The
        // remainder keeps the name to "t_" and at most nine digits, which leaves room for suffixes
        // such as "_odd" and "_big", and the leading letter matters because a class name that
        // begins with a digit is refused.
        db = "t_" + std::to_string(std::hash<std::string>{}(info->name()) % 1000000000);
        logins = make_class(cluster, tmp, db, "number,name\n1,Aiko\n2,Ben\n");
        // Two pupils and the teacher, who is listed under "0". make_class only records a failed
        // script and carries on, so this is where a test without usable logins stops.
        ASSERT_EQ(logins.size(), 3u);
        ASSERT_EQ(tc_history_open(&h, tmp.file("history.sqlite3").c_str()), TC_OK);
    }
    void TearDown() override { tc_history_close(h); }

    // Opens a link that the caller must close with tc_class_close. A failure is recorded but does
    // not end the test, so a caller that cannot go on without the link has to check for null.
    tc_class *connect(const Login &who)
    {
        tc_class_params p = params(cluster, db, who);
        tc_class *c = nullptr;
        int problem = -1;
        char detail[256];
        EXPECT_EQ(tc_class_connect(&p, &c, &problem, detail, sizeof detail), TC_OK) << detail;
        EXPECT_EQ(problem, TC_CLASS_OK);
        return c;
    }
    // The text under which the history keeps track of what this login has sent; the same key has
    // to go to tc_class_waiting and tc_class_send_waiting.
    std::string key(const Login &who)
    {
        tc_class_params p = params(cluster, db, who);
        char k[256];
        tc_class_key(&p, k, sizeof k);
        return k;
    }
    // Starting from -1 keeps a call that failed without writing a count from looking like an empty
    // queue.
    int64_t waiting(const Login &who)
    {
        int64_t n = -1;
        EXPECT_EQ(tc_class_waiting(h, key(who).c_str(), &n), TC_OK);
        return n;
    }

    TempDir tmp;
    Cluster cluster;
    // tc_class_params holds only a pointer to these characters, so the string must not change
    // while a parameter set made from it is in use.
    std::string db;
    std::map<std::string, Login> logins;
    tc_history *h = nullptr;
};

// Sends three sessions in steps: a limit of 2 leaves one waiting, a limit of 0 sends all the rest,
// and a further call finds nothing.
TEST_F(ClassTest, SessionsAreSentOnceWithTheirEventsAndAcknowledged)
{
    const Login &aiko = logins["1"];
    fill_history(h, 3);
    EXPECT_EQ(waiting(aiko), 3);

    tc_class *c = connect(aiko);
    ASSERT_NE(c, nullptr);
    uint32_t sent = 0;
    int problem = -1;
    ASSERT_EQ(tc_class_send_waiting(c, h, key(aiko).c_str(), 2, &sent, &problem, nullptr, 0),
              TC_OK);
    EXPECT_EQ(sent, 2u);
    EXPECT_EQ(waiting(aiko), 1);
    ASSERT_EQ(tc_class_send_waiting(c, h, key(aiko).c_str(), 0, &sent, &problem, nullptr, 0),
              TC_OK);
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(waiting(aiko), 0);
    // Nothing is left to send: a later call sends nothing more.
    ASSERT_EQ(tc_class_send_waiting(c, h, key(aiko).c_str(), 0, &sent, &problem, nullptr, 0),
              TC_OK);
    EXPECT_EQ(sent, 0u);
    tc_class_close(c);

    Pg admin(cluster, db);
    EXPECT_EQ(admin.one("SELECT count(*) FROM sessions"), "3");
    EXPECT_EQ(admin.one("SELECT count(DISTINCT pupil) FROM sessions"), "1");
    EXPECT_EQ(admin.one("SELECT min(pupil) FROM sessions"), aiko.login);
    // Reads the local SQLite file directly. The numbers of events and problems depend on the
    // typing engine, so the two stores are compared with each other instead of with fixed figures.
    Raw raw(tmp.file("history.sqlite3"));
    EXPECT_EQ(admin.one("SELECT count(*) FROM events"), raw.one("SELECT count(*) FROM events"));
    EXPECT_EQ(admin.one("SELECT count(*) FROM session_problems"),
              raw.one("SELECT count(*) FROM session_problems"));
    // Three sessions of 20 correct characters make 60.
    EXPECT_EQ(admin.one("SELECT sum(correct_chars) FROM sessions"), "60");
    // fill_history starts the sessions a minute apart, so the earliest is the first one, at the
    // default start time of Info. Converting to UTC keeps the result independent of the server's
    // time zone.
    EXPECT_EQ(admin.one("SELECT to_char(min(started_at) AT TIME ZONE 'UTC', "
                        "'YYYY-MM-DD HH24:MI:SS') FROM sessions"),
              "2024-05-01 09:30:00");
}

/* The process is killed after the server committed a session and before
 * the history recorded the acknowledgement: the next send finds it on the
 * server and stores no second copy. */
TEST_F(ClassTest, AKillBeforeTheAcknowledgementSendsNoSecondCopy)
{
    const Login &aiko = logins["1"];
    fill_history(h, 2);
    // An SQLite connection must not be carried across a fork, so the history is closed first and
    // parent and child each open their own. Clearing h keeps TearDown from closing it a second
    // time if an assertion fails before it is reopened.
    tc_history_close(h);
    h = nullptr;

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only by _exit or by the signal, so it never returns into googletest or runs
    // the destructors of objects the parent still uses. The codes 2, 3 and 4 tell where it got to;
    // 4 means that the hook never killed it.
    if (child == 0) {
        tc_history *ch = nullptr;
        if (tc_history_open(&ch, tmp.file("history.sqlite3").c_str()) != TC_OK)
            _exit(2);
        // SIGKILL cannot be caught, so nothing in the child gets to tidy up or write the
        // acknowledgement. The hook is set after the fork and so exists only in the child; the
        // parent's later send runs without it.
        tc::class_test_hook([](tc::ClassStage s) {
            if (s == tc::ClassStage::CommittedNotAcknowledged)
                kill(getpid(), SIGKILL);
        });
        tc_class_params p = params(cluster, db, aiko);
        tc_class *c = nullptr;
        int problem;
        if (tc_class_connect(&p, &c, &problem, nullptr, 0) != TC_OK)
            _exit(3);
        uint32_t sent;
        // The hook strikes at the first commit, so the server then holds one session, the history
        // has acknowledged none, and the second session was never sent.
        tc_class_send_waiting(c, ch, key(aiko).c_str(), 0, &sent, &problem, nullptr, 0);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    ASSERT_EQ(tc_history_open(&h, tmp.file("history.sqlite3").c_str()), TC_OK);
    EXPECT_EQ(waiting(aiko), 2); // the first one's acknowledgement never came
    tc_class *c = connect(aiko);
    uint32_t sent = 0;
    int problem;
    ASSERT_EQ(tc_class_send_waiting(c, h, key(aiko).c_str(), 0, &sent, &problem, nullptr, 0),
              TC_OK);
    tc_class_close(c);
    // The session that was already on the server counts as sent too, so the call reports 2
    // although only one new row is stored.
    EXPECT_EQ(sent, 2u);
    EXPECT_EQ(waiting(aiko), 0);
    Pg admin(cluster, db);
    EXPECT_EQ(admin.one("SELECT count(*) FROM sessions"), "2");
    Raw raw(tmp.file("history.sqlite3"));
    EXPECT_EQ(admin.one("SELECT count(*) FROM events"), raw.one("SELECT count(*) FROM events"));
}

// A wrong password and an unknown login both give TC_CLASS_LOGIN; a port where no server answers
// gives TC_CLASS_UNREACHABLE.
TEST_F(ClassTest, LoginProblemsAreToldApart)
{
    struct Case {
        const char *name;
        std::string login, password;
        uint16_t port;
        int problem;
    } cases[] = {
        {"wrong password", logins["1"].login, "not-the-password", cluster.port(), TC_CLASS_LOGIN},
        {"no such pupil", db + "_99", logins["1"].password, cluster.port(), TC_CLASS_LOGIN},
        {"nothing listens", logins["1"].login, logins["1"].password, 1, TC_CLASS_UNREACHABLE},
    };
    for (const Case &k : cases) {
        Login who{"", "", k.login, k.password};
        tc_class_params p = params(cluster, db, who);
        p.port = k.port;
        // A pointer that is not null and must never be followed: the check below then shows that a
        // failed connect sets it to null itself, rather than leaving it as it was.
        tc_class *c = reinterpret_cast<tc_class *>(1);
        int problem = -1;
        char detail[512];
        EXPECT_EQ(tc_class_connect(&p, &c, &problem, detail, sizeof detail), TC_ERR_UNKNOWN)
            << k.name;
        EXPECT_EQ(c, nullptr) << k.name;
        EXPECT_EQ(problem, k.problem) << k.name << ": " << detail;
        // The detail text is meant for display, so it must not repeat the password, whichever way
        // the connection failed.
        EXPECT_EQ(std::string(detail).find(k.password), std::string::npos) << k.name;
    }
}

/* Rights are the server's: a pupil's login cannot write or read another
 * pupil's sessions even with statements of its own, and the teacher reads
 * the whole class but writes no session. */
TEST_F(ClassTest, APupilCannotTouchAnotherPupilsRows)
{
    // The history belongs to no pupil; sending it with the second pupil's link and key makes the
    // session his. The first pupil therefore still owns no row when her rights are tried.
    fill_history(h, 1);
    tc_class *c = connect(logins["2"]);
    uint32_t sent;
    int problem;
    ASSERT_EQ(tc_class_send_waiting(c, h, key(logins["2"]).c_str(), 0, &sent, &problem, nullptr, 0),
              TC_OK);
    tc_class_close(c);

    Pg aiko(cluster, db, &logins["1"]);
    // The owner of the row is the only parameter, so the same statement serves for a foreign row,
    // an own row and the teacher's attempt.
    const char *insert = "INSERT INTO sessions(pupil, global_id, started_at, set_id, genre,"
                         " practice, judge, input_method, time_limit_ms, elapsed_ms,"
                         " correct_chars, attempts, correct_attempts, misses, corrections,"
                         " completed) VALUES ($1, 'x/1', now(), 's', 'g', 'free', 'strict',"
                         " '', 0, 1, 1, 1, 1, 0, 0, true)";
    EXPECT_EQ(aiko.one(insert, {logins["2"].login.c_str()}), "ERROR");
    // Reading is filtered and not refused: the other pupil's session is in the table, yet the
    // count comes back as 0 and not as an error.
    EXPECT_EQ(aiko.one("SELECT count(*) FROM sessions"), "0");
    EXPECT_EQ(aiko.one("SELECT count(*) FROM events"), "0");
    EXPECT_EQ(aiko.col("SELECT login FROM pupils"), std::vector<std::string>{logins["1"].login});
    EXPECT_EQ(aiko.one("DELETE FROM sessions"), "ERROR");
    EXPECT_EQ(aiko.one("INSERT INTO assignments(set_id, genre, practice, judge)"
                       " VALUES ('s', 'g', 'free', 'strict')"),
              "ERROR");
    // Its own rows it may insert.
    EXPECT_NE(aiko.one(insert, {logins["1"].login.c_str()}), "ERROR");

    Pg teacher(cluster, db, &logins["0"]);
    // One session sent by the second pupil and one inserted by hand by the first.
    EXPECT_EQ(teacher.one("SELECT count(*) FROM sessions"), "2");
    EXPECT_EQ(teacher.one("SELECT count(*) FROM pupils"), "2");
    EXPECT_EQ(teacher.one(insert, {logins["1"].login.c_str()}), "ERROR");
    // An INSERT without RETURNING gives no row, so success comes back as "<no row>"; the test can
    // only ask that it is not "ERROR".
    EXPECT_NE(teacher.one("INSERT INTO assignments(set_id, genre, practice, judge)"
                          " VALUES ('s', 'g', 'free', 'strict')"),
              "ERROR");
    // The one row is the teacher's: the pupil's own attempt left nothing behind, and pupils may
    // read what the teacher set.
    EXPECT_EQ(aiko.one("SELECT count(*) FROM assignments"), "1");
}

// Names pass through CSV, the shell script and SQL, and must come out unchanged at the far end.
TEST_F(ClassTest, RosterNamesAreStoredAsWritten)
{
    // Each of these characters takes three bytes in UTF-8, so the name is 200 characters but 600
    // bytes long. It is accepted only if the limit counts characters.
    std::string two_hundred;
    for (int i = 0; i < 200; ++i)
        two_hundred += "あ";
    // This roster has no header line, unlike the one in SetUp; both forms are accepted. The first
    // name holds doubled CSV quotes, an apostrophe and an SQL statement, all of which must stay
    // plain data.
    auto odd = make_class(cluster, tmp, db + "_odd",
                          "1,\"O'Brien \"\"Bob\"\"; DROP TABLE pupils; --\"\n"
                          "2,山田 花子\n"
                          "3," +
                              two_hundred + "\n");
    ASSERT_EQ(odd.size(), 4u);
    Pg admin(cluster, db + "_odd");
    EXPECT_EQ(admin.col("SELECT name FROM pupils ORDER BY number"),
              (std::vector<std::string>{"O'Brien \"Bob\"; DROP TABLE pupils; --", "山田 花子",
                                        two_hundred}));
    // Checks the script's printed login list as well, since make_class takes the name from there
    // and not from the database.
    EXPECT_EQ(odd["2"].name, "山田 花子");

    // A name over 200 characters or a number that is not digits is refused
    // whole: nothing of that roster is added.
    std::string bad = tmp.file("bad.csv");
    // The valid line comes first, so a script that added pupils one by one would leave number 4
    // behind. The added x makes the second name 201 characters long.
    write_bytes(bad, "4,Ok\n5," + two_hundred + "x\n");
    EXPECT_NE(run(cluster.shell_env() + "bash " + script("scripts/class-server.sh") + " add " + db +
                  "_odd " + bad + " 2>/dev/null"),
              0);
    write_bytes(bad, "4,Ok\nfive,Eve\n");
    EXPECT_NE(run(cluster.shell_env() + "bash " + script("scripts/class-server.sh") + " add " + db +
                  "_odd " + bad + " 2>/dev/null"),
              0);
    // Still the three from the first roster, so neither refused file left its valid first line
    // behind.
    EXPECT_EQ(admin.one("SELECT count(*) FROM pupils"), "3");
}

// Joining swaps the printed password for a new one that is written to the password file, and the
// login then works from that file alone.
TEST_F(ClassTest, JoiningReplacesTheOneTimePasswordWithOneInAPrivateFile)
{
    const Login &ben = logins["2"];
    std::string passfile = tmp.file("pgpass");
    // An entry for another server, with a colon escaped as the password file format asks. It must
    // survive the join byte for byte.
    write_bytes(passfile, "other.example:5432:db:someone:keep\\:me\n");
    tc_class_params p = params(cluster, db, ben);
    int problem = -1;
    char detail[256] = "";
    ASSERT_EQ(tc_class_join(&p, passfile.c_str(), &problem, detail, sizeof detail), TC_OK)
        << detail;

    struct stat st;
    ASSERT_EQ(stat(passfile.c_str(), &st), 0);
    // On Unix, libpq ignores a password file that group or others can access, so any wider mode
    // would make the stored password useless.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = read_bytes(passfile);
    EXPECT_NE(text.find("other.example:5432:db:someone:keep\\:me\n"), std::string::npos);
    EXPECT_EQ(text.find(ben.password), std::string::npos);

    // The printed password no longer works; the file's does.
    tc_class *c = nullptr;
    // p still carries the one-time password here, so this is an attempt with the old one.
    EXPECT_EQ(tc_class_connect(&p, &c, &problem, nullptr, 0), TC_ERR_UNKNOWN);
    EXPECT_EQ(problem, TC_CLASS_LOGIN);
    // With no password in the parameters, the connection has to find it in the file.
    p.password = nullptr;
    p.passfile = passfile.c_str();
    ASSERT_EQ(tc_class_connect(&p, &c, &problem, detail, sizeof detail), TC_OK) << detail;
    tc_class_close(c);

    // Joining again (another computer's pupil, the same file) keeps one
    // entry per login.
    p.password = nullptr;
    // Joining needs the current password in the parameters. Here it is null, so the call ends with
    // TC_ERR_ARGUMENT even though the file holds a working one.
    EXPECT_EQ(tc_class_join(&p, passfile.c_str(), &problem, nullptr, 0), TC_ERR_ARGUMENT);
}

TEST_F(ClassTest, VerifyFullAcceptsOnlyTheServersCa)
{
    for (bool right : {true, false}) {
        tc_class_params p = params(cluster, db, logins["1"]);
        // Declared outside the branch because p.ca_file points into it until the connect is over.
        std::string ca = right ? cluster.ca() : cluster.other_ca();
        p.tls = TC_CLASS_TLS_VERIFY_FULL;
        p.ca_file = ca.c_str();
        tc_class *c = nullptr;
        int problem = -1;
        char detail[512] = "";
        int rc = tc_class_connect(&p, &c, &problem, detail, sizeof detail);
        if (right) {
            EXPECT_EQ(rc, TC_OK) << detail;
        } else {
            EXPECT_EQ(rc, TC_ERR_UNKNOWN);
            EXPECT_EQ(problem, TC_CLASS_TLS) << detail;
        }
        tc_class_close(c);
    }
}

/* The teacher's roster and panel, and a pupil's assignments, from what
 * the pupils sent: Aiko meets the goal under the assigned condition and
 * misses 'a' now and then; Ben practises something else. */
TEST_F(ClassTest, TheTeacherSeesWhoPractisedAndWhoMetTheAssignment)
{
    tc_class *teacher = connect(logins["0"]);
    ASSERT_NE(teacher, nullptr);
    // Set, genre, practice and judge have to match what Info saves by default, or the first
    // pupil's sessions would not count towards this assignment.
    tc_class_assignment a{};
    std::snprintf(a.set_id, sizeof a.set_id, "words");
    std::snprintf(a.genre, sizeof a.genre, "Words");
    std::snprintf(a.practice, sizeof a.practice, "free");
    std::snprintf(a.judge, sizeof a.judge, "strict");
    a.has_cpm = 1;
    // The first session reaches 20 characters in 12 seconds, which is 100 per minute and so above
    // the goal.
    a.goal_cpm = 90;
    std::snprintf(a.due, sizeof a.due, "2030-03-31");
    int problem = -1;
    ASSERT_EQ(tc_class_set_assignment(teacher, &a, &problem, nullptr, 0), TC_OK);
    // The call fills in the id of the new assignment; the roster query below needs it.
    ASSERT_GT(a.id, 0);

    // A minute ahead, so the sessions below start later than the assignment was set.
    const int64_t now = static_cast<int64_t>(time(nullptr)) + 60;
    Info info;
    info.started_unix = now;
    save_typed(h, 20, 12000, info); // 100 characters per minute
    info.started_unix = now + 60;
    {
        Typing t;
        // In each round x is typed where a is expected, and 100 ms later the whole problem is
        // typed correctly. Four rounds give four misses, all of the pair a and x, which is what
        // the roster and the panel are checked for.
        for (int i = 0; i < 4; ++i) {
            t.problem("abcabcabcabc");
            t.type("x", i * 3000); // a miss on 'a'
            t.type("abcabcabcabc", i * 3000 + 100);
        }
        t.finish(30000);
        save(h, t, info);
    }
    uint32_t sent;
    tc_class *aiko = connect(logins["1"]);
    ASSERT_EQ(
        tc_class_send_waiting(aiko, h, key(logins["1"]).c_str(), 0, &sent, &problem, nullptr, 0),
        TC_OK);
    // A separate history, so that none of the first pupil's sessions can go out under the second
    // pupil's login.
    tc_history *ben_history = nullptr;
    ASSERT_EQ(tc_history_open(&ben_history, tmp.file("ben.sqlite3").c_str()), TC_OK);
    Info other;
    // 50 characters in 15 seconds are 200 per minute, well over the goal, so it is the different
    // set that keeps the assignment open for him.
    other.set_id = "other";
    other.started_unix = now;
    save_typed(ben_history, 50, 15000, other);
    tc_class *ben = connect(logins["2"]);
    ASSERT_EQ(tc_class_send_waiting(ben, ben_history, key(logins["2"]).c_str(), 0, &sent, &problem,
                                    nullptr, 0),
              TC_OK);
    tc_history_close(ben_history);

    tc_class_pupil *rows = nullptr;
    size_t n = 0;
    char detail[256] = "";
    // The two times enclose all the sessions sent above, which start at now and at now + 60.
    ASSERT_EQ(tc_class_roster(teacher, a.id, now + 3600, now - 86400, &rows, &n, &problem, detail,
                              sizeof detail),
              TC_OK)
        << detail;
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_STREQ(rows[0].name, "Aiko");
    EXPECT_EQ(rows[0].sessions_week, 2);
    // 12 and 30 seconds of typing, in minutes.
    EXPECT_NEAR(rows[0].minutes_week, 42.0 / 60, 1e-9);
    // The start of the later session, not its end.
    EXPECT_EQ(rows[0].last_unix, now + 60);
    EXPECT_TRUE(rows[0].has_median);
    EXPECT_TRUE(rows[0].assignment_done);
    EXPECT_FALSE(rows[0].has_trend);
    EXPECT_EQ(rows[0].weak_keys[0], static_cast<uint32_t>('a'));
    EXPECT_EQ(rows[0].weak_keys[1], 0u);
    EXPECT_STREQ(rows[1].name, "Ben");
    EXPECT_EQ(rows[1].sessions_week, 1);
    EXPECT_FALSE(rows[1].has_median);
    EXPECT_FALSE(rows[1].assignment_done);
    // The library allocates the rows, and the caller gives them back with tc_class_free; the same
    // goes for the panel's two lists and the assignments.
    tc_class_free(rows);

    tc_class_key_stat *keys = nullptr, *confusions = nullptr;
    size_t nk = 0, nc = 0;
    ASSERT_EQ(
        tc_class_panel(teacher, now + 3600, 5, &keys, &nk, &confusions, &nc, &problem, nullptr, 0),
        TC_OK);
    ASSERT_EQ(nc, 1u);
    EXPECT_EQ(confusions[0].expected, static_cast<uint32_t>('a'));
    EXPECT_EQ(confusions[0].typed, static_cast<uint32_t>('x'));
    EXPECT_EQ(confusions[0].misses, 4);
    // Stays at -1 if the key is not in the list at all, which the check below then reports.
    int64_t a_misses = -1;
    for (size_t i = 0; i < nk; ++i)
        if (keys[i].expected == 'a')
            a_misses = keys[i].misses;
    EXPECT_EQ(a_misses, 4);
    tc_class_free(keys);
    tc_class_free(confusions);

    // Each pupil sees the assignment, done or not for them; a pupil cannot
    // change it.
    for (auto [link, done] : {std::pair{aiko, 1}, std::pair{ben, 0}}) {
        tc_class_assignment *list = nullptr;
        size_t count = 0;
        ASSERT_EQ(tc_class_assignments(link, &list, &count, &problem, nullptr, 0), TC_OK);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(list[0].done, done);
        EXPECT_STREQ(list[0].due, "2030-03-31");
        // The first pupil's round tries to lower the goal to 1, so finding 90 again in the second
        // round also shows that the refused change never reached the database.
        EXPECT_EQ(list[0].goal_cpm, 90);
        list[0].goal_cpm = 1;
        EXPECT_EQ(tc_class_set_assignment(link, &list[0], &problem, nullptr, 0), TC_ERR_UNKNOWN);
        EXPECT_EQ(problem, TC_CLASS_REFUSED);
        tc_class_free(list);
    }
    tc_class_close(aiko);
    tc_class_close(ben);
    tc_class_close(teacher);
}

/* A class of 40 sending at the same moment: every session lands once. */
TEST_F(ClassTest, FortyPupilsSendingAtOnceAllLand)
{
    std::string roster;
    for (int i = 1; i <= 40; ++i)
        roster += std::to_string(i) + ",Pupil " + std::to_string(i) + "\n";
    std::string big = db + "_big";
    auto pupils = make_class(cluster, tmp, big, roster);
    // Forty pupils and the teacher.
    ASSERT_EQ(pupils.size(), 41u);
    std::vector<std::string> files;
    for (int i = 1; i <= 40; ++i) {
        files.push_back(tmp.file("h" + std::to_string(i) + ".sqlite3"));
        tc_history *ph = nullptr;
        ASSERT_EQ(tc_history_open(&ph, files.back().c_str()), TC_OK);
        fill_history(ph, 2);
        tc_history_close(ph);
    }
    // go is a starting gate that makes the sends overlap; landed adds up the sessions that the
    // threads report as sent.
    std::atomic<int> go{0}, landed{0};
    std::vector<std::thread> threads;
    // i is copied because the loop goes on changing it. The rest is shared by reference, which
    // holds because all threads are joined before these objects go away.
    for (int i = 1; i <= 40; ++i)
        threads.emplace_back([&, i] {
            tc_history *ph = nullptr;
            tc_history_open(&ph, files[i - 1].c_str());
            tc_class_params p = params(cluster, big, pupils[std::to_string(i)]);
            char k[256];
            tc_class_key(&p, k, sizeof k);
            tc_class *c = nullptr;
            int problem;
            bool ok = tc_class_connect(&p, &c, &problem, nullptr, 0) == TC_OK;
            // Counted even when the connect failed; otherwise the other threads would wait at the
            // gate for ever.
            go.fetch_add(1);
            while (go.load() < 40)
                std::this_thread::yield();
            uint32_t sent = 0;
            if (ok && tc_class_send_waiting(c, ph, k, 0, &sent, &problem, nullptr, 0) == TC_OK)
                landed.fetch_add(static_cast<int>(sent));
            tc_class_close(c);
            tc_history_close(ph);
        });
    for (auto &t : threads)
        t.join();
    // Forty pupils with two sessions each. A thread that failed adds nothing, so any failure shows
    // up here.
    EXPECT_EQ(landed.load(), 80);
    Pg admin(cluster, big);
    EXPECT_EQ(admin.one("SELECT count(*) FROM sessions"), "80");
    EXPECT_EQ(admin.one("SELECT count(DISTINCT pupil) FROM sessions"), "40");
}

/* The server stops while a session is half sent: nothing is acknowledged,
 * and once it is back every session is there once. This test runs a
 * cluster of its own. */
TEST(ClassServerStops, NothingLostNothingTwice)
{
    TempDir tmp;
    // The server runs as another user when the tests run as root.
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    Cluster c;
    c.dir = tmp.file("cluster");
    std::string out;
    int rc = run("bash " + script("tests/class/pg_cluster.sh") + " start " + c.dir + " 2>&1", &out);
    if (rc == 77)
        GTEST_SKIP() << "PostgreSQL is not installed";
    ASSERT_EQ(rc, 0) << out;
    ASSERT_TRUE(c.load());
    auto logins = make_class(c, tmp, "stops", "1,Aiko\n");
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, tmp.file("history.sqlite3").c_str()), TC_OK);
    fill_history(h, 3);

    // The hook's lambda captures nothing, so it reaches the cluster and its counter through
    // statics.
    static Cluster *running = &c;
    static int calls = 0;
    calls = 0;
    // The first session passes and is acknowledged. The server is halted on the second, after its
    // data went out but before the commit, so one of three is sent and two still wait.
    tc::class_test_hook([](tc::ClassStage s) {
        if (s == tc::ClassStage::SentNotCommitted && ++calls == 2)
            running->halt();
    });
    const std::string db = "stops";
    tc_class_params p = params(c, db, logins["1"]);
    char k[256];
    tc_class_key(&p, k, sizeof k);
    tc_class *link = nullptr;
    int problem;
    char detail[256] = "";
    ASSERT_EQ(tc_class_connect(&p, &link, &problem, detail, sizeof detail), TC_OK) << detail;
    uint32_t sent = 0;
    EXPECT_EQ(tc_class_send_waiting(link, h, k, 0, &sent, &problem, nullptr, 0), TC_ERR_UNKNOWN);
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(problem, TC_CLASS_UNREACHABLE);
    // The hook stays set until it is replaced, and it refers to a cluster that lives only as long
    // as this test.
    tc::class_test_hook(nullptr);
    int64_t waiting = -1;
    EXPECT_EQ(tc_class_waiting(h, k, &waiting), TC_OK);
    EXPECT_EQ(waiting, 2);

    // While the server is down the link says so and nothing moves.
    EXPECT_EQ(tc_class_send_waiting(link, h, k, 0, &sent, &problem, nullptr, 0), TC_ERR_UNKNOWN);
    EXPECT_EQ(problem, TC_CLASS_UNREACHABLE);

    ASSERT_TRUE(c.restart());
    // The same link is used again without a new connect, so the send itself has to restore the
    // connection that broke with the server.
    ASSERT_EQ(tc_class_send_waiting(link, h, k, 0, &sent, &problem, nullptr, 0), TC_OK);
    EXPECT_EQ(sent, 2u);
    tc_class_close(link);
    {
        // The inner block closes this connection before the cluster is stopped.
        Pg admin(c, "stops");
        EXPECT_EQ(admin.one("SELECT count(*) FROM sessions"), "3");
        // Together with the row count this shows that the session interrupted before its commit
        // was stored once and not twice.
        EXPECT_EQ(admin.one("SELECT count(DISTINCT global_id) FROM sessions"), "3");
    }
    tc_history_close(h);
    c.stop();
}

// A login is the database name, an underscore and the pupil's number, or the word teacher for the
// teacher's number.
TEST(ClassLogin, PupilLoginsAreMadeOfTheDatabaseAndTheNumber)
{
    char out[64];
    EXPECT_EQ(tc_class_pupil_login("c3a", 12, out, sizeof out), TC_OK);
    EXPECT_STREQ(out, "c3a_12");
    EXPECT_EQ(tc_class_pupil_login("c3a", TC_CLASS_TEACHER_NUMBER, out, sizeof out), TC_OK);
    EXPECT_STREQ(out, "c3a_teacher");
    // Refused are an empty name, a leading digit, capitals, a semicolon, a hyphen and a name of 21
    // letters.
    for (const char *bad : {"", "3a", "C3A", "c3a;drop", "a-b", "abcdefghijklmnopqrstu"}) {
        EXPECT_EQ(tc_class_pupil_login(bad, 1, out, sizeof out), TC_ERR_ARGUMENT) << bad;
        // out still held a login from an earlier call, so an empty string shows that a refusal
        // clears it and a caller cannot go on with a stale name.
        EXPECT_STREQ(out, "") << bad;
    }
    EXPECT_EQ(tc_class_pupil_login("c3a", -1, out, sizeof out), TC_ERR_ARGUMENT);
}

} // namespace
