/* Internal: building an exercise set's one block (not part of the public
 * interface; C++ only), used by the loader and by every area that makes a
 * set of its own (the romaji guide of a set), so that a set is always freed
 * by tc_problemset_free alone. */
#ifndef TC_PROBLEMSET_INTERNAL_H
#define TC_PROBLEMSET_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "tc_file_internal.h"
#include "tc_problemset.h"

namespace tc
{

/* Opens the category file at `path` for new lines, rewritten whole beside
 * itself (FileReplacement, KeepOld): a new or empty file gets the byte order
 * mark, a file whose last line lacks its LF gets one. False as
 * FileReplacement::open. */
bool open_exercise_file(FileReplacement &file, const char *path);

/* Writes one exercise line: the text, a TAB and the note when there is one
 * (a TAB inside it written as a space), an LF. */
void put_exercise_line(FileReplacement &file, const char *text, std::size_t text_len,
                       const char *note, std::size_t note_len);

/* One block as a loaded set has it: the exercise array, then every text and
 * note (each zero-terminated), then every code point array. The caller
 * writes an exercise's text at text_room() and its code points at
 * cps_room(), then add() records it; finish() hands the block to a set.
 * A builder not finished frees its block.
 *
 * Invariants: the exercises added, the bytes and the code points used never
 * exceed what the block was made for (checked in debug builds). */
class set_builder
{
  public:
    /* Room for at most `count` exercises, `string_bytes` bytes of texts and
     * notes with their zero bytes, and `cp_count` code points; ok() is
     * false when memory runs out or the sizes do not fit in a size_t. */
    set_builder(std::size_t count, std::size_t string_bytes, std::size_t cp_count);
    ~set_builder();
    set_builder(const set_builder &) = delete;
    set_builder &operator=(const set_builder &) = delete;

    bool ok() const { return block != nullptr; }
    std::size_t count() const { return added; }
    /* Where the next exercise's text and code points go. */
    char *text_room() const { return strings + strings_used; }
    uint32_t *cps_room() const { return cps + cps_used; }
    /* Records the next exercise: its text of `text_len` bytes written at
     * text_room() (the zero byte is added here), its `cp_count` code points
     * written at cps_room(), and its note (copied; none when note_len is 0).
     * The caller sets the exercise's id and line. */
    tc_problem &add(std::size_t text_len, std::size_t cp_count, const char *note,
                    std::size_t note_len);
    /* Hands the block, shrunk to what was used, to `set` with the exercises
     * added and `version`; the builder then owns nothing. */
    void finish(tc_problemset *set, uint64_t version);

  private:
    char *block = nullptr;
    tc_problem *items = nullptr; /* the block's start */
    char *strings = nullptr;     /* after room for `cap_items` exercises */
    uint32_t *cps = nullptr;     /* after the strings, 4-byte aligned */
    /* Read by the debug checks only (release builds leave them out). */
    [[maybe_unused]] std::size_t cap_items = 0, cap_strings = 0, cap_cps = 0;
    std::size_t added = 0, strings_used = 0, cps_used = 0;
    std::size_t cps_offset = 0; /* of `cps` in the block */
};

} // namespace tc

#endif
