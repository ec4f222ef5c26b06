/* The romaji matcher: which keys continue an accepted spelling of one
 * exercise, and the guide that follows the learner.
 *
 * The exercise is folded to units (tc_romaji_table.cpp) and, at every
 * position j, gets its options: the table's spellings of the kana at j (or
 * of the kana at j with the small kana after it), an ASCII unit as itself,
 * っ as the doubled first letter of what follows (any consonant but n), ん
 * as a single n when what follows starts with a consonant other than n and
 * y. The accepted spellings are the letter strings of every chain of
 * options from position 0 to the end.
 *
 * Typing walks a small automaton over those chains. A state is inside an
 * option (some of its letters typed) or at a position, where the next
 * letter may be free, or must be one letter (after a doubled っ), or must
 * be a consonant other than n and y (after a single n). The states reached
 * after each typed letter are kept level by level, so a backspace only
 * drops the last level.
 *
 * Every option has a cost (0 for the guide style's own spelling); the guide
 * is the cheapest accepted spelling that begins with the typed letters. The
 * cheapest completion from every position is computed once, backwards, so
 * respelling the rest after a key costs one walk over the rest.
 *
 * Invariants between calls:
 *   1. typed <= guide_len <= guide_cap; guide[0..typed) are the accepted
 *      keys, and guide is an accepted spelling of the whole exercise.
 *   2. level[t] .. level[t + 1] are the states after t typed letters, for
 *      t = 0 .. typed; state_count == level[typed + 1]; none is dead (each
 *      has a completion).
 *   3. complete iff a state at position n (the end, free) is in the last
 *      level, and then guide_len == typed.
 *
 * States of the object: nothing typed --key--> typing --key completes-->
 * complete; back returns from either to the level before. */
#include "tc_romaji.h"

#include <cassert>
#include <cstring>

#include "tc_alloc.h"
#include "tc_message.h"
#include "tc_romaji_internal.h"

namespace
{

constexpr uint32_t kInfinity = 0x3FFFFFFF;
constexpr uint8_t kDoubledCost = 0; /* っ as a doubled consonant: the guide's way */
constexpr uint8_t kSingleNCost = 0; /* ん as one n before a consonant: the guide's way */
constexpr std::size_t kLetters = 26;

enum option_kind : uint8_t {
    OPTION_SPELLING, /* fixed letters */
    OPTION_DOUBLED,  /* っ: the first letter of what follows */
    OPTION_SINGLE_N  /* ん: "n" before a consonant other than n and y */
};

struct option {
    uint32_t begin, end; /* units spelt: [begin, end) */
    uint8_t kind;        /* option_kind */
    uint8_t count;       /* letters of a spelling */
    uint8_t cost;
    char letters[tc::kRomajiMaxLetters];
};

enum state_kind : uint8_t {
    STATE_INSIDE, /* inside option `at`, `off` letters typed (0 < off < count) */
    STATE_FREE,   /* at position `at`, any option may follow */
    STATE_EXACT,  /* at position `at`, the next letter must be `letter` */
    STATE_CONS    /* at position `at`, the next letter must be a consonant but n, y */
};

struct state {
    uint8_t kind; /* state_kind */
    uint8_t off;
    char letter;
    uint32_t at;         /* option index (INSIDE) or position */
    uint32_t acc;        /* cost of the cheapest chain reaching this state */
    uint32_t prev;       /* index of the state it came from (previous level) */
    uint32_t begin, end; /* units spelt by the letter that led here */
};

/* 128-bit set of ASCII letters that may come first. */
struct letter_set {
    uint64_t bits[2];
    bool has(unsigned c) const { return c < 128 && (bits[c >> 6] >> (c & 63) & 1) != 0; }
    void add(unsigned c)
    {
        if (c < 128)
            bits[c >> 6] |= uint64_t{1} << (c & 63);
    }
    bool meets(const letter_set &o) const
    {
        return (bits[0] & o.bits[0]) != 0 || (bits[1] & o.bits[1]) != 0;
    }
};

inline bool lower(unsigned c)
{
    return c >= 'a' && c <= 'z';
}

/* Consonants a doubled っ may start with (every one but n), and those a
 * single n may stand before (also not y: "ny" begins にゃ). */
using tc::doubling_consonant;
using tc::single_n_consonant;

letter_set make_set(bool (*pred)(unsigned))
{
    letter_set s{};
    for (unsigned c = 'a'; c <= 'z'; c++)
        if (pred(c))
            s.add(c);
    return s;
}

const letter_set kSingleNSet = make_set(single_n_consonant);

} // namespace

