/* Courses: writing a lesson from the words for the focus, and the
 * pseudo-words that stand in when too few words qualify.
 *
 * A lesson is built as the text of an exercise file ("words<TAB>reading"
 * lines) and loaded with tc_problemset_load_buffer, so its exercises have
 * exactly the ids, code points and notes any loaded exercise has. */
#include <algorithm>
#include <cstring>

#include "tc_alloc.h"
#include "tc_course_internal.h"
#include "tc_message.h"
#include "tc_text.h"
#include "tc_text_internal.h"

using tc::course_model;
using tc::course_word;

namespace
{

/* Kana of a Japanese course whose file has no usable words. */
constexpr const char kBasicKana[] =
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも"
    "やゆよらりるれろわをんがぎぐげござじずぜぞだでどばびぶべぼぱぴぷぺぽ";

/* ---- the model ---------------------------------------------------------- */

/* The unit's index in the model, added when new; 0 when the model is full. */
size_t unit_of(course_model &m, uint32_t cp)
{
    for (size_t i = 1; i <= m.unit_count; ++i)
        if (m.units[i] == cp)
            return i;
    if (m.unit_count >= tc::kModelUnits)
        return 0;
    m.units[++m.unit_count] = cp;
    return m.unit_count;
}

/* The keys a unit needs: itself for a text course, the keys typed for the
 * kana alone (its kunrei guide, or its key caps) for a Japanese course. */
int unit_mask(const tc_course *c, uint32_t cp, uint64_t *mask)
{
    if (!tc::course_japanese(c)) {
        const int k = tc::course_key_index(c, cp);
        *mask = k < 0 ? tc::kNeverMask : uint64_t(1) << k;
        return TC_OK;
    }
    uint32_t g[8];
    size_t n = 0;
    const int st = tc::course_typed(c, &cp, 1, g, 8, &n);
    if (st == TC_ERR_MEMORY)
        return st;
    *mask = st == TC_OK ? 0 : tc::kNeverMask;
    for (size_t i = 0; i < n; ++i) {
        const int k = tc::course_key_index(c, g[i]);
        *mask = k < 0 ? tc::kNeverMask : *mask | uint64_t(1) << k;
        if (k < 0)
            break;
    }
    return TC_OK;
}

/* The units of word `w`: its typed letters, or the kana of its reading in
 * hiragana (pseudo-words are written in hiragana). */
size_t word_units(const tc_course *c, const course_word &w, uint32_t *out, size_t cap)
{
    if (!tc::course_japanese(c)) {
        const size_t n = std::min<size_t>(w.typed_len, cap);
        std::memcpy(out, c->pool + w.typed, n * sizeof(uint32_t));
        return n;
    }
    const size_t n = std::min(tc_utf8_decode(c->bytes + w.reading, w.reading_len, out, cap), cap);
    for (size_t i = 0; i < n; ++i)
        if (out[i] >= 0x30A1 && out[i] <= 0x30F6)
            out[i] -= 0x60;
    return n;
}

/* ---- random numbers (splitmix64: the same seed, the same lesson) -------- */

struct rng {
    uint64_t s;
    uint64_t next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /* 0 to n - 1 */
    size_t below(size_t n) { return n == 0 ? 0 : size_t(next() % n); }
    double unit() { return double(next() >> 11) / 9007199254740992.0; }
};

/* ---- the lesson's text --------------------------------------------------- */

struct text_buf {
    char *p = nullptr;
    size_t len = 0, cap = 0;
    bool ok = true;
    ~text_buf() { tc::mem_free(p); }
    void add(const char *s, size_t n)
    {
        if (!ok || !tc::grow(p, cap, len + n + 1, 1024)) {
            ok = false;
            return;
        }
        std::memcpy(p + len, s, n);
        len += n;
        p[len] = '\0';
    }
    void add_cp(uint32_t cp)
    {
        char b[4];
        add(b, tc_utf8_encode(cp, b));
    }
};

/* What the lesson is written for. */
struct target {
    uint64_t in_mask;
    int focus_key;           /* index of the focus key, or -1 */
    uint32_t pair_a, pair_b; /* the focus pair, or 0 */
    bool every_word;         /* the focus is Space: every word holds it */
};

bool holds_focus(const uint32_t *typed, size_t n, uint64_t mask, const target &t)
{
    if (t.every_word)
        return true;
    if (t.pair_b != 0) {
        for (size_t i = 1; i < n; ++i)
            if (typed[i - 1] == t.pair_a && typed[i] == t.pair_b)
                return true;
        return false;
    }
    return t.focus_key >= 0 && (mask >> t.focus_key & 1) != 0;
}

bool word_holds_focus(const tc_course *c, const course_word &w, const target &t)
{
    return holds_focus(c->pool + w.typed, w.typed_len, w.mask, t);
}

/* A pseudo-word of 3 to 8 letters from the model, of units whose keys are
 * in: its units in `out`, false when none could be made. With `want_focus`
 * it holds the focus when the model allows. For a Japanese course the units
 * are kana and the word is checked through its kunrei guide. */
struct pseudo {
    uint32_t units[16];
    size_t n = 0;
    uint32_t typed[64];
    size_t typed_len = 0;
};

int check_pseudo(const tc_course *c, const target &t, pseudo &p, bool *fits)
{
    *fits = false;
    if (!tc::course_japanese(c)) {
        std::memcpy(p.typed, p.units, p.n * sizeof(uint32_t));
        p.typed_len = p.n;
        *fits = p.n >= 3 && p.n <= 8;
        return TC_OK;
    }
    uint32_t g[64];
    size_t n = 0;
    const int st = tc::course_typed(c, p.units, p.n, g, 64, &n);
    if (st == TC_ERR_MEMORY)
        return st;
    if (st != TC_OK)
        return TC_OK;
    bool ok = n >= 3 && n <= 8;
    for (size_t i = 0; ok && i < n; ++i) {
        const int k = tc::course_key_index(c, g[i]);
        ok = k >= 0 && (t.in_mask >> k & 1) != 0;
        p.typed[i] = g[i];
    }
    p.typed_len = ok ? n : 0;
    *fits = ok;
    return TC_OK;
}

uint64_t typed_mask(const tc_course *c, const pseudo &p)
{
    uint64_t m = 0;
    for (size_t i = 0; i < p.typed_len; ++i) {
        const int k = tc::course_key_index(c, p.typed[i]);
        if (k >= 0)
            m |= uint64_t(1) << k;
    }
    return m;
}

/* One walk through the model: false when it got stuck. */
bool walk(const course_model &m, const target &t, rng &r, size_t max_units, pseudo &p)
{
    p.n = 0;
    size_t at = 0;
    const size_t want = 3 + r.below(max_units - 2); /* 3 .. max_units */
    for (;;) {
        uint64_t total = 0;
        for (size_t b = 0; b <= m.unit_count; ++b) {
            const bool end = b == 0;
            if (end ? p.n < 3 || p.n < want : (m.masks[b] & ~t.in_mask) != 0)
                continue;
            total += m.follows[at][b];
        }
        if (total == 0)
            return false;
        uint64_t pick = r.next() % total;
        size_t b = 0;
        for (; b <= m.unit_count; ++b) {
            const bool end = b == 0;
            if (end ? p.n < 3 || p.n < want : (m.masks[b] & ~t.in_mask) != 0)
                continue;
            if (pick < m.follows[at][b])
                break;
            pick -= m.follows[at][b];
        }
        if (b == 0)
            return true;
        p.units[p.n++] = m.units[b];
        at = b;
        if (p.n == max_units)
            return true;
    }
}

int make_pseudo(const tc_course *c, const target &t, rng &r, bool want_focus, pseudo &p, bool *made)
{
    *made = false;
    const course_model &m = *c->model;
    const size_t max_units = tc::course_japanese(c) ? 4 : 8;
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (!walk(m, t, r, max_units, p))
            continue;
        bool fits = false;
        const int st = check_pseudo(c, t, p, &fits);
        if (st != TC_OK)
            return st;
        if (!fits)
            continue;
        /* most tries wait for the model to bring the focus in itself */
        if (want_focus && attempt < 150 && !holds_focus(p.typed, p.typed_len, typed_mask(c, p), t))
            continue;
        if (want_focus && !holds_focus(p.typed, p.typed_len, typed_mask(c, p), t)) {
            /* the model rarely brings it: put a unit with the focus in the middle */
            for (size_t u = 1; u <= m.unit_count; ++u) {
                if ((m.masks[u] & ~t.in_mask) != 0 || t.focus_key < 0 ||
                    (m.masks[u] >> t.focus_key & 1) == 0 || p.n >= max_units)
                    continue;
                const size_t at = p.n / 2;
                std::memmove(p.units + at + 1, p.units + at, (p.n - at) * sizeof(uint32_t));
                p.units[at] = m.units[u];
                p.n++;
                const int st2 = check_pseudo(c, t, p, &fits);
                if (st2 != TC_OK)
                    return st2;
                break;
            }
            if (!fits)
                continue;
        }
        *made = true;
        return TC_OK;
    }
    return TC_OK;
}

