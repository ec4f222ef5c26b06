// Romaji practice in the practice window: a Japanese set typed key by key
// with the input method off. The guide line and its respelling, both error
// modes and Backspace, the keyboard guide and heat map, what is stored in
// the history, text that still arrives through an input method, exercises
// typed through their reading or left out, weak-spot practice kept apart
// by input, and the guide line view's drawing.
#include "practice_fixture.h"

#include "tc_exercise_view.h"
#include "tc_guide_line_view.h"
#include "tc_keyboard_view.h"
#include "tc_review_controller.h"
#include "tc_weak_controller.h"

#include <QComboBox>
#include <QImage>
#include <QTableView>
#include <QTextDocument>

#include <sqlite3.h>

namespace
{

// The rows of a query on the history file (a second connection), each row's
// columns joined by "|", the rows by ",".
QString query(const QString &db, const char *sql)
{
    sqlite3 *h = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList cols;
                for (int i = 0; i < sqlite3_column_count(st); i++)
                    cols << QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
                rows << cols.join(QLatin1Char('|'));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return rows.join(QLatin1Char(','));
}

uint64_t keyOf(uint32_t cp)
{
    uint64_t key = TCKeyboardView::NoKey;
    int shift = 0;
    tc_keyboard_lookup(tc_keyboard_get(1), cp, &key, &shift);
    return key;
}

class RomajiPracticeTest : public PracticeTest
{
  protected:
    // The learner's category of one exercise, started in romaji.
    void startRomaji(const QByteArray &exercises, int judge = 0, int practice = 0)
    {
        writeUser("kana.txt", exercises);
        make();
        ctrl->useUSLayout();
        ctrl->useJapaneseRomaji();
        startWith("my:kana", practice, judge);
        ASSERT_TRUE(ctrl->isRomajiSession());
    }
    TCGuideLine guide() const { return ctrl->guideLine(); }
    QString typedText() const { return ui().inputView->toPlainText(); }
};

// しんぶん: the guide starts as shinbunn; "si" respells it, a single n before
// b is a ん, and an m after "sin" is a miss against b.
TEST_F(RomajiPracticeTest, EachKeyIsJudgedAgainstTheRespeltGuideAndStoredAsLetters)
{
    startRomaji("しんぶん\n");
    TCInputView *box = ui().inputView;
    EXPECT_TRUE(box->isKeysOnly());
    EXPECT_FALSE(box->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(box->inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_TRUE(box->inputMethodHints() & Qt::ImhLatinOnly);
    EXPECT_TRUE(ui().guideView->isVisibleTo(ui().window));
    EXPECT_EQ(ctrl->problemText(), "しんぶん");

    struct Step {
        const char *keys;
        const char *guide;
        int typed;
        bool miss;
        char next; // the key the keyboard highlights
    };
    const Step steps[] = {
        {"", "shinbunn", 0, false, 's'},  {"s", "shinbunn", 1, false, 'h'},
        {"i", "sinbunn", 2, false, 'n'},  {"n", "sinbunn", 3, false, 'b'},
        {"m", "sinbunn", 3, true, 'b'},   {"b", "sinbunn", 4, false, 'u'},
        {"un", "sinbunn", 6, false, 'n'},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.keys);
        type(QString::fromLatin1(s.keys));
        EXPECT_EQ(guide(), (TCGuideLine{QString::fromLatin1(s.guide), s.typed, s.miss}));
        EXPECT_EQ(ui().keyboardView->targetKey(), keyOf(uint32_t(s.next)));
        EXPECT_EQ(typedText(), QString::fromLatin1(s.guide).left(s.typed));
    }
    // The caption is the keyboard's own guide, not the notice for kana.
    EXPECT_EQ(ui().keyboardView->caption(), "Next key: N   (right index finger)");
    type("n"); // the last ん is complete: the exercise comes again
    EXPECT_EQ(guide(), (TCGuideLine{"shinbunn", 0, false}));
    EXPECT_TRUE(ui().statusField->text().contains("Completed: 1    Errors: 1    Esc stops"))
        << ui().statusField->text().toStdString();

    // The goal of keys is the one a session of keys is held to; the goal
    // of characters of the same category is not.
    tc_history *goals = nullptr;
    ASSERT_EQ(tc_history_open(&goals, dbPath().toUtf8().constData()), TC_OK);
    const tc_goal ofKeys{1, 5, 0, 0}, ofChars{1, 900, 0, 0};
    ASSERT_EQ(tc_history_set_unit_goal(goals, "my:kana", TC_UNIT_KEYS, &ofKeys), TC_OK);
    ASSERT_EQ(tc_history_set_goal(goals, "my:kana", &ofChars), TC_OK);
    tc_history_close(goals);

    now += 12000;
    ctrl->stop();
    const QString result = ui().resultField->text();
    EXPECT_TRUE(result.startsWith("Speed: "));
    EXPECT_TRUE(result.contains(" keys/min")) << result.toStdString();
    EXPECT_FALSE(result.contains("chars/min")) << result.toStdString();
    EXPECT_TRUE(result.contains("Correct keys: 7")) << result.toStdString();
    EXPECT_TRUE(result.contains("Speed 5 keys/min: achieved!")) << result.toStdString();
    EXPECT_FALSE(box->isKeysOnly());
    EXPECT_FALSE(ui().guideView->isVisibleTo(ui().window));

    EXPECT_EQ(query(dbPath(), "SELECT input_method, correct_chars, attempts, misses, completed "
                              "FROM sessions"),
              "romaji|7|8|1|1");
    EXPECT_EQ(query(dbPath(), "SELECT group_concat(actual, ' ') FROM "
                              "(SELECT actual FROM events ORDER BY seq)"),
              "115 105 110 109 98 117 110 110");
    EXPECT_EQ(query(dbPath(), "SELECT pos, expected, actual FROM events WHERE correct = 0"),
              "3|98|109");
    // The exercise as written with its reading and the spelling taken: si
    // and a single n the first time, the guide untouched the second.
    EXPECT_EQ(query(dbPath(), "SELECT text, reading, typed FROM session_problems ORDER BY seq"),
              QStringLiteral("しんぶん|しんぶん|sinbunn,しんぶん|しんぶん|shinbunn"));

    // The heat map shows the letters' keys: b had the miss.
    ASSERT_TRUE(ui().keyboardView->isHeatMode());
    const uint8_t *levels = ui().keyboardView->levels();
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels[keyOf('b')], 3);
    EXPECT_EQ(levels[keyOf('s')], 1);
    EXPECT_EQ(levels[keyOf('q')], 0);
    EXPECT_EQ(ui().keyboardView->caption(), "This session: red keys with a cross had errors (the "
                                            "number is the count). Blue keys with a tick had none");
}

// The Kunrei guide style spells the same exercise as si, ti, tu; the keys
// of the other style are accepted all the same.
TEST_F(RomajiPracticeTest, TheKunreiGuideShowsItsOwnSpelling)
{
    writeUser("kana.txt", QStringLiteral("チーズつき\n").toUtf8());
    make();
    ctrl->useJapaneseRomaji();
    ctrl->useRomajiKunrei();
    startWith("my:kana");
    EXPECT_EQ(guide(), (TCGuideLine{"ti-zutuki", 0, false}));
    type("chi-zutsu");
    EXPECT_EQ(guide(), (TCGuideLine{"chi-zutsuki", 9, false}));
    now += 100;
    ctrl->stop();
    EXPECT_EQ(query(dbPath(), "SELECT misses FROM sessions"), "0");
}

// A guide letter typed with Shift (the full-width ！ is the ! key) has the
// Shift key highlighted with it.
TEST_F(RomajiPracticeTest, TheKeyboardHighlightsShiftForAShiftedGuideLetter)
{
    startRomaji(QStringLiteral("ね！\n").toUtf8());
    EXPECT_EQ(guide(), (TCGuideLine{"ne!", 0, false}));
    EXPECT_EQ(ui().keyboardView->shiftKey(), TCKeyboardView::NoKey);
    type("ne");
    EXPECT_EQ(ui().keyboardView->targetKey(), keyOf('!'));
    EXPECT_NE(ui().keyboardView->shiftKey(), TCKeyboardView::NoKey);
    EXPECT_EQ(ui().keyboardView->caption(),
              "Next key: Right Shift + 1   (left pinky + right pinky)");
}

// Keep errors: a wrong key stays in the box and nothing is respelt until it
// is deleted; Backspace of an accepted letter takes it back from the guide.
TEST_F(RomajiPracticeTest, KeepErrorsAndBackspace)
{
    startRomaji("しんぶん\n", 1);
    type("sh");
    EXPECT_EQ(guide(), (TCGuideLine{"shinbunn", 2, false}));
    backspace();
    EXPECT_EQ(guide(), (TCGuideLine{"shinbunn", 1, false}));
    type("i");
    EXPECT_EQ(guide(), (TCGuideLine{"sinbunn", 2, false}));

    type("z"); // kept: the box shows it, the keyboard asks to delete it
    EXPECT_EQ(typedText(), "siz");
    EXPECT_EQ(guide(), (TCGuideLine{"sinbunn", 2, true}));
    EXPECT_EQ(ui().keyboardView->targetKey(), ui().keyboardView->keyLabelled("BS"));
    EXPECT_EQ(ui().keyboardView->wrongKey(), keyOf('z'));
    EXPECT_EQ(ui().keyboardView->caption(),
              "There is an error. Delete it with Backspace before you continue");
    // "n" would continue "si" (the ん), but with the miss standing it is
    // not judged again (one slip, one miss) and nothing is respelt.
    type("n");
    EXPECT_EQ(typedText(), "sizn");
    EXPECT_EQ(guide().letters, "sinbunn");
    backspace();
    backspace();
    EXPECT_EQ(typedText(), "si");
    type("nbunn");
    EXPECT_EQ(guide(), (TCGuideLine{"shinbunn", 0, false})); // complete, next one
    now += 100;
    ctrl->stop();
    EXPECT_EQ(query(dbPath(), "SELECT judge, input_method, misses, corrections, completed "
                              "FROM sessions"),
              "free|romaji|1|3|1");
}

// One slip, one miss: カレンダー typed karen, f (the slip), d (typed on
// over it), two Backspaces, da-. The practice window, its heat map, the
// stored session and the weak-spot analysis count the one miss on d.
TEST_F(RomajiPracticeTest, OneSlipIsOneMissEverywhere)
{
    startRomaji("カレンダー\n", 1);
    type("karen");
    type("f");
    type("d");
    backspace();
    backspace();
    type("da-");
    EXPECT_TRUE(ui().statusField->text().contains("Completed: 1    Errors: 1    Esc stops"))
        << ui().statusField->text().toStdString();
    now += 100;
    ctrl->stop();

    ASSERT_TRUE(ui().keyboardView->isHeatMode());
    const uint8_t *levels = ui().keyboardView->levels();
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels[keyOf('d')], 3);
    EXPECT_EQ(levels[keyOf('a')], 1); // typed over the slip, never missed
    EXPECT_EQ(levels[keyOf('f')], 0);

