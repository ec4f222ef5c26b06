// TCKanaTyping: Japanese exercises typed as kana keys (JIS kana input) with
// the input method off.
//
// It applies when the learner chose kana keys (setting "japanese_input" =
// "kana") and the set is not ASCII-only. What is typed for an exercise is
// its own text when it is kana, else its reading (NAME.readings.tsv); an
// exercise with neither is left out. Each key is judged by its position:
// the key code the platform gives (the X key code), so a desktop with a US
// layout still types the kana printed on a JIS keyboard; without a key code
// the character the key typed is read as a JIS key. The session judges the
// exercise's key caps (tc_kana), so the events, statistics, heat map and
// weak spots work on the kana keys; it is stored with the input method
// "kana", each exercise as written with the kana typed for it and the caps
// taken (tc_session_set_problem_written).
//
// Invariant: `matcher` is non-null exactly while the session has a current
// exercise, and its caps are that exercise's expected text in the session.
#include "tc_kana_typing.h"

#include "tc_keyboard_view.h"
#include "tc_toolkit.h"

namespace
{

QString from_cps(const uint32_t *cps, size_t n)
{
    return n ? QString::fromUcs4(reinterpret_cast<const char32_t *>(cps), qsizetype(n)) : QString();
}

} // namespace

void TCNameCapsAsWritten(tc_weak_report &report, const tc_problemset *set,
                         const tc_romaji_readings *readings)
{
    tc_problemset caps{};
    if (set && report.problem_count > 0 && tc_kana_caps_set(set, readings, &caps) == TC_OK)
        tc_weak_report_name_as_written(&report, &caps, set);
    tc_problemset_free(&caps);
}

TCKanaTyping::~TCKanaTyping()
{
    tc_kana_free(matcher);
}

bool TCKanaTyping::keyOf(const TCTypingContext &, uint32_t cp, uint64_t *key) const
{
    return tc_kana_key(cp, key, nullptr, nullptr) != 0;
}

bool TCKanaTyping::typeableOrder(const TCTypingContext &c, std::vector<uint64_t> &order,
                                 QString *message)
{
    return TCTypeableThroughReadings(c, tc_kana_text_of, TC_MSG_KANA_NOTHING_TYPEABLE,
                                     TC_MSG_KANA_LEFT_OUT, order, message);
}

bool TCKanaTyping::setProblem(const TCTypingContext &c)
{
    tc_kana_free(matcher);
    matcher = nullptr;
    size_t len = 0;
    const uint32_t *cps = tc_kana_text_of(&c.problem(), c.readings, &len);
    if (!cps)
        return false;
    kana.assign(cps, cps + len);
    // The session judges the caps; the history names the exercise as
    // written, with the kana typed for it.
    const QByteArray reading = from_cps(cps, len).toUtf8();
    if (tc_kana_new(kana.data(), kana.size(), &matcher) != TC_OK ||
        tc_kana_session_start(matcher, c.session) != TC_OK ||
        tc_session_set_problem_written(c.session, c.problem().id, c.problem().text,
                                       reading.constData()) != TC_OK) {
        tc_kana_free(matcher);
        matcher = nullptr;
        return false;
    }
    return true;
}

// The key's kana by its code; without one, each character typed read as a
// JIS key. Judged as the session judges typed text: up to a completing key,
// in stop-on-error mode up to a miss. A key with no kana (space, a digit
// pad key) is not judged.
bool TCKanaTyping::input(const TCTypingContext &c, const QString &text)
{
    imeRefused = false;
    std::vector<uint32_t> keys;
    const uint32_t byCode =
        c.keyKnown && c.keyCode != 0 ? tc_kana_of_keycode(unsigned(c.keyCode), c.keyShift) : 0;
    if (byCode != 0) {
        keys.push_back(byCode);
    } else if (!c.keyKnown || c.keyCode == 0) {
        for (const char32_t ch : text.toUcs4()) {
            if (const uint32_t k = tc_kana_of_jis_char(ch))
                keys.push_back(k);
        }
    }
    for (const uint32_t key : keys) {
        tc_stats step;
        tc_session_stats(&step, c.session);
        const int st = tc_kana_session_input(matcher, c.session, key, TCNowMs());
        if (st == TC_ERR_STATE && tc_session_finished(c.session, TCNowMs()))
            return true;
        if (st != TC_OK || tc_session_problem_done(c.session))
            break;
        tc_stats after;
        tc_session_stats(&after, c.session);
        if (tc_session_mode(c.session) == 0 && after.misses > step.misses)
            break;
    }
    return false;
}