/* Qualifying words of one kind, in rank order. */
struct word_list {
    uint32_t *all = nullptr, *focus = nullptr;
    size_t all_n = 0, focus_n = 0, all_cap = 0, focus_cap = 0;
    ~word_list()
    {
        tc::mem_free(all);
        tc::mem_free(focus);
    }
};

/* A frequent word more often: the square of a uniform number over the
 * first 400 places. */
size_t frequent_pick(rng &r, size_t n)
{
    const size_t span = std::min<size_t>(n, 400);
    const double u = r.unit();
    return std::min(span - 1, size_t(u * u * double(span)));
}

/* Ends an exercise line of the buffer: "text<TAB>reading<LF>" (no reading
 * for a text course, nor for a line written as it is read). */
void end_line(const tc_course *c, text_buf &out, text_buf &text, text_buf &reading)
{
    if (text.len == 0)
        return;
    out.add(text.p, text.len);
    if (tc::course_japanese(c) &&
        (text.len != reading.len || std::memcmp(text.p, reading.p, text.len) != 0)) {
        out.add("\t", 1);
        out.add(reading.p, reading.len);
    }
    out.add("\n", 1);
    text.len = 0;
    reading.len = 0;
    text.ok = reading.ok = true;
}

/* Writes about `budget` typed characters of words of `list` (or
 * pseudo-words when `use_pseudo`) into `out`: one line, the words
 * separated by spaces, or, while Space is not in yet, one line per word
 * (a lesson asks for no key that is not in). `text` and `reading` hold
 * the line being written. */
