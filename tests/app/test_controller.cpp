// Whole practice sessions typed through the real window offscreen, with key
// events and input-method commits on the test clock; what the window shows
// and what the history database holds afterwards.
#include "practice_fixture.h"

#include "tc_colours.h"
#include "tc_exercise_view.h"
#include "tc_history_controller.h"
#include "tc_history_internal.h"
#include "tc_keyboard_view.h"
#include "tc_review_controller.h"
#include "tc_weak_controller.h"

#include <QApplication>
#include <QSet>
#include <QTextBlock>
#include <QTimer>
#include <sqlite3.h>
#include <sys/stat.h>

namespace
{

// Writes a goal through a connection of its own and closes it again. Call it before make(), so
// that the goal is stored by the time the controller works with the database. It must return void
// because ASSERT_* returns from the function it stands in. A failure here therefore leaves only
// this helper, and the calling test goes on.
void setGoal(const QString &db, const char *setId, double cpm, double accuracy)
{
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, db.toUtf8().constData()), TC_OK);
    const tc_goal goal{1, cpm, 1, accuracy};
    ASSERT_EQ(tc_history_set_goal(h, setId, &goal), TC_OK);
    tc_history_close(h);
}

// The colour of the typed character at UTF-16 position `pos` of the box.
QTextCharFormat typedFormat(TCInputView *view, int pos)
{
    QTextCursor c(view->document());
    c.setPosition(pos);
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    return c.charFormat();
}

QColor typedColor(TCInputView *view, int pos)
{
    return typedFormat(view, pos).foreground().color();
}

// The text of the problem area when no session runs and at least one category exists. It is
// compared whole, typographic quotes included.
const QString kIdle = QStringLiteral("Choose a category and a mode, then press “Start”.");

class ControllerTest : public PracticeTest
{
  protected:
    // The background of the exercise line's cursor.
    QColor cursorBack() const
    {
        return TCExerciseLineColors(ui().problemField->line(), ui().problemField).cursorBack;
    }
};

TEST_F(ControllerTest, FreePracticeStopOnErrorFromStartToTheSavedRecord)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    startWith("en:01_Alpha_x");
    EXPECT_EQ(ui().statusField->text(),
              "The timer starts when you begin typing    Completed: 0    Errors: 0    Esc stops");
    EXPECT_FALSE(ui().inputView->isReadOnly());
    EXPECT_FALSE(ui().startButton->isEnabled());
    EXPECT_FALSE(ui().genrePopup->isEnabled());
    EXPECT_TRUE(ui().stopButton->isEnabled());
    EXPECT_TRUE(ui().inputView->hasFocus());
    EXPECT_EQ(ctrl->problemText(), "abc");

    type("a");
    now = 1100;
    type("x"); // a miss: not kept in mode 0, the cursor turns red
    EXPECT_EQ(ui().inputView->toPlainText(), "a");
    EXPECT_EQ(cursorBack(), TCRGB(1.0, 0.6, 0.6));
    EXPECT_EQ(ui().statusField->text(), "0.1 s elapsed    Completed: 0    Errors: 1    Esc stops");
    now = 1200;
    type("b");
    EXPECT_EQ(cursorBack(), TCRGB(1.0, 0.9, 0.4));
    now = 13000;
    type("c");
    EXPECT_EQ(ui().inputView->toPlainText(), ""); // the next exercise has begun
    EXPECT_EQ(ui().statusField->text(), "12.0 s elapsed    Completed: 1    Errors: 1    Esc stops");

    ui().stopButton->click();
    EXPECT_FALSE(ctrl->isRunning());
    EXPECT_EQ(ui().resultField->text(),
              "Speed: 15.0 chars/min    Accuracy: 75.0 %    Keys per second: 0.2    Score: 6    "
              "Grade: below Grade 10 (5 characters per minute more to Grade 10)\n"
              "Correct characters: 3   Completed: 1   Errors: 1   Corrections: 0   Time: 12.0 s\n"
              "Your first record with these settings");
    /* 12 s today against the daily goal of 10 minutes */
    EXPECT_EQ(ui().statusField->text(), "Finished.    Today: 0 of 10 minutes");
    EXPECT_EQ(ctrl->problemText(), kIdle);
    EXPECT_TRUE(ui().inputView->toPlainText().isEmpty());
    EXPECT_TRUE(ui().inputView->isReadOnly());
    EXPECT_TRUE(ui().startButton->isEnabled());
    EXPECT_FALSE(ui().stopButton->isEnabled());
    EXPECT_EQ(ui().window->focusWidget(), nullptr);

    const QString db = dbPath();
    EXPECT_EQ(queryText(db, "SELECT count(*) FROM sessions"), "1");
    EXPECT_EQ(queryText(db, "SELECT set_id || '|' || genre || '|' || practice || '|' || judge || "
                            "'|' || time_limit_ms || '|' || platform || '|' || app_version "
                            "FROM sessions"),
              "en:01_Alpha_x|Alpha|free|strict|0|" + TCPlatformLabel() + "|1.2.0");
    EXPECT_EQ(queryText(db, "SELECT count(*) FROM events"), "4");
    EXPECT_EQ(queryText(db, "SELECT group_concat(actual, ',') FROM (SELECT actual FROM events "
                            "ORDER BY seq)"),
              "97,120,98,99");

    // Stop again, or a late tick: nothing changes.
    const QString result = ui().resultField->text();
    ui().stopButton->click();
    ctrl->stop();
    ctrl->tick();
    EXPECT_EQ(ui().resultField->text(), result);
    EXPECT_EQ(queryText(db, "SELECT count(*) FROM sessions"), "1");
}