void TCKanaTyping::backspace(const TCTypingContext &c)
{
    tc_session_backspace(c.session, TCNowMs());
}

bool TCKanaTyping::refuseComposition()
{
    imeRefused = true;
    return true;
}

QString TCKanaTyping::statusNotice(const TCTypingContext &) const
{
    return imeRefused ? TCStr(TC_MSG_ROMAJI_SWITCH_IME_OFF) : QString();
}

// What is typed for the exercise, with the kana of the next key as the
// cursor (が for both か and ゛).
TCMarkedText TCKanaTyping::marked(const TCTypingContext &c, size_t k) const
{
    if (!matcher)
        return TCTypingMode::marked(c, k);
    TCMarkedText m{kana.data(), kana.size(), k, k + 1};
    if (tc_kana_span(matcher, k, &m.begin, &m.end) != TC_OK)
        m.begin = m.end = m.count;
    return m;
}

// The key caps in the exercise's script, the typed ones grey.
TCGuideLine TCKanaTyping::guideLine(const TCTypingContext &c)
{
    size_t len = 0;
    const uint32_t *guide = tc_kana_guide(matcher, &len);
    return {from_cps(guide, len), int(tc_session_correct_prefix(c.session)), c.lastWasMiss};
}

// The next key on the JIS keyboard, with Shift for a shifted kana, named by
// its kana.
void TCKanaTyping::showKeyboardGuide(const TCTypingContext &c, TCKeyboardView &view)
{
    size_t typed = 0;
    tc_session_typed(c.session, &typed);
    const size_t prefix = tc_session_correct_prefix(c.session);
    if (typed > prefix) {
        view.showGuideForChar(0);
        view.setCaption(TCStr(TC_MSG_CAPTION_DELETE_ERROR));
        return;
    }
    size_t len = 0;
    const uint32_t *guide = tc_kana_guide(matcher, &len);
    uint64_t key = TCKeyboardView::NoKey;
    int shift = 0;
    if (prefix >= len || !tc_kana_key(guide[prefix], &key, nullptr, &shift)) {
        view.showGuideForChar(0);
        return;
    }
    view.showGuideForKey(key, shift != 0, from_cps(guide + prefix, 1));
}

// Weak-spot weights by the kana of each exercise (both keys of が count on
// が), its slow kana pairs and its own record, which kana sessions store
// under the exercise as written (older programs' records under its caps are
// named as written first, by nameAsWritten); an exercise left out of kana
// practice is never drawn (weight 0).
void TCKanaTyping::weights(const TCTypingContext &c, const tc_weak_report &report,
                           const tc_weak_kana_report &kana, const tc_speed_report &,
                           const tc_speed_kana_report &speedKana, std::vector<double> &weights)
{
    for (size_t i = 0; i < weights.size(); i++) {
        size_t len = 0;
        const uint32_t *typed = tc_kana_text_of(&c.problems->items[i], c.readings, &len);
        weights[i] = typed ? tc_speed_kana_weight(&kana, &report, &speedKana, typed, len,
                                                  c.problems->items[i].id)
                           : 0;
    }
}

void TCKanaTyping::nameAsWritten(const TCTypingContext &c, tc_weak_report &report) const
{
    TCNameCapsAsWritten(report, c.problems, c.readings);
}

QStringList TCKanaTyping::weakNames(const tc_weak_report &report,
                                    const tc_weak_kana_report &kanaReport, int most) const
{
    const QStringList kana = TCWeakKanaNames(kanaReport, most);
    return kana.isEmpty() ? TCTypingMode::weakNames(report, kanaReport, most) : kana;
}
