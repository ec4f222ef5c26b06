// The composition guide over any reading and any composition: never a crash
// or a leak; the result agrees with the matcher it leaves (the next key is
// the guide's next letter, a whole reading is a complete matcher); and the
// reading's own kana, composed up to any character, never go wrong and are
// whole exactly at the end. The reading of a rest, where it can be told,
// lies inside the reading.
#include "tappora.h"

#include <cstdlib>
#include <vector>

namespace
{

/* Kana (hiragana and katakana), symbols with keys, a few letters. */
std::vector<uint32_t> palette()
{
    std::vector<uint32_t> p;
    for (uint32_t c = 0x3041; c <= 0x3096; c++)
        p.push_back(c);
    for (uint32_t c = 0x30A1; c <= 0x30F6; c += 5)
        p.push_back(c);
    for (uint32_t c : {0x30FCu, 0x3002u, 0x3001u, 0xFF4Eu, 0x3000u, uint32_t{'a'}, uint32_t{'n'},
                       uint32_t{'k'}, uint32_t{'-'}, 0x3063u, 0x3093u, 0x3083u})
        p.push_back(c);
    return p;
}

/* What a composition may hold besides kana: letters (half- and full-width)
 * and converted text. */
const uint32_t kExtra[] = {'a', 'i', 'u', 'e', 'o', 'k',    's',    't',    'n',   'h',
                           'm', 'y', 'r', 'w', 'x', 0xFF4B, 0xFF53, 0x65B0, 0x805E};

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

/* Runs the guide and checks it against the matcher it leaves; the state. */
int guide(const std::vector<uint32_t> &reading, const std::vector<uint32_t> &comp)
{
    tc_romaji *m = nullptr;
    tc_compose c{};
    const int st = tc_compose_guide(reading.data(), reading.size(), comp.data(), comp.size(),
                                    TC_ROMAJI_HEPBURN, &m, &c);
    if (st == TC_ERR_MEMORY)
        return -1;
    check(st == TC_OK && m != nullptr);
    check(c.state >= TC_COMPOSE_TYPING && c.state <= TC_COMPOSE_CONVERTED);
    size_t len = 0;
    const uint32_t *letters = tc_romaji_guide(m, &len);
    const size_t typed = tc_romaji_typed(m);
    check(typed <= len);
    if (c.state == TC_COMPOSE_TYPING)
        check(typed < len && c.next_key == letters[typed]);
    else
        check(c.next_key == 0);
    /* Wrong may also follow a whole reading (more typed after it). */
    if (c.state == TC_COMPOSE_WHOLE || c.state == TC_COMPOSE_TYPING)
        check((c.state == TC_COMPOSE_WHOLE) == (tc_romaji_complete(m) == 1));
    tc_romaji_free(m);
    return c.state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<uint32_t> kana = palette();
    Reader in{data, size};
    const size_t n = 1 + in.next() % 12;
    std::vector<uint32_t> reading;
    for (size_t i = 0; i < n; i++)
        reading.push_back(kana[in.next() % kana.size()]);
    if (!tc_romaji_typeable(reading.data(), reading.size()))
        return 0;

    /* Any composition. */
    std::vector<uint32_t> comp;
    const size_t m = in.next() % 16;
    for (size_t i = 0; i < m; i++) {
        const uint8_t b = in.next();
        comp.push_back(b & 1 ? kExtra[(b >> 1) % (sizeof kExtra / sizeof kExtra[0])]
                             : kana[(b >> 1) % kana.size()]);
    }
    guide(reading, comp);

    /* The reading's own kana, composed up to any character. */
    for (size_t j = 0; j <= reading.size(); j++) {
        const std::vector<uint32_t> own(reading.begin(), reading.begin() + long(j));
        const int state = guide(reading, own);
        if (state < 0)
            continue;
        check(state == (j == reading.size() ? TC_COMPOSE_WHOLE : TC_COMPOSE_TYPING));
    }

    /* A text of the reading with some of it standing for kanji. */
    std::vector<uint32_t> text;
    for (size_t i = 0; i < reading.size(); i++) {
        const uint8_t b = in.next();
        if (b & 1)
            text.push_back(0x4E00 + (b >> 1)); /* one kanji for one or more kana */
        else
            text.push_back(reading[i]);
        if ((b & 1) && (b & 2) && i + 1 < reading.size())
            i++;
    }
    for (size_t from = 0; from <= text.size() + 1; from++) {
        size_t offset = 0;
        if (tc_compose_reading_at(text.data(), text.size(), reading.data(), reading.size(), from,
                                  &offset))
            check(offset <= reading.size() && from <= text.size());
    }
    return 0;
}
