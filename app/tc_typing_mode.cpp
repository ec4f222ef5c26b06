// TCTypingMode: what every way of typing does alike unless it says
// otherwise, and the choice of the way of typing at Start.
#include "tc_typing_mode.h"

#include "tc_kana_typing.h"
#include "tc_keyboard_view.h"
#include "tc_romaji_typing.h"
#include "tc_text_typing.h"
#include "tc_toolkit.h"

// Picks the object that handles one way of typing and supplies the behaviour its subclasses
// inherit when they do not override it. The defaults keep no state of their own: they read the
// session, exercises and keyboard through the context passed to each call, and write results into
// the caller's vectors. Before typing, the order of exercises is settled; during it, the marks and
// the next key follow the session's correct prefix; afterwards, the judged events become counts
// per key. Two free functions serve modes that type through readings or report weak kana.
std::unique_ptr<TCTypingMode> TCMakeTypingMode(TCJapaneseInput input, bool asciiSet)
{
    // An ASCII set fails both tests whatever the setting, so Romaji with asciiSet true ends at the
    // text mode below.
    if (input == TCJapaneseInput::Romaji && !asciiSet)
        return std::make_unique<TCRomajiTyping>();
    if (input == TCJapaneseInput::Kana && !asciiSet)
        return std::make_unique<TCKanaTyping>();
    return std::make_unique<TCTextTyping>();
}

bool TCTypingMode::typeableOrder(const TCTypingContext &c, std::vector<uint64_t> &order,
                                 QString *message)
{
    // The default leaves nothing out: three exercises give the order 0, 1, 2.
    order.resize(c.problems->count);
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    message->clear();
    return true;
}

TCMarkedText TCTypingMode::marked(const TCTypingContext &c, size_t k) const
{
    const tc_problem &p = c.problem();
    // The result points into the exercise's own code points, so it must not outlive the problem
    // set. With k = 2 the cursor spans 2 to 3, one code point.
    return {p.cps, p.cp_count, k, k + 1};
}

void TCTypingMode::showKeyboardGuide(const TCTypingContext &c, TCKeyboardView &view)
{
    showExpectedKey(c, view);
}

void TCTypingMode::showExpectedKey(const TCTypingContext &c, TCKeyboardView &view)
{
    size_t len = 0;
    tc_session_typed(c.session, &len);
    const size_t prefix = tc_session_correct_prefix(c.session);
    // Typed text longer than the correct prefix holds an error: 5 typed with 3 correct points to
    // Backspace, and no next character is shown until the error is gone.
    if (len > prefix) {
        view.showGuideForChar(0);
        view.showGuideForKey(view.keyLabelled("BS"));
        view.setCaption(TCStr(TC_MSG_CAPTION_DELETE_ERROR));
        return;
    }
    size_t expectedLen = 0;
    const uint32_t *expected = tc_session_expected(c.session, &expectedLen);
    // Once the prefix reaches the end of the expected text, 0 is passed instead of reading past
    // the array.
    view.showGuideForChar(prefix < expectedLen ? expected[prefix] : 0);
}

const std::vector<tc_composition> &TCTypingMode::compositions() const
{
    // Static because a reference is returned; all modes without compositions share this empty
    // vector.
    static const std::vector<tc_composition> none;
    return none;
}

const std::vector<TCCompositionKeys> &TCTypingMode::compositionKeys() const
{
    static const std::vector<TCCompositionKeys> none;
    return none;
}

void TCTypingMode::weights(const TCTypingContext &c, const tc_weak_report &report,
                           const tc_weak_kana_report &, const tc_speed_report &speed,
                           const tc_speed_kana_report &, std::vector<double> &weights)
{
    // Writes through a bare pointer, so the caller must have sized the vector to one weight per
    // exercise.
    tc_speed_weights(&report, &speed, c.problems, weights.data());
}

