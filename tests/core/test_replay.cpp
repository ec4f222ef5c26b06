// Replaying a session's events into where its learner stood at each
// moment: both error modes, exercise changes, pauses between exercises, and
// the best session of a condition read back from the history.
#include "test_history_util.h"

#include "tc_alloc.h"

#include <string>
#include <vector>

using namespace histtest;

namespace
{

/* One step of a typing script: a new exercise, a typed text or a Backspace
 * at a time on the caller's clock. */
struct Step {
    enum Kind { Problem, Type, Back } kind;
    const char *text;
    uint64_t at;
};

/* A session driven by a script through the real engine. */
class Script
{
  public:
    Script(int mode, const std::vector<Step> &steps, bool pause_between = false)
        : s_(tc_session_new(mode))
    {
        tc_session_set_pause_between(s_, pause_between ? 1 : 0);
        for (const Step &st : steps) {
            if (st.kind == Step::Problem) {
                auto cps = cps_of(st.text);
                EXPECT_EQ(tc_session_set_problem(s_, cps.data(), cps.size()), TC_OK);
            } else if (st.kind == Step::Type) {
                for (uint32_t cp : cps_of(st.text))
                    EXPECT_EQ(tc_session_input_cp(s_, cp, 1000 + st.at), TC_OK);
            } else {
                EXPECT_EQ(tc_session_backspace(s_, 1000 + st.at), TC_OK);
            }
        }
    }
    ~Script() { tc_session_free(s_); }
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;
    const tc_session *get() const { return s_; }
    std::vector<tc_event> events() const
    {
        size_t n = 0;
        const tc_event *e = tc_session_events(s_, &n);
        return std::vector<tc_event>(e, e + n);
    }

