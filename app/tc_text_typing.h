// TCTextTyping: committed text judged as it is, for ASCII sets and for
// Japanese typed through the input method, with the romaji guide of the
// composition (tc_text_typing.cpp).
#ifndef TC_TEXT_TYPING_H
#define TC_TEXT_TYPING_H

#include "tc_typing_mode.h"

// Counts keys of compositions on the keys of `keyboard` that type them:
// `typed` into `tries`, `takenBack` into `errors` (both sized to the
// layout's keys); a key the layout has not is left out. The heat map after
// an input-method session, live or read back from the history.
void TCCountComposedKeys(const tc_keyboard *keyboard, const uint32_t *typed, size_t typedCount,
                         const uint32_t *takenBack, size_t takenBackCount,
                         std::vector<uint32_t> &tries, std::vector<uint32_t> &errors);

class TCTextTyping : public TCTypingMode
{
  public:
    const char *inputMethodName() const override { return TC_INPUT_METHOD_OWN; }
    bool showsGuideLine() const override { return !reading.empty(); }
    // Japanese through the input method: the keys its compositions took.
    bool hasKeyHeatMap(const TCTypingContext &c) const override
    {
        return c.asciiProblems || !keyRecords.empty();
    }
    TCSessionKeyCaptions sessionKeys(const TCTypingContext &c, std::vector<uint32_t> &tries,
                                     std::vector<uint32_t> &errors) const override;

    bool setProblem(const TCTypingContext &c) override;
    bool input(const TCTypingContext &c, const QString &text) override;
    void backspace(const TCTypingContext &c) override;
    Composition compositionChanged(const TCTypingContext &c, const QString &preedit) override;
    void finish(const TCTypingContext &c) override;
    TCGuideLine guideLine(const TCTypingContext &c) override;
    void showKeyboardGuide(const TCTypingContext &c, TCKeyboardView &view) override;
    QString statusNotice(const TCTypingContext &c) const override;
    bool offersRomajiKeys() const override { return imeOff; }
    bool clockStarted() const override { return started; }
    QString resultLine() const override;
    uint32_t uncountedCorrections() const override { return deletions; }
    const std::vector<tc_composition> &compositions() const override { return records; }
    const std::vector<TCCompositionKeys> &compositionKeys() const override { return keyRecords; }

    bool isComposeGuided(const TCTypingContext &c) const override;
    int composeState() const override { return state; }
    uint32_t composeNextKey() const override { return nextKey; }

  private:
    // What a commit found before it was judged.
    struct Commit {
        size_t events = 0;
        uint32_t misses = 0;
        uint32_t expected = 0;     // the exercise's character at the commit, 0 past its end
        bool readingKnown = false; // the rest's reading starts at `readingAt`
        size_t readingAt = 0;
    };
    Commit beforeCommit(const TCTypingContext &c) const;
    void afterCommit(const TCTypingContext &c, const Commit &before, const QString &text);
    void closeComposition(const TCTypingContext &c, int64_t missEvent);
    TCGuideLine composeGuide(const TCTypingContext &c);
    void noteInputMode(const std::vector<uint32_t> &before, const std::vector<uint32_t> &now);
    bool kanaGuide(const std::vector<uint32_t> &input, bool converting, TCGuideLine *line);
    bool composeKeyboardGuide(const TCTypingContext &c, TCKeyboardView &view) const;

    // The composition it shows and what its compositions counted (each
    // composition runs from its first change to its commit or its end), and
    // the guide of the current exercise when it has kana or a reading
    // (`reading`).
    QString composition; // shown now
    QString lastKana;    // the last composition without converted text
    bool open = false;   // `counting` is a composition in progress
    tc_composition counting{};
    std::vector<tc_composition> records;
    bool started = false; // a composition started the clock
    uint32_t deletions = 0, conversionMisses = 0;
    bool switchNotice = false; // full-width letters where ASCII was expected
    // The keys the compositions took, as far as the composition shows them
    // (noteComposedKey): those of the composition being counted (every key
    // in order, those taken back by Backspace before the commit, and those
    // Backspace can still take back), and of each closed one beside its
    // record (`keyRecords`, one per record, or none when memory ran out).
    std::vector<uint32_t> countingKeys, countingBack, openKeys;
    std::vector<TCCompositionKeys> keyRecords;
    void noteComposedKey(const std::vector<uint32_t> &before, const std::vector<uint32_t> &now,
                         bool deletion);
    bool imeOff = false; // plain letters where Japanese was expected
    std::vector<uint32_t> reading;
    int state = TC_COMPOSE_TYPING;
    uint32_t nextKey = 0;
    bool guideKnown = false; // the reading of the rest could be told
    // The input method is in its kana input mode (kana appear key by key,
    // with no letter before them): the guide names kana keys.
    bool kanaInput = false;
    uint32_t nextCap = 0; // the kana key to press next in kana input mode
};

#endif