    EXPECT_EQ(query(dbPath(), "SELECT misses, corrections, completed FROM sessions"), "1|2|1");

    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, dbPath().toUtf8().constData()), TC_OK);
    tc_weak_report report{};
    ASSERT_EQ(tc_weak_analyze_input(h, nullptr, "romaji", 0, 0, &report), TC_OK);
    EXPECT_EQ(report.misses, 1);
    const tc_weak_char *d = tc_weak_find_char(&report, 'd');
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->misses, 1);
    const tc_weak_char *a = tc_weak_find_char(&report, 'a');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->misses, 0);
    tc_weak_report_free(&report);
    tc_history_close(h);
}

// Text committed through an input method is not judged; the status line
// asks to switch the input method off until the next key.
TEST_F(RomajiPracticeTest, TextFromAnInputMethodIsNotJudged)
{
    startRomaji("しんぶん\n");
    commit(QStringLiteral("し"));
    QInputMethodEvent preedit(QStringLiteral("ｓ"), {});
    QApplication::sendEvent(ui().inputView, &preedit);
    EXPECT_TRUE(ui().statusField->text().startsWith("Switch the input method off"))
        << ui().statusField->text().toStdString();
    EXPECT_TRUE(typedText().isEmpty());
    EXPECT_FALSE(ui().inputView->isComposing());
    now += 100;
    ctrl->tick(); // the timer keeps the notice
    EXPECT_TRUE(ui().statusField->text().startsWith("Switch the input method off"));
    type("s");
    EXPECT_EQ(ui().statusField->text(), "0.0 s elapsed    Completed: 0    Errors: 0    Esc stops");
    now += 100;
    ctrl->stop();
    EXPECT_EQ(query(dbPath(), "SELECT attempts, misses FROM sessions"), "1|0");
}

