/* Kana keys: the JIS kana layout (key code, JIS character and key of each
 * kana), the key caps of a text and the matcher that drives a session on
 * them.
 *
 * The layout is one table of the 48 kana keys below, read in place; the
 * key index of a JIS key is found by its ASCII legend in tc_keyboard's JIS
 * layout, once per lookup. A text's caps are built once, when its matcher
 * is made: nothing is respelt while typing (each kana has exactly one key
 * sequence), so a judged key is one table lookup and one session input.
 *
 * Invariants of a matcher:
 *   1. caps, guide, span_begin and span_end hold cap_count entries;
 *      cap_count >= n >= 1.
 *   2. span_begin is non-decreasing, span_end[i] == span_begin[i] + 1, and
 *      the caps of one text character are next to each other. */
#include "tc_kana.h"

#include <cassert>
#include <cstring>

#include "tc_alloc.h"
#include "tc_message.h"
#include "tc_problemset_internal.h"
#include "tc_text.h"

namespace
{

/* One kana key: its ASCII legend on the JIS layout (the ろ key has only the
 * shifted '_'), its X key code, and its kana without and with Shift (0 where
 * Shift gives the key's own kana). */
struct kana_key {
    char jis_normal, jis_shifted;
    unsigned char keycode;
    uint32_t normal, shifted;
};

constexpr kana_key KEYS[] = {
    /* The digit row. */
    {'1', '!', 10, 0x306C, 0},       /* ぬ */
    {'2', '"', 11, 0x3075, 0},       /* ふ */
    {'3', '#', 12, 0x3042, 0x3041},  /* あ ぁ */
    {'4', '$', 13, 0x3046, 0x3045},  /* う ぅ */
    {'5', '%', 14, 0x3048, 0x3047},  /* え ぇ */
    {'6', '&', 15, 0x304A, 0x3049},  /* お ぉ */
    {'7', '\'', 16, 0x3084, 0x3083}, /* や ゃ */
    {'8', '(', 17, 0x3086, 0x3085},  /* ゆ ゅ */
    {'9', ')', 18, 0x3088, 0x3087},  /* よ ょ */
    {'0', 0, 19, 0x308F, 0x3092},    /* わ を */
    {'-', '=', 20, 0x307B, 0},       /* ほ */
    {'^', '~', 21, 0x3078, 0},       /* へ */
    {'\\', '|', 132, 0x30FC, 0},     /* ー, the yen key */
    /* The top row. */
    {'q', 'Q', 24, 0x305F, 0},      /* た */
    {'w', 'W', 25, 0x3066, 0},      /* て */
    {'e', 'E', 26, 0x3044, 0x3043}, /* い ぃ */
    {'r', 'R', 27, 0x3059, 0},      /* す */
    {'t', 'T', 28, 0x304B, 0},      /* か */
    {'y', 'Y', 29, 0x3093, 0},      /* ん */
    {'u', 'U', 30, 0x306A, 0},      /* な */
    {'i', 'I', 31, 0x306B, 0},      /* に */
    {'o', 'O', 32, 0x3089, 0},      /* ら */
    {'p', 'P', 33, 0x305B, 0},      /* せ */
    {'@', '`', 34, TC_KANA_VOICED, 0},
    {'[', '{', 35, TC_KANA_SEMI_VOICED, 0x300C}, /* ゜ 「 */
    /* The home row. */
    {'a', 'A', 38, 0x3061, 0},      /* ち */
    {'s', 'S', 39, 0x3068, 0},      /* と */
    {'d', 'D', 40, 0x3057, 0},      /* し */
    {'f', 'F', 41, 0x306F, 0},      /* は */
    {'g', 'G', 42, 0x304D, 0},      /* き */
    {'h', 'H', 43, 0x304F, 0},      /* く */
    {'j', 'J', 44, 0x307E, 0},      /* ま */
    {'k', 'K', 45, 0x306E, 0},      /* の */
    {'l', 'L', 46, 0x308A, 0},      /* り */
    {';', '+', 47, 0x308C, 0},      /* れ */
    {':', '*', 48, 0x3051, 0},      /* け */
    {']', '}', 51, 0x3080, 0x300D}, /* む 」 */
    /* The bottom row. */
    {'z', 'Z', 52, 0x3064, 0x3063}, /* つ っ */
    {'x', 'X', 53, 0x3055, 0},      /* さ */
    {'c', 'C', 54, 0x305D, 0},      /* そ */
    {'v', 'V', 55, 0x3072, 0},      /* ひ */
    {'b', 'B', 56, 0x3053, 0},      /* こ */
    {'n', 'N', 57, 0x307F, 0},      /* み */
    {'m', 'M', 58, 0x3082, 0},      /* も */
    {',', '<', 59, 0x306D, 0x3001}, /* ね 、 */
    {'.', '>', 60, 0x308B, 0x3002}, /* る 。 */
    {'/', '?', 61, 0x3081, 0x30FB}, /* め ・ */
    {0, '_', 97, 0x308D, 0},        /* ろ, the key left of right Shift */
    /* The space bar types a space (the ideographic space too). */
    {' ', 0, 65, ' ', 0},
};

/* Voiced kana and their bases (hiragana; ゔ is う ゛). */
constexpr char16_t VOICED[] = u"がぎぐげござじずぜぞだぢづでどばびぶべぼゔ";
constexpr char16_t VOICED_BASE[] = u"かきくけこさしすせそたちつてとはひふへほう";
constexpr char16_t SEMI_VOICED[] = u"ぱぴぷぺぽ";
constexpr char16_t SEMI_VOICED_BASE[] = u"はひふへほ";

bool is_katakana(uint32_t c)
{
    return c >= 0x30A1 && c <= 0x30F6;
}

/* Katakana as hiragana, the ideographic space as a space; everything else
 * as it is. */
uint32_t fold(uint32_t c)
{
    if (c == 0x3000)
        return ' ';
    return is_katakana(c) ? c - 0x60 : c;
}

/* The key typing `cap` (hiragana), with the Shift flag; null for none. */
const kana_key *key_of(uint32_t cap, int *shift)
{
    if (cap == 0)
        return nullptr;
    for (const kana_key &k : KEYS) {
        if (k.normal == cap || k.shifted == cap) {
            *shift = k.normal == cap ? 0 : 1;
            return &k;
        }
    }
    return nullptr;
}

/* The position of `c` in the UTF-16 list, or -1. */
int index_in(const char16_t *list, uint32_t c)
{
    for (int i = 0; list[i] != 0; i++) {
        if (list[i] == c)
            return i;
    }
    return -1;
}

/* The JIS layout's key whose legends are this key's ASCII characters. */
int64_t jis_index_of(const kana_key &k)
{
    const tc_keyboard *jis = tc_keyboard_get(TC_LAYOUT_JIS);
    for (uint64_t i = 0; jis != nullptr && i < jis->count; i++) {
        const tc_key &key = jis->keys[i];
        if (key.kind == TC_KEY_SPACE && k.jis_normal == ' ')
            return int64_t(i);
        if (key.kind != TC_KEY_CHAR)
            continue;
        if (k.jis_normal != 0 ? key.normal == uint32_t(k.jis_normal)
                              : key.normal == 0 && key.shifted == uint32_t(k.jis_shifted))
            return int64_t(i);
    }
    return -1;
}

/* The key caps of the folded character `c` into out[0..count): a voiced
 * kana is its base and ゛, a semi-voiced one its base and ゜, a kana with a
 * key itself; 0 for a character no key types. */
size_t caps_by_rule(uint32_t c, uint32_t out[2])
{
    int shift = 0;
    if (index_in(VOICED, c) >= 0) {
        out[0] = VOICED_BASE[index_in(VOICED, c)];
        out[1] = TC_KANA_VOICED;
        return 2;
    }
    if (index_in(SEMI_VOICED, c) >= 0) {
        out[0] = SEMI_VOICED_BASE[index_in(SEMI_VOICED, c)];
        out[1] = TC_KANA_SEMI_VOICED;
        return 2;
    }
    if (key_of(c, &shift) != nullptr) {
        out[0] = c;
        return 1;
    }
    return 0;
}

/* caps_by_rule of the hiragana block, worked out once. */
constexpr uint32_t kTableFirst = 0x3040, kTableSize = 0x60;
struct caps_table {
    uint32_t caps[kTableSize][2];
    uint8_t count[kTableSize];

