// The practice window and a history that is locked by another program,
// damaged, or left behind when the window is closed: what the learner sees
// and what reaches the file. Real windows offscreen, a real database in a
// temporary data folder, a second SQLite connection for the lock.
#include "../history_pages.h"
#include "practice_fixture.h"

#include "tc_day_totals_internal.h"
#include "tc_history_controller.h"
#include "tc_history_internal.h"
#include "tc_keyboard_view.h"
#include "tc_session_keys_window.h"
#include "tc_text_typing.h"

#include <QFileInfo>
#include <QTableView>
#include <QTimer>
#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace
{

// A second connection to the history file holding a write lock while alive.
class Lock
{
  public:
    explicit Lock(const QString &path)
    {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~Lock() { release(); }
    void release()
    {
        if (db)
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        db = nullptr;
    }

  private:
    sqlite3 *db = nullptr;
};

QString sessions(const QString &path)
{
    sqlite3 *db = nullptr;
    QString out = QStringLiteral("<none>");
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sessions;", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = QString::number(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// The locks of these tests outlast every busy wait: each wait ends after a
// few tries, as its 2 s running out would end it, so the tests take no
// real waits.
bool short_wait(int tries)
{
    return tries < 3;
}

class PracticeHistoryTest : public PracticeTest
{
  protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        tc::history_busy_hook = short_wait;
    }
    void TearDown() override
    {
        PracticeTest::TearDown();
        tc::history_busy_hook = nullptr;
    }
    // A history file with `count` sessions, made before the program starts.
    void makeHistory(int count)
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, dbPath().toUtf8().constData()), TC_OK);
        for (int i = 0; i < count; i++) {
            tc_session *s = tc_session_new(0);
            const uint32_t text[] = {'a', 'b'};
            tc_session_set_problem(s, text, 2);
            tc_session_input_utf8(s, "ab", 2, 1000);
            tc_session_finish(s, 12000);
            const tc_save_info info = {1735689600, "en:01_Alpha_x", 1,    "Alpha", "free",
                                       "",         "linux",         "1.0"};
            EXPECT_EQ(tc_history_save(h, &info, s, nullptr), TC_OK);
            tc_session_free(s);
        }
        tc_history_close(h);
    }
    // Types the shown exercise and stops after 15 s.
    void practiseAndStop()
    {
        startWith("en:01_Alpha_x");
        type(ctrl->problemText());
        now += 15000;
        ui().stopButton->click();
        ASSERT_FALSE(ctrl->isRunning());
    }
    QString dbError() const { return QString::fromUtf8(tc_status_message(TC_ERR_DATABASE)); }
    // The result's line for a session kept in the journal beside the history.
    QString keptLine() const
    {
        return TCSF(TC_MSG_SESSION_KEPT_IN_FILE, dbError().toUtf8().constData(),
                    (dbPath() + ".kept").toUtf8().constData());
    }
};

// The busy waits a lock taken after the open costs, by thread: the tries of
// the window's thread and the longest of its waits (in tries), and the
// tries of the others (weak-spot reads on a thread of their own). Waits
// end as their time allows: a 2 s wait would make 40 tries here, the
// save's 250 ms wait makes 13 (tries 0 to 12).
struct Waits {
    static inline std::thread::id window;
    static inline std::atomic<int> windowTries{0}, longestWindowWait{-1}, otherTries{0};
    static bool hook(int tries)
    {
        if (std::this_thread::get_id() == window) {
            windowTries++;
            longestWindowWait = std::max(longestWindowWait.load(), tries);
        } else {
            otherTries++;
        }
        return tries < 40;
    }
    static void reset()
    {
        window = std::this_thread::get_id();
        windowTries = 0;
        longestWindowWait = -1;
        otherTries = 0;
    }
};

