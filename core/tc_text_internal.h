/* Internal: the UTF-8 decoder's single step, for a loader that decodes
 * while it scans (not part of the public interface; C++ only). */
#ifndef TC_TEXT_INTERNAL_H
#define TC_TEXT_INTERNAL_H

#include <cstddef>
#include <cstdint>

namespace tc
{

/* Decodes the character that starts with the non-ASCII byte p[0] (rest >= 1
 * bytes left) exactly as tc_utf8_decode does: stores the code point (U+FFFD
 * for anything malformed) and returns the bytes consumed. It consumes only
 * continuation bytes after p[0], so a character never runs past an ASCII
 * byte such as a TAB, CR or LF. */
size_t utf8_decode_step(const unsigned char *p, std::size_t rest, uint32_t *cp);

} // namespace tc

#endif
