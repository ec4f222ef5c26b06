// TCRomajiTyping: Japanese exercises typed as romaji keystrokes with the
// input method off.
//
// It applies when the learner chose romaji (setting "japanese_input") and
// the set is not ASCII-only. What is typed for an exercise is its own text
// when every character has a spelling, else its reading from the
// category's readings file (NAME.readings.tsv); an exercise with neither is
// left out of the session's order, and a set with no typeable exercise
// cannot be started. Each exercise gets a matcher (tc_romaji) that sets its
// guide as the session's exercise and judges every key through the session,
// respelling the untyped rest when the learner takes another accepted
// spelling. Everything downstream (events, statistics, the heat map, the
// weak spots) therefore works on letters; the session is stored with the
// input method "romaji", each exercise as written with its reading and the
// spelling the learner took (tc_session_set_problem_written).
//
// Invariants:
//  1. `matcher` is non-null exactly while the session has a current
//     exercise, and its guide is that exercise's expected text in the
//     session.
//  2. The order of a romaji session holds only exercises that can be typed.
#include "tc_romaji_typing.h"

#include "tc_toolkit.h"

#include <algorithm>
#include <cstring>

namespace
{

QString from_cps(const uint32_t *cps, size_t n)
{
    return n ? QString::fromUcs4(reinterpret_cast<const char32_t *>(cps), qsizetype(n)) : QString();
}

} // namespace

TCRomajiTyping::~TCRomajiTyping()
{
    tc_romaji_free(matcher);
}

bool TCRomajiTyping::typeableOrder(const TCTypingContext &c, std::vector<uint64_t> &order,
                                   QString *message)
{
    return TCTypeableThroughReadings(c, tc_romaji_kana_of, TC_MSG_ROMAJI_NOTHING_TYPEABLE,
                                     TC_MSG_ROMAJI_LEFT_OUT, order, message);
}

// The matcher of exercise `current`, which hands its guide to the session.
bool TCRomajiTyping::setProblem(const TCTypingContext &c)
{
    tc_romaji_free(matcher);
    matcher = nullptr;
    size_t len = 0;
    const uint32_t *cps = tc_romaji_kana_of(&c.problem(), c.readings, &len);
    if (!cps)
        return false;
    kana.assign(cps, cps + len);
    // The session judges the guide; the history names the exercise as
    // written, with the kana the guide spells.
    const QByteArray reading = from_cps(cps, len).toUtf8();
    if (tc_romaji_new(kana.data(), kana.size(), c.romajiStyle, &matcher) != TC_OK ||
        tc_romaji_session_start(matcher, c.session) != TC_OK ||
        tc_session_set_problem_written(c.session, c.problem().id, c.problem().text,
                                       reading.constData()) != TC_OK) {
        tc_romaji_free(matcher);
        matcher = nullptr;
        return false;
    }
    return true;
}

// Each key of the text is judged on its own, as the session judges typed
// text: up to a completing key, in stop-on-error mode up to a miss.
bool TCRomajiTyping::input(const TCTypingContext &c, const QString &text)
{
    imeRefused = false;
    for (const char32_t key : text.toUcs4()) {
        tc_stats step;
        tc_session_stats(&step, c.session);
        const int st = tc_romaji_session_input(matcher, c.session, key, TCNowMs());
        if (st == TC_ERR_STATE && tc_session_finished(c.session, TCNowMs()))
            return true;
        if (st != TC_OK || tc_session_problem_done(c.session))
            break;
        tc_stats after;
        tc_session_stats(&after, c.session);
        if (tc_session_mode(c.session) == TC_JUDGE_STRICT && after.misses > step.misses)
            break;
    }
    return false;
}

void TCRomajiTyping::backspace(const TCTypingContext &c)
{
    tc_romaji_session_backspace(matcher, c.session, TCNowMs());
}

bool TCRomajiTyping::refuseComposition()
{
    imeRefused = true;
    return true;
}

QString TCRomajiTyping::statusNotice(const TCTypingContext &) const
{
    return imeRefused ? TCStr(TC_MSG_ROMAJI_SWITCH_IME_OFF) : QString();
}

