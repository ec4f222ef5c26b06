// Romaji typing of any kana text: any key sequence (with backspaces) driven
// through the matcher and the session engine must keep the two in step and
// never crash or leak; a key sequence built from accepted spellings, by
// walking the accepted keys or kana by kana with the spellings written out
// below, must complete the exercise without a miss. The matcher is also
// built once with one allocation failing.
#include "tappora.h"
#include "tc_alloc.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

/* Characters a text is made of: every kana, the symbols with keys, a few
 * ASCII and full-width characters. */
std::vector<uint32_t> palette()
{
    std::vector<uint32_t> p;
    for (uint32_t c = 0x3041; c <= 0x3096; c++)
        p.push_back(c);
    for (uint32_t c = 0x30A1; c <= 0x30F6; c += 3)
        p.push_back(c);
    for (uint32_t c : {0x30FCu,       0x3002u,        0x3001u,       0x30FBu,       0x300Cu,
                       0x300Du,       0x301Cu,        0xFF5Eu,       0x3000u,       0xFF21u,
                       uint32_t{'a'}, uint32_t{'n'},  uint32_t{'k'}, uint32_t{' '}, uint32_t{'A'},
                       uint32_t{'-'}, uint32_t{'\''}, 0x3063u,       0x3093u,       0x3083u})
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

/* The session's expected text is the guide, and the accepted letters are
 * the session's typed text whenever no kept miss stands. */
void check_in_step(const tc_romaji *m, const tc_session *s)
{
    size_t gn = 0, en = 0, tn = 0;
    const uint32_t *g = tc_romaji_guide(m, &gn);
    const uint32_t *e = tc_session_expected(s, &en);
    const uint32_t *t = tc_session_typed(s, &tn);
    check(gn == en && std::memcmp(g, e, gn * sizeof(uint32_t)) == 0);
    const size_t typed = tc_romaji_typed(m);
    check(typed <= tn && typed <= gn);
    check(typed == 0 || std::memcmp(g, t, typed * sizeof(uint32_t)) == 0);
    check(tc_romaji_complete(m) == tc_session_problem_done(s));
    for (size_t i = 0; i < gn; i++) {
        size_t b = 0, end = 0;
        check(tc_romaji_span(m, i, &b, &end) == TC_OK && b < end);
    }
}

/* Random keys and backspaces. */
void any_keys(const std::vector<uint32_t> &text, int mode, int style, Reader in)
{
    tc_session *s = tc_session_new(mode);
    tc_romaji *m = nullptr;
    check(tc_romaji_new(text.data(), text.size(), style, &m) == TC_OK);
    check(tc_romaji_session_start(m, s) == TC_OK);
    uint64_t now = 0;
    while (in.n > 0 && !tc_session_problem_done(s)) {
        const uint8_t b = in.next();
        now += 10;
        if (b < 24)
            tc_romaji_session_backspace(m, s, now);
        else
            tc_romaji_session_input(m, s, 0x20 + b % 95, now);
        check_in_step(m, s);
    }
    tc_romaji_free(m);
    tc_session_free(s);
}

/* Keys chosen among the accepted ones, with backspaces now and then; the
 * walk must never get stuck and must end complete without a miss. */
void accepted_walk(const std::vector<uint32_t> &text, int style, Reader in)
{
    tc_session *s = tc_session_new(1); /* keep errors: backspaces remove letters */
    tc_romaji *m = nullptr;
    check(tc_romaji_new(text.data(), text.size(), style, &m) == TC_OK);
    check(tc_romaji_session_start(m, s) == TC_OK);
    uint64_t now = 0;
    size_t steps = 0;
    while (!tc_session_problem_done(s)) {
        check(++steps < 64 * text.size() + 64);
        uint32_t keys[95];
        size_t n = 0;
        for (uint32_t k = 0x20; k < 0x7F; k++)
            if (tc_romaji_accepts(m, k))
                keys[n++] = k;
        check(n > 0);
        const uint8_t b = in.next();
        now += 10;
        if (b >= 250 && tc_romaji_typed(m) > 0 && steps < 16 * text.size()) {
            check(tc_romaji_session_backspace(m, s, now) == TC_OK);
            check_in_step(m, s);
            continue;
        }
        check(tc_romaji_session_input(m, s, keys[b % n], now) == TC_OK);
        check_in_step(m, s);
    }
    tc_stats st;
    tc_session_stats(&st, s);
    check(st.misses == 0);
    tc_romaji_free(m);
    tc_session_free(s);
}

/* Kana by kana with a spelling picked for each: every one must be typed
 * without a miss. */
std::string spelt(const std::vector<uint32_t> &text, Reader &in)
{
    static const char *const kRows[] = {
        "あa",
        "いi",
        "うu wu whu",
        "えe",
        "おo",
        "かka ca",
        "きki",
        "くku cu qu",
        "けke",
        "こko co",
        "がga",
        "ぎgi",
        "ぐgu",
        "げge",
        "ごgo",
        "さsa",
        "しshi si ci",
        "すsu",
        "せse ce",
        "そso",
        "ざza",
        "じji zi",
        "ずzu",
        "ぜze",
        "ぞzo",
        "たta",
        "ちchi ti",
        "つtsu tu",
        "てte",
        "とto",
        "だda",
        "ぢdi",
        "づdu",
        "でde",
        "どdo",
        "なna",
        "にni",
        "ぬnu",
        "ねne",
        "のno",
        "はha",
        "ひhi",
        "ふfu hu",
        "へhe",
        "ほho",
        "ばba",
        "びbi",
        "ぶbu",
        "べbe",
        "ぼbo",
        "ぱpa",
        "ぴpi",
        "ぷpu",
        "ぺpe",
        "ぽpo",
        "まma",
        "みmi",
        "むmu",
        "めme",
        "もmo",
        "やya",
        "ゆyu",
        "よyo",
        "らra",
        "りri",
        "るru",
        "れre",
        "ろro",
        "わwa",
        "ゐwyi",
        "ゑwye",
        "をwo",
        "んnn xn n'",
        "ゔvu",
        "ぁxa la",
        "ぃxi li xyi lyi",
        "ぅxu lu",
        "ぇxe le xye lye",
        "ぉxo lo",
        "ゃxya lya",
        "ゅxyu lyu",
        "ょxyo lyo",
        "っxtu ltu xtsu ltsu",
        "ゎxwa lwa",
        "ゕxka lka",
        "ゖxke lke",
    };
    std::string out;
    for (uint32_t c : text) {
        if (c >= 0x30A1 && c <= 0x30F6)
            c -= 0x60;
        if (c >= 0xFF01 && c <= 0xFF5E)
            c -= 0xFEE0;
        const char *sym = nullptr;
        switch (c) {
        case 0x3000:
            sym = " ";
            break;
        case 0x3001:
            sym = ",";
            break;
        case 0x3002:
            sym = ".";
            break;
        case 0x300C:
            sym = "[";
            break;
        case 0x300D:
            sym = "]";
            break;
        case 0x30FB:
            sym = "/";
            break;
        case 0x30FC:
            sym = "-";
            break;
        case 0x301C:
            sym = "~";
            break;
        default:
            break;
        }
        if (sym != nullptr) {
            out += sym;
            continue;
        }
        if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
            continue;
        }
        char kana[4];
        const size_t kn = tc_utf8_encode(c, kana);
        const char *row = nullptr;
        for (const char *r : kRows)
            if (std::strncmp(r, kana, kn) == 0)
                row = r + kn;
        if (row == nullptr)
            return "";
        std::vector<std::string> choices;
        for (const char *p = row; *p != '\0';) {
            const char *e = std::strchr(p, ' ');
            choices.emplace_back(p, e != nullptr ? static_cast<size_t>(e - p) : std::strlen(p));
            p = e != nullptr ? e + 1 : p + std::strlen(p);
        }
        out += choices[in.next() % choices.size()];
    }
    return out;
}

