/* Exercise files: loading a file or buffer into an exercise set, appending
 * one exercise and importing a whole text. Files are UTF-8 with an optional
 * byte order mark, one exercise a line, an optional note after the first
 * TAB. */
#ifndef TC_PROBLEMSET_H
#define TC_PROBLEMSET_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One exercise; every pointer is owned by the set. */
typedef struct tc_problem {
    char     *text;
    uint32_t *cps;
    size_t    cp_count;
    uint64_t  id;
    uint32_t  line;
    char     *note;     /* NULL when the line has no note */
} tc_problem;

/* A loaded exercise file; `version` is the id of the file's bytes. */
typedef struct tc_problemset {
    tc_problem *items;
    size_t      count;
    uint64_t    version;
} tc_problemset;

/* Loads exercises from a buffer into `set` (zeroed first; empty again after
 * any failure): 0, 1 argument, 2 memory, 4 no exercise. */
int tc_problemset_load_buffer(tc_problemset *set, const char *bytes, size_t len);

/* Loads a file: as the buffer form, plus 3 when it cannot be read. */
int tc_problemset_load_file(tc_problemset *set, const char *path_utf8);

/* Releases everything the set owns and zeroes it; accepts null. */
void tc_problemset_free(tc_problemset *set);

/* Appends one exercise (note may be null) as a line of the file. */
int tc_problemset_append(const char *path_utf8, const char *text, const char *note);

/* Appends every new, valid line of `bytes` to the file; counts of added and
 * skipped lines. A text that adds nothing leaves the file untouched. */
int tc_problemset_import(const char *path_utf8, const char *bytes, size_t len,
                         size_t *added, size_t *skipped);

#ifdef __cplusplus
}
#endif

#endif