// Both query windows are open before the session ends, so a changed row count or summary can only
// come from the controller refreshing them when it saves.
TEST_F(ControllerTest, OpenHistoryAndWeakSpotWindowsShowANewSessionAtOnce)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    ctrl->showHistory();
    ctrl->showWeakAnalysis();
    ASSERT_NE(ctrl->historyWindow(), nullptr);
    ASSERT_NE(ctrl->weakWindow(), nullptr);
    EXPECT_EQ(ctrl->historyWindow()->numberOfRows(), 0);
    // Kept only to see that the summary changes. Its wording is not checked here.
    const QString weakBefore = ctrl->weakWindow()->widgets().summaryField->text();

    startWith("en:01_Alpha_x");
    type("abc");
    ui().stopButton->click();
    EXPECT_EQ(ctrl->historyWindow()->numberOfRows(), 1);
    EXPECT_NE(ctrl->weakWindow()->widgets().summaryField->text(), weakBefore);

    // Hidden windows are not refreshed until they are shown again.
    ctrl->historyWindow()->window()->close();
    startWith("en:01_Alpha_x");
    type("abc");
    ui().stopButton->click();
    // The database holds two sessions by now, while the closed window still has the one row from
    // its last refresh.
    EXPECT_EQ(ctrl->historyWindow()->numberOfRows(), 1);
    ctrl->showHistory();
    EXPECT_EQ(ctrl->historyWindow()->numberOfRows(), 2);
    ctrl->historyWindow()->window()->close();
    ctrl->weakWindow()->widgets().window->close();
}

/* Bytes of page cache the history's connection holds. */
int cacheUsed(tc_history *h)
{
    // SQLite fills both a current and a highest value, so `high` has to be passed although only
    // the current one is returned. The last argument, 0, asks it not to reset the highest value.
    int now = 0, high = 0;
    sqlite3_db_status(tc_history_db(h), SQLITE_DBSTATUS_CACHE_USED, &now, &high, 0);
    return now;
}

// The cache is shared by both query windows through one connection, so it may be released only
// when the second of them closes, whichever that is.
TEST_F(ControllerTest, PageCacheIsHandedBackWhenNeitherQueryWindowIsOpen)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    startWith("en:01_Alpha_x");
    type("abc");
    ui().stopButton->click();
    ctrl->showHistory();
    ctrl->showWeakAnalysis();
    // The handle belongs to the controller and is only looked at here, so the test must not close
    // it.
    tc_history *h = ctrl->historyHandle();
    // Measured while both windows are open and have run their queries. The two comparisons after
    // the closes refer to this value.
    const int open = cacheUsed(h);
    ASSERT_GT(open, 0);

    ctrl->historyWindow()->window()->close(); // the weak-spot window still queries
    EXPECT_EQ(cacheUsed(h), open);
    ctrl->weakWindow()->widgets().window->close();
    EXPECT_LT(cacheUsed(h), open);

    // Shown again, the windows read what they need anew.
    ctrl->showHistory();
    EXPECT_EQ(ctrl->historyWindow()->numberOfRows(), 1);
    EXPECT_GT(cacheUsed(h), 0);
    ctrl->historyWindow()->window()->close();
}

// Closed, the query windows also give back their native windows and
// backing stores; shown again they are whole.
TEST_F(ControllerTest, ClosedQueryWindowsGiveBackWhatTheyDrawWith)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    startWith("en:01_Alpha_x");
    type("abc");
    ui().stopButton->click();
    ctrl->showHistory();
    ctrl->showWeakAnalysis();
    QWidget *history = ctrl->historyWindow()->window();
    QWidget *weak = ctrl->weakWindow()->widgets().window;
    QApplication::processEvents();
    ASSERT_TRUE(history->testAttribute(Qt::WA_WState_Created));
    ASSERT_TRUE(weak->testAttribute(Qt::WA_WState_Created));

    history->close();
    QApplication::processEvents();
    EXPECT_FALSE(history->testAttribute(Qt::WA_WState_Created));
    EXPECT_TRUE(weak->testAttribute(Qt::WA_WState_Created)); // still open
    weak->close();
    QApplication::processEvents();
    EXPECT_FALSE(weak->testAttribute(Qt::WA_WState_Created));

    // A window shown again before the event loop ran keeps what it has.
    ctrl->showHistory();
    history->close();
    ctrl->showHistory();
    QApplication::processEvents();
    EXPECT_TRUE(history->isVisible());
    EXPECT_TRUE(history->testAttribute(Qt::WA_WState_Created));
    EXPECT_EQ(ctrl->historyWindow()->numberOfRows(), 1);
    history->close();
}

