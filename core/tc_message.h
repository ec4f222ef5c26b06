/* Status codes, the bilingual message table and the display language. */
#ifndef TC_MESSAGE_H
#define TC_MESSAGE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes returned by fallible core operations; the message id of a
 * code equals the code (8 stands for every code of 8 or more). */
enum {
    TC_OK = 0, TC_ERR_ARGUMENT = 1, TC_ERR_MEMORY = 2, TC_ERR_FILE = 3,
    TC_ERR_EMPTY = 4, TC_ERR_STATE = 5, TC_ERR_DATABASE = 6,
    TC_ERR_DB_VERSION = 7, TC_ERR_UNKNOWN = 8
};

/* Display languages. */
enum { TC_LANG_JA = 0, TC_LANG_EN = 1 };

/* Number of entries in the message table (ids 0 to 261). */
#define TC_MESSAGE_COUNT 262

/* Messages of romaji practice (Japanese typed as romaji keystrokes). */
enum {
    TC_MSG_MENU_JAPANESE_IME = 231,      /* "Type Japanese with the Input Method" */
    TC_MSG_MENU_JAPANESE_ROMAJI = 232,   /* "Type Japanese as Romaji Keys" */
    TC_MSG_MENU_ROMAJI_HEPBURN = 233,    /* "Romaji Guide: Hepburn (shi chi tsu)" */
    TC_MSG_MENU_ROMAJI_KUNREI = 234,     /* "Romaji Guide: Kunrei (si ti tu)" */
    TC_MSG_ROMAJI_SWITCH_IME_OFF = 235,  /* "Switch the input method off (that ..." */
    TC_MSG_ROMAJI_NOTHING_TYPEABLE = 236, /* "This category has no exercise that ..." */
    TC_MSG_ROMAJI_LEFT_OUT = 237,        /* "%u exercises with kanji and no reading ..." */
    TC_MSG_SPEED_KEYS = 238,             /* "%.1f keys/min" */
    TC_MSG_ROMAJI_NEW_BEST = 239,        /* "New personal best (previous best %.1f keys/min)" */
    TC_MSG_ROMAJI_BEST = 240,            /* "Personal best %.1f keys/min" */
    TC_MSG_ROMAJI_LAST = 241,            /* "    Last time %.1f keys/min (%+.1f)" */
    TC_MSG_HISTORY_SPEED_KEYS = 242,     /* "Speed (kpm)": the session table's column */
    TC_MSG_CHART_SPEED_KEYS = 243,       /* "Speed (keys/min)": the chart's title */
    TC_MSG_HISTORY_CONDITION_ROMAJI = 244, /* "%s / %s / %s / romaji (%d)" */
    TC_MSG_WEAK_INPUT = 245,             /* "Input": label of the weak-spot window's pop-up */
    TC_MSG_WEAK_INPUT_IME = 246,         /* "Input method" */
    TC_MSG_WEAK_INPUT_ROMAJI = 247,      /* "Romaji" */
    TC_MSG_ADD_READING = 248,            /* "Reading": label of the add window's field */
    TC_MSG_ADD_READING_HINT = 249,       /* "Optional, in kana: romaji practice ..." */
    TC_MSG_ADD_READING_NOT_KANA = 250,   /* "Enter the reading in hiragana or katakana." */
    TC_MSG_ADD_READING_FAILED = 251,     /* "The exercise was added, but its reading ..." */
    TC_MSG_ADD_READING_SAVED = 252       /* "This exercise already exists; its reading ..." */
};

/* Messages of guided input-method typing. */
enum {
    TC_MSG_IME_CONVERT_WITH_SPACE = 253,   /* "The whole reading is composed: convert ..." */
    TC_MSG_IME_COMMIT_WITH_ENTER = 254,    /* "The whole reading is composed: commit ..." */
    TC_MSG_IME_WRONG_IN_COMPOSITION = 255, /* "A wrong key is inside the composition: ..." */
    TC_MSG_IME_CONVERTING = 256,           /* "Converting: choose the candidate with Space ..." */
    TC_MSG_RESULT_COMPOSING = 257,         /* "\nCorrections while composing: %u    Conversion ..." */
    TC_MSG_WEAK_KIND_CONVERSION = 258,     /* "Conversion misses (right reading, wrong candidate)" */
    TC_MSG_REVIEW_COMPOSING = 259,         /* "While composing (keys / deletions)": column */
    TC_MSG_IME_ON_SWITCH_JIS = 260,        /* "The input method is on ...: Hankaku/Zenkaku key" */
    TC_MSG_IME_ON_SWITCH_US = 261          /* "The input method is on ...: with Ctrl+Space" */
};

/* Sets the process-wide display language; values other than 0 and 1 are
 * ignored. */
void tc_lang_set(int lang);

/* The current display language, 0 (the initial value) or 1. */
int tc_lang_get(void);

/* Maps a language code such as "ja", "ja-JP" or "en_US" to a display
 * language: Japanese for null, "" and ja/ja-.../ja_... in any case, else
 * English. */
int tc_lang_from_code(const char *code);

/* The text of message `id` in language `lang`: borrowed UTF-8 that lives as
 * long as the program; "" (never null) for an unknown language or id. */
const char *tc_str_in(int lang, unsigned id);

/* tc_str_in for the current display language. */
const char *tc_str(unsigned id);

/* The message for a status code; codes of 8 or more give message 8. */
const char *tc_status_message(int status);

#ifdef __cplusplus
}
#endif

#endif
