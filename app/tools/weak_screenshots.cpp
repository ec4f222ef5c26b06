// Renders the weak-spot window offscreen in its main states into PNG files
// (scripts/screenshots.sh): a Japanese and an English learner's history of
// several weeks over the built-in categories (all categories, one category,
// all time, both layouts), the hiragana typed both ways with the romaji
// sessions chosen in the input pop-up, the window without any record, and
// the Speed view of the same histories (with the romaji sessions' kana).
//
//   tappora_weak_screenshots OUTDIR [NAME...]   all shots, or those named
//   tappora_weak_screenshots --list             the shot names
//
// Each shot types sessions through the real session engine with a simulated
// learner (a fixed seed; some characters are missed more often, and less in
// recent weeks; some keys and key pairs are slower), stores them in a fresh
// history database, and grabs the window after the real analysis.
#include "shot_runner.h"
#include "tc_genres.h"
#include "tc_romaji_typing.h"
#include "tc_toolkit.h"
#include "tc_weak_controller.h"

#include <QComboBox>
#include <QHash>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// A simulated learner: how often each character is missed, and what is
// typed instead.
struct Learner {
    QHash<uint32_t, double> weak;      // miss chance per character (default 0.01)
    QHash<uint32_t, uint32_t> instead; // the usual wrong character
    QHash<uint32_t, int> slow;         // extra ms before a character
    QHash<uint64_t, int> slowPairs;    // extra ms before a character after another

    // The time before typing `cp` after `prev`: 170 ms, a little unevenly,
    // plus what is slow about it.
    uint64_t pace(uint32_t prev, uint32_t cp, size_t i) const
    {
        const uint64_t uneven = (cp * 37u + uint32_t(i) * 11u) % 60u;
        return 170 + uneven + uint64_t(slow.value(cp, 0)) +
               uint64_t(slowPairs.value((uint64_t(prev) << 32) | cp, 0));
    }
};

uint64_t pair_key(uint32_t prev, uint32_t cp)
{
    return (uint64_t(prev) << 32) | cp;
}

struct Plan {
    const char *setId;
    int sessions;
};

struct Shot {
    const char *name;
    int lang;
    unsigned layout;
    int period;          // period pop-up item
    const char *setId;   // selected category, null for all
    bool history;        // records or none
    bool speed = false;  // the Speed view
    bool romaji = false; // also romaji sessions, and the input pop-up on romaji
};

uint32_t g_seed = 12345;
double chance()
{
    g_seed = g_seed * 1103515245u + 12345u;
    return double((g_seed >> 8) & 0xffffff) / double(0x1000000);
}

Learner english_learner()
{
    Learner l;
    l.weak = {{'b', 0.14}, {'y', 0.09}, {'p', 0.07}, {';', 0.18}, {'q', 0.12},
              {'z', 0.11}, {'-', 0.10}, {'_', 0.16}, {'x', 0.05}, {'v', 0.06}};
    l.instead = {{'b', 'v'}, {'y', 't'}, {'p', 'o'}, {';', 'l'}, {'q', 'a'},
                 {'z', 'x'}, {'-', '='}, {'_', '-'}, {'x', 'c'}, {'v', 'b'}};
    l.slow = {{'q', 260}, {'z', 240}, {'b', 230}, {'y', 150}, {'p', 120},
              {';', 200}, {'-', 180}, {'x', 90},  {'v', 80}};
    l.slowPairs = {{pair_key('m', 'y'), 320}, {pair_key('b', 'r'), 300}, {pair_key('e', 'c'), 260},
                   {pair_key('u', 'n'), 220}, {pair_key('c', 'e'), 200}, {pair_key('o', 'w'), 180},
                   {pair_key('s', 'e'), 150}, {pair_key('r', 't'), 140}};
    return l;
}

Learner japanese_learner()
{
    Learner l = english_learner();
    l.weak.insert(0x3063, 0.12); // small tsu
    l.weak.insert(0x3092, 0.10); // wo
    l.weak.insert(0x3000, 0.15); // ideographic space
    l.instead.insert(0x3063, 0x3064);
    l.instead.insert(0x3092, 0x304a);
    l.instead.insert(0x3000, 0x20);
    l.slow.insert(0x3063, 260);                        // small tsu
    l.slow.insert(0x3092, 220);                        // wo
    l.slowPairs.insert(pair_key(0x3057, 0x3087), 300); // shi, small yo
    l.slowPairs.insert(pair_key(0x3063, 0x3066), 240); // small tsu, te
    return l;
}

