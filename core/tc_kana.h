/* Japanese typed as kana keys (JIS kana input), with the input method off.
 *
 * Every key of the JIS kana layout types one kana (its legend): the key is
 * known by its position, so its X key code (the evdev code + 8) gives its
 * kana whatever layout the desktop has active. Shift gives ぁぃぅぇぉゃゅょ
 * っを、。・「」 on the keys that have them; on the others it gives the
 * key's own kana. A voiced or semi-voiced kana is two keys, the base kana
 * then ゛ or ゜ (が = か ゛, ぱ = は ゜, ゔ/ヴ = う ゛). Katakana are typed with
 * the same keys. The space bar types a space (for the ideographic space
 * too), as it does in kana input without conversion.
 *
 * The key caps of a text are the kana legends its keys carry, in hiragana
 * (the keys are the same for both scripts); the guide shows them in the
 * script of the text (ヴ: ウ ゛). A kana session gives the session engine
 * the key caps as its exercise (tc_kana_session_start), and each key's kana
 * is judged against the next cap, so everything downstream (events,
 * statistics, history, weak spots) works on the kana keys. The session is
 * stored with the input method "kana" (TC_INPUT_METHOD_KANA).
 *
 * An exercise with kanji is typed through its reading, as in romaji
 * practice (tc_kana_text_of). */
#ifndef TC_KANA_H
#define TC_KANA_H

#include <stddef.h>
#include <stdint.h>

#include "tc_keyboard.h"
#include "tc_problemset.h"
#include "tc_romaji.h"
#include "tc_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The voiced and semi-voiced sound marks, the keys after a base kana. */
#define TC_KANA_VOICED 0x309Bu      /* ゛ */
#define TC_KANA_SEMI_VOICED 0x309Cu /* ゜ */

/* ---- The layout ---- */

/* The kana of the key with X key code `keycode` (evdev code + 8), with
 * Shift held when `shift` is non-zero: a key cap (hiragana, ゛ ゜ ー,
 * punctuation, or the space of the space bar), or 0 for a key that types
 * none. */
uint32_t tc_kana_of_keycode(unsigned keycode, int shift);

/* The kana of the key that types the ASCII character `c` on the JIS layout
 * (with Shift when `c` is its shifted character), for platforms that give
 * no key codes; 0 for none. */
uint32_t tc_kana_of_jis_char(uint32_t c);

/* The key typing key cap `cap` (katakana are folded to hiragana): returns 1
 * and writes the key's index in the JIS layout (tc_keyboard_get
 * (TC_LAYOUT_JIS)), its X key code and the Shift flag, each only when its
 * pointer is non-null; 0 and writes nothing when no key types it. */
int tc_kana_key(uint32_t cap, uint64_t *key_index, unsigned *keycode, int *shift);

/* The kana legends of key `key_index` of layout `kb`, written through the
 * non-null pointers (0 for none): 1 when the key carries a kana, else 0
 * (also for a layout other than JIS, or a null one). */
int tc_kana_legends(const tc_keyboard *kb, uint64_t key_index, uint32_t *normal, uint32_t *shifted);

/* ---- Texts ---- */

/* Number of key caps of `cp` (1 or 2), 0 when no key sequence types it;
 * writes them (hiragana caps) through `caps` when non-null (room for 2). */
size_t tc_kana_caps_of(uint32_t cp, uint32_t caps[2]);

/* 1 when `n` > 0 and every code point of the text can be typed as kana
 * keys (hiragana and katakana but ゎゐゑヮヰヱヵヶ, ー 、。・「」, the space
 * and the ideographic space), else 0 (also for null). */
int tc_kana_typeable(const uint32_t *cps, size_t n);

/* What is typed for exercise `p`: its own code points when they can be
 * typed as kana keys, else its reading from `r` (may be null) when that can
 * be, else null (the exercise is left out of kana practice). Borrowed from
 * `p` or `r`; `len` gets the count (0 with null). */
const uint32_t *tc_kana_text_of(const tc_problem *p, const tc_romaji_readings *r, size_t *len);

/* ---- The matcher of one exercise ---- */

typedef struct tc_kana tc_kana; /* opaque */

/* A matcher for the kana text `cps` (copied): 0; TC_ERR_ARGUMENT for a null
 * `out`, a null or empty text, or one that is not typeable; TC_ERR_MEMORY.
 * `*out` is null after a failure. */
int tc_kana_new(const uint32_t *cps, size_t n, tc_kana **out);

/* Releases the matcher; accepts null. */
void tc_kana_free(tc_kana *m);

/* The key caps of the whole text, in hiragana (what the session judges);
 * borrowed until the free (null: null and 0). */
const uint32_t *tc_kana_caps(const tc_kana *m, size_t *len);

/* The key caps as the guide shows them: katakana where the text's
 * character is katakana (null: null and 0). */
const uint32_t *tc_kana_guide(const tc_kana *m, size_t *len);

/* The characters of the text that key cap `pos` belongs to: [*begin, *end)
 * as indices into the text given to tc_kana_new (が for both か and ゛). 0,
 * or TC_ERR_ARGUMENT for null or `pos` not below the number of caps. */
int tc_kana_span(const tc_kana *m, size_t pos, size_t *begin, size_t *end);

/* Gives the session the key caps as its next exercise
 * (tc_session_set_problem); status as that call, TC_ERR_ARGUMENT for
 * null. */
int tc_kana_session_start(const tc_kana *m, tc_session *s);

/* Judges the kana of one key (`key`, from tc_kana_of_keycode or
 * tc_kana_of_jis_char; a katakana is folded to hiragana) against the
 * session's next cap. Status as tc_session_input_cp; TC_ERR_ARGUMENT for a
 * null matcher or session. */
int tc_kana_session_input(const tc_kana *m, tc_session *s, uint32_t key, uint64_t now_ms);

/* ---- Weak-spot practice in kana keys ---- */

/* Fills `out` with one exercise per exercise of `set`, in the same order:
 * its text and code points are the key caps of what is typed for it
 * (tc_kana_text_of), its id is tc_problem_id of those caps (the id older
 * kana sessions stored for it), line copied, no note; an exercise left out of
 * kana practice gets the empty text. With the report of
 * tc_weak_analyze_input(..., "kana", ...) tc_weak_weights then weighs each
 * exercise by its keys. `out` is zeroed first: 0; TC_ERR_ARGUMENT for a
 * null set or `out`; TC_ERR_MEMORY (`out` empty again). Release with
 * tc_problemset_free. */
int tc_kana_caps_set(const tc_problemset *set, const tc_romaji_readings *r, tc_problemset *out);

#ifdef __cplusplus
}
#endif

#endif
