// Romaji typing through the session engine: every key is one input judged
// against the guide, which is respelt when the key takes another spelling.
#include "tappora.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using Session = std::unique_ptr<tc_session, decltype(&tc_session_free)>;
using Romaji = std::unique_ptr<tc_romaji, decltype(&tc_romaji_free)>;

/* A session of one mode with the romaji exercise `text` started in it. */
struct RomajiSession {
    // Members are destroyed in reverse order, so the matcher is freed before the session it was
    // started in.
    Session s;
    Romaji m;
    RomajiSession(int mode, const std::string &text, int style = TC_ROMAJI_HEPBURN)
        : s(tc_session_new(mode), &tc_session_free), m(nullptr, &tc_romaji_free)
    {
        const std::vector<uint32_t> cps = cps_of(text);
        tc_romaji *raw = nullptr;
        // EXPECT is used because gtest's fatal assertions cannot be used in a constructor; a
        // failure is recorded and the body goes on.
        EXPECT_EQ(tc_romaji_new(cps.data(), cps.size(), style, &raw), TC_OK);
        m.reset(raw);
        EXPECT_EQ(tc_romaji_session_start(m.get(), s.get()), TC_OK);
    }
    // Sends one key at a time, all with the same clock value, and returns the first status that is
    // not TC_OK; the keys after it are not sent. A miss still returns TC_OK, so a test for a miss
    // has to look at the events or the stats.
    int keys(const std::string &k, uint64_t now = 0)
    {
        for (char c : k) {
            // Without the cast, a char above 0x7F could be negative where char is signed and turn
            // into a huge code point.
            const int st =
                tc_romaji_session_input(m.get(), s.get(), static_cast<unsigned char>(c), now);
            if (st != TC_OK)
                return st;
        }
        return TC_OK;
    }
    int back(uint64_t now = 0) { return tc_romaji_session_backspace(m.get(), s.get(), now); }
    std::string expected() const
    {
        size_t n = 0;
        const uint32_t *p = tc_session_expected(s.get(), &n);
        return utf8_of(p, n);
    }
    std::string typed() const
    {
        size_t n = 0;
        const uint32_t *p = tc_session_typed(s.get(), &n);
        return utf8_of(p, n);
    }
    std::string guide() const
    {
        size_t n = 0;
        const uint32_t *p = tc_romaji_guide(m.get(), &n);
        return utf8_of(p, n);
    }
    std::vector<tc_event> events() const
    {
        size_t n = 0;
        const tc_event *e = tc_session_events(s.get(), &n);
        // The log is copied, so the result is a snapshot that later keys do not change.
        return std::vector<tc_event>(e, e + n);
    }
    tc_stats stats() const
    {
        tc_stats st;
        tc_session_stats(&st, s.get());
        return st;
    }
};

TEST(RomajiSession, ShinbunTypedAsSinbunn)
{
    RomajiSession r(0, "しんぶん");
    EXPECT_EQ(r.expected(), "shinbunn");
    EXPECT_STREQ(tc_session_problem_utf8(r.s.get(), 0, nullptr), "shinbunn");

    // The guide's second letter is h, yet i is accepted, because the s may also begin "si". The
    // guide shrinks from eight letters to seven.
    ASSERT_EQ(r.keys("si"), TC_OK);
    EXPECT_EQ(r.expected(), "sinbunn") << "respelt to follow the i";
    EXPECT_EQ(r.guide(), "sinbunn");
    ASSERT_EQ(r.keys("nb"), TC_OK);
    EXPECT_EQ(r.expected(), "sinbunn") << "a single n before b";
    EXPECT_EQ(tc_session_problem_done(r.s.get()), 0);
    // The keys s, i, n, b, u, n, n make seven attempts. The counts below follow these keys, not
    // the eight letters of the first guide or the four kana.
    ASSERT_EQ(r.keys("unn"), TC_OK);
    EXPECT_EQ(tc_session_problem_done(r.s.get()), 1);
    const tc_stats st = r.stats();
    EXPECT_EQ(st.attempts, 7u);
    EXPECT_EQ(st.correct_attempts, 7u);
    EXPECT_EQ(st.misses, 0u);
    EXPECT_EQ(st.completed, 1u);
    EXPECT_EQ(st.correct_chars, 7u) << "speed counts keystrokes";
    EXPECT_STREQ(tc_session_problem_utf8(r.s.get(), 0, nullptr), "shinbunn")
        << "the stored text is the guide the exercise started with";
}

TEST(RomajiSession, StopOnErrorMissIsJudgedAgainstTheGuidesNextLetter)
{
    RomajiSession r(0, "しんぶん");
    ASSERT_EQ(r.keys("sin"), TC_OK);
    ASSERT_EQ(r.keys("m"), TC_OK);
    const std::vector<tc_event> ev = r.events();
    // Three accepted letters and one miss: the miss is event 3, and its position is also 3, the
    // length of "sin".
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[3].pos, 3u);
    EXPECT_EQ(ev[3].expected, static_cast<uint32_t>('b'));
    EXPECT_EQ(ev[3].actual, static_cast<uint32_t>('m'));
    EXPECT_EQ(ev[3].correct, 0);
    EXPECT_EQ(r.typed(), "sin");
    EXPECT_EQ(r.expected(), "sinbunn");
    EXPECT_EQ(r.stats().misses, 1u);

    /* nn is still open after the single n: the second n respells. */
    ASSERT_EQ(r.keys("n"), TC_OK);
    EXPECT_EQ(r.expected(), "sinnbunn");
    ASSERT_EQ(r.keys("bunn"), TC_OK);
    EXPECT_EQ(tc_session_problem_done(r.s.get()), 1);
    EXPECT_EQ(r.stats().misses, 1u);
}