// A key next to the one for `cp` on the same row (kana: the next code
// point, often the same kana with or without its voicing mark).
uint32_t neighbour(uint32_t cp, bool right)
{
    static const char *const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./"};
    const bool upper = cp >= 'A' && cp <= 'Z';
    const uint32_t c = upper ? cp + 32 : cp;
    for (const char *row : rows) {
        const char *at = c < 128 ? std::strchr(row, int(c)) : nullptr;
        if (!at || c == 0)
            continue;
        const size_t i = size_t(at - row), n = std::strlen(row);
        const uint32_t k =
            uint8_t(row[right ? (i + 1 < n ? i + 1 : i - 1) : (i > 0 ? i - 1 : i + 1)]);
        return upper && k >= 'a' && k <= 'z' ? k - 32 : k;
    }
    return c >= 0x3041 && c < 0x3096 ? c + 1 : 'x';
}

// Types one session over the category's exercises and stores it.
void type_session(tc_history *h, const tc_problemset &set, const char *setId, const QString &name,
                  int mode, double daysAgo, const Learner &learner, double care)
{
    tc_session *s = tc_session_new(mode);
    if (!s)
        return;
    uint64_t t = 1000;
    const size_t count = std::min<size_t>(set.count, 14);
    for (size_t k = 0; k < count; k++) {
        const tc_problem &p = set.items[size_t(chance() * double(set.count)) % set.count];
        if (tc_session_set_problem(s, p.cps, p.cp_count) != TC_OK)
            break;
        for (size_t i = 0; i < p.cp_count; i++) {
            const uint32_t cp = p.cps[i];
            const uint64_t pace = learner.pace(i > 0 ? p.cps[i - 1] : 0, cp, i);
            const double miss = learner.weak.value(cp, 0.01) * care;
            if (chance() < miss) {
                uint32_t wrong = learner.instead.value(cp, 0);
                const double kind = chance();
                if (cp >= 'A' && cp <= 'Z' && kind < 0.6)
                    wrong = cp + 32; // Shift released too early
                else if (i + 1 < p.cp_count && kind < 0.25)
                    wrong = p.cps[i + 1]; // the next one first
                else if (wrong == 0)
                    wrong = neighbour(cp, kind < 0.6);
                tc_session_input_cp(s, wrong, t += 190);
                if (mode == TC_JUDGE_FREE)
                    tc_session_backspace(s, t += 260);
            }
            tc_session_input_cp(s, cp, t += pace);
        }
    }
    tc_session_finish(s, t + 300);
    const QByteArray genre = name.toUtf8();
    const tc_save_info info = {TCWallSeconds() - int64_t(daysAgo * 86400.0),
                               setId,
                               set.version,
                               genre.constData(),
                               "free",
                               "",
                               "linux-x86_64",
                               TAPPORA_VERSION};
    tc_history_save(h, &info, s, nullptr);
    tc_session_free(s);
}

