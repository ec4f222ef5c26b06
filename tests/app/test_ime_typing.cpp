// Japanese typed through the input method in the practice window: the romaji
// guide of the composition and the next key, the clock started by the first
// composition, the composition counts in the result line, the review and the
// history, conversion misses told apart from plain misses, and the notice
// when full-width letters come where ASCII is expected; in the input
// method's kana input mode, the guide of kana keys.
#include "practice_fixture.h"

#include "tc_guide_line_view.h"
#include "tc_keyboard_view.h"
#include "tc_review_controller.h"
#include "tc_weak_controller.h"

#include <QAbstractItemModel>
#include <QTableView>

namespace
{

class ImeTypingTest : public PracticeTest
{
  protected:
    // What the input method sends while it composes.
    void compose(const QString &preedit)
    {
        QInputMethodEvent e(preedit, {});
        QApplication::sendEvent(ui().inputView, &e);
    }
    // The guide as "typed|rest".
    QString guide() const
    {
        const TCGuideLine &g = ctrl->guideLine();
        return g.letters.left(g.typed) + "|" + g.letters.mid(g.typed);
    }
    QString caption() const { return ui().keyboardView->caption(); }
};

const char *const kConvert =
    "The whole reading is composed: convert it with Space, then commit it with Enter";
const char *const kCommit = "The whole reading is composed: commit it with Enter";
const char *const kWrongKey =
    "A wrong key is inside the composition: delete it with Backspace before you continue";
const char *const kConverting = "Converting: choose the candidate with Space, then commit it "
                                "with Enter";

} // namespace

// The guide follows each composition the input method shows: a kana exercise
// and a kanji exercise through its reading, a wrong key inside, the whole
// reading composed, candidates shown. Nothing is judged until the commit.
TEST_F(ImeTypingTest, TheGuideAndTheNextKeyFollowTheComposition)
{
    writeUser("kana.txt", QStringLiteral("しんぶん\n").toUtf8());
    writeUser("kanji.txt", QStringLiteral("新聞\n").toUtf8());
    writeUser("kanji.readings.tsv", QStringLiteral("新聞\tしんぶん\n").toUtf8());
    make();
    struct Step {
        const char *composition;
        const char *guide;
        const char *caption; // the whole caption, or the next key's start
        bool miss;
    };
    const Step kana[] = {
        {"", "|shinbunn", "Next key: S", false},   {"s", "s|hinbunn", "Next key: H", false},
        {"し", "shi|nbunn", "Next key: N", false}, {"しｎ", "shin|bunn", "Next key: B", false},
        {"しm", "shi|nbunn", kWrongKey, true},     {"しんぶn", "shinbun|n", "Next key: N", false},
        {"しんぶん", "shinbunn|", kCommit, false},
    };
    const Step kanji[] = {
        {"", "|shinbunn", "Next key: S", false},
        {"しn", "shin|bunn", "Next key: B", false},
        {"しんぶん", "shinbunn|", kConvert, false},
        {"新聞", "shinbunn|", kConverting, false},
    };
    const struct {
        const char *setId;
        const Step *steps;
        size_t count;
    } sets[] = {{"my:kana", kana, std::size(kana)}, {"my:kanji", kanji, std::size(kanji)}};
    for (const auto &set : sets) {
        SCOPED_TRACE(set.setId);
        startWith(set.setId);
        EXPECT_TRUE(ctrl->isComposeGuided());
        EXPECT_TRUE(ui().guideView->isVisibleTo(ui().window));
        for (size_t i = 0; i < set.count; i++) {
            const Step &s = set.steps[i];
            SCOPED_TRACE(s.composition);
            compose(QString::fromUtf8(s.composition));
            EXPECT_EQ(guide(), QString::fromUtf8(s.guide));
            EXPECT_TRUE(caption().startsWith(QString::fromUtf8(s.caption)))
                << caption().toStdString();
            EXPECT_EQ(ctrl->guideLine().miss, s.miss);
            // The key a caption asks for is lit.
            const TCKeyboardView *view = ui().keyboardView;
            if (s.caption == kCommit || s.caption == kConverting) {
                EXPECT_EQ(view->targetKey(), view->keyLabelled("Enter"));
            } else if (s.caption == kConvert) {
                EXPECT_EQ(view->targetKey(), view->keyLabelled("Space"));
            }
        }
        // Nothing was judged: the typing box holds no committed text.
        EXPECT_TRUE(ui().statusField->text().endsWith("Completed: 0    Errors: 0    Esc stops"));
        ctrl->stop();
        EXPECT_TRUE(ui().resultField->text().contains("Nothing was typed"));
    }
}

