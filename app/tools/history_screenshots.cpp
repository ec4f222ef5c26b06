// Renders the history window offscreen in its main states into PNG files
// (scripts/screenshots.sh): a condition with its chart, goal lines and table
// in English and Japanese, the daily and weekly charts, "All records", a
// condition with only short sessions, an empty history, a history that
// could not be opened, and the keys of a stored input-method session (with
// its keys, and saved by an earlier version without them).
//
//   tappora_history_screenshots OUTDIR [NAME...]   all shots, or those named
//   tappora_history_screenshots --list             the shot names
//
// Each shot records real sessions with the core into a fresh database in a
// temporary data folder, runs the real window controller on it and grabs
// the window.
#include "shot_runner.h"
#include "tappora.h"
#include "tc_history_controller.h"
#include "tc_session_keys_window.h"
#include "tc_toolkit.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

constexpr int64_t DAY = 86400;

struct Shot {
    const char *name;
    int lang;
    bool openHistory;
    // Records the sessions; then, with the window shown, sets its state.
    std::function<void(tc_history *)> record;
    std::function<void(TCHistoryController &)> act;
    bool keysWindow = false; // grabs the window of a session's keys instead
};

// One session of `chars` characters of `phrase` typed at `cpm` with about
// `accuracy` percent of correct key presses (stop-on-error mode: every miss
// is followed by the right key), started `daysAgo` days ago.
void session(tc_history *h, const char *setId, const char *genre, const char *phrase,
             const char *practice, uint32_t limitMs, int chars, double cpm, double accuracy,
             double daysAgo, const char *input = "")
{
    tc_session *s = tc_session_new(TC_JUDGE_STRICT);
    if (!s)
        return;
    if (limitMs)
        tc_session_set_time_limit(s, limitMs);
    QString text;
    while (text.size() < chars)
        text += QString::fromUtf8(phrase);
    const QList<uint> cps = text.left(chars).toUcs4();
    tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(cps.data()), size_t(cps.size()));
    const uint64_t elapsed = uint64_t(chars * 60000.0 / cpm);
    const int misses = int(std::lround(chars * (100.0 - accuracy) / accuracy));
    const uint64_t step = elapsed / uint64_t(cps.size() + misses);
    uint64_t t = 1000;
    int missed = 0;
    for (qsizetype i = 0; i < cps.size(); i++) {
        if (missed < misses && (i * misses) / cps.size() >= missed) {
            tc_session_input_cp(s, cps[i] == 'x' ? 'z' : 'x', t);
            t += step;
            missed++;
        }
        tc_session_input_cp(s, cps[i], t);
        t += step;
    }
    tc_session_finish(s, 1000 + elapsed);
    const tc_save_info info = {TCWallSeconds() - int64_t(daysAgo * DAY),
                               setId,
                               0x5eed,
                               genre,
                               practice,
                               input,
                               "linux-x86_64",
                               TAPPORA_VERSION};
    tc_history_save(h, &info, s, nullptr);
    tc_session_free(s);
}

// Three weeks of practice of an English drill that gets faster, with a few
// 1-minute tests and sessions of another category in between.
void english(tc_history *h)
{
    const char *drill = "en:01_Home row_drill", *words = "en:06_Common words_words";
    for (int i = 0; i < 24; i++) {
        const double cpm = 120 + i * 4.5 + (i % 3) * 9 - (i % 4) * 6;
        const double acc = 91 + (i % 5) * 1.6;
        session(h, drill, "Home row", "asdf jkl; fdsa ;lkj ", "free", 0, 160 + i * 3, cpm, acc,
                21 - i * 0.85);
        if (i % 6 == 2)
            session(h, words, "Common words", "the and have that for ", "timed", 60000, 150, 150,
                    96, 20 - i * 0.8);
    }
    session(h, drill, "Home row", "asdf ", "free", 0, 12, 90, 100, 0.01); // short: not charted
    const tc_goal goal = {1, 220, 1, 96};
    tc_history_set_goal(h, drill, &goal);
}