// A kanji exercise is typed through the reading in the category's readings
// file, shown under it; one without a reading is left out, and a set of
// only such exercises cannot be started in romaji.
TEST_F(RomajiPracticeTest, KanjiExercisesAreTypedThroughTheirReadingOrLeftOut)
{
    writeUser("kana.readings.tsv", QStringLiteral("今日\tきょう\n").toUtf8());
    startRomaji(QStringLiteral("今日\n明日\n").toUtf8());
    EXPECT_EQ(ui().resultField->text(),
              "1 exercises with kanji and no reading are left out of romaji practice.");
    EXPECT_EQ(ctrl->problemText(), "今日");
    // The exercise, then its reading with the kana being typed marked (both
    // of きょ while "kyo" is typed).
    const TCExerciseLine &shown = ui().problemField->line();
    EXPECT_EQ(shown.text + "\n" + shown.reading, "今日\nきょう");
    EXPECT_EQ(shown.reading.mid(shown.begin, shown.end - shown.begin), "きょ");
    EXPECT_EQ(guide(), (TCGuideLine{"kyou", 0, false}));
    // The reading line sits inside the field, the guide under it.
    const QRect field = ui().problemField->geometry();
    const QRect line = ui().guideView->geometry();
    EXPECT_GE(field.height(), qRound(TCTextSize("今日", ctrl->problemFont()).height() +
                                     TCTextSize("きょう", TCSystemFont(16)).height() * 0.8));
    EXPECT_EQ(line.top(), field.bottom() + 1 + 4);
    type("kyo");
    EXPECT_EQ(guide(), (TCGuideLine{"kyou", 3, false}));
    type("u");
    EXPECT_EQ(ctrl->problemText(), "今日"); // 明日 never comes
    now += 100;
    ctrl->stop();

    writeUser("kana.txt", QStringLiteral("明日\n").toUtf8());
    ui().startButton->click();
    EXPECT_FALSE(ctrl->isRunning());
    EXPECT_EQ(ui().resultField->text(),
              "This category has no exercise that can be typed as romaji (an exercise with kanji "
              "needs a reading). Switch to typing with the input method, or add readings.");
}

