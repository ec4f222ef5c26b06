// The typing session engine: judging, the clock, events and statistics.
#include "tappora.h"
#include "tc_alloc.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Session = std::unique_ptr<tc_session, decltype(&tc_session_free)>;

// The deleter is part of the Session type, so the session is freed however the test ends,
// including when a failed ASSERT returns early. The mode goes through unchecked, which lets a test
// pass values other than 0 and 1.
Session make(int mode)
{
    return Session(tc_session_new(mode), &tc_session_free);
}

// Makes a new current exercise from UTF-8 text. The vector dies when this returns, yet tests read
// the text back much later, so they rely on the session holding its own copy. The status is
// returned so that allocation and state failures can be checked.
int set(tc_session *s, const std::string &text)
{
    auto v = cps_of(text);
    return tc_session_set_problem(s, v.data(), v.size());
}

// The length passed on is in bytes, not code points, so multi-byte text gives a larger number than
// the attempts it leads to. The time is an argument, which lets the tests choose millisecond
// values instead of sleeping.
int type(tc_session *s, const std::string &text, uint64_t now)
{
    return tc_session_input_utf8(s, text.data(), text.size(), now);
}

// Copies the session's typed code points into a string of its own, so the result stays valid after
// later input or backspaces change the session.
std::string typed(const tc_session *s)
{
    size_t n = 0;
    const uint32_t *p = tc_session_typed(s, &n);
    return utf8_of(p, n);
}

// Takes a snapshot of the log. Events recorded later do not appear in a vector fetched earlier, so
// a test has to call this again after more input.
std::vector<tc_event> events(const tc_session *s)
{
    size_t n = 0;
    const tc_event *e = tc_session_events(s, &n);
    return std::vector<tc_event>(e, e + n);
}

// The struct is deliberately passed on without being initialised here: the callee has to fill
// every field that a test then reads.
tc_stats stats(const tc_session *s)
{
    tc_stats st;
    tc_session_stats(&st, s);
    return st;
}

// Compares one log entry field by field. Kind 0 is a typed code point and kind 1 a backspace;
// expected is 0 when the position lies past the end of the exercise text.
void expect_event(const tc_event &e, uint32_t t, uint32_t seq, uint32_t pos, uint32_t expected,
                  uint32_t actual, int kind, int correct)
{
    EXPECT_EQ(e.t_ms, t);
    EXPECT_EQ(e.problem_seq, seq);
    EXPECT_EQ(e.pos, pos);
    EXPECT_EQ(e.expected, expected);
    EXPECT_EQ(e.actual, actual);
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.correct, correct);
}

TEST(StopOnError, MissIsCountedNotKept)
{
    auto s = make(0);
    ASSERT_EQ(set(s.get(), "ab"), 0);
    EXPECT_EQ(type(s.get(), "x", 1000), 0);
    EXPECT_EQ(typed(s.get()), "");
    auto ev = events(s.get());
    ASSERT_EQ(ev.size(), 1u);
    // The time is 0 although the input came at 1000, because the first input starts the clock,
    // even when it is a miss. The position is still 0 for the next key, since 'x' was not kept.
    expect_event(ev[0], 0, 0, 0, 'a', 'x', 0, 0);

    EXPECT_EQ(type(s.get(), "a", 1100), 0);
    EXPECT_EQ(type(s.get(), "b", 1200), 0);
    EXPECT_EQ(tc_session_problem_done(s.get()), 1);
    // Three keys were judged: 'x' missed, then 'a' and 'b' matched. Elapsed time runs from the
    // first key to the last, 1200 - 1000 = 200, so the time spent on the miss counts too.
    tc_stats st = stats(s.get());
    EXPECT_EQ(st.attempts, 3u);
    EXPECT_EQ(st.misses, 1u);
    EXPECT_EQ(st.correct_attempts, 2u);
    EXPECT_EQ(st.completed, 1u);
    EXPECT_EQ(st.correct_chars, 2u);
    EXPECT_EQ(st.elapsed_ms, 200u);
}

TEST(StopOnError, TextIsJudgedUpToTheFirstMiss)
{
    auto s = make(0);
    set(s.get(), "abc");
    // 'a' matches, 'x' misses and ends the walk, so the 'b' behind it is dropped without an event.
    // That leaves two attempts and two events, and the call still reports success.
    EXPECT_EQ(type(s.get(), "axb", 0), 0);
    EXPECT_EQ(typed(s.get()), "a");
    EXPECT_EQ(stats(s.get()).attempts, 2u);
    EXPECT_EQ(events(s.get()).size(), 2u);
}

TEST(StopOnError, BackspaceDoesNothing)
{
    auto s = make(0);
    // In mode 0 a backspace is accepted and ignored before the session's state is looked at; in
    // mode 1 the same call without an exercise gives TC_ERR_STATE.
    EXPECT_EQ(tc_session_backspace(s.get(), 0), 0); // even before an exercise
    set(s.get(), "ab");
    type(s.get(), "a", 0);
    EXPECT_EQ(tc_session_backspace(s.get(), 10), 0);
    EXPECT_EQ(typed(s.get()), "a");
    EXPECT_EQ(events(s.get()).size(), 1u);
    EXPECT_EQ(stats(s.get()).corrections, 0u);
}

