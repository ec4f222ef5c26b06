// TCPracticeSettings: reading and writing the practice window's settings.
#include "tc_practice_settings.h"

#include "tc_history_wait.h"
#include "tc_toolkit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

// The stored names of the mode pop-up's items, in order (TCPracticeWindow
// fills the pop-up, the controller's PRACTICE_* read it).
static const char *const kPracticeNames[] = {"free",     "timed-1", "timed-5",
                                             "timed-10", "weak",    "lessons"};
// Taken from the table, so the bounds in load() and storeLast() follow when a name is added.
constexpr int kPracticeCount = int(std::size(kPracticeNames));

// Each setting is read on its own, and a failed read leaves that member as it was or at the
// default set just before. Without a history only the language, the keyboard and the two display
// flags are set.
void TCPracticeSettings::load(tc_history *history)
{
    char buf[16];
    // Stays "auto" unless the stored value is exactly "ja" or "en".
    setLanguage("auto");
    if (history &&
        tc_history_get_setting(history, TC_SETTING_LANGUAGE, "auto", buf, sizeof buf) == TC_OK &&
        (std::strcmp(buf, "ja") == 0 || std::strcmp(buf, "en") == 0)) {
        setLanguage(buf);
        // A language given as the user default TCLanguage keeps precedence for the texts shown,
        // while `language` still holds the stored choice.
        if (!TCUserDefaultString(QStringLiteral("TCLanguage")))
            tc_lang_set(tc_lang_from_code(buf));
    }

    // Asked only after the stored language has been applied above, because the default layout
    // depends on it: US for English, JIS otherwise.
    const bool english = tc_lang_get() == TC_LANG_EN;
    keyboard = tc_keyboard_get(english ? TC_LAYOUT_US : TC_LAYOUT_JIS);
    keyboardShown = true;
    highContrast = false;
    if (!history)
        return;
    if (tc_history_get_setting(history, TC_SETTING_KEYBOARD, english ? "us" : "jis", buf,
                               sizeof buf) == TC_OK) {
        const int layout = tc_keyboard_from_name(buf);
        // The pointer is replaced only by a layout that exists, so a name that yields none keeps
        // the default chosen above.
        if (const tc_keyboard *kb = tc_keyboard_get(unsigned(layout)))
            keyboard = kb;
    }
    // The two flags treat unexpected text differently: anything but "0" shows the keyboard,
    // whereas only "1" turns high contrast on.
    if (tc_history_get_setting(history, TC_SETTING_SHOW_KEYBOARD, "1", buf, sizeof buf) == TC_OK)
        keyboardShown = std::strcmp(buf, "0") != 0;
    if (tc_history_get_setting(history, TC_SETTING_HIGH_CONTRAST, "0", buf, sizeof buf) == TC_OK)
        highContrast = std::strcmp(buf, "1") == 0;
    // The empty default tells a learner who has not chosen yet from one with a stored choice;
    // `noInputMethodYet` below relies on it.
    if (tc_history_get_setting(history, TC_SETTING_JAPANESE_INPUT, "", buf, sizeof buf) == TC_OK) {
        if (std::strcmp(buf, TC_JAPANESE_INPUT_ROMAJI) == 0)
            japaneseInput = TCJapaneseInput::Romaji;
        else if (std::strcmp(buf, TC_JAPANESE_INPUT_KANA) == 0)
            japaneseInput = TCJapaneseInput::Kana;
        // Until the learner chooses, a start without an input method types
        // Japanese as romaji keys and the window says how to change it
        // (nothing is stored: once an input method runs, it is the default
        // again).
        noInputMethodYet = buf[0] == '\0' && !TCInputMethodRunning();
        if (noInputMethodYet)
            japaneseInput = TCJapaneseInput::Romaji;
    }
    if (tc_history_get_setting(history, TC_SETTING_ROMAJI_STYLE,
                               tc_romaji_style_name(TC_ROMAJI_HEPBURN), buf, sizeof buf) == TC_OK &&
        tc_romaji_style_from_name(buf) == TC_ROMAJI_KUNREI)
        romajiStyle = TCRomajiStyle::Kunrei;
    if (tc_history_get_setting(history, "exam_penalty", "0", buf, sizeof buf) == TC_OK) {
        const long p = std::strtol(buf, nullptr, 10);
        // The sign is tested before the cast, since a negative number would turn into a huge
        // unsigned one. Text without a number reads as 0, and a value the core does not accept
        // becomes 0 too.
        examPenalty = p >= 0 && tc_penalty_valid(uint32_t(p)) ? uint32_t(p) : 0;
    }
    if (tc_history_get_setting(history, "race", "off", buf, sizeof buf) == TC_OK)
        race = std::strcmp(buf, "best") == 0    ? TCRaceKind::Best
               : std::strcmp(buf, "pacer") == 0 ? TCRaceKind::Pacer
                                                : TCRaceKind::None;
    if (tc_history_get_setting(history, "pacer_cpm", "100", buf, sizeof buf) == TC_OK) {
        const long cpm = std::strtol(buf, nullptr, 10);
        // Speeds from 1 to 2000 are taken; "0", "2500" or text without a number gives 100.
        pacerCpm = cpm > 0 && cpm <= 2000 ? uint32_t(cpm) : 100;
    }
    if (tc_history_get_setting(history, "sound_click", "0", buf, sizeof buf) == TC_OK)
        clickSound = std::strcmp(buf, "1") == 0;
    if (tc_history_get_setting(history, "sound_error", "0", buf, sizeof buf) == TC_OK)
        errorSound = std::strcmp(buf, "1") == 0;

    // A set id gets a buffer of its own, as it may be longer than the 16 bytes the other values
    // share.
    char set[256];
    if (tc_history_get_setting(history, TC_SETTING_LAST_SET, "", set, sizeof set) == TC_OK)
        lastSetId = QString::fromUtf8(set);
    if (tc_history_get_setting(history, TC_SETTING_LAST_PRACTICE, "", buf, sizeof buf) == TC_OK) {
        // Turns the name back into its index in the table, so "timed-5" gives 2. An empty or
        // unknown name matches nothing and leaves `lastPractice` alone.
        for (int i = 0; i < kPracticeCount; i++) {
            if (std::strcmp(buf, kPracticeNames[i]) == 0)
                lastPractice = i;
        }
    }
    // Any text other than the free judge's name, the empty default included, means strict.
    if (tc_history_get_setting(history, TC_SETTING_LAST_JUDGE, "", buf, sizeof buf) == TC_OK)
        lastJudge = std::strcmp(buf, TC_JUDGE_FREE_NAME) == 0 ? TC_JUDGE_FREE : TC_JUDGE_STRICT;
}