    caps_table()
    {
        for (uint32_t i = 0; i < kTableSize; i++) {
            caps[i][0] = caps[i][1] = 0;
            count[i] = uint8_t(caps_by_rule(kTableFirst + i, caps[i]));
        }
    }
    size_t of(uint32_t c, uint32_t out[2]) const
    {
        out[0] = caps[c - kTableFirst][0];
        out[1] = caps[c - kTableFirst][1];
        return count[c - kTableFirst];
    }
};

const caps_table &kana_caps_table()
{
    static const caps_table table; /* made on first use, once */
    return table;
}

} // namespace

struct tc_kana {
    size_t n;         /* characters of the text */
    size_t cap_count; /* key caps */
    uint32_t *caps;   /* hiragana caps */
    uint32_t *guide;  /* caps in the text's script */
    uint32_t *span_begin, *span_end;
};

uint32_t tc_kana_of_keycode(unsigned keycode, int shift)
{
    for (const kana_key &k : KEYS) {
        if (k.keycode == keycode)
            return shift && k.shifted != 0 ? k.shifted : k.normal;
    }
    return 0;
}

uint32_t tc_kana_of_jis_char(uint32_t c)
{
    if (c == 0)
        return 0;
    for (const kana_key &k : KEYS) {
        if (uint32_t(k.jis_normal) == c)
            return k.normal;
        if (uint32_t(k.jis_shifted) == c)
            return k.shifted != 0 ? k.shifted : k.normal;
    }
    return 0;
}