TEST(KeepErrors, ErrorsStayUntilDeleted)
{
    auto s = make(1);
    set(s.get(), "ab");
    EXPECT_EQ(type(s.get(), "xb", 0), 0);
    EXPECT_EQ(typed(s.get()), "xb");
    tc_stats st = stats(s.get());
    EXPECT_EQ(st.attempts, 1u); // 'b' is kept but not judged: 'x' stands before it
    EXPECT_EQ(st.correct_attempts, 0u);
    EXPECT_EQ(st.misses, 1u);
    EXPECT_EQ(tc_session_problem_done(s.get()), 0);
    // The correct prefix is counted from the start and ends at the first mismatch, so 'x' at
    // position 0 makes it 0 even though 'b' at position 1 matches.
    EXPECT_EQ(tc_session_correct_prefix(s.get()), 0u);

    EXPECT_EQ(tc_session_backspace(s.get(), 10), 0);
    EXPECT_EQ(tc_session_backspace(s.get(), 20), 0);
    EXPECT_EQ(typed(s.get()), "");
    EXPECT_EQ(stats(s.get()).corrections, 2u);
    auto ev = events(s.get());
    ASSERT_EQ(ev.size(), 4u);
    // Backspaces are logged from the end backwards, with the position and the code point they
    // removed. The correct field is 0 for a backspace even when, as here, the removed 'b' matched
    // the expected 'b'.
    expect_event(ev[2], 10, 0, 1, 'b', 'b', 1, 0);
    expect_event(ev[3], 20, 0, 0, 'a', 'x', 1, 0);

    // Backspace on empty typed text: nothing recorded.
    EXPECT_EQ(tc_session_backspace(s.get(), 30), 0);
    EXPECT_EQ(events(s.get()).size(), 4u);

    EXPECT_EQ(type(s.get(), "ab", 40), 0);
    EXPECT_EQ(tc_session_problem_done(s.get()), 1);
    EXPECT_EQ(stats(s.get()).correct_chars, 2u);
}

TEST(KeepErrors, InputPastTheEndIsAMissWithExpectedZero)
{
    auto s = make(1);
    set(s.get(), "a");
    type(s.get(), "x", 0);
    type(s.get(), "a", 5);
    EXPECT_EQ(typed(s.get()), "xa");
    auto ev = events(s.get());
    ASSERT_EQ(ev.size(), 2u);
    // The kept 'x' fills the exercise's single position, so 'a' lands at position 1, where nothing
    // is expected. The exercise is not complete, because full length alone is not enough while a
    // miss is kept.
    expect_event(ev[1], 5, 0, 1, 0, 'a', 0, 0);
    EXPECT_EQ(stats(s.get()).misses, 1u); // one slip, one miss
    // Deleting past the end records expected 0 as well.
    tc_session_backspace(s.get(), 6);
    expect_event(events(s.get())[2], 6, 0, 1, 0, 'a', 1, 0);
}

// One slip, one miss: the keys typed after a kept miss until it is deleted
// are recorded but not judged, and tc_events_judged tells the same from the
// event log alone. Each step is typed text, or '<' for a backspace.
TEST(KeepErrors, OneSlipIsOneMiss)
{
    const struct {
        const char *text;
        std::vector<std::string> steps;
        uint32_t attempts, misses;
        // For "xy", "<", "z", "<", "<", "abc" the flags come out as follows: 'x' is judged (1),
        // 'y' is not (0), the backspace is 0, 'z' is 0 because 'x' still stands, two more
        // backspaces are 00, and "abc" is 111. That gives 100000111, with 4 attempts and 1 miss.
        std::string judged; // per event: 1 judged, 0 not
    } cases[] = {
        {"abc", {"axc"}, 2, 1, "110"},             // the correct 'c' after it too
        {"abc", {"ax", "yz"}, 2, 1, "1100"},       // several keys after one slip
        {"abc", {"ax", "<", "bc"}, 4, 1, "11011"}, // deleted: judged again
        {"abc", {"xy", "<", "z", "<", "<", "abc"}, 4, 1, "100000111"},
        {"abc", {"xb", "<", "<", "y"}, 2, 2, "10001"}, // a second slip is a second miss
        {"ab", {"a", "x", "<", "b"}, 3, 1, "1101"},
    };
    for (const auto &c : cases) {
        // A fresh session for each case, so counters and log start empty and the flags line up
        // with this case's steps from index 0.
        auto s = make(TC_JUDGE_FREE);
        set(s.get(), c.text);
        for (const std::string &step : c.steps) {
            if (step == "<")
                tc_session_backspace(s.get(), 1);
            else
                type(s.get(), step, 1);
        }
        const tc_stats st = stats(s.get());
        EXPECT_EQ(st.attempts, c.attempts) << c.text << " " << c.judged;
        EXPECT_EQ(st.misses, c.misses) << c.text << " " << c.judged;
        const std::vector<tc_event> ev = events(s.get());
        // Filled with 9 so that an entry tc_events_judged fails to write reads as judged and shows
        // up wherever a 0 is expected.
        std::vector<uint8_t> judged(ev.size(), 9);
        tc_events_judged(ev.data(), ev.size(), TC_JUDGE_FREE, judged.data());
        std::string flags;
        uint32_t judged_misses = 0;
        for (size_t i = 0; i < ev.size(); i++) {
            flags += judged[i] ? '1' : '0';
            // Both conditions are needed. Backspaces carry correct 0 but are not judged, and keys
            // after a kept miss may be wrong without counting, so counting wrong events alone
            // would exceed the session's own misses.
            judged_misses += judged[i] && !ev[i].correct ? 1 : 0;
        }
        EXPECT_EQ(flags, c.judged) << c.text;
        EXPECT_EQ(judged_misses, st.misses) << c.text << " " << c.judged;
    }
    // Stop on error keeps no miss, so every character input is judged.
    const tc_event strict[] = {{0, 0, 0, 'a', 'x', TC_EVENT_CHAR, 0},
                               {1, 0, 0, 'a', 'y', TC_EVENT_CHAR, 0}};
    uint8_t judged[2] = {};
    tc_events_judged(strict, 2, TC_JUDGE_STRICT, judged);
    // Both events are at position 0, and the second follows a miss. In the free mode it would be
    // left unjudged; in strict mode both flags have to be 1, hence the sum of 2 from an array that
    // started at zero.
    EXPECT_EQ(judged[0] + judged[1], 2);
    tc_events_judged(nullptr, 2, TC_JUDGE_FREE, judged); // no log: nothing, no crash
}

TEST(KeepErrors, BackspaceMayRemoveACorrectCodePoint)
{
    auto s = make(1);
    set(s.get(), "abc");
    type(s.get(), "ab", 0);
    tc_session_backspace(s.get(), 1);
    EXPECT_EQ(typed(s.get()), "a");
    // While an exercise is unfinished, correct_chars follows its current correct prefix, so
    // deleting a matching 'b' takes the count from 2 back to 1.
    EXPECT_EQ(stats(s.get()).correct_chars, 1u);
    expect_event(events(s.get()).back(), 1, 0, 1, 'b', 'b', 1, 0);
}