TEST_F(ControllerTest, KeepErrorsShowsTheErrorUntilItIsDeleted)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    startWith("en:01_Alpha_x", 0, 1);
    type("ax");
    EXPECT_EQ(ui().inputView->toPlainText(), "ax");
    EXPECT_EQ(typedColor(ui().inputView, 0), ui().inputView->palette().color(QPalette::Text));
    // The wrong character is red and underlined, so not by colour alone.
    const QColor base = ui().inputView->palette().color(QPalette::Base);
    EXPECT_EQ(typedColor(ui().inputView, 1), TCWrongTextColour(base));
    EXPECT_GE(TCContrastRatio(TCWrongTextColour(base), base), 4.5);
    EXPECT_FALSE(typedFormat(ui().inputView, 0).fontUnderline());
    EXPECT_TRUE(typedFormat(ui().inputView, 1).fontUnderline());
    EXPECT_EQ(ui().keyboardView->caption(),
              "There is an error. Delete it with Backspace before you continue");
    // The caption asks for Backspace: that key is lit, and the key pressed
    // by mistake flashes in its own look for a moment.
    TCKeyboardView *view = ui().keyboardView;
    const uint64_t bs = view->keyLabelled("BS");
    ASSERT_NE(bs, TCKeyboardView::NoKey);
    EXPECT_EQ(view->targetKey(), bs);
    uint64_t x = 0;
    int shifted = 0;
    ASSERT_TRUE(tc_keyboard_lookup(view->keyboard(), 'x', &x, &shifted));
    EXPECT_EQ(view->wrongKey(), x);
    EXPECT_TRUE(view->lookOf(x).crossed);
    EXPECT_NE(view->lookOf(x).fill, view->lookOf(bs).fill);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->wrongKey() == TCKeyboardView::NoKey; },
                                10 * TCKeyboardView::FlashMs));
    EXPECT_FALSE(view->lookOf(x).crossed);

    now += 100;
    backspace();
    EXPECT_EQ(ui().inputView->toPlainText(), "a");
    EXPECT_NE(ui().keyboardView->targetKey(), TCKeyboardView::NoKey); // the B key
    type("bc");
    now = 20000;
    ctrl->stop();
    EXPECT_TRUE(ui().resultField->text().contains("Completed: 1   Errors: 1   Corrections: 1"));
    EXPECT_EQ(queryText(dbPath(), "SELECT judge FROM sessions"), "free");
}

TEST_F(ControllerTest, TimedTestEndedByTheTimerLastsExactlySixtySeconds)
{
    writeBuiltin("01_Alpha_x.txt", "abcdefghij\n");
    make();
    startWith("en:01_Alpha_x", 1);
    auto *timer = ctrl->findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);

    type("abc", 1000); // t = 1000 .. 3000
    now = 31000;
    ctrl->tick();
    EXPECT_EQ(ui().statusField->text(), "30.0 s left    Completed: 0    Errors: 0    Esc stops");
    now = 60999;
    ctrl->tick();
    EXPECT_TRUE(ctrl->isRunning());
    now = 61000;
    ctrl->tick();
    EXPECT_FALSE(ctrl->isRunning());
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(ui().resultField->text().contains("Time: 60.0 s"));
    EXPECT_TRUE(ui().resultField->text().startsWith("Speed: 3.0 chars/min    Accuracy: 100.0 %"));
    EXPECT_EQ(queryText(dbPath(), "SELECT practice || '|' || time_limit_ms || '|' || elapsed_ms "
                                  "FROM sessions"),
              "timed|60000|60000");
}

TEST_F(ControllerTest, AKeyAfterTheTimeIsUpEndsTheTestAndIsNotCounted)
{
    writeBuiltin("01_Alpha_x.txt", "abcdefghij\n");
    make();
    startWith("en:01_Alpha_x", 1);
    type("a");
    // 60.5 s after the first key. With no tick before it, the key itself has to find that the time
    // is up.
    now = 61500; // no tick in between
    type("b");
    EXPECT_FALSE(ctrl->isRunning());
    // The second line of the result. The time is cut to the limit, 60.0 s and not 60.5 s, and the
    // late b counts neither as correct nor as an error.
    EXPECT_EQ(ui().resultField->text().section('\n', 1, 1),
              "Correct characters: 1   Completed: 0   Errors: 0   Corrections: 0   Time: 60.0 s");
    EXPECT_EQ(queryText(dbPath(), "SELECT attempts || '|' || elapsed_ms FROM sessions"), "1|60000");
}

// Without a first key the clock never starts, so there is no speed or accuracy to compute and the
// session is not written to the database.
TEST_F(ControllerTest, StopWithNothingTypedSavesNothing)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    startWith("en:01_Alpha_x");
    ui().stopButton->click();
    EXPECT_EQ(ui().resultField->text(),
              "Speed: Measuring (not enough data)    Accuracy: Measuring (not enough data)\n"
              "Correct characters: 0   Completed: 0   Errors: 0   Corrections: 0   Time: 0.0 s\n"
              "Nothing was typed, so no record was saved.");
    EXPECT_EQ(queryText(dbPath(), "SELECT count(*) FROM sessions"), "0");
    // No events: the heat map has nothing to show.
    EXPECT_TRUE(ui().keyboardView->isHeatMode());
    EXPECT_EQ(ui().keyboardView->caption(), "This session: no errors");
    for (uint64_t k = 0; k < ctrl->keyboardLayout()->count; k++)
        EXPECT_EQ(ui().keyboardView->levels()[k], 0) << k;
}

