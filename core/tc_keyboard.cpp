/* Keyboard layouts: the JIS and US keyboards as flat key lists, the key and
 * Shift key that type a character, and the finger names.
 *
 * Both layouts are built from the two row tables below by one builder, at
 * the first tc_keyboard_get, and never change afterwards. Nothing is read
 * from files. The fingers come from the character a key types (the classic
 * touch-typing columns) and, for the keys outside those columns, from the
 * side of the keyboard the key sits on.
 *
 * Invariants:
 *   1. g_built is 0 until both layouts are fully built, then 1 for the run.
 *   2. g_kb[i].keys == g_keys[i] and g_kb[i].count <= KEY_SLOTS.
 *   3. Labels are NUL-terminated within their arrays.
 *
 * States: not built -> built (tc_keyboard_get with TC_LAYOUT_JIS or TC_LAYOUT_US). The lazy
 * build is not locked: every caller runs on the application's main thread.
 */
#include "tc_keyboard.h"

#include <cassert>
#include <cstring>

#include "tc_message.h"
#include "tc_text.h"
#include "tc_text_internal.h"

namespace
{

/* One row of a layout: an optional leading special key, a run of character
 * keys read position by position from the two strings (0x01 = no character
 * at that position), and an optional trailing special key. A null label
 * means there is no key; an empty label still makes a (blank) key. */
struct tc_key_row {
    const char *lead_label;
    float lead_width;
    int lead_kind;
    const char *normal_chars;
    const char *shifted_chars;
    const char *trail_label;
    float trail_width;
    int trail_kind;
};

constexpr tc_key_row JIS_ROWS[4] = {
    {"", 1.0f, TC_KEY_OTHER, "1234567890-^\\", "!\"#$%&'()\x01=~|", "BS", 1.0f, TC_KEY_OTHER},
    {"Tab", 1.5f, TC_KEY_OTHER, "qwertyuiop@[", "QWERTYUIOP`{", "Enter", 1.5f, TC_KEY_OTHER},
    {"Caps", 1.75f, TC_KEY_OTHER, "asdfghjkl;:]", "ASDFGHJKL+*}", "", 1.25f, TC_KEY_OTHER},
    {"Shift", 2.25f, TC_KEY_LEFT_SHIFT, "zxcvbnm,./\x01", "ZXCVBNM<>?_", "Shift", 1.75f,
     TC_KEY_RIGHT_SHIFT},
};

constexpr tc_key_row US_ROWS[4] = {
    {nullptr, 0.0f, TC_KEY_OTHER, "`1234567890-=", "~!@#$%^&*()_+", "BS", 2.0f, TC_KEY_OTHER},
    {"Tab", 1.5f, TC_KEY_OTHER, "qwertyuiop[]\\", "QWERTYUIOP{}|", nullptr, 0.0f, TC_KEY_OTHER},
    {"Caps", 1.75f, TC_KEY_OTHER, "asdfghjkl;'", "ASDFGHJKL:\"", "Enter", 2.25f, TC_KEY_OTHER},
    {"Shift", 2.25f, TC_KEY_LEFT_SHIFT, "zxcvbnm,./", "ZXCVBNM<>?", "Shift", 2.75f,
     TC_KEY_RIGHT_SHIFT},
};

constexpr std::size_t KEY_SLOTS = 64;

tc_keyboard g_kb[2];
tc_key g_keys[2][KEY_SLOTS];
int g_built = 0;

/* Touch-typing columns, tried top to bottom; characters outside them are
 * typed by the little finger of the side the key sits on. */
struct finger_set {
    const char *chars;
    unsigned char finger;
};

constexpr finger_set FINGER_SETS[] = {
    {"`1qaz", 0},    {"2wsx", 1}, {"3edc", 2}, {"45rtfgvb", 3},
    {"67yuhjnm", 5}, {"8ik,", 6}, {"9ol.", 7},
};

unsigned char finger_for(uint32_t c, float x)
{
    if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    if (c != 0 && c < 128) {
        for (const finger_set &set : FINGER_SETS) {
            if (std::strchr(set.chars, static_cast<int>(c)) != nullptr)
                return set.finger;
        }
    }
    return x >= 7.0f ? 8 : 0;
}

/* Writes the UTF-8 form of `cp` as a label (empty for 0). */
void set_cp_label(char *out, uint32_t cp)
{
    out[0] = '\0';
    if (cp == 0)
        return;
    const std::size_t n = tc_utf8_encode(cp, out);
    out[n] = '\0';
}

struct key_list {
    tc_key *keys;
    std::size_t count;
};

/* Appends a key if a slot is left; a key past the last slot is dropped. */
tc_key *append(key_list &list, float x, float y, float width, int kind, unsigned char finger)
{
    if (list.count >= KEY_SLOTS)
        return nullptr;
    tc_key *k = &list.keys[list.count++];
    *k = tc_key{};
    k->x = x;
    k->y = y;
    k->width = width;
    k->kind = kind;
    k->finger = finger;
    return k;
}

unsigned char row_byte(const char *chars, std::size_t i)
{
    const unsigned char b = static_cast<unsigned char>(chars[i]);
    return b == 0x01 ? 0 : b;
}

void build_one(unsigned layout, const tc_key_row rows[4], const char *name)
{
    key_list list{g_keys[layout], 0};
    float overall = 15.0f;

    for (int r = 0; r < 4; ++r) {
        const tc_key_row &row = rows[r];
        const float y = static_cast<float>(r);
        float x = 0.0f;

        if (row.lead_label != nullptr) {
            if (tc_key *k = append(list, 0.0f, y, row.lead_width, row.lead_kind, 0))
                tc::copy_field(k->label, sizeof k->label, row.lead_label);
            x = row.lead_width;
        }

        const std::size_t n_chars = std::strlen(row.normal_chars);
        for (std::size_t i = 0; i < n_chars; ++i) {
            const uint32_t n = row_byte(row.normal_chars, i);
            const uint32_t s = row_byte(row.shifted_chars, i);
            const float width = (layout != 0 && n == '\\') ? 1.5f : 1.0f;
            const unsigned char finger = finger_for(n != 0 ? n : s, x);

            if (tc_key *k = append(list, x, y, width, TC_KEY_CHAR, finger)) {
                k->normal = n;
                k->shifted = s;
                k->home = (n == 'f' || n == 'j') ? 1 : 0;
                if (n >= 'a' && n <= 'z') {
                    set_cp_label(k->label, s);
                } else {
                    set_cp_label(k->label, n);
                    set_cp_label(k->shift_label, s);
                    if (layout == 0 && n == '\\')
                        tc::copy_field(k->label, sizeof k->label, "\xC2\xA5"); /* yen sign */
                    else if (layout == 0 && n == 0 && s == '_')
                        tc::copy_field(k->label, sizeof k->label, "\\");
                }
            }
            x += width;
        }

        if (row.trail_label != nullptr) {
            if (tc_key *k = append(list, x, y, row.trail_width, row.trail_kind, 8))
                tc::copy_field(k->label, sizeof k->label, row.trail_label);
            x += row.trail_width;
        }

        if (x > overall)
            overall = x;
    }

    const float space_x = layout == TC_LAYOUT_JIS ? 4.5f : 3.75f;
    const float space_w = layout == TC_LAYOUT_JIS ? 5.0f : 6.25f;
    if (tc_key *k = append(list, space_x, 4.0f, space_w, TC_KEY_SPACE, 4))
        k->normal = 0x20;

    tc_keyboard &kb = g_kb[layout];
    kb.name = name;
    kb.keys = list.keys;
    kb.count = list.count;
    kb.width = overall;
    kb.height = 5.0f;
}

#ifndef NDEBUG
/* Invariants 1 to 3 once both layouts are built, checked in debug builds. */
void assert_keyboards_ok()
{
    assert(g_built == 1);
    for (unsigned i = 0; i < 2; i++) {
        assert(g_kb[i].keys == g_keys[i] && g_kb[i].count <= KEY_SLOTS);
        for (uint64_t k = 0; k < g_kb[i].count; k++) {
            const tc_key &key = g_kb[i].keys[k];
            assert(std::memchr(key.label, 0, sizeof key.label) != nullptr);
            assert(std::memchr(key.shift_label, 0, sizeof key.shift_label) != nullptr);
            assert(key.finger < TC_MSG_FINGER_COUNT);
        }
    }
}
#else
inline void assert_keyboards_ok() {}
#endif

} // namespace