// After a part is committed, the guide is of the reading of the rest.
TEST_F(ImeTypingTest, AfterAPartIsCommittedTheGuideGoesOnFromItsReading)
{
    writeUser("phrase.txt", QStringLiteral("新聞を読む\n").toUtf8());
    writeUser("phrase.readings.tsv", QStringLiteral("新聞を読む\tしんぶんをよむ\n").toUtf8());
    make();
    startWith("my:phrase");
    compose(QStringLiteral("しんぶん"));
    EXPECT_TRUE(caption().startsWith("Next key: W"))
        << caption().toStdString(); // the rest goes on with を
    compose(QStringLiteral("新聞"));
    commit(QStringLiteral("新聞"));
    // ん before w is a single n.
    EXPECT_EQ(guide(), "shinbun|woyomu");
    compose(QStringLiteral("を"));
    EXPECT_EQ(guide(), "shinbunwo|yomu");
    EXPECT_TRUE(caption().startsWith("Next key: Y")) << caption().toStdString();
}

// The clock starts with the first composition, not with the first commit,
// and a composition ends the pause between exercises.
TEST_F(ImeTypingTest, TheClockStartsAtTheFirstCompositionAndItEndsAPause)
{
    writeUser("notes.txt", QStringLiteral("かな\tkana\nかき\tpersimmon\n").toUtf8());
    make();
    startWith("my:notes");
    EXPECT_TRUE(ui().statusField->text().startsWith("The timer starts when you begin typing"));
    compose(QStringLiteral("k")); // at 1000
    now += 1500;
    EXPECT_TRUE(ctrl->isComposeGuided());
    ctrl->tick();
    EXPECT_TRUE(ui().statusField->text().startsWith("1.5 s elapsed"))
        << ui().statusField->text().toStdString();
    compose(QStringLiteral("か"));
    now += 500;
    const QString first = ctrl->problemText();
    commit(first); // completes the exercise at 2.0 s
    // The pause: 6 s later, the first composition of the next exercise
    // counts one second of the gap.
    now += 6000;
    ctrl->tick();
    EXPECT_TRUE(ui().statusField->text().startsWith("Timer paused"))
        << ui().statusField->text().toStdString();
    compose(QStringLiteral("k"));
    ctrl->tick();
    EXPECT_TRUE(ui().statusField->text().startsWith("3.0 s elapsed"))
        << ui().statusField->text().toStdString();
    now += 400;
    commit(ctrl->problemText());
    now += 20000;
    ctrl->stop();
    // The events carry the clock of the first key: 2000 for the first
    // commit, 2000 + 1000 + 400 for the second.
    EXPECT_EQ(queryText(dbPath(), "SELECT group_concat(t_ms) FROM (SELECT t_ms FROM events "
                                  "WHERE kind = 0 AND pos = 0 ORDER BY seq)"),
              "2000,3400");
}

// Keys and deletions inside the compositions: in the result line, the
// review's column and the history; an exercise typed without composing
// stores none.
TEST_F(ImeTypingTest, CompositionCountsReachTheResultTheReviewAndTheHistory)
{
    writeUser("notes.txt", QStringLiteral("かな\tkana\n").toUtf8());
    writeUser("keys.txt", "ab\n");
    make();
    startWith("my:notes");
    for (const char *p : {"k", "か", "かn", "か", "かn", "かな"})
        compose(QString::fromUtf8(p));
    commit(QStringLiteral("かな")); // six changes, one of them a deletion
    // A composition abandoned with Backspace over its last kana.
    compose(QStringLiteral("k"));
    compose(QStringLiteral("か"));
    compose(QString());
    now += 11000;
    ctrl->stop();
    // One count of corrections: the deletions inside the compositions are
    // corrections, with the conversion misses on a line of their own.
    EXPECT_TRUE(ui().resultField->text().contains("Corrections: 2   Time:"))
        << ui().resultField->text().toStdString();
    EXPECT_TRUE(ui().resultField->text().endsWith("\nConversion misses: 0"))
        << ui().resultField->text().toStdString();
    EXPECT_EQ(ui().resultField->text().count("Corrections"), 1);
    EXPECT_EQ(queryText(dbPath(), "SELECT group_concat(problem_seq || ':' || keys || ':' || "
                                  "deletions || ':' || ifnull(miss_seq, '-'), ' ') FROM "
                                  "(SELECT * FROM compositions ORDER BY seq)"),
              "0:5:1:- 1:2:1:-");

    ui().reviewButton->click();
    TCReviewController *review = ctrl->reviewWindow();
    ASSERT_NE(review, nullptr);
    EXPECT_FALSE(review->table()->isColumnHidden(2));
    // Both compositions were typed in the one exercise かな.
    EXPECT_EQ(review->objectValue("composing", 0), "7 / 2");
    EXPECT_EQ(review->table()->model()->headerData(2, Qt::Horizontal).toString(),
              "While composing (keys / deletions)");

    // Typed as plain keys (no input method): no compositions, no line.
    startWith("my:keys");
    type("ab");
    now += 11000;
    ctrl->stop();
    EXPECT_FALSE(ui().resultField->text().contains("composing"))
        << ui().resultField->text().toStdString();
    EXPECT_EQ(queryText(dbPath(), "SELECT count(*) FROM compositions"), "2");
}