struct tc_romaji {
    int style;       /* TC_ROMAJI_HEPBURN or TC_ROMAJI_KUNREI */
    uint32_t *units; /* the exercise folded to units */
    size_t n;        /* number of units (== characters of the text) */

    option *options; /* every option, grouped by position */
    size_t option_count;
    uint32_t *option_first; /* n + 1 entries: options of j are [first[j], first[j + 1]) */

    letter_set *firsts;   /* n + 1: letters an accepted rest from j may start with */
    uint32_t *best_free;  /* n + 1: cheapest rest from j */
    uint32_t *best_cons;  /* n + 1: cheapest rest from j starting with a single-n consonant */
    uint32_t *best_start; /* (n + 1) x 26: cheapest rest from j starting with a letter */

    state *states; /* all levels, oldest first */
    size_t state_count, state_cap;
    size_t *level; /* guide_cap + 2 entries (see invariant 2) */
    size_t typed;  /* accepted letters */

    uint32_t *guide;      /* guide_cap letters */
    uint32_t *span_begin; /* per guide letter: the units it spells */
    uint32_t *span_end;
    size_t guide_len, guide_cap;
};

namespace
{

inline uint32_t &start_cost(tc_romaji *m, size_t j, unsigned c)
{
    return m->best_start[j * kLetters + (c - 'a')];
}
inline uint32_t start_cost(const tc_romaji *m, size_t j, unsigned c)
{
    return m->best_start[j * kLetters + (c - 'a')];
}

inline uint32_t add_cost(uint32_t a, uint32_t b)
{
    return a >= kInfinity || b >= kInfinity ? kInfinity : a + b;
}

/* The cheapest rest from position j under a state's constraint. */
uint32_t rest_cost(const tc_romaji *m, uint8_t kind, uint32_t j, char letter)
{
    switch (kind) {
    case STATE_FREE:
        return m->best_free[j];
    case STATE_EXACT:
        return lower(static_cast<unsigned char>(letter))
                   ? start_cost(m, j, static_cast<unsigned char>(letter))
                   : kInfinity;
    case STATE_CONS:
        return m->best_cons[j];
    default:
        return kInfinity;
    }
}

bool permits(uint8_t kind, char letter, unsigned c)
{
    switch (kind) {
    case STATE_FREE:
        return true;
    case STATE_EXACT:
        return c == static_cast<unsigned char>(letter);
    case STATE_CONS:
        return single_n_consonant(c);
    default:
        return false;
    }
}

bool push_option(tc_romaji *m, size_t &cap, const option &o)
{
    if (!tc::grow(m->options, cap, m->option_count + 1, 64))
        return false;
    m->options[m->option_count++] = o;
    return true;
}

/* Fills the options of every position. */
bool build_options(tc_romaji *m)
{
    size_t cap = 0;
    for (size_t j = 0; j < m->n; j++) {
        m->option_first[j] = static_cast<uint32_t>(m->option_count);
        const uint32_t u = m->units[j];
        option o{};
        o.begin = static_cast<uint32_t>(j);
        if (!tc::romaji_is_kana(u)) {
            o.end = o.begin + 1;
            o.kind = OPTION_SPELLING;
            o.count = 1;
            o.letters[0] = static_cast<char>(u);
            if (!push_option(m, cap, o))
                return false;
            continue;
        }
        size_t count = 0;
        const tc::romaji_spelling *sp = tc::romaji_spellings(u, &count);
        for (size_t i = 0; i < count; i++) {
            if (sp[i].kana[1] != 0 && (j + 1 >= m->n || m->units[j + 1] != sp[i].kana[1]))
                continue;
            o.end = o.begin + (sp[i].kana[1] != 0 ? 2 : 1);
            o.kind = OPTION_SPELLING;
            o.count = sp[i].count;
            o.cost = sp[i].cost[m->style];
            std::memcpy(o.letters, sp[i].letters, sizeof o.letters);
            if (!push_option(m, cap, o))
                return false;
        }
        if (u == tc::kKanaSmallTsu || u == tc::kKanaN) {
            o = option{};
            o.begin = static_cast<uint32_t>(j);
            o.end = o.begin + 1;
            o.kind = u == tc::kKanaSmallTsu ? OPTION_DOUBLED : OPTION_SINGLE_N;
            o.count = 1;
            o.cost = u == tc::kKanaSmallTsu ? kDoubledCost : kSingleNCost;
            if (!push_option(m, cap, o))
                return false;
        }
    }
    m->option_first[m->n] = static_cast<uint32_t>(m->option_count);
    return true;
}

/* The cheapest rests, from the end backwards. */
void build_costs(tc_romaji *m)
{
    const size_t n = m->n;
    for (size_t c = 0; c < kLetters; c++)
        m->best_start[n * kLetters + c] = kInfinity;
    m->best_free[n] = 0;
    m->best_cons[n] = kInfinity;
    m->firsts[n] = letter_set{};
    for (size_t j = n; j-- > 0;) {
        letter_set first{};
        uint32_t other = kInfinity; /* rests starting with something but a-z */
        for (size_t c = 0; c < kLetters; c++)
            m->best_start[j * kLetters + c] = kInfinity;
        for (uint32_t i = m->option_first[j]; i < m->option_first[j + 1]; i++) {
            const option &o = m->options[i];
            if (o.kind == OPTION_SPELLING) {
                const unsigned c = static_cast<unsigned char>(o.letters[0]);
                const uint32_t cost = add_cost(o.cost, m->best_free[o.end]);
                first.add(c);
                if (lower(c)) {
                    if (cost < start_cost(m, j, c))
                        start_cost(m, j, c) = cost;
                } else if (cost < other) {
                    other = cost;
                }
            } else if (o.kind == OPTION_DOUBLED) {
                for (unsigned c = 'a'; c <= 'z'; c++) {
                    if (!doubling_consonant(c) || !m->firsts[j + 1].has(c))
                        continue;
                    first.add(c);
                    const uint32_t cost = add_cost(o.cost, start_cost(m, j + 1, c));
                    if (cost < start_cost(m, j, c))
                        start_cost(m, j, c) = cost;
                }
            } else if (m->firsts[j + 1].meets(kSingleNSet)) {
                first.add('n');
                const uint32_t cost = add_cost(o.cost, m->best_cons[j + 1]);
                if (cost < start_cost(m, j, 'n'))
                    start_cost(m, j, 'n') = cost;
            }
        }
        uint32_t free_cost = other, cons = kInfinity;
        for (unsigned c = 'a'; c <= 'z'; c++) {
            const uint32_t v = start_cost(m, j, c);
            if (v < free_cost)
                free_cost = v;
            if (single_n_consonant(c) && v < cons)
                cons = v;
        }
        m->best_free[j] = free_cost;
        m->best_cons[j] = cons;
        m->firsts[j] = first;
    }
}

inline void put_letter(tc_romaji *m, uint32_t c, uint32_t begin, uint32_t end)
{
    m->guide[m->guide_len] = c;
    m->span_begin[m->guide_len] = begin;
    m->span_end[m->guide_len] = end;
    m->guide_len++;
}

/* Appends the cheapest rest from position j under a constraint to the
 * guide. Ties go to the option listed first. */
void append_rest(tc_romaji *m, uint32_t j, uint8_t kind, char letter)
{
    while (j < m->n) {
        uint32_t best = kInfinity;
        const option *pick = nullptr;
        unsigned pick_letter = 0;
        for (uint32_t i = m->option_first[j]; i < m->option_first[j + 1]; i++) {
            const option &o = m->options[i];
            if (o.kind == OPTION_SPELLING) {
                const unsigned c = static_cast<unsigned char>(o.letters[0]);
                const uint32_t cost = add_cost(o.cost, m->best_free[o.end]);
                if (permits(kind, letter, c) && cost < best) {
                    best = cost;
                    pick = &o;
                }
            } else if (o.kind == OPTION_DOUBLED) {
                for (unsigned c = 'a'; c <= 'z'; c++) {
                    if (!doubling_consonant(c) || !permits(kind, letter, c))
                        continue;
                    const uint32_t cost = add_cost(o.cost, start_cost(m, j + 1, c));
                    if (cost < best) {
                        best = cost;
                        pick = &o;
                        pick_letter = c;
                    }
                }
            } else if (permits(kind, letter, 'n')) {
                const uint32_t cost = add_cost(o.cost, m->best_cons[j + 1]);
                if (cost < best) {
                    best = cost;
                    pick = &o;
                }
            }
        }
        if (pick == nullptr)
            return; /* unreachable: every state kept has a rest */
        if (pick->kind == OPTION_SPELLING) {
            for (uint8_t k = 0; k < pick->count; k++)
                put_letter(m, static_cast<unsigned char>(pick->letters[k]), pick->begin, pick->end);
            j = pick->end;
            kind = STATE_FREE;
        } else if (pick->kind == OPTION_DOUBLED) {
            put_letter(m, pick_letter, pick->begin, pick->end);
            j = pick->end;
            kind = STATE_EXACT;
            letter = static_cast<char>(pick_letter);
        } else {
            put_letter(m, 'n', pick->begin, pick->end);
            j = pick->end;
            kind = STATE_CONS;
        }
    }
}

/* The states after key `c` from the last level, appended as a new level
 * (not yet counted in `typed`). False when memory runs out. */
bool step(tc_romaji *m, unsigned c, size_t *from, size_t *to)
{
    const size_t lo = m->level[m->typed], hi = m->level[m->typed + 1];
    *from = hi;
    auto push = [&](const state &s) {
        for (size_t i = hi; i < m->state_count; i++) {
            state &t = m->states[i];
            if (t.kind == s.kind && t.at == s.at && t.off == s.off && t.letter == s.letter) {
                if (s.acc < t.acc)
                    t = s;
                return true;
            }
        }
        if (!tc::grow(m->states, m->state_cap, m->state_count + 1, 64))
            return false;
        m->states[m->state_count++] = s;
        return true;
    };
    for (size_t i = lo; i < hi; i++) {
        const state cur = m->states[i];
        state next{};
        next.prev = static_cast<uint32_t>(i);
        if (cur.kind == STATE_INSIDE) {
            const option &o = m->options[cur.at];
            if (static_cast<unsigned char>(o.letters[cur.off]) != c)
                continue;
            next.acc = cur.acc;
            next.begin = o.begin;
            next.end = o.end;
            if (cur.off + 1 == o.count) {
                next.kind = STATE_FREE;
                next.at = o.end;
            } else {
                next.kind = STATE_INSIDE;
                next.at = cur.at;
                next.off = static_cast<uint8_t>(cur.off + 1);
            }
            if (!push(next))
                return false;
            continue;
        }
        const uint32_t j = cur.at;
        if (j >= m->n || !permits(cur.kind, cur.letter, c))
            continue;
        for (uint32_t k = m->option_first[j]; k < m->option_first[j + 1]; k++) {
            const option &o = m->options[k];
            next = state{};
            next.prev = static_cast<uint32_t>(i);
            next.begin = o.begin;
            next.end = o.end;
            next.acc = add_cost(cur.acc, o.cost);
            if (o.kind == OPTION_SPELLING) {
                if (static_cast<unsigned char>(o.letters[0]) != c)
                    continue;
                if (o.count == 1) {
                    next.kind = STATE_FREE;
                    next.at = o.end;
                } else {
                    next.kind = STATE_INSIDE;
                    next.at = k;
                    next.off = 1;
                }
            } else if (o.kind == OPTION_DOUBLED) {
                if (!doubling_consonant(c) || !m->firsts[j + 1].has(c))
                    continue;
                next.kind = STATE_EXACT;
                next.at = o.end;
                next.letter = static_cast<char>(c);
            } else {
                if (c != 'n' || !m->firsts[j + 1].meets(kSingleNSet))
                    continue;
                next.kind = STATE_CONS;
                next.at = o.end;
            }
            if (!push(next))
                return false;
        }
    }
    *to = m->state_count;
    return true;
}

/* The cost of the cheapest whole spelling through state s. */
uint32_t total_cost(const tc_romaji *m, const state &s)
{
    if (s.kind == STATE_INSIDE)
        return add_cost(s.acc, m->best_free[m->options[s.at].end]);
    return add_cost(s.acc, rest_cost(m, s.kind, s.at, s.letter));
}

inline bool is_end(const tc_romaji *m, const state &s)
{
    return s.kind == STATE_FREE && s.at == m->n;
}

bool accepts(const tc_romaji *m, unsigned c)
{
    const size_t lo = m->level[m->typed], hi = m->level[m->typed + 1];
    for (size_t i = lo; i < hi; i++) {
        const state &s = m->states[i];
        if (s.kind == STATE_INSIDE) {
            if (static_cast<unsigned char>(m->options[s.at].letters[s.off]) == c)
                return true;
            continue;
        }
        const uint32_t j = s.at;
        if (j >= m->n || !permits(s.kind, s.letter, c))
            continue;
        if (m->firsts[j].has(c))
            return true;
    }
    return false;
}

/* Rewrites the guide after the state `chosen` of the newest level: the
 * spans of the typed letters from its chain, then its rest. */
void respell(tc_romaji *m, size_t chosen, uint32_t key)
{
    const size_t typed = m->typed; /* already counts the new letter */
    m->guide[typed - 1] = key;
    size_t i = chosen;
    for (size_t t = typed; t-- > 0;) {
        const state &s = m->states[i];
        m->span_begin[t] = s.begin;
        m->span_end[t] = s.end;
        i = s.prev;
    }
    m->guide_len = typed;
    const state &s = m->states[chosen];
    if (s.kind == STATE_INSIDE) {
        const option &o = m->options[s.at];
        for (uint8_t k = s.off; k < o.count; k++)
            put_letter(m, static_cast<unsigned char>(o.letters[k]), o.begin, o.end);
        append_rest(m, o.end, STATE_FREE, 0);
    } else {
        append_rest(m, s.at, s.kind, s.letter);
    }
}

/* Invariants 1 to 3 of the header comment, checked in debug builds after
 * every change. */
void check_invariants(const tc_romaji *m)
{
#ifndef NDEBUG
    assert(m->typed <= m->guide_len && m->guide_len <= m->guide_cap);
    assert(m->state_count == m->level[m->typed + 1]);
    bool end = false;
    for (size_t t = 0; t <= m->typed; t++)
        assert(m->level[t] < m->level[t + 1]);
    for (size_t i = m->level[m->typed]; i < m->state_count; i++) {
        const state &s = m->states[i];
        assert(total_cost(m, s) < kInfinity);
        end = end || is_end(m, s);
    }
    assert(!end || m->guide_len == m->typed);
    for (size_t i = 0; i < m->guide_len; i++)
        assert(m->span_begin[i] < m->span_end[i] && m->span_end[i] <= m->n);
#else
    (void)m;
#endif
}

} // namespace