void japanese(tc_history *h)
{
    const char *kana = "08_ひらがな_hiragana", *shell = "11_シェルコマンド_shell";
    for (int i = 0; i < 14; i++) {
        const double cpm = 70 + i * 3.2 + (i % 2) * 6;
        const double acc = 88 + (i % 4) * 2.2;
        session(h, kana, "ひらがな", "あいうえお かきくけこ さしすせそ ", "free", 0, 90 + i * 2,
                cpm, acc, 13 - i);
    }
    session(h, shell, "シェルコマンド", "ls -la cd ~ grep -r ", "timed", 60000, 140, 140, 97, 2);
    const tc_goal goal = {1, 120, 0, 0};
    tc_history_set_goal(h, kana, &goal);
}

// One category typed both ways: through the input method (characters per
// minute) and as romaji keys (keys per minute).
void bothInputs(tc_history *h)
{
    const char *kana = "08_ひらがな_hiragana";
    for (int i = 0; i < 6; i++) {
        session(h, kana, "ひらがな", "みずうみ さくら ", "free", 0, 80 + i * 4, 110 + i * 5, 95,
                6 - i);
        session(h, kana, "ひらがな", "mizuumi sakura ", "free", 0, 160 + i * 6, 190 + i * 7, 93,
                5.5 - i, "romaji");
    }
}

// Two sessions of 新聞を読みます。 typed through the input method: the newer
// with the keys its compositions took (m taken back once), the older saved
// as an earlier version saved it, without them.
void composedSessions(tc_history *h)
{
    for (const bool withKeys : {false, true}) {
        tc_session *s = tc_session_new(TC_JUDGE_STRICT);
        if (!s)
            return;
        const QList<uint> cps = QStringLiteral("新聞を読みます。").toUcs4();
        tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(cps.data()),
                               size_t(cps.size()));
        const QByteArray text = QStringLiteral("新聞を読みます。").toUtf8();
        tc_session_input_utf8(s, text.constData(), size_t(text.size()), 1000);
        tc_session_finish(s, 14000);
        const tc_save_info info = {TCWallSeconds() - (withKeys ? 600 : 86400),
                                   "my:news",
                                   1,
                                   "新聞",
                                   "free",
                                   "",
                                   "linux-x86_64",
                                   TAPPORA_VERSION};
        const tc_composition c[] = {{0, 19, 1, -1}};
        const tc_composition_keys keys[] = {{"shinmbunnwoyomimasu. ", "m"}};
        tc_history_save_composed_keys(h, &info, s, c, withKeys ? keys : nullptr, 1, nullptr);
        tc_session_free(s);
    }
}

void showKeysOfRow(TCHistoryController &c, int row)
{
    c.setKeyboard(tc_keyboard_get(TC_LAYOUT_JIS));
    c.tableView()->selectRow(row);
    c.showSessionKeys();
}

void showAll(TCHistoryController &c)
{
    c.conditionPopupWidget()->setCurrentIndex(0);
    c.conditionChanged();
}

// Forty days up to today of 4 to 24 minutes a day, with a break of two
// days, for the practice calendar.
void fortyDays(tc_history *h)
{
    for (int back = 0; back < 40; back++) {
        if (back == 9 || back == 10)
            continue;
        const int sessions = 1 + back % 4;
        for (int k = 0; k < sessions; k++)
            session(h, "en:01_Home row_drill", "Home row", "asdf jkl; fdsa ;lkj ", "free", 0,
                    480 + (back % 3) * 120, 130 + back % 7 * 4, 95, back + 0.02 * k);
    }
}

void choosePeriod(TCHistoryController &c, int period)
{
    c.periodPopupWidget()->setCurrentIndex(period);
    c.conditionChanged();
}

// The chart with each point's score in place of its speed.
void chooseScore(TCHistoryController &c)
{
    c.chartPopupWidget()->setCurrentIndex(1);
    c.conditionChanged();
}