// A wrong commit after the composition was the expected reading is a
// conversion miss; one after wrong kana is a plain miss. The result line
// and the weak-spot window count them apart.
TEST_F(ImeTypingTest, AConversionMissIsToldApartFromAPlainMiss)
{
    writeUser("kanji.txt", QStringLiteral("新聞\n").toUtf8());
    writeUser("kanji.readings.tsv", QStringLiteral("新聞\tしんぶん\n").toUtf8());
    make();
    startWith("my:kanji");
    // The right reading, the wrong candidate: 新 right, 文 a conversion miss.
    compose(QStringLiteral("しんぶん"));
    compose(QStringLiteral("新文"));
    commit(QStringLiteral("新文"));
    compose(QStringLiteral("ぶん"));
    compose(QStringLiteral("聞"));
    now += 300;
    commit(QStringLiteral("聞"));
    // The wrong reading (しんぷん): a plain miss.
    compose(QStringLiteral("しんぷん"));
    compose(QStringLiteral("心"));
    now += 300;
    commit(QStringLiteral("心"));
    now += 11000;
    ctrl->stop();
    EXPECT_TRUE(ui().resultField->text().contains("Errors: 2"))
        << ui().resultField->text().toStdString();
    EXPECT_TRUE(ui().resultField->text().endsWith("\nConversion misses: 1"))
        << ui().resultField->text().toStdString();
    // The marked event is the miss of 文 for 聞.
    EXPECT_EQ(queryText(dbPath(), "SELECT e.expected || ':' || e.actual FROM compositions AS c "
                                  "JOIN events AS e ON e.session_id = c.session_id AND e.seq = "
                                  "c.miss_seq"),
              QString::number(0x805E) + ":" + QString::number(0x6587));

    ctrl->showWeakAnalysis();
    TCWeakController *weak = ctrl->weakWindow();
    ASSERT_NE(weak, nullptr);
    EXPECT_EQ(weak->currentConversionMisses(), 1);
    const QString summary = weak->widgets().summaryField->text();
    EXPECT_TRUE(summary.contains("Conversion misses (right reading, wrong candidate)   1 (50%)"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("Other mistypes   1 (50%)")) << summary.toStdString();
}

// Full-width letters committed where ASCII is expected: the status line
// says the input method is on and which key switches it.
TEST_F(ImeTypingTest, FullWidthLettersForAsciiSayHowToSwitchTheInputMethodOff)
{
    writeUser("keys.txt", "abc\n");
    writeUser("mixed.txt", QStringLiteral("Gitで\n").toUtf8());
    make();
    const struct {
        const char *setId, *commit;
        bool notice;
    } cases[] = {
        {"my:keys", "ａ", true},   // an ASCII set
        {"my:mixed", "Ｇ", true},  // ASCII inside a Japanese exercise
        {"my:mixed", "G", false},  // typed right
        {"my:mixed", "ぎ", false}, // wrong, but not full-width letters
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.commit);
        startWith(c.setId);
        commit(QString::fromUtf8(c.commit));
        EXPECT_EQ(ui().statusField->text().startsWith(
                      "The input method is on (full-width letters were typed): switch it to "
                      "direct input with "),
                  c.notice)
            << ui().statusField->text().toStdString();
        ctrl->stop();
    }
}