// Another program takes the lock after the history was opened: Start (free
// or weak-spot practice) never waits for it, weak-spot practice reads the
// history on a thread of its own and starts once it could, and the save at
// Stop waits 250 ms, then keeps the session, which the next save stores
// exactly once.
TEST_F(PracticeHistoryTest, ALockTakenAfterTheOpenNeverHoldsStartAndHoldsStopBriefly)
{
    writeBuiltin("01_Alpha_x.txt", "a b\n");
    make();
    ASSERT_NE(ctrl->historyHandle(), nullptr);
    startWith("en:01_Alpha_x");
    for (int i = 0; i < 10; i++)
        type("ax b"); // a miss on the space each time
    now += 20000;
    ctrl->stop();
    const int weak = ui().practicePopup->findText(TCStr(TC_MSG_MODE_WEAK));
    ASSERT_GE(weak, 0);
    // The weak-spot line as Start shows it without a lock (nothing typed:
    // nothing saved).
    startWith("en:01_Alpha_x", weak);
    const QString weakLine = ui().resultField->text();
    ASSERT_TRUE(weakLine.contains("(Space)")) << weakLine.toStdString();
    ctrl->stop();

    Lock lock(dbPath());
    Waits::reset();
    tc::history_busy_hook = Waits::hook;
    startWith("en:01_Alpha_x");
    EXPECT_EQ(Waits::windowTries, 0);
    type("a b");
    now += 15000;
    ui().stopButton->click();
    EXPECT_TRUE(ui().resultField->text().contains(keptLine()))
        << ui().resultField->text().toStdString();
    EXPECT_EQ(Waits::longestWindowWait, 12); // 250 ms, not 2 s
    EXPECT_TRUE(QFileInfo::exists(dbPath() + ".kept"));

    Waits::reset();
    selectGenre("en:01_Alpha_x");
    ui().practicePopup->setCurrentIndex(weak);
    ui().startButton->click();
    EXPECT_FALSE(ctrl->isRunning());
    EXPECT_TRUE(ctrl->isStartPending());
    EXPECT_EQ(ui().statusField->text(), "Loading the exercises…");
    EXPECT_EQ(Waits::windowTries, 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return Waits::otherTries > 0; }, 10000));
    lock.release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return ctrl->isRunning(); }, 10000));
    EXPECT_EQ(ui().resultField->text(), weakLine);
    EXPECT_EQ(Waits::windowTries, 0);

    type("a b");
    now += 15000;
    ctrl->stop();
    EXPECT_TRUE(ui().resultField->text().contains(TCSF(TC_MSG_EARLIER_SESSIONS_SAVED, 1u)))
        << ui().resultField->text().toStdString();
    EXPECT_EQ(sessions(dbPath()), "3"); // the first, the kept one once, the weak-spot one
    EXPECT_FALSE(QFileInfo::exists(dbPath() + ".kept"));
    EXPECT_EQ(queryText(dbPath(), "SELECT value FROM settings WHERE key = 'last_practice'"),
              "weak");
}

// The sessions kept while the lock was held are tried again without a
// wait: nothing while it is still held, each saved once when it is gone.
TEST_F(PracticeHistoryTest, KeptSessionsAreTriedAgainWithoutWaiting)
{
    makeHistory(0);
    TCPracticeRecorder recorder(tmp.filePath("data/Wordloom"));
    ASSERT_NE(recorder.handle(), nullptr);
    Lock lock(dbPath());
    tc_session *s = tc_session_new(0);
    const uint32_t text[] = {'a', 'b'};
    tc_session_set_problem(s, text, 2);
    tc_session_input_utf8(s, "ab", 2, 1000);
    tc_session_finish(s, 12000);
    TCPracticeRecorder::Record record;
    record.setId = "en:01_Alpha_x";
    recorder.save(s, record, {});
    tc_session_free(s);
    ASSERT_EQ(recorder.keptInFileCount(), 1u);

    Waits::reset();
    tc::history_busy_hook = Waits::hook;
    EXPECT_EQ(recorder.retryKept(), 0);
    EXPECT_EQ(Waits::windowTries, 0);
    EXPECT_EQ(recorder.unsavedCount(), 1u);
    lock.release();
    EXPECT_EQ(recorder.retryKept(), 1);
    EXPECT_EQ(recorder.retryKept(), 0);
    EXPECT_EQ(recorder.unsavedCount(), 0u);
    EXPECT_EQ(sessions(dbPath()), "1");
    EXPECT_FALSE(QFileInfo::exists(dbPath() + ".kept"));
}

