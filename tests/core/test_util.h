// Small helpers the core tests share: text between UTF-8 bytes and code
// points, through the core's own decoder and encoder.
//
// Header only: every test_*.cpp is a program of its own.
#ifndef TEST_UTIL_H
#define TEST_UTIL_H

#include "tappora.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <vector>

/* The code points of `utf8`; a malformed sequence gives U+FFFD. */
inline std::vector<uint32_t> cps_of(const std::string &utf8)
{
    std::vector<uint32_t> cps(utf8.size());
    cps.resize(tc_utf8_decode(utf8.data(), utf8.size(), cps.data(), cps.size()));
    return cps;
}

/* The UTF-8 bytes of the `n` code points at `cps`. */
inline std::string utf8_of(const uint32_t *cps, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; i++) {
        char b[4];
        out.append(b, tc_utf8_encode(cps[i], b));
    }
    return out;
}

/* A full disk for one scope: files of this process cannot grow beyond
 * `bytes` (writes past it fail with EFBIG instead of raising SIGXFSZ). */
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    struct rlimit old_;
    void (*old_signal_)(int);
};

#endif // TEST_UTIL_H
