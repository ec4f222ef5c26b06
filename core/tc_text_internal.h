/* Internal: text helpers shared by core areas (not part of the public
 * interface; C++ only): the UTF-8 decoder's single step, for a loader that
 * decodes while it scans; the step of the 64-bit FNV-1a hash of exercise ids
 * (tc_problem_id) and exercise-file versions; the check of a text field
 * that is written into a file; the copy of a text into a fixed-size field;
 * and opening only a regular file. */
#ifndef TC_TEXT_INTERNAL_H
#define TC_TEXT_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tc
{

/* Decodes the character that starts with the non-ASCII byte p[0] (rest >= 1
 * bytes left) exactly as tc_utf8_decode does: stores the code point (U+FFFD
 * for anything malformed) and returns the bytes consumed. It consumes only
 * continuation bytes after p[0], so a character never runs past an ASCII
 * byte such as a TAB, CR or LF. */
size_t utf8_decode_step(const unsigned char *p, std::size_t rest, uint32_t *cp);

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull; /* the hash of no bytes */
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

/* Hash h of some bytes continued by one more byte b. */
constexpr uint64_t fnv_step(uint64_t h, unsigned char b)
{
    return (h ^ b) * kFnvPrime;
}

/* Copies `text` (null reads as empty) into a field of `size` bytes, always
 * zero-terminated (nothing is written when size is 0); a text that does not
 * fit is cut before a UTF-8 continuation byte, so no character is split. */
void copy_field(char *field, std::size_t size, const char *text);

/* A field of n bytes of an exercise or readings file is valid when it is
 * empty and that is allowed, or when it holds no LF or CR, no TAB (unless
 * TABs are allowed) and is well-formed UTF-8: decoding gives no U+FFFD
 * except where the field really holds the character U+FFFD (the bytes EF BF
 * BD), so a real U+FFFD in one place does not let malformed bytes through
 * in another. The check needs no memory and cannot fail for want of it. */
bool valid_utf8_span(const char *s, std::size_t n, bool empty_ok, bool tabs_ok);

/* valid_utf8_span for a zero-terminated string (null counts as empty), no
 * TABs allowed. */
bool valid_utf8_field(const char *s, bool empty_ok);

/* Opens `path` with the open(2) `flags` (O_CREAT makes it with mode 0666)
 * as a stream in fopen `mode`, only when it is a regular file; anything
 * else (a FIFO, a device, a folder) is refused without ever blocking. Null
 * on failure, errno as open left it when the open itself failed. */
FILE *fopen_regular(const char *path, int flags, const char *mode);

} // namespace tc

#endif
