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

/* Messages of files that are written safely and of a damaged or busy
 * history. */
enum {
    TC_MSG_FILE_NOT_WRITTEN = 231,
    TC_MSG_EXPORT_ONTO_HISTORY = 232,
    TC_MSG_HISTORY_DAMAGED_COPY_KEPT = 233,
    TC_MSG_HISTORY_DAMAGED_NO_COPY = 234,
    TC_MSG_SESSION_KEPT_UNSAVED = 235,
    TC_MSG_EARLIER_SESSIONS_SAVED = 236,
    TC_MSG_HISTORY_OPEN_RETRIED = 237,
    TC_MSG_FILE_TOO_LARGE_TO_PRACTISE = 238
};

/* Number of entries in the message table (ids 0 to 238). */
#define TC_MESSAGE_COUNT 239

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
