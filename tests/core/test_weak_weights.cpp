// Exercise weights from a weak-spot report, and the weighted draw.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tappora.h"

namespace
{

/* A hand-built report: characters sorted by code point, as the analysis
 * leaves them, and exercise records in weakness order. */
struct Report {
    std::vector<tc_weak_char> chars;
    std::vector<tc_weak_problem> problems;
    tc_weak_report r{};

    Report &ch(uint32_t cp, int64_t tries, int64_t misses)
    {
        tc_weak_char c{};
        c.ch = cp;
        c.attempts = tries;
        c.misses = misses;
        chars.push_back(c);
        return *this;
    }
    Report &problem(uint64_t id, int64_t tries, int64_t misses)
    {
        tc_weak_problem p{};
        p.id = id;
        p.attempts = tries;
        p.misses = misses;
        problems.push_back(p);
        return *this;
    }
    const tc_weak_report *get()
    {
        r.chars = chars.data();
        r.char_count = chars.size();
        r.problems = problems.data();
        r.problem_count = problems.size();
        return &r;
    }
};

/* An exercise set made of code point lists; ids are given explicitly. */
struct Set {
    std::vector<std::vector<uint32_t>> texts;
    std::vector<tc_problem> items;
    tc_problemset set{};

    Set &add(const char *ascii, uint64_t id)
    {
        std::vector<uint32_t> cps;
        for (const char *p = ascii; *p; ++p)
            cps.push_back(static_cast<unsigned char>(*p));
        texts.push_back(cps);
        tc_problem item{};
        item.id = id;
        items.push_back(item);
        return *this;
    }
    const tc_problemset *get()
    {
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].cps = texts[i].data();
            items[i].cp_count = texts[i].size();
        }
        set.items = items.data();
        set.count = items.size();
        return &set;
    }
};

std::vector<double> weights_of(const tc_weak_report *r, const tc_problemset *set)
{
    std::vector<double> w(set->count, -1.0);
    tc_weak_weights(r, set, w.data());
    return w;
}

} // namespace

TEST(WeakWeights, WithoutReportEveryWeightIsOne)
{
    Set s;
    s.add("abc", 1).add("", 2).add("zzz", 3).add("q", 4);
    for (double w : weights_of(nullptr, s.get()))
        EXPECT_EQ(w, 1.0);

    // An empty report (no history yet) gives the same.
    tc_weak_report empty{};
    for (double w : weights_of(&empty, s.get()))
        EXPECT_EQ(w, 1.0);
}

TEST(WeakWeights, CharacterTermsCountEachDistinctCharacterOnce)
{
    Report r;
    r.ch('a', 100, 13).ch('b', 100, 8).ch('c', 9, 9).ch('d', 100, 3).ch('e', 10, 1);
    Set s;
    s.add("aab", 1)    // v(a) = 0.10 counted once, v(b) = 0.05: 1 + 2.0 + 0.25
        .add("ab", 2)  // same characters, same weight
        .add("ba", 3)  // order does not matter: the weakest takes factor 20
        .add("c", 4)   // 9 tries: not enough data
        .add("d", 5)   // exactly 3 %: no weakness
        .add("xyz", 6) // characters the report does not know
        .add("e", 7)   // 10 % over exactly the minimum tries: 1 + 20 * 0.07
        .add("aaaa", 8);
    const std::vector<double> w = weights_of(r.get(), s.get());
    EXPECT_DOUBLE_EQ(w[0], 3.25);
    EXPECT_DOUBLE_EQ(w[1], 3.25);
    EXPECT_DOUBLE_EQ(w[2], 3.25);
    EXPECT_DOUBLE_EQ(w[3], 1.0);
    EXPECT_DOUBLE_EQ(w[4], 1.0);
    EXPECT_DOUBLE_EQ(w[5], 1.0);
    EXPECT_DOUBLE_EQ(w[6], 1.0 + 20 * 0.07);
    EXPECT_DOUBLE_EQ(w[7], 3.0);
}