extern "C" {

const tc_keyboard *tc_keyboard_get(unsigned layout)
{
    if (layout > TC_LAYOUT_US)
        return nullptr;
    if (!g_built) {
        build_one(TC_LAYOUT_JIS, JIS_ROWS, "JIS");
        build_one(TC_LAYOUT_US, US_ROWS, "US");
        g_built = 1;
        assert_keyboards_ok();
    }
    return &g_kb[layout];
}

int tc_keyboard_from_name(const char *name)
{
    return (name != nullptr && std::strcmp(name, "us") == 0) ? TC_LAYOUT_US : TC_LAYOUT_JIS;
}

const char *tc_keyboard_setting_name(int layout)
{
    return layout == TC_LAYOUT_US ? "us" : "jis";
}

int tc_keyboard_lookup(const tc_keyboard *kb, uint32_t cp, uint64_t *key_index, int *shift)
{
    if (kb == nullptr || cp == 0)
        return 0;
    if (cp == 0xA5) {
        /* The JIS backslash key is engraved with the yen sign. */
        if (kb != &g_kb[0])
            return 0;
        cp = 0x5C;
    }
    for (uint64_t i = 0; i < kb->count; ++i) {
        const tc_key &k = kb->keys[i];
        if (k.kind != TC_KEY_CHAR && k.kind != TC_KEY_SPACE)
            continue;
        int needs_shift;
        if (k.normal == cp)
            needs_shift = 0;
        else if (k.shifted == cp)
            needs_shift = 1;
        else
            continue;
        if (key_index != nullptr)
            *key_index = i;
        if (shift != nullptr)
            *shift = needs_shift;
        return 1;
    }
    return 0;
}

int64_t tc_keyboard_shift_key(const tc_keyboard *kb, unsigned finger)
{
    if (kb == nullptr || kb->count == 0)
        return -1;
    /* The Shift key is pressed by the other hand. */
    const int want = finger < 4 ? TC_KEY_RIGHT_SHIFT : TC_KEY_LEFT_SHIFT;
    for (uint64_t i = 0; i < kb->count; ++i) {
        if (kb->keys[i].kind == want)
            return static_cast<int64_t>(i);
    }
    return -1;
}

const char *tc_finger_name(unsigned finger)
{
    if (finger >= TC_MSG_FINGER_COUNT)
        return "";
    return tc_str(TC_MSG_FINGER_FIRST + finger);
}

} // extern "C"
