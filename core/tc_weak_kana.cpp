/* Weak kana: the keys of romaji sessions charged to the kana they spelt.
 *
 * A romaji session stores its keys against the guide letters, so to know
 * which kana a key belonged to the analysis types the presentation again:
 * a matcher of the presentation's kana (tc_romaji.h) takes the accepted
 * keys in order, and the kana that the guide letter at the typed position
 * spells (tc_romaji_span) is the kana of each key, right or wrong. The
 * matcher is driven exactly as tc_romaji_session_input and
 * tc_romaji_session_backspace drive it: a key is offered to it only while
 * no kept miss stands, and a backspace drops the letters the session's
 * typed text no longer holds. When a stored key is not one the matcher
 * accepts (a file from elsewhere), the presentation's remaining keys are
 * charged to no kana.
 *
 * The kana of a presentation: its stored text when that holds kana and can
 * be typed as romaji; otherwise the stored text is a guide (older sessions
 * store the guide they were typed from) and is read back into kana, which
 * are kept only when spelling them again gives that very guide.
 */
#include <sqlite3.h>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "tc_alloc.h"
#include "tc_kana.h"
#include "tc_message.h"
#include "tc_romaji.h"
#include "tc_romaji_internal.h"
#include "tc_session.h"
#include "tc_table_internal.h"
#include "tc_text.h"
#include "tc_weak.h"
#include "tc_weak_internal.h"

namespace
{

constexpr uint32_t kProlonged = 0x30FC; /* ー, a kana of its own here */

using tc::kana_of;

/* The default spellings of either guide style (cost 0, or 1 for nn) that
 * start with one letter. */
struct spellings_of_letter {
    const tc::romaji_spelling *spellings[64];
    size_t count;
};

/* The default spellings starting with the letter `c` (a-z), gathered from
 * the romaji table on first use; nothing changes afterwards (one thread,
 * like the table's own build). */
const spellings_of_letter &default_spellings(uint32_t c)
{
    static spellings_of_letter by_letter[26];
    static bool built = false;
    if (!built) {
        for (uint32_t kana = 0x3041; kana <= 0x3096; kana++) {
            size_t count = 0;
            const tc::romaji_spelling *sp = tc::romaji_spellings(kana, &count);
            for (size_t i = 0; i < count; i++) {
                const unsigned first = static_cast<unsigned char>(sp[i].letters[0]);
                if ((sp[i].cost[TC_ROMAJI_HEPBURN] > 1 && sp[i].cost[TC_ROMAJI_KUNREI] > 1) ||
                    first < 'a' || first > 'z')
                    continue;
                spellings_of_letter &l = by_letter[first - 'a'];
                assert(l.count < sizeof l.spellings / sizeof l.spellings[0]);
                if (l.count < sizeof l.spellings / sizeof l.spellings[0])
                    l.spellings[l.count++] = &sp[i];
            }
        }
        built = true;
    }
    return by_letter[c - 'a'];
}

/* Reads the guide `g` (n letters) back into the kana it spells, into `out`
 * (room for n), spelling by spelling: a single n before a consonant and a
 * doubled consonant are ん and っ, else the longest default spelling of
 * either guide style; any other ASCII stays itself (a '-' after a kana is
 * ー). False when a letter starts no spelling. */
bool read_back(const uint32_t *g, size_t n, uint32_t *out, size_t *out_len)
{
    size_t k = 0;
    for (size_t i = 0; i < n;) {
        const uint32_t c = g[i];
        const uint32_t next = i + 1 < n ? g[i + 1] : 0;
        if (c == 'n' && tc::single_n_consonant(next)) {
            out[k++] = tc::kKanaN;
            i++;
            continue;
        }
        if (tc::doubling_consonant(c) && next == c) {
            out[k++] = tc::kKanaSmallTsu;
            i++;
            continue;
        }
        if (c < 'a' || c > 'z') {
            if (c < 0x20 || c > 0x7E)
                return false;
            /* - after a kana is the guide's ー. */
            const bool prolongs = c == '-' && k > 0 && kana_of(out[k - 1]) != 0;
            out[k++] = prolongs ? kProlonged : c;
            i++;
            continue;
        }
        /* The longest default spelling that the guide continues with. */
        const tc::romaji_spelling *best = nullptr;
        const spellings_of_letter &first = default_spellings(c);
        for (size_t s = 0; s < first.count; s++) {
            const tc::romaji_spelling &e = *first.spellings[s];
            if (i + e.count > n)
                continue;
            bool same = true;
            for (size_t l = 1; l < e.count && same; l++)
                same = g[i + l] == static_cast<unsigned char>(e.letters[l]);
            if (same && (best == nullptr || e.count > best->count))
                best = &e;
        }
        if (best == nullptr)
            return false;
        out[k++] = best->kana[0];
        if (best->kana[1] != 0)
            out[k++] = best->kana[1];
        i += best->count;
    }
    *out_len = k;
    return true;
}

/* True when the guide of `kana` in one of the styles is `g`; `*m` is then
 * that matcher (else null). False also when memory runs out (`*no_memory`). */
bool respells_as(const uint32_t *kana, size_t n, const uint32_t *g, size_t glen, tc_romaji **m,
                 bool *no_memory)
{
    for (int style : {TC_ROMAJI_HEPBURN, TC_ROMAJI_KUNREI}) {
        const int st = tc_romaji_new(kana, n, style, m);
        if (st == TC_ERR_MEMORY) {
            *no_memory = true;
            return false;
        }
        if (st != TC_OK)
            return false;
        size_t len = 0;
        const uint32_t *guide = tc_romaji_guide(*m, &len);
        if (len == glen && std::memcmp(guide, g, len * sizeof(uint32_t)) == 0)
            return true;
        tc_romaji_free(*m);
        *m = nullptr;
    }
    return false;
}

/* The kana whose key caps are `base` and the mark `mark` (゛ or ゜): が for
 * か ゛, ぱ for は ゜, ゔ for う ゛; 0 for none. */
uint32_t marked_kana(uint32_t base, uint32_t mark)
{
    for (uint32_t candidate : {base + 1, base + 2, uint32_t(0x3094)}) {
        uint32_t c[2] = {0, 0};
        if (tc_kana_caps_of(candidate, c) == 2 && c[0] == base && c[1] == mark)
            return candidate;
    }
    return 0;
}

/* The kana that key cap `at` of `caps` (n caps, hiragana) belongs to: a
 * voiced or semi-voiced kana for its base and its mark alike, else the cap
 * itself when it is a kana; {0, 0} for anything else. `*start`: the index
 * of the kana's first cap. */
void kana_of_cap(const uint32_t *caps, size_t n, size_t at, uint32_t unit[2], size_t *start)
{
    constexpr uint32_t kVoiced = 0x309B, kSemiVoiced = 0x309C;
    const auto is_mark = [](uint32_t c) { return c == kVoiced || c == kSemiVoiced; };
    uint32_t k = 0;
    *start = at;
    if (is_mark(caps[at]) && at > 0) {
        k = marked_kana(caps[at - 1], caps[at]);
        if (k != 0)
            *start = at - 1;
    } else if (at + 1 < n && is_mark(caps[at + 1])) {
        k = marked_kana(caps[at], caps[at + 1]);
    }
    if (k == 0 && !is_mark(caps[at]))
        k = caps[at];
    unit[0] = kana_of(k);
    unit[1] = 0;
}

int cmp_kana(const void *a, const void *b)
{
    const auto *x = static_cast<const tc_weak_kana *>(a);
    const auto *y = static_cast<const tc_weak_kana *>(b);
    for (int i = 0; i < 2; i++) {
        if (x->kana[i] != y->kana[i])
            return x->kana[i] < y->kana[i] ? -1 : 1;
    }
    return 0;
}

} // namespace

