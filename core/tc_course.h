/* Courses: lessons that bring keys in one at a time and write each lesson
 * from real words for the key the learner needs most.
 *
 * A course file (problems/courses/ID.course, format in README.md) gives the
 * keys in the order they come in, grouped in stages, and a word list ranked
 * by frequency. Nothing about the learner is stored beside it: every state
 * is worked out from the course's lesson sessions in the history (practice
 * "lesson", set id "course:" + the course id), so it cannot get out of step
 * with the history. The stages in reach the newest key with a first try in
 * any of those sessions (one more when every key in is learned), and the
 * speed target is the first step the learner has not met. Two things are
 * kept to make this fast or possible, each checked against the history:
 * the first tries of each session, worked out once from its events (the
 * table lesson_tries, a row counting only for its own session), and the
 * learner's "Add the Next Key" (the setting "course_stages:" + id), which
 * stands only while the session that was newest when it was asked for is
 * still in the history.
 *
 * A key's first try is the first counted input at a position of an
 * exercise presentation (counted as the speed analysis counts tries); its
 * interval is the speed analysis's interval. A key is learned when its last
 * TC_COURSE_WINDOW first tries have an accuracy of at least the accuracy
 * target and the median of their intervals (at least TC_SPEED_MIN_INTERVALS
 * of them) is at most the speed target. Once every key in is learned the
 * next stage comes in; a key that is in never goes out. */
#ifndef TC_COURSE_H
#define TC_COURSE_H

#include <stddef.h>
#include <stdint.h>

#include "tc_history.h"
#include "tc_problemset.h"
#include "tc_romaji.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The stored practice of a lesson session, and the setting that keeps the
 * stages asked for with "Add the Next Key" (the name is this + the course
 * id). */
#define TC_PRACTICE_LESSON "lesson"
#define TC_SETTING_COURSE_STAGES "course_stages:"
/* The learner's targets, stored settings read at each update (absent or
 * out of range: the targets set by tc_course_set_targets). */
#define TC_SETTING_COURSE_TARGET_CPM "course_target_cpm"
#define TC_SETTING_COURSE_TARGET_ACCURACY "course_target_accuracy"
#define TC_SETTING_COURSE_STEP_CPM "course_step_cpm"
#define TC_SETTING_COURSE_LESSON_CHARS "course_lesson_chars"

/* First tries a key's state is judged on. */
#define TC_COURSE_WINDOW 30
/* The pair statistics of a complete course cover this many days. */
#define TC_COURSE_PAIR_DAYS 30
/* Fewer qualifying words than this and the lesson is made of pseudo-words. */
#define TC_COURSE_MIN_WORDS 15
/* A course has at most this many keys. */
#define TC_COURSE_MAX_KEYS 64

/* A key's state. */
enum { TC_COURSE_NOT_YET = 0, TC_COURSE_LEARNING = 1, TC_COURSE_LEARNED = 2 };

/* How a course's lessons are typed: as their text, Japanese as romaji keys
 * through each word's reading (tc_romaji, guides in TC_ROMAJI_KUNREI, whose
 * spellings use only the consonant of each kana row), or Japanese as kana
 * keys through each word's reading (tc_kana: the keys are the key caps,
 * が needing か and ゛). */
enum { TC_COURSE_TEXT = 0, TC_COURSE_ROMAJI = 1, TC_COURSE_KANA = 2 };

typedef struct tc_course tc_course; /* opaque */

/* One key of the course. `tries` and `misses` are over its last
 * TC_COURSE_WINDOW first tries; `median_ms` is the median interval among
 * them, -1 with fewer than TC_SPEED_MIN_INTERVALS. `confidence` is 0 to 1:
 * its speed against the target (target / median), held down by its
 * accuracy against the target ((accuracy / target)^4) and by having fewer
 * than TC_COURSE_WINDOW first tries; a learned key has 1. */
typedef struct tc_course_key {
    uint32_t key; /* the character the key types (lower case), ' ' for Space */
    int state;    /* TC_COURSE_NOT_YET, TC_COURSE_LEARNING, TC_COURSE_LEARNED */
    int64_t tries, misses, median_ms;
    double confidence;
    uint32_t stage; /* the stage it comes in with, from 0 */
} tc_course_key;

