// TCController, typing through the input method: the romaji guide of the
// composition, the clock started by it, what the compositions counted, and
// conversion misses.
//
// With the input method, the session judges only what it commits. Before
// that, the composition (kana formed and Latin letters pending) is shown in
// the typing box; the controller follows it without judging it: for an
// exercise that is kana or has a reading, the guide line and the keyboard
// show where the composition stands in the romaji spelling of the reading
// of the uncommitted rest (tc_compose_guide). The first composition change
// starts the session's clock (and ends a pause between exercises).
//
// Each composition runs from its first change to its commit, or to its end
// without one (Backspace over the last kana, Escape); it counts the changes
// that took text off its end (deletions) and all the others (keys). A
// commit that makes a miss although the last kana composition before it was
// the expected reading is a conversion miss: the right keys, the wrong
// candidate. The compositions are saved with the session.
//
// Invariants:
//  1. `ime.open` holds exactly while a composition is in progress in a
//     running session that is not typed as romaji; its problem_seq is the
//     exercise that was current when it began.
//  2. Every record's miss_event, when not -1, is an event of the session
//     that is a miss.
#include "tc_controller.h"

#include "tc_guide_line_view.h"
#include "tc_keyboard_view.h"
#include "tc_toolkit.h"

#include <algorithm>
#include <new>

namespace
{

std::vector<uint32_t> cps_of(const QString &text)
{
    const QList<uint> ucs = text.toUcs4();
    return std::vector<uint32_t>(ucs.begin(), ucs.end());
}

// Kana (or letters) only: nothing converted into kanji yet.
bool is_kana(const std::vector<uint32_t> &cps)
{
    return !cps.empty() && tc_romaji_typeable(cps.data(), cps.size());
}

// Katakana as hiragana, full-width ASCII as ASCII.
uint32_t fold(uint32_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        return c - 0xFEE0;
    if (c >= 0x30A1 && c <= 0x30F6)
        return c - 0x60;
    return c;
}

// The kana `kana` are the reading's characters from `at` on.
bool reading_continues(const std::vector<uint32_t> &reading, size_t at,
                       const std::vector<uint32_t> &kana)
{
    if (kana.empty() || at > reading.size() || kana.size() > reading.size() - at)
        return false;
    for (size_t i = 0; i < kana.size(); i++) {
        if (fold(kana[i]) != fold(reading[at + i]))
            return false;
    }
    return true;
}

bool has_full_width_ascii(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0xFF01 && c <= 0xFF5E)
            return true;
    }
    return false;
}

QString text_of(const uint32_t *cps, size_t n)
{
    return n ? QString::fromUcs4(reinterpret_cast<const char32_t *>(cps), qsizetype(n)) : QString();
}

} // namespace

bool TCController::isComposeGuided() const
{
    return session && problemsLoaded && !romaji.active && !asciiProblems && !ime.reading.empty();
}

// A new exercise: what is typed for it, when it is kana or has a reading.
void TCController::imeSetProblem()
{
    ime.reading.clear();
    ime.guideKnown = false;
    ime.state = TC_COMPOSE_TYPING;
    ime.nextKey = 0;
    if (romaji.active || asciiProblems)
        return;
    size_t len = 0;
    const uint32_t *kana = tc_romaji_kana_of(&problems.items[current], readings, &len);
    try {
        if (kana)
            ime.reading.assign(kana, kana + len);
    } catch (const std::bad_alloc &) {
        ime.reading.clear(); // no guide for this exercise
    }
}

void TCController::compositionChanged(const QString &preedit)
{
    if (!session || romaji.active)
        return;
    // Backspace and Escape take text off the end; a conversion replaces it.
    const bool deletion =
        preedit.size() < ime.composition.size() && ime.composition.startsWith(preedit);
    const std::vector<uint32_t> now = cps_of(preedit);
    ime.composition = preedit;
    if (!ime.open && !now.empty()) {
        ime.open = true;
        ime.counting = tc_composition{tc_session_problem_count(session) - 1, 0, 0, -1};
    }
    if (ime.open) {
        if (deletion)
            ime.counting.deletions++;
        else
            ime.counting.keys++;
        if (now.empty())
            imeCloseComposition(-1); // ended without a commit
    }
    if (now.empty())
        ime.lastKana.clear();
    else if (is_kana(now))
        ime.lastKana = preedit;

    if (!now.empty()) {
        const int st = tc_session_start_clock(session, TCNowMs());
        if (st == TC_OK)
            ime.clockStarted = true;
        else if (st == TC_ERR_STATE && tc_session_finished(session, TCNowMs())) {
            endSession();
            return;
        }
    }
    updateProblemDisplay();
    updateStatus();
}

void TCController::imeCloseComposition(int64_t missEvent)
{
    if (!ime.open)
        return;
    ime.open = false;
    ime.counting.miss_event = missEvent;
    try {
        ime.records.push_back(ime.counting);
    } catch (const std::bad_alloc &) {
        return; // not counted: the session is still saved
    }
    ime.deletions += ime.counting.deletions;
    if (missEvent >= 0)
        ime.conversionMisses++;
    const char *text = tc_session_problem_utf8(session, ime.counting.problem_seq, nullptr);
    QPair<uint32_t, uint32_t> &counts = reviewComposing[QString::fromUtf8(text ? text : "")];
    counts.first += ime.counting.keys;
    counts.second += ime.counting.deletions;
}