// 靴下を買いに行きました。 typed through its reading as kutusita… (the
// guide starts kutsushita…): the review's "as typed" column shows the
// spelling taken, and the weak-spot window names the exercise as written
// under either input, as the history stores it.
TEST_F(RomajiPracticeTest, TheReviewShowsTheSpellingAndTheWeakSpotsNameTheExerciseAsWritten)
{
    writeUser("kana.readings.tsv",
              QStringLiteral("靴下を買いに行きました。\tくつしたをかいにいきました。\n").toUtf8());
    startRomaji(QStringLiteral("靴下を買いに行きました。\tsocks\n").toUtf8());
    const char *typed = "kutusitawokainiikimasita.";
    type(typed);
    now += 100;
    ctrl->stop();
    EXPECT_EQ(query(dbPath(), "SELECT text, reading, typed FROM session_problems WHERE seq = 0"),
              QStringLiteral("靴下を買いに行きました。|くつしたをかいにいきました。|") + typed);

    ui().reviewButton->click();
    TCReviewController *review = ctrl->reviewWindow();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->objectValue("text", 0), QStringLiteral("靴下を買いに行きました。"));
    EXPECT_EQ(review->objectValue("typed", 0), typed);
    EXPECT_FALSE(review->table()->isColumnHidden(3));
    EXPECT_TRUE(review->table()->isColumnHidden(2)) << "nothing was composed";
    EXPECT_EQ(review->table()->model()->headerData(3, Qt::Horizontal).toString(), "As typed");
    // A spelling is long: the columns are fitted to their texts.
    QApplication::processEvents();
    const int spellingWidth =
        review->table()->sizeHintForIndex(review->table()->model()->index(0, 3)).width();
    EXPECT_GT(spellingWidth, 160);
    EXPECT_GE(review->table()->columnWidth(3), spellingWidth);

    ctrl->useJapaneseInputMethod();
    startWith("my:kana");
    commit(QStringLiteral("靴下を買いに行きました。"));
    now += 100;
    ctrl->stop();
    ui().reviewButton->click();
    EXPECT_TRUE(review->table()->isColumnHidden(3)) << "typed through the input method";

    ctrl->showWeakAnalysis();
    TCWeakController *weak = ctrl->weakWindow();
    ASSERT_NE(weak, nullptr);
    for (const auto input :
         {TCWeakController::Input::Romaji, TCWeakController::Input::InputMethod}) {
        SCOPED_TRACE(int(input));
        weak->setInput(input);
        ASSERT_EQ(weak->rowCount(TCWeakController::Table::Problems), 1);
        EXPECT_EQ(weak->value(TCWeakController::Table::Problems, "text", 0),
                  QStringLiteral("靴下を買いに行きました。"));
    }
}