// Highest error rate first, the lower code point (earlier entry) on equal
// rates.
QStringList TCTypingMode::weakNames(const tc_weak_report &report, const tc_weak_kana_report &,
                                    int most) const
{
    QStringList names;
    std::vector<bool> taken(report.char_count, false);
    // Each pass picks one entry. Rates 10, 20, 20 come out as entries 1, 2, 0, since only a
    // strictly higher rate replaces the current best.
    while (names.size() < most) {
        int64_t best = -1;
        double bestRate = 0;
        for (uint64_t i = 0; i < report.char_count; i++) {
            const tc_weak_char &c = report.chars[i];
            const int level = tc_weak_level_of(c.attempts, c.misses);
            if (taken[i] || (level != TC_LEVEL_PRACTICE && level != TC_LEVEL_WEAK))
                continue;
            const double rate = tc_weak_rate(c.attempts, c.misses);
            if (best < 0 || rate > bestRate) {
                best = int64_t(i);
                bestRate = rate;
            }
        }
        // No entry left qualifies, so the list may be shorter than asked for.
        if (best < 0)
            break;
        taken[size_t(best)] = true;
        const uint32_t ch = report.chars[best].ch;
        if (ch == 0x20) {
            names << TCStr(TC_MSG_SPACE);
        } else {
            char bytes[4];
            const size_t n = tc_utf8_encode(ch, bytes);
            names << QString::fromUtf8(bytes, qsizetype(n));
        }
    }
    return names;
}

TCSessionKeyCaptions TCTypingMode::sessionKeys(const TCTypingContext &c,
                                               std::vector<uint32_t> &tries,
                                               std::vector<uint32_t> &errors) const
{
    size_t count = 0;
    const tc_event *events = tc_session_events(c.session, &count);
    std::vector<uint8_t> judged(count, 0);
    tc_events_judged(events, count, tc_session_mode(c.session), judged.data());
    for (size_t i = 0; i < count; i++) {
        const tc_event &e = events[i];
        if (!judged[i] || e.expected == 0)
            continue;
        uint64_t key = 0;
        // Characters without a key on this layout are skipped. The bound covers both vectors only
        // while errors is as long as tries.
        if (!keyOf(c, e.expected, &key) || key >= tries.size())
            continue;
        // Adds to what the vectors hold, so they must start at zero.
        tries[key]++;
        if (!e.correct)
            errors[key]++;
    }
    return {};
}

QStringList TCWeakKanaNames(const tc_weak_kana_report &kana, int most)
{
    std::vector<const tc_weak_kana *> weak;
    for (uint64_t i = 0; i < kana.count; i++) {
        const tc_weak_kana &k = kana.kana[i];
        const int level = tc_weak_level_of(k.attempts, k.misses);
        if (level == TC_LEVEL_PRACTICE || level == TC_LEVEL_WEAK)
            weak.push_back(&k);
    }
    // A stable sort keeps the report's order among kana with equal rates.
    std::stable_sort(weak.begin(), weak.end(), [](const tc_weak_kana *a, const tc_weak_kana *b) {
        return tc_weak_rate(a->attempts, a->misses) > tc_weak_rate(b->attempts, b->misses);
    });
    QStringList names;
    for (const tc_weak_kana *k : weak) {
        if (names.size() >= most)
            break;
        // A zero second code point marks a kana written with just one.
        names << QString::fromUcs4(reinterpret_cast<const char32_t *>(k->kana),
                                   k->kana[1] != 0 ? 2 : 1);
    }
    return names;
}

bool TCTypingMode::keyOf(const TCTypingContext &c, uint32_t cp, uint64_t *key) const
{
    int shift = 0;
    // Shift is dropped, so both characters of a key count towards that same key.
    return tc_keyboard_lookup(c.keyboard, cp, key, &shift) != 0;
}

bool TCTypeableThroughReadings(const TCTypingContext &c,
                               const uint32_t *(*textOf)(const tc_problem *,
                                                         const tc_romaji_readings *, size_t *),
                               unsigned noneMessage, unsigned leftOutMessage,
                               std::vector<uint64_t> &order, QString *message)
{
    order.clear();
    for (size_t i = 0; i < c.problems->count; i++) {
        size_t len = 0;
        // Only the returned pointer decides; the length is ignored.
        if (textOf(&c.problems->items[i], c.readings, &len))
            order.push_back(i);
    }
    if (order.empty()) {
        *message = TCStr(noneMessage);
        return false;
    }
    // With 6 exercises of which 2 have no text, order holds 4 indices and the message reports 2.
    const size_t leftOut = c.problems->count - order.size();
    *message = leftOut ? TCSF(leftOutMessage, unsigned(leftOut)) : QString();
    return true;
}