TEST(OtherMode, EachRuleTestsItsOwnModeValue)
{
    // Mode 2 is neither: a miss is not kept (kept only in mode 1), the walk
    // goes on after a miss (it stops only in mode 0), and backspace works
    // (ignored only in mode 0).
    auto s = make(2);
    set(s.get(), "abc");
    EXPECT_EQ(type(s.get(), "axb", 0), 0);
    // 'x' is dropped, so the position stays at 1 and the following 'b' is judged against the
    // expected 'b' and kept. This gives three attempts and the typed text "ab".
    EXPECT_EQ(typed(s.get()), "ab");
    EXPECT_EQ(stats(s.get()).attempts, 3u);
    EXPECT_EQ(tc_session_backspace(s.get(), 10), 0);
    EXPECT_EQ(typed(s.get()), "a");
    EXPECT_EQ(stats(s.get()).corrections, 1u);
    EXPECT_EQ(tc_session_mode(s.get()), 2);
}

TEST(Walk, StopsAfterTheCompletingCodePoint)
{
    for (int mode : {0, 1}) {
        auto s = make(mode);
        set(s.get(), "ab");
        // The surplus "cd" is discarded without an error: the call that completes the exercise
        // succeeds, and input is refused from the next call on. This holds in both modes, so
        // completion ends the walk even where misses do not.
        EXPECT_EQ(type(s.get(), "abcd", 0), 0);
        EXPECT_EQ(typed(s.get()), "ab") << mode;
        EXPECT_EQ(stats(s.get()).attempts, 2u) << mode;
        // Further input after completion is refused until the next exercise.
        EXPECT_EQ(type(s.get(), "c", 1), TC_ERR_STATE);
        // Mode 0 ignores the backspace before any state check and reports success; mode 1 reaches
        // the check and is refused, because a completed exercise can no longer be edited.
        EXPECT_EQ(tc_session_backspace(s.get(), 1), mode == 0 ? 0 : TC_ERR_STATE);
        EXPECT_EQ(events(s.get()).size(), 2u);
        set(s.get(), "c");
        EXPECT_EQ(type(s.get(), "c", 2), 0);
        // The sequence number counts exercises from 0, so the second one given is 1.
        EXPECT_EQ(events(s.get()).back().problem_seq, 1u);
    }
}

TEST(Walk, MalformedBytesAreJudgedAsReplacement)
{
    // The literal is split before 'b' because a hex escape takes as many hex digits as follow, and
    // 'b' would be read as part of \xBD. The bytes EF BF BD are U+FFFD, the replacement character.
    auto s = make(1);
    set(s.get(), "a\xEF\xBF\xBD"
                 "b");
    // C3 opens a two-byte sequence, but 'b' cannot continue it. The lone byte decodes to one
    // U+FFFD and 'b' is still read by itself, so three code points match the three expected ones.
    EXPECT_EQ(type(s.get(),
                   "a\xC3"
                   "b",
                   0),
              0);
    EXPECT_EQ(tc_session_problem_done(s.get()), 1);
    EXPECT_EQ(type(s.get(), "", 0), TC_OK); // no code points: nothing is judged
}

TEST(Walk, LongTextUsesTheHeapBuffer)
{
    std::string text(1000, 'q');
    auto s = make(0);
    set(s.get(), text);
    // In mode 0 the 1000 matching code points complete the exercise, and the two extra 'z' are not
    // judged, so attempts stay at 1000 and no miss is added.
    EXPECT_EQ(type(s.get(), text + "zz", 0), 0);
    EXPECT_EQ(tc_session_problem_done(s.get()), 1);
    EXPECT_EQ(stats(s.get()).attempts, 1000u);
}

TEST(Walk, LongMultiByteTextWithFewCodePoints)
{
    // 300 bytes but only 100 code points. Another walk first leaves other
    // code points where the short-text buffer lives, so text that was never
    // decoded into it would be judged as those.
    auto other = make(1);
    set(other.get(), std::string(256, 'y'));
    type(other.get(), std::string(256, 'y'), 0);

    std::string text;
    for (int i = 0; i < 100; i++)
        text += "\u3042";
    auto s = make(0);
    set(s.get(), text);
    EXPECT_EQ(type(s.get(), text, 0), 0);
    EXPECT_EQ(tc_session_problem_done(s.get()), 1);
    tc_stats st = stats(s.get());
    EXPECT_EQ(st.attempts, 100u);
    EXPECT_EQ(st.misses, 0u);
    // Checks the decoded value itself: leftovers from the other session's walk would show 'y' here
    // instead of U+3042.
    EXPECT_EQ(events(s.get()).front().actual, 0x3042u);
}

TEST(Clock, FirstEventHasTimeZero)
{
    auto s = make(0);
    set(s.get(), "ab");
    // Before the first input there is no start time to measure from, so elapsed is 0 whatever time
    // is passed in.
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), 5000), 0u); // not started yet
    type(s.get(), "a", 123456);
    type(s.get(), "b", 123756);
    auto ev = events(s.get());
    EXPECT_EQ(ev[0].t_ms, 0u);
    // Event times are relative to the first input: 123756 - 123456 = 300.
    EXPECT_EQ(ev[1].t_ms, 300u);
}