TEST(WeakWeights, OwnRecordAndCap)
{
    Report r;
    r.ch('a', 100, 13);
    r.problem(42, 20, 10)    // 50 %: 20 * 0.47 = 9.4 alone
        .problem(7, 100, 13) // 20 * 0.10 = 2.0
        .problem(7, 100, 90) // a later record of the same id is not used
        .problem(9, 9, 9);   // too few tries
    Set s;
    s.add("b", 42).add("", 7).add("a", 7).add("bbb", 9).add("a", 42).add("", 8);
    const std::vector<double> w = weights_of(r.get(), s.get());
    EXPECT_DOUBLE_EQ(w[0], 8.0); // 1 + 9.4, capped
    EXPECT_DOUBLE_EQ(w[1], 3.0); // empty exercise: 1 plus its own term
    EXPECT_DOUBLE_EQ(w[2], 5.0); // 1 + 2.0 (character) + 2.0 (own)
    EXPECT_DOUBLE_EQ(w[3], 1.0);
    EXPECT_DOUBLE_EQ(w[4], 8.0);
    EXPECT_DOUBLE_EQ(w[5], 1.0);
}

TEST(WeakWeights, ManyWeakCharactersStayWithinTheCap)
{
    Report r;
    for (uint32_t c = 'a'; c <= 'z'; ++c)
        r.ch(c, 10, 10);
    Set s;
    s.add("abcdefghijklmnopqrstuvwxyz", 1).add("ab", 2);
    const std::vector<double> w = weights_of(r.get(), s.get());
    EXPECT_DOUBLE_EQ(w[0], 8.0);
    EXPECT_DOUBLE_EQ(w[1], 8.0); // 1 + 20 * 0.97 + 5 * 0.97
    for (double x : w) {
        EXPECT_GE(x, 1.0);
        EXPECT_LE(x, 8.0);
    }
}

TEST(WeakWeights, NullOrEmptyInputsWriteNothing)
{
    Set s;
    s.add("a", 1);
    double w = -1.0;
    tc_weak_weights(nullptr, nullptr, &w);
    EXPECT_EQ(w, -1.0);
    tc_weak_weights(nullptr, s.get(), nullptr); // must not crash
    tc_problemset empty{};
    tc_weak_weights(nullptr, &empty, &w);
    EXPECT_EQ(w, -1.0);
}

TEST(WeakPick, DrawsByCumulativeWeight)
{
    const double ones[4] = {1, 1, 1, 1};
    EXPECT_EQ(tc_weak_pick(ones, 4, 0.5), 2u);
    EXPECT_EQ(tc_weak_pick(ones, 4, 0.0), 0u);
    EXPECT_EQ(tc_weak_pick(ones, 4, 0.2499), 0u);
    EXPECT_EQ(tc_weak_pick(ones, 4, 0.25), 1u);
    EXPECT_EQ(tc_weak_pick(ones, 4, 0.9999), 3u);
    EXPECT_EQ(tc_weak_pick(ones, 4, 1.0), 3u);
    EXPECT_EQ(tc_weak_pick(ones, 4, 7.0), 3u);
    EXPECT_EQ(tc_weak_pick(ones, 4, -3.0), 0u);
    EXPECT_EQ(tc_weak_pick(ones, 4, std::numeric_limits<double>::quiet_NaN()), 0u);

    // x = 0 takes the first index with a positive weight.
    const double leading_zero[3] = {0.0, 0.0, 2.0};
    EXPECT_EQ(tc_weak_pick(leading_zero, 3, 0.0), 2u);

    // A heavy exercise takes its share of [0, 1).
    const double heavy[3] = {1.0, 8.0, 1.0};
    EXPECT_EQ(tc_weak_pick(heavy, 3, 0.05), 0u);
    EXPECT_EQ(tc_weak_pick(heavy, 3, 0.1), 1u);
    EXPECT_EQ(tc_weak_pick(heavy, 3, 0.85), 1u);
    EXPECT_EQ(tc_weak_pick(heavy, 3, 0.95), 2u);

    EXPECT_EQ(tc_weak_pick(nullptr, 4, 0.5), 0u);
    EXPECT_EQ(tc_weak_pick(ones, 0, 0.5), 0u);
}

TEST(WeakPick, FrequenciesFollowTheWeights)
{
    // Evenly spaced x over [0, 1) hit each index in proportion to its weight.
    const double w[3] = {1.0, 3.25, 8.0};
    const double sum = 12.25;
    int hits[3] = {0, 0, 0};
    const int n = 12250;
    for (int i = 0; i < n; ++i)
        hits[tc_weak_pick(w, 3, (i + 0.5) / n)]++;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(hits[k], static_cast<int>(std::lround(w[k] / sum * n))) << k;
}
