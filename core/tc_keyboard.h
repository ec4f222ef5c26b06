/* The JIS and US keyboard layouts: key geometry, fingers, labels, and the
 * key and Shift key for a character. Layouts are built once, at the first
 * tc_keyboard_get, and read-only for the rest of the run; compare them by
 * pointer.
 *
 * Geometry is in key units: x from the keyboard's left edge, y the row (0 the
 * digit row, 4 the space-bar row); every key is one unit high. Fingers are 0
 * to 8 from the left little finger to the right little finger, 4 the thumb.
 * Not thread-safe (the lazy build is unguarded). */
#ifndef TC_KEYBOARD_H
#define TC_KEYBOARD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Key kinds: a character key, the space bar, the two Shift keys, and Tab,
 * Caps, BS, Enter and the blank keys. */
enum { TC_KEY_CHAR = 0, TC_KEY_SPACE, TC_KEY_LEFT_SHIFT, TC_KEY_RIGHT_SHIFT, TC_KEY_OTHER };

/* One key. `normal` and `shifted` are the code points typed without and
 * with Shift (0 for none). `label` is the main engraving (the capital on
 * letter keys), `shift_label` the upper one (empty on letter and special
 * keys); both are NUL-terminated UTF-8. `home` marks the F and J keys. */
typedef struct tc_key {
    float x, y, width;
    int32_t kind;
    uint8_t finger, home;
    uint32_t normal, shifted;
    char label[12], shift_label[8];
} tc_key;

/* A layout: display name "JIS" or "US", `count` keys in reading order (rows
 * top to bottom, left to right, the space bar last), and the overall size
 * (15 x 5 key units for both). */
typedef struct tc_keyboard {
    const char *name;
    const tc_key *keys;
    uint64_t count;
    float width, height;
} tc_keyboard;

/* Layout indexes. */
enum { TC_LAYOUT_JIS = 0, TC_LAYOUT_US = 1 };

/* Layout TC_LAYOUT_JIS or TC_LAYOUT_US; null for any other index. The pointer for an
 * index never changes. */
const tc_keyboard *tc_keyboard_get(unsigned layout);

/* The layout index of a stored "keyboard" setting: TC_LAYOUT_US for exactly
 * "us", else TC_LAYOUT_JIS (also for null). */
int tc_keyboard_from_name(const char *name);

/* The setting value of a layout: "us" for TC_LAYOUT_US, "jis" for anything
 * else. */
const char *tc_keyboard_setting_name(int layout);

/* Finds the first character key or space bar typing `cp` (without Shift
 * before with Shift on the same key): returns 1 and writes the key's index
 * and the Shift flag, each only when its pointer is non-null; returns 0 and
 * writes nothing when no key types it (also for a null keyboard or cp 0).
 * The yen sign is typed by the JIS backslash key; the US layout has none. */
int tc_keyboard_lookup(const tc_keyboard *kb, uint32_t cp, uint64_t *key_index, int *shift);

/* The index of the Shift key to hold with a key typed by `finger`: right
 * Shift for a left-hand finger (0 to 3), else left Shift; -1 when the
 * keyboard is null or has no such key. */
int64_t tc_keyboard_shift_key(const tc_keyboard *kb, unsigned finger);

/* The finger's name in the display language (owned by the message table);
 * the empty text for a finger above 8. */
const char *tc_finger_name(unsigned finger);

#ifdef __cplusplus
}
#endif

#endif
