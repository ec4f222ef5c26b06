// Decoding any bytes: the count does not depend on the output buffer, only
// the capacity's worth is written, and every decoded code point encodes to
// bytes that decode back to it.
#include "tappora.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    size_t n = tc_utf8_decode(bytes, size, nullptr, 0);
    if (n > size || (size > 0 && n == 0))
        std::abort();

    std::vector<uint32_t> cps(n + 1, 0xDEADBEEF);
    if (tc_utf8_decode(bytes, size, cps.data(), n) != n || cps[n] != 0xDEADBEEF)
        std::abort();

    // A short buffer gets exactly the first code points and nothing more.
    size_t cap = n / 2;
    std::vector<uint32_t> part(cap + 1, 0xDEADBEEF);
    if (tc_utf8_decode(bytes, size, part.data(), cap) != n || part[cap] != 0xDEADBEEF ||
        !std::equal(part.begin(), part.begin() + static_cast<long>(cap), cps.begin()))
        std::abort();

    // The output is valid, so encoding it and decoding again is lossless;
    // where the input was valid UTF-8 the encoding gives the input back.
    std::vector<char> again;
    again.reserve(4 * n);
    for (size_t i = 0; i < n; i++) {
        uint32_t cp = cps[i];
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            std::abort();
        char enc[4];
        size_t len = tc_utf8_encode(cp, enc);
        uint32_t back = 0;
        if (len < 1 || len > 4 || tc_utf8_decode(enc, len, &back, 1) != 1 || back != cp)
            std::abort();
        again.insert(again.end(), enc, enc + len);
    }
    std::vector<uint32_t> twice(n);
    if (tc_utf8_decode(again.data(), again.size(), twice.data(), n) != n ||
        !std::equal(twice.begin(), twice.end(), cps.begin()))
        std::abort();
    if (std::find(cps.begin(), cps.begin() + static_cast<long>(n), 0xFFFDu) ==
            cps.begin() + static_cast<long>(n) &&
        (again.size() != size || (size > 0 && std::memcmp(again.data(), bytes, size) != 0)))
        std::abort();
    return 0;
}
