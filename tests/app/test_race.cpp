// Racing through the real window offscreen: the best of the same condition
// replayed from its stored events as a second caret on the exercise line
// with the lead in the status line, a best without events, and the pacer.
#include "practice_fixture.h"

#include "tc_exercise_view.h"

namespace
{

class RaceTest : public PracticeTest
{
  protected:
    // A best of 10.8 s: the ten letters 1.2 s apart, then Stop.
    void recordBest()
    {
        startWith("en:01_Alpha_x");
        type("abcdefghij", 1200);
        ui().stopButton->click();
        ASSERT_FALSE(ctrl->isRunning());
    }
    QString status() const { return ui().statusField->text(); }
    int caret() const { return ui().problemField->line().race; }
};

TEST_F(RaceTest, TheBestsCaretMovesWithItsRecordedTimingAndTheStatusTellsTheLead)
{
    writeBuiltin("01_Alpha_x.txt", "abcdefghij\n");
    make();
    recordBest();
    ctrl->chooseRace(TCRaceKind::Best);
    now += 60000;
    startWith("en:01_Alpha_x");
    EXPECT_EQ(ctrl->currentRace().kind(), TCRaceKind::Best);

    type("a"); // the clock starts: both have typed one letter
    ctrl->tick();
    EXPECT_TRUE(status().endsWith("    level with your best    Esc stops"))
        << status().toStdString();
    EXPECT_EQ(caret(), 1);

    now += 2400; // the best typed b at 1.2 s and c at 2.4 s
    ctrl->tick();
    EXPECT_TRUE(status().endsWith("    2 behind your best    Esc stops")) << status().toStdString();
    EXPECT_EQ(caret(), 3);
    EXPECT_FALSE(ui().problemField->raceCaretRect().isEmpty());
    /* the caret stands before the letter the best types next */
    EXPECT_NEAR(ui().problemField->raceCaretRect().center().x(),
                ui().problemField->markedCharRect(3).left(), 1.0);

    now += 100;
    type("bcdef", 100); // six letters by 2.9 s, the best has three
    ctrl->tick();
    EXPECT_TRUE(status().endsWith("    3 ahead of your best    Esc stops"))
        << status().toStdString();
    EXPECT_EQ(caret(), 3);

    /* at 9.6 s the best has typed nine letters, the learner still six */
    now += 9600 - 2900;
    ctrl->tick();
    EXPECT_TRUE(status().endsWith("    3 behind your best    Esc stops")) << status().toStdString();
    EXPECT_EQ(caret(), 9);
    ui().stopButton->click();
    EXPECT_EQ(caret(), -1);
}

TEST_F(RaceTest, ABestWithoutEventsSaysSoAndTheSessionRunsWithoutARace)
{
    writeBuiltin("01_Alpha_x.txt", "abcdefghij\n");
    make();
    recordBest();
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DELETE FROM events;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ctrl->chooseRace(TCRaceKind::Best);
    startWith("en:01_Alpha_x");
    EXPECT_EQ(ui().resultField->text(), "Your best has no stored keystrokes (an imported or older "
                                        "record), so there is nothing to race");
    EXPECT_EQ(ctrl->currentRace().kind(), TCRaceKind::None);
    EXPECT_EQ(caret(), -1);
}

TEST_F(RaceTest, ThePacerMovesAtItsSpeedAndTheChoiceIsKept)
{
    writeBuiltin("01_Alpha_x.txt", "abcdefghij\n");
    make();
    ctrl->chooseRace(TCRaceKind::Pacer, 60); // one letter a second
    startWith("en:01_Alpha_x", 1);           // the 1-minute test
    type("ab", 100);
    now += 3900; // 4 s in: the pacer has four letters
    ctrl->tick();
    EXPECT_TRUE(status().endsWith("    2 behind the pacer    Esc stops")) << status().toStdString();
    EXPECT_EQ(caret(), 4);
    EXPECT_FALSE(ctrl->isCommandAvailable(TCMenuCommand::RaceBest));
    ui().stopButton->click();

    ctrl.reset();
    make();
    EXPECT_TRUE(ctrl->validateMenuItem(TCMenuCommand::RacePacer60));
}

} // namespace
