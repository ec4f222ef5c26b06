// TCController, romaji practice: Japanese exercises typed as romaji
// keystrokes with the input method off.
//
// It applies when the learner chose romaji (setting "japanese_input") and
// the set is not ASCII-only. What is typed for an exercise is its own text
// when every character has a spelling, else its reading from the
// category's readings file (NAME.readings.tsv); an exercise with neither is
// left out of the session's order, and a set with no typeable exercise
// cannot be started. Each exercise gets a matcher (tc_romaji) that sets its
// guide as the session's exercise and judges every key through the session,
// respelling the untyped rest when the learner takes another accepted
// spelling. Everything downstream (events, statistics, saving, the heat map,
// the weak spots) therefore works on letters; the session is stored with
// the input method "romaji".
//
// Invariants:
//  1. `romaji.matcher` is non-null exactly while a romaji session has a
//     current exercise, and its guide is that exercise's expected text in
//     the session.
//  2. `order` of a romaji session holds only exercises that can be typed.
#include "tc_controller.h"

#include "tc_guide_line_view.h"
#include "tc_toolkit.h"

#include <cstring>

bool TCController::romajiApplies(bool asciiSet) const
{
    return japaneseInputSetting == TCJapaneseInput::Romaji && !asciiSet;
}

int TCController::romajiStyleCode() const
{
    return romajiStyleSetting == TCRomajiStyle::Kunrei ? TC_ROMAJI_KUNREI : TC_ROMAJI_HEPBURN;
}

void TCController::loadReadings(const QString &categoryPath)
{
    tc_romaji_readings_free(readings);
    readings = TCLoadReadingsFor(categoryPath);
}

// The shuffled order of a romaji session holds the typeable exercises only.
// False (with the refusal in `message`) when there is none; otherwise
// `message` says how many were left out, or is empty.
bool TCController::prepareRomajiOrder(QString *message)
{
    order.clear();
    for (size_t i = 0; i < problems.count; i++) {
        size_t len = 0;
        if (tc_romaji_kana_of(&problems.items[i], readings, &len))
            order.push_back(i);
    }
    if (order.empty()) {
        *message = TCStr(TC_MSG_ROMAJI_NOTHING_TYPEABLE);
        return false;
    }
    const size_t leftOut = problems.count - order.size();
    *message = leftOut ? TCSF(TC_MSG_ROMAJI_LEFT_OUT, unsigned(leftOut)) : QString();
    return true;
}

// The matcher of exercise `current`, which hands its guide to the session.
bool TCController::setRomajiProblem()
{
    tc_romaji_free(romaji.matcher);
    romaji.matcher = nullptr;
    size_t len = 0;
    const uint32_t *kana = tc_romaji_kana_of(&problems.items[current], readings, &len);
    if (!kana)
        return false;
    romaji.kana.assign(kana, kana + len);
    if (tc_romaji_new(romaji.kana.data(), romaji.kana.size(), romajiStyleCode(), &romaji.matcher) !=
            TC_OK ||
        tc_romaji_session_start(romaji.matcher, session) != TC_OK) {
        tc_romaji_free(romaji.matcher);
        romaji.matcher = nullptr;
        return false;
    }
    return true;
}

// Each key of the text is judged on its own, as the session judges typed
// text: up to a completing key, in stop-on-error mode up to a miss.
void TCController::romajiInput(const QString &text)
{
    romaji.imeRefused = false;
    tc_stats before;
    tc_session_stats(&before, session);
    for (const char32_t key : text.toUcs4()) {
        tc_stats step;
        tc_session_stats(&step, session);
        const int st = tc_romaji_session_input(romaji.matcher, session, key, TCNowMs());
        if (st == TC_ERR_STATE && tc_session_finished(session, TCNowMs())) {
            endSession();
            return;
        }
        if (st != TC_OK || tc_session_problem_done(session))
            break;
        tc_stats after;
        tc_session_stats(&after, session);
        if (tc_session_mode(session) == 0 && after.misses > step.misses)
            break;
    }
    afterInput(before);
}

void TCController::refusedComposition()
{
    if (!session || !romaji.active)
        return;
    romaji.imeRefused = true;
    updateStatus();
}

QString TCController::speedText(double speed) const
{
    if (speed < 0)
        return TCStr(TC_MSG_MEASURING);
    return romaji.active ? TCSF(TC_MSG_SPEED_KEYS, speed) : TCSF(TC_MSG_SPEED_CPM, speed);
}

// Weak-spot weights of a romaji session: each exercise weighs by the letters
// of its guide spelling; an exercise left out of romaji practice is never
// drawn (weight 0). Without the guides (no memory) every typeable exercise
// weighs the same.
void TCController::romajiWeights(const tc_weak_report &report, const tc_speed_report &speed)
{
    tc_problemset guides{};
    if (tc_romaji_guide_set(&problems, readings, romajiStyleCode(), &guides) == TC_OK) {
        tc_speed_weights(&report, &speed, &guides, weights.data());
        for (size_t i = 0; i < guides.count && i < weights.size(); i++) {
            if (guides.items[i].cp_count == 0)
                weights[i] = 0;
        }
    } else {
        for (size_t i = 0; i < weights.size(); i++) {
            size_t len = 0;
            weights[i] = tc_romaji_kana_of(&problems.items[i], readings, &len) ? 1.0 : 0.0;
        }
    }
    tc_problemset_free(&guides);
}