TCController::ImeCommit TCController::imeBeforeCommit() const
{
    ImeCommit c;
    tc_session_events(session, &c.events);
    tc_stats st;
    c.misses = tc_session_stats(&st, session)->misses;
    const tc_problem &p = problems.items[current];
    const size_t k = tc_session_correct_prefix(session);
    size_t typed = 0;
    tc_session_typed(session, &typed);
    if (romaji.active || typed != k)
        return c;
    c.expected = k < p.cp_count ? p.cps[k] : 0;
    c.readingKnown =
        !ime.reading.empty() && tc_compose_reading_at(p.cps, p.cp_count, ime.reading.data(),
                                                      ime.reading.size(), k, &c.readingAt);
    return c;
}

void TCController::imeAfterCommit(const ImeCommit &before, const QString &text)
{
    tc_stats st;
    tc_session_stats(&st, session);
    int64_t missEvent = -1;
    if (st.misses > before.misses && ime.open && before.readingKnown &&
        reading_continues(ime.reading, before.readingAt, cps_of(ime.lastKana))) {
        size_t count = 0;
        const tc_event *ev = tc_session_events(session, &count);
        for (size_t i = before.events; i < count && missEvent < 0; i++) {
            if (ev[i].kind == 0 && !ev[i].correct)
                missEvent = int64_t(i);
        }
    }
    imeCloseComposition(missEvent);
    ime.lastKana.clear();
    // ASCII was expected, full-width letters came: the input method is on.
    ime.switchNotice = before.expected != 0 && before.expected < 0x80 && has_full_width_ascii(text);
}

void TCController::updateComposeGuide()
{
    ime.guideKnown = false;
    ime.state = TC_COMPOSE_TYPING;
    ime.nextKey = 0;
    const tc_problem &p = problems.items[current];
    const size_t k = tc_session_correct_prefix(session);
    size_t typed = 0, at = 0;
    tc_session_typed(session, &typed);
    if (typed != k ||
        !tc_compose_reading_at(p.cps, p.cp_count, ime.reading.data(), ime.reading.size(), k, &at)) {
        ui.guideView->setLine(TCGuideLine{});
        return;
    }
    // While candidates are shown, the guide stays where the kana were.
    const std::vector<uint32_t> shown = cps_of(ime.composition);
    const bool converting = !shown.empty() && !is_kana(shown);
    std::vector<uint32_t> input(ime.reading.begin(), ime.reading.begin() + qsizetype(at));
    const std::vector<uint32_t> kana = converting ? cps_of(ime.lastKana) : shown;
    input.insert(input.end(), kana.begin(), kana.end());

    tc_romaji *m = nullptr;
    tc_compose c{};
    if (tc_compose_guide(ime.reading.data(), ime.reading.size(), input.data(), input.size(),
                         romajiStyleCode(), &m, &c) != TC_OK) {
        ui.guideView->setLine(TCGuideLine{});
        return;
    }
    size_t len = 0;
    const uint32_t *letters = tc_romaji_guide(m, &len);
    ui.guideView->setLine({text_of(letters, len), int(tc_romaji_typed(m)),
                           lastWasMiss || c.state == TC_COMPOSE_WRONG});
    tc_romaji_free(m);
    ime.guideKnown = true;
    ime.state = converting ? TC_COMPOSE_CONVERTED : c.state;
    ime.nextKey = converting ? 0 : c.next_key;
}

// The keyboard for a guided composition: the next key, or the caption that
// says what to do instead. False when the rest's reading cannot be told.
bool TCController::composeKeyboardGuide()
{
    if (!ime.guideKnown)
        return false;
    if (ime.state == TC_COMPOSE_TYPING) {
        ui.keyboardView->showGuideForChar(ime.nextKey);
        return true;
    }
    ui.keyboardView->showGuideForChar(0);
    unsigned caption = TC_MSG_IME_WRONG_IN_COMPOSITION;
    if (ime.state == TC_COMPOSE_CONVERTED) {
        caption = TC_MSG_IME_CONVERTING;
    } else if (ime.state == TC_COMPOSE_WHOLE) {
        // Committing the kana as they are is right only when the rest is
        // exactly those kana; kanji and katakana are converted first.
        const tc_problem &p = problems.items[current];
        const size_t k = std::min(tc_session_correct_prefix(session), p.cp_count);
        const bool asTyped = ime.composition == text_of(p.cps + k, p.cp_count - k);
        caption = asTyped ? TC_MSG_IME_COMMIT_WITH_ENTER : TC_MSG_IME_CONVERT_WITH_SPACE;
    }
    ui.keyboardView->setCaption(TCStr(caption));
    return true;
}

QString TCController::imeStatusNotice() const
{
    return TCStr(keyboard == tc_keyboard_get(0) ? TC_MSG_IME_ON_SWITCH_JIS
                                                : TC_MSG_IME_ON_SWITCH_US);
}

QString TCController::imeResultLine() const
{
    if (ime.records.empty())
        return QString();
    return TCSF(TC_MSG_RESULT_COMPOSING, ime.deletions, ime.conversionMisses);
}

// One cell per review item: keys / deletions while composing; none when the
// session had no composition.
QStringList TCController::imeReviewCells() const
{
    QStringList cells;
    if (reviewComposing.isEmpty())
        return cells;
    for (const auto &item : reviewItems) {
        const auto counts = reviewComposing.value(item.first);
        cells << QStringLiteral("%1 / %2").arg(counts.first).arg(counts.second);
    }
    return cells;
}