// Plain letters where Japanese is expected, with no composition: the input
// method is off. They are not judged (kyu would be three misses), the status
// line says which key turns it on, and one click practises as romaji keys.
TEST_F(ImeTypingTest, PlainLettersForJapaneseSayTheInputMethodIsOffAndOfferRomaji)
{
    writeUser("kana.txt", QStringLiteral("きゅう\n").toUtf8());
    writeUser("mixed.txt", QStringLiteral("Gitで\n").toUtf8());
    make();
    ctrl->useUSLayout();
    startWith("my:kana");
    type("kyu"); // as keys arrive with the input method off
    EXPECT_TRUE(ui().inputView->toPlainText().isEmpty());
    EXPECT_TRUE(
        ui().statusField->text().startsWith("The input method is off: turn it on with Ctrl+Space"))
        << ui().statusField->text().toStdString();
    EXPECT_TRUE(ui().statusField->text().contains("Errors: 0"));
    EXPECT_TRUE(ui().romajiOfferButton->isVisibleTo(ui().window));
    EXPECT_EQ(ui().romajiOfferButton->text(), "Practise as Romaji Keys");
    // The input method turned on: the notice goes.
    compose(QStringLiteral("き"));
    commit(QStringLiteral("き"));
    EXPECT_FALSE(ui().statusField->text().contains("input method is off"));
    EXPECT_FALSE(ui().romajiOfferButton->isVisibleTo(ui().window));
    type("x"); // off again: still no miss
    EXPECT_TRUE(ui().statusField->text().contains("Errors: 0"));
    ui().romajiOfferButton->click();
    EXPECT_TRUE(ctrl->isRunning());
    EXPECT_TRUE(ctrl->isRomajiSession());
    EXPECT_EQ(ctrl->japaneseInput(), TCJapaneseInput::Romaji);
    EXPECT_FALSE(ui().romajiOfferButton->isVisibleTo(ui().window));
    type("kyu");
    EXPECT_EQ(ui().inputView->toPlainText(), "kyu");
    ctrl->stop();

    // ASCII inside a Japanese exercise is judged as typed.
    ctrl->useJapaneseInputMethod();
    startWith("my:mixed");
    type("Gx");
    EXPECT_FALSE(ui().statusField->text().contains("input method is off"));
    EXPECT_TRUE(ui().statusField->text().contains("Errors: 1    Esc stops")) // x for i
        << ui().statusField->text().toStdString();
    backspace();
    type("it"); // then で: plain letters are not judged
    type("de");
    EXPECT_TRUE(ui().statusField->text().contains("input method is off"));
    EXPECT_TRUE(ui().statusField->text().contains("Errors: 1    Esc stops"));
    EXPECT_EQ(ui().inputView->toPlainText(), "Git");
    ctrl->stop();
}

// The first start with no input method running practises Japanese as
// romaji keys and says how to change it; nothing is stored, and a chosen
// input is kept whatever runs.
TEST_F(ImeTypingTest, FirstStartWithoutAnInputMethodTypesRomaji)
{
    TCSetInputMethodProbe([] { return false; });
    make();
    EXPECT_EQ(ctrl->japaneseInput(), TCJapaneseInput::Romaji);
    EXPECT_TRUE(ui().resultField->text().startsWith(
        "No input method is running, so Japanese is practised as romaji keys."))
        << ui().resultField->text().toStdString();
    EXPECT_EQ(queryText(dbPath(), "SELECT count(*) FROM settings WHERE key = 'japanese_input'"),
              "0");
    ctrl->useJapaneseInputMethod(); // chosen: kept across starts
    make();
    EXPECT_EQ(ctrl->japaneseInput(), TCJapaneseInput::InputMethod);
    EXPECT_FALSE(ui().resultField->text().contains("No input method"));
    TCSetInputMethodProbe([] { return true; });
}

// The guide line takes room only in a set that has something to guide: an
// exercise of kana or with a reading.
TEST_F(ImeTypingTest, OnlyASetWithKanaOrReadingsMakesRoomForTheGuide)
{
    writeUser("guided.txt", QStringLiteral("新聞\n").toUtf8());
    writeUser("guided.readings.tsv", QStringLiteral("新聞\tしんぶん\n").toUtf8());
    writeUser("plain.txt", QStringLiteral("新聞\n").toUtf8());
    make();
    selectGenre("my:guided");
    const double guided = ctrl->measuredRegionHeight();
    selectGenre("my:plain");
    const double plain = ctrl->measuredRegionHeight();
    EXPECT_GT(guided, plain);
    startWith("my:plain");
    EXPECT_FALSE(ctrl->isComposeGuided());
    EXPECT_FALSE(ui().guideView->isVisibleTo(ui().window));
    compose(QStringLiteral("しn"));
    EXPECT_EQ(caption(), "The next key is not shown for Japanese exercises (romaji and kana "
                         "input are typed differently)");
}

