// TCTextTyping: committed text judged as it is (ASCII sets, and Japanese
// through the input method); with the input method, the romaji guide of the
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
//  1. `open` holds exactly while a composition is in progress in the
//     running session; its problem_seq is the exercise that was current
//     when it began.
//  2. Every record's miss_event, when not -1, is an event of the session
//     that is a miss.
#include "tc_text_typing.h"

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

// Printable ASCII only: what keys give with the input method off.
bool is_plain_ascii(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Full-width ASCII: what a learner types with the input method on.
bool has_full_width_ascii(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x80 && tc_text_fold(c) < 0x80)
            return true;
    }
    return false;
}

// The key that changed a composition from `before` to `now` (one key
// press, nothing deleted), when the composition shows it: the letter or
// mark added at its end, or the key that completed the kana that replaced
// its trailing letters ("ch" + i = ち, "n" + k = "んk"); Space when it
// now holds converted text; 0 when it cannot be told.
uint32_t composed_key(const std::vector<uint32_t> &before, const std::vector<uint32_t> &now)
{
    const auto fold = [](uint32_t cp) {
        const uint32_t f = tc_text_fold(cp);
        return f >= 'A' && f <= 'Z' ? f - 'A' + 'a' : f;
    };
    size_t p = 0;
    while (p < before.size() && p < now.size() && fold(before[p]) == fold(now[p]))
        p++;
    if (p == now.size())
        return 0;
    if (!tc_romaji_typeable(now.data(), now.size()))
        return ' '; // a conversion (or another candidate)
    const uint32_t last = fold(now.back());
    if (last < 0x80)
        return last; // a letter or mark at the end (also "n" + k = "んk")
    // Kana at the end: the key that made the letters before them a
    // spelling of them.
    std::vector<uint32_t> letters;
    for (size_t i = p; i < before.size(); i++) {
        if (fold(before[i]) >= 0x80)
            return 0;
        letters.push_back(fold(before[i]));
    }
    for (uint32_t key : U"abcdefghijklmnopqrstuvwxyz-,.[]/~") {
        if (key == 0)
            break;
        tc_romaji *m = nullptr;
        if (tc_romaji_new(now.data() + p, now.size() - p, TC_ROMAJI_HEPBURN, &m) != TC_OK)
            return 0;
        bool ok = true;
        for (uint32_t l : letters)
            ok = ok && tc_romaji_key(m, l) == TC_ROMAJI_KEY_TYPED;
        ok = ok && tc_romaji_key(m, key) == TC_ROMAJI_KEY_TYPED && tc_romaji_complete(m);
        tc_romaji_free(m);
        if (ok)
            return key;
    }
    return 0;
}

QString text_of(const uint32_t *cps, size_t n)
{
    return n ? QString::fromUcs4(reinterpret_cast<const char32_t *>(cps), qsizetype(n)) : QString();
}

} // namespace

bool TCTextTyping::isComposeGuided(const TCTypingContext &c) const
{
    return !c.asciiProblems && !reading.empty();
}

// A new exercise: the session judges its text; what is typed for it, when
// it is kana or has a reading, guides the composition.
bool TCTextTyping::setProblem(const TCTypingContext &c)
{
    const tc_problem &p = c.problem();
    tc_session_set_problem(c.session, p.cps, p.cp_count);
    reading.clear();
    guideKnown = false;
    state = TC_COMPOSE_TYPING;
    nextKey = 0;
    if (c.asciiProblems)
        return true;
    size_t len = 0;
    const uint32_t *kana = tc_romaji_kana_of(&p, c.readings, &len);
    try {
        if (kana)
            reading.assign(kana, kana + len);
    } catch (const std::bad_alloc &) {
        reading.clear(); // no guide for this exercise
    }
    return true;
}

