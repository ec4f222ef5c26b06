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

#include <QKeyEvent>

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
// "kana" with the caps as its letters.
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
    EXPECT_EQ(queryText(dbPath(), "SELECT text FROM session_problems ORDER BY seq LIMIT 1"),
              "しんふ゛ん");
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