// The input method in its kana input mode (one key, one kana, no letter
// before it): on the JIS keyboard the guide shows the key caps of the
// reading and the next kana key, a voiced kana being its base then ゛; a
// letter in a composition brings the romaji guide back.
TEST_F(ImeTypingTest, KanaInputThroughTheInputMethodIsGuidedByKanaKeys)
{
    writeUser("kanji.txt", QStringLiteral("新聞\n").toUtf8());
    writeUser("kanji.readings.tsv", QStringLiteral("新聞\tしんぶん\n").toUtf8());
    make();
    ctrl->useJISLayout();
    startWith("my:kanji");
    const auto keyOf = [](const char *cap) {
        uint64_t key = TCKeyboardView::NoKey;
        tc_kana_key(QString::fromUtf8(cap).toUcs4().front(), &key, nullptr, nullptr);
        return key;
    };
    struct Step {
        const char *composition, *guide, *next; // next: a kana key, or null
        const char *caption;                    // the caption's start
    };
    const Step steps[] = {
        {"し", "shi|nbunn", nullptr, "Next key: N"}, // one kana: the mode is not known yet
        {"しん", "しん|ふ゛ん", "ふ", "Next key: ふ"},
        {"しんふ", "しんふ|゛ん", "゛", "Next key: ゛"},
        {"しんぶ", "しんふ゛|ん", "ん", "Next key: ん"},
        {"しんぶい", "しんふ゛|ん", nullptr, kWrongKey},
        {"しんぶん", "しんふ゛ん|", nullptr, kConvert},
        {"しんぶんx", "shinbunn|", nullptr, kWrongKey}, // a letter: romaji input again
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.composition);
        compose(QString::fromUtf8(s.composition));
        EXPECT_EQ(guide(), QString::fromUtf8(s.guide));
        EXPECT_TRUE(caption().startsWith(QString::fromUtf8(s.caption))) << caption().toStdString();
        if (s.next) {
            EXPECT_EQ(ui().keyboardView->targetKey(), keyOf(s.next));
        }
    }
}

// After a session typed through the input method the heat map shows the
// keys its compositions took, read off each change of the composition
// (a letter added, the key that completed a kana, Space for a
// conversion); a key taken back with Backspace before the commit is red.
TEST_F(ImeTypingTest, TheHeatMapAfterwardsShowsTheKeysOfTheCompositions)
{
    writeUser("kanji.txt", QStringLiteral("新聞\n").toUtf8());
    writeUser("kanji.readings.tsv", QStringLiteral("新聞\tしんぶん\n").toUtf8());
    make();
    ctrl->useUSLayout();
    startWith("my:kanji");
    for (const char *p : {"ｓ", "し", "しｍ", "し", "しｎ", "しん", "しんｂ", "しんぶ", "しんぶｎ",
                          "しんぶん", "新聞"})
        compose(QString::fromUtf8(p));
    commit(QStringLiteral("新聞"));
    now += 100;
    ctrl->stop();

    ASSERT_TRUE(ui().keyboardView->isHeatMode());
    const uint8_t *levels = ui().keyboardView->levels();
    ASSERT_NE(levels, nullptr);
    const tc_keyboard *kb = ui().keyboardView->keyboard();
    const auto level = [&](uint32_t cp) {
        uint64_t key = 0;
        int shift = 0;
        EXPECT_TRUE(tc_keyboard_lookup(kb, cp, &key, &shift)) << cp;
        return int(levels[key]);
    };
    for (uint32_t typed : {U's', U'i', U'n', U'b', U'u', U' '})
        EXPECT_EQ(level(typed), 1) << char(typed);
    EXPECT_EQ(level('m'), 3); // taken back
    EXPECT_EQ(level('k'), 0); // never typed
    EXPECT_EQ(caption(), "Keys typed before conversion: red with a cross were taken back with BS "
                         "(the count), blue with a tick were kept");
}
