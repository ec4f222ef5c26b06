/* Japanese typed as romaji keystrokes, with the input method off.
 *
 * An exercise of kana (hiragana or katakana, small kana, ー, ゔ/ヴ, ヵ, ヶ),
 * printable ASCII, the ideographic space, full-width ASCII and 。、・「」～〜
 * is typed letter by letter. Every spelling of a standard romaji table is
 * accepted (shi/si/ci, kya/kixya, kka for っか, n or nn for ん, ...). The
 * guide is one spelling of the whole exercise: it starts as the style's
 * default spelling and its untyped rest is respelt whenever the learner
 * takes another accepted spelling, so the next guide letter is always the
 * key that continues what was typed.
 *
 * A romaji session gives the session engine the guide as its exercise
 * (tc_romaji_session_start); each key goes through tc_romaji_session_input,
 * which respells the rest of the session's expected text when the key
 * continues an accepted spelling, and then judges the key, so everything
 * downstream (events, statistics, history, weak spots) works on letters.
 *
 * Readings: a category file NAME.txt may have NAME.readings.tsv beside it,
 * UTF-8 lines "exercise text<TAB>reading in kana"; an exercise with kanji is
 * typed through its reading. */
#ifndef TC_ROMAJI_H
#define TC_ROMAJI_H

#include <stddef.h>
#include <stdint.h>

#include "tc_problemset.h"
#include "tc_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Guide styles (stored setting "romaji_style": "hepburn", "kunrei"). */
enum {
    TC_ROMAJI_HEPBURN = 0, /* shi chi tsu fu ji sha cha ja (the default) */
    TC_ROMAJI_KUNREI = 1   /* si ti tu hu zi sya tya zya */
};

/* 1 when `n` > 0 and every code point of the text has a romaji spelling
 * (kana, printable ASCII, U+3000, U+FF01..U+FF5E, 。、・「」ー～ and 〜
 * U+301C, which the ~ key gives through the input method), else 0
 * (also for null). */
int tc_romaji_typeable(const uint32_t *cps, size_t n);

/* The stored setting value of a style, and back: "kunrei" for
 * TC_ROMAJI_KUNREI, "hepburn" for anything else; TC_ROMAJI_KUNREI only for
 * exactly "kunrei", else TC_ROMAJI_HEPBURN (also for null). */
const char *tc_romaji_style_name(int style);
int tc_romaji_style_from_name(const char *name);

/* ---- The matcher of one exercise ---- */

typedef struct tc_romaji tc_romaji; /* opaque */

/* A matcher for the text `cps` (copied) in guide style `style`, with
 * nothing typed: 0; TC_ERR_ARGUMENT for a null `out`, a null or empty text,
 * a text that is not typeable, or an unknown style; TC_ERR_MEMORY. `*out`
 * is null after a failure. */
int tc_romaji_new(const uint32_t *cps, size_t n, int style, tc_romaji **out);

/* Releases the matcher; accepts null. */
void tc_romaji_free(tc_romaji *m);

/* The guide: the typed letters followed by the respelt rest; borrowed until
 * the next key or the free (null: null and 0). */
const uint32_t *tc_romaji_guide(const tc_romaji *m, size_t *len);

/* Number of guide letters typed (accepted) so far (null: 0). */
size_t tc_romaji_typed(const tc_romaji *m);

/* The characters of the exercise text that guide letter `pos` spells:
 * [*begin, *end) as indices into the text given to tc_romaji_new (all of
 * しゃ for each letter of "sha", っ for the first k of "kka"). 0, or
 * TC_ERR_ARGUMENT for null or `pos` not below the guide's length. */
int tc_romaji_span(const tc_romaji *m, size_t pos, size_t *begin, size_t *end);

/* 1 when `key` typed after the typed letters continues an accepted spelling
 * of the exercise, else 0 (also for null, or when the exercise is already
 * complete). */
int tc_romaji_accepts(const tc_romaji *m, uint32_t key);

/* What tc_romaji_key did with a key. */
enum {
    TC_ROMAJI_KEY_NO_MEMORY = -1, /* memory ran out; nothing changed */
    TC_ROMAJI_KEY_REFUSED = 0,    /* not accepted; nothing changed */
    TC_ROMAJI_KEY_TYPED = 1       /* accepted and counted as typed */
};

/* Types `key`: when it is accepted, the rest of the guide is respelt so
 * that the letter at tc_romaji_typed() is `key` (the guide is kept as it is
 * when it already continues with `key`), the letter counts as typed and
 * TC_ROMAJI_KEY_TYPED is returned; otherwise nothing changes and
 * TC_ROMAJI_KEY_REFUSED is returned (also for null, or a complete
 * exercise), or TC_ROMAJI_KEY_NO_MEMORY. */
int tc_romaji_key(tc_romaji *m, uint32_t key);

/* Removes the last typed letter (the guide stays as it is): 1, or 0 when
 * nothing was typed (or null). */
int tc_romaji_back(tc_romaji *m);

/* 1 when the typed letters spell the whole exercise (its last character is
 * complete), else 0 (also for null). */
int tc_romaji_complete(const tc_romaji *m);

/* ---- Driving a session ---- */

/* Sets the matcher's guide as the session's next exercise
 * (tc_session_set_problem with the current guide). Call it right after
 * tc_romaji_new, before any key: the stored exercise text and id are those
 * of the guide, as tc_romaji_guide_set computes them. Status as
 * tc_session_set_problem; TC_ERR_ARGUMENT for a null argument. */
int tc_romaji_session_start(tc_romaji *m, tc_session *s);

