/* Internal: the core's allocation functions (not part of the public
 * interface). Every allocation of the core that can fail with TC_ERR_MEMORY goes
 * through these, so tests can make the n-th allocation fail and check that
 * the structure stays consistent. */
#ifndef TC_ALLOC_H
#define TC_ALLOC_H

#include <cstddef>

namespace tc
{

void *mem_malloc(std::size_t size);
void *mem_calloc(std::size_t count, std::size_t size);
void *mem_realloc(void *p, std::size_t size);
void mem_free(void *p);

/* Test hook: the n-th allocation from now on fails (n >= 1); 0 turns
 * failures off. Not thread-safe, like the rest of the core. */
void mem_fail_after(long n);

/* Test hook: true while a failure set with mem_fail_after has not been met
 * yet (fewer allocations than it waits for have been made). */
bool mem_failure_pending();

/* Grows a C array of `T` to at least `need` entries: the capacity starts at
 * `first` and doubles. On failure the array and capacity are unchanged and
 * false is returned. */
template <typename T> bool grow(T *&array, std::size_t &cap, std::size_t need, std::size_t first)
{
    if (need <= cap)
        return true;
    std::size_t n = cap == 0 ? first : cap;
    while (n < need) {
        if (n > static_cast<std::size_t>(-1) / 2 / sizeof(T))
            return false;
        n *= 2;
    }
    if (n > static_cast<std::size_t>(-1) / sizeof(T))
        return false;
    void *p = mem_realloc(array, n * sizeof(T));
    if (p == nullptr)
        return false;
    array = static_cast<T *>(p);
    cap = n;
    return true;
}

} // namespace tc

#endif