/* Opens a course file: 0; TC_ERR_ARGUMENT for a null path or `out`;
 * TC_ERR_FILE when it cannot be read; TC_ERR_FORMAT when it is not a
 * course file or is damaged; TC_ERR_MEMORY. `*out` is null after any
 * failure: no half-built course is handed out. Word lines that are damaged
 * (malformed UTF-8, a reading that cannot be typed) are skipped and
 * counted (tc_course_words_skipped). Every key starts not yet in except
 * the first stage's, which are learning. */
int tc_course_open(const char *course_file_utf8, tc_course **out);

/* The same from a buffer of `len` bytes. */
int tc_course_open_buffer(const char *bytes, size_t len, tc_course **out);

/* Releases the course; accepts null. */
void tc_course_free(tc_course *c);

/* The course's id ("en"), shown name ("English"), TC_COURSE_TEXT,
 * TC_COURSE_ROMAJI or TC_COURSE_KANA; null or 0 for null. The set id of its sessions
 * ("course:en") is written into `out` when `cap` holds it with its zero;
 * returns its length (0 for null). */
const char *tc_course_id(const tc_course *c);
const char *tc_course_name(const tc_course *c);
int tc_course_input(const tc_course *c);
size_t tc_course_set_id(const tc_course *c, char *out, size_t cap);

/* Words of the list that can be used, and word lines skipped as damaged
 * (null: 0). A course without usable words makes every lesson from
 * pseudo-words. */
size_t tc_course_word_count(const tc_course *c);
size_t tc_course_words_skipped(const tc_course *c);

/* The learner's targets: speed in characters per minute (default 175,
 * that is 343 ms per key), accuracy in percent (default 97), the step the
 * speed target rises by once every key is in and learned and no pair is
 * slower than the target (default 25), the length of a lesson in typed
 * characters (default 100). */
typedef struct tc_course_targets {
    double cpm, accuracy, step_cpm;
    uint32_t lesson_chars;
} tc_course_targets;

/* The range of each target (speed 10 to 2000, accuracy 50 to 100, step 0
 * to 500, length 20 to 2000), and which one is outside its range. */
#define TC_COURSE_TARGET_CPM_MIN 10
#define TC_COURSE_TARGET_CPM_MAX 2000
#define TC_COURSE_TARGET_ACCURACY_MIN 50
#define TC_COURSE_TARGET_ACCURACY_MAX 100
#define TC_COURSE_TARGET_STEP_MIN 0
#define TC_COURSE_TARGET_STEP_MAX 500
#define TC_COURSE_TARGET_LENGTH_MIN 20
#define TC_COURSE_TARGET_LENGTH_MAX 2000
enum {
    TC_COURSE_TARGETS_OK = 0,
    TC_COURSE_TARGET_BAD_CPM = 1,
    TC_COURSE_TARGET_BAD_ACCURACY = 2,
    TC_COURSE_TARGET_BAD_STEP = 3,
    TC_COURSE_TARGET_BAD_LENGTH = 4
};

/* The defaults above. */
tc_course_targets tc_course_default_targets(void);

/* TC_COURSE_TARGETS_OK, or the first target outside its range (a value
 * that is not a number is outside); TC_COURSE_TARGET_BAD_CPM for null. */
int tc_course_targets_check(const tc_course_targets *t);

/* The targets stored in the history's settings (TC_SETTING_COURSE_TARGET_*),
 * each one's default where absent, not a number or out of range. 0;
 * TC_ERR_ARGUMENT for null; TC_ERR_DATABASE (*out the defaults). */
int tc_course_stored_targets(tc_history *h, tc_course_targets *out);

/* Stores the four targets; they take effect at each course's next update.
 * 0; TC_ERR_ARGUMENT for null or when tc_course_targets_check finds one out
 * of range (nothing is stored); TC_ERR_DATABASE (the targets stored before
 * the failure stay, each one valid on its own). */
int tc_course_store_targets(tc_history *h, const tc_course_targets *t);

/* Sets a course's targets without storing them; a value out of its range
 * leaves that target as it was. They take effect at the next
 * tc_course_update, which first reads the stored targets over them. */
void tc_course_set_targets(tc_course *c, double target_cpm, double target_accuracy, double step_cpm,
                           uint32_t lesson_chars);