/* Judges one key in the session. When no kept miss stands in the session's
 * typed text and the key is accepted, the session's untyped rest is
 * replaced by the respelt guide (tc_session_replace_rest) and the key is
 * judged correct; otherwise it is judged against the guide's next letter as
 * it is (a miss). While a kept miss stands (keep-errors mode) nothing is
 * respelt. Status as tc_session_input_cp (TC_ERR_STATE once the exercise
 * is complete or the time is up), TC_ERR_ARGUMENT for null, TC_ERR_MEMORY;
 * after a non-zero status the matcher's typed letters are as they were. */
int tc_romaji_session_input(tc_romaji *m, tc_session *s, uint32_t key, uint64_t now_ms);

/* A backspace in the session (tc_session_backspace); when it removed an
 * accepted letter the matcher drops it too. Status as tc_session_backspace;
 * TC_ERR_ARGUMENT for null. */
int tc_romaji_session_backspace(tc_romaji *m, tc_session *s, uint64_t now_ms);

/* ---- Readings ---- */

typedef struct tc_romaji_readings tc_romaji_readings; /* opaque */

/* Loads the readings file `path_utf8` (UTF-8, optional byte order mark, LF
 * or CR LF): one line "exercise text<TAB>reading". Lines without a TAB,
 * with an empty text, or whose reading is empty or not typeable are
 * skipped; for a text given twice the last line counts (a line appended
 * later corrects an earlier one). A file that does not exist gives 0 and an
 * empty lookup. 0; TC_ERR_ARGUMENT for a null path or `out`; TC_ERR_FILE
 * when the file exists but cannot be read or is larger than
 * TC_PROBLEMSET_MAX_BYTES (refused before it is read, or once it has grown
 * past it while being read); TC_ERR_MEMORY. `*out` is null after a
 * failure. The file is read a chunk at a time, never held whole. */
int tc_romaji_readings_load(const char *path_utf8, tc_romaji_readings **out);

/* The same from a buffer of `len` bytes (null bytes only with 0). */
int tc_romaji_readings_load_buffer(const char *bytes, size_t len, tc_romaji_readings **out);

/* Releases the lookup; accepts null. */
void tc_romaji_readings_free(tc_romaji_readings *r);

/* Number of readings held (null: 0). */
size_t tc_romaji_readings_count(const tc_romaji_readings *r);

/* The reading of the exercise text `text` (UTF-8, exact match) as borrowed
 * code points and their number, or null and 0 (null lookup or text, or no
 * reading). */
const uint32_t *tc_romaji_readings_find(const tc_romaji_readings *r, const char *text, size_t *len);

/* What is typed for exercise `p`: its own code points when it is typeable,
 * else its reading from `r` (may be null), else null (the exercise is left
 * out of romaji practice). Borrowed from `p` or `r`; `len` gets the count
 * (0 with null). */
const uint32_t *tc_romaji_kana_of(const tc_problem *p, const tc_romaji_readings *r, size_t *len);

/* Appends the line "text<TAB>reading<LF>" to the readings file (created
 * when missing; a file whose last line lacks its LF gets one first). 0;
 * TC_ERR_ARGUMENT for a null path, a null or empty text or one holding TAB,
 * CR, LF or malformed UTF-8, or a reading that is empty, malformed or not
 * typeable (tc_romaji_typeable); TC_ERR_MEMORY; TC_ERR_FILE when the file
 * cannot be read or written, in which case it is as it was. The file is
 * rewritten whole into a new file beside it that replaces it only when
 * complete, so a process killed at any moment leaves no cut line. No byte
 * order mark is written. */
int tc_romaji_readings_append(const char *path_utf8, const char *text, const char *reading);

/* Appends the exercise "text<TAB>note" to the category file category_path
 * (as tc_problemset_append) and its reading to the category's readings file
 * (as tc_romaji_readings_append), both or neither: on any failure both
 * files are as they were (a missing one stays missing). Statuses as the two
 * appends (TC_ERR_ARGUMENT for a bad text, note or reading, before anything
 * is written; TC_ERR_FILE when either file cannot be written). */
int tc_romaji_append_with_reading(const char *category_path, const char *text, const char *note,
                                  const char *reading);

/* Writes the readings file's path for the category file `category_path`
 * (its ".txt" ending replaced by ".readings.tsv", or ".readings.tsv"
 * appended when it has none) into `out` when `cap` is large enough for it
 * and its terminating zero; returns the path's length without the zero
 * (0 for a null path). */
size_t tc_romaji_readings_path(const char *category_path, char *out, size_t cap);

/* ---- Weak-spot practice in romaji ---- */

/* Fills `out` with one exercise per exercise of `set`, in the same order:
 * its text and code points are the guide of style `style` of what is typed
 * for it (tc_romaji_kana_of), its id is tc_problem_id of that guide (the id
 * romaji sessions of older programs stored for it; sessions now store the
 * exercise as written, under its own id), line copied, no note. An exercise that
 * is left out of romaji practice gets the empty text (no code points). With
 * the report of tc_weak_analyze_input(..., "romaji", ...) tc_weak_weights
 * then weighs each exercise by the letters of its guide. `out` is zeroed
 * first: 0; TC_ERR_ARGUMENT for a null set or `out`, or an unknown style;
 * TC_ERR_MEMORY (`out` empty again). Release with tc_problemset_free. */
int tc_romaji_guide_set(const tc_problemset *set, const tc_romaji_readings *r, int style,
                        tc_problemset *out);

#ifdef __cplusplus
}
#endif

#endif
