/* Guiding a composition of the platform's input method.
 *
 * While the learner types Japanese through the input method, what they have
 * typed of the current exercise is in two places: the committed text (in
 * the session) and the composition the input method still holds (kana
 * already formed plus the Latin letters not yet turned into kana). These
 * functions tell, from the exercise's reading, where that leaves the
 * learner in the romaji spelling: the guide with its typed part, the next
 * key, and whether the composition is the whole reading or has gone wrong.
 * Nothing here judges: the session never hears of a composition.
 *
 * Typical use: tc_compose_reading_at for the reading of the uncommitted rest
 * (after the committed prefix), then tc_compose_guide with the reading up to
 * that point followed by the composition. */
#ifndef TC_COMPOSE_H
#define TC_COMPOSE_H

#include <stddef.h>
#include <stdint.h>

#include "tc_romaji.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where a composition stands against the reading. */
enum {
    TC_COMPOSE_TYPING = 0,   /* on the way: the next key is known */
    TC_COMPOSE_WHOLE = 1,    /* the whole reading is composed */
    TC_COMPOSE_WRONG = 2,    /* a key inside it cannot lead to the reading */
    TC_COMPOSE_CONVERTED = 3 /* it holds converted text (kanji): not kana */
};

/* The result of tc_compose_guide. */
typedef struct tc_compose {
    int state;         /* TC_COMPOSE_* */
    uint32_t next_key; /* the guide letter to type next; 0 unless TYPING */
} tc_compose;

/* Where the reading of `text` from code point `from` on begins: the
 * characters that have a spelling (kana, ASCII, ...) stand for themselves in
 * the reading (katakana equal to their hiragana), every other character
 * (kanji) for one or more reading characters. 1 and *offset when exactly one
 * offset lines both parts of the text up with the reading; 0 when none or
 * more than one does (`from` inside a kanji word), for null arguments or
 * `from` beyond the text, and when memory runs out. `from` equal to the text's length gives the
 * reading's length. */
int tc_compose_reading_at(const uint32_t *text, size_t n, const uint32_t *reading, size_t rn,
                          size_t from, size_t *offset);

/* tc_compose_reading_at that tells a failure apart from an offset that
 * cannot be told: TC_OK with *found 1 and *offset, or *found 0 (none or
 * more than one offset); TC_ERR_ARGUMENT for null places or `from` beyond
 * the text; TC_ERR_MEMORY. *found is 0 after a failure. */
int tc_compose_reading_find(const uint32_t *text, size_t n, const uint32_t *reading, size_t rn,
                            size_t from, size_t *offset, int *found);

/* Follows `composition` (m code points; full-width ASCII is read as ASCII,
 * katakana as hiragana) through a matcher of `reading` (n code points,
 * typeable) in guide style `style`: formed kana must be the reading's next
 * characters and advance the matcher by a spelling of them; ASCII letters
 * are keys. *out_matcher (owned by the caller, tc_romaji_free) is left where
 * the composition got to (for TC_COMPOSE_WRONG: before the first key that
 * could not lead to the reading; for TC_COMPOSE_CONVERTED: at the start).
 * 0; TC_ERR_ARGUMENT for null places, a null composition with m > 0, or a
 * reading tc_romaji_new refuses; TC_ERR_MEMORY. After a failure
 * *out_matcher is null and *out zero. */
int tc_compose_guide(const uint32_t *reading, size_t n, const uint32_t *composition, size_t m,
                     int style, tc_romaji **out_matcher, tc_compose *out);

/* 1 when the `kn` code points `kana` are the reading's characters from
 * `at` on (katakana equal to their hiragana, full-width ASCII to ASCII); 0
 * otherwise, for no kana, null places or `at` beyond the reading. */
int tc_compose_continues(const uint32_t *reading, size_t rn, size_t at, const uint32_t *kana,
                         size_t kn);

/* A conversion miss: the commit that added the events of session `s` from
 * `first_event` on made a miss (the session had `misses_before` misses
 * before it) although the last kana composition before it, `kana`, was the
 * reading from `reading_at` on (tc_compose_continues): the right keys, the
 * wrong candidate. The index of the commit's first miss event, or -1 when
 * the commit made no conversion miss (or for a null session). */
int64_t tc_compose_conversion_miss(const tc_session *s, size_t first_event, uint32_t misses_before,
                                   const uint32_t *reading, size_t rn, size_t reading_at,
                                   const uint32_t *kana, size_t kn);

#ifdef __cplusplus
}
#endif

#endif
