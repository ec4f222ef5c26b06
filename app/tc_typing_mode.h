// TCTypingMode: one way of typing a practice session, chosen once at Start.
//
// The session flow (TCController) draws the exercises, runs the clock, ends
// and saves the session; everything that depends on how the learner types
// is asked of the mode: which exercises can be typed, what the session
// judges for an exercise, what a key or a committed text does, Backspace,
// the marks on the exercise line, the guide line, the keyboard's next key,
// the speed's unit, the input method stored with the session, the
// weak-spot weights and the status line's notice about the input method.
//
// The ways of typing: TCTextTyping (committed text, ASCII sets and Japanese
// through the input method, tc_text_typing.cpp), TCRomajiTyping (romaji
// keystrokes with the input method off, tc_romaji_typing.cpp) and
// TCKanaTyping (kana keys by position, tc_kana_typing.cpp). A new way of
// typing is a subclass, a case in TCMakeTypingMode, its value of
// TCJapaneseInput (stored by TCPracticeSettings) and its menu item.
#ifndef TC_TYPING_MODE_H
#define TC_TYPING_MODE_H

#include "tappora.h"
#include "tc_guide_line_view.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCKeyboardView;

// Keys and deletions while composing, per exercise text, for the review of
// the last session (kept by the controller across the session's end).
using TCComposingCounts = QHash<QString, QPair<uint32_t, uint32_t>>;

// How exercises that are not ASCII-only are typed (setting
// "japanese_input": "ime", "romaji" or "kana"): through the platform's input
// method, its committed text judged; as romaji, each key judged with the
// input method off; or as kana keys (JIS kana input), each key judged by its
// position with the input method off. ASCII-only sets are typed the same
// way under all three.
enum class TCJapaneseInput { InputMethod, Romaji, Kana };

// The spelling the romaji guide shows (setting "romaji_style": "hepburn" or
// "kunrei"); every accepted spelling is judged correct under both.
enum class TCRomajiStyle { Hepburn, Kunrei };

// What a mode reads of the running session; the controller owns all of it
// and hands a fresh one to every call.
struct TCTypingContext {
    tc_session *session = nullptr;
    const tc_problemset *problems = nullptr;
    uint64_t current = 0; // the exercise being typed
    const tc_romaji_readings *readings = nullptr;
    bool asciiProblems = false;
    int romajiStyle = TC_ROMAJI_HEPBURN;
    bool lastWasMiss = false;
    const tc_keyboard *keyboard = nullptr;
    TCComposingCounts *reviewComposing = nullptr;
    // The key that typed the text being judged, when a key did: its
    // platform key code (0 when none is given) and Shift.
    bool keyKnown = false;
    uint32_t keyCode = 0;
    bool keyShift = false;
    // The history and the id the finished session was saved under (0: not
    // saved), for what is read back from it.
    tc_history *history = nullptr;
    int64_t savedSession = 0;

    const tc_problem &problem() const { return problems->items[current]; }
};

// The captions of the heat map after a session: with errors, without.
struct TCSessionKeyCaptions {
    unsigned errors = TC_MSG_CAPTION_SESSION_ERRORS;
    unsigned none = TC_MSG_CAPTION_SESSION_NO_ERRORS;
};

// The keys one composition of the input method took, as UTF-8 with one
// character a key (what the history stores, tc_composition_keys): every key
// in order, and those Backspace took back before the commit.
struct TCCompositionKeys {
    std::string typed, takenBack;
};

// The code points the exercise line marks and the span of the cursor in
// them.
struct TCMarkedText {
    const uint32_t *cps = nullptr;
    size_t count = 0, begin = 0, end = 0;
};

// The kana of `kana` that need practice or are weak, highest error rate
// first (then the kana's order), at most `most`: what weak-spot practice
// names for romaji and kana keys.
QStringList TCWeakKanaNames(const tc_weak_kana_report &kana, int most);

class TCTypingMode
{
  public:
    virtual ~TCTypingMode() = default;

    // The input method stored with the session ("romaji", or "" for text).
    virtual const char *inputMethodName() const = 0;
    // Speeds are keys per minute (not characters): the speed label, the
    // best and last lines, the result's count and the goal of keys. By
    // default the unit of the stored input (tc_input_unit).
    virtual bool countsKeys() const { return tc_input_unit(inputMethodName()) == TC_UNIT_KEYS; }
    // The typing box takes keys only (the input method off).
    virtual bool keysOnly() const { return false; }
    // What is typed is letters, shown in the monospaced font.
    virtual bool typesLetters(const TCTypingContext &c) const { return c.asciiProblems; }
    // The reading is shown under an exercise typed through it.
    virtual bool showsReading() const { return false; }
    // The guide line under the exercise is shown.
    virtual bool showsGuideLine() const = 0;
    // The heat map of the session's keys can be drawn after the session.
    virtual bool hasKeyHeatMap(const TCTypingContext &c) const { return c.asciiProblems; }
    // That heat map: tries and errors per key index of `c.keyboard` (both
    // sized to its keys), and what its captions say. By default the keys
    // of the judged events' expected characters (one slip, one miss).
    virtual TCSessionKeyCaptions sessionKeys(const TCTypingContext &c, std::vector<uint32_t> &tries,
                                             std::vector<uint32_t> &errors) const;
    // Exercises that cannot be typed weigh 0 in weak-spot practice and
    // are never drawn.
    virtual bool leavesExercisesOut() const { return false; }
    // Keys are judged by their key codes: a key that types no character
    // on the desktop's layout is judged too.
    virtual bool usesKeyCodes() const { return false; }
    // The keyboard shows the JIS layout with each key's kana legends.
    virtual bool showsKanaLegends() const { return false; }
    // The key of layout `c.keyboard` typing the session's character `cp`,
    // for the heat map; false when none.
    virtual bool keyOf(const TCTypingContext &c, uint32_t cp, uint64_t *key) const;