TEST(Clock, TimeLimitAtExactlyTheLimit)
{
    // A start other than zero, so that a limit compared with the raw clock value instead of the
    // time since the first key would fail.
    const uint64_t T = 7000;
    auto s = make(0);
    ASSERT_EQ(tc_session_set_time_limit(s.get(), 60000), 0);
    set(s.get(), std::string(100, 'a'));
    type(s.get(), "a", T);
    // Once the first input has started the clock, the limit is fixed.
    EXPECT_EQ(tc_session_set_time_limit(s.get(), 1000), TC_ERR_STATE);
    // The limit itself already counts as over: 59999 ms after the start is still running and
    // accepts input, 60000 ms is finished.
    EXPECT_EQ(tc_session_finished(s.get(), T + 59999), 0);
    EXPECT_EQ(type(s.get(), "a", T + 59999), 0);
    EXPECT_EQ(tc_session_finished(s.get(), T + 60000), 1);
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), T + 90000), 60000u);

    EXPECT_EQ(type(s.get(), "a", T + 60000), TC_ERR_STATE);
    EXPECT_EQ(events(s.get()).size(), 2u);
    tc_stats st = stats(s.get());
    // The stats report the limit, not the time of the last accepted key, which was 59999. The
    // refused key leaves neither an event nor an attempt.
    EXPECT_EQ(st.elapsed_ms, 60000u);
    EXPECT_EQ(st.attempts, 2u);
    // Finished: everything further is refused, finish does not change it.
    EXPECT_EQ(type(s.get(), "a", T + 60001), TC_ERR_STATE);
    EXPECT_EQ(set(s.get(), "b"), TC_ERR_STATE);
    // Finishing a session that has already ended is a no-op; otherwise elapsed time would move
    // beyond the limit.
    tc_session_finish(s.get(), T + 99999);
    EXPECT_EQ(stats(s.get()).elapsed_ms, 60000u);
}

TEST(Clock, LateBackspaceFinishesTheSession)
{
    auto s = make(1);
    tc_session_set_time_limit(s.get(), 1000);
    set(s.get(), "ab");
    type(s.get(), "x", 0);
    // A backspace at the limit ends the session just as a typed key does, and the deletion itself
    // is not recorded.
    EXPECT_EQ(tc_session_backspace(s.get(), 1000), TC_ERR_STATE);
    // Asked with time 0, which is well inside the limit, the answer is still 1: being finished is
    // stored in the session and not worked out again from the time given.
    EXPECT_EQ(tc_session_finished(s.get(), 0), 1);
    EXPECT_EQ(stats(s.get()).corrections, 0u);
    EXPECT_EQ(stats(s.get()).elapsed_ms, 1000u);
}

TEST(Clock, PauseBetweenExercisesCountsOneSecond)
{
    auto s = make(0);
    // Any nonzero value such as 7 is meant to switch the flag on; it is not a length in seconds.
    ASSERT_EQ(tc_session_set_pause_between(s.get(), 7), 0);
    set(s.get(), "ab");
    type(s.get(), "a", 10000);
    const uint64_t T = 12000; // exercise completed here, elapsed 2000
    type(s.get(), "b", T);
    ASSERT_EQ(tc_session_problem_done(s.get()), 1);
    // The pause begins after more than 1000 ms: exactly 1000 is still running and 1001 is paused.
    // A time before the completion counts as no gap, so it is not a pause either.
    EXPECT_EQ(tc_session_paused(s.get(), T + 1000), 0);
    EXPECT_EQ(tc_session_paused(s.get(), T + 1001), 1);
    EXPECT_EQ(tc_session_paused(s.get(), T - 1), 0);
    // Up to one second the gap counts in full, 2000 + 500 = 2500. After that it is held at one
    // second, 2000 + 1000 = 3000, however long the wait lasts.
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), T + 500), 2500u);
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), T + 5000), 3000u);

    set(s.get(), "c");
    EXPECT_EQ(tc_session_paused(s.get(), T + 5000), 1); // still paused until the next input
    type(s.get(), "c", T + 5000);
    // The 5000 ms gap counts as 1000, so this key is logged at 3000 and the other 4000 ms are
    // taken out of the clock for good. That is why 200 ms later the clock reads 3200.
    EXPECT_EQ(events(s.get()).back().t_ms, 3000u);
    EXPECT_EQ(tc_session_paused(s.get(), T + 9000), 1); // completed again, paused again
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), T + 5200), 3200u);
}

TEST(Clock, ShortGapIsNotCompensated)
{
    auto s = make(0);
    tc_session_set_pause_between(s.get(), 1);
    set(s.get(), "a");
    type(s.get(), "a", 0);
    set(s.get(), "b");
    type(s.get(), "b", 800);
    // The gap of 800 ms is under one second, so nothing is taken out and the second exercise's key
    // keeps its real distance from the first.
    EXPECT_EQ(events(s.get()).back().t_ms, 800u);
}

TEST(Clock, PauseFlagHasNoEffectWithATimeLimit)
{
    auto s = make(0);
    tc_session_set_pause_between(s.get(), 1);
    tc_session_set_time_limit(s.get(), 60000);
    set(s.get(), "a");
    type(s.get(), "a", 0);
    // With a time limit set, the wait between exercises runs at full length: the session is not
    // paused, and the 5000 ms gap is counted whole instead of being held at 1000.
    EXPECT_EQ(tc_session_paused(s.get(), 5000), 0);
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), 5000), 5000u);
    set(s.get(), "b");
    type(s.get(), "b", 5000);
    EXPECT_EQ(events(s.get()).back().t_ms, 5000u);
}

TEST(Clock, ClockGoingBackwardsCountsAsZero)
{
    auto s = make(0);
    set(s.get(), "abc");
    type(s.get(), "a", 5000);
    type(s.get(), "b", 4000);
    // The second key is 1000 ms before the start. An unsigned subtraction would wrap to a huge
    // time; the session has to give 0 instead.
    EXPECT_EQ(events(s.get()).back().t_ms, 0u);
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), 1000), 0u);
}

TEST(Clock, HugeGapsAreCappedAtUint32)
{
    auto s = make(0);
    set(s.get(), "ab");
    type(s.get(), "a", 0);
    type(s.get(), "b", 10'000'000'000ull);
    // Ten billion ms do not fit in 32 bits. Plain truncation would give 1410065408, a plausible
    // but wrong time, so the value is held at the largest uint32_t.
    EXPECT_EQ(events(s.get()).back().t_ms, 4294967295u);
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), 20'000'000'000ull), 4294967295u);
}

