/* UTF-8 codec, the FNV-1a exercise id and the file helpers taking UTF-8
 * paths. None of the conversions fails: malformed input becomes U+FFFD. */
#ifndef TC_TEXT_H
#define TC_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes `len` bytes of UTF-8 and returns the number of code points they
 * decode to, writing at most `cap` of them to `out` (none when `out` is
 * null). Null bytes or a length of 0 give 0. */
size_t tc_utf8_decode(const char *bytes, size_t len, uint32_t *out, size_t cap);

/* Writes the shortest UTF-8 form of `cp` (surrogates and values above
 * U+10FFFF become U+FFFD) and returns its length, 1 to 4. No terminator. */
size_t tc_utf8_encode(uint32_t cp, char out[4]);

/* The form in which typed and expected kana and letters are compared:
 * katakana (U+30A1..U+30F6, with ヴ ヵ ヶ) as their hiragana, full-width ASCII
 * (U+FF01..U+FF5E) as ASCII; every other code point as itself. */
uint32_t tc_text_fold(uint32_t cp);

/* 64-bit FNV-1a over `len` bytes: an exercise's id or an exercise set's
 * version. The empty string gives the offset basis 0xcbf29ce484222325. */
uint64_t tc_problem_id(const void *bytes, size_t len);

/* Writes `id` as 16 lowercase hex digits and a terminating zero. */
void tc_problem_id_hex(uint64_t id, char out[17]);

/* fopen and remove with a zero-terminated UTF-8 path; results as the
 * platform's functions (null stream; non-zero on failure). */
FILE *tc_fopen(const char *path_utf8, const char *mode);
int tc_remove(const char *path_utf8);

/* Opens an existing regular file for reading ("rb"); null for anything else
 * (a FIFO, a device, a folder), which is refused without ever blocking. */
FILE *tc_fopen_regular(const char *path_utf8);

/* Makes a write beyond the process's file-size limit (RLIMIT_FSIZE) fail
 * with an error, which every writer reports as a status and undoes, instead
 * of the signal SIGXFSZ ending the program. Called once at start. */
void tc_ignore_file_size_signal(void);

#ifdef __cplusplus
}
#endif

#endif