    // The exercises that can be typed, in set order. False (with the
    // refusal in `message`) when there is none; otherwise `message` says
    // how many were left out, or is empty.
    virtual bool typeableOrder(const TCTypingContext &c, std::vector<uint64_t> &order,
                               QString *message);
    // Makes exercise `c.current` the session's; false when it cannot.
    virtual bool setProblem(const TCTypingContext &c) = 0;
    // Judges typed text; true when the session turned out to be over
    // (time up), which the controller then ends.
    virtual bool input(const TCTypingContext &c, const QString &text) = 0;
    virtual void backspace(const TCTypingContext &c) = 0;
    // The typing box refused a composition (keys-only mode); true when the
    // status line changed.
    virtual bool refuseComposition() { return false; }

    // What a composition change did.
    enum class Composition { Ignored, Shown, SessionOver };
    virtual Composition compositionChanged(const TCTypingContext &, const QString &)
    {
        return Composition::Ignored;
    }
    // The session ends: a composition still in progress counts.
    virtual void finish(const TCTypingContext &) {}

    // The exercise line's marks for correct prefix `k` of the session.
    virtual TCMarkedText marked(const TCTypingContext &c, size_t k) const;
    // The guide line now.
    virtual TCGuideLine guideLine(const TCTypingContext &c) = 0;
    // The keyboard's next key or its caption.
    virtual void showKeyboardGuide(const TCTypingContext &c, TCKeyboardView &view);

    // The status line's notice in place of the time, or empty.
    virtual QString statusNotice(const TCTypingContext &) const { return QString(); }
    // The notice offers to practise as romaji keys instead (the input
    // method is off).
    virtual bool offersRomajiKeys() const { return false; }
    // Something typed (not only judged) started the clock.
    virtual bool clockStarted() const { return false; }
    // Lines added to the result, or empty.
    virtual QString resultLine() const { return QString(); }
    // Corrections the session's counters do not hold (deletions inside the
    // input method's compositions), added to the result's one count.
    virtual uint32_t uncountedCorrections() const { return 0; }
    // The compositions the session stores, and the keys of each (one per
    // composition, or none).
    virtual const std::vector<tc_composition> &compositions() const;
    virtual const std::vector<TCCompositionKeys> &compositionKeys() const;

    // The weak-spot analysis' input: sessions of this way of typing.
    virtual const char *weakInput(const TCTypingContext &c) const
    {
        return c.asciiProblems ? nullptr : inputMethodName();
    }
    // Names the records of `report` as the category's exercises are
    // written where older sessions of this way of typing stored something
    // else (romaji: the guide spelling); by default nothing to do.
    virtual void nameAsWritten(const TCTypingContext &, tc_weak_report &) const {}
    // The same for the exercise ids of a stored session (the best raced).
    virtual void idsAsWritten(const TCTypingContext &, std::vector<uint64_t> &) const {}
    // Weak-spot weights of the set, one per exercise; `kana` and
    // `speedKana` hold the romaji and kana-key sessions' kana (empty for
    // other inputs).
    virtual void weights(const TCTypingContext &c, const tc_weak_report &report,
                         const tc_weak_kana_report &kana, const tc_speed_report &speed,
                         const tc_speed_kana_report &speedKana, std::vector<double> &weights);
    // The weak spots weak-spot practice names, weakest first, at most
    // `most`: by default the characters that need practice or are weak.
    virtual QStringList weakNames(const tc_weak_report &report, const tc_weak_kana_report &kana,
                                  int most) const;

    // The guide of the input method's composition (text typing only).
    virtual bool isComposeGuided(const TCTypingContext &) const { return false; }
    virtual int composeState() const { return TC_COMPOSE_TYPING; }
    virtual uint32_t composeNextKey() const { return 0; }

  protected:
    // The keyboard shows the session's next expected character, or asks to
    // delete an error first.
    static void showExpectedKey(const TCTypingContext &c, TCKeyboardView &view);
};

// The way of typing of a set under the Japanese input setting: ASCII-only
// sets are typed as text under every setting.
std::unique_ptr<TCTypingMode> TCMakeTypingMode(TCJapaneseInput input, bool asciiSet);

// The typeable order of a way of typing through readings (romaji or kana
// keys): the exercises `textOf` gives a text to type for, in set order;
// false with `noneMessage` when there is none, else the message of how
// many were left out (`leftOutMessage`, empty when none was).
bool TCTypeableThroughReadings(const TCTypingContext &c,
                               const uint32_t *(*textOf)(const tc_problem *,
                                                         const tc_romaji_readings *, size_t *),
                               unsigned noneMessage, unsigned leftOutMessage,
                               std::vector<uint64_t> &order, QString *message);

#endif