bool TCTextTyping::input(const TCTypingContext &c, const QString &text)
{
    // Plain letters with no composition where a Japanese character is
    // expected: the input method is off. They are not judged (every key
    // would be a miss); the status line says how to turn it on.
    imeOff = false;
    openKeys.clear(); // a commit: none of its keys can be taken back now
    if (!c.asciiProblems && !open && is_plain_ascii(text)) {
        const tc_problem &p = c.problem();
        const size_t k = tc_session_correct_prefix(c.session);
        size_t typed = 0;
        tc_session_typed(c.session, &typed);
        if (typed == k && k < p.cp_count && p.cps[k] >= 0x80) {
            imeOff = true;
            switchNotice = false;
            return false;
        }
    }
    const Commit composed = beforeCommit(c);
    const QByteArray bytes = text.toUtf8();
    const int st =
        tc_session_input_utf8(c.session, bytes.constData(), size_t(bytes.size()), TCNowMs());
    if (st == TC_ERR_STATE && tc_session_finished(c.session, TCNowMs()))
        return true;
    afterCommit(c, composed, text);
    return false;
}

void TCTextTyping::backspace(const TCTypingContext &c)
{
    tc_session_backspace(c.session, TCNowMs());
}

TCTypingMode::Composition TCTextTyping::compositionChanged(const TCTypingContext &c,
                                                           const QString &preedit)
{
    // Backspace and Escape take text off the end; a conversion replaces it.
    imeOff = false; // a composition: the input method is on
    const bool deletion = preedit.size() < composition.size() && composition.startsWith(preedit);
    const std::vector<uint32_t> now = cps_of(preedit);
    const std::vector<uint32_t> before = cps_of(composition);
    noteInputMode(before, now);
    noteComposedKey(before, now, deletion);
    composition = preedit;
    if (!open && !now.empty()) {
        open = true;
        counting = tc_composition{tc_session_problem_count(c.session) - 1, 0, 0, -1};
    }
    if (open) {
        if (deletion)
            counting.deletions++;
        else
            counting.keys++;
        if (now.empty())
            closeComposition(c, -1); // ended without a commit
    }
    if (now.empty())
        lastKana.clear();
    else if (is_kana(now))
        lastKana = preedit;

    if (!now.empty()) {
        const int st = tc_session_start_clock(c.session, TCNowMs());
        if (st == TC_OK)
            started = true;
        else if (st == TC_ERR_STATE && tc_session_finished(c.session, TCNowMs()))
            return Composition::SessionOver;
    }
    return Composition::Shown;
}

// One key press of a composition: kept in order; a Backspace takes the
// last key of the composition back (a slip corrected before the commit).
void TCTextTyping::noteComposedKey(const std::vector<uint32_t> &before,
                                   const std::vector<uint32_t> &now, bool deletion)
{
    try {
        if (deletion) {
            if (!openKeys.empty()) {
                countingBack.push_back(openKeys.back());
                openKeys.pop_back();
            }
        } else if (const uint32_t key = composed_key(before, now)) {
            countingKeys.push_back(key);
            openKeys.push_back(key);
        }
        if (now.empty())
            openKeys.clear();
    } catch (const std::bad_alloc &) {
        openKeys.clear(); // the heat map misses these keys
    }
}

void TCCountComposedKeys(const tc_keyboard *keyboard, const uint32_t *typed, size_t typedCount,
                         const uint32_t *takenBack, size_t takenBackCount,
                         std::vector<uint32_t> &tries, std::vector<uint32_t> &errors)
{
    const auto count = [keyboard](const uint32_t *keys, size_t n, std::vector<uint32_t> &into) {
        for (size_t i = 0; i < n; i++) {
            uint64_t key = 0;
            int shift = 0;
            if (tc_keyboard_lookup(keyboard, keys[i], &key, &shift) && key < into.size())
                into[key]++;
        }
    };
    count(typed, typedCount, tries);
    count(takenBack, takenBackCount, errors);
}