std::vector<Shot> shots()
{
    return {
        {"history-calendar-en", TC_LANG_EN, true, fortyDays, [](TCHistoryController &) {}},
        {"history-calendar-ja", TC_LANG_JA, true, fortyDays, [](TCHistoryController &) {}},
        {"history-en", TC_LANG_EN, true, english,
         [](TCHistoryController &c) {
             c.goalCpmEdit()->setText(QStringLiteral("220"));
             c.goalAccuracyEdit()->setText(QStringLiteral("96"));
             c.saveGoal();
         }},
        {"history-en-daily", TC_LANG_EN, true, english,
         [](TCHistoryController &c) { choosePeriod(c, TC_TREND_DAY); }},
        {"history-en-all", TC_LANG_EN, true, english,
         [](TCHistoryController &c) {
             c.conditionPopupWidget()->setCurrentIndex(0);
             c.conditionChanged();
         }},
        {"history-en-goal-error", TC_LANG_EN, true, english,
         [](TCHistoryController &c) {
             c.goalCpmEdit()->setText(QStringLiteral("2500"));
             c.saveGoal();
         }},
        {"history-ja", TC_LANG_JA, true, japanese,
         [](TCHistoryController &c) {
             // The most recent condition is the shell test; show the kana drill.
             c.conditionPopupWidget()->setCurrentIndex(2);
             c.conditionChanged();
         }},
        {"history-en-score", TC_LANG_EN, true, english, chooseScore},
        {"history-ja-score", TC_LANG_JA, true, japanese,
         [](TCHistoryController &c) {
             c.conditionPopupWidget()->setCurrentIndex(2);
             chooseScore(c);
         }},
        {"history-ja-weekly", TC_LANG_JA, true, japanese,
         [](TCHistoryController &c) {
             c.conditionPopupWidget()->setCurrentIndex(2);
             choosePeriod(c, TC_TREND_WEEK);
         }},
        {"history-ja-short", TC_LANG_JA, true,
         [](tc_history *h) {
             session(h, "08_ひらがな_hiragana", "ひらがな", "あいうえお ", "free", 0, 10, 80, 95,
                     0.1);
         },
         [](TCHistoryController &) {}},
        {"history-ja-both-inputs", TC_LANG_JA, true, bothInputs, showAll},
        {"history-en-both-inputs", TC_LANG_EN, true, bothInputs, showAll},
        {"history-ja-empty", TC_LANG_JA, true, [](tc_history *) {}, [](TCHistoryController &) {}},
        {"history-en-unavailable", TC_LANG_EN, false, [](tc_history *) {},
         [](TCHistoryController &) {}},
        {"history-ja-session-keys", TC_LANG_JA, true, composedSessions,
         [](TCHistoryController &c) { showKeysOfRow(c, 0); }, true},
        {"history-en-session-keys", TC_LANG_EN, true, composedSessions,
         [](TCHistoryController &c) { showKeysOfRow(c, 0); }, true},
        {"history-ja-session-keys-older", TC_LANG_JA, true, composedSessions,
         [](TCHistoryController &c) { showKeysOfRow(c, 1); }, true},
        {"history-en-session-keys-older", TC_LANG_EN, true, composedSessions,
         [](TCHistoryController &c) { showKeysOfRow(c, 1); }, true},
    };
}

bool render(const Shot &shot, const QString &dir)
{
    const TCShotFolder data;
    tc_lang_set(shot.lang);
    TCUseQtTranslations(shot.lang); // dates and Qt's own texts as the program shows them
    tc_history *h = nullptr;
    if (shot.openHistory) {
        QDir().mkpath(data.filePath("data/Wordloom"));
        const QByteArray path = data.filePath("data/Wordloom/history.sqlite3").toUtf8();
        if (tc_history_open(&h, path.constData()) != TC_OK) {
            std::fprintf(stderr, "screenshots: could not open %s\n", path.constData());
            return false;
        }
        shot.record(h);
    }
    bool ok = true;
    {
        TCHistoryController c(h);
        c.showWindow();
        shot.act(c);
        QWidget *window = c.window();
        if (shot.keysWindow)
            window = c.sessionKeysWindow() ? c.sessionKeysWindow()->window() : nullptr;
        ok = window && TCGrabShot(window, dir, shot.name);
    }
    tc_history_close(h);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    return TCRunShots(argc, argv, shots, render);
}
