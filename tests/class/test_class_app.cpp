// The class windows offscreen against the real test cluster: joining with a
// one-time password, the sender's status after local saves, and the
// teacher's roster, assignments and export.
#include "accessibility_walk.h"
#include "class_fixture.h"
#include "practice_fixture.h"
#include "tc_class_sender.h"
#include "tc_controller.h"
#include "tc_join_class_dialog.h"
#include "tc_speed_histogram_view.h"
#include "tc_teacher_controller.h"
#include "tc_toolkit.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <sqlite3.h>

#include <sys/stat.h>

using namespace classtest;

namespace
{

// Gives each test a class database of its own on the shared cluster, with pupils Aiko (1) and Ben
// (2) and the teacher as number 0. The tests call join() to turn a printed password into the
// settings that the sender, the C API or the teacher's window then connects with.
class ClassAppTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string why;
        // Without a cluster the test is skipped here, before any class is made; TearDown() still
        // runs after a skip.
        if (!load_shared_cluster(cluster, &why))
            GTEST_SKIP() << why;
        // The tests compare literal English texts such as "Class: sent", so the language is fixed
        // before any window exists.
        tc_lang_set(TC_LANG_EN);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The hash of the test's name, cut to at most nine digits, keeps tests on the one cluster
        // in separate databases. The prefix "a_" keeps them apart from the "pw_" ones of the
        // practice window tests.
        db = "a_" + std::to_string(std::hash<std::string>{}(info->name()) % 1000000000);
        logins = make_class(cluster, tmp, db, "1,Aiko\n2,Ben\n");
        // Two pupils and the teacher, whose login is under "0".
        ASSERT_EQ(logins.size(), 3u);
    }
    // The language belongs to the whole process, so leaving English set would carry over into
    // later tests.
    void TearDown() override { tc_lang_set(TC_LANG_JA); }

    // Joins as pupil `number` (0: the teacher) through the dialog, as a
    // learner would; the settings it hands out.
    std::optional<TCClassSettings> join(int number, const std::string &password,
                                        QString *message = nullptr)
    {
        // One password file per number, so the teacher and a pupil joined in the same test do not
        // overwrite each other's.
        const QString passfile =
            QString::fromStdString(tmp.file("pgpass-" + std::to_string(number)));
        TCJoinClassDialog dialog(passfile, TCClassSettings{});
        // Stays empty unless the dialog emits joined(), so callers can test the result as success
        // or failure.
        std::optional<TCClassSettings> joined;
        QObject::connect(&dialog, &TCJoinClassDialog::joined,
                         [&joined](const TCClassSettings &s) { joined = s; });
        dialog.fill(QStringLiteral("127.0.0.1"), cluster.port(), QString::fromStdString(db), number,
                    QString::fromStdString(password));
        dialog.join();
        // qWaitFor() runs the event loop while it polls, which lets the join proceed; any text
        // other than the "joining" one ends the wait, success and failure alike. EXPECT is needed
        // because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return dialog.message() != TCStr(TC_MSG_JOIN_JOINING); }, 15000));
        if (message != nullptr)
            *message = dialog.message();
        return joined;
    }

    TempDir tmp;
    Cluster cluster;
    std::string db;
    std::map<std::string, Login> logins;
};