// Japanese: the keys of the compositions, red where one was taken back;
// read back from the history when the session was saved with them, else
// those the window saw.
TCSessionKeyCaptions TCTextTyping::sessionKeys(const TCTypingContext &c,
                                               std::vector<uint32_t> &tries,
                                               std::vector<uint32_t> &errors) const
{
    if (c.asciiProblems)
        return TCTypingMode::sessionKeys(c, tries, errors);
    const TCSessionKeyCaptions captions{TC_MSG_CAPTION_COMPOSED_TAKEN_BACK,
                                        TC_MSG_CAPTION_COMPOSED_NONE_BACK};
    tc_composed_keys stored{};
    if (c.history && c.savedSession > 0 &&
        tc_history_composed_keys(c.history, c.savedSession, &stored) == TC_OK && stored.known) {
        TCCountComposedKeys(c.keyboard, stored.typed, size_t(stored.typed_count), stored.taken_back,
                            size_t(stored.taken_back_count), tries, errors);
        tc_composed_keys_free(&stored);
        return captions;
    }
    tc_composed_keys_free(&stored);
    for (const TCCompositionKeys &k : keyRecords) {
        const std::vector<uint32_t> typed = cps_of(QString::fromStdString(k.typed));
        const std::vector<uint32_t> back = cps_of(QString::fromStdString(k.takenBack));
        TCCountComposedKeys(c.keyboard, typed.data(), typed.size(), back.data(), back.size(), tries,
                            errors);
    }
    return captions;
}

void TCTextTyping::finish(const TCTypingContext &c)
{
    closeComposition(c, -1); // one still in progress counts, with no commit
}

void TCTextTyping::closeComposition(const TCTypingContext &c, int64_t missEvent)
{
    if (!open)
        return;
    open = false;
    counting.miss_event = missEvent;
    // Its keys go beside it, as UTF-8; without memory for them no record
    // keeps keys (the history then has none for the session).
    TCCompositionKeys keys;
    const bool keysKept = keyRecords.size() == records.size();
    try {
        if (keysKept) {
            keys.typed = text_of(countingKeys.data(), countingKeys.size()).toStdString();
            keys.takenBack = text_of(countingBack.data(), countingBack.size()).toStdString();
        }
        records.push_back(counting);
    } catch (const std::bad_alloc &) {
        countingKeys.clear();
        countingBack.clear();
        return; // not counted: the session is still saved
    }
    countingKeys.clear();
    countingBack.clear();
    try {
        if (keysKept)
            keyRecords.push_back(std::move(keys));
    } catch (const std::bad_alloc &) {
        keyRecords.clear();
    }
    deletions += counting.deletions;
    if (missEvent >= 0)
        conversionMisses++;
    const char *text = tc_session_problem_utf8(c.session, counting.problem_seq, nullptr);
    QPair<uint32_t, uint32_t> &counts = (*c.reviewComposing)[QString::fromUtf8(text ? text : "")];
    counts.first += counting.keys;
    counts.second += counting.deletions;
}

TCTextTyping::Commit TCTextTyping::beforeCommit(const TCTypingContext &c) const
{
    Commit before;
    tc_session_events(c.session, &before.events);
    tc_stats st;
    before.misses = tc_session_stats(&st, c.session)->misses;
    const tc_problem &p = c.problem();
    const size_t k = tc_session_correct_prefix(c.session);
    size_t typed = 0;
    tc_session_typed(c.session, &typed);
    if (typed != k)
        return before;
    before.expected = k < p.cp_count ? p.cps[k] : 0;
    before.readingKnown =
        !reading.empty() && tc_compose_reading_at(p.cps, p.cp_count, reading.data(), reading.size(),
                                                  k, &before.readingAt);
    return before;
}

void TCTextTyping::afterCommit(const TCTypingContext &c, const Commit &before, const QString &text)
{
    int64_t missEvent = -1;
    if (open && before.readingKnown) {
        const std::vector<uint32_t> kana = cps_of(lastKana);
        missEvent =
            tc_compose_conversion_miss(c.session, before.events, before.misses, reading.data(),
                                       reading.size(), before.readingAt, kana.data(), kana.size());
    }
    closeComposition(c, missEvent);
    lastKana.clear();
    // ASCII was expected, full-width letters came: the input method is on.
    switchNotice = before.expected != 0 && before.expected < 0x80 && has_full_width_ascii(text);
}