// A lock held past the busy wait at start: the window says so at once, the
// session is kept when it cannot be saved, and saved with the next one once
// the lock is gone.
TEST_F(PracticeHistoryTest, ALockAtStartIsShownAndCostsNoSession)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    makeHistory(0);
    Lock lock(dbPath());
    // One busy wait before the window shows, never two (each wait's tries
    // are watched).
    static int waits = 0;
    tc::history_busy_hook = [](int tries) {
        waits += tries == 0;
        return tries < 3;
    };
    make();
    tc::history_busy_hook = short_wait;
    EXPECT_EQ(waits, 1);
    ASSERT_EQ(ctrl->historyHandle(), nullptr);
    EXPECT_EQ(ui().resultField->text(),
              TCSF(TC_MSG_HISTORY_OPEN_RETRIED, dbError().toUtf8().constData()));

    practiseAndStop();
    EXPECT_TRUE(ui().resultField->text().endsWith(keptLine()));
    EXPECT_EQ(ctrl->unsavedSessionCount(), 1u);
    EXPECT_TRUE(QFileInfo::exists(dbPath() + ".kept"));

    lock.release();
    practiseAndStop();
    EXPECT_NE(ctrl->historyHandle(), nullptr);
    EXPECT_TRUE(ui().resultField->text().endsWith(TCSF(TC_MSG_EARLIER_SESSIONS_SAVED, 1u)));
    EXPECT_EQ(ctrl->unsavedSessionCount(), 0u);
    EXPECT_EQ(sessions(dbPath()), "2");
}

// A lock held during a save: the session stays in memory and is saved when
// the program ends.
TEST_F(PracticeHistoryTest, ASessionThatCouldNotBeSavedIsSavedAtQuit)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    ASSERT_NE(ctrl->historyHandle(), nullptr);
    {
        Lock lock(dbPath());
        practiseAndStop();
        EXPECT_TRUE(ui().resultField->text().contains(keptLine()));
        EXPECT_EQ(ctrl->unsavedSessionCount(), 1u);
    }
    EXPECT_EQ(sessions(dbPath()), "0");
    ctrl.reset();
    EXPECT_EQ(sessions(dbPath()), "1");
    EXPECT_FALSE(QFileInfo::exists(dbPath() + ".kept"));
}

// The history still locked at quit: the kept session is in the journal
// beside it (written before the window said "kept"), and the next run saves
// it once, with its input method, and says so.
TEST_F(PracticeHistoryTest, ASessionKeptAtQuitIsSavedByTheNextRun)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    {
        Lock lock(dbPath());
        practiseAndStop();
        EXPECT_TRUE(ui().resultField->text().contains(keptLine()));
        EXPECT_TRUE(QFileInfo::exists(dbPath() + ".kept"));
        ctrl.reset(); // quit while the lock is still held
    }
    EXPECT_EQ(sessions(dbPath()), "0");
    EXPECT_TRUE(QFileInfo::exists(dbPath() + ".kept"));
    make();
    EXPECT_EQ(ui().resultField->text(), TCSF(TC_MSG_KEPT_SESSIONS_SAVED, 1u));
    EXPECT_EQ(sessions(dbPath()), "1");
    EXPECT_FALSE(QFileInfo::exists(dbPath() + ".kept"));
    ctrl.reset();
    make(); // once only
    EXPECT_EQ(sessions(dbPath()), "1");
}

// Quitting while records are still unsaved: the running session ends as
// Stop does, and the dialog says how many and where they are kept.
TEST_F(PracticeHistoryTest, TheQuitDialogSaysWhereUnsavedRecordsAreKept)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    QString message, informative;
    int alerts = 0;
    TCSetAlertHandler([&](const QString &m, const QString &i, const QStringList &) {
        alerts++;
        message = m;
        informative = i;
        return 0;
    });
    Lock lock(dbPath());
    practiseAndStop();
    startWith("en:01_Alpha_x");
    type(ctrl->problemText());
    now += 15000;
    ctrl->quit(); // the running session too
    // Quitting closes the windows, which comes back to quit(): one dialog.
    ui().window->close();
    TCSetAlertHandler({});
    EXPECT_FALSE(ctrl->isRunning());
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(message, TCSF(TC_MSG_QUIT_RECORDS_KEPT, 2u));
    EXPECT_EQ(informative,
              TCSF(TC_MSG_QUIT_RECORDS_KEPT_WHERE, (dbPath() + ".kept").toUtf8().constData()));
    lock.release();
    ctrl.reset();
    EXPECT_EQ(sessions(dbPath()), "2");
}

