// The composition guide: where an input method's composition leaves the
// learner in the romaji spelling of the reading, and the reading of an
// exercise's uncommitted rest.
#include "tappora.h"
#include "tc_alloc.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string ascii_of(const uint32_t *cps, size_t n)
{
    return std::string(cps, cps + n);
}

struct Guided {
    int status;
    tc_compose result;
    std::string guide; // the guide with '|' after the typed letters
};

Guided guided(const std::string &reading, const std::string &composition,
              int style = TC_ROMAJI_HEPBURN)
{
    const auto r = cps_of(reading), c = cps_of(composition);
    tc_romaji *m = nullptr;
    Guided g{};
    g.status = tc_compose_guide(r.data(), r.size(), c.data(), c.size(), style, &m, &g.result);
    if (m) {
        size_t len = 0;
        const uint32_t *letters = tc_romaji_guide(m, &len);
        const size_t typed = tc_romaji_typed(m);
        g.guide = ascii_of(letters, typed) + "|" + ascii_of(letters + typed, len - typed);
    }
    tc_romaji_free(m);
    return g;
}

TEST(ComposeGuide, FollowsKanaAndPendingLettersOfAnInputMethod)
{
    struct Case {
        const char *reading, *composition;
        int state;
        char next;
        const char *guide;
    } cases[] = {
        // Nothing composed yet: the guide's first letter.
        {"しんぶん", "", TC_COMPOSE_TYPING, 's', "|shinbunn"},
        // Pending Latin letters are keys (full-width ones too).
        {"しんぶん", "sh", TC_COMPOSE_TYPING, 'i', "sh|inbunn"},
        {"しんぶん", "ｓｈ", TC_COMPOSE_TYPING, 'i', "sh|inbunn"},
        // し formed, n pending: b next (ん as a single n before b).
        {"しんぶん", "しn", TC_COMPOSE_TYPING, 'b', "shin|bunn"},
        {"しんぶん", "しｎ", TC_COMPOSE_TYPING, 'b', "shin|bunn"},
        // The learner's own spelling is followed: si, then the rest.
        {"しんぶん", "sin", TC_COMPOSE_TYPING, 'b', "sin|bunn"},
        {"しんぶん", "しん", TC_COMPOSE_TYPING, 'b', "shin|bunn"},
        // A final ん needs nn, as in the input method.
        {"しんぶん", "しんぶn", TC_COMPOSE_TYPING, 'n', "shinbun|n"},
        {"しんぶん", "しんぶん", TC_COMPOSE_WHOLE, 0, "shinbunn|"},
        // Katakana composed as hiragana, and the other way round.
        {"コーヒー", "こーひー", TC_COMPOSE_WHOLE, 0, "ko-hi-|"},
        {"こうえん", "コウ", TC_COMPOSE_TYPING, 'e', "kou|enn"},
        // っ formed with its pending consonant; しゃ as two formed kana.
        {"きって", "きっt", TC_COMPOSE_TYPING, 'e', "kitt|e"},
        {"しゃしん", "しゃ", TC_COMPOSE_TYPING, 's', "sha|shinn"},
        // し formed where the reading has しゃ: the small kana follows.
        {"しゃしん", "し", TC_COMPOSE_TYPING, 'x', "shi|xyashinn"},
        // Kana the guide's spelling cannot continue: っくぁ is guided as
        // "qqa", but せっく composed is right and goes on as "sekku".
        {"せっくぁ", "せっく", TC_COMPOSE_TYPING, 'x', "sekku|xa"},
        // A wrong key inside: the guide stops before it.
        {"しんぶん", "しm", TC_COMPOSE_WRONG, 0, "shi|nbunn"},
        {"しんぶん", "さ", TC_COMPOSE_WRONG, 0, "|shinbunn"},
        {"しんぶん", "しんぶんx", TC_COMPOSE_WRONG, 0, "shinbunn|"},
        // Converted text is not kana: the guide stays at the start.
        {"しんぶん", "新聞", TC_COMPOSE_CONVERTED, 0, "|shinbunn"},
        // ASCII inside the reading is typed as itself.
        {"gitでこみっと", "gitで", TC_COMPOSE_TYPING, 'k', "gitde|komitto"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.reading) + " / " + c.composition);
        const Guided g = guided(c.reading, c.composition);
        ASSERT_EQ(g.status, TC_OK);
        EXPECT_EQ(g.result.state, c.state);
        EXPECT_EQ(g.result.next_key, uint32_t(c.next));
        EXPECT_EQ(g.guide, c.guide);
    }
}