int write_line(const tc_course *c, const target &t, rng &r, const word_list &list, bool use_pseudo,
               size_t budget, text_buf &out, text_buf &text, text_buf &reading)
{
    const int space = tc::course_key_index(c, ' ');
    const bool space_in = space >= 0 && (t.in_mask >> space & 1) != 0;
    size_t typed = 0, slot = 0, focus_count = 0;
    int64_t last = -1;
    while (typed < budget) {
        const bool must_focus = focus_count * 5 < (slot + 1) * 3;
        const bool from_words = !use_pseudo && (must_focus ? list.focus_n > 0 : list.all_n > 0);
        if (slot > 0 && space_in) {
            text.add(" ", 1);
            reading.add(" ", 1);
            typed++;
        } else if (slot > 0) {
            if (!text.ok || !reading.ok)
                return TC_ERR_MEMORY;
            end_line(c, out, text, reading);
        }
        if (from_words) {
            const uint32_t *pool = must_focus ? list.focus : list.all;
            const size_t n = must_focus ? list.focus_n : list.all_n;
            size_t i = pool[frequent_pick(r, n)];
            for (int retry = 0; retry < 8 && int64_t(i) == last; ++retry)
                i = pool[r.below(n)];
            if (int64_t(i) == last && n > 1)
                i = pool[0] == i ? pool[1] : pool[0];
            const course_word &w = c->words[i];
            text.add(c->bytes + w.text, w.text_len);
            reading.add(c->bytes + w.reading, w.reading_len);
            typed += w.typed_len;
            focus_count += word_holds_focus(c, w, t) ? 1 : 0;
            last = int64_t(i);
        } else {
            pseudo p;
            bool made = false;
            const int st = make_pseudo(c, t, r, must_focus || r.below(2) == 0, p, &made);
            if (st != TC_OK)
                return st;
            if (!made) {
                if (slot == 0)
                    return TC_ERR_EMPTY;
                break;
            }
            for (size_t k = 0; k < p.n; ++k) {
                text.add_cp(p.units[k]);
                reading.add_cp(p.units[k]);
            }
            typed += p.typed_len;
            focus_count += holds_focus(p.typed, p.typed_len, typed_mask(c, p), t) ? 1 : 0;
            last = -1;
        }
        slot++;
    }
    return text.ok && reading.ok ? TC_OK : TC_ERR_MEMORY;
}