TEST_F(ClassAppTest, JoiningKeepsOnlyAPrivatePasswordFile)
{
    QString message;
    // The wrong password comes first on purpose: the next join shows that a failed try does not
    // use up the printed one.
    EXPECT_FALSE(join(1, "wrong", &message));
    EXPECT_EQ(message, TCStr(TC_MSG_CLASS_LOGIN));

    std::optional<TCClassSettings> joined = join(1, logins["1"].password, &message);
    ASSERT_TRUE(joined) << qPrintable(message);
    EXPECT_EQ(joined->login.toStdString(), logins["1"].login);
    EXPECT_EQ(joined->database.toStdString(), db);
    struct stat st;
    ASSERT_EQ(stat(joined->passfile.toUtf8().constData(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The printed password is used up: joining with it again fails.
    EXPECT_FALSE(join(1, logins["1"].password, &message));
}

TEST_F(ClassAppTest, TheSenderReportsWhatIsWaitingAndSendsIt)
{
    std::optional<TCClassSettings> joined = join(2, logins["2"].password);
    ASSERT_TRUE(joined);
    const QString historyPath = QString::fromStdString(tmp.file("history.sqlite3"));
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, historyPath.toUtf8().constData()), TC_OK);
    fill_history(h, 2);
    tc_history_close(h);

    // A class whose server does not answer: the sessions wait, and the
    // status says how many and why.
    TCClassSettings away = *joined;
    // Only the port differs from the working settings, so the failure is one of reaching the
    // server, not of the login.
    away.port = 1;
    {
        // Nothing asks for a send here: creating the sender is enough to start one. The block ends
        // this sender before another is opened on the same history.
        TCClassSender sender(historyPath, away);
        std::optional<TCClassStatus> last;
        QObject::connect(&sender, &TCClassSender::statusChanged,
                         [&last](const TCClassStatus &s) { last = s; });
        // A status may also arrive while sending is under way, so the wait holds out for one that
        // has settled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return last && !last->sending; }, 15000));
        EXPECT_EQ(last->waiting, 2);
        EXPECT_EQ(TCClassStatusText(*last),
                  QStringLiteral("Class: 2 sessions waiting (server not reachable)"));
    }

    TCClassSender sender(historyPath, *joined);
    std::optional<TCClassStatus> last;
    QObject::connect(&sender, &TCClassSender::statusChanged,
                     [&last](const TCClassStatus &s) { last = s; });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return last && !last->sending && last->waiting == 0; }, 15000));
    EXPECT_EQ(TCClassStatusText(*last), QStringLiteral("Class: sent"));

    // A new local save, then a send asked for, as the practice window does.
    ASSERT_EQ(tc_history_open(&h, historyPath.toUtf8().constData()), TC_OK);
    // One session on top of the two already sent, hence the 3 expected on the server; a session
    // sent twice and stored again would make it more.
    fill_history(h, 1);
    tc_history_close(h);
    // Without this the earlier "sent" status would satisfy the wait at once, before the new
    // session has gone out.
    last.reset();
    sender.sendSoon();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return last && !last->sending && last->waiting == 0; }, 15000));
    Pg admin(cluster, db);
    EXPECT_EQ(admin.one("SELECT count(*) FROM sessions"), "3");
}