// Changes memory only; clearing `lastStored` makes the next storeLast() write the three values.
void TCPracticeSettings::rememberLast(const QString &setId, int practice, int judge)
{
    lastSetId = setId;
    lastPractice = practice;
    lastJudge = judge;
    lastStored = false;
}

void TCPracticeSettings::storeLast(tc_history *history)
{
    if (lastStored || !history)
        return;
    // With no wait for a lock, a busy history fails the writes at once instead of holding up the
    // caller.
    const TCHistoryWait noWait(history, 0);
    bool stored = tc_history_set_setting(history, TC_SETTING_LAST_SET,
                                         lastSetId.toUtf8().constData()) == TC_OK;
    // An index outside the table is skipped without counting as a failure; the set and the judge
    // are still stored.
    if (lastPractice >= 0 && lastPractice < kPracticeCount)
        stored = stored && tc_history_set_setting(history, TC_SETTING_LAST_PRACTICE,
                                                  kPracticeNames[lastPractice]) == TC_OK;
    stored = stored &&
             tc_history_set_setting(history, TC_SETTING_LAST_JUDGE,
                                    lastJudge == TC_JUDGE_FREE ? TC_JUDGE_FREE_NAME
                                                               : TC_JUDGE_STRICT_NAME) == TC_OK;
    // The chain stops at the first failed write and the flag then stays false, so the next call
    // writes all of them again.
    lastStored = stored;
}

// Overrides the member for this run without storing it. It has to come after load(), which may set
// the same member from the history. An absent or unknown argument changes nothing.
void TCPracticeSettings::applyLaunchJapaneseInput()
{
    const std::optional<QString> arg = TCUserDefaultString(QStringLiteral("TCJapaneseInput"));
    if (arg == QLatin1String(TC_JAPANESE_INPUT_ROMAJI))
        japaneseInput = TCJapaneseInput::Romaji;
    else if (arg == QLatin1String(TC_JAPANESE_INPUT_KANA))
        japaneseInput = TCJapaneseInput::Kana;
    else if (arg == QLatin1String(TC_JAPANESE_INPUT_IME))
        japaneseInput = TCJapaneseInput::InputMethod;
}

void TCPracticeSettings::setLanguage(const char *code)
{
    // A longer code is cut to fit, leaving one byte for the terminator.
    const size_t n = std::min(std::strlen(code), sizeof language - 1);
    std::memcpy(language, code, n);
    language[n] = '\0';
}

int TCPracticeSettings::romajiStyleCode() const
{
    return romajiStyle == TCRomajiStyle::Kunrei ? TC_ROMAJI_KUNREI : TC_ROMAJI_HEPBURN;
}

const char *TCPracticeSettings::japaneseInputName(TCJapaneseInput input)
{
    switch (input) {
    case TCJapaneseInput::Romaji:
        return TC_JAPANESE_INPUT_ROMAJI;
    case TCJapaneseInput::Kana:
        return TC_JAPANESE_INPUT_KANA;
    default:
        return TC_JAPANESE_INPUT_IME;
    }
}

void TCPracticeSettings::store(tc_history *history, const char *key, const char *value)
{
    if (history && value)
        tc_history_set_setting(history, key, value); // a failed write is ignored
}

int TCPracticeSettings::dailyGoal(tc_history *history)
{
    char buf[16];
    if (!history ||
        tc_history_get_setting(history, "daily_goal_minutes", "10", buf, sizeof buf) != TC_OK)
        return 10;
    char *end = nullptr;
    const long minutes = std::strtol(buf, &end, 10);
    // The whole text must be a number from 0 to 600: "15" gives 15 and "0" is kept, but "15min"
    // stops at the "m" and gives 10, as does empty text, where `end` never moves. The range check
    // also makes the cast to int lossless.
    return end != buf && *end == 0 && minutes >= 0 && minutes <= 600 ? int(minutes) : 10;
}
