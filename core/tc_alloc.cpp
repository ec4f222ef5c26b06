/* The core's allocation functions with a failure hook for tests. */
#include "tc_alloc.h"

#include <cstdlib>

namespace tc
{

namespace
{
long g_fail_countdown = 0; /* 0: never fail; n: the n-th allocation fails */

bool should_fail()
{
    if (g_fail_countdown <= 0)
        return false;
    return --g_fail_countdown == 0;
}
} // namespace

void *mem_malloc(std::size_t size)
{
    return should_fail() ? nullptr : std::malloc(size ? size : 1);
}

void *mem_calloc(std::size_t count, std::size_t size)
{
    return should_fail() ? nullptr : std::calloc(count ? count : 1, size ? size : 1);
}

void *mem_realloc(void *p, std::size_t size)
{
    return should_fail() ? nullptr : std::realloc(p, size ? size : 1);
}

void mem_free(void *p)
{
    std::free(p);
}

void mem_fail_after(long n)
{
    g_fail_countdown = n > 0 ? n : 0;
}

bool mem_failure_pending()
{
    return g_fail_countdown > 0;
}

} // namespace tc