// Types one romaji session over the category's kana exercises, key by key
// through the matcher (the learner misses some letters), and stores it.
void type_romaji_session(tc_history *h, const tc_problemset &set, const char *setId,
                         const QString &name, double daysAgo, const Learner &learner, bool older)
{
    tc_session *s = tc_session_new(0);
    if (!s)
        return;
    uint64_t t = 1000;
    for (size_t k = 0; k < std::min<size_t>(set.count, 14); k++) {
        const tc_problem &p = set.items[size_t(chance() * double(set.count)) % set.count];
        tc_romaji *m = nullptr;
        if (tc_romaji_new(p.cps, p.cp_count, TC_ROMAJI_HEPBURN, &m) != TC_OK)
            continue;
        // Named as written, with its kana as the reading, as the practice
        // window stores a romaji exercise; an older program's session keeps
        // the guide (the window names it as written again).
        if (tc_romaji_session_start(m, s) == TC_OK &&
            (older || tc_session_set_problem_written(s, p.id, p.text, p.text) == TC_OK)) {
            size_t lastBegin = SIZE_MAX;
            while (!tc_session_problem_done(s)) {
                size_t len = 0;
                const uint32_t *guide = tc_session_expected(s, &len);
                const size_t at = tc_session_correct_prefix(s);
                if (at >= len)
                    break;
                const uint32_t key = guide[at];
                if (chance() < learner.weak.value(key, 0.01))
                    tc_romaji_session_input(m, s, neighbour(key, chance() < 0.5), t += 150);
                // A key takes 90 to 140 ms; the first key of a kana also
                // what is slow about the kana (after the kana before).
                size_t begin = 0, end = 0;
                uint64_t pace = 90 + (key * 37u) % 50u;
                if (tc_romaji_span(m, at, &begin, &end) == TC_OK && begin != lastBegin) {
                    const uint32_t kana = p.cps[begin];
                    const uint32_t before = begin > 0 ? p.cps[begin - 1] : 0;
                    pace += uint64_t(learner.slow.value(kana, 0)) +
                            uint64_t(learner.slowPairs.value(pair_key(before, kana), 0));
                    lastBegin = begin;
                }
                tc_romaji_session_input(m, s, key, t += pace);
            }
        }
        tc_romaji_free(m);
    }
    tc_session_finish(s, t + 300);
    const QByteArray genre = name.toUtf8();
    const tc_save_info info = {TCWallSeconds() - int64_t(daysAgo * 86400.0),
                               setId,
                               set.version,
                               genre.constData(),
                               "free",
                               "romaji",
                               "linux-x86_64",
                               "1.2.0"};
    tc_history_save(h, &info, s, nullptr);
    tc_session_free(s);
}

// Romaji practice of one category over the last weeks.
void record_romaji(tc_history *h, const TCGenreLists &genres, const char *setId, int sessions,
                   const Learner &learner)
{
    const qsizetype i = genres.setIds.indexOf(QString::fromUtf8(setId));
    tc_problemset set{};
    if (i < 0 || tc_problemset_load_file(&set, genres.paths[i].toUtf8().constData()) != TC_OK)
        return;
    for (int k = 0; k < sessions; k++)
        type_romaji_session(h, set, setId, genres.names[i], 0.3 + 3.0 * k, learner,
                            k >= sessions / 2);
    tc_problemset_free(&set);
}

// Several weeks of practice: older sessions are more careless.
void record_history(tc_history *h, const TCGenreLists &genres, const std::vector<Plan> &plans,
                    const Learner &learner)
{
    g_seed = 12345;
    int n = 0, planIndex = 0;
    for (const Plan &plan : plans) {
        const int first = 4 * planIndex++; // each category has recent sessions
        const qsizetype i = genres.setIds.indexOf(QString::fromUtf8(plan.setId));
        if (i < 0)
            continue;
        tc_problemset set{};
        if (tc_problemset_load_file(&set, genres.paths[i].toUtf8().constData()) != TC_OK)
            continue;
        for (int k = 0; k < plan.sessions; k++, n++) {
            const double daysAgo = 0.2 + double((k * 9 + first) % 50) + 0.5 * chance();
            const double care = daysAgo > 30 ? 1.5 : 1.0;
            type_session(h, set, plan.setId, genres.names[i], n % 3 == 2 ? 1 : 0, daysAgo, learner,
                         care);
        }
        tc_problemset_free(&set);
    }
}

