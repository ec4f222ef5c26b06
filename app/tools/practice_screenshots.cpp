// Renders the practice window offscreen in its main states into PNG files
// (scripts/screenshots.sh): idle, a running session of a Japanese and of an
// ASCII category with the keyboard shown and hidden, the window after a
// session with its result line and heat map, romaji sessions (hiragana,
// katakana, a kanji phrase typed through its reading) with their guide line
// and heat map, and a kanji phrase typed through the input method (the
// guide of its composition, the convert caption, a conversion miss in the
// result line), and lessons of both courses (the first lesson, a lesson
// mid-course with its focus, the complete course).
//
//   tappora_practice_screenshots OUTDIR [NAME...]   all shots, or those named
//   tappora_practice_screenshots --list             the shot names
//
// Each shot runs the real controller on the built-in exercises with a fresh
// data folder and the test clock, types through the real typing box, and
// grabs the whole window (menu bar included).
#include "shot_runner.h"
#include "tc_app_delegate.h"
#include "tc_controller.h"
#include "tc_guide_line_view.h"
#include "tc_lesson_targets_dialog.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>

#include <functional>
#include <vector>

namespace
{

uint64_t g_now = 1000;

struct Shot {
    const char *name;
    int lang;
    bool keyboard;
    std::function<void(TCController &)> act;
    bool noInputMethod = false; // the desktop runs no input method
};

void key(TCController &c, const QString &text, uint64_t step = 180)
{
    for (const QChar ch : text) {
        g_now += step;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(c.widgets().inputView, &press);
    }
}

void ime(TCController &c, const QString &preedit, const QString &commit)
{
    g_now += 400;
    QInputMethodEvent e(preedit, {});
    e.setCommitString(commit);
    QApplication::sendEvent(c.widgets().inputView, &e);
}

void start(TCController &c, const char *setId, int practice, int judge)
{
    const qsizetype i = c.genres().setIds.indexOf(QString::fromUtf8(setId));
    c.widgets().genrePopup->setCurrentIndex(i < 0 ? 0 : int(i));
    c.genreChanged();
    c.widgets().practicePopup->setCurrentIndex(practice);
    c.widgets().judgePopup->setCurrentIndex(judge);
    c.start();
}

// Romaji: types the first `n` letters of the current guide, then `extra`.
void romajiSome(TCController &c, int n, const QString &extra = QString())
{
    key(c, c.guideLine().letters.left(n));
    key(c, extra);
}

// Kana keys: presses the keys of the next `n` key caps of the guide (by X
// key code, with Shift where needed), then the key with code `wrong` (none
// for 0).
void kanaSome(TCController &c, int n, unsigned wrong = 0)
{
    const auto press = [&c](unsigned code, bool shift) {
        g_now += 220;
        const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent e(QEvent::KeyPress, Qt::Key_X, mods, code, 0, 0, QStringLiteral("x"));
        QApplication::sendEvent(c.widgets().inputView, &e);
    };
    for (int i = 0; i < n; i++) {
        const TCGuideLine line = c.guideLine();
        if (line.typed >= line.letters.size())
            break;
        unsigned code = 0;
        int shift = 0;
        if (!tc_kana_key(line.letters.at(line.typed).unicode(), nullptr, &code, &shift))
            break;
        press(code, shift != 0);
    }
    if (wrong)
        press(wrong, false);
}

// The learner's own category "kana" with `lines`, selected (the English
// display has no built-in Japanese category).
void userKana(TCController &c, const char *lines)
{
    const QString dir = QFile::decodeName(qgetenv("XDG_DATA_HOME")) + "/Wordloom/problems";
    QDir().mkpath(dir);
    QFile f(dir + "/kana.txt");
    if (f.open(QIODevice::WriteOnly))
        f.write(lines);
    f.close();
    c.reloadGenresSelecting(QStringLiteral("my:kana"));
}

// What the input method shows while it composes.
void compose(TCController &c, const QString &preedit)
{
    g_now += 180;
    QInputMethodEvent e(preedit, {});
    QApplication::sendEvent(c.widgets().inputView, &e);
}

// The reading of the current exercise (its text when it is kana).
QString readingOf(const TCController &c)
{
    const QByteArray text = c.problemText().toUtf8();
    size_t len = 0;
    const uint32_t *r = tc_romaji_readings_find(c.categoryReadings(), text.constData(), &len);
    return r ? QString::fromUcs4(reinterpret_cast<const char32_t *>(r), qsizetype(len))
             : c.problemText();
}

// Composes the first `n` kana of the reading one by one.
void composeSome(TCController &c, int n)
{
    const QString reading = readingOf(c);
    for (int i = 1; i <= n && i <= reading.size(); i++)
        compose(c, reading.left(i));
}

// Composes the current exercise's reading key by key as the input method
// shows it (kana formed so far, then the pending letters in full width),
// with a wrong letter typed and taken back with Backspace after the
// `slip`-th letter (none for -1); then converts and commits the exercise.
void composeExercise(TCController &c, int slip)
{
    const QString reading = readingOf(c);
    const QList<uint> cps = reading.toUcs4();
    tc_romaji *m = nullptr;
    if (tc_romaji_new(reinterpret_cast<const uint32_t *>(cps.data()), size_t(cps.size()),
                      TC_ROMAJI_HEPBURN, &m) != TC_OK)
        return;
    size_t len = 0;
    const uint32_t *guide = tc_romaji_guide(m, &len);
    const std::vector<uint32_t> letters(guide, guide + len);
    QString pending; // letters of the kana being spelt
    for (size_t j = 0; j < letters.size(); j++) {
        size_t b = 0, e = 0, nb = 0, ne = 0;
        tc_romaji_span(m, j, &b, &e);
        const bool last =
            j + 1 == letters.size() || (tc_romaji_span(m, j + 1, &nb, &ne) == TC_OK && nb != b);
        const QChar wide(
            char16_t(letters[j] < 0x80 && letters[j] > 0x20 ? letters[j] + 0xFEE0 : letters[j]));
        pending += wide;
        compose(c, last ? reading.left(qsizetype(e)) : reading.left(qsizetype(b)) + pending);
        if (last)
            pending.clear();
        if (int(j) == slip) {
            const QString now =
                last ? reading.left(qsizetype(e)) : reading.left(qsizetype(b)) + pending;
            compose(c, now + QChar(0xFF4D)); // a full-width m
            compose(c, now);
        }
    }
    tc_romaji_free(m);
    const QString text = c.problemText();
    if (text != reading)
        compose(c, text);
    ime(c, QString(), text);
}

// Types the first `n` code points of the current exercise, then `extra`.
void typeSome(TCController &c, int n, const QString &extra = QString())
{
    key(c, c.problemText().left(n));
    key(c, extra);
}

// The mode Lessons with course `id` ("en", "ja-romaji") selected.
void chooseCourse(TCController &c, const char *id)
{
    c.widgets().practicePopup->setCurrentIndex(
        c.widgets().practicePopup->findText(TCStr(TC_MSG_MODE_LESSONS)));
    c.practiceChanged();
    const qsizetype i =
        c.genres().setIds.indexOf(QStringLiteral("course:") + QString::fromUtf8(id));
    c.widgets().genrePopup->setCurrentIndex(i < 0 ? 0 : int(i));
    c.genreChanged();
}

// Types the running exercise whole (from its start), fast and without a
// miss.
bool kanaCourse(const TCController &c)
{
    const tc_course *course = c.courses().course(c.widgets().genrePopup->currentIndex());
    return course && tc_course_input(course) == TC_COURSE_KANA;
}

void typeExercise(TCController &c)
{
    if (kanaCourse(c)) {
        const TCGuideLine &g = c.guideLine();
        kanaSome(c, int(g.letters.size() - g.typed));
    } else if (c.isRomajiSession()) {
        const TCGuideLine &g = c.guideLine();
        key(c, g.letters.mid(int(g.typed)), 150);
    } else {
        key(c, c.problemText(), 150);
    }
}

// Lessons typed whole until `done` says so (at most `max`).
void typeLessons(TCController &c, int max, const std::function<bool()> &done)
{
    for (int n = 0; n < max && !done(); n++) {
        c.start();
        for (int guard = 0; c.isRunning() && guard < 40; guard++)
            typeExercise(c);
        if (c.isRunning())
            c.stop();
    }
}

bool courseComplete(const TCController &c)
{
    const tc_course *course = c.courses().course(c.widgets().genrePopup->currentIndex());
    return course && tc_course_keys_in(course) == tc_course_key_count(course) &&
           tc_course_target_cpm(course) > 175.0;
}

bool keysIn(const TCController &c, size_t n)
{
    const tc_course *course = c.courses().course(c.widgets().genrePopup->currentIndex());
    return course && tc_course_keys_in(course) >= n;
}

// A first session of 12 s or more to race later: exercises typed whole at
// `step` ms a key, then Stop.
void recordBest(TCController &c, const char *setId, uint64_t step)
{
    start(c, setId, 0, 0);
    const uint64_t until = g_now + 13000;
    while (c.isRunning() && g_now < until)
        key(c, c.problemText(), step);
    c.stop();
    g_now += 60000;
}

// Three exercises of the home row, each with a miss deleted, then Stop:
// the result keyboard.
void afterSession(TCController &c)
{
    start(c, "en:01_Home row_drill", 0, 1);
    for (int i = 0; i < 3; i++) {
        const QString text = c.problemText();
        key(c, text.left(2) + QStringLiteral("x"));
        QKeyEvent bs(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(c.widgets().inputView, &bs);
        key(c, text.mid(2));
    }
    g_now += 4000;
    c.stop();
}

std::vector<Shot> shots()
{
    return {
        {"practice-result-grade-en", TC_LANG_EN, true,
         [](TCController &c) {
             start(c, "en:06_Common words_words", 0, 0);
             for (int i = 0; i < 4; i++)
                 key(c, c.problemText(), 230);
             typeSome(c, 2, QStringLiteral("q"));
             c.stop();
         }},
        {"practice-result-grade-ja", TC_LANG_JA, true,
         [](TCController &c) {
             start(c, "en:06_Common words_words", 0, 0);
             for (int i = 0; i < 5; i++)
                 key(c, c.problemText(), 330);
             c.stop();
         }},
        {"practice-race-en", TC_LANG_EN, true,
         [](TCController &c) {
             recordBest(c, "en:01_Home row_drill", 200);
             c.chooseRace(TCRaceKind::Best);
             start(c, "en:01_Home row_drill", 0, 0);
             typeSome(c, 3);
             g_now += 1500; // the best is on: the learner lags
             c.tick();
         }},
        {"practice-race-ja", TC_LANG_JA, true,
         [](TCController &c) {
             c.chooseRace(TCRaceKind::Pacer, 60);
             start(c, "en:01_Home row_drill", 0, 0);
             typeSome(c, 8);
             c.tick();
         }},
        {"practice-idle", TC_LANG_JA, true, [](TCController &) {}},
        {"practice-running-ja", TC_LANG_JA, true,
         [](TCController &c) {
             start(c, "08_ひらがな_hiragana", 0, 0);
             const QString text = c.problemText();
             ime(c, QString(), text.left(2));
             ime(c, text.mid(2, 2), QString()); // a composition in progress
         }},
        {"practice-running-ja-nokeys", TC_LANG_JA, false,
         [](TCController &c) {
             start(c, "11_シェルコマンド_shell", 0, 1);
             key(c, c.problemText()); // one exercise with its note done
             typeSome(c, 1, QStringLiteral("x"));
         }},
        {"practice-running-en", TC_LANG_EN, true,
         [](TCController &c) {
             start(c, "en:01_Home row_drill", 1, 1);
             typeSome(c, 3);
         }},
        {"practice-running-en-error", TC_LANG_EN, true,
         [](TCController &c) {
             start(c, "en:06_Common words_words", 0, 1);
             typeSome(c, 2, QStringLiteral("q"));
         }},
        {"practice-running-en-nokeys", TC_LANG_EN, false,
         [](TCController &c) {
             start(c, "en:08_Shell commands_cli", 0, 0);
             key(c, c.problemText());
             typeSome(c, 2);
         }},
        {"practice-romaji-hiragana", TC_LANG_JA, true,
         [](TCController &c) {
             c.useJapaneseRomaji();
             start(c, "08_ひらがな_hiragana", 0, 0);
             romajiSome(c, c.guideLine().letters.size()); // one exercise done
             romajiSome(c, 3, QStringLiteral("q"));       // then a miss
         }},
        {"practice-romaji-katakana", TC_LANG_JA, true,
         [](TCController &c) {
             c.useJapaneseRomaji();
             c.useRomajiKunrei();
             start(c, "09_カタカナ_katakana", 0, 1);
             romajiSome(c, 2);
         }},
        {"practice-romaji-kanji", TC_LANG_JA, true,
         [](TCController &c) {
             c.useJapaneseRomaji();
             start(c, "10_日常のフレーズ_phrases", 0, 0);
             romajiSome(c, 5);
         }},
        {"practice-romaji-ime-notice", TC_LANG_JA, false,
         [](TCController &c) {
             c.useJapaneseRomaji();
             start(c, "08_ひらがな_hiragana", 0, 0);
             romajiSome(c, 2);
             ime(c, QString(), QStringLiteral("か")); // the input method was still on
         }},
        {"practice-romaji-after-session", TC_LANG_JA, true,
         [](TCController &c) {
             c.useJapaneseRomaji();
             start(c, "08_ひらがな_hiragana", 0, 1);
             for (int i = 0; i < 4; i++) {
                 const QString guide = c.guideLine().letters;
                 key(c, guide.left(2) + QStringLiteral("q"));
                 QKeyEvent bs(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                 QApplication::sendEvent(c.widgets().inputView, &bs);
                 key(c, c.guideLine().letters.mid(2));
             }
             g_now += 4000;
             c.stop();
         }},
        {"practice-kana-hiragana", TC_LANG_JA, true,
         [](TCController &c) {
             c.useJapaneseKana();
             start(c, "08_ひらがな_hiragana", 0, 0);
             kanaSome(c, int(c.guideLine().letters.size())); // one exercise done
             kanaSome(c, 2, 10);                             // then a miss (ぬ)
         }},
        {"practice-kana-katakana", TC_LANG_EN, true,
         [](TCController &c) {
             c.useUSLayout();
             c.useJapaneseKana(); // switches the keyboard view to JIS
             userKana(c, "ジャズ\nコーヒー\n");
             start(c, "my:kana", 0, 1);
             kanaSome(c, 3);
         }},
        {"practice-kana-kanji", TC_LANG_JA, true,
         [](TCController &c) {
             c.useJapaneseKana();
             start(c, "10_日常のフレーズ_phrases", 0, 0);
             kanaSome(c, 6);
         }},
        {"practice-kana-idle-en", TC_LANG_EN, true, [](TCController &c) { c.useJapaneseKana(); }},
        {"practice-kana-after-session", TC_LANG_JA, true,
         [](TCController &c) {
             c.useJapaneseKana();
             start(c, "08_ひらがな_hiragana", 0, 1);
             for (int i = 0; i < 4; i++) {
                 kanaSome(c, 2, 10);
                 QKeyEvent bs(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                 QApplication::sendEvent(c.widgets().inputView, &bs);
                 kanaSome(c, 40);
             }
             g_now += 4000;
             c.stop();
         }},
        {"practice-kana-after-session-en", TC_LANG_EN, true,
         [](TCController &c) {
             c.useJapaneseKana();
             userKana(c, "ぎゅうにゅう\nパン\n");
             start(c, "my:kana", 0, 0);
             for (int i = 0; i < 3; i++) {
                 kanaSome(c, 3, 10);
                 kanaSome(c, 40);
             }
             g_now += 4000;
             c.stop();
         }},
        {"practice-ime-composing", TC_LANG_JA, true,
         [](TCController &c) {
             start(c, "10_日常のフレーズ_phrases", 0, 0);
             composeSome(c, 3);
             // The next letter of the guide pending, as the input method
             // shows it (full-width).
             const TCGuideLine &g = c.guideLine();
             const QChar next = g.letters.at(g.typed);
             compose(c, readingOf(c).left(3) + QChar(next.unicode() + 0xFEE0));
         }},
        {"practice-ime-convert", TC_LANG_JA, true,
         [](TCController &c) {
             start(c, "10_日常のフレーズ_phrases", 0, 0);
             composeSome(c, int(readingOf(c).size()));
         }},
        {"practice-ime-conversion-miss", TC_LANG_JA, true,
         [](TCController &c) {
             start(c, "10_日常のフレーズ_phrases", 0, 0);
             // The whole reading composed, then committed as kana: the
             // first kanji is a conversion miss. Then the rest, converted.
             const QString text = c.problemText(), reading = readingOf(c);
             composeSome(c, int(reading.size()));
             ime(c, QString(), reading);
             int k = 0;
             while (k < text.size() && k < reading.size() && text[k] == reading[k])
                 k++;
             compose(c, QStringLiteral("ｋ"));
             compose(c, QString()); // deleted again
             ime(c, text.mid(k), QString());
             ime(c, QString(), text.mid(k));
             g_now += 12000;
             c.stop();
         }},
        {"practice-ime-after-session-ja", TC_LANG_JA, true,
         [](TCController &c) {
             start(c, "10_日常のフレーズ_phrases", 0, 0);
             for (int i = 0; i < 3; i++)
                 composeExercise(c, i == 1 ? 4 : -1);
             g_now += 4000;
             c.stop();
         }},
        {"practice-ime-after-session-en", TC_LANG_EN, true,
         [](TCController &c) {
             userKana(c, "ぎゅうにゅう\nしんぶん\n");
             start(c, "my:kana", 0, 0);
             for (int i = 0; i < 3; i++)
                 composeExercise(c, i == 0 ? 2 : -1);
             g_now += 4000;
             c.stop();
         }},
        {"practice-first-start-no-ime-ja", TC_LANG_JA, true, [](TCController &) {}, true},
        {"practice-first-start-no-ime-en", TC_LANG_EN, true, [](TCController &) {}, true},
        {"practice-ime-off", TC_LANG_JA, true,
         [](TCController &c) {
             start(c, "08_ひらがな_hiragana", 0, 0);
             key(c, QStringLiteral("kyu")); // plain letters: the input method is off
         }},
        {"practice-wrong-key-flash-ja", TC_LANG_JA, true,
         [](TCController &c) {
             c.useJapaneseRomaji();
             start(c, "08_ひらがな_hiragana", 0, 1);
             romajiSome(c, 1, QStringLiteral("q")); // a slip: q flashes, BS is lit
         }},
        {"practice-wrong-key-flash-en", TC_LANG_EN, true,
         [](TCController &c) {
             start(c, "en:06_Common words_words", 0, 1);
             typeSome(c, 2, QStringLiteral("q"));
         }},
        // Lessons: the first lesson, a lesson mid-course with its focus, the
        // complete course, for both courses and in both languages.
        {"lesson-first-en", TC_LANG_EN, true,
         [](TCController &c) {
             chooseCourse(c, "en");
             c.start();
             key(c, c.problemText().left(5), 150);
         }},
        {"lesson-first-ja", TC_LANG_JA, true,
         [](TCController &c) {
             chooseCourse(c, "ja-romaji");
             c.start();
             romajiSome(c, 4);
         }},
        {"lesson-mid-en", TC_LANG_EN, true,
         [](TCController &c) {
             chooseCourse(c, "en");
             typeLessons(c, 60, [&] { return keysIn(c, 14); });
         }},
        {"lesson-mid-ja", TC_LANG_JA, true,
         [](TCController &c) {
             chooseCourse(c, "ja-romaji");
             typeLessons(c, 60, [&] { return keysIn(c, 10); });
         }},
        {"lesson-mid-en-running-ja", TC_LANG_JA, true,
         [](TCController &c) {
             chooseCourse(c, "en");
             typeLessons(c, 60, [&] { return keysIn(c, 12); });
             c.start();
             key(c, c.problemText().left(8), 150);
         }},
        {"lesson-mid-ja-running-en", TC_LANG_EN, true,
         [](TCController &c) {
             chooseCourse(c, "ja-romaji");
             typeLessons(c, 60, [&] { return keysIn(c, 12); });
             c.start();
             romajiSome(c, 6);
         }},
        {"lesson-complete-en", TC_LANG_EN, true,
         [](TCController &c) {
             chooseCourse(c, "en");
             typeLessons(c, 200, [&] { return courseComplete(c); });
         }},
        {"lesson-complete-ja", TC_LANG_JA, true,
         [](TCController &c) {
             chooseCourse(c, "ja-romaji");
             typeLessons(c, 200, [&] { return courseComplete(c); });
         }},
        // A late lesson of 日本語（ローマ字） at its last line, the phrases.
        {"lesson-phrases-ja", TC_LANG_JA, true,
         [](TCController &c) {
             chooseCourse(c, "ja-romaji");
             typeLessons(c, 60, [&] { return keysIn(c, 16); });
             c.start();
             for (int line = 0; c.isRunning() && line < 3; line++) // kana, words, kanji words
                 typeExercise(c);
             romajiSome(c, 5);
         }},
        // English once its first punctuation keys are in: words with them.
        {"lesson-punctuation-en", TC_LANG_EN, true,
         [](TCController &c) {
             chooseCourse(c, "en");
             typeLessons(c, 120, [&] { return keysIn(c, 29); });
             c.start();
             key(c, c.problemText().left(12), 150);
         }},
        {"lesson-punctuation-ja", TC_LANG_JA, true,
         [](TCController &c) {
             chooseCourse(c, "en");
             typeLessons(c, 120, [&] { return keysIn(c, 30); });
             c.start();
             key(c, c.problemText().left(12), 150);
         }},
        // 日本語（かな入力） mid-course at its last line, the phrases.
        {"lesson-kana-phrases-ja", TC_LANG_JA, true,
         [](TCController &c) {
             c.useJISLayout();
             chooseCourse(c, "ja-kana");
             typeLessons(c, 120, [&] { return keysIn(c, 43); });
             c.start();
             for (int line = 0; c.isRunning() && line < 3; line++) // kana, words, kanji words
                 typeExercise(c);
             kanaSome(c, 4);
         }},
        {"lesson-kana-phrases-en", TC_LANG_EN, true,
         [](TCController &c) {
             c.useJISLayout();
             chooseCourse(c, "ja-kana");
             typeLessons(c, 120, [&] { return keysIn(c, 38); });
             c.start();
             for (int line = 0; c.isRunning() && line < 3; line++)
                 typeExercise(c);
             kanaSome(c, 4);
         }},
        // The lesson targets window, a refused field named with its range.
        {"lesson-targets-en", TC_LANG_EN, true,
         [](TCController &c) {
             chooseCourse(c, "en");
             c.showLessonTargets();
             c.lessonTargetsDialog()->fill(QStringLiteral("200"), QStringLiteral("101"),
                                           QStringLiteral("25"), QStringLiteral("100"));
             c.lessonTargetsDialog()->save();
         }},
        {"lesson-targets-ja", TC_LANG_JA, true,
         [](TCController &c) {
             chooseCourse(c, "ja-romaji");
             c.showLessonTargets();
         }},
        {"practice-after-session", TC_LANG_EN, true, afterSession},
        {"practice-after-session-high-contrast-ja", TC_LANG_JA, true,
         [](TCController &c) {
             c.toggleHighContrast();
             afterSession(c);
         }},
        {"practice-running-error-high-contrast", TC_LANG_EN, true,
         [](TCController &c) {
             c.toggleHighContrast();
             start(c, "en:06_Common words_words", 0, 1);
             typeSome(c, 2, QStringLiteral("q"));
         }},
    };
}

bool render(const Shot &shot, const QString &dir)
{
    const TCShotFolder data;
    g_now = 1000;
    TCSetInputMethodProbe([no = shot.noInputMethod] { return !no; });
    tc_lang_set(shot.lang);
    TCUseQtTranslations(shot.lang); // dates and Qt's own texts as the program shows them
    TCAppDelegate delegate;
    TCController &c = *delegate.controller();
    delegate.buildMenuBar();
    if (c.isKeyboardShown() != shot.keyboard)
        c.toggleKeyboard();
    c.widgets().window->show();
    shot.act(c);
    // a dialog the shot opened, else the window
    QWidget *targets = c.lessonTargetsDialog();
    return TCGrabShot(targets && targets->isVisible() ? targets : c.widgets().window, dir,
                      shot.name);
}

} // namespace

int main(int argc, char **argv)
{
    return TCRunShots(argc, argv, shots, render, [] {
        TCSetClock([] { return g_now; });
        TCSetArgumentDomain({QStringLiteral("tappora")});
        TCSetAlertHandler([](const QString &, const QString &, const QStringList &) { return 0; });
    });
}