TEST_F(ControllerTest, NotesPauseTheClockAndFillThePreviousLineAndTheReviewList)
{
    // A tab separates the exercise from its note. Only the part before the tab is typed.
    writeBuiltin("01_Cmd_x.txt", "ls\tlist files\npwd\tprint the folder\n");
    make();
    selectGenre("en:01_Cmd_x");
    ASSERT_TRUE(ctrl->selectedSetHasNotes());
    startWith("en:01_Cmd_x");

    // The review button waits for the first completed exercise with a note.
    EXPECT_FALSE(ui().reviewButton->isEnabled());
    // Six rounds over two exercises complete each of them three times, which shows later that the
    // review list does not repeat an exercise.
    QSet<QString> seen;
    for (int i = 0; i < 6; i++) {
        const QString text = ctrl->problemText();
        seen << text;
        now += 5000;
        type(text);
        // Read after typing, so that the two offsets below count from the end of the exercise. At
        // 900 ms the clock still runs, and at 1100 ms it is paused.
        const uint64_t completedAt = now;
        EXPECT_TRUE(ui().reviewField->text().contains(text.toHtmlEscaped()));
        now = completedAt + 900;
        ctrl->tick();
        EXPECT_TRUE(ui().statusField->text().contains(" s elapsed")) << i;
        now = completedAt + 1100;
        ctrl->tick();
        EXPECT_TRUE(ui().statusField->text().startsWith("Timer paused (")) << i;
        // The long pause line is set smaller so the counts stay visible.
        EXPECT_LE(TCTextSize(ui().statusField->text(), ui().statusField->font()).width(),
                  ui().statusField->width());
        EXPECT_TRUE(ui().statusField->text().contains(
            "It resumes when you start typing the next exercise    Completed: " +
            QString::number(i + 1)));
    }
    EXPECT_EQ(seen.size(), 2);
    ASSERT_EQ(ctrl->sessionReviewItems().size(), 2);
    // Compared as a set because the exercises come in shuffled order, and the list may hold either
    // of them first.
    const QSet<QString> notes{ctrl->sessionReviewItems()[0].second,
                              ctrl->sessionReviewItems()[1].second};
    EXPECT_EQ(notes, (QSet<QString>{"list files", "print the folder"}));
    EXPECT_TRUE(ui().reviewButton->isEnabled());
    ui().reviewButton->click();
    ASSERT_NE(ctrl->reviewWindow(), nullptr);
    EXPECT_TRUE(ctrl->reviewWindow()->window()->isVisible());
    EXPECT_EQ(ctrl->reviewWindow()->window()->windowTitle(), "Session Review: Cmd (2 exercises)");
    ctrl->reviewWindow()->window()->close();
    EXPECT_TRUE(ui().reviewField->text().contains("Previous: "));
    EXPECT_TRUE(ui().reviewField->text().contains(QStringLiteral("\u3000\u2026\u3000")));

    // The pauses are not counted: six exercises typed 5 s apart take about
    // one second each (the first second of every gap counts).
    ctrl->stop();
    const int elapsed = queryText(dbPath(), "SELECT elapsed_ms FROM sessions").toInt();
    // Each round leaves 1100 + 5000 = 6100 ms between two exercises. Without the pauses the five
    // gaps alone would come to more than 30 s, so 8000 clearly tells the two cases apart.
    EXPECT_LT(elapsed, 8000);

    // A new category empties the review list and the line.
    writeBuiltin("02_Other_x.txt", "abc\n");
    ctrl->reloadGenresSelecting("en:02_Other_x");
    EXPECT_TRUE(ctrl->sessionReviewItems().isEmpty());
    EXPECT_TRUE(ui().reviewField->text().isEmpty());
}

// The order within a pass is random, so each group of three is sorted before the comparison. That
// still catches an exercise shown twice in a pass or left out of it.
TEST_F(ControllerTest, EveryPassOfFreePracticeShowsEachExerciseOnce)
{
    writeBuiltin("01_Three_x.txt", "aa\nbb\ncc\n");
    make();
    startWith("en:01_Three_x");
    QStringList shown;
    for (int i = 0; i < 9; i++) {
        shown << ctrl->problemText();
        // Typing the whole text completes the exercise, so the next round reads the one that
        // follows.
        type(shown.last());
    }
    for (int pass = 0; pass < 3; pass++) {
        QStringList p = shown.mid(pass * 3, 3);
        p.sort();
        EXPECT_EQ(p, (QStringList{"aa", "bb", "cc"})) << pass;
    }
}

