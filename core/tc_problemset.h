/* Exercise files: loading a file or buffer into an exercise set, appending
 * one exercise and importing a whole text. Files are UTF-8 with an optional
 * byte order mark, one exercise a line (LF; one CR before it is dropped),
 * an optional note after the first TAB. Empty lines and lines that begin
 * with a TAB are skipped but keep their line numbers. New lines only ever
 * go after the existing ones. */
#ifndef TC_PROBLEMSET_H
#define TC_PROBLEMSET_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One exercise; every pointer is owned by the set and lives until it is
 * freed or reloaded. `id` is tc_problem_id of the text's bytes (not the
 * note's); `line` counts from 1. */
typedef struct tc_problem {
    char *text;
    uint32_t *cps;
    size_t cp_count;
    uint64_t id;
    uint32_t line;
    char *note; /* NULL when the line has no note */
} tc_problem;

/* A loaded exercise file, owned by the caller; `version` is tc_problem_id
 * of every byte of the file, so any change to the file changes it. */
typedef struct tc_problemset {
    tc_problem *items;
    size_t count;
    uint64_t version;
} tc_problemset;

/* The largest category file (and readings file) the program reads, in
 * bytes; a larger one is refused before it is read. */
#define TC_PROBLEMSET_MAX_BYTES (32u << 20)

/* The longest exercise line practised, in bytes (text, TAB and note): a
 * longer one cannot be shown or typed in reasonable time. */
#define TC_PROBLEM_MAX_LINE_BYTES 65536u

/* Loads exercises from a buffer into `set` (zeroed first; empty again after
 * any failure, with `version` still set for TC_ERR_MEMORY and TC_ERR_EMPTY):
 * TC_OK; TC_ERR_ARGUMENT a null set or null bytes with a length;
 * TC_ERR_MEMORY; TC_ERR_EMPTY no exercise. Any bytes are accepted:
 * malformed UTF-8 becomes U+FFFD in `cps`. */
int tc_problemset_load_buffer(tc_problemset *set, const char *bytes, size_t len);

/* Loads a file: as the buffer form, plus TC_ERR_ARGUMENT for a null path
 * and TC_ERR_FILE when the file cannot be opened, read or closed, or is not
 * a regular file (a FIFO or a device is refused without waiting on it). */
int tc_problemset_load_file(tc_problemset *set, const char *path_utf8);

/* Releases everything the set owns and zeroes it; accepts null. */
void tc_problemset_free(tc_problemset *set);

/* The line number of the set's first exercise longer than
 * TC_PROBLEM_MAX_LINE_BYTES (its text, a TAB and its note), or 0 when none
 * is (also for null). */
uint32_t tc_problemset_long_line(const tc_problemset *set);

/* Appends one exercise as a line of the file: the text, a TAB and the note
 * when the note is not null or empty, an LF. A new or empty file first gets
 * the byte order mark, a file whose last line lacks its LF gets one. No
 * trimming and no duplicate check. TC_OK; TC_ERR_ARGUMENT a null path, or a
 * text (null or empty not allowed) or note holding TAB, CR, LF or malformed
 * UTF-8; TC_ERR_FILE the file cannot be opened or written, or is not a
 * regular file, cannot be read, or no new file can be made beside it. The
 * file is rewritten whole into a new file beside it that replaces it only
 * when complete, so a failure or a process killed at any moment leaves it
 * byte for byte as it was (a missing file stays missing). */
int tc_problemset_append(const char *path_utf8, const char *text, const char *note);

/* Appends every new, valid line of the UTF-8 `bytes` to the file. Text and
 * note are trimmed of spaces, TABs and U+3000; TABs inside the note become
 * spaces. Blank lines are ignored; invalid lines and duplicates (of the
 * file's exercises or of earlier lines) are skipped. `added` and `skipped`
 * (each may be null) get the counts, also on failure. TC_OK something added;
 * TC_ERR_ARGUMENT a null path or null bytes with a length; TC_ERR_MEMORY
 * (nothing is written then); TC_ERR_FILE the file cannot be opened or
 * written, or is not a regular file: the file is then byte for byte as it
 * was (a missing file stays missing); TC_ERR_EMPTY nothing added. A text
 * that adds nothing leaves the file untouched, not even created. The file is
 * replaced whole as tc_problemset_append does, so a process killed at any
 * moment leaves either every new line or none. */
int tc_problemset_import(const char *path_utf8, const char *bytes, size_t len, size_t *added,
                         size_t *skipped);

#ifdef __cplusplus
}
#endif

#endif