int tc_kana_key(uint32_t cap, uint64_t *key_index, unsigned *keycode, int *shift)
{
    int shifted = 0;
    const kana_key *k = key_of(fold(cap), &shifted);
    if (k == nullptr)
        return 0;
    const int64_t index = jis_index_of(*k);
    if (index < 0)
        return 0;
    if (key_index != nullptr)
        *key_index = uint64_t(index);
    if (keycode != nullptr)
        *keycode = k->keycode;
    if (shift != nullptr)
        *shift = shifted;
    return 1;
}

int tc_kana_legends(const tc_keyboard *kb, uint64_t key_index, uint32_t *normal, uint32_t *shifted)
{
    if (normal != nullptr)
        *normal = 0;
    if (shifted != nullptr)
        *shifted = 0;
    if (kb == nullptr || kb != tc_keyboard_get(TC_LAYOUT_JIS) || key_index >= kb->count)
        return 0;
    for (const kana_key &k : KEYS) {
        if (k.normal != ' ' && jis_index_of(k) == int64_t(key_index)) {
            if (normal != nullptr)
                *normal = k.normal;
            if (shifted != nullptr)
                *shifted = k.shifted;
            return 1;
        }
    }
    return 0;
}

size_t tc_kana_caps_of(uint32_t cp, uint32_t caps[2])
{
    const uint32_t c = fold(cp);
    uint32_t out[2] = {0, 0};
    /* Kana, nearly every character of a reading, are looked up in a table
     * made once from the rule below: a category can hold millions. */
    const size_t count = c >= kTableFirst && c < kTableFirst + kTableSize
                             ? kana_caps_table().of(c, out)
                             : caps_by_rule(c, out);
    if (caps != nullptr && count > 0) {
        caps[0] = out[0];
        if (count == 2)
            caps[1] = out[1];
    }
    return count;
}

int tc_kana_typeable(const uint32_t *cps, size_t n)
{
    if (cps == nullptr || n == 0)
        return 0;
    for (size_t i = 0; i < n; i++) {
        if (tc_kana_caps_of(cps[i], nullptr) == 0)
            return 0;
    }
    return 1;
}

const uint32_t *tc_kana_text_of(const tc_problem *p, const tc_romaji_readings *r, size_t *len)
{
    if (len != nullptr)
        *len = 0;
    if (p == nullptr)
        return nullptr;
    if (tc_kana_typeable(p->cps, p->cp_count)) {
        if (len != nullptr)
            *len = p->cp_count;
        return p->cps;
    }
    size_t n = 0;
    const uint32_t *reading = tc_romaji_readings_find(r, p->text, &n);
    if (!tc_kana_typeable(reading, n))
        return nullptr;
    if (len != nullptr)
        *len = n;
    return reading;
}

