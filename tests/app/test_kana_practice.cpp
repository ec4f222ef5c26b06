// Kana-key practice in the practice window: a Japanese set typed on the JIS
// kana layout, each key judged by its key code. The guide line of key caps,
// the keyboard's kana legends and next key, the switch to the JIS keyboard,
// a voiced kana as two keys with a miss between them, katakana and kanji
// through their readings, keys the desktop's layout types nothing with,
// text from an input method, and what is stored in the history.
#include "practice_fixture.h"

#include "tc_exercise_view.h"
#include "tc_guide_line_view.h"
#include "tc_keyboard_view.h"
#include "tc_weak_controller.h"

#include <QKeyEvent>

#include <cstring>

namespace
{

// The JIS key index of a kana cap.
uint64_t keyOf(const char *cap)
{
    uint64_t key = TCKeyboardView::NoKey;
    tc_kana_key(QString::fromUtf8(cap).toUcs4().front(), &key, nullptr, nullptr);
    return key;
}

class KanaPracticeTest : public PracticeTest
{
  protected:
    // The learner's category started in kana keys.
    void startKana(const QByteArray &exercises, int judge = 0)
    {
        writeUser("kana.txt", exercises);
        make();
        ctrl->useJapaneseKana();
        startWith("my:kana", 0, judge);
    }
    // Presses the key with X key code `code` (with Shift when `shift`), the
    // desktop's layout typing `text` with it (nothing for some keys).
    void press(unsigned code, bool shift = false, const QString &text = QStringLiteral("x"))
    {
        const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent down(QEvent::KeyPress, text.isEmpty() ? 0 : Qt::Key_X, mods, code, 0, 0, text);
        QApplication::sendEvent(ui().inputView, &down);
        QKeyEvent up(QEvent::KeyRelease, text.isEmpty() ? 0 : Qt::Key_X, mods, code, 0, 0, text);
        QApplication::sendEvent(ui().inputView, &up);
        now += 100;
    }
    TCGuideLine guide() const { return ctrl->guideLine(); }
};

// しんぶん is し ん ふ ゛ ん; ゜ in place of ゛ is a miss. The US keyboard view
// switches to JIS, which shows the kana legends; the session is stored as
// "kana", its exercise as written with the caps taken beside it.
TEST_F(KanaPracticeTest, EachKeyIsJudgedByItsPlaceOnTheKanaLayout)
{
    writeUser("kana.txt", QStringLiteral("しんぶん\n").toUtf8());
    make();
    ctrl->useUSLayout();
    ctrl->useJapaneseKana();
    EXPECT_EQ(ctrl->keyboardLayout(), tc_keyboard_get(TC_LAYOUT_JIS));
    EXPECT_EQ(ui().resultField->text(),
              "Kana keys: US keys carry no kana, so the keyboard view now shows the JIS layout.");
    EXPECT_TRUE(ui().keyboardView->showsKanaLegends());
    // Each key carries its kana beside its letter: か on T, ゃ over や.
    const auto labels = [this](uint64_t key) {
        QStringList out;
        for (const TCKeyboardView::KeyText &t : ui().keyboardView->keyFace(key).labels)
            out << t.text;
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(labels(keyOf("か")), "T か");
    EXPECT_EQ(labels(keyOf("や")), "' 7 ゃ や");

    startWith("my:kana");
    EXPECT_TRUE(ui().inputView->isKeysOnly());
    EXPECT_EQ(guide(), (TCGuideLine{"しんふ゛ん", 0, false}));
    EXPECT_EQ(ui().keyboardView->targetKey(), keyOf("し"));
    EXPECT_EQ(ui().keyboardView->caption(), "Next key: し   (left middle finger)");

    struct Step {
        unsigned code;
        int typed;
        bool miss;
        const char *next;
        const char *marked; // the exercise's kana being typed
    };
    const Step steps[] = {
        {40, 1, false, "ん", "ん"}, {29, 2, false, "ふ", "ぶ"}, {11, 3, false, "゛", "ぶ"},
        {35, 3, true, "゛", "ぶ"},  {34, 4, false, "ん", "ん"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.code);
        press(s.code);
        EXPECT_EQ(guide(), (TCGuideLine{"しんふ゛ん", s.typed, s.miss}));
        EXPECT_EQ(ui().keyboardView->targetKey(), keyOf(s.next));
        const TCExerciseLine &line = ui().problemField->line();
        EXPECT_EQ(line.text.mid(line.begin, line.end - line.begin), s.marked);
    }
    press(29); // the last ん: the exercise comes again
    EXPECT_EQ(guide(), (TCGuideLine{"しんふ゛ん", 0, false}));
    now += 12000;
    ctrl->stop();
    EXPECT_TRUE(ui().resultField->text().contains(" keys/min"))
        << ui().resultField->text().toStdString();

    EXPECT_EQ(queryText(dbPath(), "SELECT input_method || '|' || correct_chars || '|' || "
                                  "attempts || '|' || misses || '|' || completed FROM sessions"),
              "kana|5|6|1|1");
    // The exercise as written, the kana typed, the caps taken.
    EXPECT_EQ(queryText(dbPath(), "SELECT text || '|' || reading || '|' || typed "
                                  "FROM session_problems ORDER BY seq LIMIT 1"),
              "しんぶん|しんぶん|しんふ゛ん");
    // The heat map is by key: ゛ had the miss, し none.
    ASSERT_TRUE(ui().keyboardView->isHeatMode());
    const uint8_t *levels = ui().keyboardView->levels();
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels[keyOf("゛")], 3);
    EXPECT_EQ(levels[keyOf("し")], 1);
    EXPECT_EQ(levels[keyOf("た")], 0);
}

// Small kana need Shift (the keyboard shows it); katakana are typed with the
// same keys and guided in katakana. Without key codes, the characters the
// keys type are read as JIS keys.
TEST_F(KanaPracticeTest, ShiftedAndKatakanaKeys)
{
    startKana(QStringLiteral("キャット\n").toUtf8());
    EXPECT_EQ(guide(), (TCGuideLine{"キャット", 0, false}));
    press(42); // き
    EXPECT_EQ(ui().keyboardView->targetKey(), keyOf("や"));
    EXPECT_NE(ui().keyboardView->shiftKey(), TCKeyboardView::NoKey);
    press(16); // や without Shift: a miss
    EXPECT_EQ(guide(), (TCGuideLine{"キャット", 1, true}));
    press(16, true);                                        // ゃ
    QTest::keyClicks(ui().inputView, QStringLiteral("Zs")); // っ と, as JIS characters
    EXPECT_EQ(queryText(dbPath(), "SELECT count(*) FROM sessions"), "0");
    now += 100;
    ctrl->stop();
    EXPECT_EQ(queryText(dbPath(), "SELECT misses || '|' || completed FROM sessions"), "1|1");
}

// A kanji exercise is typed through its reading, shown under it; one that
// cannot be typed as kana is left out. The yen key (ー) types nothing on a
// US desktop layout and still counts by its code.
TEST_F(KanaPracticeTest, ReadingsLeftOutExercisesAndKeysWithoutCharacters)
{
    writeUser("kana.readings.tsv", QStringLiteral("猫です\tねこです\n").toUtf8());
    startKana(QStringLiteral("猫です\n明日\n").toUtf8());
    EXPECT_EQ(ui().resultField->text(),
              "1 exercises that cannot be typed as kana are left out of kana-key practice.");
    const TCExerciseLine &shown = ui().problemField->line();
    EXPECT_EQ(shown.text + "\n" + shown.reading, "猫です\nねこです");
    EXPECT_EQ(guide(), (TCGuideLine{"ねこて゛す", 0, false}));
    for (unsigned code : {59u, 56u, 25u, 34u, 27u})
        press(code);
    EXPECT_EQ(guide(), (TCGuideLine{"ねこて゛す", 0, false})); // again: 明日 never comes
    now += 100;
    ctrl->stop();
    EXPECT_EQ(queryText(dbPath(), "SELECT misses || '|' || completed FROM sessions"), "0|1");

    writeUser("kana.txt", QStringLiteral("ー\n").toUtf8());
    ui().startButton->click();
    ASSERT_TRUE(ctrl->isRunning());
    press(132, false, QString());
    now += 100;
    ctrl->stop();
    EXPECT_EQ(queryText(dbPath(),
                        "SELECT misses || '|' || completed FROM sessions ORDER BY id DESC LIMIT 1"),
              "0|1");
}

// One slip, one miss: 学校 (がっこう, caps か ゛ っ こ う) typed in keep-errors
// mode as か, ゜ (the slip), ゛ (typed on over it), two Backspaces, ゛ っ こ
// う. The practice window, its heat map, the stored session and the
// weak-spot window count the one miss on ゛ (が); the history names the
// exercise as written, and an older session that stored the caps as its
// text is counted under it too.
TEST_F(KanaPracticeTest, OneSlipIsOneMissEverywhere)
{
    writeUser("kana.readings.tsv", QStringLiteral("学校\tがっこう\n").toUtf8());
    writeUser("kana.txt", QStringLiteral("学校\n").toUtf8());
    {
        // As older programs stored a kana-key session: its caps as the text.
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, dbPath().toUtf8().constData()), TC_OK);
        tc_session *s = tc_session_new(1);
        const QList<uint> cps = QStringLiteral("がっこう").toUcs4();
        tc_kana *m = nullptr;
        ASSERT_EQ(
            tc_kana_new(reinterpret_cast<const uint32_t *>(cps.data()), size_t(cps.size()), &m),
            TC_OK);
        ASSERT_EQ(tc_kana_session_start(m, s), TC_OK);
        uint64_t t = 1000;
        for (uint key : QStringLiteral("か゛っこう").toUcs4())
            EXPECT_EQ(tc_kana_session_input(m, s, uint32_t(key), t += 150), TC_OK);
        tc_kana_free(m);
        tc_session_finish(s, t + 100);
        tc_save_info info{};
        info.started_unix = TCWallSeconds() - 600;
        info.set_id = "my:kana";
        info.practice = "free";
        info.input_method = TC_INPUT_METHOD_KANA;
        ASSERT_EQ(tc_history_save(h, &info, s, nullptr), TC_OK);
        tc_session_free(s);
        tc_history_close(h);
    }
    make();
    ctrl->useJapaneseKana();
    startWith("my:kana", 0, 1);
    EXPECT_EQ(guide(), (TCGuideLine{"か゛っこう", 0, false}));
    press(28); // か
    press(35); // ゜: the slip
    EXPECT_EQ(guide(), (TCGuideLine{"か゛っこう", 1, true}));
    press(34); // ゛ typed on over it: not judged
    for (int i = 0; i < 2; i++)
        QTest::keyClick(ui().inputView, Qt::Key_Backspace);
    press(34);
    press(52, true); // っ
    press(56);       // こ
    press(13);       // う: complete
    EXPECT_TRUE(ui().statusField->text().contains("Completed: 1    Errors: 1    Esc stops"))
        << ui().statusField->text().toStdString();
    now += 100;
    ctrl->stop();

    ASSERT_TRUE(ui().keyboardView->isHeatMode());
    const uint8_t *levels = ui().keyboardView->levels();
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels[keyOf("゛")], 3);
    EXPECT_EQ(levels[keyOf("か")], 1);
    EXPECT_EQ(levels[keyOf("゜")], 0); // the key pressed by mistake was never expected

    EXPECT_EQ(queryText(dbPath(), "SELECT misses || '|' || completed FROM sessions "
                                  "ORDER BY id DESC LIMIT 1"),
              "1|1");
    char hex[17];
    tc_problem_id_hex(tc_problem_id("学校", strlen("学校")), hex);
    EXPECT_EQ(queryText(dbPath(), "SELECT problem_id || '|' || text || '|' || reading || '|' || "
                                  "typed FROM session_problems WHERE session_id = 2"),
              QString::fromLatin1(hex) + QStringLiteral("|学校|がっこう|か゛っこう"));

    ctrl->showWeakAnalysis();
    TCWeakController *weak = ctrl->weakWindow();
    ASSERT_NE(weak, nullptr);
    weak->setInput(TCWeakController::Input::Kana);
    weak->reloadIfVisible();
    using Table = TCWeakController::Table;
    EXPECT_EQ(weak->currentReport().misses, 1);
    EXPECT_EQ(weak->currentKana().misses, 1);
    // Both sessions under the exercise as written (5 and 6 tries).
    ASSERT_EQ(weak->rowCount(Table::Problems), 1);
    EXPECT_EQ(weak->value(Table::Problems, "text", 0), QStringLiteral("学校"));
    EXPECT_EQ(weak->value(Table::Problems, "attempts", 0), "11");
    EXPECT_EQ(weak->value(Table::Problems, "shown", 0), "2");
    ASSERT_GE(weak->rowCount(Table::Kana), 1);
    EXPECT_EQ(weak->value(Table::Kana, "kana", 0), QStringLiteral("が"));
    EXPECT_EQ(weak->value(Table::Kana, "attempts", 0), "5");
    EXPECT_EQ(weak->value(Table::Chars, "char", 0), QStringLiteral("゛"));
}

// Text committed through an input method is not judged; the status line
// asks to switch the input method off.
TEST_F(KanaPracticeTest, TextFromAnInputMethodIsNotJudged)
{
    startKana("ねこ\n");
    commit(QStringLiteral("ね"));
    EXPECT_TRUE(ui().statusField->text().startsWith("Switch the input method off"))
        << ui().statusField->text().toStdString();
    EXPECT_EQ(guide(), (TCGuideLine{"ねこ", 0, false}));
    press(59);
    EXPECT_EQ(guide(), (TCGuideLine{"ねこ", 1, false}));
    EXPECT_FALSE(ui().statusField->text().startsWith("Switch the input method off"));
}

} // namespace