TEST(Stats, RunningSessionReportsTheLastInputTime)
{
    auto s = make(0);
    set(s.get(), "abcd");
    type(s.get(), "a", 1000);
    type(s.get(), "b", 7000);
    tc_stats st = stats(s.get());
    EXPECT_EQ(st.elapsed_ms, 6000u);
    EXPECT_EQ(st.correct_chars, 2u);
    // Two correct characters in 6000 ms make 2 * 60000 / 6000 = 20 per minute.
    EXPECT_DOUBLE_EQ(tc_stats_speed_cpm(&st), 20.0);
    EXPECT_DOUBLE_EQ(tc_stats_accuracy(&st), 100.0);

    tc_session_finish(s.get(), 10000);
    // An explicit finish moves the end from the last key to the time given, 10000 - 1000 = 9000,
    // so idle time before it counts.
    EXPECT_EQ(stats(s.get()).elapsed_ms, 9000u);
}

TEST(Stats, NoDataGivesMinusOne)
{
    tc_stats zero{};
    // -1 marks missing data, which keeps it apart from a measured speed or accuracy of 0; a null
    // pointer gives the same answer.
    EXPECT_DOUBLE_EQ(tc_stats_speed_cpm(&zero), -1.0);
    EXPECT_DOUBLE_EQ(tc_stats_accuracy(&zero), -1.0);
    EXPECT_DOUBLE_EQ(tc_stats_speed_cpm(nullptr), -1.0);
    EXPECT_DOUBLE_EQ(tc_stats_accuracy(nullptr), -1.0);

    auto s = make(0);
    tc_session_finish(s.get(), 5000); // no input ever: elapsed 0
    EXPECT_EQ(stats(s.get()).elapsed_ms, 0u);
}

TEST(Exercises, TextsAndIdsOfEveryExerciseGiven)
{
    auto s = make(0);
    set(s.get(), "a");
    set(s.get(), "日本語");
    // The first exercise was replaced before a single key was typed, and it still counts and keeps
    // its text and index.
    EXPECT_EQ(tc_session_problem_count(s.get()), 2u);
    uint64_t id = 0;
    EXPECT_STREQ(tc_session_problem_utf8(s.get(), 1, &id), "日本語");
    // The id is taken from the UTF-8 bytes, so the length here is the byte count, 9 for these
    // three characters.
    EXPECT_EQ(id, tc_problem_id("日本語", std::strlen("日本語")));
    EXPECT_STREQ(tc_session_problem_utf8(s.get(), 0, nullptr), "a");
    // Valid indexes stop below the count, so index 2 of two exercises gives null.
    EXPECT_EQ(tc_session_problem_utf8(s.get(), 2, &id), nullptr);
}

TEST(Exercises, GrowBeyondTheFirstCapacity)
{
    auto s = make(0);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(set(s.get(), "p" + std::to_string(i)), 0);
        ASSERT_EQ(type(s.get(), "p" + std::to_string(i), 10 * i), 0);
    }
    EXPECT_EQ(tc_session_problem_count(s.get()), 100u);
    EXPECT_STREQ(tc_session_problem_utf8(s.get(), 99, nullptr), "p99");
    EXPECT_EQ(stats(s.get()).completed, 100u);
    // Ten names of two characters and ninety of three: 20 + 270 = 290 events, one per key.
    EXPECT_EQ(events(s.get()).size(), 290u); // beyond the first 256 events
}

