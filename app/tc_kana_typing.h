// TCKanaTyping: Japanese exercises typed as kana keys (JIS kana input) with
// the input method off (tc_kana_typing.cpp).
#ifndef TC_KANA_TYPING_H
#define TC_KANA_TYPING_H

#include "tc_typing_mode.h"

// Names the records of `report` that older kana-key sessions stored under
// their key caps as the exercise of `set` they type
// (tc_weak_report_name_as_written); the others keep their name. Nothing is
// done for a null set.
void TCNameCapsAsWritten(tc_weak_report &report, const tc_problemset *set,
                         const tc_romaji_readings *readings);

class TCKanaTyping : public TCTypingMode
{
  public:
    ~TCKanaTyping() override;

    const char *inputMethodName() const override { return TC_INPUT_METHOD_KANA; }
    bool keysOnly() const override { return true; }
    bool typesLetters(const TCTypingContext &) const override { return false; }
    bool showsReading() const override { return true; }
    bool showsGuideLine() const override { return true; }
    bool hasKeyHeatMap(const TCTypingContext &) const override { return true; }
    bool leavesExercisesOut() const override { return true; }
    bool usesKeyCodes() const override { return true; }
    bool showsKanaLegends() const override { return true; }
    bool keyOf(const TCTypingContext &c, uint32_t cp, uint64_t *key) const override;

    bool typeableOrder(const TCTypingContext &c, std::vector<uint64_t> &order,
                       QString *message) override;
    bool setProblem(const TCTypingContext &c) override;
    bool input(const TCTypingContext &c, const QString &text) override;
    void backspace(const TCTypingContext &c) override;
    bool refuseComposition() override;
    TCMarkedText marked(const TCTypingContext &c, size_t k) const override;
    TCGuideLine guideLine(const TCTypingContext &c) override;
    void showKeyboardGuide(const TCTypingContext &c, TCKeyboardView &view) override;
    QString statusNotice(const TCTypingContext &c) const override;
    void nameAsWritten(const TCTypingContext &c, tc_weak_report &report) const override;
    void weights(const TCTypingContext &c, const tc_weak_report &report,
                 const tc_weak_kana_report &kana, const tc_speed_report &speed,
                 const tc_speed_kana_report &speedKana, std::vector<double> &weights) override;
    QStringList weakNames(const tc_weak_report &report, const tc_weak_kana_report &kana,
                          int most) const override;

  private:
    // The matcher of the current exercise: its key caps are the session's
    // exercise; `kana` is what is typed for it (its text, or its reading).
    tc_kana *matcher = nullptr;
    std::vector<uint32_t> kana;
    bool imeRefused = false; // the status line asks to switch the IME off
};

#endif