  private:
    tc_session *s_;
};

/* "exercise:pos:progress" */
std::string where(const tc_replay *r, uint32_t t)
{
    tc_replay_pos p{9, 9, 9};
    tc_replay_at(r, t, &p);
    return std::to_string(p.problem_seq) + ":" + std::to_string(p.pos) + ":" +
           std::to_string(p.progress);
}

struct ReplayCase {
    const char *name;
    int mode;
    bool pause_between;
    std::vector<Step> steps;
    std::vector<std::pair<uint32_t, std::string>> at; /* time -> "exercise:pos:progress" */
};

void PrintTo(const ReplayCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReplayTest : public ::testing::TestWithParam<ReplayCase>
{
};

TEST_P(ReplayTest, PositionAtEachTime)
{
    const ReplayCase &c = GetParam();
    Script s(c.mode, c.steps, c.pause_between);
    auto ev = s.events();
    tc_replay *r = nullptr;
    ASSERT_EQ(tc_replay_new(&r, ev.data(), ev.size(), c.mode), TC_OK);
    for (const auto &[t, want] : c.at)
        EXPECT_EQ(where(r, t), want) << "at " << t << " ms";
    EXPECT_EQ(tc_replay_end_ms(r), ev.empty() ? 0u : ev.back().t_ms);
    tc_replay_free(r);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayTest,
    ::testing::Values(
        /* Stop on error: a miss leaves the caret; the second exercise
         * starts from the first one's length. */
        ReplayCase{"stop_on_error_across_exercises",
                   TC_JUDGE_STRICT,
                   false,
                   {{Step::Problem, "abc", 0},
                    {Step::Type, "a", 0},
                    {Step::Type, "b", 100},
                    {Step::Type, "x", 200},
                    {Step::Type, "c", 300},
                    {Step::Problem, "de", 0},
                    {Step::Type, "d", 500},
                    {Step::Type, "e", 600}},
                   {{0, "0:1:1"},
                    {99, "0:1:1"},
                    {100, "0:2:2"},
                    {250, "0:2:2"},
                    {300, "0:3:3"},
                    {499, "0:3:3"},
                    {500, "1:1:4"},
                    {600, "1:2:5"},
                    {60000, "1:2:5"}}},
        /* Keep errors: a wrong character moves the caret on, Backspace
         * takes it back. */
        ReplayCase{
            "keep_errors_with_backspace",
            TC_JUDGE_FREE,
            false,
            {{Step::Problem, "abc", 0},
             {Step::Type, "a", 0},
             {Step::Type, "x", 100},
             {Step::Type, "y", 150},
             {Step::Back, "", 200},
             {Step::Back, "", 250},
             {Step::Type, "bc", 300}},
            {{100, "0:2:2"}, {150, "0:3:3"}, {200, "0:2:2"}, {250, "0:1:1"}, {300, "0:3:3"}}},
        /* A pause between exercises: 10 s on the clock, of which the engine
         * counts its grace second; the replay runs on the session's time. */
        ReplayCase{"pause_between_exercises",
                   TC_JUDGE_STRICT,
                   true,
                   {{Step::Problem, "ab", 0},
                    {Step::Type, "ab", 100},
                    {Step::Problem, "cd", 0},
                    {Step::Type, "c", 10100},
                    {Step::Type, "d", 10300}},
                   {{0, "0:2:2"}, {999, "0:2:2"}, {1000, "1:1:3"}, {1200, "1:2:4"}}},
        /* An exercise left unfinished: the next one starts from where it
         * stopped, not from its length. */
        ReplayCase{"exercise_left_unfinished",
                   TC_JUDGE_STRICT,
                   false,
                   {{Step::Problem, "abcdef", 0},
                    {Step::Type, "ab", 0},
                    {Step::Problem, "gh", 0},
                    {Step::Type, "g", 400}},
                   {{0, "0:2:2"}, {400, "1:1:3"}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Replay, EmptyAndWrongArguments)
{
    tc_replay *r = nullptr;
    ASSERT_EQ(tc_replay_new(&r, nullptr, 0, TC_JUDGE_STRICT), TC_OK);
    EXPECT_EQ(where(r, 1000), "0:0:0");
    EXPECT_EQ(tc_replay_end_ms(r), 0u);
    tc_replay_free(r);

    tc_event ev[2] = {{500, 0, 0, 'a', 'a', TC_EVENT_CHAR, 1},
                      {400, 0, 1, 'b', 'b', TC_EVENT_CHAR, 1}};
    r = reinterpret_cast<tc_replay *>(ev); /* reset to none on failure */
    EXPECT_EQ(tc_replay_new(&r, ev, 2, TC_JUDGE_STRICT), TC_ERR_ARGUMENT);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(tc_replay_new(&r, ev, 1, 7), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_replay_new(&r, nullptr, 1, TC_JUDGE_STRICT), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_replay_new(nullptr, ev, 1, TC_JUDGE_STRICT), TC_ERR_ARGUMENT);
    tc_replay_at(nullptr, 0, nullptr);
    EXPECT_EQ(where(nullptr, 5), "0:0:0");
    tc_replay_free(nullptr);
}

TEST(Replay, MemoryFailureGivesStatus2AndNothing)
{
    tc_event ev[1] = {{0, 0, 0, 'a', 'a', TC_EVENT_CHAR, 1}};
    for (long n = 1; n <= 2; n++) {
        tc_replay *r = reinterpret_cast<tc_replay *>(ev);
        tc::mem_fail_after(n);
        EXPECT_EQ(tc_replay_new(&r, ev, 1, TC_JUDGE_STRICT), TC_ERR_MEMORY) << n;
        tc::mem_fail_after(0);
        EXPECT_EQ(r, nullptr);
    }
}

class BestReplayTest : public HistoryTest
{
  protected:
    tc_condition words() const
    {
        tc_condition c{};
        std::snprintf(c.set_id, sizeof c.set_id, "words");
        std::snprintf(c.practice, sizeof c.practice, "free");
        std::snprintf(c.judge, sizeof c.judge, "strict");
        return c;
    }
};

TEST_F(BestReplayTest, BestOfTheConditionReplaysItsStoredEvents)
{
    save_typed(h, 100, 20000);                      /* 300 a minute */
    const int64_t best = save_typed(h, 150, 20000); /* 450: the best */
    save_typed(h, 150, 20000);                      /* as fast, but later */
    save_typed(h, 100, 9000);                       /* faster, but too short */
    Info other;
    other.set_id = "kana";
    save_typed(h, 300, 20000, other); /* faster, another condition */

    const tc_condition c = words();
    tc_best_session b;
    tc_replay *r = nullptr;
    ASSERT_EQ(tc_history_best_replay(h, &c, &b, &r), TC_OK);
    EXPECT_EQ(b.has, 1);
    EXPECT_EQ(b.id, best);
    EXPECT_DOUBLE_EQ(b.speed_cpm, 450.0);
    EXPECT_EQ(b.events, 150u);
    ASSERT_NE(r, nullptr);
    /* type_correct types character i at i ms, ten to an exercise */
    EXPECT_EQ(where(r, 0), "0:1:1");
    EXPECT_EQ(where(r, 9), "0:10:10");
    EXPECT_EQ(where(r, 10), "1:1:11");
    EXPECT_EQ(where(r, 149), "14:10:150");
    tc_replay_free(r);
}

TEST_F(BestReplayTest, NoBestOrABestWithoutEvents)
{
    tc_best_session b;
    tc_replay *r = nullptr;
    const tc_condition c = words();
    ASSERT_EQ(tc_history_best_replay(h, &c, &b, &r), TC_OK);
    EXPECT_EQ(b.has, 0);
    EXPECT_EQ(r, nullptr);

    const int64_t id = save_typed(h, 100, 20000);
    /* as an imported or very old row: the summary without its events */
    ASSERT_EQ(Raw(path).exec("DELETE FROM events WHERE session_id = " + std::to_string(id) + ";"),
              SQLITE_OK);
    ASSERT_EQ(tc_history_best_replay(h, &c, &b, &r), TC_OK);
    EXPECT_EQ(b.has, 1);
    EXPECT_EQ(b.id, id);
    EXPECT_EQ(b.events, 0u);
    EXPECT_EQ(r, nullptr);

    EXPECT_EQ(tc_history_best_replay(nullptr, &c, &b, &r), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_best_replay(h, nullptr, &b, &r), TC_ERR_ARGUMENT);
}

/* A stored session's exercises in the order it typed them (one typed twice
 * is listed twice), at most as many as asked for; a session without
 * exercise rows and an id no session has list none. */
TEST_F(BestReplayTest, ASessionsExerciseIdsInTheOrderItTypedThem)
{
    const std::vector<std::string> texts = {"cab", "abc", "bca", "abc"};
    Typing t;
    uint64_t at = 0;
    for (const std::string &text : texts) {
        t.problem(text);
        t.type(text, at += 100);
    }
    t.finish(at + 100);
    const int64_t id = save(h, t);
    std::vector<uint64_t> want;
    for (const std::string &text : texts)
        want.push_back(tc_problem_id(text.data(), text.size()));

    uint64_t ids[8] = {};
    size_t n = 99;
    ASSERT_EQ(tc_history_session_problem_ids(h, id, ids, 8, &n), TC_OK);
    EXPECT_EQ(std::vector<uint64_t>(ids, ids + n), want);
    ASSERT_EQ(tc_history_session_problem_ids(h, id, ids, 2, &n), TC_OK);
    EXPECT_EQ(std::vector<uint64_t>(ids, ids + n),
              std::vector<uint64_t>(want.begin(), want.begin() + 2));
    ASSERT_EQ(tc_history_session_problem_ids(h, id, nullptr, 0, &n), TC_OK);
    EXPECT_EQ(n, 0u);

    const int64_t bare = save_typed(h, 10, 20000);
    ASSERT_EQ(Raw(path).exec(
                  "DELETE FROM session_problems WHERE session_id = " + std::to_string(bare) + ";"),
              SQLITE_OK);
    for (const int64_t none : {bare, id + 1000}) {
        n = 99;
        ASSERT_EQ(tc_history_session_problem_ids(h, none, ids, 8, &n), TC_OK) << none;
        EXPECT_EQ(n, 0u) << none;
    }

    EXPECT_EQ(tc_history_session_problem_ids(nullptr, id, ids, 8, &n), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_session_problem_ids(h, id, ids, 8, nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_history_session_problem_ids(h, id, nullptr, 8, &n), TC_ERR_ARGUMENT);
    /* a file whose exercises cannot be read */
    ASSERT_EQ(Raw(path).exec("ALTER TABLE session_problems RENAME TO gone;"), SQLITE_OK);
    EXPECT_EQ(tc_history_session_problem_ids(h, id, ids, 8, &n), TC_ERR_DATABASE);
    EXPECT_EQ(n, 0u);
}

} // namespace
