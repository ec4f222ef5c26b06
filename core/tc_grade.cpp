/* The score, the grade ladder and the exams' net characters.
 *
 * The ladder is one table, lowest step first. Its speeds are net characters
 * per minute and each follows a public band or exam criterion named beside
 * it; two kinds of exam are behind them: the 5-minute tests whose full mark
 * is 750 characters with grades at 45, 60 and 75 characters per minute, and
 * the 10-minute word-processing tests asking 200 to 800 characters. The
 * accuracy floors are Tappora's own: they keep a fast but careless result
 * from a grade, loosely at first and strictly at the top.
 *
 * Invariant of the table: speeds strictly rise and floors never fall, so
 * the steps a result reaches are always a run from the first. */
#include "tc_grade.h"

#include "tc_message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// clang-format off
constexpr tc_grade_step kLadder[TC_GRADE_COUNT] = {
    {20, 90},  /* 10級: the 10-minute word-processing test's lowest, 200 characters */
    {30, 90},  /* 9級: 300 characters in the 10-minute test */
    {40, 90},  /* 8級: the school band "as fast as handwriting", 40 a minute */
    {45, 90},  /* 7級: the 5-minute test's lowest grade, 45 a minute */
    {50, 90},  /* 6級: 500 characters in the 10-minute test */
    {60, 95},  /* 5級: the workplace band, 60 a minute; the 5-minute test's middle grade */
    {70, 95},  /* 4級: 700 characters in the 10-minute test */
    {75, 95},  /* 3級: the 5-minute test's top grade, 75 a minute */
    {80, 95},  /* 2級: the aim at the end of high school, 80 a minute; the 10-minute test's top, 800 */
    {100, 95}, /* 1級: Tappora's own step halfway between that aim and mastery */
    {120, 97}, /* 初段: the school band of mastery, 120 a minute */
    {150, 97}, /* 二段: the 5-minute test's full mark, 750 characters */
};
// clang-format on

constexpr bool ladder_rises()
{
    for (size_t i = 1; i < TC_GRADE_COUNT; i++)
        if (kLadder[i].min_cpm <= kLadder[i - 1].min_cpm ||
            kLadder[i].min_accuracy < kLadder[i - 1].min_accuracy)
            return false;
    return true;
}
static_assert(ladder_rises(), "the ladder's steps rise");
static_assert(int(TC_MSG_GRADE_COUNT) == TC_GRADE_COUNT, "one name per step");

constexpr uint32_t kPenalties[] = {0, 1, 3, 5};

/* The score of a speed and an accuracy as a fraction, for a session and a
 * chart point alike. */
int64_t score_of(double cpm, double accuracy)
{
    return static_cast<int64_t>(std::llround(cpm * accuracy * accuracy * accuracy));
}

} // namespace

extern "C" {

int64_t tc_score(const tc_stats *st)
{
    if (st == nullptr || st->elapsed_ms == 0 || st->attempts == 0)
        return 0;
    return score_of(tc_stats_speed_cpm(st),
                    static_cast<double>(st->correct_attempts) / static_cast<double>(st->attempts));
}

int64_t tc_trend_point_score(const tc_trend_point *p)
{
    if (p == nullptr || p->accuracy < 0 || !(p->speed_cpm >= 0))
        return -1;
    return score_of(p->speed_cpm, p->accuracy / 100.0);
}

const tc_grade_step *tc_grade_step_at(size_t index)
{
    return index < TC_GRADE_COUNT ? &kLadder[index] : nullptr;
}

void tc_grade_of(double cpm, double accuracy, tc_grade_result *out)
{
    if (out == nullptr)
        return;
    int32_t grade = -1;
    while (grade + 1 < TC_GRADE_COUNT && accuracy >= 0 && cpm >= kLadder[grade + 1].min_cpm &&
           accuracy >= kLadder[grade + 1].min_accuracy)
        grade++;
    out->grade = grade;
    out->next = grade + 1 < TC_GRADE_COUNT ? grade + 1 : -1;
    out->cpm_short = 0;
    out->accuracy_short = 0;
    if (out->next >= 0) {
        const tc_grade_step &n = kLadder[out->next];
        const double gap = n.min_cpm - (cpm > 0 ? cpm : 0);
        out->cpm_short = gap > 0 ? static_cast<int32_t>(std::ceil(gap)) : 0;
        out->accuracy_short = accuracy < n.min_accuracy ? 1 : 0;
    }
}

int tc_penalty_valid(uint32_t penalty)
{
    for (uint32_t p : kPenalties)
        if (p == penalty)
            return 1;
    return 0;
}

void tc_timed_practice(uint32_t penalty, char out[16])
{
    if (!tc_penalty_valid(penalty))
        out[0] = 0;
    else if (penalty == 0)
        std::snprintf(out, 16, "%s", TC_PRACTICE_TIMED);
    else
        std::snprintf(out, 16, "%s-miss%c", TC_PRACTICE_TIMED, static_cast<char>('0' + penalty));
}

uint32_t tc_practice_penalty(const char *practice)
{
    if (practice == nullptr)
        return 0;
    for (uint32_t p : kPenalties) {
        char name[16];
        tc_timed_practice(p, name);
        if (p != 0 && std::strcmp(practice, name) == 0)
            return p;
    }
    return 0;
}

int tc_practice_is_timed(const char *practice)
{
    return practice != nullptr &&
           (std::strcmp(practice, TC_PRACTICE_TIMED) == 0 || tc_practice_penalty(practice) != 0);
}

int64_t tc_net_chars(const tc_stats *st, uint32_t penalty)
{
    if (st == nullptr)
        return 0;
    const int64_t net = static_cast<int64_t>(st->correct_chars) -
                        static_cast<int64_t>(st->misses) * static_cast<int64_t>(penalty);
    return net > 0 ? net : 0;
}

double tc_net_cpm(const tc_stats *st, uint32_t penalty)
{
    if (st == nullptr || st->elapsed_ms == 0)
        return -1.0;
    return static_cast<double>(tc_net_chars(st, penalty)) * 60000.0 /
           static_cast<double>(st->elapsed_ms);
}

uint32_t tc_session_chars_of_keys(const tc_session *s, const uint32_t *chars, size_t count)
{
    if (s == nullptr)
        return 0;
    tc_stats st;
    tc_session_stats(&st, s);
    if (chars == nullptr)
        return st.correct_chars;
    // correct_chars: the finished exercises' spellings, then the correct
    // prefix of the one being typed.
    uint64_t keysLeft = st.correct_chars, out = 0;
    const size_t n = std::min<size_t>(tc_session_problem_count(s), count);
    for (size_t i = 0; i < n && keysLeft > 0; i++) {
        const char *spelling = tc_session_problem_utf8(s, i, nullptr);
        uint64_t keys = 0;
        for (const char *p = spelling; p && *p; p++)
            keys += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
        if (keys == 0)
            continue;
        if (keysLeft >= keys) {
            out += chars[i];
            keysLeft -= keys;
        } else {
            out += keysLeft * chars[i] / keys;
            keysLeft = 0;
        }
    }
    return static_cast<uint32_t>(std::min<uint64_t>(out, UINT32_MAX));
}

} // extern "C"