TEST(RomajiSession, KeepErrorsRespellsNothingWhileAMissStands)
{
    RomajiSession r(1, "しんぶん");
    ASSERT_EQ(r.keys("s"), TC_OK);
    ASSERT_EQ(r.keys("x"), TC_OK); /* kept miss against 'h' */
    // Position 2 of "shinbunn" is i, so the key counts as correct even though position 1 holds a
    // wrong letter.
    ASSERT_EQ(r.keys("i"), TC_OK); /* judged against position 2 as it is */
    EXPECT_EQ(r.typed(), "sxi");
    EXPECT_EQ(r.expected(), "shinbunn") << "no respelling while the x stands";
    std::vector<tc_event> ev = r.events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[1].expected, static_cast<uint32_t>('h'));
    EXPECT_EQ(ev[1].correct, 0);
    EXPECT_EQ(ev[2].expected, static_cast<uint32_t>('i'));
    EXPECT_EQ(ev[2].correct, 1) << "the engine judges position by position";

    // The two calls remove the i and then the x. The matcher must end at one letter as well, or it
    // would no longer agree with the typed text.
    ASSERT_EQ(r.back(), TC_OK);
    ASSERT_EQ(r.back(), TC_OK);
    EXPECT_EQ(r.typed(), "s");
    EXPECT_EQ(tc_romaji_typed(r.m.get()), 1u);
    ASSERT_EQ(r.keys("i"), TC_OK);
    EXPECT_EQ(r.expected(), "sinbunn") << "the miss is gone: respelt again";

    /* Backspace over accepted letters reopens their other spellings. */
    ASSERT_EQ(r.back(), TC_OK);
    EXPECT_EQ(tc_romaji_typed(r.m.get()), 1u);
    // With only the s left, h is possible again and the guide returns to "shinbunn". The
    // corrections come to 3: two backspaces earlier and one here.
    ASSERT_EQ(r.keys("hinbunn"), TC_OK);
    EXPECT_EQ(tc_session_problem_done(r.s.get()), 1);
    EXPECT_EQ(r.stats().corrections, 3u);
}

TEST(RomajiSession, KeepErrorsTypingPastTheEnd)
{
    RomajiSession r(1, "か");
    // The kept q fills position 1, the last of the guide, so the a that follows lands on position
    // 2, where no letter is expected.
    ASSERT_EQ(r.keys("kq"), TC_OK);
    ASSERT_EQ(r.keys("a"), TC_OK);
    EXPECT_EQ(r.typed(), "kqa");
    const std::vector<tc_event> ev = r.events();
    EXPECT_EQ(ev.back().expected, 0u) << "past the end of the guide";
    EXPECT_EQ(tc_session_problem_done(r.s.get()), 0);
    // Both the a and the q must go before a second a can complete the exercise.
    ASSERT_EQ(r.back(), TC_OK);
    ASSERT_EQ(r.back(), TC_OK);
    ASSERT_EQ(r.keys("a"), TC_OK);
    EXPECT_EQ(tc_session_problem_done(r.s.get()), 1);
}

TEST(RomajiSession, KunreiGuideFollowsHepburnKeys)
{
    RomajiSession r(0, "ちゃ", TC_ROMAJI_KUNREI);
    EXPECT_EQ(r.expected(), "tya");
    // The first key already differs from the guide (c against t), so the respelling happens with
    // nothing typed yet.
    ASSERT_EQ(r.keys("cha"), TC_OK);
    EXPECT_EQ(tc_session_problem_done(r.s.get()), 1);
    EXPECT_EQ(r.stats().misses, 0u);
}

TEST(RomajiSession, InputAfterTheTimeLimitLeavesTheMatcherAsItWas)
{
    RomajiSession r(0, "しんぶん");
    ASSERT_EQ(tc_session_set_time_limit(r.s.get(), 1000), TC_OK);
    ASSERT_EQ(r.keys("s", 0), TC_OK);
    // The clock started at 0 with the s, so 1000 is exactly the limit and already too late.
    EXPECT_EQ(r.keys("i", 1000), TC_ERR_STATE);
    // The session refuses the key, so the matcher must not count it either; otherwise the two
    // would disagree on how much is typed.
    EXPECT_EQ(tc_romaji_typed(r.m.get()), 1u);
    EXPECT_EQ(r.typed(), "s");
    EXPECT_EQ(tc_session_finished(r.s.get(), 1000), 1);
}

TEST(RomajiSession, NullArguments)
{
    RomajiSession r(0, "か");
    // Each call has just one null argument, so both checks of each function are exercised
    // separately.
    EXPECT_EQ(tc_romaji_session_start(nullptr, r.s.get()), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_session_start(r.m.get(), nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_session_input(nullptr, r.s.get(), 'k', 0), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_session_input(r.m.get(), nullptr, 'k', 0), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_session_backspace(nullptr, r.s.get(), 0), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_romaji_session_backspace(r.m.get(), nullptr, 0), TC_ERR_ARGUMENT);
}

TEST(RomajiSession, CompletedExerciseRefusesFurtherKeys)
{
    RomajiSession r(0, "ん");
    ASSERT_EQ(r.keys("n"), TC_OK);
    EXPECT_EQ(tc_session_problem_done(r.s.get()), 0) << "a final ん needs nn";
    ASSERT_EQ(r.keys("n"), TC_OK);
    EXPECT_EQ(tc_session_problem_done(r.s.get()), 1);
    EXPECT_EQ(r.keys("n"), TC_ERR_STATE);
    // The refused third n must not move the matcher past the two accepted letters.
    EXPECT_EQ(tc_romaji_typed(r.m.get()), 2u);
}

} // namespace