int gather_words(const tc_course *c, const target &t, word_list *lists, size_t kinds,
                 size_t *qualifying)
{
    *qualifying = 0;
    for (size_t i = 0; i < c->word_count; ++i) {
        const course_word &w = c->words[i];
        if ((w.mask & ~t.in_mask) != 0)
            continue;
        word_list &l = lists[kinds == 1 ? 0 : w.kind];
        if (!tc::grow(l.all, l.all_cap, l.all_n + 1, 256))
            return TC_ERR_MEMORY;
        l.all[l.all_n++] = uint32_t(i);
        if (word_holds_focus(c, w, t)) {
            if (!tc::grow(l.focus, l.focus_cap, l.focus_n + 1, 256))
                return TC_ERR_MEMORY;
            l.focus[l.focus_n++] = uint32_t(i);
        }
        (*qualifying)++;
    }
    return TC_OK;
}

} // namespace

namespace tc
{

int course_build_model(tc_course *c)
{
    course_model *m = static_cast<course_model *>(mem_calloc(1, sizeof(course_model)));
    if (m == nullptr)
        return TC_ERR_MEMORY;
    c->model = m;
    uint32_t units[64];
    size_t used = 0;
    for (size_t i = 0; i < c->word_count; ++i) {
        const course_word &w = c->words[i];
        if (w.kind == 0 || w.mask == kNeverMask)
            continue;
        const size_t n = word_units(c, w, units, 64);
        size_t at = 0;
        bool whole = true;
        for (size_t k = 0; k < n && whole; ++k) {
            const size_t u = unit_of(*m, units[k]);
            whole = u != 0;
            if (whole) {
                m->follows[at][u]++;
                at = u;
            }
        }
        if (whole) {
            m->follows[at][0]++;
            used++;
        }
    }
    if (used == 0) {
        /* no words: every unit may follow every other */
        uint32_t kana[128];
        size_t n = 0;
        if (tc::course_japanese(c)) {
            n = tc_utf8_decode(kBasicKana, sizeof kBasicKana - 1, kana, 128);
        } else {
            for (size_t k = 0; k < c->key_count; ++k)
                if (c->keys[k].key != ' ')
                    kana[n++] = c->keys[k].key;
        }
        for (size_t k = 0; k < n; ++k)
            unit_of(*m, kana[k]);
        for (size_t a = 0; a <= m->unit_count; ++a)
            for (size_t b = 0; b <= m->unit_count; ++b)
                m->follows[a][b] = 1;
    }
    for (size_t u = 1; u <= m->unit_count; ++u) {
        const int st = unit_mask(c, m->units[u], &m->masks[u]);
        if (st != TC_OK)
            return st;
    }
    return TC_OK;
}

} // namespace tc

