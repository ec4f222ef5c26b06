/* Internal: what other core areas may use of the history store (not part of
 * the public interface, not included by tappora.h; C++ only).
 *
 * The weak-spot analysis reads the `events`, `sessions` and
 * `session_problems` tables with its own statements on the history's one
 * connection. It borrows the connection: it must finalize every statement it
 * prepares before returning, leave no transaction open and never close it. */
#ifndef TC_HISTORY_INTERNAL_H
#define TC_HISTORY_INTERNAL_H

#include "tc_history.h"

#include <cstddef>

struct sqlite3;

/* The handle's open connection, or null for a null handle. */
sqlite3 *tc_history_db(tc_history *h);

namespace tc {

/* Copies `text` (null reads as empty) into a field of `size` bytes, always
 * zero-terminated; a text that does not fit is cut before a UTF-8
 * continuation byte, so no character is split. */
void copy_field(char *field, std::size_t size, const char *text);

} // namespace tc

#endif