TEST(ComposeGuide, KunreiStyleAndArguments)
{
    EXPECT_EQ(guided("しんぶん", "し", TC_ROMAJI_KUNREI).guide, "si|nbunn");

    const auto r = cps_of("かな");
    tc_romaji *m = reinterpret_cast<tc_romaji *>(1);
    tc_compose out{TC_COMPOSE_WHOLE, 'x'};
    EXPECT_EQ(tc_compose_guide(r.data(), r.size(), nullptr, 1, TC_ROMAJI_HEPBURN, &m, &out),
              TC_ERR_ARGUMENT);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(out.state, TC_COMPOSE_TYPING);
    EXPECT_EQ(out.next_key, 0u);
    const auto kanji = cps_of("新聞");
    EXPECT_EQ(tc_compose_guide(kanji.data(), kanji.size(), nullptr, 0, TC_ROMAJI_HEPBURN, &m, &out),
              TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_compose_guide(r.data(), r.size(), nullptr, 0, TC_ROMAJI_HEPBURN, nullptr, &out),
              TC_ERR_ARGUMENT);
}

TEST(ComposeReading, TheReadingOfTheUncommittedRest)
{
    struct Case {
        const char *text, *reading;
        size_t from;
        int found;
        size_t offset;
    } cases[] = {
        {"新聞を読む", "しんぶんをよむ", 0, 1, 0},
        {"新聞を読む", "しんぶんをよむ", 2, 1, 4}, // after 新聞
        {"新聞を読む", "しんぶんをよむ", 3, 1, 5}, // after 新聞を
        {"新聞を読む", "しんぶんをよむ", 4, 1, 6}, // 読 is よ: む stands for itself
        {"新聞を読む", "しんぶんをよむ", 5, 1, 7},
        {"新聞を読む", "しんぶんをよむ", 1, 0, 0}, // inside 新聞: cannot be told
        {"コーヒー", "こーひー", 2, 1, 2},         // katakana against hiragana
        {"ありがとう", "ありがとう", 3, 1, 3},
        {"東京", "とうきょう", 6, 0, 0},     // beyond the text
        {"東京へ", "とうきょうに", 0, 0, 0}, // へ is not in the reading
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.from));
        const auto t = cps_of(c.text), r = cps_of(c.reading);
        size_t offset = 99;
        EXPECT_EQ(tc_compose_reading_at(t.data(), t.size(), r.data(), r.size(), c.from, &offset),
                  c.found);
        if (c.found) {
            EXPECT_EQ(offset, c.offset);
        }
        int found = -1;
        offset = 99;
        EXPECT_EQ(tc_compose_reading_find(t.data(), t.size(), r.data(), r.size(), c.from, &offset,
                                          &found),
                  c.from > t.size() ? TC_ERR_ARGUMENT : TC_OK);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_EQ(offset, c.offset);
        }
    }
}