extern "C" {

int tc_course_lesson_into(const tc_course *c, uint64_t seed, tc_problemset *out)
{
    if (out != nullptr)
        *out = tc_problemset{};
    if (c == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    target t{};
    for (size_t i = 0; i < c->keys_in; ++i)
        t.in_mask |= uint64_t(1) << i;
    t.focus_key = tc::course_key_index(c, c->focus);
    t.pair_a = c->focus_pair != 0 ? c->focus : 0;
    t.pair_b = c->focus_pair;
    t.every_word = c->focus == ' ' && c->focus_pair == 0;

    const bool japanese = tc::course_japanese(c);
    const size_t kinds = japanese ? 4 : 1;
    word_list lists[4];
    size_t qualifying = 0;
    int st = gather_words(c, t, lists, kinds, &qualifying);
    if (st != TC_OK)
        return st;
    const bool use_pseudo = qualifying < TC_COURSE_MIN_WORDS;
    rng r{seed};
    text_buf buf, text, reading;
    const size_t budget = c->lesson_chars;
    if (use_pseudo || !japanese) {
        /* lines of about 40 typed characters (a word more at most), which
         * fit the exercise line */
        size_t left = budget;
        while (left > 0 && st == TC_OK) {
            const size_t line = left > 50 ? 40 : left;
            st = write_line(c, t, r, lists[0], use_pseudo, line, buf, text, reading);
            end_line(c, buf, text, reading);
            left -= line;
        }
    } else {
        /* single kana, words in kana, words with kanji, phrases: a fifth,
         * a fifth, a fifth, two fifths, a kind with no word handing its
         * share to the next (the last one's to the last kind with words);
         * so does a kind with no word for the focus while another has
         * some (its focus slots would be pseudo-words) */
        const size_t fifth = budget / 5;
        const size_t share[4] = {fifth, fifth, fifth, budget - 3 * fifth};
        bool some_focus = false;
        for (size_t k = 0; k < 4; ++k)
            some_focus = some_focus || lists[k].focus_n > 0;
        size_t carry = 0, last = 0;
        for (size_t k = 0; k < 4 && st == TC_OK; ++k) {
            const size_t line = share[k] + carry;
            if (lists[k].all_n == 0 || (some_focus && lists[k].focus_n == 0)) {
                carry = line;
                continue;
            }
            carry = 0;
            last = k;
            st = write_line(c, t, r, lists[k], false, line, buf, text, reading);
            end_line(c, buf, text, reading);
        }
        if (st == TC_OK && carry > 0) {
            st = write_line(c, t, r, lists[last], false, carry, buf, text, reading);
            end_line(c, buf, text, reading);
        }
    }
    if (st == TC_ERR_EMPTY && buf.len > 0)
        st = TC_OK;
    if (st != TC_OK)
        return st;
    if (!buf.ok)
        return TC_ERR_MEMORY;
    st = tc_problemset_load_buffer(out, buf.p, buf.len);
    if (st != TC_OK) {
        tc_problemset_free(out);
        *out = tc_problemset{};
    }
    return st;
}

int tc_course_lesson(const tc_course *c, uint64_t seed, tc_problemset **out)
{
    if (out != nullptr)
        *out = nullptr;
    if (c == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    tc_problemset *set = static_cast<tc_problemset *>(tc::mem_calloc(1, sizeof(tc_problemset)));
    if (set == nullptr)
        return TC_ERR_MEMORY;
    const int st = tc_course_lesson_into(c, seed, set);
    if (st != TC_OK) {
        tc::mem_free(set);
        return st;
    }
    *out = set;
    return TC_OK;
}

void tc_course_lesson_free(tc_problemset *lesson)
{
    if (lesson == nullptr)
        return;
    tc_problemset_free(lesson);
    tc::mem_free(lesson);
}

int tc_course_readings(const tc_problemset *lesson, tc_romaji_readings **out)
{
    if (out != nullptr)
        *out = nullptr;
    if (lesson == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    text_buf buf;
    for (size_t i = 0; i < lesson->count; ++i) {
        const tc_problem &p = lesson->items[i];
        if (p.note == nullptr)
            continue;
        buf.add(p.text, std::strlen(p.text));
        buf.add("\t", 1);
        buf.add(p.note, std::strlen(p.note));
        buf.add("\n", 1);
    }
    if (!buf.ok)
        return TC_ERR_MEMORY;
    return tc_romaji_readings_load_buffer(buf.p, buf.len, out);
}

} // extern "C"