TEST_F(ControllerTest, ResultLineComparesWithBestAndLastAndChecksTheGoals)
{
    writeBuiltin("01_A_x.txt", "a\n");
    // The goals used in all the expected lines: 140 characters per minute and 99.0 % accuracy.
    setGoal(dbPath(), "en:01_A_x", 140, 99.0);
    make();
    // A session of `keys` correct keys (and `misses` wrong ones) over 12 s.
    auto session = [&](int keys, int misses) {
        startWith("en:01_A_x");
        // The clock starts with the first key, which may be a miss, so misses and the first
        // correct key are both placed at t0.
        const uint64_t t0 = now;
        for (int i = 0; i < misses; i++)
            type("x");
        for (int i = 0; i < keys; i++) {
            // Spreads the keys evenly, for example 600 ms apart for 20 keys. Multiplying before
            // dividing keeps the integer division from losing the fraction early.
            now = t0 + uint64_t(i) * 12000 / uint64_t(keys);
            type("a");
        }
        // Stopping at exactly 12 s makes the speed five times the number of correct keys: 20, 30
        // and 24 keys give 100, 150 and 120 per minute.
        now = t0 + 12000;
        ctrl->stop();
        now += 100000;
        // Skips the two lines with the measured values and returns the comparison and the goals.
        return ui().resultField->text().section('\n', 2);
    };
    EXPECT_EQ(session(20, 0), "Your first record with these settings\n"
                              "Goal:  Speed 140 chars/min: 40.0 to go   Accuracy 99.0%: achieved!");
    // The best shown is the one from before this session. 150 - 100 gives the +50.0 against the
    // last time.
    EXPECT_EQ(session(30, 0),
              "New personal best (previous best 100.0 chars/min)    Last time 100.0 chars/min "
              "(+50.0)\nGoal:  Speed 140 chars/min: achieved!   Accuracy 99.0%: achieved!");
    // 120 against the last 150 is -30.0, and 140 - 120 leaves 20.0 to go. One miss with 24 correct
    // keys is 24 / 25 = 96.0 %, which is 3.0 % short of the goal.
    EXPECT_EQ(session(24, 1),
              "Personal best 150.0 chars/min    Last time 150.0 chars/min (-30.0)\n"
              "Goal:  Speed 140 chars/min: 20.0 to go   Accuracy 99.0%: 3.0% to go");

    // Shorter than 10 s: saved, not compared, no goal lines.
    startWith("en:01_A_x");
    type("aaa");
    now += 5000;
    ctrl->stop();
    EXPECT_EQ(ui().resultField->text().section('\n', 2),
              "Record saved. Practice shorter than 10 seconds is not compared with your personal "
              "best.");
}

TEST_F(ControllerTest, ACommittedJapanesePhraseIsJudgedAsOneInput)
{
    writeBuiltin("01_Jp_x.txt", "日本語\n");
    make();
    startWith("en:01_Jp_x");
    EXPECT_EQ(ui().keyboardView->caption(),
              "The next key is not shown for Japanese exercises (romaji and kana input are typed "
              "differently)");
    // The composition is shown and judges nothing; it starts the clock.
    QInputMethodEvent preedit(QStringLiteral("にほんご"), {});
    QApplication::sendEvent(ui().inputView, &preedit);
    EXPECT_EQ(ui().statusField->text(), "0.0 s elapsed    Completed: 0    Errors: 0    Esc stops");
    commit(QStringLiteral("日本"));
    EXPECT_EQ(ui().inputView->toPlainText(), "日本");
    now += 500;
    commit(QStringLiteral("語"));
    EXPECT_EQ(ui().statusField->text(), "0.5 s elapsed    Completed: 1    Errors: 0    Esc stops");
    now += 20000;
    ctrl->stop();
    EXPECT_EQ(queryText(dbPath(), "SELECT correct_chars || '|' || completed FROM sessions"), "3|1");
}

TEST_F(ControllerTest, WithoutAHistoryPracticeWorksAndSaysWhyNothingIsSaved)
{
    writeBuiltin("01_Alpha_x.txt", "abc\nabd\n");
    // "Wordloom" is a file, so the database cannot be created in it.
    QDir().mkpath(tmp.filePath("data"));
    writeFile(tmp.filePath("data/Wordloom"), "not a folder");
    make();
    ASSERT_EQ(ctrl->historyHandle(), nullptr);
    EXPECT_TRUE(ctrl->historyErrorText().startsWith("Could not open your history ("));

    startWith("en:01_Alpha_x", 4); // weak spots without records
    EXPECT_EQ(ui().resultField->text(),
              "Weak spots: no weak characters were found in the last 30 days of records yet. "
              "Exercises are chosen as usual.");
    type(ctrl->problemText());
    now += 15000;
    ctrl->stop();
    EXPECT_TRUE(ui().resultField->text().endsWith("\n" + ctrl->historyErrorText()));
}