extern "C" {

int tc_romaji_typeable(const uint32_t *cps, size_t n)
{
    if (cps == nullptr || n == 0)
        return 0;
    for (size_t i = 0; i < n; i++)
        if (tc::romaji_unit(cps[i]) == 0)
            return 0;
    return 1;
}

const char *tc_romaji_style_name(int style)
{
    return style == TC_ROMAJI_KUNREI ? "kunrei" : "hepburn";
}

int tc_romaji_style_from_name(const char *name)
{
    return name != nullptr && std::strcmp(name, "kunrei") == 0 ? TC_ROMAJI_KUNREI
                                                               : TC_ROMAJI_HEPBURN;
}

void tc_romaji_free(tc_romaji *m)
{
    if (m == nullptr)
        return;
    tc::mem_free(m->units);
    tc::mem_free(m->options);
    tc::mem_free(m->option_first);
    tc::mem_free(m->firsts);
    tc::mem_free(m->best_free);
    tc::mem_free(m->best_cons);
    tc::mem_free(m->best_start);
    tc::mem_free(m->states);
    tc::mem_free(m->level);
    tc::mem_free(m->guide);
    tc::mem_free(m->span_begin);
    tc::mem_free(m->span_end);
    tc::mem_free(m);
}

int tc_romaji_new(const uint32_t *cps, size_t n, int style, tc_romaji **out)
{
    if (out == nullptr)
        return TC_ERR_ARGUMENT;
    *out = nullptr;
    if (!tc_romaji_typeable(cps, n) || (style != TC_ROMAJI_HEPBURN && style != TC_ROMAJI_KUNREI))
        return TC_ERR_ARGUMENT;
    /* Every unit takes at most four letters, so an accepted spelling (and
     * with it the guide) never needs more than 4n. */
    if (n > UINT32_MAX / 8 || n > static_cast<size_t>(-1) / (kLetters * sizeof(uint32_t) * 8))
        return TC_ERR_MEMORY;
    auto *m = static_cast<tc_romaji *>(tc::mem_calloc(1, sizeof(tc_romaji)));
    if (m == nullptr)
        return TC_ERR_MEMORY;
    m->style = style;
    m->n = n;
    m->guide_cap = 4 * n;
    m->units = static_cast<uint32_t *>(tc::mem_malloc(n * sizeof(uint32_t)));
    m->option_first = static_cast<uint32_t *>(tc::mem_malloc((n + 1) * sizeof(uint32_t)));
    m->firsts = static_cast<letter_set *>(tc::mem_malloc((n + 1) * sizeof(letter_set)));
    m->best_free = static_cast<uint32_t *>(tc::mem_malloc((n + 1) * sizeof(uint32_t)));
    m->best_cons = static_cast<uint32_t *>(tc::mem_malloc((n + 1) * sizeof(uint32_t)));
    m->best_start = static_cast<uint32_t *>(tc::mem_malloc((n + 1) * kLetters * sizeof(uint32_t)));
    m->level = static_cast<size_t *>(tc::mem_malloc((m->guide_cap + 2) * sizeof(size_t)));
    m->guide = static_cast<uint32_t *>(tc::mem_malloc(m->guide_cap * sizeof(uint32_t)));
    m->span_begin = static_cast<uint32_t *>(tc::mem_malloc(m->guide_cap * sizeof(uint32_t)));
    m->span_end = static_cast<uint32_t *>(tc::mem_malloc(m->guide_cap * sizeof(uint32_t)));
    if (m->units == nullptr || m->option_first == nullptr || m->firsts == nullptr ||
        m->best_free == nullptr || m->best_cons == nullptr || m->best_start == nullptr ||
        m->level == nullptr || m->guide == nullptr || m->span_begin == nullptr ||
        m->span_end == nullptr || !tc::grow(m->states, m->state_cap, 1, 64)) {
        tc_romaji_free(m);
        return TC_ERR_MEMORY;
    }
    for (size_t i = 0; i < n; i++)
        m->units[i] = tc::romaji_unit(cps[i]);
    if (!build_options(m)) {
        tc_romaji_free(m);
        return TC_ERR_MEMORY;
    }
    build_costs(m);

    state start{};
    start.kind = STATE_FREE;
    m->states[0] = start;
    m->state_count = 1;
    m->level[0] = 0;
    m->level[1] = 1;
    m->typed = 0;
    append_rest(m, 0, STATE_FREE, 0);
    check_invariants(m);
    *out = m;
    return TC_OK;
}

const uint32_t *tc_romaji_guide(const tc_romaji *m, size_t *len)
{
    if (len != nullptr)
        *len = m != nullptr ? m->guide_len : 0;
    return m != nullptr ? m->guide : nullptr;
}

size_t tc_romaji_typed(const tc_romaji *m)
{
    return m != nullptr ? m->typed : 0;
}

int tc_romaji_span(const tc_romaji *m, size_t pos, size_t *begin, size_t *end)
{
    if (m == nullptr || pos >= m->guide_len)
        return TC_ERR_ARGUMENT;
    if (begin != nullptr)
        *begin = m->span_begin[pos];
    if (end != nullptr)
        *end = m->span_end[pos];
    return TC_OK;
}

int tc_romaji_complete(const tc_romaji *m)
{
    if (m == nullptr)
        return 0;
    for (size_t i = m->level[m->typed]; i < m->level[m->typed + 1]; i++)
        if (is_end(m, m->states[i]))
            return 1;
    return 0;
}

int tc_romaji_accepts(const tc_romaji *m, uint32_t key)
{
    if (m == nullptr || key >= 128 || tc_romaji_complete(m))
        return 0;
    return accepts(m, key) ? 1 : 0;
}

int tc_romaji_key(tc_romaji *m, uint32_t key)
{
    if (m == nullptr || key >= 128 || m->typed >= m->guide_cap || tc_romaji_complete(m))
        return TC_ROMAJI_KEY_REFUSED;
    if (!accepts(m, key))
        return TC_ROMAJI_KEY_REFUSED;
    size_t from = 0, to = 0;
    const size_t saved = m->state_count;
    if (!step(m, key, &from, &to)) {
        m->state_count = saved;
        return TC_ROMAJI_KEY_NO_MEMORY;
    }
    m->typed++;
    m->level[m->typed + 1] = to;

    size_t chosen = from;
    bool done = false;
    uint32_t best = kInfinity;
    for (size_t i = from; i < to; i++) {
        const state &s = m->states[i];
        if (is_end(m, s)) {
            chosen = i;
            done = true;
            break;
        }
        const uint32_t cost = total_cost(m, s);
        if (cost < best) {
            best = cost;
            chosen = i;
        }
    }
    const size_t pos = m->typed - 1;
    if (done || pos >= m->guide_len || m->guide[pos] != key)
        respell(m, chosen, key);
    check_invariants(m);
    return TC_ROMAJI_KEY_TYPED;
}

int tc_romaji_back(tc_romaji *m)
{
    if (m == nullptr || m->typed == 0)
        return 0;
    m->state_count = m->level[m->typed];
    m->typed--;
    check_invariants(m);
    return 1;
}

} // extern "C"