TEST_F(ClassAppTest, TheTeacherSeesTheRosterSetsAnAssignmentAndExportsIt)
{
    std::optional<TCClassSettings> teacher = join(TC_CLASS_TEACHER_NUMBER, logins["0"].password);
    ASSERT_TRUE(teacher);
    std::optional<TCClassSettings> aiko = join(1, logins["1"].password);
    ASSERT_TRUE(aiko);
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, tmp.file("aiko.sqlite3").c_str()), TC_OK);
        Info info;
        // An hour back puts the session clearly before the assignment that is set further down,
        // which the "not yet" check relies on.
        info.started_unix = TCWallSeconds() - 3600;
        // 30 characters in 12000 ms: 30 / 12 * 60 = 150.
        save_typed(h, 30, 12000, info); // 150 characters per minute
        tc_class *c = nullptr;
        // The parameters hold bare pointers into these byte arrays, so the arrays must live until
        // the last call that uses p. Calling toUtf8().constData() directly would leave the
        // pointers dangling.
        const QByteArray host = aiko->host.toUtf8(), dbName = aiko->database.toUtf8(),
                         login = aiko->login.toUtf8(), passfile = aiko->passfile.toUtf8();
        tc_class_params p{};
        p.host = host.constData();
        p.port = uint16_t(aiko->port);
        p.database = dbName.constData();
        p.login = login.constData();
        p.passfile = passfile.constData();
        int problem;
        ASSERT_EQ(tc_class_connect(&p, &c, &problem, nullptr, 0), TC_OK);
        uint32_t sent;
        char key[256];
        tc_class_key(&p, key, sizeof key);
        ASSERT_EQ(tc_class_send_waiting(c, h, key, 0, &sent, &problem, nullptr, 0), TC_OK);
        tc_class_close(c);
        tc_history_close(h);
    }

    TCTeacherController window(*teacher);
    // QSignalSpy::wait() returns true only for a signal that arrives during the wait, so each call
    // below needs an action whose refresh ends later, from the event loop.
    QSignalSpy refreshed(&window, &TCTeacherController::refreshed);
    window.refresh();
    ASSERT_TRUE(refreshed.wait(15000));
    ASSERT_EQ(window.rosterRows(), 2);
    EXPECT_EQ(window.rosterCell(0, "name"), QStringLiteral("Aiko"));
    EXPECT_EQ(window.rosterCell(0, "sessions"), QStringLiteral("1"));
    // Ben never joined or sent anything, yet he keeps his row.
    EXPECT_EQ(window.rosterCell(1, "last"), QStringLiteral("never"));
    EXPECT_EQ(window.rosterCell(0, "speed"), QString()); // no assignment, no condition

    // Zeroed first, so the goals not set below stay off. The speed goal of 100 lies under Aiko's
    // 150, so speed is not what keeps her at "not yet".
    tc_class_assignment a{};
    qstrncpy(a.set_id, "words", sizeof a.set_id);
    qstrncpy(a.genre, "Words", sizeof a.genre);
    qstrncpy(a.practice, "free", sizeof a.practice);
    qstrncpy(a.judge, TC_JUDGE_STRICT_NAME, sizeof a.judge);
    a.has_cpm = 1;
    a.goal_cpm = 100;
    window.addAssignment(a);
    ASSERT_TRUE(refreshed.wait(15000));
    ASSERT_EQ(window.assignmentCount(), 1);
    // Choosing an assignment reads the class again, so the cells are checked only after another
    // refresh.
    window.chooseAssignment(1);
    ASSERT_TRUE(refreshed.wait(15000));
    EXPECT_EQ(window.rosterCell(0, "speed"), QStringLiteral("150.0"));
    EXPECT_EQ(window.rosterCell(0, "accuracy"), QStringLiteral("100.0%"));
    // Aiko's session came before the assignment was set: not done yet.
    EXPECT_EQ(window.rosterCell(0, "done"), QStringLiteral("not yet"));
    // Aiko's 150 characters per minute are counted at index 15. value() gives 0 for an index that
    // does not exist, so too short a list fails the check instead of crashing.
    EXPECT_EQ(window.histogram()->bins().value(15), 1);

    const QString csv = QString::fromStdString(tmp.file("roster.csv"));
    ASSERT_TRUE(window.exportRoster(csv));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file starts with the UTF-8 byte order mark. The escape \xBF ends at "N" because that is
    // no hex digit; a header starting with a digit or A to F would be swallowed by it.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFNo.,Name,"));
    EXPECT_TRUE(bytes.contains("\r\n1,Aiko,")) << bytes.constData();
    // A pupil without sessions is exported too, with zeros. The leading CR LF ties the match to
    // the start of a row.
    EXPECT_TRUE(bytes.contains("\r\n2,Ben,never,0.0,0,")) << bytes.constData();

    // With the class read and its assignment chosen, in both languages,
    // nothing a screen reader reaches in the window is unnamed.
    for (int lang : {TC_LANG_EN, TC_LANG_JA}) {
        SCOPED_TRACE(lang == TC_LANG_EN ? "English" : "Japanese");
        // Set before the window is built, so that its texts and names are made in this language.
        // The loop ends in Japanese, so checks of English text belong above it.
        tc_lang_set(lang);
        TCTeacherController shown(*teacher);
        QSignalSpy read(&shown, &TCTeacherController::refreshed);
        shown.refresh();
        ASSERT_TRUE(read.wait(15000));
        shown.chooseAssignment(1);
        ASSERT_TRUE(read.wait(15000));
        ASSERT_EQ(shown.rosterRows(), 2);
        shown.window()->show();
        QApplication::processEvents();
        // Comparing with an empty list, rather than testing for emptiness, prints the unnamed
        // elements on failure.
        EXPECT_EQ(TCUnnamedAccessibles(shown.window()), QStringList());
        shown.window()->hide();
    }
}

/* A pupil's practice window: joined through its dialog, it shows how the
 * sending stands and the teacher's assignment, starts it with one click,
 * and sends the session once it is saved. */
class ClassPracticeTest : public PracticeTest
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up first; the class is added to it only when the cluster can be
        // reached.
        PracticeTest::SetUp();
        std::string why;
        if (!load_shared_cluster(cluster, &why))
            GTEST_SKIP() << why;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        db = "pw_" + std::to_string(std::hash<std::string>{}(info->name()) % 1000000000);
        logins = make_class(cluster, files, db, "1,Aiko\n");
        ASSERT_EQ(logins.size(), 2u);
    }

    TempDir files;
    Cluster cluster;
    std::string db;
    std::map<std::string, Login> logins;
};