// A commit is a conversion miss when it makes a miss although the kana
// composed before it were the reading: the right keys, the wrong candidate.
TEST(ComposeConversionMiss, TheRightKanaAndTheWrongCandidate)
{
    struct Case {
        const char *name, *kana, *commit;
        int64_t event;
    } cases[] = {
        {"the reading, a wrong kanji", "しんぶん", "心", 0},
        {"the reading in katakana", "シンブン", "心", 0},
        {"a prefix of the reading", "しん", "心", 0},
        {"kana not of the reading", "しんぷん", "心", -1},
        {"the right kanji", "しんぶん", "新聞", -1},
        {"no kana composed", "", "心", -1},
        {"kana past the reading", "しんぶんをよ", "心", -1},
    };
    const auto text = cps_of("新聞を"), reading = cps_of("しんぶんを");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tc_session *s = tc_session_new(TC_JUDGE_STRICT);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(tc_session_set_problem(s, text.data(), text.size()), TC_OK);
        const std::string commit = c.commit;
        ASSERT_EQ(tc_session_input_utf8(s, commit.data(), commit.size(), 1000), TC_OK);
        const auto kana = cps_of(c.kana);
        EXPECT_EQ(tc_compose_conversion_miss(s, 0, 0, reading.data(), reading.size(), 0,
                                             kana.data(), kana.size()),
                  c.event);
        // Misses made before the commit are not the commit's.
        tc_stats st;
        EXPECT_EQ(tc_compose_conversion_miss(s, 0, tc_session_stats(&st, s)->misses, reading.data(),
                                             reading.size(), 0, kana.data(), kana.size()),
                  -1);
        tc_session_free(s);
    }
    EXPECT_EQ(tc_compose_conversion_miss(nullptr, 0, 0, reading.data(), reading.size(), 0,
                                         reading.data(), reading.size()),
              -1);
}

// Every allocation the guide and the reading's lookup make is tried as a
// failure: it is reported as TC_ERR_MEMORY with nothing handed out, never
// as an answer ("cannot be told", a wrong state).
TEST(ComposeMemory, EveryAllocationFailureIsReportedAsSuch)
{
    struct Case {
        const char *reading, *composition;
    } cases[] = {
        {"しゃしん", "しゃ"},
        {"せっくぁ", "せっく"}, // the second way through
        {"しんぶん", "しm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.reading) + " / " + c.composition);
        const Guided expected = guided(c.reading, c.composition);
        ASSERT_EQ(expected.status, TC_OK);
        const auto r = cps_of(c.reading), comp = cps_of(c.composition);
        for (long n = 1;; n++) {
            tc_romaji *m = nullptr;
            tc_compose out{};
            tc::mem_fail_after(n);
            const int st = tc_compose_guide(r.data(), r.size(), comp.data(), comp.size(),
                                            TC_ROMAJI_HEPBURN, &m, &out);
            const bool met = !tc::mem_failure_pending();
            tc::mem_fail_after(0);
            if (met) {
                EXPECT_EQ(st, TC_ERR_MEMORY) << "failure " << n;
                EXPECT_EQ(m, nullptr);
                EXPECT_EQ(out.state, TC_COMPOSE_TYPING);
            } else {
                EXPECT_EQ(st, TC_OK);
                EXPECT_EQ(out.state, expected.result.state);
                EXPECT_EQ(out.next_key, expected.result.next_key);
            }
            tc_romaji_free(m);
            if (!met)
                break;
        }
    }

    const auto t = cps_of("新聞を読む"), r = cps_of("しんぶんをよむ");
    for (long n = 1;; n++) {
        size_t offset = 0;
        int found = -1;
        tc::mem_fail_after(n);
        const int st =
            tc_compose_reading_find(t.data(), t.size(), r.data(), r.size(), 2, &offset, &found);
        const bool met = !tc::mem_failure_pending();
        tc::mem_fail_after(0);
        if (met) {
            EXPECT_EQ(st, TC_ERR_MEMORY) << "failure " << n;
            EXPECT_EQ(found, 0);
        } else {
            EXPECT_EQ(st, TC_OK);
            EXPECT_EQ(found, 1);
            EXPECT_EQ(offset, 4u);
            break;
        }
    }
}

} // namespace