void kana_by_kana(const std::vector<uint32_t> &text, int style, Reader in)
{
    const std::string keys = spelt(text, in);
    check(!keys.empty());
    tc_session *s = tc_session_new(0);
    tc_romaji *m = nullptr;
    check(tc_romaji_new(text.data(), text.size(), style, &m) == TC_OK);
    check(tc_romaji_session_start(m, s) == TC_OK);
    uint64_t now = 0;
    for (char k : keys) {
        check(tc_romaji_session_input(m, s, static_cast<unsigned char>(k), now += 10) == TC_OK);
        check_in_step(m, s);
    }
    tc_stats st;
    tc_session_stats(&st, s);
    check(st.misses == 0 && tc_session_problem_done(s) == 1);
    tc_romaji_free(m);
    tc_session_free(s);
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
    const int mode = flags & 1;
    const int style = (flags >> 1) & 1;

    any_keys(text, mode, style, in);
    accepted_walk(text, style, in);
    kana_by_kana(text, style, in);

    /* One allocation failing while the matcher is built. */
    tc::mem_fail_after(1 + (flags >> 2) % 16);
    tc_romaji *m = nullptr;
    const int st = tc_romaji_new(text.data(), text.size(), style, &m);
    tc::mem_fail_after(0);
    check((st == TC_OK) == (m != nullptr) && (st == TC_OK || st == TC_ERR_MEMORY));
    tc_romaji_free(m);
    return 0;
}
