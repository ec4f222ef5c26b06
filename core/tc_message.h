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

/* Number of entries in the message table (ids 0 to 290). */
#define TC_MESSAGE_COUNT 291

/* Messages of the desktop integration: English texts for a count of one,
 * each the singular of the message named after "of" (the Japanese texts
 * equal it), and the failure to start a file manager. */
enum {
    TC_MSG_TOTALS_ONE_SESSION = 231,        /* of 126 */
    TC_MSG_ONE_SESSION_TRIES = 232,         /* of 169, one session */
    TC_MSG_SESSIONS_ONE_TRY = 233,          /* of 169, one try */
    TC_MSG_ONE_SESSION_ONE_TRY = 234,       /* of 169, one of each */
    TC_MSG_ERROR_RATE_ONE_ERROR = 235,      /* of 170 */
    TC_MSG_ADDED_ONE_EXERCISE = 236,        /* of 201 */
    TC_MSG_IMPORTED_ONE_SKIPPED = 237,      /* of 210, one exercise */
    TC_MSG_IMPORTED_SKIPPED_ONE = 238,      /* of 210, one line skipped */
    TC_MSG_IMPORTED_ONE_SKIPPED_ONE = 239,  /* of 210, one of each */
    TC_MSG_IMPORTED_ONE = 240,              /* of 211 */
    TC_MSG_NOTHING_TO_ADD_ONE_LINE = 241,   /* of 212 */
    TC_MSG_REVIEW_TITLE_ONE = 242,          /* of 215 */
    TC_MSG_NO_FILE_MANAGER = 243            /* "Could not start a file manager..." (%s: folder) */
};

/* Messages of the speed analysis: the weak-spot window's Speed view and the
 * practice result line. */
enum {
    TC_MSG_SPEED_VIEW_ERRORS = 244,   /* "Errors" (the first view's tab) */
    TC_MSG_SPEED_VIEW_SPEED = 245,    /* "Speed" */
    TC_MSG_SPEED_CHARS_TITLE = 246,   /* "Slow characters and symbols (slowest first)" */
    TC_MSG_SPEED_PAIRS_TITLE = 247,   /* "Slow pairs (previous → next character)" */
    TC_MSG_SPEED_FINGERS_TITLE = 248, /* "By finger" */
    TC_MSG_SPEED_COL_PAIR = 249,      /* "Pair" */
    TC_MSG_SPEED_COL_TIME = 250,      /* "Time" (a median) */
    TC_MSG_SPEED_COL_INTERVALS = 251, /* "Intervals" */
    TC_MSG_SPEED_COL_FINGER = 252,    /* "Finger" */
    TC_MSG_SPEED_MS = 253,            /* "%.0f ms" */
    TC_MSG_SPEED_CAPTION = 254,       /* "Median time by key" */
    TC_MSG_SPEED_FAST = 255,          /* "Fast" (legend) */
    TC_MSG_SPEED_MEDIUM = 256,        /* "Medium" */
    TC_MSG_SPEED_SLOW = 257,          /* "Slow" */
    TC_MSG_SPEED_ALL_FINGERS = 258,   /* "All" (the finger table's last row) */
    TC_MSG_SPEED_HELP = 259,          /* the rules, with the pause, minimum and bands */
    TC_MSG_SPEED_RESULT_PAIR = 260    /* "Slowest pair: %s (median %.0f ms over %lld intervals)" */
};

/* Messages of romaji practice (Japanese typed as romaji keystrokes). */
enum {
    TC_MSG_MENU_JAPANESE_IME = 261,      /* "Type Japanese with the Input Method" */
    TC_MSG_MENU_JAPANESE_ROMAJI = 262,   /* "Type Japanese as Romaji Keys" */
    TC_MSG_MENU_ROMAJI_HEPBURN = 263,    /* "Romaji Guide: Hepburn (shi chi tsu)" */
    TC_MSG_MENU_ROMAJI_KUNREI = 264,     /* "Romaji Guide: Kunrei (si ti tu)" */
    TC_MSG_ROMAJI_SWITCH_IME_OFF = 265,  /* "Switch the input method off (that ..." */
    TC_MSG_ROMAJI_NOTHING_TYPEABLE = 266, /* "This category has no exercise that ..." */
    TC_MSG_ROMAJI_LEFT_OUT = 267,        /* "%u exercises with kanji and no reading ..." */
    TC_MSG_SPEED_KEYS = 268,             /* "%.1f keys/min" */
    TC_MSG_ROMAJI_NEW_BEST = 269,        /* "New personal best (previous best %.1f keys/min)" */
    TC_MSG_ROMAJI_BEST = 270,            /* "Personal best %.1f keys/min" */
    TC_MSG_ROMAJI_LAST = 271,            /* "    Last time %.1f keys/min (%+.1f)" */
    TC_MSG_HISTORY_SPEED_KEYS = 272,     /* "Speed (kpm)": the session table's column */
    TC_MSG_CHART_SPEED_KEYS = 273,       /* "Speed (keys/min)": the chart's title */
    TC_MSG_HISTORY_CONDITION_ROMAJI = 274, /* "%s / %s / %s / romaji (%d)" */
    TC_MSG_WEAK_INPUT = 275,             /* "Input": label of the weak-spot window's pop-up */
    TC_MSG_WEAK_INPUT_IME = 276,         /* "Input method" */
    TC_MSG_WEAK_INPUT_ROMAJI = 277,      /* "Romaji" */
    TC_MSG_ADD_READING = 278,            /* "Reading": label of the add window's field */
    TC_MSG_ADD_READING_HINT = 279,       /* "Optional, in kana: romaji practice ..." */
    TC_MSG_ADD_READING_NOT_KANA = 280,   /* "Enter the reading in hiragana or katakana." */
    TC_MSG_ADD_READING_FAILED = 281,     /* "The exercise was added, but its reading ..." */
    TC_MSG_ADD_READING_SAVED = 282       /* "This exercise already exists; its reading ..." */
};

/* Messages of files that are written safely and of a damaged or busy
 * history. */
enum {
    TC_MSG_FILE_NOT_WRITTEN = 283,
    TC_MSG_EXPORT_ONTO_HISTORY = 284,
    TC_MSG_HISTORY_DAMAGED_COPY_KEPT = 285,
    TC_MSG_HISTORY_DAMAGED_NO_COPY = 286,
    TC_MSG_SESSION_KEPT_UNSAVED = 287,
    TC_MSG_EARLIER_SESSIONS_SAVED = 288,
    TC_MSG_HISTORY_OPEN_RETRIED = 289,
    TC_MSG_FILE_TOO_LARGE_TO_PRACTISE = 290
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