// A phrase whose note is its reading shows the reading once: under the
// exercise in romaji, as the note through the input method; a note that
// says something else is always shown.
TEST_F(RomajiPracticeTest, TheReadingIsShownOnce)
{
    writeUser("kana.readings.tsv", QStringLiteral("今日\tきょう\n明日\tあした\n").toUtf8());
    const struct {
        const char *exercise, *note;
        bool romaji;
        const char *reading, *shownNote;
    } cases[] = {
        {"今日", "きょう", true, "きょう", ""},
        {"今日", "きょう", false, "", "きょう"},
        {"明日", "tomorrow", true, "あした", "tomorrow"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.exercise) + (c.romaji ? " romaji" : " input method"));
        writeUser("kana.txt", (QString::fromUtf8(c.exercise) + QLatin1Char('\t') +
                               QString::fromUtf8(c.note) + QLatin1Char('\n'))
                                  .toUtf8());
        make();
        if (c.romaji)
            ctrl->useJapaneseRomaji();
        else
            ctrl->useJapaneseInputMethod();
        startWith("my:kana");
        EXPECT_EQ(ui().problemField->line().reading, QString::fromUtf8(c.reading));
        EXPECT_EQ(ui().noteField->text(), QString::fromUtf8(c.shownNote));
        ctrl->stop();
    }
}

// The readings are read when the category is selected and kept while
// their file is unchanged: one edited (or removed) after the selection is
// read again at Start.
TEST_F(RomajiPracticeTest, AReadingsFileEditedAfterTheSelectionCountsAtStart)
{
    writeUser("kana.readings.tsv", QStringLiteral("今日\tきょう\n").toUtf8());
    writeUser("kana.txt", QStringLiteral("今日\n明日\nかな\n").toUtf8());
    make();
    ctrl->useJapaneseRomaji();
    selectGenre("my:kana");
    EXPECT_EQ(tc_romaji_readings_count(ctrl->categoryReadings()), 1u);
    writeUser("kana.readings.tsv", QStringLiteral("今日\tきょう\n明日\tあした\n").toUtf8());
    ui().startButton->click();
    ASSERT_TRUE(ctrl->isRunning());
    EXPECT_EQ(ui().resultField->text(), "") << "no exercise is left out";
    ctrl->stop();

    QFile::remove(tmp.filePath("data/Wordloom/problems/kana.readings.tsv"));
    ui().startButton->click();
    ASSERT_TRUE(ctrl->isRunning());
    EXPECT_EQ(ui().resultField->text(),
              "2 exercises with kanji and no reading are left out of romaji practice.");
}

