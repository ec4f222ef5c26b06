/* Guiding a composition of the platform's input method: the reading of an
 * exercise's uncommitted rest, and where a composition leaves the learner
 * in the romaji spelling of it.
 *
 * A composition is what the input method shows before it commits: kana it
 * has formed, then the Latin letters it has not turned into kana yet
 * ("しn" after s h i n). The matcher of tc_romaji.h works on letters, so
 * formed kana are fed to it as a spelling of themselves: the guide's own
 * letters when the kana make up whole units of the guide (so the guide
 * keeps the spelling it shows), else the kana's own spelling (し alone as
 * "shi" where the reading has しゃ, which the matcher accepts as "shixya").
 * Pending letters are fed as the keys they are. When that finds a formed
 * kana the guide's spelling cannot continue, the composition is tried once
 * more with every run of formed kana typed as its own spelling. */
#include "tc_compose.h"

#include "tc_alloc.h"
#include "tc_message.h"
#include "tc_text.h"

namespace
{

bool typeable(uint32_t c)
{
    return tc_romaji_typeable(&c, 1) != 0;
}

/* Owns a byte table freed on every return path. */
struct Table {
    uint8_t *cells = nullptr;
    size_t width = 0;
    Table(size_t rows, size_t cols) : width(cols)
    {
        if (cols != 0 && rows <= static_cast<size_t>(-1) / cols)
            cells = static_cast<uint8_t *>(tc::mem_calloc(rows * cols, 1));
    }
    ~Table() { tc::mem_free(cells); }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    uint8_t &at(size_t i, size_t j) { return cells[i * width + j]; }
};

/* The span of guide letter `t`, or [n, n) past the guide's end. */
void span_of(const tc_romaji *m, size_t t, size_t n, size_t *begin, size_t *end)
{
    if (tc_romaji_span(m, t, begin, end) != TC_OK)
        *begin = *end = n;
}

/* True when the typed letters end at a character boundary of the reading:
 * nothing typed, or the next letter starts a later unit than the last. */
bool at_boundary(const tc_romaji *m, size_t n)
{
    const size_t t = tc_romaji_typed(m);
    if (t == 0)
        return true;
    size_t prev_begin, prev_end, begin, end;
    span_of(m, t - 1, n, &prev_begin, &prev_end);
    span_of(m, t, n, &begin, &end);
    return begin >= prev_end;
}

/* Types the kana `kana[0, count)` as their own spelling: a result of
 * tc_romaji_key. */
int key_own_spelling(tc_romaji *m, const uint32_t *kana, size_t count)
{
    tc_romaji *alone = nullptr;
    if (tc_romaji_new(kana, count, TC_ROMAJI_HEPBURN, &alone) != TC_OK)
        return TC_ROMAJI_KEY_NO_MEMORY;
    size_t len = 0;
    const uint32_t *letters = tc_romaji_guide(alone, &len);
    int r = TC_ROMAJI_KEY_TYPED;
    for (size_t i = 0; i < len && r == TC_ROMAJI_KEY_TYPED; i++)
        r = tc_romaji_key(m, letters[i]);
    tc_romaji_free(alone);
    return r;
}

/* Feeds the composition into the matcher: pending letters as the keys they
 * are, formed characters through `formed(c, i)`, which types the formed
 * character `c` at comp[i] (and maybe more after it), moves `i` past what
 * it typed and gives a result of tc_romaji_key. The state reached, or -1
 * when memory runs out. */
template <typename Formed> int feed(tc_romaji *m, const uint32_t *comp, size_t count, Formed formed)
{
    size_t i = 0;
    while (i < count) {
        const uint32_t c = tc_text_fold(comp[i]);
        int r;
        if (c < 0x80) {
            r = tc_romaji_key(m, c);
            if (r == TC_ROMAJI_KEY_TYPED)
                i++;
        } else {
            r = formed(c, i);
        }
        if (r != TC_ROMAJI_KEY_TYPED)
            return r == TC_ROMAJI_KEY_NO_MEMORY ? -1 : TC_COMPOSE_WRONG;
    }
    return tc_romaji_complete(m) ? TC_COMPOSE_WHOLE : TC_COMPOSE_TYPING;
}

/* The first way through a composition: a formed character is the
 * reading's next character, at a boundary, typed with the guide's letters
 * when the composition holds its whole unit, else as its own spelling. */
int follow(tc_romaji *m, const uint32_t *reading, size_t n, const uint32_t *comp, size_t count)
{
    return feed(m, comp, count, [&](uint32_t c, size_t &i) -> int {
        const size_t t = tc_romaji_typed(m);
        size_t begin, end;
        span_of(m, t, n, &begin, &end);
        if (begin >= n || !at_boundary(m, n) || tc_text_fold(reading[begin]) != c)
            return TC_ROMAJI_KEY_REFUSED;
        size_t whole = 0; /* characters of the unit the composition holds */
        while (begin + whole < end && i + whole < count &&
               tc_text_fold(comp[i + whole]) == tc_text_fold(reading[begin + whole]))
            whole++;
        if (begin + whole != end) {
            const int r = key_own_spelling(m, &c, 1);
            if (r == TC_ROMAJI_KEY_TYPED)
                i++;
            return r;
        }
        size_t len = 0;
        const uint32_t *guide = tc_romaji_guide(m, &len);
        for (size_t u = t; u < len; u++) {
            size_t b, e;
            span_of(m, u, n, &b, &e);
            if (b != begin)
                break;
            if (tc_romaji_key(m, guide[u]) != TC_ROMAJI_KEY_TYPED)
                return TC_ROMAJI_KEY_REFUSED; /* not reached: the guide's own letter */
            guide = tc_romaji_guide(m, &len);
        }
        i += whole;
        return TC_ROMAJI_KEY_TYPED;
    });
}

/* The second way through a composition that the first found wrong: every
 * run of formed kana typed as its own spelling (せっく as "sekku"), into a
 * fresh matcher. It accepts what the guide's spelling cannot continue, as
 * せっく where the reading has せっくぁ and the guide spells っくぁ "qqa". */
int follow_runs(tc_romaji *m, const uint32_t *comp, size_t count)
{
    return feed(m, comp, count, [&](uint32_t, size_t &i) -> int {
        const size_t run = i;
        while (i < count && tc_text_fold(comp[i]) >= 0x80)
            i++;
        return key_own_spelling(m, comp + run, i - run);
    });
}

} // namespace

