/* UTF-8 decoding and encoding, the FNV-1a id and the file helpers.
 *
 * Decoding is one forward pass that produces exactly one code point per step
 * and allocates nothing; every byte string has a well-defined code-point
 * length because anything malformed becomes U+FFFD. A failed step consumes
 * only its first byte, except an overlong, surrogate or out-of-range value,
 * which consumes the whole well-formed sequence. */
#include "tc_text.h"
#include "tc_text_internal.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr uint32_t kReplacement = 0xFFFD;

/* ASCII bytes in bulk: a word at a time while all eight bytes are < 0x80. */
inline bool all_ascii8(const unsigned char *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080ull) == 0;
}

/* Decodes one non-ASCII step at p (rest >= 1 bytes left); stores the code
 * point and returns the number of bytes consumed. */
inline size_t decode_step(const unsigned char *p, size_t rest, uint32_t *cp)
{
    const unsigned a = p[0];
    size_t n;
    uint32_t value, minimum;
    if (a >= 0xC0 && a <= 0xDF) {
        n = 2, value = a & 0x1F, minimum = 0x80;
    } else if (a >= 0xE0 && a <= 0xEF) {
        n = 3, value = a & 0x0F, minimum = 0x800;
    } else if (a >= 0xF0 && a <= 0xF7) {
        n = 4, value = a & 0x07, minimum = 0x10000;
    } else {
        *cp = kReplacement;
        return 1;
    }
    if (n > rest) {
        *cp = kReplacement;
        return 1;
    }
    for (size_t i = 1; i < n; i++) {
        if ((p[i] & 0xC0) != 0x80) {
            *cp = kReplacement;
            return 1;
        }
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        value = kReplacement;
    *cp = value;
    return n;
}

} // namespace

size_t tc::utf8_decode_step(const unsigned char *p, size_t rest, uint32_t *cp)
{
    return decode_step(p, rest, cp);
}

namespace
{

/* Whether any of the eight bytes in w equals c (the classic zero-byte test
 * on w XOR c repeated). */
inline bool has_byte(uint64_t w, unsigned char c)
{
    const uint64_t v = w ^ (0x0101010101010101ull * c);
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

} // namespace

/* ASCII eight bytes at a time, then one character at a time: the step's
 * sequence must be the whole run of continuation bytes after its first byte
 * (anything left over would decode as U+FFFD), and a U+FFFD must be the
 * bytes EF BF BD themselves. Decoded inline, with the same steps as
 * tc_utf8_decode. */
bool tc::valid_utf8_span(const char *s, size_t n, bool empty_ok, bool tabs_ok)
{
    static const char kReplacementBytes[3] = {'\xEF', '\xBF', '\xBD'};
    if (n == 0)
        return empty_ok;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    size_t i = 0;
    while (i < n) {
        if (n - i >= 8 && all_ascii8(p + i)) {
            uint64_t w;
            std::memcpy(&w, p + i, sizeof w);
            if (has_byte(w, '\n') || has_byte(w, '\r') || (!tabs_ok && has_byte(w, '\t')))
                return false;
            i += 8;
            continue;
        }
        const unsigned char a = p[i];
        if (a < 0x80) {
            if ((a == '\t' && !tabs_ok) || a == '\n' || a == '\r')
                return false;
            i++;
            continue;
        }
        uint32_t cp = 0;
        const size_t used = decode_step(p + i, n - i, &cp);
        if (i + used < n && (p[i + used] & 0xC0) == 0x80)
            return false;
        if (cp == kReplacement && !(used == 3 && std::memcmp(p + i, kReplacementBytes, 3) == 0))
            return false;
        i += used;
    }
    return true;
}

bool tc::valid_utf8_field(const char *s, bool empty_ok)
{
    return valid_utf8_span(s, s != nullptr ? std::strlen(s) : 0, empty_ok, false);
}

extern "C" {

size_t tc_utf8_decode(const char *bytes, size_t len, uint32_t *out, size_t cap)
{
    if (bytes == nullptr || len == 0)
        return 0;
    if (out == nullptr)
        cap = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    size_t i = 0, count = 0;
    while (i < len) {
        if (len - i >= 8 && all_ascii8(p + i)) {
            if (count + 8 <= cap) {
                for (int k = 0; k < 8; k++)
                    out[count + k] = p[i + k];
            } else {
                for (size_t k = 0; k < 8; k++)
                    if (count + k < cap)
                        out[count + k] = p[i + k];
            }
            i += 8, count += 8;
            continue;
        }
        uint32_t cp;
        if (p[i] < 0x80) {
            cp = p[i];
            i++;
        } else {
            i += decode_step(p + i, len - i, &cp);
        }
        if (count < cap)
            out[count] = cp;
        count++;
    }
    return count;
}

size_t tc_utf8_encode(uint32_t cp, char out[4])
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp >= 0x110000)
        cp = kReplacement;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp <= 0x7FF) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp <= 0xFFFF) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

uint32_t tc_text_fold(uint32_t cp)
{
    if (cp >= 0x30A1 && cp <= 0x30F6)
        return cp - 0x60;
    if (cp >= 0xFF01 && cp <= 0xFF5E)
        return cp - 0xFEE0;
    return cp;
}

uint64_t tc_problem_id(const void *bytes, size_t len)
{
    uint64_t h = tc::kFnvBasis;
    const auto *p = static_cast<const unsigned char *>(bytes);
    if (p == nullptr)
        return h;
    for (size_t i = 0; i < len; i++)
        h = tc::fnv_step(h, p[i]);
    return h;
}

void tc_problem_id_hex(uint64_t id, char out[17])
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 15; i >= 0; i--) {
        out[i] = digits[id & 0xF];
        id >>= 4;
    }
    out[16] = '\0';
}

/* Paths are UTF-8 already on the platforms we build for; the wrappers keep
 * every path-taking file call of the core in one place. */
FILE *tc_fopen(const char *path_utf8, const char *mode)
{
    if (path_utf8 == nullptr || mode == nullptr)
        return nullptr;
    return std::fopen(path_utf8, mode);
}

int tc_remove(const char *path_utf8)
{
    if (path_utf8 == nullptr)
        return -1;
    return std::remove(path_utf8);
}

FILE *tc_fopen_regular(const char *path_utf8)
{
    return tc::fopen_regular(path_utf8, O_RDONLY, "rb");
}

void tc_ignore_file_size_signal(void)
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // extern "C"

namespace tc
{

FILE *fopen_regular(const char *path, int flags, const char *mode)
{
    if (path == nullptr)
        return nullptr;
    /* Without O_NONBLOCK, opening a FIFO waits for the other end forever. */
    const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    FILE *f = nullptr;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
        f = fdopen(fd, mode);
    if (f == nullptr)
        close(fd);
    return f;
}

void copy_field(char *field, std::size_t size, const char *text)
{
    if (size == 0)
        return;
    std::size_t len = text ? std::strlen(text) : 0;
    if (len > size - 1) {
        len = size - 1;
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80)
            len--;
    }
    if (len > 0)
        std::memcpy(field, text, len);
    field[len] = 0;
}

} // namespace tc
