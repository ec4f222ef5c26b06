/* Internal: the id table the analyses share (tc_speed.cpp, tc_weak.cpp), an
 * open-addressing map from a 64-bit key to an index of the caller's array
 * (not part of the public interface; C++ only).
 *
 * Invariant: a table's capacity is 0 or a power of two and at least
 * 2*count + 2 after each lookup; the caller keeps every used slot mapped to
 * a valid index of its array. Slots come from tc_alloc.h, so a test can
 * make the growth fail; the table is then left as it was. */
#ifndef TC_TABLE_INTERNAL_H
#define TC_TABLE_INTERNAL_H

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "tc_alloc.h"

namespace tc
{

/* 16 bytes, so that a table of hundreds of thousands of keys stays small
 * enough for the cache: the stored value is the index plus one, 0 while
 * the slot is free. */
struct id_slot {
    uint64_t key;
    uint64_t stored;

    bool used() const { return stored != 0; }
    uint64_t value() const { return stored - 1; }
};

/* Open addressing, linear probing; maps a 64-bit key to an array index. */
struct id_table {
    id_slot *slots = nullptr;
    size_t cap = 0; /* 0 or a power of two */
    size_t count = 0;

    id_table() = default;
    id_table(const id_table &) = delete;
    id_table &operator=(const id_table &) = delete;
    ~id_table() { mem_free(slots); }
};

/* The first steps of the MurmurHash3 64-bit finaliser. */
inline uint64_t mix(uint64_t key)
{
    uint64_t h = key ^ (key >> 33);
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
}

inline id_slot *probe(id_slot *slots, size_t cap, uint64_t key)
{
    size_t i = static_cast<size_t>(mix(key)) & (cap - 1);
    while (slots[i].used() && slots[i].key != key)
        i = (i + 1) & (cap - 1);
    return &slots[i];
}

/* Doubles the slots (256 at first); false, with the table unchanged, when
 * memory runs out. */
inline bool rehash(id_table &t)
{
    const size_t cap = t.cap == 0 ? 256 : t.cap * 2;
    if (cap < t.cap)
        return false;
    auto *slots = static_cast<id_slot *>(mem_calloc(cap, sizeof(id_slot)));
    if (slots == nullptr)
        return false;
    for (size_t i = 0; i < t.cap; ++i) {
        if (t.slots[i].used())
            *probe(slots, cap, t.slots[i].key) = t.slots[i];
    }
    mem_free(t.slots);
    t.slots = slots;
    t.cap = cap;
    return true;
}

/* The slot of `key`, after growing the table when it needs room for one
 * more key (so that the invariant holds once that key is put); null when
 * memory runs out. A slot not yet used is where the key goes: table_put it
 * once the array has its entry. */
inline id_slot *table_slot(id_table &t, uint64_t key)
{
    if (t.cap < 2 * (t.count + 1) + 2 && !rehash(t))
        return nullptr;
    return probe(t.slots, t.cap, key);
}

/* Grows the table now so that `more` keys can be put without growing it
 * again (what table_prefetch fetched then stays where it is); false when
 * memory runs out. */
inline bool table_reserve(id_table &t, size_t more)
{
    while (t.cap < 2 * (t.count + more) + 2) {
        if (!rehash(t))
            return false;
    }
    return true;
}

/* Asks the processor for the slot where the search for `key` begins, so
 * that a batch of lookups in a table larger than the cache waits for
 * memory once rather than once per key. Only a hint. */
inline void table_prefetch(const id_table &t, uint64_t key)
{
    if (t.cap != 0)
        __builtin_prefetch(&t.slots[static_cast<size_t>(mix(key)) & (t.cap - 1)]);
}

/* Stores `value` for the new `key` in its slot from table_slot. */
inline void table_put(id_table &t, id_slot *s, uint64_t key, uint64_t value)
{
    s->key = key;
    s->stored = value + 1;
    t.count++;
}

/* Checks the invariant in debug builds: the capacity, the count of used
 * slots, and that every used slot maps to an index below `array_count`. */
inline void assert_table_ok([[maybe_unused]] const id_table &t, [[maybe_unused]] size_t array_count)
{
#ifndef NDEBUG
    assert(t.cap == 0 || ((t.cap & (t.cap - 1)) == 0 && t.cap >= 2 * t.count + 2));
    size_t used = 0;
    for (size_t i = 0; i < t.cap; ++i) {
        if (t.slots[i].used()) {
            used++;
            assert(t.slots[i].value() < array_count);
        }
    }
    assert(used == t.count);
#endif
}

/* What table_get found. */
enum table_lookup { TABLE_NO_MEMORY = -1, TABLE_ADDED = 0, TABLE_FOUND = 1 };

/* Looks `key` up: TABLE_FOUND and *out = the stored value when present;
 * TABLE_ADDED after storing `value` for a new key (*out = value);
 * TABLE_NO_MEMORY when memory runs out. */
inline table_lookup table_get(id_table &t, uint64_t key, uint64_t value, uint64_t *out)
{
    id_slot *s = table_slot(t, key);
    if (s == nullptr)
        return TABLE_NO_MEMORY;
    if (s->used()) {
        *out = s->value();
        return TABLE_FOUND;
    }
    table_put(t, s, key, value);
    *out = value;
    return TABLE_ADDED;
}

} // namespace tc

#endif