extern "C" {

int tc_compose_reading_find(const uint32_t *text, size_t n, const uint32_t *reading, size_t rn,
                            size_t from, size_t *offset, int *found)
{
    if (found != nullptr)
        *found = 0;
    if (text == nullptr || reading == nullptr || offset == nullptr || found == nullptr || from > n)
        return TC_ERR_ARGUMENT;
    /* pre(i, j): text[0, i) lines up with reading[0, j); post(i, j): text[i, n)
     * with reading[j, rn). A character without a spelling takes one or more
     * reading characters. */
    Table pre(n + 1, rn + 1), post(n + 1, rn + 1);
    if (pre.cells == nullptr || post.cells == nullptr)
        return TC_ERR_MEMORY;
    pre.at(0, 0) = 1;
    for (size_t i = 0; i < n; i++) {
        const bool own = typeable(text[i]);
        bool reached = false; /* some pre(i, j') with j' < j */
        for (size_t j = 0; j <= rn; j++) {
            if (own) {
                if (pre.at(i, j) && j < rn && tc_text_fold(text[i]) == tc_text_fold(reading[j]))
                    pre.at(i + 1, j + 1) = 1;
            } else {
                if (reached)
                    pre.at(i + 1, j) = 1;
                reached = reached || pre.at(i, j);
            }
        }
    }
    post.at(n, rn) = 1;
    for (size_t i = n; i-- > 0;) {
        const bool own = typeable(text[i]);
        bool reached = false; /* some post(i + 1, j') with j' > j */
        for (size_t j = rn + 1; j-- > 0;) {
            if (own) {
                if (j < rn && post.at(i + 1, j + 1) &&
                    tc_text_fold(text[i]) == tc_text_fold(reading[j]))
                    post.at(i, j) = 1;
            } else {
                if (reached)
                    post.at(i, j) = 1;
                reached = reached || post.at(i + 1, j);
            }
        }
    }
    size_t lined_up = 0, at = 0;
    for (size_t j = 0; j <= rn; j++) {
        if (pre.at(from, j) && post.at(from, j)) {
            lined_up++;
            at = j;
        }
    }
    if (lined_up == 1) {
        *offset = at;
        *found = 1;
    }
    return TC_OK;
}

int tc_compose_reading_at(const uint32_t *text, size_t n, const uint32_t *reading, size_t rn,
                          size_t from, size_t *offset)
{
    int found = 0;
    return tc_compose_reading_find(text, n, reading, rn, from, offset, &found) == TC_OK && found;
}

int tc_compose_guide(const uint32_t *reading, size_t n, const uint32_t *composition, size_t m,
                     int style, tc_romaji **out_matcher, tc_compose *out)
{
    if (out_matcher == nullptr || out == nullptr)
        return TC_ERR_ARGUMENT;
    *out_matcher = nullptr;
    *out = tc_compose{};
    if (composition == nullptr && m > 0)
        return TC_ERR_ARGUMENT;
    tc_romaji *matcher = nullptr;
    const int st = tc_romaji_new(reading, n, style, &matcher);
    if (st != TC_OK)
        return st;
    int state = TC_COMPOSE_TYPING;
    for (size_t i = 0; i < m; i++) {
        if (!typeable(tc_text_fold(composition[i])))
            state = TC_COMPOSE_CONVERTED;
    }
    if (state != TC_COMPOSE_CONVERTED)
        state = follow(matcher, reading, n, composition, m);
    if (state == TC_COMPOSE_WRONG) {
        tc_romaji *again = nullptr;
        if (tc_romaji_new(reading, n, style, &again) != TC_OK) {
            state = -1;
        } else {
            const int second = follow_runs(again, composition, m);
            if (second == TC_COMPOSE_TYPING || second == TC_COMPOSE_WHOLE) {
                tc_romaji_free(matcher);
                matcher = again;
                again = nullptr;
                state = second;
            } else if (second < 0) {
                state = -1;
            }
            tc_romaji_free(again);
        }
    }
    if (state < 0) {
        tc_romaji_free(matcher);
        return TC_ERR_MEMORY;
    }
    out->state = state;
    if (state == TC_COMPOSE_TYPING) {
        size_t len = 0;
        const uint32_t *guide = tc_romaji_guide(matcher, &len);
        const size_t t = tc_romaji_typed(matcher);
        out->next_key = t < len ? guide[t] : 0;
    }
    *out_matcher = matcher;
    return TC_OK;
}

int tc_compose_continues(const uint32_t *reading, size_t rn, size_t at, const uint32_t *kana,
                         size_t kn)
{
    if (reading == nullptr || kana == nullptr || kn == 0 || at > rn || kn > rn - at)
        return 0;
    for (size_t i = 0; i < kn; i++) {
        if (tc_text_fold(kana[i]) != tc_text_fold(reading[at + i]))
            return 0;
    }
    return 1;
}

int64_t tc_compose_conversion_miss(const tc_session *s, size_t first_event, uint32_t misses_before,
                                   const uint32_t *reading, size_t rn, size_t reading_at,
                                   const uint32_t *kana, size_t kn)
{
    tc_stats st;
    if (s == nullptr || tc_session_stats(&st, s)->misses <= misses_before ||
        !tc_compose_continues(reading, rn, reading_at, kana, kn))
        return -1;
    size_t count = 0;
    const tc_event *ev = tc_session_events(s, &count);
    for (size_t i = first_event; i < count; i++) {
        if (ev[i].kind == TC_EVENT_CHAR && !ev[i].correct)
            return int64_t(i);
    }
    return -1;
}

} // extern "C"
