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
    // The first three exercises shown in `setId` from random seed `seed`,
    // each typed (the guide's keys in a romaji session) `stepMs` a key,
    // then Stop.
    QStringList typeFirstThree(const QString &setId, uint32_t seed, uint64_t stepMs)
    {
        TCRandomSeed(seed);
        now += 60000;
        startWith(setId);
        QStringList shown;
        for (int i = 0; i < 3; i++) {
            shown << ctrl->problemText();
            type(ctrl->isRomajiSession() ? ctrl->guideLine().letters : ctrl->problemText(), stepMs);
            now += stepMs;
        }
        ui().stopButton->click();
        return shown;
    }
    // A seed from 2 up whose first three exercises are not `best`, each
    // session typed as typeFirstThree does; 0 when none below 50 is.
    uint32_t seedNotDrawing(const QString &setId, const QStringList &best, uint64_t stepMs)
    {
        for (uint32_t seed = 2; seed < 50; seed++)
            if (typeFirstThree(setId, seed, stepMs) != best)
                return seed;
        return 0;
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

// Racing the best gives its exercises in the order it typed them, so its
// caret runs over the same text; without the race the order is drawn.
TEST_F(RaceTest, TheBestsOwnExercisesComeInItsOrder)
{
    writeBuiltin("01_Alpha_x.txt", "abcd\nefgh\nijkl\nmnop\n");
    make();
    const QString alpha = QStringLiteral("en:01_Alpha_x");
    const QStringList best = typeFirstThree(alpha, 1, 1000); // 12 keys a second apart: the best
    const uint32_t seed = seedNotDrawing(alpha, best, 2000); // slower: never the best
    ASSERT_NE(seed, 0u);
    ctrl->chooseRace(TCRaceKind::Best);
    EXPECT_EQ(typeFirstThree(alpha, seed, 2000), best);
}

// A romaji best stored by an older program, which listed each exercise
// under its guide spelling, is raced over its own exercises too: the ids
// are named as the exercises they spell, as the weak-spot window names them.
TEST_F(RaceTest, AnOlderRomajiBestListedByItsGuideSpellingsGivesItsOrder)
{
    writeUser("kana.txt", QStringLiteral("しんぶん\nねこ\nさかな\nみずうみ\n").toUtf8());
    make();
    ctrl->useJapaneseRomaji();
    const QString kana = QStringLiteral("my:kana");
    const QStringList best = typeFirstThree(kana, 1, 600); // over 10 s: a best
    ASSERT_EQ(best.size(), 3);
    {
        // As the older program stored them: the guide's spelling and its id.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt *rows = nullptr, *update = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rowid, typed FROM session_problems;", -1, &rows,
                                     nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "UPDATE session_problems SET problem_id = ?, text = typed, "
                                     "reading = NULL, typed = NULL WHERE rowid = ?;",
                                     -1, &update, nullptr),
                  SQLITE_OK);
        int renamed = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const auto *spelling = sqlite3_column_text(rows, 1);
            ASSERT_NE(spelling, nullptr); // a romaji row keeps the spelling taken
            const std::string typed = reinterpret_cast<const char *>(spelling);
            char hex[17];
            tc_problem_id_hex(tc_problem_id(typed.data(), typed.size()), hex);
            sqlite3_bind_text(update, 1, hex, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(update, 2, sqlite3_column_int64(rows, 0));
            EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
            sqlite3_reset(update);
            renamed++;
        }
        EXPECT_EQ(renamed, 4); // the three typed and the one shown at Stop
        sqlite3_finalize(rows);
        sqlite3_finalize(update);
        sqlite3_close(db);
    }
    const uint32_t seed = seedNotDrawing(kana, best, 1200); // slower: never the best
    ASSERT_NE(seed, 0u);
    ctrl->chooseRace(TCRaceKind::Best);
    EXPECT_EQ(typeFirstThree(kana, seed, 1200), best);
}

// Romaji keys: the best's caret stands before the kana its next key spells.
TEST_F(RaceTest, ARomajiBestsCaretStandsBeforeTheKanaItTypesNext)
{
    writeUser("kana.txt", QStringLiteral("しんぶん\n").toUtf8());
    make();
    ctrl->useJapaneseRomaji();
    startWith("my:kana");
    ASSERT_TRUE(ctrl->isRomajiSession());
    type("shinbunn", 1500); // the guide's eight keys, 1.5 s apart: 10.5 s
    ui().stopButton->click();
    ctrl->chooseRace(TCRaceKind::Best);
    now += 60000;
    startWith("my:kana");
    type("s");
    const struct {
        uint64_t at; // ms after the first key
        int kana;    // the best's caret: before this kana of しんぶん
        const char *lead;
    } steps[] = {
        {0, 0, "level with your best"},  // s typed, h next: still し
        {3000, 1, "2 behind your best"}, // shi typed, n next: ん
        {6000, 2, "4 behind your best"}, // shinb typed, u next: ぶ
        {9000, 3, "6 behind your best"}, // shinbun typed, n next: the last ん
    };
    uint64_t start = now;
    for (const auto &step : steps) {
        now = start + step.at;
        ctrl->tick();
        EXPECT_EQ(caret(), step.kana) << step.at;
        EXPECT_TRUE(status().contains(QStringLiteral("    ") + step.lead))
            << status().toStdString();
        EXPECT_NEAR(ui().problemField->raceCaretRect().center().x(),
                    ui().problemField->markedCharRect(step.kana).left(), 1.0);
    }
    ui().stopButton->click();
}

} // namespace