namespace tc
{

uint32_t kana_of(uint32_t cp)
{
    if (cp == kProlonged)
        return cp;
    const uint32_t u = tc::romaji_unit(cp);
    return tc::romaji_is_kana(u) ? u : 0;
}

const char *session_kana_text(const tc_session *s, uint32_t seq, bool spellings)
{
    uint64_t pid = 0;
    const char *reading = nullptr;
    const char *text = spellings ? tc_session_problem_written(s, seq, &pid, &reading) : nullptr;
    if (text != nullptr)
        return reading != nullptr ? reading : text;
    return tc_session_problem_utf8(s, seq, &pid);
}

KanaTally::~KanaTally()
{
    tc_romaji_free(matcher);
    mem_free(text);
    mem_free(kana);
    mem_free(records);
}

KanaTally::Input KanaTally::input_of(const char *input_method)
{
    if (input_method == nullptr)
        return OTHER;
    if (std::strcmp(input_method, TC_INPUT_METHOD_ROMAJI) == 0)
        return ROMAJI;
    return std::strcmp(input_method, TC_INPUT_METHOD_KANA) == 0 ? KANA_KEYS : OTHER;
}

bool KanaTally::begin(Input input, const char *stored, size_t bytes, bool keep)
{
    tc_romaji_free(matcher);
    matcher = nullptr;
    typed_len = text_len = 0;
    caps = false;
    keep_errors = keep;
    if (input == OTHER || stored == nullptr || bytes == 0)
        return true;
    const size_t n = tc_utf8_decode(stored, bytes, nullptr, 0);
    if (!grow(text, text_cap, input == KANA_KEYS ? 2 * n : n, 64) || !grow(kana, kana_cap, n, 64))
        return false;
    if (input == KANA_KEYS) {
        /* Each key is judged at its own cap: no replay. The caps are those
         * of the kana typed (a row's reading), or the stored text itself in
         * older rows, which stored the caps (a cap is its own cap). */
        caps = true;
        const size_t m = tc_utf8_decode(stored, bytes, kana, n);
        for (size_t i = 0; i < m; i++) {
            uint32_t of[2];
            const size_t c = tc_kana_caps_of(kana[i], of);
            if (c == 0)
                text[text_len++] = kana[i];
            for (size_t k = 0; k < c; k++)
                text[text_len++] = of[k];
        }
        return true;
    }
    text_len = tc_utf8_decode(stored, bytes, text, n);
    bool has_kana = false;
    for (size_t i = 0; i < n && !has_kana; i++)
        has_kana = kana_of(text[i]) != 0;
    if (has_kana && tc_romaji_typeable(text, n)) {
        std::memcpy(kana, text, n * sizeof(uint32_t));
        return tc_romaji_new(kana, n, TC_ROMAJI_HEPBURN, &matcher) != TC_ERR_MEMORY;
    }
    size_t len = 0;
    bool no_memory = false;
    if (read_back(text, n, kana, &len) && len > 0)
        respells_as(kana, len, text, n, &matcher, &no_memory);
    return !no_memory;
}

bool KanaTally::key(uint32_t actual, uint64_t at, bool correct, uint32_t unit[2], size_t *start)
{
    unit[0] = unit[1] = 0;
    size_t unused;
    size_t &first = start != nullptr ? *start : unused;
    first = SIZE_MAX;
    if (caps) {
        if (at < text_len)
            kana_of_cap(text, text_len, size_t(at), unit, &first);
        return true;
    }
    if (matcher == nullptr)
        return true;
    if (typed_len != tc_romaji_typed(matcher) || tc_romaji_complete(matcher)) {
        /* Typed over a kept miss or past the end: the matcher is not asked. */
        typed_len++;
        return true;
    }
    const size_t pos = tc_romaji_typed(matcher);
    if (correct) {
        const int r = tc_romaji_key(matcher, actual);
        if (r == TC_ROMAJI_KEY_NO_MEMORY)
            return false;
        if (r == TC_ROMAJI_KEY_REFUSED) {
            tc_romaji_free(matcher); /* not the key the session accepted */
            matcher = nullptr;
            return true;
        }
    }
    if (correct || keep_errors)
        typed_len++;
    size_t begin = 0, end = 0;
    if (tc_romaji_span(matcher, pos, &begin, &end) != TC_OK)
        return true;
    unit[0] = kana_of(kana[begin]);
    if (unit[0] != 0 && end > begin + 1)
        unit[1] = kana_of(kana[begin + 1]);
    first = begin;
    return true;
}

void KanaTally::backspace()
{
    if (caps || matcher == nullptr)
        return;
    if (typed_len > 0)
        typed_len--;
    while (tc_romaji_typed(matcher) > typed_len)
        tc_romaji_back(matcher);
}

bool KanaTally::count(const uint32_t unit[2], bool current, bool miss)
{
    return add(unit, current, 1, miss ? 1 : 0);
}

bool KanaTally::add(const uint32_t unit[2], bool current, int64_t tries, int64_t missed)
{
    if (unit[0] == 0)
        return true;
    const uint64_t key = (static_cast<uint64_t>(unit[0]) << 32) | unit[1];
    uint64_t index;
    const table_lookup found = table_get(ids, key, record_count, &index);
    if (found == TABLE_NO_MEMORY)
        return false;
    if (found == TABLE_ADDED) {
        if (!grow(records, record_cap, record_count + 1, 64))
            return false;
        records[record_count] = tc_weak_kana{};
        records[record_count].kana[0] = unit[0];
        records[record_count].kana[1] = unit[1];
        record_count++;
    }
    tc_weak_kana &k = records[index];
    if (current) {
        k.attempts += tries;
        k.misses += missed;
        attempts += tries;
        misses += missed;
    } else {
        k.prev_attempts += tries;
        k.prev_misses += missed;
    }
    return true;
}

void KanaTally::take(tc_weak_kana_report *out)
{
    if (record_count > 1)
        std::qsort(records, record_count, sizeof(tc_weak_kana), cmp_kana);
    out->kana = records;
    out->count = record_count;
    out->attempts = attempts;
    out->misses = misses;
    records = nullptr;
    record_count = record_cap = 0;
}

} // namespace tc

extern "C" {

void tc_weak_kana_report_free(tc_weak_kana_report *r)
{
    if (r == nullptr)
        return;
    tc::mem_free(r->kana);
    *r = tc_weak_kana_report{};
}

const tc_weak_kana *tc_weak_find_kana(const tc_weak_kana_report *r, uint32_t first, uint32_t second)
{
    if (r == nullptr || r->kana == nullptr)
        return nullptr;
    tc_weak_kana key{};
    key.kana[0] = kana_of(first);
    key.kana[1] = second == 0 ? 0 : kana_of(second);
    return static_cast<const tc_weak_kana *>(
        std::bsearch(&key, r->kana, r->count, sizeof(tc_weak_kana), cmp_kana));
}

} // extern "C"