// What is typed for the exercise, where the kana that the next guide letter
// spells is the cursor (all of しゃ while "sha" is typed).
TCMarkedText TCRomajiTyping::marked(const TCTypingContext &c, size_t k) const
{
    if (!matcher)
        return TCTypingMode::marked(c, k);
    TCMarkedText m{kana.data(), kana.size(), k, k + 1};
    size_t guideLen = 0;
    tc_session_expected(c.session, &guideLen);
    if (k >= guideLen || tc_romaji_span(matcher, k, &m.begin, &m.end) != TC_OK)
        m.begin = m.end = m.count;
    return m;
}

TCGuideLine TCRomajiTyping::guideLine(const TCTypingContext &c)
{
    size_t len = 0;
    const uint32_t *guide = tc_session_expected(c.session, &len);
    return {from_cps(guide, len), int(tc_session_correct_prefix(c.session)), c.lastWasMiss};
}

void TCNameGuidesAsWritten(tc_weak_report &report, const tc_problemset *set,
                           const tc_romaji_readings *readings)
{
    // Older sessions stored a guide only when it is all ASCII; a report
    // without one needs no guides.
    const bool anyGuide = std::any_of(
        report.problems, report.problems + report.problem_count, [](const tc_weak_problem &p) {
            const char *t = p.text ? p.text : "";
            return *t && std::all_of(t, t + std::strlen(t),
                                     [](char ch) { return (unsigned char)ch < 128; });
        });
    if (!set || !anyGuide)
        return;
    for (const int style : {TC_ROMAJI_HEPBURN, TC_ROMAJI_KUNREI}) {
        tc_problemset guides{};
        if (tc_romaji_guide_set(set, readings, style, &guides) == TC_OK)
            tc_weak_report_name_as_written(&report, &guides, set);
        tc_problemset_free(&guides);
    }
}

void TCRomajiTyping::nameAsWritten(const TCTypingContext &c, tc_weak_report &report) const
{
    TCNameGuidesAsWritten(report, c.problems, c.readings);
}

void TCNameGuideIdsAsWritten(std::vector<uint64_t> &ids, const tc_problemset *set,
                             const tc_romaji_readings *readings)
{
    if (!set || ids.empty())
        return;
    for (const int style : {TC_ROMAJI_HEPBURN, TC_ROMAJI_KUNREI}) {
        tc_problemset guides{};
        if (tc_romaji_guide_set(set, readings, style, &guides) == TC_OK)
            tc_problem_ids_name_as_written(ids.data(), ids.size(), &guides, set);
        tc_problemset_free(&guides);
    }
}

void TCRomajiTyping::idsAsWritten(const TCTypingContext &c, std::vector<uint64_t> &ids) const
{
    TCNameGuideIdsAsWritten(ids, c.problems, c.readings);
}

// Weak-spot weights of a romaji session: each exercise weighs by its kana
// (a weak letter is in nearly every exercise, a weak kana is not), its slow
// kana pairs and its own record, which its romaji sessions store under the exercise as written
// (older programs' records under its guide are named as written first, by
// nameAsWritten); an exercise left out of
// romaji practice is never drawn (weight 0). Without the guides (no memory)
// every typeable exercise weighs the same.
void TCRomajiTyping::weights(const TCTypingContext &c, const tc_weak_report &report,
                             const tc_weak_kana_report &kanaReport, const tc_speed_report &,
                             const tc_speed_kana_report &speedKana, std::vector<double> &weights)
{
    tc_problemset guides{};
    if (tc_romaji_guide_set(c.problems, c.readings, c.romajiStyle, &guides) == TC_OK) {
        for (size_t i = 0; i < guides.count && i < weights.size(); i++) {
            size_t n = 0;
            const uint32_t *typed = tc_romaji_kana_of(&c.problems->items[i], c.readings, &n);
            weights[i] = guides.items[i].cp_count == 0
                             ? 0
                             : tc_speed_kana_weight(&kanaReport, &report, &speedKana, typed, n,
                                                    c.problems->items[i].id);
        }
    } else {
        for (size_t i = 0; i < weights.size(); i++) {
            size_t len = 0;
            weights[i] = tc_romaji_kana_of(&c.problems->items[i], c.readings, &len) ? 1.0 : 0.0;
        }
    }
    tc_problemset_free(&guides);
}

QStringList TCRomajiTyping::weakNames(const tc_weak_report &report,
                                      const tc_weak_kana_report &kanaReport, int most) const
{
    const QStringList kana = TCWeakKanaNames(kanaReport, most);
    return kana.isEmpty() ? TCTypingMode::weakNames(report, kanaReport, most) : kana;
}