TEST(Arguments, NullAndEmptyAreRefused)
{
    EXPECT_EQ(tc_session_set_time_limit(nullptr, 1), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_session_set_pause_between(nullptr, 1), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_session_set_problem(nullptr, nullptr, 0), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_session_input_utf8(nullptr, "a", 1, 0), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_session_input_cp(nullptr, 'a', 0), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_session_backspace(nullptr, 0), TC_ERR_ARGUMENT);
    tc_session_finish(nullptr, 0);
    tc_session_free(nullptr);
    // A null session reads as finished and not paused, unlike the numeric queries below, which
    // return 0.
    EXPECT_EQ(tc_session_finished(nullptr, 0), 1);
    EXPECT_EQ(tc_session_paused(nullptr, 0), 0);
    EXPECT_EQ(tc_session_elapsed_ms(nullptr, 0), 0u);
    EXPECT_EQ(tc_session_problem_done(nullptr), 0);
    EXPECT_EQ(tc_session_correct_prefix(nullptr), 0u);
    // Starts at 9 so that the test can tell a length set to 0 from one left untouched.
    size_t n = 9;
    EXPECT_EQ(tc_session_typed(nullptr, &n), nullptr);
    EXPECT_EQ(n, 0u);
    n = 9;
    EXPECT_EQ(tc_session_events(nullptr, &n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(tc_session_problem_count(nullptr), 0u);
    EXPECT_EQ(tc_session_problem_utf8(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(tc_session_mode(nullptr), 0);
    EXPECT_EQ(tc_session_time_limit(nullptr), 0u);
    // All fields start at 1, which shows that a null session clears the struct. The return value
    // is the struct passed in, so calls can be chained.
    tc_stats st{1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(tc_session_stats(&st, nullptr), &st);
    EXPECT_EQ(st.attempts, 0u);
    EXPECT_EQ(tc_session_stats(nullptr, nullptr), nullptr);

    auto s = make(1);
    uint32_t a = 'a';
    EXPECT_EQ(tc_session_set_problem(s.get(), &a, 0), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_session_set_problem(s.get(), nullptr, 1), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_session_input_utf8(s.get(), nullptr, 1, 0), TC_ERR_ARGUMENT);
    // Null text is refused with a nonzero length, but an empty input is accepted even before an
    // exercise is set, because there is nothing to judge.
    EXPECT_EQ(tc_session_input_utf8(s.get(), nullptr, 0, 0), 0);
    // No exercise yet.
    EXPECT_EQ(tc_session_input_cp(s.get(), 'a', 0), TC_ERR_STATE);
    EXPECT_EQ(tc_session_backspace(s.get(), 0), TC_ERR_STATE);
    EXPECT_EQ(tc_session_correct_prefix(s.get()), 0u);
    EXPECT_EQ(events(s.get()).size(), 0u);
    EXPECT_EQ(tc_session_mode(s.get()), 1);
}

// Allocation failures give status 2 and leave the session usable.
class OutOfMemory : public ::testing::Test
{
  protected:
    // Switches the simulated failure off even when a test stops at a failed ASSERT. Without this
    // the setting would carry over and break allocations in later tests.
    void TearDown() override { tc::mem_fail_after(0); }
};

TEST_F(OutOfMemory, SetProblemLeavesTheSessionUnchanged)
{
    auto s = make(0);
    set(s.get(), "ab");
    type(s.get(), "a", 0);
    for (long n = 1; n <= 2; n++) { // the UTF-8 copy, then the code point copy
        tc::mem_fail_after(n);
        EXPECT_EQ(set(s.get(), "xyz"), TC_ERR_MEMORY) << n;
        tc::mem_fail_after(0);
        // A failed call must not have touched the current exercise: the count and the typed text
        // are those from before, and typing 'b' afterwards completes the old text.
        EXPECT_EQ(tc_session_problem_count(s.get()), 1u);
        EXPECT_EQ(typed(s.get()), "a");
    }
    EXPECT_EQ(type(s.get(), "b", 1), 0);
    EXPECT_EQ(tc_session_problem_done(s.get()), 1);
}

TEST_F(OutOfMemory, ExerciseArrayGrowth)
{
    auto s = make(0);
    // Fills the first capacity of 32, so the next exercise has to enlarge the arrays before it can
    // be stored.
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(set(s.get(), "p"), 0);
    for (long n = 1; n <= 3; n++) { // the text, id and written-name arrays
        tc::mem_fail_after(n);
        EXPECT_EQ(set(s.get(), "q"), TC_ERR_MEMORY);
        tc::mem_fail_after(0);
        EXPECT_EQ(tc_session_problem_count(s.get()), 32u);
    }
    // The three failures hit different arrays, which may leave some enlarged and some not. A retry
    // still has to work, with the earlier entries in place.
    ASSERT_EQ(set(s.get(), "q"), 0);
    EXPECT_STREQ(tc_session_problem_utf8(s.get(), 32, nullptr), "q");
    EXPECT_STREQ(tc_session_problem_utf8(s.get(), 31, nullptr), "p");
}

TEST_F(OutOfMemory, EventLogGrowthRecordsNothing)
{
    auto s = make(1);
    set(s.get(), std::string(300, 'a'));
    // 256 events fill the log's first capacity. The exercise is 300 long, so it is still open and
    // the next key fails for lack of memory, not because of the state.
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(type(s.get(), "a", i), 0);
    tc::mem_fail_after(1);
    // Room for the event is secured before anything is counted or kept, so a failure leaves log,
    // counters and typed text in step.
    EXPECT_EQ(type(s.get(), "a", 300), TC_ERR_MEMORY);
    EXPECT_EQ(events(s.get()).size(), 256u);
    EXPECT_EQ(stats(s.get()).attempts, 256u);
    tc::mem_fail_after(1);
    // A backspace is logged too and needs the same room; on failure the typed text keeps all 256
    // code points.
    EXPECT_EQ(tc_session_backspace(s.get(), 300), TC_ERR_MEMORY);
    EXPECT_EQ(stats(s.get()).corrections, 0u);
    EXPECT_EQ(typed(s.get()).size(), 256u);
    tc::mem_fail_after(0);
    EXPECT_EQ(type(s.get(), "a", 301), 0);
    EXPECT_EQ(events(s.get()).size(), 257u);
}

TEST_F(OutOfMemory, TypedTextGrowthKeepsTheEvent)
{
    auto s = make(1);
    set(s.get(), std::string(100, 'a'));
    // 64 code points fill the typed text's first capacity, while the event log still has room. The
    // next allocation is therefore the one for the typed text.
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(type(s.get(), "a", i), 0);
    tc::mem_fail_after(1);
    EXPECT_EQ(type(s.get(), "a", 64), TC_ERR_MEMORY);
    tc::mem_fail_after(0);
    // The event is recorded before the typed text grows, so this failure leaves 65 events and
    // attempts but 64 typed code points. The next key is placed at the same position, 64.
    EXPECT_EQ(events(s.get()).size(), 65u);
    EXPECT_EQ(stats(s.get()).attempts, 65u);
    EXPECT_EQ(typed(s.get()).size(), 64u);
    EXPECT_EQ(type(s.get(), "a", 65), 0);
    EXPECT_EQ(typed(s.get()).size(), 65u);
}

TEST_F(OutOfMemory, NewSessionAndLongTextBuffer)
{
    tc::mem_fail_after(1);
    EXPECT_EQ(tc_session_new(0), nullptr);
    auto s = make(0);
    set(s.get(), "a");
    tc::mem_fail_after(1);
    // 300 bytes are too many for the short-text buffer, so one is allocated before judging starts.
    // Its failure leaves no event, although the exercise needs just one 'a'.
    EXPECT_EQ(type(s.get(), std::string(300, 'a'), 0), TC_ERR_MEMORY);
    tc::mem_fail_after(0);
    EXPECT_EQ(events(s.get()).size(), 0u);
}

// Replacing the untyped rest: only the expected text after the typed
// letters changes; counters, events, the clock and the stored text stay.
std::string expected(const tc_session *s)
{
    size_t n = 0;
    // This is the text keys are judged against now. It can differ from tc_session_problem_utf8,
    // which returns the exercise as it was first given.
    const uint32_t *p = tc_session_expected(s, &n);
    return utf8_of(p, n);
}

// The argument replaces what follows the typed text and is not the whole new exercise: after "s"
// is typed, "inbunn" makes "sinbunn".
int replace(tc_session *s, const std::string &rest)
{
    auto v = cps_of(rest);
    return tc_session_replace_rest(s, v.data(), v.size());
}

TEST(ReplaceRest, KeepsTheTypedPartAndEverythingRecorded)
{
    auto s = make(0);
    set(s.get(), "shinbunn");
    ASSERT_EQ(type(s.get(), "s", 100), 0);
    const tc_stats before = stats(s.get());
    ASSERT_EQ(replace(s.get(), "inbunn"), TC_OK);
    EXPECT_EQ(expected(s.get()), "sinbunn");
    EXPECT_EQ(typed(s.get()), "s");
    const tc_stats after = stats(s.get());
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(events(s.get()).size(), 1u);
    EXPECT_STREQ(tc_session_problem_utf8(s.get(), 0, nullptr), "shinbunn")
        << "the stored exercise stays as it was given";

    /* A longer rest grows the expected text; the clock has not moved. */
    ASSERT_EQ(replace(s.get(), std::string(200, 'i')), TC_OK);
    EXPECT_EQ(expected(s.get()).size(), 201u);
    // Asked at 100, the time of the first key, the clock still shows 0: replacing the rest does
    // not restart or advance it.
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), 100), 0u);
    ASSERT_EQ(replace(s.get(), "i"), TC_OK);
    EXPECT_EQ(type(s.get(), "i", 150), 0);
    EXPECT_EQ(tc_session_problem_done(s.get()), 1);
    // The exercise was given with 8 letters but ended as "si", so 2 are credited.
    EXPECT_EQ(stats(s.get()).correct_chars, 2u) << "the completed length is what was typed";
}

TEST(ReplaceRest, RefusedWhereNoRestIsOpen)
{
    auto s = make(1);
    const uint32_t x = 'x';
    EXPECT_EQ(tc_session_replace_rest(nullptr, &x, 1), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_session_replace_rest(s.get(), &x, 1), TC_ERR_STATE) << "no exercise";
    set(s.get(), "ab");
    // With an exercise open, a null or empty rest is an argument error; an empty one would leave
    // nothing to type.
    EXPECT_EQ(tc_session_replace_rest(s.get(), nullptr, 1), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_session_replace_rest(s.get(), &x, 0), TC_ERR_ARGUMENT);
    type(s.get(), "abc", 0); /* not complete: keep-errors mode keeps the c */
    EXPECT_EQ(tc_session_replace_rest(s.get(), &x, 1), TC_ERR_STATE)
        << "the typed text runs past the expected text";
    tc_session_backspace(s.get(), 1);
    tc_session_backspace(s.get(), 1);
    type(s.get(), "b", 2);
    ASSERT_EQ(tc_session_problem_done(s.get()), 1);
    EXPECT_EQ(tc_session_replace_rest(s.get(), &x, 1), TC_ERR_STATE) << "complete";
    set(s.get(), "cd");
    tc_session_finish(s.get(), 3);
    EXPECT_EQ(tc_session_replace_rest(s.get(), &x, 1), TC_ERR_STATE) << "finished";
    // A refused replacement leaves the expected text as it was, and it can still be read after the
    // session has finished.
    EXPECT_EQ(expected(s.get()), "cd");
    EXPECT_EQ(tc_session_expected(nullptr, nullptr), nullptr);
}

TEST(ReplaceRest, KeptMissIsJudgedAgainstTheNewRest)
{
    auto s = make(1);
    set(s.get(), "abc");
    type(s.get(), "x", 0);
    ASSERT_EQ(replace(s.get(), "yz"), TC_OK);
    // The new rest starts after the typed length, not after the correct prefix. One code point is
    // typed, so 'a' stays although 'x' missed it.
    EXPECT_EQ(expected(s.get()), "ayz") << "position 0 has been judged and stays";
    type(s.get(), "y", 1);
    const auto ev = events(s.get());
    ASSERT_EQ(ev.size(), 2u);
    // The correct field says that the code point matched at its position. It does not mean the key
    // was counted: with 'x' still kept before it, this event is not an attempt.
    expect_event(ev[1], 1, 0, 1, 'y', 'y', 0, 1);
}

// An exercise named as written (a romaji guide of 新聞): its name, id and
// reading, and the spelling it ended with, the current one's as it stands;
// an exercise not named has none of them.
std::string spelling(const tc_session *s, size_t index)
{
    size_t n = 0;
    const uint32_t *p = tc_session_problem_spelling(s, index, &n);
    // The marker separates an exercise without a spelling from one whose spelling is empty text.
    return p ? utf8_of(p, n) : "<none>";
}

TEST(Written, EachExerciseKeepsItsNameAndTheSpellingItEndedWith)
{
    auto s = make(0);
    set(s.get(), "shinbunn");
    // The name belongs to the exercise given last, so it has to be set before the next one is
    // given.
    ASSERT_EQ(tc_session_set_problem_written(s.get(), 7, "新聞", "しんぶん"), TC_OK);
    type(s.get(), "s", 0);
    ASSERT_EQ(replace(s.get(), "inbunn"), TC_OK);
    EXPECT_EQ(spelling(s.get(), 0), "sinbunn");
    // Completes index 0 as "sinbunn". That spelling has to outlive the two exercises given next,
    // which take over the current expected text.
    type(s.get(), "inbunn", 1);
    set(s.get(), "ab");
    set(s.get(), "kana");
    ASSERT_EQ(tc_session_set_problem_written(s.get(), 8, "かな", nullptr), TC_OK);
    // Naming the same exercise again replaces the id, name and reading together, so the missing
    // reading of the first call does not linger.
    ASSERT_EQ(tc_session_set_problem_written(s.get(), 9, "仮名", "かな"), TC_OK); // replaces

    const struct {
        const char *name, *reading;
        uint64_t id;
        const char *spelling;
    } want[] = {{"新聞", "しんぶん", 7, "sinbunn"},
                {nullptr, nullptr, 0, "<none>"},
                {"仮名", "かな", 9, "kana"},
                {nullptr, nullptr, 0, "<none>"}}; // beyond the exercises given
    for (size_t i = 0; i < std::size(want); i++) {
        SCOPED_TRACE(i);
        // The id and reading start with wrong values to show that they are reset to 0 and null
        // when the exercise has no name or the index is past the end.
        uint64_t id = 99;
        const char *reading = "x";
        const char *name = tc_session_problem_written(s.get(), i, &id, &reading);
        EXPECT_STREQ(name, want[i].name);
        EXPECT_STREQ(reading, want[i].reading);
        EXPECT_EQ(id, want[i].id);
        EXPECT_EQ(spelling(s.get(), i), want[i].spelling);
    }
    EXPECT_STREQ(tc_session_problem_utf8(s.get(), 0, nullptr), "shinbunn")
        << "the session's own text stays the guide";
}

TEST(Written, RefusedArgumentsAndStates)
{
    auto s = make(0);
    EXPECT_EQ(tc_session_set_problem_written(s.get(), 1, "a", nullptr), TC_ERR_STATE)
        << "no exercise yet";
    set(s.get(), "ab");
    // Both texts are checked as UTF-8: \xff cannot occur in it, and \xe3\x81 is a three-byte
    // character cut short. An empty name is refused, while a null reading is accepted elsewhere.
    const struct {
        tc_session *session;
        const char *text, *reading;
    } bad[] = {{nullptr, "a", nullptr},
               {s.get(), nullptr, nullptr},
               {s.get(), "", nullptr},
               {s.get(), "\xff", nullptr},
               {s.get(), "a", "\xe3\x81"}};
    for (const auto &b : bad)
        EXPECT_EQ(tc_session_set_problem_written(b.session, 1, b.text, b.reading), TC_ERR_ARGUMENT)
            << (b.text ? b.text : "null");
    // None of the refused calls left a name behind, not even the one whose name was valid and
    // whose reading was not.
    EXPECT_EQ(tc_session_problem_written(s.get(), 0, nullptr, nullptr), nullptr);
    tc_session_finish(s.get(), 0);
    EXPECT_EQ(tc_session_set_problem_written(s.get(), 1, "a", nullptr), TC_ERR_STATE) << "finished";
    EXPECT_EQ(tc_session_problem_written(nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(tc_session_problem_spelling(nullptr, 0, nullptr), nullptr);
}

TEST_F(OutOfMemory, NamingAnExerciseKeepsTheEarlierName)
{
    auto s = make(0);
    set(s.get(), "ab");
    ASSERT_EQ(tc_session_set_problem_written(s.get(), 1, "亜", "あ"), TC_OK);
    for (long n = 1; n <= 2; n++) { // the name's copy, then the reading's
        tc::mem_fail_after(n);
        // When the second allocation fails, the new name has already been copied and must be
        // dropped, so that it is not paired with the old id and reading.
        EXPECT_EQ(tc_session_set_problem_written(s.get(), 2, "美", "び"), TC_ERR_MEMORY) << n;
        tc::mem_fail_after(0);
        EXPECT_STREQ(tc_session_problem_written(s.get(), 0, nullptr, nullptr), "亜");
    }
}

TEST_F(OutOfMemory, ReplaceRestLeavesTheSessionUnchanged)
{
    auto s = make(0);
    set(s.get(), "ab");
    tc::mem_fail_after(1);
    // The larger buffer has to be obtained before the expected text is changed. After the failure,
    // the old "ab" can still be typed to completion.
    EXPECT_EQ(replace(s.get(), "xyz"), TC_ERR_MEMORY);
    tc::mem_fail_after(0);
    EXPECT_EQ(expected(s.get()), "ab");
    EXPECT_EQ(type(s.get(), "ab", 0), 0);
    EXPECT_EQ(tc_session_problem_done(s.get()), 1);
}

} // namespace

TEST(StartClock, StartsWithoutRecordingAndTheFirstInputCountsFromThere)
{
    auto s = make(0);
    EXPECT_EQ(tc_session_start_clock(s.get(), 1000), TC_ERR_STATE); // no exercise yet
    set(s.get(), "ab");
    EXPECT_EQ(tc_session_start_clock(s.get(), 1000), TC_OK);
    EXPECT_EQ(tc_session_start_clock(s.get(), 1400), TC_OK); // already running: no restart
    EXPECT_TRUE(events(s.get()).empty());
    tc_stats st;
    tc_session_stats(&st, s.get());
    EXPECT_EQ(st.attempts, 0u);
    EXPECT_EQ(st.elapsed_ms, 0u); // the time of the last input: none yet
    // Measured from the first start at 1000: 2500 - 1000 = 1500. Had the second call restarted the
    // clock at 1400, this would be 1100.
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), 2500), 1500u);
    type(s.get(), "ab", 3000);
    // Without an explicit start the first event would be at 0; here it is 3000 - 1000 = 2000, so
    // the time before the first key counts.
    EXPECT_EQ(events(s.get()).front().t_ms, 2000u);
    EXPECT_EQ(tc_session_stats(&st, s.get())->elapsed_ms, 2000u);
    // The exercise is complete: nothing to start for.
    EXPECT_EQ(tc_session_start_clock(s.get(), 3100), TC_ERR_STATE);
    EXPECT_EQ(tc_session_start_clock(nullptr, 0), TC_ERR_ARGUMENT);
}