/* The speed target in force after the last update, in characters per
 * minute (the set target plus the steps reached) and as milliseconds per
 * key (60000 / cpm); the accuracy target (null: 0). */
double tc_course_target_cpm(const tc_course *c);
double tc_course_target_ms(const tc_course *c);
double tc_course_target_accuracy(const tc_course *c);

/* Works out every key's state from this course's lesson sessions in the
 * history: which keys are in, each key's last TC_COURSE_WINDOW first tries
 * (read from the newest sessions that have tries of a key still short),
 * the speed target's step. It reads only those sessions (and keeps each
 * one's first tries in lesson_tries the first time, when the file can be
 * written), and the stages asked for. `now_unix` ends the
 * TC_COURSE_PAIR_DAYS of the pair statistics. 0; TC_ERR_ARGUMENT for null;
 * TC_ERR_DATABASE; TC_ERR_MEMORY. After a failure the course keeps the
 * states it had. */
int tc_course_update(tc_course *c, tc_history *h, int64_t now_unix);

/* The learner's "Add the Next Key": updates, then stores that one more
 * stage than is in now is wanted (anchored to the history's newest
 * session) and updates again. TC_ERR_STATE when every stage is in already. */
int tc_course_add_next_key(tc_course *c, tc_history *h, int64_t now_unix);

/* Number of keys, and of stages (null: 0); the number of keys in. */
size_t tc_course_key_count(const tc_course *c);
size_t tc_course_stage_count(const tc_course *c);
size_t tc_course_keys_in(const tc_course *c);

/* Key `i` in course order: 0, or TC_ERR_ARGUMENT for null or `i` out of
 * range. */
int tc_course_key_at(const tc_course *c, size_t i, tc_course_key *out);

/* The focus: the key in with the lowest confidence (on a tie the newer
 * key, and Space only when it alone is lowest); once every key of the
 * course is in and learned, the slowest pair of the course's sessions of
 * the last TC_COURSE_PAIR_DAYS days with at least TC_SPEED_MIN_INTERVALS
 * intervals (its first key returned, the second in *pair_second). The
 * speed target then is the first step above the set target at which a key
 * is not learned or that pair is slower than the target (at most
 * TC_COURSE_TARGET_CPM_MAX), and the keys are judged against it. *pair_second (may be null) is 0
 * when the focus is a key. 0 for null. */
uint32_t tc_course_focus(const tc_course *c, uint32_t *pair_second);

/* The focus pair's median interval in milliseconds; -1 when the focus is a
 * key (or for null). */
double tc_course_focus_pair_ms(const tc_course *c);

/* One lesson as a new exercise set (one exercise per line of words; words
 * separated by spaces), about the lesson length long, only of keys in: at
 * least 60 % of the words hold the focus key (or pair), no word comes twice
 * in a row, frequent words are picked more often. With fewer than
 * TC_COURSE_MIN_WORDS qualifying words, pseudo-words of 3 to 8 letters
 * from a character model of the word list. A Japanese course's lesson has
 * a line of single kana, one of words in kana, one of words with kanji and
 * one of phrases (the course file's list after "phrases"), in that order, a
 * line left out when nothing of its kind qualifies; the note of an
 * exercise with kanji is its reading (kana and spaces), which
 * tc_course_readings makes into the lookup tc_romaji_kana_of reads. The same seed and states give
 * the same lesson. 0; TC_ERR_ARGUMENT for null; TC_ERR_MEMORY (*out null).
 * Release with tc_course_lesson_free. */
int tc_course_lesson(const tc_course *c, uint64_t seed, tc_problemset **out);

/* The same into the caller's set (zeroed first, empty after a failure),
 * released with tc_problemset_free. */
int tc_course_lesson_into(const tc_course *c, uint64_t seed, tc_problemset *out);

/* Releases a lesson; accepts null. */
void tc_course_lesson_free(tc_problemset *lesson);

/* The readings of a lesson's exercises (each exercise's note) as a lookup
 * for tc_romaji_kana_of. 0; TC_ERR_ARGUMENT; TC_ERR_MEMORY. */
int tc_course_readings(const tc_problemset *lesson, tc_romaji_readings **out);

#ifdef __cplusplus
}
#endif

#endif
