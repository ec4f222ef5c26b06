/* The romaji table: every spelling of a standard romaji input method's
 * default table for one kana or a kana with its small kana (しゃ, てぃ,
 * くぁ), and the folding of a typeable code point to the unit it is matched
 * as.
 *
 * The rows below are built once, at the first lookup, into one array sorted
 * by first kana with an index per kana; nothing changes afterwards. っ
 * written as a doubled consonant and ん written as a single n depend on
 * what follows, so the matcher handles them; the rows hold only the
 * spellings that stand on their own (xtu, nn, ...).
 *
 * Invariants:
 *   1. g_built is false until g_spellings, g_count and g_first are complete.
 *   2. g_spellings[g_first[k]..g_first[k + 1]) are the entries whose first
 *      kana is U+3041 + k.
 *
 * The lazy build is not locked: every caller runs on one thread. */
#include "tc_romaji_internal.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "tc_romaji.h"
#include "tc_text.h"

namespace
{

/* One row: the kana (one, or one and a small kana), its spellings separated
 * by spaces with the Hepburn guide's first, and the Kunrei guide's spelling
 * when it differs. */
struct table_row {
    const char *kana;
    const char *spellings;
    const char *kunrei;
};

// clang-format off
constexpr table_row ROWS[] = {
    {"あ", "a", nullptr}, {"い", "i", nullptr}, {"う", "u wu whu", nullptr},
    {"え", "e", nullptr}, {"お", "o", nullptr},
    {"ぁ", "xa la", nullptr}, {"ぃ", "xi li xyi lyi", nullptr}, {"ぅ", "xu lu", nullptr},
    {"ぇ", "xe le xye lye", nullptr}, {"ぉ", "xo lo", nullptr},
    {"か", "ka ca", nullptr}, {"き", "ki", nullptr}, {"く", "ku cu qu", nullptr},
    {"け", "ke", nullptr}, {"こ", "ko co", nullptr},
    {"が", "ga", nullptr}, {"ぎ", "gi", nullptr}, {"ぐ", "gu", nullptr},
    {"げ", "ge", nullptr}, {"ご", "go", nullptr},
    {"さ", "sa", nullptr}, {"し", "shi si ci", "si"}, {"す", "su", nullptr},
    {"せ", "se ce", nullptr}, {"そ", "so", nullptr},
    {"ざ", "za", nullptr}, {"じ", "ji zi", "zi"}, {"ず", "zu", nullptr},
    {"ぜ", "ze", nullptr}, {"ぞ", "zo", nullptr},
    {"た", "ta", nullptr}, {"ち", "chi ti", "ti"}, {"つ", "tsu tu", "tu"},
    {"て", "te", nullptr}, {"と", "to", nullptr},
    {"だ", "da", nullptr}, {"ぢ", "di", nullptr}, {"づ", "du", nullptr},
    {"で", "de", nullptr}, {"ど", "do", nullptr},
    {"っ", "xtsu xtu ltu ltsu", "xtu"},
    {"な", "na", nullptr}, {"に", "ni", nullptr}, {"ぬ", "nu", nullptr},
    {"ね", "ne", nullptr}, {"の", "no", nullptr},
    {"は", "ha", nullptr}, {"ひ", "hi", nullptr}, {"ふ", "fu hu", "hu"},
    {"へ", "he", nullptr}, {"ほ", "ho", nullptr},
    {"ば", "ba", nullptr}, {"び", "bi", nullptr}, {"ぶ", "bu", nullptr},
    {"べ", "be", nullptr}, {"ぼ", "bo", nullptr},
    {"ぱ", "pa", nullptr}, {"ぴ", "pi", nullptr}, {"ぷ", "pu", nullptr},
    {"ぺ", "pe", nullptr}, {"ぽ", "po", nullptr},
    {"ま", "ma", nullptr}, {"み", "mi", nullptr}, {"む", "mu", nullptr},
    {"め", "me", nullptr}, {"も", "mo", nullptr},
    {"や", "ya", nullptr}, {"ゆ", "yu", nullptr}, {"よ", "yo", nullptr},
    {"ゃ", "xya lya", nullptr}, {"ゅ", "xyu lyu", nullptr}, {"ょ", "xyo lyo", nullptr},
    {"ら", "ra", nullptr}, {"り", "ri", nullptr}, {"る", "ru", nullptr},
    {"れ", "re", nullptr}, {"ろ", "ro", nullptr},
    {"わ", "wa", nullptr}, {"ゐ", "wyi", nullptr}, {"ゑ", "wye", nullptr},
    {"を", "wo", nullptr}, {"ゎ", "xwa lwa", nullptr},
    {"ん", "nn xn n'", nullptr},
    {"ゔ", "vu", nullptr}, {"ゕ", "xka lka", nullptr}, {"ゖ", "xke lke", nullptr},

    {"きゃ", "kya", nullptr}, {"きぃ", "kyi", nullptr}, {"きゅ", "kyu", nullptr},
    {"きぇ", "kye", nullptr}, {"きょ", "kyo", nullptr},
    {"ぎゃ", "gya", nullptr}, {"ぎぃ", "gyi", nullptr}, {"ぎゅ", "gyu", nullptr},
    {"ぎぇ", "gye", nullptr}, {"ぎょ", "gyo", nullptr},
    {"しゃ", "sha sya", "sya"}, {"しぃ", "syi", nullptr}, {"しゅ", "shu syu", "syu"},
    {"しぇ", "she sye", "sye"}, {"しょ", "sho syo", "syo"},
    {"じゃ", "ja zya jya", "zya"}, {"じぃ", "zyi jyi", nullptr}, {"じゅ", "ju zyu jyu", "zyu"},
    {"じぇ", "je zye jye", "zye"}, {"じょ", "jo zyo jyo", "zyo"},
    {"ちゃ", "cha tya cya", "tya"}, {"ちぃ", "tyi cyi", nullptr}, {"ちゅ", "chu tyu cyu", "tyu"},
    {"ちぇ", "che tye cye", "tye"}, {"ちょ", "cho tyo cyo", "tyo"},
    {"ぢゃ", "dya", nullptr}, {"ぢぃ", "dyi", nullptr}, {"ぢゅ", "dyu", nullptr},
    {"ぢぇ", "dye", nullptr}, {"ぢょ", "dyo", nullptr},
    {"にゃ", "nya", nullptr}, {"にぃ", "nyi", nullptr}, {"にゅ", "nyu", nullptr},
    {"にぇ", "nye", nullptr}, {"にょ", "nyo", nullptr},
    {"ひゃ", "hya", nullptr}, {"ひぃ", "hyi", nullptr}, {"ひゅ", "hyu", nullptr},
    {"ひぇ", "hye", nullptr}, {"ひょ", "hyo", nullptr},
    {"びゃ", "bya", nullptr}, {"びぃ", "byi", nullptr}, {"びゅ", "byu", nullptr},
    {"びぇ", "bye", nullptr}, {"びょ", "byo", nullptr},
    {"ぴゃ", "pya", nullptr}, {"ぴぃ", "pyi", nullptr}, {"ぴゅ", "pyu", nullptr},
    {"ぴぇ", "pye", nullptr}, {"ぴょ", "pyo", nullptr},
    {"みゃ", "mya", nullptr}, {"みぃ", "myi", nullptr}, {"みゅ", "myu", nullptr},
    {"みぇ", "mye", nullptr}, {"みょ", "myo", nullptr},
    {"りゃ", "rya", nullptr}, {"りぃ", "ryi", nullptr}, {"りゅ", "ryu", nullptr},
    {"りぇ", "rye", nullptr}, {"りょ", "ryo", nullptr},
    {"くぁ", "qa kwa", nullptr}, {"くぃ", "qi kwi", nullptr}, {"くぅ", "kwu", nullptr},
    {"くぇ", "qe kwe", nullptr}, {"くぉ", "qo kwo", nullptr},
    {"ぐぁ", "gwa", nullptr}, {"ぐぃ", "gwi", nullptr}, {"ぐぅ", "gwu", nullptr},
    {"ぐぇ", "gwe", nullptr}, {"ぐぉ", "gwo", nullptr},
    {"すぁ", "swa", nullptr}, {"すぃ", "swi", nullptr}, {"すぅ", "swu", nullptr},
    {"すぇ", "swe", nullptr}, {"すぉ", "swo", nullptr},
    {"つぁ", "tsa", nullptr}, {"つぃ", "tsi", nullptr}, {"つぇ", "tse", nullptr},
    {"つぉ", "tso", nullptr},
    {"てゃ", "tha", nullptr}, {"てぃ", "thi", nullptr}, {"てゅ", "thu", nullptr},
    {"てぇ", "the", nullptr}, {"てょ", "tho", nullptr},
    {"でゃ", "dha", nullptr}, {"でぃ", "dhi", nullptr}, {"でゅ", "dhu", nullptr},
    {"でぇ", "dhe", nullptr}, {"でょ", "dho", nullptr},
    {"とぁ", "twa", nullptr}, {"とぃ", "twi", nullptr}, {"とぅ", "twu", nullptr},
    {"とぇ", "twe", nullptr}, {"とぉ", "two", nullptr},
    {"どぁ", "dwa", nullptr}, {"どぃ", "dwi", nullptr}, {"どぅ", "dwu", nullptr},
    {"どぇ", "dwe", nullptr}, {"どぉ", "dwo", nullptr},
    {"ふぁ", "fa hwa", nullptr}, {"ふぃ", "fi hwi", nullptr}, {"ふぇ", "fe hwe", nullptr},
    {"ふぉ", "fo hwo", nullptr}, {"ふゃ", "fya", nullptr}, {"ふゅ", "fyu hwyu", nullptr},
    {"ふょ", "fyo", nullptr},
    {"うぁ", "wha", nullptr}, {"うぃ", "wi whi", nullptr}, {"うぇ", "we whe", nullptr},
    {"うぉ", "who", nullptr}, {"いぇ", "ye", nullptr},
    {"ゔぁ", "va", nullptr}, {"ゔぃ", "vi vyi", nullptr}, {"ゔぇ", "ve vye", nullptr},
    {"ゔぉ", "vo", nullptr}, {"ゔゃ", "vya", nullptr}, {"ゔゅ", "vyu", nullptr},
    {"ゔょ", "vyo", nullptr},
};
// clang-format on

/* Small kana written on their own: the guide takes them only where no
 * spelling of the whole syllable exists. */
constexpr uint8_t kSmallKanaCost = 4;

/* ん as nn costs more than as the single n the matcher allows before most
 * consonants, so the guide writes しんぶん as shinbunn. */
constexpr uint8_t kNnCost = 1;

/* Japanese punctuation and the key that types it. */
struct symbol_key {
    uint32_t cp;
    uint32_t key;
};

constexpr symbol_key SYMBOL_KEYS[] = {
    {0x3000, ' '}, /* ideographic space */
    {0x3001, ','}, /* 、 */
    {0x3002, '.'}, /* 。 */
    {0x300C, '['}, /* 「 */
    {0x300D, ']'}, /* 」 */
    {0x30FB, '/'}, /* ・ */
    {0x30FC, '-'}, /* ー */
    {0x301C, '~'}, /* 〜: what the ~ key gives through the input method */
};

constexpr uint32_t kKanaFirst = 0x3041, kKanaLast = 0x3096;
constexpr std::size_t kKanaCount = kKanaLast - kKanaFirst + 1;
/* Spellings in ROWS: words separated by single spaces. */
constexpr std::size_t count_spellings()
{
    std::size_t n = 0;
    for (const table_row &row : ROWS) {
        n++;
        for (const char *p = row.spellings; *p != '\0'; p++)
            if (*p == ' ')
                n++;
    }
    return n;
}
constexpr std::size_t kMaxSpellings = count_spellings();

tc::romaji_spelling g_spellings[kMaxSpellings]; /* sorted by first kana */
std::size_t g_count = 0;                        /* entries used */
std::size_t g_first[kKanaCount + 1];            /* per kana, its first entry */
bool g_built = false;

bool is_small(uint32_t kana)
{
    switch (kana) {
    case 0x3041:
    case 0x3043:
    case 0x3045:
    case 0x3047:
    case 0x3049: /* ぁぃぅぇぉ */
    case 0x3063:
    case 0x3083:
    case 0x3085:
    case 0x3087:
    case 0x308E: /* っゃゅょゎ */
    case 0x3095:
    case 0x3096: /* ゕゖ */
        return true;
    default:
        return false;
    }
}

void add_row(const table_row &row)
{
    uint32_t kana[2] = {0, 0};
    const std::size_t n = tc_utf8_decode(row.kana, std::strlen(row.kana), kana, 2);
    assert(n >= 1 && n <= 2);
    (void)n;
    uint8_t base = 0;
    if (kana[1] == 0 && is_small(kana[0]))
        base = kSmallKanaCost;
    else if (kana[0] == tc::kKanaN)
        base = kNnCost;

    /* Hepburn ranks in written order; Kunrei moves its own spelling first. */
    const char *p = row.spellings;
    uint8_t rank = 0;
    while (*p != '\0') {
        const char *end = std::strchr(p, ' ');
        const std::size_t len = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        assert(len >= 1 && len <= tc::kRomajiMaxLetters && g_count < kMaxSpellings);
        tc::romaji_spelling &s = g_spellings[g_count++];
        s.kana[0] = kana[0];
        s.kana[1] = kana[1];
        std::memcpy(s.letters, p, len);
        s.count = static_cast<uint8_t>(len);
        s.cost[TC_ROMAJI_HEPBURN] = static_cast<uint8_t>(base + rank);
        s.cost[TC_ROMAJI_KUNREI] = static_cast<uint8_t>(base + rank + (row.kunrei ? 1 : 0));
        if (row.kunrei != nullptr && std::strlen(row.kunrei) == len &&
            std::memcmp(row.kunrei, p, len) == 0)
            s.cost[TC_ROMAJI_KUNREI] = base;
        rank++;
        p += len;
        while (*p == ' ')
            p++;
    }
}

void build()
{
    for (const table_row &row : ROWS)
        add_row(row);
    std::stable_sort(g_spellings, g_spellings + g_count,
                     [](const tc::romaji_spelling &a, const tc::romaji_spelling &b) {
                         return a.kana[0] < b.kana[0];
                     });
    std::size_t i = 0;
    for (std::size_t k = 0; k <= kKanaCount; k++) {
        while (i < g_count && g_spellings[i].kana[0] < kKanaFirst + k)
            i++;
        g_first[k] = i;
    }
    g_built = true;
}

} // namespace

namespace tc
{

uint32_t romaji_unit(uint32_t cp)
{
    const uint32_t folded = tc_text_fold(cp);
    if (folded >= 0x20 && folded <= 0x7E)
        return folded;
    if (folded >= kKanaFirst && folded <= kKanaLast)
        return folded;
    for (const symbol_key &k : SYMBOL_KEYS)
        if (k.cp == cp)
            return k.key;
    return 0;
}

const romaji_spelling *romaji_spellings(uint32_t kana, std::size_t *count)
{
    if (!g_built)
        build();
    if (kana < kKanaFirst || kana > kKanaLast) {
        *count = 0;
        return nullptr;
    }
    const std::size_t k = kana - kKanaFirst;
    *count = g_first[k + 1] - g_first[k];
    return g_spellings + g_first[k];
}

} // namespace tc