// A romaji session kept unsaved keeps its input method: saved later, it is
// stored as romaji, never mixed with the input-method results.
TEST_F(PracticeHistoryTest, AKeptRomajiSessionIsSavedAsRomaji)
{
    writeUser("kana.txt", "かき\n");
    make();
    ASSERT_NE(ctrl->historyHandle(), nullptr);
    ctrl->useJapaneseRomaji();
    {
        Lock lock(dbPath());
        startWith("my:kana");
        ASSERT_TRUE(ctrl->isRomajiSession());
        type(QStringLiteral("kaki"));
        now += 15000;
        ui().stopButton->click();
        ASSERT_EQ(ctrl->unsavedSessionCount(), 1u);
    }
    ctrl.reset();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT input_method FROM sessions;", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "romaji");
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// An input-method session's heat map: saved, it is read back from the
// keys stored with its compositions; kept in the journal while the history
// is locked, the window shows the same map from what it saw, and the
// journal carries the keys into the history with the session.
TEST_F(PracticeHistoryTest, TheKeysOfAnInputMethodSessionAreStoredKeptAndShownAlike)
{
    writeUser("kanji.txt", QStringLiteral("新聞\n").toUtf8());
    writeUser("kanji.readings.tsv", QStringLiteral("新聞\tしんぶん\n").toUtf8());
    make();
    ctrl->useUSLayout();
    ctrl->useJapaneseInputMethod();
    // し with m taken back, then the rest of しんぶん converted; a second
    // exercise's composition of one key, s, taken back and given up.
    const auto practise = [this] {
        startWith("my:kanji");
        for (const char *p : {"ｓ", "し", "しｍ", "し", "しｎ", "しん", "しんｂ", "しんぶ",
                              "しんぶｎ", "しんぶん", "新聞"}) {
            QInputMethodEvent e(QString::fromUtf8(p), {});
            QApplication::sendEvent(ui().inputView, &e);
        }
        commit(QStringLiteral("新聞"));
        for (const char *p : {"ｓ", ""}) {
            QInputMethodEvent e(QString::fromUtf8(p), {});
            QApplication::sendEvent(ui().inputView, &e);
        }
        now += 15000;
        ui().stopButton->click();
    };
    // The map as levels, key by key, with the caption.
    const auto shown = [this] {
        QStringList out;
        const uint8_t *levels = ui().keyboardView->levels();
        for (uint64_t k = 0; levels && k < ui().keyboardView->keyboard()->count; k++)
            out << QString::number(levels[k]);
        return out.join(QString()) + QLatin1Char('|') + ui().keyboardView->caption();
    };
    const auto storedKeys = [this](int64_t id) {
        tc_composed_keys k{};
        EXPECT_EQ(tc_history_composed_keys(ctrl->historyHandle(), id, &k), TC_OK);
        const QString out =
            k.known ? QString::fromUcs4(reinterpret_cast<const char32_t *>(k.typed),
                                        qsizetype(k.typed_count)) +
                          QLatin1Char('|') +
                          QString::fromUcs4(reinterpret_cast<const char32_t *>(k.taken_back),
                                            qsizetype(k.taken_back_count))
                    : QStringLiteral("unknown");
        tc_composed_keys_free(&k);
        return out;
    };

    practise();
    ASSERT_TRUE(ui().keyboardView->isHeatMode());
    const QString saved = shown();
    EXPECT_EQ(queryText(dbPath(), "SELECT group_concat(typed_keys || '/' || taken_back, ',') "
                                  "FROM (SELECT * FROM compositions ORDER BY seq)"),
              "simnnbunn /m,s/s");
    EXPECT_EQ(storedKeys(1), "simnnbunn s|ms");
    // What the window shows is the stored keys on the keyboard.
    const tc_keyboard *kb = ui().keyboardView->keyboard();
    std::vector<uint32_t> tries(kb->count, 0), errors(kb->count, 0);
    const QList<uint> typed = QStringLiteral("simnnbunn s").toUcs4();
    const QList<uint> back = QStringLiteral("ms").toUcs4();
    TCCountComposedKeys(kb, reinterpret_cast<const uint32_t *>(typed.data()), size_t(typed.size()),
                        reinterpret_cast<const uint32_t *>(back.data()), size_t(back.size()), tries,
                        errors);
    QString expected;
    for (uint64_t k = 0; k < kb->count; k++)
        expected += QString::number(errors[k] ? 3 : tries[k] ? 1 : 0);
    EXPECT_EQ(saved, expected + QLatin1Char('|') + TCStr(TC_MSG_CAPTION_COMPOSED_TAKEN_BACK));
    // Reopened from the history window, the stored session shows the same
    // keys.
    ctrl->showHistory();
    TCHistoryController *history = ctrl->historyWindow();
    ASSERT_NE(history, nullptr);
    history->tableView()->selectRow(0);
    history->showSessionKeys();
    ASSERT_NE(history->sessionKeysWindow(), nullptr);
    const TCKeyboardView *reopened = history->sessionKeysWindow()->keyboardView();
    ASSERT_EQ(reopened->keyboard(), kb);
    ASSERT_NE(reopened->levels(), nullptr);
    EXPECT_EQ(
        QByteArray(reinterpret_cast<const char *>(reopened->levels()), int(kb->count)),
        QByteArray(reinterpret_cast<const char *>(ui().keyboardView->levels()), int(kb->count)));
    history->window()->close();
    history->sessionKeysWindow()->window()->close();

    {
        Lock lock(dbPath());
        practise();
        EXPECT_TRUE(ui().resultField->text().contains(keptLine()));
        EXPECT_EQ(shown(), saved);
    }
    practise(); // saves the kept session first
    EXPECT_EQ(sessions(dbPath()), "3");
    EXPECT_EQ(shown(), saved);
    EXPECT_FALSE(QFileInfo::exists(dbPath() + ".kept"));
    EXPECT_EQ(storedKeys(2), storedKeys(1));
    EXPECT_EQ(storedKeys(3), storedKeys(1));
}

// Closing the practice window while the history window is open ends the
// running session as Stop does (it is saved) and ends the program.
TEST_F(PracticeHistoryTest, ClosingThePracticeWindowSavesTheSessionAndQuits)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    ctrl->showHistory();
    startWith("en:01_Alpha_x");
    type(ctrl->problemText());
    now += 15000;
    QTimer::singleShot(0, ui().window, [this] { ui().window->close(); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); }); // not quitting fails
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(ctrl->isRunning());
    EXPECT_EQ(sessions(dbPath()), "1");
}

