/* Status codes, the bilingual message table and the display language. */
#ifndef TC_MESSAGE_H
#define TC_MESSAGE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes returned by fallible core operations; the message of a code
 * up to TC_ERR_UNKNOWN is TC_MSG_STATUS_FIRST + code, of TC_ERR_FORMAT
 * TC_MSG_STATUS_FORMAT (TC_ERR_UNKNOWN stands for every other code). */
enum {
    TC_OK = 0,             /* Completed */
    TC_ERR_ARGUMENT = 1,   /* A null or out-of-range argument */
    TC_ERR_MEMORY = 2,     /* An allocation failed */
    TC_ERR_FILE = 3,       /* A file could not be read or written */
    TC_ERR_EMPTY = 4,      /* No exercises, or empty input */
    TC_ERR_STATE = 5,      /* Not allowed in the current state */
    TC_ERR_DATABASE = 6,   /* The history database failed */
    TC_ERR_DB_VERSION = 7, /* The history database is of a newer version */
    TC_ERR_UNKNOWN = 8,    /* Anything else */
    TC_ERR_FORMAT = 9      /* A file that is not of its format, or damaged */
};

/* Display languages. */
enum { TC_LANG_JA = 0, TC_LANG_EN = 1 };

/* Message ids: TC_MSG_ followed by what the text says, one name per row of
 * tc_message_table.inc and in its order, so each name's value is its row's
 * id. TC_MESSAGE_COUNT, after the last row, is the number of messages. */
enum tc_message_id {
#define TC_MESSAGE(name, ja, en) name,
#include "tc_message_table.inc"
#undef TC_MESSAGE
    TC_MESSAGE_COUNT
};

/* Runs of messages picked by adding an index to the first id; each run's
 * length equals the count of the codes it names (checked in tc_message.cpp). */
enum {
    TC_MSG_STATUS_FIRST = TC_MSG_STATUS_OK, /* + status code, TC_OK..TC_ERR_UNKNOWN */
    TC_MSG_STATUS_COUNT = 9,
    TC_MSG_FINGER_FIRST = TC_MSG_FINGER_LEFT_PINKY, /* + finger, 0 (left pinky)..8 */
    TC_MSG_FINGER_COUNT = 9,
    TC_MSG_LEVEL_FIRST = TC_MSG_LEVEL_STRONG, /* + level - TC_LEVEL_STRONG */
    TC_MSG_LEVEL_COUNT = 3,                   /* TC_LEVEL_STRONG..TC_LEVEL_WEAK */
    TC_MSG_MISS_FIRST = TC_MSG_MISS_CASE,     /* + miss kind, TC_MISS_CASE.. */
    TC_MSG_MISS_COUNT = 5,                    /* TC_MISS_KINDS */
    TC_MSG_GRADE_FIRST = TC_MSG_GRADE_10,     /* + ladder step, 0 (10級)..11 */
    TC_MSG_GRADE_COUNT = 12                   /* TC_GRADE_COUNT */
};

/* Sets the process-wide display language; values other than TC_LANG_JA and
 * TC_LANG_EN are ignored. */
void tc_lang_set(int lang);

/* The current display language, TC_LANG_JA (the initial value) or
 * TC_LANG_EN. */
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

/* The message for a status code; codes above TC_ERR_FORMAT, and negative
 * ones, give TC_MSG_STATUS_UNKNOWN. */
const char *tc_status_message(int status);

#ifdef __cplusplus
}
#endif

#endif
