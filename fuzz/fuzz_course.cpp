// Course files: any bytes either open as a course or are refused with
// TC_ERR_FORMAT (or TC_ERR_MEMORY when an allocation is made to fail) and
// nothing else; an opened course gives lessons of only the keys that are
// in, each exercise typeable (a Japanese course's through its reading, as
// romaji or as kana key caps), and releases everything. The first byte
// picks an allocation to fail.
#include "tappora.h"
#include "tc_alloc.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace
{

void check_lesson(const tc_course *c, uint64_t seed)
{
    std::set<uint32_t> in;
    for (size_t i = 0; i < tc_course_keys_in(c); ++i) {
        tc_course_key k;
        if (tc_course_key_at(c, i, &k) != TC_OK || k.state == TC_COURSE_NOT_YET)
            std::abort();
        in.insert(k.key);
    }
    tc_problemset *set = nullptr;
    const int st = tc_course_lesson(c, seed, &set);
    if (st != TC_OK) {
        if (set != nullptr || (st != TC_ERR_EMPTY && st != TC_ERR_MEMORY))
            std::abort();
        return;
    }
    tc_romaji_readings *r = nullptr;
    if (tc_course_readings(set, &r) != TC_OK)
        std::abort();
    for (size_t i = 0; i < set->count; ++i) {
        const tc_problem &p = set->items[i];
        if (tc_course_input(c) == TC_COURSE_TEXT) {
            for (size_t k = 0; k < p.cp_count; ++k)
                if (!in.count(p.cps[k]))
                    std::abort(); /* a character no key in types */
        } else if (tc_course_input(c) == TC_COURSE_KANA) {
            size_t n = 0;
            const uint32_t *kana = tc_romaji_kana_of(&p, r, &n);
            tc_kana *k = nullptr;
            if (kana == nullptr || tc_kana_new(kana, n, &k) != TC_OK)
                std::abort();
            size_t len = 0;
            const uint32_t *caps = tc_kana_caps(k, &len);
            for (size_t j = 0; j < len; ++j)
                if (!in.count(caps[j]))
                    std::abort(); /* a key cap that is not in */
            tc_kana_free(k);
        } else {
            size_t n = 0;
            const uint32_t *kana = tc_romaji_kana_of(&p, r, &n);
            tc_romaji *m = nullptr;
            if (kana == nullptr || tc_romaji_new(kana, n, TC_ROMAJI_KUNREI, &m) != TC_OK)
                std::abort();
            size_t len = 0;
            const uint32_t *guide = tc_romaji_guide(m, &len);
            for (size_t k = 0; k < len; ++k)
                if (!in.count(guide[k]))
                    std::abort(); /* the guide needs a key that is not in */
            tc_romaji_free(m);
        }
    }
    tc_romaji_readings_free(r);
    tc_course_lesson_free(set);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const long fail = data[0];
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    tc_course *c = nullptr;
    int st = tc_course_open_buffer(bytes, size - 1, &c);
    if (st != TC_OK) {
        if (c != nullptr || st != TC_ERR_FORMAT)
            std::abort();
        return 0;
    }
    check_lesson(c, size);
    tc_course_free(c);

    /* the same with one allocation failing: refused cleanly, or whole */
    tc::mem_fail_after(fail + 1);
    st = tc_course_open_buffer(bytes, size - 1, &c);
    if (st == TC_OK)
        check_lesson(c, size);
    tc::mem_fail_after(0);
    if (st != TC_OK && (c != nullptr || st != TC_ERR_MEMORY))
        std::abort();
    tc_course_free(c);
    return 0;
}