// Typed through the input method (the default) a Japanese set works as it
// always did, and an ASCII set is typed the same way under both choices.
TEST_F(RomajiPracticeTest, InputMethodSessionsAndAsciiSetsAreAsBefore)
{
    writeUser("kana.txt", QStringLiteral("かな\n").toUtf8());
    writeUser("keys.txt", "fj\n");
    make();
    startWith("my:kana");
    EXPECT_FALSE(ctrl->isRomajiSession());
    EXPECT_FALSE(ui().inputView->isKeysOnly());
    // The input method's composition is guided (the guide line and the
    // next key), nothing more.
    EXPECT_TRUE(ui().guideView->isVisibleTo(ui().window));
    EXPECT_EQ(ctrl->guideLine().letters, "kana");
    EXPECT_TRUE(ui().keyboardView->caption().startsWith("Next key: K"));
    commit(QStringLiteral("かな"));
    now += 100;
    ctrl->stop();
    EXPECT_TRUE(ui().resultField->text().contains("chars/min"));

    ctrl->useJapaneseRomaji();
    startWith("my:keys");
    EXPECT_FALSE(ctrl->isRomajiSession());
    EXPECT_FALSE(ui().inputView->isKeysOnly());
    type("fj");
    now += 100;
    ctrl->stop();
    EXPECT_EQ(query(dbPath(), "SELECT set_id, input_method FROM sessions ORDER BY id"),
              "my:kana|,my:keys|");
}

// Weak-spot practice learns from the sessions of its own input: the romaji
// sessions' kana for romaji (a miss on the k of か is か's, and only the
// exercises holding か weigh more, not every one with a k), nothing of
// them for the input method.
TEST_F(RomajiPracticeTest, WeakSpotPracticeKeepsTheInputsApart)
{
    startRomaji("かきく\n", 0);
    for (int i = 0; i < 4; i++)
        type("xkakiku"); // each time a miss against the k of か
    now += 100;
    ctrl->stop();

    writeUser("kana.txt", "かきく\nけこ\nさしす\n");
    startWith("my:kana", 4, 0);
    EXPECT_EQ(ui().resultField->text(),
              QStringLiteral("Weak spots: based on the last 30 days of records, exercises with "
                             "your weak characters (か) come up more often. Regular exercises "
                             "are mixed in."));
    const std::vector<double> &w = ctrl->weakWeights();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_GT(w[0], 1.0); // かきく
    EXPECT_EQ(w[1], 1.0); // けこ: a k, but no か
    EXPECT_EQ(w[2], 1.0);
    ctrl->stop();

    ctrl->useJapaneseInputMethod();
    startWith("my:kana", 4, 0);
    EXPECT_EQ(ui().resultField->text(),
              "Weak spots: no weak characters were found in the last 30 days of records yet. "
              "Exercises are chosen as usual.");
}

// Slow kana pairs add to the weights of romaji practice and name the
// session's slowest pair: き after か is slow (500 ms against 200 ms for く
// after き), so the exercise holding か→き weighs more, one holding only
// き→く does not.
TEST_F(RomajiPracticeTest, WeakSpotPracticeFavoursSlowKanaPairs)
{
    startRomaji("かきく\n", 0);
    for (int i = 0; i < TC_SPEED_MIN_INTERVALS; i++) {
        now += 100;
        type("ka");
        now += 400;
        type("ki");
        now += 100;
        type("ku");
    }
    now += 100;
    ctrl->stop();
    // The result line names the slowest kana pair, not a pair of letters.
    EXPECT_TRUE(ui().resultField->text().contains(
        QStringLiteral("Slowest pair: か→き (median 500 ms over 10 intervals)")))
        << ui().resultField->text().toStdString();

    writeUser("kana.txt", "かきく\nきくけ\nけこ\n");
    startWith("my:kana", 4, 0);
    const std::vector<double> &w = ctrl->weakWeights();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_GT(w[0], 1.0); // かきく: か→き
    EXPECT_EQ(w[1], 1.0); // きくけ: き→く is no slower than usual
    EXPECT_EQ(w[2], 1.0);
    EXPECT_LE(w[0], 2.0); // a slow pair adds at most 1
}

