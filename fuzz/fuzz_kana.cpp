// Kana-key typing of any text: the matcher is made exactly for the texts
// that are typeable; any sequence of key codes (with Shift) and backspaces
// driven through it and the session engine keeps the session's expected
// text equal to the key caps, with spans that cover the text in order; the
// keys of the caps (tc_kana_key) type the exercise without a miss. The
// matcher is also built once with one allocation failing.
#include "tappora.h"
#include "tc_alloc.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

/* Characters a text is made of: every hiragana and katakana (some not on
 * the layout), the marks and punctuation with keys, and a few without. */
std::vector<uint32_t> palette()
{
    std::vector<uint32_t> p;
    for (uint32_t c = 0x3041; c <= 0x3096; c++)
        p.push_back(c);
    for (uint32_t c = 0x30A1; c <= 0x30FA; c++)
        p.push_back(c);
    for (uint32_t c : {0x30FCu, 0x3002u, 0x3001u, 0x30FBu, 0x300Cu, 0x300Du, 0x309Bu, 0x309Cu,
                       0x3000u, 0xFF1Fu, 0x6F22u, uint32_t{'a'}, uint32_t{' '}})
        p.push_back(c);
    return p;
}

struct Reader {
    const uint8_t *p;
    size_t n;
    uint8_t next() { return n > 0 ? (n--, *p++) : 0; }
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void check_matcher(const tc_kana *m, const tc_session *s, size_t text_len)
{
    size_t cn = 0, gn = 0, en = 0;
    const uint32_t *caps = tc_kana_caps(m, &cn);
    tc_kana_guide(m, &gn);
    const uint32_t *e = tc_session_expected(s, &en);
    check(cn == gn && cn == en && cn >= text_len);
    check(std::memcmp(caps, e, cn * sizeof(uint32_t)) == 0);
    size_t last = 0;
    for (size_t i = 0; i < cn; i++) {
        size_t b = 0, end = 0;
        check(tc_kana_span(m, i, &b, &end) == TC_OK);
        check(b >= last && end == b + 1 && end <= text_len);
        last = b;
        check(tc_kana_key(caps[i], nullptr, nullptr, nullptr) == 1);
    }
    check(last + 1 == text_len);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<uint32_t> kPalette = palette();
    Reader in{data, size};
    const uint8_t flags = in.next();
    const size_t len = 1 + in.next() % 24;
    std::vector<uint32_t> text;
    for (size_t i = 0; i < len && in.n > 0; i++)
        text.push_back(kPalette[in.next() % kPalette.size()]);
    if (text.empty())
        return 0;

    tc_kana *m = nullptr;
    const int st = tc_kana_new(text.data(), text.size(), &m);
    check((st == TC_OK) == (tc_kana_typeable(text.data(), text.size()) == 1));
    check((st == TC_OK) == (m != nullptr));
    if (m == nullptr)
        return 0;

    /* Any keys: a byte's low 7 bits pick a key code, its top bit Shift;
     * 0xFF is Backspace. */
    tc_session *s = tc_session_new(flags & 1);
    check(tc_kana_session_start(m, s) == TC_OK);
    uint64_t now = 0;
    while (in.n > 0 && !tc_session_problem_done(s)) {
        const uint8_t b = in.next();
        if (b == 0xFF) {
            tc_session_backspace(s, now++);
        } else {
            const uint32_t kana = tc_kana_of_keycode(8u + (b & 0x7F), b >> 7);
            if (kana != 0)
                tc_kana_session_input(m, s, kana, now++);
        }
        check_matcher(m, s, text.size());
    }
    tc_session_free(s);

    /* The keys of the caps, by key code: no miss. */
    s = tc_session_new(0);
    check(tc_kana_session_start(m, s) == TC_OK);
    size_t cn = 0;
    const uint32_t *caps = tc_kana_caps(m, &cn);
    for (size_t i = 0; i < cn; i++) {
        unsigned code = 0;
        int shift = 0;
        check(tc_kana_key(caps[i], nullptr, &code, &shift) == 1);
        check(tc_kana_session_input(m, s, tc_kana_of_keycode(code, shift), now++) == TC_OK);
    }
    tc_stats stats;
    tc_session_stats(&stats, s);
    check(tc_session_problem_done(s) == 1 && stats.misses == 0);
    tc_session_free(s);
    tc_kana_free(m);

    /* One allocation failing while the matcher is built. */
    tc::mem_fail_after(1 + (flags >> 1) % 8);
    m = nullptr;
    const int failed = tc_kana_new(text.data(), text.size(), &m);
    tc::mem_fail_after(0);
    check((failed == TC_OK) == (m != nullptr) && (failed == TC_OK || failed == TC_ERR_MEMORY));
    tc_kana_free(m);
    return 0;
}