TEST_F(ControllerTest, WeakSpotPracticeNamesTheMostMissedCharactersFirst)
{
    writeBuiltin("01_Alpha_x.txt", "a b\n");
    make();
    // Two sessions of "a b" where the space and "b" are missed often.
    for (int round = 0; round < 2; round++) {
        startWith("en:01_Alpha_x", 0, 0);
        for (int i = 0; i < 10; i++) {
            type("a");
            type("x"); // miss on the space
            type(" ");
            if (i % 2)
                type("x"); // miss on b
            type("b");
        }
        now += 20000;
        ctrl->stop();
    }
    startWith("en:01_Alpha_x", 4);
    EXPECT_EQ(ui().resultField->text(),
              "Weak spots: based on the last 30 days of records, exercises with your weak "
              "characters (Space b) come up more often. Regular exercises are mixed in.");
    type("a b");
    now += 20000;
    ctrl->stop();
    EXPECT_EQ(queryText(dbPath(), "SELECT practice FROM sessions ORDER BY id DESC"), "weak");
}

// Weak-spot practice draws by the weights of the history: without records
// both exercises weigh the same; with "st" typed at 600 ms and "xy" at
// 200 ms, the overall median is 400 ms and "st" is half as slow again
// (slowness 0.5, weight 1 + 0.5 x 0.5) while "xy" and "qz" keep 1. The
// exercises shown are those the weights draw, a repeat drawn again up to
// eight times.
TEST_F(ControllerTest, WeakSpotDrawsFollowTheWeights)
{
    struct Case {
        const char *name, *file, *setId;
        QByteArray content;
        bool slowPair; // record ten sessions of st (slow) and xy first
        uint32_t seed;
        int steps;
        std::vector<double> weights;
        QStringList texts;
    } cases[] = {
        {"no records",
         "01_Two_x.txt",
         "en:01_Two_x",
         "a\nb\n",
         false,
         11,
         60,
         {1.0, 1.0},
         {"a", "b"}},
        {"a slow pair",
         "01_Three_x.txt",
         "en:01_Three_x",
         "st\nxy\nqz\n",
         true,
         7,
         40,
         {1.25, 1.0, 1.0},
         {"st", "xy", "qz"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBuiltin(c.file, c.content);
        if (c.slowPair) {
            tc_history *h = nullptr;
            ASSERT_EQ(tc_history_open(&h, dbPath().toUtf8().constData()), TC_OK);
            tc_session *s = tc_session_new(TC_JUDGE_STRICT);
            uint64_t t = 1000;
            for (int i = 0; i < 10; i++) {
                for (const char *text : {"st", "xy"}) {
                    const uint32_t cps[2] = {uint8_t(text[0]), uint8_t(text[1])};
                    ASSERT_EQ(tc_session_set_problem(s, cps, 2), TC_OK);
                    tc_session_input_cp(s, cps[0], t += 800);
                    tc_session_input_cp(s, cps[1], t += text[0] == 's' ? 600 : 200);
                }
            }
            tc_session_finish(s, t + 100);
            const tc_save_info info = {
                TCWallSeconds() - 3600, c.setId, 1, "Three", "free", "", "linux", "1"};
            ASSERT_EQ(tc_history_save(h, &info, s, nullptr), TC_OK);
            tc_session_free(s);
            tc_history_close(h);
        }
        make();
        const QStringList shown = practiseWeakSpots(c.setId, c.seed, c.steps);
        int repeats = 0;
        EXPECT_EQ(shown, drawnByHand(c.seed, c.weights, c.texts, c.steps, &repeats));
        if (!c.slowPair) {
            EXPECT_GT(repeats, 0); // the eighth draw was taken as it came at least once
        }
        ctrl.reset();
    }
}

TEST_F(ControllerTest, TheHeatMapShowsTheSessionsErrorsPerKey)
{
    writeBuiltin("01_Alpha_x.txt", "ab\n");
    make();
    startWith("en:01_Alpha_x");
    type("axxb");
    now += 20000;
    ctrl->stop();
    const tc_keyboard *kb = ctrl->keyboardLayout();
    uint64_t keyA = 0, keyB = 0, keyC = 0;
    int shift = 0;
    ASSERT_TRUE(tc_keyboard_lookup(kb, 'a', &keyA, &shift));
    ASSERT_TRUE(tc_keyboard_lookup(kb, 'b', &keyB, &shift));
    ASSERT_TRUE(tc_keyboard_lookup(kb, 'c', &keyC, &shift));
    TCKeyboardView *view = ui().keyboardView;
    ASSERT_TRUE(view->isHeatMode());
    EXPECT_FALSE(view->showsLegend());
    EXPECT_EQ(view->levels()[keyA], 1);
    EXPECT_EQ(view->levels()[keyB], 3); // two misses while b was expected
    EXPECT_EQ(view->levels()[keyC], 0);
    // Not by colour alone: a tick on the right key, a cross and the count
    // on the wrong one, nothing on the key not typed.
    EXPECT_EQ(view->lookOf(keyA).mark, TCLevelMark::Tick);
    EXPECT_EQ(view->lookOf(keyB).mark, TCLevelMark::Cross);
    EXPECT_EQ(view->lookOf(keyC).mark, TCLevelMark::None);
    ASSERT_TRUE(view->keyFace(keyB).corner.has_value());
    EXPECT_EQ(view->keyFace(keyB).corner->text, QString::fromUtf8("\u00d72"));
    EXPECT_TRUE(view->lookOf(keyB).corner);
    EXPECT_FALSE(view->lookOf(keyA).corner);
    EXPECT_EQ(view->caption(), "This session: red keys with a cross had errors (the number is the "
                               "count). Blue keys with a tick had none");

    // A new layout drops the heat map for the idle keyboard.
    ctrl->useJISLayout();
    EXPECT_FALSE(view->isHeatMode());
    EXPECT_EQ(view->caption(), "Keys of the same color are typed with the same finger. The marks "
                               "on F and J show the home position");
}

TEST_F(ControllerTest, ExercisesThatCannotBeLoadedStartNothing)
{
    // A file of blank lines is still listed as a category. That it holds no exercise shows only at
    // the start.
    writeBuiltin("01_Empty_x.txt", "\n\n");
    writeBuiltin("02_Fine_x.txt", "abc\n");
    make();
    selectGenre("en:01_Empty_x");
    ui().startButton->click();
    EXPECT_FALSE(ctrl->isRunning());
    EXPECT_EQ(ui().resultField->text(),
              QString("Could not load the exercises: ") + tc_status_message(TC_ERR_EMPTY));
    EXPECT_TRUE(ui().startButton->isEnabled());
    // The failure line is red; the next session's lines are not.
    const auto colour = [&] { return ui().resultField->palette().color(QPalette::WindowText); };
    EXPECT_EQ(colour(), TCRGB(0.85, 0.15, 0.15));
    selectGenre("en:02_Fine_x");
    ui().startButton->click();
    ASSERT_TRUE(ctrl->isRunning());
    // The colour is read anew at each call, so this sees the palette after the successful start.
    EXPECT_EQ(colour(), TCControlTextColor(ui().window));
}

// A FIFO named like a category, a file too large to practise and one with
// a line too long to show: selecting them never waits or freezes, and Start
// says why nothing starts (naming the long line).
TEST_F(ControllerTest, CategoriesThatCannotBePractisedSayWhy)
{
    writeBuiltin("01_Pipe_x.txt", "");
    const QString pipe = tmp.filePath("res/problems/en/01_Pipe_x.txt");
    QFile::remove(pipe);
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    writeBuiltin("02_Huge_x.txt", "");
    QFile huge(tmp.filePath("res/problems/en/02_Huge_x.txt"));
    ASSERT_TRUE(huge.resize(TCController::MAX_PRACTICE_BYTES + 1)); // sparse
    writeBuiltin("03_Long_x.txt", "short\n\n" + QByteArray(TC_PROBLEM_MAX_LINE_BYTES + 1, 'x'));
    make();
    const struct {
        const char *setId;
        QString message;
    } cases[] = {
        {"en:01_Pipe_x",
         QString("Could not load the exercises: ") + tc_status_message(TC_ERR_FILE)},
        {"en:02_Huge_x",
         TCSF(TC_MSG_FILE_TOO_LARGE_TO_PRACTISE, unsigned(TCController::MAX_PRACTICE_BYTES >> 20))},
        {"en:03_Long_x", TCSF(TC_MSG_EXERCISE_LINE_TOO_LONG, 3u, 64u)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setId);
        selectGenre(c.setId);
        EXPECT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 32);
        ui().startButton->click();
        EXPECT_FALSE(ctrl->isRunning());
        EXPECT_EQ(ui().resultField->text(), c.message);
    }
}

TEST_F(ControllerTest, RescanWhenTheWindowBecomesKeyKeepsTheSelection)
{
    writeBuiltin("01_B_x.txt", "abc\n");
    writeUser("b.txt", "b\n");
    make();
    selectGenre("my:b");
    // Files added in the file browser appear; the selection stays.
    writeUser("A.TXT", "a\n");
    writeUser(".hidden.txt", "h\n");
    writeUser("notes.md", "n\n");
    ctrl->windowActivated();
    // The extension is accepted in upper case, while the hidden file and the .md file are left
    // out. Built-in categories stand before the learner's own.
    EXPECT_EQ(ctrl->genres().setIds, (QStringList{"en:01_B_x", "my:A", "my:b"}));
    EXPECT_EQ(ui().genrePopup->count(), 3);
    EXPECT_EQ(ui().genrePopup->itemText(1), "A (custom)");
    // The new A moved b from index 1 to 2, so the selection has to be kept by the set's id and not
    // by its position.
    EXPECT_EQ(ui().genrePopup->currentText(), "b (custom)");

    // The selected file removed: the first category is selected.
    QFile::remove(tmp.filePath("data/Wordloom/problems/b.txt"));
    ctrl->windowActivated();
    EXPECT_EQ(ui().genrePopup->currentIndex(), 0);

    // While a session runs, nothing is rescanned.
    startWith("en:01_B_x");
    writeUser("c.txt", "c\n");
    ctrl->windowActivated();
    // The two entries are the built-in category and A. A rescan during the session would have
    // added c as a third.
    EXPECT_EQ(ui().genrePopup->count(), 2);
}

// The category, mode and error mode of the last session started are chosen
// again at the next start; a category that is gone leaves the first one.
TEST_F(ControllerTest, TheLastConditionIsChosenAgainAtTheNextStart)
{
    writeBuiltin("01_B_x.txt", "abc\n");
    writeUser("b.txt", "b\n");
    make();
    EXPECT_EQ(ui().genrePopup->currentIndex(), 0); // nothing stored yet
    startWith("my:b", 1, 1);
    ctrl->stop();
    make();
    EXPECT_EQ(ui().genrePopup->currentText(), "b (custom)");
    EXPECT_EQ(ui().practicePopup->currentIndex(), 1);
    EXPECT_EQ(ui().judgePopup->currentIndex(), 1);
    const int weak = ui().practicePopup->findText(TCStr(TC_MSG_MODE_WEAK));
    ASSERT_GE(weak, 0);
    startWith("en:01_B_x", weak, 0);
    ctrl->stop();
    QFile::remove(tmp.filePath("data/Wordloom/problems/b.txt"));
    make();
    EXPECT_EQ(ui().genrePopup->currentIndex(), 0);
    EXPECT_EQ(ui().practicePopup->currentIndex(), weak);
    EXPECT_EQ(queryText(dbPath(), "SELECT value FROM settings WHERE key = 'last_practice'"),
              "weak");
    EXPECT_EQ(ui().judgePopup->currentIndex(), 0);
    startWith("en:01_B_x", 0, 0);
    ctrl->stop();
}

TEST_F(ControllerTest, NoCategoriesMeansNoStart)
{
    make();
    // The one entry is a placeholder and not a category, so the number of entries alone does not
    // tell whether there is something to practise.
    EXPECT_EQ(ui().genrePopup->count(), 1);
    EXPECT_EQ(ui().genrePopup->itemText(0), "(No exercises)");
    EXPECT_FALSE(ui().startButton->isEnabled());
    EXPECT_EQ(ctrl->problemText(), "No exercise files (TXT) were found in the app.");
    EXPECT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 40);
    // Called directly because the disabled button would not pass on a click. The controller has to
    // refuse by itself.
    ctrl->start();
    EXPECT_FALSE(ctrl->isRunning());

    // A file added to the learner's folder: the window can start again and
    // no longer says that nothing was found.
    writeUser("mine.txt", "abc\n");
    ctrl->windowActivated();
    EXPECT_EQ(ui().genrePopup->itemText(0), "mine (custom)");
    EXPECT_TRUE(ui().startButton->isEnabled());
    // The message that nothing was found must give way to the idle text, and it has to return
    // below when the only file is gone.
    EXPECT_EQ(ctrl->problemText(), kIdle);
    // And removed again.
    QFile::remove(tmp.filePath("data/Wordloom/problems/mine.txt"));
    ctrl->windowActivated();
    EXPECT_FALSE(ui().startButton->isEnabled());
    EXPECT_EQ(ctrl->problemText(), "No exercise files (TXT) were found in the app.");
}

} // namespace