TEST_F(ClassPracticeTest, APupilsWindowSendsShowsAndStartsAssignments)
{
    // Written before make(), so the window finds the set; it is the "en:words" that the assignment
    // names.
    writeBuiltin("words.txt", "abc\nabd\n");
    {
        // Connects with the teacher's own login instead of as administrator, so the insert also
        // needs the teacher's rights to suffice.
        Pg teacher(cluster, db, &logins["0"]);
        ASSERT_NE(teacher.one("INSERT INTO assignments(set_id, genre, practice, judge)"
                              " VALUES ('en:words', 'words', 'free', 'strict')"),
                  "ERROR");
    }
    TCController &c = make();
    EXPECT_FALSE(c.widgets().classField->isVisible()); // not joined: nothing shown

    c.showJoinClass();
    ASSERT_NE(c.joinDialog(), nullptr);
    c.joinDialog()->fill(QStringLiteral("127.0.0.1"), cluster.port(), QString::fromStdString(db), 1,
                         QString::fromStdString(logins["1"].password));
    c.joinDialog()->join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.classroom()->joined(); }, 15000));
    // The assignments may arrive after the join itself is done, so they get a wait of their own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.openAssignments().size() == 1; }, 15000));
    EXPECT_TRUE(c.widgets().classField->isVisible());
    EXPECT_EQ(c.widgets().classField->text(),
              QStringLiteral("Class: sent    1 open assignments (Learner menu)"));

    ASSERT_TRUE(c.startAssignment(c.openAssignments()[0]));
    EXPECT_EQ(c.genres().setIds.value(c.widgets().genrePopup->currentIndex()),
              QStringLiteral("en:words"));
    type(QStringLiteral("abc"));
    c.stop();
    Pg admin(cluster, db);
    // The status field already read "Class: sent" after the join and cannot tell whether this
    // session has gone, so the server is asked until the row is there.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return admin.one("SELECT count(*) FROM sessions") == "1"; }, 15000));
    EXPECT_EQ(admin.one("SELECT set_id FROM sessions"), "en:words");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return c.widgets().classField->text().startsWith(QStringLiteral("Class: sent")); },
        15000));
    // Neither password is anywhere in the history's settings.
    const QString settings =
        queryText(dbPath(), "SELECT group_concat(key || '=' || value, ';') FROM settings");
    // Finding the login proves that the settings were really read; otherwise the two checks for
    // absent passwords would pass on an empty text.
    EXPECT_TRUE(settings.contains(QString::fromStdString("class.login=" + db + "_1")))
        << qPrintable(settings);
    const QString line =
        QString::fromUtf8(read_bytes(c.classroom()->passfile().toStdString())).trimmed();
    // The password is the last of the colon-separated fields in a PostgreSQL password file.
    const QString kept = line.section(QLatin1Char(':'), -1);
    // Every string contains the empty one, so an empty password would make the next check fail for
    // the wrong reason.
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_FALSE(settings.contains(kept));
    EXPECT_FALSE(settings.contains(QString::fromStdString(logins["1"].password)));
}

/* A join while another program holds the history: the pupil is told, the
 * sending goes on, and the class is written once the history is free. */
TEST_F(ClassPracticeTest, AJoinTheLockedHistoryCannotKeepIsWrittenLater)
{
    // The window is made while the history is still free; the lock is taken only afterwards.
    TCController &c = make();
    sqlite3 *lock = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &lock), SQLITE_OK);
    // From here until COMMIT no other connection can write to the history, the window's included.
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    c.showJoinClass();
    c.joinDialog()->fill(QStringLiteral("127.0.0.1"), cluster.port(), QString::fromStdString(db), 1,
                         QString::fromStdString(logins["1"].password));
    c.joinDialog()->join();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return c.joinDialog()->message() == TCStr(TC_MSG_JOIN_NOT_KEPT); }, 20000))
        << qPrintable(c.joinDialog()->message());
    EXPECT_TRUE(c.classroom()->joined());
    sqlite3_exec(lock, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    // Releasing the lock does not write the class by itself. That takes the sessionSaved() call
    // below, and the login is read straight after it without a wait, so the write must happen
    // within the call.
    EXPECT_FALSE(queryText(dbPath(), "SELECT value FROM settings WHERE key = 'class.login'")
                     .contains(QString::fromStdString(db)));
    c.classroom()->sessionSaved();
    EXPECT_EQ(queryText(dbPath(), "SELECT value FROM settings WHERE key = 'class.login'"),
              QString::fromStdString(db + "_1"));
}

} // namespace
