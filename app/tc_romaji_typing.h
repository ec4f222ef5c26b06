// TCRomajiTyping: Japanese exercises typed as romaji keystrokes with the
// input method off (tc_romaji_typing.cpp).
#ifndef TC_ROMAJI_TYPING_H
#define TC_ROMAJI_TYPING_H

#include "tc_typing_mode.h"

// Names the records of `report` that older romaji sessions stored under a
// guide spelling (Hepburn or Kunrei) as the exercise of `set` they spell
// (tc_weak_report_name_as_written); the others keep their name. Nothing
// is done for a null set, or when no record is named in ASCII.
void TCNameGuidesAsWritten(tc_weak_report &report, const tc_problemset *set,
                           const tc_romaji_readings *readings);

// The same for exercise ids a stored session lists
// (tc_problem_ids_name_as_written).
void TCNameGuideIdsAsWritten(std::vector<uint64_t> &ids, const tc_problemset *set,
                             const tc_romaji_readings *readings);

class TCRomajiTyping : public TCTypingMode
{
  public:
    ~TCRomajiTyping() override;

    const char *inputMethodName() const override { return TC_INPUT_METHOD_ROMAJI; }
    bool countsKeys() const override { return true; }
    bool keysOnly() const override { return true; }
    bool typesLetters(const TCTypingContext &) const override { return true; }
    bool showsReading() const override { return true; }
    bool showsGuideLine() const override { return true; }
    bool hasKeyHeatMap(const TCTypingContext &) const override { return true; }
    bool leavesExercisesOut() const override { return true; }

    bool typeableOrder(const TCTypingContext &c, std::vector<uint64_t> &order,
                       QString *message) override;
    bool setProblem(const TCTypingContext &c) override;
    bool input(const TCTypingContext &c, const QString &text) override;
    void backspace(const TCTypingContext &c) override;
    bool refuseComposition() override;
    TCMarkedText marked(const TCTypingContext &c, size_t k) const override;
    TCGuideLine guideLine(const TCTypingContext &c) override;
    QString statusNotice(const TCTypingContext &c) const override;
    void nameAsWritten(const TCTypingContext &c, tc_weak_report &report) const override;
    void idsAsWritten(const TCTypingContext &c, std::vector<uint64_t> &ids) const override;
    void weights(const TCTypingContext &c, const tc_weak_report &report,
                 const tc_weak_kana_report &kana, const tc_speed_report &speed,
                 const tc_speed_kana_report &speedKana, std::vector<double> &weights) override;
    QStringList weakNames(const tc_weak_report &report, const tc_weak_kana_report &kana,
                          int most) const override;

  private:
    // The matcher of the current exercise drives the session (it sets the
    // guide as the session's exercise and respells its rest); `kana` is
    // what is typed for the exercise (its text, or its reading when it has
    // kanji).
    tc_romaji *matcher = nullptr;
    std::vector<uint32_t> kana;
    bool imeRefused = false; // the status line asks to switch the IME off
};

#endif
