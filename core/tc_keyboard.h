/* The JIS and US keyboard layouts: key geometry, fingers, labels, and the
 * key and Shift key for a character. Layouts are built once and read-only;
 * compare them by pointer. */
#ifndef TC_KEYBOARD_H
#define TC_KEYBOARD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { TC_KEY_CHAR = 0, TC_KEY_SPACE, TC_KEY_LEFT_SHIFT, TC_KEY_RIGHT_SHIFT,
       TC_KEY_OTHER };

typedef struct tc_key {
    float    x, y, width;
    int32_t  kind;
    uint8_t  finger, home;
    uint32_t normal, shifted;
    char     label[12], shift_label[8];
} tc_key;

typedef struct tc_keyboard {
    const char   *name;
    const tc_key *keys;
    uint64_t      count;
    float         width, height;
} tc_keyboard;

const tc_keyboard *tc_keyboard_get(unsigned layout);
int          tc_keyboard_from_name(const char *name);
const char  *tc_keyboard_setting_name(int layout);
int          tc_keyboard_lookup(const tc_keyboard *kb, uint32_t cp,
                                uint64_t *key_index, int *shift);
int64_t      tc_keyboard_shift_key(const tc_keyboard *kb, unsigned finger);
const char  *tc_finger_name(unsigned finger);

#ifdef __cplusplus
}
#endif

#endif