// A damaged history: after the window is shown the check finds it, a copy
// of the file as it was is kept beside it, and the window says where.
TEST_F(PracticeHistoryTest, ADamagedHistoryIsCopiedAndShown)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    makeHistory(3);
    damage_sessions_root(dbPath().toStdString());
    const QByteArray damaged = [this] {
        QFile f(dbPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    make();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !ui().resultField->text().isEmpty(); }, 5000));
    const QString copy = dbPath() + ".damaged";
    EXPECT_EQ(ui().resultField->text(),
              TCSF(TC_MSG_HISTORY_DAMAGED_COPY_KEPT, copy.toUtf8().constData()));
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}

// A sound history: the check's thread goes on to build the per-day totals
// the analyses read, on its own connection, so that the first opening of
// Weak Spots need not.
TEST_F(PracticeHistoryTest, TheStartUpCheckBuildsTheDayTotals)
{
    makeHistory(3);
    ASSERT_EQ(
        queryText(dbPath(), "SELECT COUNT(*) FROM sqlite_master WHERE name = '" TC_DAY_TOTALS "'"),
        "0");
    TCPracticeRecorder recorder(tmp.filePath("data/Wordloom"));
    ASSERT_NE(recorder.handle(), nullptr);
    sqlite3 *own = tc_history_db(recorder.handle());
    const int changes = sqlite3_total_changes(own);
    recorder.startCheck();
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return queryText(dbPath(), "SELECT (SELECT total(sessions) FROM " TC_DAY_TOTALS
                                       ") = (SELECT COUNT(*) FROM sessions)") == "1";
        },
        10000));
    EXPECT_EQ(sqlite3_total_changes(own), changes); /* not by the window's connection */
}

// The history and weak-spot buttons take the focus from Tab only (never from
// a click), and the typing box has it again whenever the practice window is
// activated during a session.
TEST_F(PracticeHistoryTest, TypingGoesOnAfterVisitingTheHistoryWindow)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    EXPECT_EQ(ui().historyButton->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(ui().weakButton->focusPolicy(), Qt::TabFocus);
    startWith("en:01_Alpha_x");
    QTest::mouseClick(ui().historyButton, Qt::LeftButton);
    ASSERT_NE(ctrl->historyWindow(), nullptr);
    EXPECT_NE(QApplication::focusWidget(), ui().historyButton);
    ui().window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ui().window));
    // Something else had the focus meanwhile.
    ui().stopButton->setFocusPolicy(Qt::StrongFocus);
    ui().stopButton->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), ui().stopButton);
    ctrl->windowActivated();
    EXPECT_EQ(QApplication::focusWidget(), ui().inputView);
}

} // namespace
