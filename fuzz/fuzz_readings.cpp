// A readings file read a chunk at a time must give the lookup of the same
// bytes parsed whole: the first byte picks the chunk size (1 to 64 bytes,
// so lines, CR LF pairs and the byte order mark cross chunk ends), the rest
// is the file, held in memory (a memfd) and read through its path.
#include "tappora.h"
#include "tc_romaji_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    tc::readings_reading how;
    how.chunk = 1 + data[0] % 64;
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    const int fd = memfd_create("readings", MFD_CLOEXEC);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        if (fd >= 0)
            close(fd);
        return 0;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    tc_romaji_readings *streamed = nullptr, *whole = nullptr;
    const int a = tc::romaji_readings_load(path, how, &streamed);
    const int b = tc_romaji_readings_load_buffer(bytes.data(), bytes.size(), &whole);
    close(fd);
    if (a != b)
        std::abort();
    if (tc_romaji_readings_count(streamed) != tc_romaji_readings_count(whole))
        std::abort();
    /* Every text a line names reads the same in both. */
    size_t start = 0;
    while (a == TC_OK && start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string text = bytes.substr(start, end - start);
        text = text.substr(0, text.find('\t'));
        if (start == 0 && text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        size_t n = 0, m = 0;
        const uint32_t *p = tc_romaji_readings_find(streamed, text.c_str(), &n);
        const uint32_t *q = tc_romaji_readings_find(whole, text.c_str(), &m);
        if ((p == nullptr) != (q == nullptr) || n != m ||
            (n > 0 && std::memcmp(p, q, n * sizeof(uint32_t)) != 0))
            std::abort();
        start = end + 1;
    }
    tc_romaji_readings_free(streamed);
    tc_romaji_readings_free(whole);
    return 0;
}
