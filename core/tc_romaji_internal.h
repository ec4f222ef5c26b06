/* Internal: the romaji table shared by the matcher and the readings (not
 * part of the public interface). */
#ifndef TC_ROMAJI_INTERNAL_H
#define TC_ROMAJI_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "tc_problemset.h"

struct tc_romaji_readings;

namespace tc
{

/* The longest spelling of one table entry ("xtsu"). */
constexpr std::size_t kRomajiMaxLetters = 4;

/* One spelling of one or two kana. `cost` orders the spellings of the same
 * kana for a guide style: 0 is the style's default; small kana written on
 * their own cost more than any spelling of a whole syllable, so the guide
 * writes きゃ as kya, not kixya. */
struct romaji_spelling {
    uint32_t kana[2]; /* hiragana; kana[1] is 0 for a one-kana entry */
    char letters[kRomajiMaxLetters];
    uint8_t count;   /* letters used */
    uint8_t cost[2]; /* by style: TC_ROMAJI_HEPBURN, TC_ROMAJI_KUNREI */
};

/* The unit a typeable code point is matched as: katakana fold to hiragana,
 * ー to '-', full-width ASCII and U+3000 to ASCII, 。、・「」 to . , / [ ];
 * printable ASCII and hiragana stay. 0 for a code point with no spelling. */
uint32_t romaji_unit(uint32_t cp);

/* True for a hiragana unit (U+3041..U+3096). */
inline bool romaji_is_kana(uint32_t unit)
{
    return unit >= 0x3041 && unit <= 0x3096;
}

/* The table entries whose first kana is `kana` (a hiragana unit): a
 * borrowed array of `*count` entries, built on first use. */
const romaji_spelling *romaji_spellings(uint32_t kana, std::size_t *count);

/* A letter that doubled spells っ before its own syllable (kka). */
inline bool doubling_consonant(unsigned c)
{
    return c >= 'a' && c <= 'z' && c != 'a' && c != 'e' && c != 'i' && c != 'o' && c != 'u' &&
           c != 'n';
}
/* A letter before which ん may be a single n (shinbun). */
inline bool single_n_consonant(unsigned c)
{
    return doubling_consonant(c) && c != 'y';
}

constexpr uint32_t kKanaSmallTsu = 0x3063; /* っ */
constexpr uint32_t kKanaN = 0x3093;        /* ん */

/* How tc_romaji_readings_load reads a readings file: `chunk` bytes at a
 * time, refused when it holds more than `cap` bytes. `after_read` (may be
 * null) is called with `context` after each read, so a test can change the
 * file while it is being read. */
struct readings_reading {
    std::size_t chunk = std::size_t(1) << 16;
    std::size_t cap = TC_PROBLEMSET_MAX_BYTES;
    void (*after_read)(void *context) = nullptr;
    void *context = nullptr;
};

/* tc_romaji_readings_load read as `how` says (TC_ERR_ARGUMENT also for a
 * zero chunk). */
int romaji_readings_load(const char *path_utf8, const readings_reading &how,
                         tc_romaji_readings **out);

} // namespace tc

#endif