// The guide line: typed letters grey, the next on yellow (light red after
// a miss) and underlined, the rest in the text colour.
TEST(GuideLineView, DrawsTheTypedPartTheNextLetterAndTheRest)
{
    TCGuideLineView view;
    view.resize(400, 30);
    view.setLine({QStringLiteral("shinbunn"), 2, false});
    const QColor back = TCGuideLineColors(view.line(), &view).nextBack;
    EXPECT_EQ(back, TCRGB(1.0, 0.9, 0.4));
    EXPECT_EQ(TCGuideLineColors({QStringLiteral("a"), 0, true}, &view).nextBack,
              TCRGB(1.0, 0.6, 0.6));

    const auto darkest = [](const QImage &img, const QRectF &r) {
        QColor best = Qt::white;
        for (int y = int(r.top()); y < int(r.bottom()); y++) {
            for (int x = int(r.left()); x < int(r.right()); x++) {
                const QColor c = img.pixelColor(x, y);
                if (c.lightness() < best.lightness())
                    best = c;
            }
        }
        return best;
    };
    const QImage img = view.grab().toImage();
    const QRectF next = view.letterRect(2);
    ASSERT_GT(next.width(), 2);
    EXPECT_EQ(img.pixelColor(int(next.left()) + 1, int(next.top()) + 1).rgb(), back.rgb());
    // Ink of a typed letter is lighter than that of a letter still to come.
    const QColor typed = darkest(img, view.letterRect(0));
    const QColor rest = darkest(img, view.letterRect(5));
    EXPECT_GT(typed.lightness(), rest.lightness() + 40)
        << typed.name().toStdString() << " " << rest.name().toStdString();
    EXPECT_LT(rest.lightness(), 80);
    // Nothing typed past the end: no cursor is drawn.
    view.setLine({QStringLiteral("shinbunn"), 8, false});
    const QImage done = view.grab().toImage();
    for (int x = 0; x < view.width(); x += 3)
        EXPECT_NE(done.pixelColor(x, 2).rgb(), back.rgb());
}

} // namespace

// 靴下 practised by an older program (stored as its first guide, under the
// guide's id) and again now: the weak-spot window names both as the
// exercise as written, in its category and under all categories; the
// stored rows stay as they are.
TEST_F(RomajiPracticeTest, OlderGuideRowsAreNamedAsTheExerciseTheySpell)
{
    writeUser("kana.readings.tsv", QStringLiteral("靴下\tくつした\n").toUtf8());
    startRomaji(QStringLiteral("靴下\n").toUtf8());
    type("kutsushita");
    now += 100;
    ctrl->stop();
    startWith("my:kana");
    type("kutusita");
    now += 100;
    ctrl->stop();

    // The first session's row as older programs stored it.
    const std::string guide = "kutsushita";
    char hex[17];
    tc_problem_id_hex(tc_problem_id(guide.data(), guide.size()), hex);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &db), SQLITE_OK);
    const std::string sql = "UPDATE session_problems SET text = 'kutsushita', problem_id = '" +
                            std::string(hex) +
                            "', reading = NULL, typed = NULL "
                            "WHERE session_id = (SELECT min(id) FROM sessions);";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(query(dbPath(), "SELECT text FROM session_problems ORDER BY session_id"),
              "kutsushita,kutsushita,靴下,靴下");

    ctrl->showWeakAnalysis();
    TCWeakController *weak = ctrl->weakWindow();
    ASSERT_NE(weak, nullptr);
    weak->setInput(TCWeakController::Input::Romaji);
    for (const int category : {1, 0}) { // this category, then all categories
        SCOPED_TRACE(category);
        QComboBox *popup = weak->widgets().setPopup;
        const qsizetype own = weak->categorySetIds().indexOf(QStringLiteral("my:kana"));
        ASSERT_GE(own, 0);
        const int index = category == 1 ? int(own) + 1 : 0;
        popup->setCurrentIndex(index);
        emit popup->activated(index);
        ASSERT_EQ(weak->rowCount(TCWeakController::Table::Problems), 1);
        EXPECT_EQ(weak->value(TCWeakController::Table::Problems, "text", 0),
                  QStringLiteral("靴下"));
        EXPECT_EQ(weak->value(TCWeakController::Table::Problems, "shown", 0), "2");
        EXPECT_EQ(weak->currentReport().problems[0].attempts, 18);
    }
    EXPECT_EQ(query(dbPath(), "SELECT text FROM session_problems ORDER BY session_id"),
              "kutsushita,kutsushita,靴下,靴下")
        << "the stored rows stay";
}