// Which input mode the input method is in, from what its compositions
// show: in romaji input a letter shows before the kana it spells (only the
// vowels come at once); in kana input one key adds one kana with no letter
// before it. A letter in a composition means romaji input; one kana of a
// row with a consonant added to kana means kana input. Kept from one
// composition to the next.
void TCTextTyping::noteInputMode(const std::vector<uint32_t> &before,
                                 const std::vector<uint32_t> &now)
{
    const auto latin = [](uint32_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xFF21 && c <= 0xFF5A);
    };
    if (std::any_of(now.begin(), now.end(), latin)) {
        kanaInput = false;
        return;
    }
    static const std::u32string atOnce = U"あいうえおアイウエオー";
    if (!before.empty() && now.size() == before.size() + 1 && is_kana(before) && is_kana(now) &&
        std::equal(before.begin(), before.end(), now.begin()) &&
        atOnce.find(char32_t(now.back())) == std::u32string::npos)
        kanaInput = true;
}

// The guide of kana input: the key caps of the reading, typed as far as
// the caps of what is committed and composed agree with them. False when
// the reading or the composition cannot be told as kana keys.
bool TCTextTyping::kanaGuide(const std::vector<uint32_t> &input, bool converting, TCGuideLine *line)
{
    tc_kana *whole = nullptr, *typed = nullptr;
    if (tc_kana_new(reading.data(), reading.size(), &whole) != TC_OK)
        return false;
    size_t wn = 0, tn = 0, gn = 0;
    const uint32_t *caps = tc_kana_caps(whole, &wn);
    const uint32_t *guide = tc_kana_guide(whole, &gn);
    const uint32_t *done = nullptr;
    if (!input.empty() && tc_kana_new(input.data(), input.size(), &typed) == TC_OK)
        done = tc_kana_caps(typed, &tn);
    else if (!input.empty()) {
        tc_kana_free(whole);
        return false;
    }
    size_t agree = 0;
    while (agree < tn && agree < wn && caps[agree] == done[agree])
        agree++;
    *line = {text_of(guide, gn), int(agree), agree < tn};
    state = converting    ? TC_COMPOSE_CONVERTED
            : agree < tn  ? TC_COMPOSE_WRONG
            : agree == wn ? TC_COMPOSE_WHOLE
                          : TC_COMPOSE_TYPING;
    nextCap = state == TC_COMPOSE_TYPING ? caps[agree] : 0;
    nextKey = nextCap;
    tc_kana_free(typed);
    tc_kana_free(whole);
    return true;
}

TCGuideLine TCTextTyping::guideLine(const TCTypingContext &c)
{
    return isComposeGuided(c) ? composeGuide(c) : TCGuideLine{};
}

TCGuideLine TCTextTyping::composeGuide(const TCTypingContext &c)
{
    guideKnown = false;
    state = TC_COMPOSE_TYPING;
    nextKey = 0;
    const tc_problem &p = c.problem();
    const size_t k = tc_session_correct_prefix(c.session);
    size_t typed = 0, at = 0;
    tc_session_typed(c.session, &typed);
    if (typed != k ||
        !tc_compose_reading_at(p.cps, p.cp_count, reading.data(), reading.size(), k, &at))
        return TCGuideLine{};
    // While candidates are shown, the guide stays where the kana were.
    const std::vector<uint32_t> shown = cps_of(composition);
    const bool converting = !shown.empty() && !is_kana(shown);
    std::vector<uint32_t> input(reading.begin(), reading.begin() + qsizetype(at));
    const std::vector<uint32_t> kana = converting ? cps_of(lastKana) : shown;
    input.insert(input.end(), kana.begin(), kana.end());

    // Kana input on the JIS keyboard: the guide names the kana keys.
    nextCap = 0;
    TCGuideLine kanaLine;
    if (kanaInput && c.keyboard == tc_keyboard_get(TC_LAYOUT_JIS) &&
        kanaGuide(input, converting, &kanaLine)) {
        kanaLine.miss = kanaLine.miss || c.lastWasMiss;
        guideKnown = true;
        return kanaLine;
    }

    tc_romaji *m = nullptr;
    tc_compose guide{};
    if (tc_compose_guide(reading.data(), reading.size(), input.data(), input.size(), c.romajiStyle,
                         &m, &guide) != TC_OK)
        return TCGuideLine{};
    size_t len = 0;
    const uint32_t *letters = tc_romaji_guide(m, &len);
    const TCGuideLine line{text_of(letters, len), int(tc_romaji_typed(m)),
                           c.lastWasMiss || guide.state == TC_COMPOSE_WRONG};
    tc_romaji_free(m);
    guideKnown = true;
    state = converting ? TC_COMPOSE_CONVERTED : guide.state;
    nextKey = converting ? 0 : guide.next_key;
    return line;
}

