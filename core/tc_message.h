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

/* Number of entries in the message table (ids 0 to 247). */
#define TC_MESSAGE_COUNT 248

/* Messages of the speed analysis: the weak-spot window's Speed view and the
 * practice result line. */
enum {
    TC_MSG_SPEED_VIEW_ERRORS = 231,   /* "Errors" (the first view's tab) */
    TC_MSG_SPEED_VIEW_SPEED = 232,    /* "Speed" */
    TC_MSG_SPEED_CHARS_TITLE = 233,   /* "Slow characters and symbols (slowest first)" */
    TC_MSG_SPEED_PAIRS_TITLE = 234,   /* "Slow pairs (previous → next character)" */
    TC_MSG_SPEED_FINGERS_TITLE = 235, /* "By finger" */
    TC_MSG_SPEED_COL_PAIR = 236,      /* "Pair" */
    TC_MSG_SPEED_COL_TIME = 237,      /* "Time" (a median) */
    TC_MSG_SPEED_COL_INTERVALS = 238, /* "Intervals" */
    TC_MSG_SPEED_COL_FINGER = 239,    /* "Finger" */
    TC_MSG_SPEED_MS = 240,            /* "%.0f ms" */
    TC_MSG_SPEED_CAPTION = 241,       /* "Median time by key" */
    TC_MSG_SPEED_FAST = 242,          /* "Fast" (legend) */
    TC_MSG_SPEED_MEDIUM = 243,        /* "Medium" */
    TC_MSG_SPEED_SLOW = 244,          /* "Slow" */
    TC_MSG_SPEED_ALL_FINGERS = 245,   /* "All" (the finger table's last row) */
    TC_MSG_SPEED_HELP = 246,          /* the rules, with the pause, minimum and bands */
    TC_MSG_SPEED_RESULT_PAIR = 247    /* "Slowest pair: %s (median %.0f ms over %lld intervals)" */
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