TEST(StartClock, EndsAPauseLikeAnInputAndHonoursTheTimeLimit)
{
    auto s = make(0);
    tc_session_set_pause_between(s.get(), 1);
    set(s.get(), "a");
    type(s.get(), "a", 10000); // started and completed at 10000: paused
    set(s.get(), "b");
    EXPECT_EQ(tc_session_paused(s.get(), 15000), 1);
    EXPECT_EQ(tc_session_start_clock(s.get(), 15000), TC_OK); // gap 5000 counts 1000
    // No key has been typed since, yet the session is no longer paused: starting the clock ended
    // the pause, and the wait for 'b' now counts.
    EXPECT_EQ(tc_session_paused(s.get(), 17000), 0);
    EXPECT_EQ(tc_session_elapsed_ms(s.get(), 15000), 1000u);
    type(s.get(), "b", 15500);
    // The held gap of 1000 plus the 500 ms from the start call to the key.
    EXPECT_EQ(events(s.get()).back().t_ms, 1500u);

    auto timed = make(0);
    tc_session_set_time_limit(timed.get(), 60000);
    set(timed.get(), "ab");
    EXPECT_EQ(tc_session_start_clock(timed.get(), 1000), TC_OK);
    // The clock started at 1000, so a limit of 60000 is reached at 61000 even though nothing was
    // typed.
    EXPECT_EQ(tc_session_finished(timed.get(), 61000), 1); // the limit runs from the first key
    EXPECT_EQ(tc_session_start_clock(timed.get(), 61000), TC_ERR_STATE);
    tc_stats st;
    // Running out of time sets elapsed to the limit, whereas a running session without input would
    // report 0.
    EXPECT_EQ(tc_session_stats(&st, timed.get())->elapsed_ms, 60000u);
    EXPECT_EQ(tc_session_input_cp(timed.get(), 'a', 61001), TC_ERR_STATE);
}