// Weak-spot practice of a category too large to weigh whole (over 10,000
// exercises) weighs a random sample of them: the draws still follow the
// weak spots. Every other exercise is "fff", the rest "jjj", and the
// history holds misses on f only: "fff" comes up about as often as in a
// category of the two exercises (a sample weighed but drawn by the wrong
// indexes would give each half the draws).
TEST_F(ControllerTest, WeakSpotPracticeOfAHugeCategoryFollowsTheWeakSpots)
{
    const auto lines = [](int n) {
        QByteArray out;
        for (int i = 0; i < n; i++)
            out += i % 2 ? "jjj\n" : "fff\n";
        return out;
    };
    writeBuiltin("01_Big_x.txt", lines(12000));
    writeBuiltin("02_Small_x.txt", lines(20));
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, dbPath().toUtf8().constData()), TC_OK);
    for (const char *setId : {"en:01_Big_x", "en:02_Small_x"}) {
        tc_session *s = tc_session_new(TC_JUDGE_STRICT);
        uint64_t t = 1000;
        for (int i = 0; i < 10; i++) {
            for (const char *text : {"fff", "jjj"}) {
                const uint32_t cps[3] = {uint8_t(text[0]), uint8_t(text[1]), uint8_t(text[2])};
                ASSERT_EQ(tc_session_set_problem(s, cps, 3), TC_OK);
                if (text[0] == 'f')
                    tc_session_input_cp(s, 'x', t += 300); // a miss on f
                for (const uint32_t cp : cps)
                    tc_session_input_cp(s, cp, t += 300);
            }
        }
        tc_session_finish(s, t + 100);
        const tc_save_info info = {
            TCWallSeconds() - 3600, setId, 1, "Big", "free", "", "linux", "1"};
        ASSERT_EQ(tc_history_save(h, &info, s, nullptr), TC_OK);
        tc_session_free(s);
    }
    tc_history_close(h);
    make();
    const auto fShare = [&](const char *setId) {
        int f = 0, all = 0;
        for (uint32_t seed = 1; seed <= 4; seed++) {
            for (const QString &shown : practiseWeakSpots(setId, seed, 30)) {
                f += shown == "fff";
                all++;
            }
        }
        return double(f) / all;
    };
    const double small = fShare("en:02_Small_x"), huge = fShare("en:01_Big_x");
    EXPECT_GT(small, 0.6) << "the weak spots favour fff";
    EXPECT_GT(huge, 0.6) << "so they do in the sample";
}
