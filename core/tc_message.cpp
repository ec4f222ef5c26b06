/* Status codes, the message table and the display language.
 *
 * The table is constant data (tc_message_table.inc): one row per message in
 * id order, Japanese then English, never changed at run time. The only state
 * is the process-wide display language.
 *
 * Invariant: g_lang is always TC_LANG_JA or TC_LANG_EN. */
#include "tc_message.h"

#include <cassert>

namespace
{

const char *const kMessages[TC_MESSAGE_COUNT][2] = {
#define TC_MESSAGE(name, ja, en) {ja, en},
#include "tc_message_table.inc"
#undef TC_MESSAGE
};

// Each run of messages picked by index covers exactly the codes it names.
static_assert(int(TC_MSG_STATUS_COUNT) == TC_ERR_UNKNOWN + 1);
static_assert(TC_MSG_STATUS_FIRST + TC_MSG_STATUS_COUNT - 1 == TC_MSG_STATUS_UNKNOWN);
static_assert(TC_MSG_FINGER_FIRST + TC_MSG_FINGER_COUNT - 1 == TC_MSG_FINGER_RIGHT_PINKY);
static_assert(TC_MSG_LEVEL_FIRST + TC_MSG_LEVEL_COUNT - 1 == TC_MSG_LEVEL_WEAK);
static_assert(TC_MSG_MISS_FIRST + TC_MSG_MISS_COUNT - 1 == TC_MSG_MISS_OTHER);
static_assert(TC_MSG_GRADE_FIRST + TC_MSG_GRADE_COUNT - 1 == TC_MSG_GRADE_DAN2);
/* The runs' lengths against the weak-spot levels, miss kinds and grade
 * steps are checked in tc_weak.cpp and tc_grade.cpp, which know them: the
 * message area depends on no other. */

int g_lang = TC_LANG_JA;

} // namespace

extern "C" {

void tc_lang_set(int lang)
{
    if (lang == TC_LANG_JA || lang == TC_LANG_EN)
        g_lang = lang;
    assert(g_lang == TC_LANG_JA || g_lang == TC_LANG_EN);
}

int tc_lang_get(void)
{
    return g_lang;
}

int tc_lang_from_code(const char *code)
{
    if (code == nullptr || code[0] == '\0')
        return TC_LANG_JA;
    const bool j = code[0] == 'j' || code[0] == 'J';
    const bool a = j && (code[1] == 'a' || code[1] == 'A');
    if (a && (code[2] == '\0' || code[2] == '-' || code[2] == '_'))
        return TC_LANG_JA;
    return TC_LANG_EN;
}

const char *tc_str_in(int lang, unsigned id)
{
    if ((lang != TC_LANG_JA && lang != TC_LANG_EN) || id >= TC_MESSAGE_COUNT)
        return "";
    return kMessages[id][lang];
}

const char *tc_str(unsigned id)
{
    return tc_str_in(g_lang, id);
}

const char *tc_status_message(int status)
{
    if (status == TC_ERR_FORMAT)
        return tc_str(TC_MSG_STATUS_FORMAT);
    if (status < 0 || status > TC_ERR_UNKNOWN)
        status = TC_ERR_UNKNOWN;
    return tc_str(static_cast<unsigned>(TC_MSG_STATUS_FIRST + status));
}

} // extern "C"