// Romaji letters have keys; kana composed through the input method have
// them while the reading of the rest is known.
void TCTextTyping::showKeyboardGuide(const TCTypingContext &c, TCKeyboardView &view)
{
    if (isComposeGuided(c)) {
        size_t typed = 0;
        tc_session_typed(c.session, &typed);
        if (typed > tc_session_correct_prefix(c.session)) {
            view.showGuideForChar(0);
            view.setCaption(TCStr(TC_MSG_CAPTION_DELETE_ERROR));
            return;
        }
        if (composeKeyboardGuide(c, view))
            return;
    }
    if (!c.asciiProblems) {
        view.showGuideForChar(0);
        view.setCaption(TCStr(TC_MSG_CAPTION_NO_NEXT_KEY));
        return;
    }
    showExpectedKey(c, view);
}

// The keyboard for a guided composition: the next key, or the caption that
// says what to do instead. False when the rest's reading cannot be told.
bool TCTextTyping::composeKeyboardGuide(const TCTypingContext &c, TCKeyboardView &view) const
{
    if (!guideKnown)
        return false;
    if (state == TC_COMPOSE_TYPING && nextCap != 0) {
        uint64_t key = 0;
        int shift = 0;
        if (tc_kana_key(nextCap, &key, nullptr, &shift))
            view.showGuideForKey(
                key, shift != 0,
                QString::fromUcs4(reinterpret_cast<const char32_t *>(&nextCap), 1));
        else
            view.showGuideForChar(0);
        return true;
    }
    if (state == TC_COMPOSE_TYPING) {
        view.showGuideForChar(nextKey);
        return true;
    }
    view.showGuideForChar(0);
    unsigned caption = TC_MSG_IME_WRONG_IN_COMPOSITION;
    // The key the caption asks for is lit.
    if (state == TC_COMPOSE_CONVERTED) {
        caption = TC_MSG_IME_CONVERTING;
        view.showGuideForKey(view.keyLabelled("Enter"));
    } else if (state == TC_COMPOSE_WHOLE) {
        // Committing the kana as they are is right only when the rest is
        // exactly those kana; kanji and katakana are converted first.
        const tc_problem &p = c.problem();
        const size_t k = std::min(tc_session_correct_prefix(c.session), p.cp_count);
        const bool asTyped = composition == text_of(p.cps + k, p.cp_count - k);
        caption = asTyped ? TC_MSG_IME_COMMIT_WITH_ENTER : TC_MSG_IME_CONVERT_WITH_SPACE;
        view.showGuideForKey(view.keyLabelled(asTyped ? "Enter" : "Space"));
    }
    view.setCaption(TCStr(caption));
    return true;
}

QString TCTextTyping::statusNotice(const TCTypingContext &c) const
{
    if (imeOff)
        return TCStr(c.keyboard == tc_keyboard_get(0) ? TC_MSG_IME_OFF_SWITCH_JIS
                                                      : TC_MSG_IME_OFF_SWITCH_US);
    if (!switchNotice)
        return QString();
    return TCStr(c.keyboard == tc_keyboard_get(0) ? TC_MSG_IME_ON_SWITCH_JIS
                                                  : TC_MSG_IME_ON_SWITCH_US);
}

QString TCTextTyping::resultLine() const
{
    if (records.empty())
        return QString();
    return TCSF(TC_MSG_RESULT_COMPOSING, conversionMisses);
}