/* ---- Driving a session ---- */

extern "C" {

int tc_romaji_session_start(tc_romaji *m, tc_session *s)
{
    if (m == nullptr || s == nullptr)
        return TC_ERR_ARGUMENT;
    return tc_session_set_problem(s, m->guide, m->guide_len);
}

int tc_romaji_session_input(tc_romaji *m, tc_session *s, uint32_t key, uint64_t now_ms)
{
    if (m == nullptr || s == nullptr)
        return TC_ERR_ARGUMENT;
    size_t typed_len = 0;
    tc_session_typed(s, &typed_len);
    /* A kept miss stands while the session holds more than the accepted
     * letters: then the key is judged against the guide as it is. */
    if (typed_len != m->typed || tc_session_problem_done(s))
        return tc_session_input_cp(s, key, now_ms);

    const int accepted = tc_romaji_key(m, key);
    if (accepted == TC_ROMAJI_KEY_NO_MEMORY)
        return TC_ERR_MEMORY;
    if (accepted == TC_ROMAJI_KEY_REFUSED)
        return tc_session_input_cp(s, key, now_ms);

    const size_t pos = m->typed - 1;
    size_t expected_len = 0;
    const uint32_t *expected = tc_session_expected(s, &expected_len);
    const bool same =
        expected_len == m->guide_len &&
        std::memcmp(expected + pos, m->guide + pos, (m->guide_len - pos) * sizeof(uint32_t)) == 0;
    if (!same) {
        const int st = tc_session_replace_rest(s, m->guide + pos, m->guide_len - pos);
        if (st != TC_OK) {
            tc_romaji_back(m);
            return st;
        }
    }
    const int st = tc_session_input_cp(s, key, now_ms);
    tc_session_typed(s, &typed_len);
    if (typed_len != m->typed)
        tc_romaji_back(m); /* refused (time up) or not kept (memory) */
    return st;
}

int tc_romaji_session_backspace(tc_romaji *m, tc_session *s, uint64_t now_ms)
{
    if (m == nullptr || s == nullptr)
        return TC_ERR_ARGUMENT;
    const int st = tc_session_backspace(s, now_ms);
    size_t typed_len = 0;
    tc_session_typed(s, &typed_len);
    while (m->typed > typed_len)
        tc_romaji_back(m);
    return st;
}

} // extern "C"
