// The result's place on the public scales, typed through the real window:
// keys per second, the score and the grade of free practice, and the
// 5-minute exam with a miss penalty stored as its own condition.
#include "practice_fixture.h"

#include "tc_history_controller.h"

#include <QTimer>

namespace
{

class GradeResultTest : public PracticeTest
{
};

TEST_F(GradeResultTest, FreePracticeShowsKeysPerSecondScoreAndWhyTheNextGradeIsMissed)
{
    writeBuiltin("01_Alpha_x.txt", "abcdefghij\n");
    make();
    startWith("en:01_Alpha_x");
    type("abxcdefghij"); // 11 keys 100 ms apart, one a miss: 10 correct in 1 s
    ui().stopButton->click();
    const QString result = ui().resultField->text();
    /* 600 a minute is 10 a second; 600 x (10/11)^3 = 450.8. 600 a minute
     * is fast enough for every step, but 90.9 % accuracy stops at Grade 6. */
    EXPECT_TRUE(result.startsWith("Speed: 600.0 chars/min    Accuracy: 90.9 %    Keys per second: "
                                  "10.0    Score: 451    Grade: Grade 6 (too many misses for "
                                  "Grade 5: it needs 95 % accuracy)\n"))
        << result.toStdString();
}

TEST_F(GradeResultTest, FiveMinuteExamCountsNetCharactersAndStoresItsPenalty)
{
    writeBuiltin("01_Alpha_x.txt", "abcdefghij\n");
    make();
    ctrl->chooseExamPenalty(3);
    startWith("en:01_Alpha_x", 2); // the 5-minute test
    /* the penalty of a running test cannot change */
    EXPECT_FALSE(ctrl->isCommandAvailable(TCMenuCommand::UsePenalty5));
    ctrl->chooseExamPenalty(5);
    EXPECT_EQ(ctrl->examPenalty(), 3u);

    type("abxcdexfgh"); // 8 correct, 2 misses
    now += 300000;
    ctrl->tick();
    ASSERT_FALSE(ctrl->isRunning());
    const QString result = ui().resultField->text();
    /* 8 - 2 x 3 = 2 net characters in 5 minutes: 0.4 a minute */
    EXPECT_TRUE(result.contains("\nNet characters as exams count them: 2 (2 misses at 3 each), 0.4 "
                                "per minute    below Grade 10 (20 characters per minute more to "
                                "Grade 10) (equivalent)"))
        << result.toStdString();
    EXPECT_EQ(queryText(dbPath(), "SELECT practice || '|' || time_limit_ms FROM sessions"),
              "timed-miss3|300000");
    EXPECT_EQ(TCPracticeName("timed-miss3", 300000), "5-minute test (3 per miss)");
    EXPECT_EQ(TCPracticeName("timed", 600000), "10-minute test");

    /* the choice is kept for the next run */
    ctrl.reset();
    make();
    EXPECT_EQ(ctrl->examPenalty(), 3u);
}

// A class assignment's timed test costs its own penalty per miss, whatever
// the learner chose for their own tests, which it leaves as it was.
TEST_F(GradeResultTest, AnAssignmentsTestTakesItsOwnPenalty)
{
    writeBuiltin("01_Alpha_x.txt", "abcdefghij\n");
    make();
    ctrl->chooseExamPenalty(1);
    tc_class_assignment a{};
    qstrncpy(a.set_id, "en:01_Alpha_x", sizeof a.set_id);
    qstrncpy(a.practice, "timed-miss5", sizeof a.practice);
    qstrncpy(a.judge, TC_JUDGE_STRICT_NAME, sizeof a.judge);
    a.time_limit_ms = 300000;
    ASSERT_TRUE(ctrl->startAssignment(a));
    type("abxcdefghij"); // 10 correct, 1 miss
    now += 300000;
    ctrl->tick();
    ASSERT_FALSE(ctrl->isRunning());
    EXPECT_TRUE(
        ui().resultField->text().contains("Net characters as exams count them: 5 (1 misses at 5 "))
        << ui().resultField->text().toStdString();
    EXPECT_EQ(ctrl->examPenalty(), 1u);

    /* the learner's own test after it: their penalty again */
    now += 1000;
    startWith("en:01_Alpha_x", 2);
    type("x");
    now += 300000;
    ctrl->tick();
    EXPECT_EQ(
        queryText(
            dbPath(),
            "SELECT group_concat(practice, ',') FROM (SELECT practice FROM sessions ORDER BY id)"),
        "timed-miss5,timed-miss1");
}

// Romaji keys are graded on the characters of the exercises they spell:
// 今日 (2 characters) spelt "kyou" (4 keys), so each key is half a
// character.
TEST_F(GradeResultTest, RomajiKeysAreGradedOnTheCharactersTheySpell)
{
    writeUser("kana.readings.tsv", QStringLiteral("今日\tきょう\n").toUtf8());
    writeUser("kana.txt", QStringLiteral("今日\n").toUtf8());
    make();
    ctrl->useJapaneseRomaji();
    startWith("my:kana");
    ASSERT_TRUE(ctrl->isRomajiSession());
    type("kyoukyou", 500); // 8 keys in 3.5 s: 4 characters
    ui().stopButton->click();
    const QString result = ui().resultField->text();
    /* 137.1 keys a minute (2.3 a second, score 137); 4 characters in 3.5 s
     * are 68.6 a minute: Grade 5, 1.4 short of Grade 4's 70 */
    EXPECT_TRUE(result.startsWith("Speed: 137.1 keys/min    Accuracy: 100.0 %    Keys per second: "
                                  "2.3    Score: 137    Grade: Grade 5 (2 characters per minute "
                                  "more to Grade 4)\n"))
        << result.toStdString();

    ctrl->chooseExamPenalty(1);
    now += 60000;
    startWith("my:kana", 2); // the 5-minute test
    type("kyouxkyo");        // 7 correct keys: 2 + 1.5 characters, rounded down; one miss
    now += 300000;
    ctrl->tick();
    ASSERT_FALSE(ctrl->isRunning());
    EXPECT_TRUE(ui().resultField->text().contains(
        "\nNet characters as exams count them: 2 (1 misses at 1 each), 0.4 per minute"))
        << ui().resultField->text().toStdString();
}

} // namespace
