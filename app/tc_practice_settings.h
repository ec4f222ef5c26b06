// TCPracticeSettings: the practice window's settings, read from the history
// when the program starts and written back as they are chosen.
//
// Stored settings (table `settings` of the history): "language" (auto, ja,
// en), "keyboard" (jis, us), "show_keyboard" (1, 0), "japanese_input" (ime,
// romaji, kana), "romaji_style" (hepburn, kunrei), "exam_penalty" (0, 1, 3,
// 5: characters a miss costs in a timed test), "daily_goal_minutes" (0 off
// to 600, default 10), "race" (off, best, pacer), "pacer_cpm" (its
// speed), "high_contrast" (1, 0), "sound_click" and "sound_error" (1, 0;
// off by default). The launch argument
// "-TCJapaneseInput" chooses the Japanese input for one run.
#ifndef TC_PRACTICE_SETTINGS_H
#define TC_PRACTICE_SETTINGS_H

#include "tappora.h"
#include "tc_practice_race.h"
#include "tc_typing_mode.h"

struct TCPracticeSettings {
    const tc_keyboard *keyboard = nullptr;
    bool keyboardShown = true;
    bool highContrast = false; // the high-contrast colour scheme (TCColourScheme)
    char language[8] = "auto"; // the stored choice: auto, ja or en
    TCJapaneseInput japaneseInput = TCJapaneseInput::InputMethod;
    TCRomajiStyle romajiStyle = TCRomajiStyle::Hepburn;
    uint32_t examPenalty = 0; // a valid tc_penalty_valid value
    TCRaceKind race = TCRaceKind::None;
    uint32_t pacerCpm = 100;
    bool clickSound = false, errorSound = false;
    // No Japanese input was chosen and no input method runs: Japanese is
    // practised as romaji keys, and the window says so.
    bool noInputMethodYet = false;
    // The last session's category (set id), mode and error mode (indexes
    // of the pop-ups), chosen again at the next start.
    QString lastSetId;
    int lastPractice = 0, lastJudge = 0;

    // Reads every setting (the defaults without a history) and applies the
    // stored language unless the command line chose one.
    void load(tc_history *history);
    // The launch argument "-TCJapaneseInput romaji" (or "kana", "ime") over the
    // stored choice, which it leaves as it is; any other value is ignored.
    void applyLaunchJapaneseInput();
    // At most 7 bytes, always terminated.
    void setLanguage(const char *code);
    int romajiStyleCode() const;
    // The stored value of a Japanese input.
    static const char *japaneseInputName(TCJapaneseInput input);
    // The condition of a session that starts (pop-up indexes), kept to be
    // stored when it ends: Start writes nothing, so it never waits for the
    // history's lock or its disk.
    void rememberLast(const QString &setId, int practice, int judge);
    // Stores the condition remembered, if not stored yet, without waiting
    // for a lock another program holds (then it is tried at the next end).
    void storeLast(tc_history *history);
    bool lastStored = true;
    // The stored daily goal in minutes (10 without a history or a valid
    // value; 0 is off); the history window sets it.
    static int dailyGoal(tc_history *history);
    // A failed write, or no history, leaves the stored value as it was.
    static void store(tc_history *history, const char *key, const char *value);
};

#endif
