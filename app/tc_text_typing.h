// TCTextTyping: committed text judged as it is, for ASCII sets and for
// Japanese typed through the input method, with the romaji guide of the
// composition (tc_text_typing.cpp).
#ifndef TC_TEXT_TYPING_H
#define TC_TEXT_TYPING_H

#include "tc_typing_mode.h"

class TCTextTyping : public TCTypingMode
{
  public:
    const char *inputMethodName() const override { return TC_INPUT_METHOD_OWN; }
    bool showsGuideLine() const override { return !reading.empty(); }
    // Japanese through the input method: the keys its compositions took.
    bool hasKeyHeatMap(const TCTypingContext &c) const override
    {
        return c.asciiProblems || !composedKeys.empty();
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
    // (noteComposedKey): every key in order, those taken back by Backspace
    // before the commit, and the keys of the composition still open.
    std::vector<uint32_t> composedKeys, takenBack, openKeys;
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
