// The score, the grade ladder with what is still missing to the next step,
// the exams' stored modes and their net characters.
#include "tappora.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

tc_stats stats(uint32_t elapsed_ms, uint32_t correct_chars, uint32_t attempts,
               uint32_t correct_attempts, uint32_t misses = 0)
{
    tc_stats st{};
    st.elapsed_ms = elapsed_ms;
    st.correct_chars = correct_chars;
    st.attempts = attempts;
    st.correct_attempts = correct_attempts;
    st.misses = misses;
    return st;
}

struct ScoreCase {
    const char *name;
    tc_stats st;
    int64_t score;
};

void PrintTo(const ScoreCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScoreTest : public ::testing::TestWithParam<ScoreCase>
{
};

TEST_P(ScoreTest, IsKeysPerMinuteTimesAccuracyCubedRounded)
{
    EXPECT_EQ(tc_score(&GetParam().st), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreTest,
    ::testing::Values(
        /* 300 keys a minute without a miss keep all 300 */
        ScoreCase{"perfect", stats(60000, 300, 300, 300), 300},
        /* 90 % accuracy: 300 x 0.729 = 218.7, rounded up */
        ScoreCase{"ninety_percent", stats(60000, 300, 300, 270), 219},
        /* half a minute: 200 keys are 400 a minute; 0.95^3 = 0.857375 -> 342.95 */
        ScoreCase{"half_minute", stats(30000, 200, 200, 190), 343},
        /* 0.5 rounds away from zero: 4 a minute x 1/8 = 0.5 */
        ScoreCase{"half_rounds_up", stats(60000, 4, 2, 1), 1},
        ScoreCase{"no_time", stats(0, 10, 10, 10), 0},
        ScoreCase{"no_attempts", stats(60000, 0, 0, 0), 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Score, NullIsZero)
{
    EXPECT_EQ(tc_score(nullptr), 0);
}

struct GradeCase {
    const char *name;
    double cpm, accuracy;
    int32_t grade, next, cpm_short, accuracy_short;
};

void PrintTo(const GradeCase &c, std::ostream *os)
{
    *os << c.name;
}

class GradeTest : public ::testing::TestWithParam<GradeCase>
{
};

TEST_P(GradeTest, PlacesSpeedAndAccuracyOnTheLadder)
{
    const GradeCase &c = GetParam();
    tc_grade_result r;
    std::memset(&r, 0x55, sizeof r);
    tc_grade_of(c.cpm, c.accuracy, &r);
    EXPECT_EQ(r.grade, c.grade);
    EXPECT_EQ(r.next, c.next);
    EXPECT_EQ(r.cpm_short, c.cpm_short);
    EXPECT_EQ(r.accuracy_short, c.accuracy_short);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GradeTest,
    ::testing::Values(GradeCase{"below_the_first", 12.0, 100, -1, 0, 8, 0},
                      GradeCase{"exactly_the_first", 20.0, 100, 0, 1, 10, 0},
                      /* 52 a minute is 6級 (50); 5級 (60) is next: 8 more */
                      GradeCase{"between_steps", 52.0, 99, 4, 5, 8, 0},
                      /* a fraction short still asks for a whole character more */
                      GradeCase{"fraction_short", 59.2, 99, 4, 5, 1, 0},
                      /* 5級 needs 95 %: fast enough but careless stays at 6級 */
                      GradeCase{"speed_enough_misses_too_many", 64.0, 94.9, 4, 5, 0, 1},
                      GradeCase{"both_short", 55.0, 90, 4, 5, 5, 1},
                      /* below every floor: no step, whatever the speed */
                      GradeCase{"careless_fast", 200.0, 85, -1, 0, 0, 1},
                      GradeCase{"mastery", 120.0, 97, 10, 11, 30, 0},
                      GradeCase{"top", 180.0, 100, 11, -1, 0, 0},
                      /* no accuracy known (nothing typed): nothing reached */
                      GradeCase{"unknown_accuracy", 80.0, -1, -1, 0, 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GradeLadder, StepsFollowTheBandsAndExamGradesNamedInTheTable)
{
    /* The public figures the ladder is built on, each a step of its own. */
    struct Band {
        int32_t step;
        double cpm;
    } bands[] = {{2, 40}, {3, 45}, {5, 60}, {7, 75}, {8, 80}, {10, 120}, {11, 150}};
    for (const Band &b : bands) {
        const tc_grade_step *s = tc_grade_step_at(static_cast<size_t>(b.step));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->min_cpm, b.cpm) << b.step;
    }
    EXPECT_EQ(tc_grade_step_at(TC_GRADE_COUNT), nullptr);
    EXPECT_STREQ(tc_str_in(TC_LANG_JA, TC_MSG_GRADE_FIRST + 7), "3級");
    EXPECT_STREQ(tc_str_in(TC_LANG_EN, TC_MSG_GRADE_FIRST + 10), "1st Dan");
}

TEST(ExamModes, PenaltyIsStoredInTheModeAndOlderModesHaveNone)
{
    struct Case {
        uint32_t penalty;
        const char *practice;
    } cases[] = {{0, "timed"}, {1, "timed-miss1"}, {3, "timed-miss3"}, {5, "timed-miss5"}};
    for (const Case &c : cases) {
        char name[16];
        tc_timed_practice(c.penalty, name);
        EXPECT_STREQ(name, c.practice);
        EXPECT_EQ(tc_practice_penalty(name), c.penalty);
        EXPECT_EQ(tc_practice_is_timed(name), 1);
    }
    for (uint32_t bad : {2u, 4u, 6u, 10u}) {
        char name[16] = "x";
        tc_timed_practice(bad, name);
        EXPECT_STREQ(name, "") << bad;
        EXPECT_EQ(tc_penalty_valid(bad), 0);
    }
    for (const char *other : {"free", "weak", "timed-miss2", "timed-miss", "", "TIMED-MISS3"}) {
        EXPECT_EQ(tc_practice_penalty(other), 0u) << other;
    }
    EXPECT_EQ(tc_practice_penalty(nullptr), 0u);
    EXPECT_EQ(tc_practice_is_timed("free"), 0);
    EXPECT_EQ(tc_practice_is_timed("timed-miss2"), 0);
}

struct NetCase {
    const char *name;
    tc_stats st;
    uint32_t penalty;
    int64_t net;
    double cpm;
};

void PrintTo(const NetCase &c, std::ostream *os)
{
    *os << c.name;
}

class NetTest : public ::testing::TestWithParam<NetCase>
{
};

TEST_P(NetTest, MissesCostTheirPenaltyNeverBelowZero)
{
    const NetCase &c = GetParam();
    EXPECT_EQ(tc_net_chars(&c.st, c.penalty), c.net);
    EXPECT_DOUBLE_EQ(tc_net_cpm(&c.st, c.penalty), c.cpm);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetTest,
    ::testing::Values(
        /* a 10-minute test: 650 characters, 12 misses at 5 each -> 590 */
        NetCase{"ten_minutes_five_each", stats(600000, 650, 662, 650, 12), 5, 590, 59.0},
        /* a 5-minute test: 400 characters, 10 misses at 1 each -> 390 */
        NetCase{"five_minutes_one_each", stats(300000, 400, 410, 400, 10), 1, 390, 78.0},
        NetCase{"no_penalty", stats(300000, 400, 410, 400, 10), 0, 400, 80.0},
        NetCase{"misses_outweigh", stats(300000, 20, 30, 20, 10), 3, 0, 0.0},
        NetCase{"no_time", stats(0, 0, 0, 0, 0), 3, 0, -1.0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Net, NullIsNothing)
{
    EXPECT_EQ(tc_net_chars(nullptr, 3), 0);
    EXPECT_EQ(tc_net_cpm(nullptr, 3), -1.0);
}

} // namespace

namespace
{

// Exercises spelt by keys: "kanji" (5 keys) for 漢字 (2 characters), then
// "wokaku" (6 keys) for を書く (3 characters), typed in stop-on-error mode
// ('#' is a miss).
uint32_t chars_after(const char *typed, bool nullChars = false)
{
    tc_session *s = tc_session_new(TC_JUDGE_STRICT);
    const std::u32string spellings[] = {U"kanji", U"wokaku"};
    const uint32_t chars[] = {2, 3};
    size_t next = 0;
    uint64_t now = 1000;
    tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(spellings[0].data()),
                           spellings[0].size());
    next = 1;
    for (const char *p = typed; *p; p++) {
        tc_session_input_cp(s, uint32_t(*p), now += 100);
        if (tc_session_problem_done(s) && next < 2) {
            tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(spellings[next].data()),
                                   spellings[next].size());
            next++;
        }
    }
    const uint32_t out = tc_session_chars_of_keys(s, nullChars ? nullptr : chars, 2);
    tc_session_free(s);
    return out;
}

} // namespace

TEST(CharsOfKeys, EachExerciseCountsItsTextsCharactersByTheShareOfItsSpellingTyped)
{
    const struct {
        const char *typed;
        uint32_t chars;
    } cases[] = {
        {"", 0},
        {"kan", 1},         // 3 of 5 keys of 2 characters: 1.2, rounded down
        {"ka#n", 1},        // a miss types nothing
        {"kanji", 2},       // the first exercise whole
        {"kanjiwok", 3},    // 2 + 3 of 6 keys of 3 characters
        {"kanjiwokak", 4},  // 2 + 5/6 of 3 = 2.5 -> 4
        {"kanjiwokaku", 5}, // both whole
    };
    for (const auto &c : cases)
        EXPECT_EQ(chars_after(c.typed), c.chars) << c.typed;
    EXPECT_EQ(chars_after("kanjiwok", true), 8u) << "no texts: the keys themselves";
    EXPECT_EQ(tc_session_chars_of_keys(nullptr, nullptr, 0), 0u);
}