std::vector<Shot> shots()
{
    return {
        {"weak-ja", TC_LANG_JA, 0, 1, nullptr, true},
        {"weak-ja-hiragana", TC_LANG_JA, 0, 1, "08_ひらがな_hiragana", true},
        {"weak-ja-empty", TC_LANG_JA, 0, 1, nullptr, false},
        {"weak-ja-hiragana-romaji", TC_LANG_JA, 0, 1, "08_ひらがな_hiragana", true, false, true},
        {"weak-en-hiragana-romaji", TC_LANG_EN, 0, 1, "08_ひらがな_hiragana", true, false, true},
        {"weak-en", TC_LANG_EN, 1, 1, "en:06_Common words_words", true},
        {"weak-en-alltime", TC_LANG_EN, 0, 2, nullptr, true},
        {"weak-en-14days", TC_LANG_EN, 1, 0, "en:08_Shell commands_cli", true},
        {"weak-en-empty", TC_LANG_EN, 1, 1, nullptr, false},
        {"weak-speed-ja", TC_LANG_JA, 0, 1, nullptr, true, true},
        {"weak-speed-ja-hiragana", TC_LANG_JA, 0, 1, "08_ひらがな_hiragana", true, true},
        {"weak-speed-en", TC_LANG_EN, 1, 2, nullptr, true, true},
        {"weak-speed-en-words", TC_LANG_EN, 1, 1, "en:06_Common words_words", true, true},
        {"weak-speed-en-empty", TC_LANG_EN, 1, 1, nullptr, false, true},
        {"weak-speed-ja-hiragana-romaji", TC_LANG_JA, 0, 1, "08_ひらがな_hiragana", true, true,
         true},
        {"weak-speed-en-hiragana-romaji", TC_LANG_EN, 0, 1, "08_ひらがな_hiragana", true, true,
         true},
    };
}

bool render(const Shot &shot, const QString &dir)
{
    const TCShotFolder data;
    // The romaji shots practise the Japanese categories whatever the
    // interface language.
    tc_lang_set(shot.romaji ? TC_LANG_JA : shot.lang);
    const TCGenreLists genres = findGenres();
    tc_lang_set(shot.lang);
    TCUseQtTranslations(shot.lang); // dates and Qt's own texts as the program shows them
    tc_history *h = nullptr;
    if (tc_history_open(&h, data.filePath("history.sqlite3").toUtf8().constData()) != TC_OK) {
        std::fprintf(stderr, "screenshots: could not open a history\n");
        return false;
    }
    if (shot.history) {
        if (shot.lang == TC_LANG_JA)
            record_history(h, genres,
                           {{"06_英単語_words", 9},
                            {"08_ひらがな_hiragana", 7},
                            {"05_記号_symbols", 5},
                            {"10_日常のフレーズ_phrases", 4}},
                           japanese_learner());
        else
            record_history(h, genres,
                           {{"en:06_Common words_words", 10},
                            {"en:08_Shell commands_cli", 6},
                            {"en:05_Symbols_drill", 5},
                            {"en:07_Sentences_text", 4}},
                           english_learner());
    }
    if (shot.romaji) {
        Learner romaji = japanese_learner();
        romaji.weak.insert('n', 0.10);
        romaji.weak.insert('h', 0.06);
        romaji.weak.insert('t', 0.07);
        record_romaji(h, genres, "08_ひらがな_hiragana", 8, romaji);
    }
    bool ok = true;
    {
        TCWeakController weak(h, genres.setIds, genres.names);
        if (shot.romaji)
            weak.setInput(TCWeakController::Input::Romaji);
        // As the practice window does: older guide rows named as written.
        weak.setExerciseNamer([&genres](const QStringList &ids, tc_weak_report &report) {
            for (const QString &id : ids) {
                const qsizetype i = genres.setIds.indexOf(id);
                tc_problemset set{};
                if (i >= 0 &&
                    tc_problemset_load_file(&set, genres.paths[i].toUtf8().constData()) == TC_OK)
                    TCNameGuidesAsWritten(report, &set, nullptr);
                tc_problemset_free(&set);
            }
        });
        weak.setKeyboard(tc_keyboard_get(shot.layout));
        weak.showWindowForSet(shot.setId ? QString::fromUtf8(shot.setId) : QString());
        if (weak.widgets().periodPopup->currentIndex() != shot.period) {
            weak.widgets().periodPopup->setCurrentIndex(shot.period);
            weak.optionChanged();
        }
        if (shot.speed)
            weak.widgets().viewTabs->setCurrentIndex(1);
        ok = TCGrabShot(weak.widgets().window, dir, shot.name);
    }
    tc_history_close(h);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    return TCRunShots(argc, argv, shots, render,
                      [] { TCSetArgumentDomain({QStringLiteral("tappora")}); });
}
