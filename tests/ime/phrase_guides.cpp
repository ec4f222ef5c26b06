/* phrase_guides CATEGORY.txt: prints "text<TAB>guide" for each exercise of
 * the category that has kanji and a reading, the guide being the Hepburn
 * romaji of its reading, the keys a learner types for it through the input
 * method (the phrase check, scripts/ime/check_phrases.sh, types them). */
#include <cstdio>
#include <string>

#include "tappora.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: phrase_guides CATEGORY.txt\n");
        return 2;
    }
    tc_problemset set{};
    if (tc_problemset_load_file(&set, argv[1]) != TC_OK) {
        std::fprintf(stderr, "phrase_guides: cannot read %s\n", argv[1]);
        return 1;
    }
    char path[4096];
    if (tc_romaji_readings_path(argv[1], path, sizeof path) >= sizeof path)
        return 1;
    tc_romaji_readings *readings = nullptr;
    tc_problemset guides{};
    if (tc_romaji_readings_load(path, &readings) != TC_OK ||
        tc_romaji_guide_set(&set, readings, TC_ROMAJI_HEPBURN, &guides) != TC_OK) {
        std::fprintf(stderr, "phrase_guides: cannot read the readings %s\n", path);
        return 1;
    }
    int status = 0;
    for (size_t i = 0; i < set.count; i++) {
        const tc_problem &p = set.items[i];
        if (tc_romaji_typeable(p.cps, p.cp_count))
            continue; /* kana only: nothing to convert */
        if (guides.items[i].cp_count == 0) {
            std::fprintf(stderr, "phrase_guides: no reading for %s\n", p.text);
            status = 1;
            continue;
        }
        std::printf("%s\t%s\n", p.text, guides.items[i].text);
    }
    tc_problemset_free(&guides);
    tc_romaji_readings_free(readings);
    tc_problemset_free(&set);
    return status;
}