int tc_kana_new(const uint32_t *cps, size_t n, tc_kana **out)
{
    if (out == nullptr)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    if (!tc_kana_typeable(cps, n))
        return TC_ERR_ARGUMENT;
    if (n > static_cast<size_t>(-1) / (2 * sizeof(uint32_t)))
        return TC_ERR_MEMORY;
    auto *m = static_cast<tc_kana *>(tc::mem_calloc(1, sizeof(tc_kana)));
    if (m == nullptr)
        return TC_ERR_MEMORY;
    /* At most two caps per character. */
    const size_t bytes = 2 * n * sizeof(uint32_t);
    m->caps = static_cast<uint32_t *>(tc::mem_malloc(bytes));
    m->guide = static_cast<uint32_t *>(tc::mem_malloc(bytes));
    m->span_begin = static_cast<uint32_t *>(tc::mem_malloc(bytes));
    m->span_end = static_cast<uint32_t *>(tc::mem_malloc(bytes));
    if (m->caps == nullptr || m->guide == nullptr || m->span_begin == nullptr ||
        m->span_end == nullptr) {
        tc_kana_free(m);
        return TC_ERR_MEMORY;
    }
    m->n = n;
    for (size_t i = 0; i < n; i++) {
        uint32_t caps[2];
        const size_t count = tc_kana_caps_of(cps[i], caps);
        for (size_t k = 0; k < count; k++) {
            const size_t at = m->cap_count++;
            m->caps[at] = caps[k];
            /* The marks and punctuation have no katakana of their own. */
            const bool kata = is_katakana(cps[i]) && caps[k] >= 0x3041 && caps[k] <= 0x3096;
            m->guide[at] = kata ? caps[k] + 0x60 : caps[k];
            m->span_begin[at] = uint32_t(i);
            m->span_end[at] = uint32_t(i + 1);
        }
    }
    assert(m->cap_count >= m->n);
    *out = m;
    return TC_OK;
}

void tc_kana_free(tc_kana *m)
{
    if (m == nullptr)
        return;
    tc::mem_free(m->caps);
    tc::mem_free(m->guide);
    tc::mem_free(m->span_begin);
    tc::mem_free(m->span_end);
    tc::mem_free(m);
}

const uint32_t *tc_kana_caps(const tc_kana *m, size_t *len)
{
    if (len != nullptr)
        *len = m != nullptr ? m->cap_count : 0;
    return m != nullptr ? m->caps : nullptr;
}

const uint32_t *tc_kana_guide(const tc_kana *m, size_t *len)
{
    if (len != nullptr)
        *len = m != nullptr ? m->cap_count : 0;
    return m != nullptr ? m->guide : nullptr;
}

int tc_kana_span(const tc_kana *m, size_t pos, size_t *begin, size_t *end)
{
    if (m == nullptr || pos >= m->cap_count)
        return TC_ERR_ARGUMENT;
    if (begin != nullptr)
        *begin = m->span_begin[pos];
    if (end != nullptr)
        *end = m->span_end[pos];
    return TC_OK;
}

int tc_kana_session_start(const tc_kana *m, tc_session *s)
{
    if (m == nullptr || s == nullptr)
        return TC_ERR_ARGUMENT;
    return tc_session_set_problem(s, m->caps, m->cap_count);
}

int tc_kana_session_input(const tc_kana *m, tc_session *s, uint32_t key, uint64_t now_ms)
{
    if (m == nullptr || s == nullptr)
        return TC_ERR_ARGUMENT;
    return tc_session_input_cp(s, fold(key), now_ms);
}

int tc_kana_caps_set(const tc_problemset *set, const tc_romaji_readings *r, tc_problemset *out)
{
    if (out != nullptr)
        *out = tc_problemset{};
    if (set == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    if (set->count == 0)
        return TC_OK;
    /* The caps of exercise i (none for one left out), written through
     * `caps` when it is non-null; the first pass sizes the block. */
    auto caps_of = [&](size_t i, uint32_t *caps, char *text, size_t *bytes) {
        size_t n = 0, count = 0;
        *bytes = 0;
        const uint32_t *kana = tc_kana_text_of(&set->items[i], r, &n);
        for (size_t k = 0; kana != nullptr && k < n; k++) {
            uint32_t two[2];
            const size_t c = tc_kana_caps_of(kana[k], two);
            for (size_t j = 0; j < c; j++) {
                char utf8[4];
                const size_t len = tc_utf8_encode(two[j], utf8);
                if (caps != nullptr) {
                    caps[count] = two[j];
                    std::memcpy(text + *bytes, utf8, len);
                }
                count++;
                *bytes += len;
            }
        }
        return count;
    };
    size_t all_caps = 0, all_bytes = 0;
    for (size_t i = 0; i < set->count; i++) {
        size_t bytes = 0;
        all_caps += caps_of(i, nullptr, nullptr, &bytes);
        all_bytes += bytes;
    }
    tc::set_builder block(set->count, all_bytes + set->count, all_caps);
    if (!block.ok())
        return TC_ERR_MEMORY;
    for (size_t i = 0; i < set->count; i++) {
        size_t bytes = 0;
        const size_t count = caps_of(i, block.cps_room(), block.text_room(), &bytes);
        tc_problem &q = block.add(bytes, count, nullptr, 0);
        q.id = tc_problem_id(q.text, bytes);
        q.line = set->items[i].line;
    }
    block.finish(out, set->version);
    return TC_OK;
}
