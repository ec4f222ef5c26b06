// Courses: the course file, the key states a simulated learner's lessons
// give (typed through the real session engine and stored in a real
// history), the focus and what the lessons are made of.
#include "tappora.h"
#include "tc_alloc.h"
#include "test_history_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using histtest::TempDir;

const std::string kCourses = std::string(TAPPORA_SOURCE_DIR) + "/problems/courses/";

/* A small course: three stages, a handful of words. */
const char kSmall[] = "tappora-course 1\n"
                      "# a comment\n"
                      "id small\n"
                      "name Small\n"
                      "input text\n"
                      "stage a s d space\n"
                      "stage e\n"
                      "stage r\n"
                      "words\n"
                      "sad\nadd\nsea\nread\ndear\nseed\nred\n";

struct Course {
    tc_course *c = nullptr;
    explicit Course(const std::string &path) { EXPECT_EQ(tc_course_open(path.c_str(), &c), TC_OK); }
    Course(const char *bytes, size_t len)
    {
        EXPECT_EQ(tc_course_open_buffer(bytes, len, &c), TC_OK);
    }
    ~Course() { tc_course_free(c); }
    Course(const Course &) = delete;
    Course &operator=(const Course &) = delete;
};

std::vector<tc_course_key> keys_of(const tc_course *c)
{
    std::vector<tc_course_key> keys(tc_course_key_count(c));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(tc_course_key_at(c, i, &keys[i]), TC_OK);
    return keys;
}

std::vector<std::string> split(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

/* 1 when `kana` can be typed through the matcher with only the keys of
 * `keys` (searched key by key, every accepted spelling tried). */
bool typeable_with(tc_romaji *m, const std::set<uint32_t> &keys, int depth)
{
    if (tc_romaji_complete(m))
        return true;
    if (depth > 64)
        return false;
    for (uint32_t k : keys) {
        if (!tc_romaji_accepts(m, k))
            continue;
        EXPECT_EQ(tc_romaji_key(m, k), 1);
        const bool ok = typeable_with(m, keys, depth + 1);
        tc_romaji_back(m);
        if (ok)
            return true;
    }
    return false;
}

bool romaji_typeable_with(const std::string &kana, const std::set<uint32_t> &keys)
{
    const auto cps = cps_of(kana);
    tc_romaji *m = nullptr;
    if (tc_romaji_new(cps.data(), cps.size(), TC_ROMAJI_HEPBURN, &m) != TC_OK)
        return false;
    const bool ok = typeable_with(m, keys, 0);
    tc_romaji_free(m);
    return ok;
}

/* ---- a simulated learner ------------------------------------------------- */

/* How the learner types: milliseconds per key and one miss in `miss_every`
 * first tries of a key (0: never), with exceptions for some keys. */
struct Learner {
    uint32_t ms = 200;
    std::map<uint32_t, uint32_t> slow;                           /* key -> ms */
    std::map<uint32_t, uint32_t> miss_every;                     /* key -> n */
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> slow_pair; /* (key, next) -> ms */
};

struct Stage {
    size_t keys_in;
    uint32_t focus, pair;
};

class Lessons
{
  public:
    Lessons(const std::string &course_path) : course_(course_path)
    {
        EXPECT_EQ(tc_history_open(&h_, dir_.file("h.sqlite3").c_str()), TC_OK);
        tc_course_set_id(course_.c, set_id_, sizeof set_id_);
    }
    ~Lessons() { tc_history_close(h_); }

    tc_course *course() const { return course_.c; }
    tc_history *history() const { return h_; }
    std::string path() const { return dir_.file("h.sqlite3"); }

    /* One lesson: update, write it, type it as `who` does, save it. The
     * lesson's words (as typed: readings for a romaji course) go to `words`
     * when given. */
    void lesson(const Learner &who, std::vector<std::string> *words = nullptr,
                const std::string &text = "")
    {
        ASSERT_EQ(tc_course_update(course_.c, h_, now_), TC_OK);
        tc_problemset *set = nullptr;
        if (text.empty()) {
            ASSERT_EQ(tc_course_lesson(course_.c, 1000 + count_, &set), TC_OK);
        } else { /* a lesson of the learner's own text, saved as a lesson */
            set = static_cast<tc_problemset *>(tc::mem_calloc(1, sizeof(tc_problemset)));
            ASSERT_EQ(tc_problemset_load_buffer(set, text.data(), text.size()), TC_OK);
        }
        ASSERT_GT(set->count, 0u);
        const bool romaji = tc_course_input(course_.c) == TC_COURSE_ROMAJI;
        const bool kana_keys = tc_course_input(course_.c) == TC_COURSE_KANA;
        tc_romaji_readings *readings = nullptr;
        ASSERT_EQ(tc_course_readings(set, &readings), TC_OK);
        tc_session *s = tc_session_new(TC_JUDGE_STRICT);
        uint64_t t = 1000;
        uint32_t last = 0;
        for (size_t i = 0; i < set->count; ++i) {
            const tc_problem &p = set->items[i];
            tc_romaji *m = nullptr;
            if (kana_keys) {
                /* typed as its key caps, straight into the session */
                size_t n = 0;
                const uint32_t *kana = tc_kana_text_of(&p, readings, &n);
                ASSERT_NE(kana, nullptr) << p.text;
                tc_kana *k = nullptr;
                ASSERT_EQ(tc_kana_new(kana, n, &k), TC_OK);
                ASSERT_EQ(tc_kana_session_start(k, s), TC_OK);
                tc_kana_free(k);
                if (words != nullptr)
                    for (const std::string &w : split(utf8_of(kana, n)))
                        words->push_back(w);
            } else if (romaji) {
                size_t n = 0;
                const uint32_t *kana = tc_romaji_kana_of(&p, readings, &n);
                ASSERT_NE(kana, nullptr) << p.text;
                ASSERT_EQ(tc_romaji_new(kana, n, TC_ROMAJI_KUNREI, &m), TC_OK);
                ASSERT_EQ(tc_romaji_session_start(m, s), TC_OK);
                if (words != nullptr)
                    for (const std::string &w : split(utf8_of(kana, n)))
                        words->push_back(w);
            } else {
                ASSERT_EQ(tc_session_set_problem(s, p.cps, p.cp_count), TC_OK);
                if (words != nullptr)
                    for (const std::string &w : split(p.text))
                        words->push_back(w);
            }
            while (!tc_session_problem_done(s)) {
                size_t len = 0;
                const uint32_t *expected = tc_session_expected(s, &len);
                const uint32_t key = expected[tc_session_correct_prefix(s)];
                auto slow = who.slow.find(key);
                auto pair = who.slow_pair.find({last, key});
                t += pair != who.slow_pair.end() ? pair->second
                     : slow != who.slow.end()    ? slow->second
                                                 : who.ms;
                last = key;
                auto miss = who.miss_every.find(key);
                if (miss != who.miss_every.end() && ++tries_[key] % miss->second == 0)
                    input(s, m, '@', t++);
                input(s, m, key, t);
            }
            tc_romaji_free(m);
        }
        tc_session_finish(s, t + 10);
        const tc_save_info info{now_,
                                set_id_,
                                0,
                                tc_course_name(course_.c),
                                TC_PRACTICE_LESSON,
                                romaji      ? TC_INPUT_METHOD_ROMAJI
                                : kana_keys ? TC_INPUT_METHOD_KANA
                                            : TC_INPUT_METHOD_OWN,
                                "linux",
                                "test"};
        ASSERT_EQ(tc_history_save(h_, &info, s, nullptr), TC_OK);
        tc_session_free(s);
        tc_romaji_readings_free(readings);
        tc_course_lesson_free(set);
        now_ += 120;
        count_++;
        ASSERT_EQ(tc_course_update(course_.c, h_, now_), TC_OK);
    }

    Stage stage() const
    {
        uint32_t pair = 0;
        const uint32_t focus = tc_course_focus(course_.c, &pair);
        return Stage{tc_course_keys_in(course_.c), focus, pair};
    }

    /* Every key in and learned (the speed target then rises by its steps
     * as far as the learner's speed reaches). */
    bool complete() const
    {
        if (tc_course_target_cpm(course_.c) > 175.0)
            return true;
        for (const tc_course_key &k : keys_of(course_.c))
            if (k.state != TC_COURSE_LEARNED)
                return false;
        return true;
    }

    std::set<uint32_t> keys_in() const
    {
        std::set<uint32_t> in;
        for (const tc_course_key &k : keys_of(course_.c))
            if (k.state != TC_COURSE_NOT_YET)
                in.insert(k.key);
        return in;
    }

    int64_t now() const { return now_; }

  private:
    static void input(tc_session *s, tc_romaji *m, uint32_t key, uint64_t t)
    {
        if (m != nullptr) {
            ASSERT_EQ(tc_romaji_session_input(m, s, key, t), TC_OK);
        } else {
            ASSERT_EQ(tc_session_input_cp(s, key, t), TC_OK);
        }
    }

    TempDir dir_;
    Course course_;
    tc_history *h_ = nullptr;
    char set_id_[80] = "";
    int64_t now_ = 1800000000;
    uint64_t count_ = 0;
    std::map<uint32_t, uint64_t> tries_;
};

const tc_course_key *find_key(const std::vector<tc_course_key> &keys, uint32_t key)
{
    for (const tc_course_key &k : keys)
        if (k.key == key)
            return &k;
    return nullptr;
}

/* ---- the course file ----------------------------------------------------- */

TEST(CourseFile, BuiltInCoursesOpenWithTheirStagesAndWords)
{
    struct Case {
        const char *file, *id, *name;
        int input;
        size_t first_stage_keys; /* with Space */
    } cases[] = {
        {"en.course", "en", "English", TC_COURSE_TEXT, 7},
        {"ja-romaji.course", "ja-romaji", "日本語（ローマ字）", TC_COURSE_ROMAJI, 6},
        {"ja-kana.course", "ja-kana", "日本語（かな入力）", TC_COURSE_KANA, 5},
    };
    for (const Case &k : cases) {
        Course c(kCourses + k.file);
        ASSERT_NE(c.c, nullptr) << k.file;
        EXPECT_STREQ(tc_course_id(c.c), k.id);
        EXPECT_STREQ(tc_course_name(c.c), k.name);
        EXPECT_EQ(tc_course_input(c.c), k.input);
        EXPECT_EQ(tc_course_keys_in(c.c), k.first_stage_keys) << k.file;
        EXPECT_EQ(tc_course_words_skipped(c.c), 0u) << k.file;
        EXPECT_GT(tc_course_word_count(c.c), 1000u) << k.file;
        char set_id[64];
        EXPECT_EQ(tc_course_set_id(c.c, set_id, sizeof set_id), 7 + std::strlen(k.id));
        EXPECT_EQ(std::string(set_id), std::string("course:") + k.id);
        const auto keys = keys_of(c.c);
        std::set<uint32_t> unique;
        for (const tc_course_key &key : keys) {
            unique.insert(key.key);
            EXPECT_EQ(key.state == TC_COURSE_NOT_YET, key.stage > 0) << k.file << key.key;
        }
        EXPECT_EQ(unique.size(), keys.size()) << "a key twice";
        EXPECT_TRUE(unique.count(' ')) << "Space is a key";
    }
    /* the romaji course brings the rows in as a learner knows them */
    Course ja(kCourses + "ja-romaji.course");
    std::string order;
    for (const tc_course_key &k : keys_of(ja.c))
        if (k.key != ' ')
            order += char(k.key);
    EXPECT_EQ(order, "aiueokstnhmyrwgzdbpx-");
}

TEST(CourseFile, DamagedFilesAreRefusedWhole)
{
    const std::string good(kSmall);
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"no header", good.substr(good.find('\n') + 1)},
        {"other version", "tappora-course 2" + good.substr(good.find('\n'))},
        {"unknown line", "tappora-course 1\nid a\nname A\ninput text\nstage a\nhello\n"},
        {"unknown directive", "tappora-course 1\nid a\nname A\ninput text\nspeed 3\nstage a\n"},
        {"no stage", "tappora-course 1\nid a\nname A\ninput text\nwords\nab\n"},
        {"no id", "tappora-course 1\nname A\ninput text\nstage a\n"},
        {"id not a name", "tappora-course 1\nid ../a\nname A\ninput text\nstage a\n"},
        {"no name", "tappora-course 1\nid a\ninput text\nstage a\n"},
        {"stage before input", "tappora-course 1\nid a\nname A\nstage a\ninput text\n"},
        {"unknown input", "tappora-course 1\nid a\nname A\ninput kana\nstage a\n"},
        {"key twice", "tappora-course 1\nid a\nname A\ninput text\nstage a b\nstage a\n"},
        {"key of two letters", "tappora-course 1\nid a\nname A\ninput text\nstage ab\n"},
        {"upper-case key", "tappora-course 1\nid a\nname A\ninput text\nstage A\n"},
        {"two spaces", "tappora-course 1\nid a\nname A\ninput text\nstage a  b\n"},
        {"empty stage", "tappora-course 1\nid a\nname A\ninput text\nstage \n"},
        {"romaji key not ASCII", "tappora-course 1\nid a\nname A\ninput romaji\nstage あ\n"},
        /* a kana course's keys are key caps: が is two keys, a letter none */
        {"kana key of two caps", "tappora-course 1\nid a\nname A\ninput kana\nstage が\n"},
        {"kana key a letter", "tappora-course 1\nid a\nname A\ninput kana\nstage a\n"},
        {"malformed name", "tappora-course 1\nid a\nname \xff\ninput text\nstage a\n"},
    };
    for (const Case &k : cases) {
        tc_course *c = reinterpret_cast<tc_course *>(1);
        EXPECT_EQ(tc_course_open_buffer(k.bytes.data(), k.bytes.size(), &c), TC_ERR_FORMAT)
            << k.what;
        EXPECT_EQ(c, nullptr) << k.what;
    }
    /* 65 keys are more than a course holds */
    std::string many = "tappora-course 1\nid a\nname A\ninput text\n";
    for (int i = 0; i < 65; ++i) {
        char b[4];
        many += "stage " + std::string(b, tc_utf8_encode(0x4E00 + i, b)) + "\n";
    }
    tc_course *c = nullptr;
    EXPECT_EQ(tc_course_open_buffer(many.data(), many.size(), &c), TC_ERR_FORMAT);

    EXPECT_EQ(tc_course_open("/nonexistent/x.course", &c), TC_ERR_FILE);
    EXPECT_EQ(tc_course_open(nullptr, &c), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_course_open_buffer(kSmall, sizeof kSmall - 1, nullptr), TC_ERR_ARGUMENT);
}

TEST(CourseFile, DamagedWordLinesAreSkippedAndAMissingListMakesPseudoWords)
{
    /* a BOM and CR LF lines are read; a malformed word, an untypeable
     * reading and a word of more than 64 characters (whose line would be
     * typed as written) are skipped */
    const std::string bytes = "\xEF\xBB\xBFtappora-course 1\r\nid j\r\nname J\r\ninput romaji\r\n"
                              "stage a i u e o space\r\nstage k\r\nwords\r\n"
                              "あい\r\n\xff\xfe\r\n愛\tあい\r\n駅\tabc\xe3\r\nかお\r\n" +
                              std::string(70, ';') + "お\tお\r\n";
    Course j(bytes.data(), bytes.size());
    ASSERT_NE(j.c, nullptr);
    EXPECT_EQ(tc_course_word_count(j.c), 3u);
    EXPECT_EQ(tc_course_words_skipped(j.c), 3u);

    /* no words at all: every lesson is made of pseudo-words of keys in */
    const char none[] = "tappora-course 1\nid n\nname N\ninput text\nstage f j d k space\n";
    Course n(none, sizeof none - 1);
    ASSERT_NE(n.c, nullptr);
    EXPECT_EQ(tc_course_word_count(n.c), 0u);
    tc_problemset *set = nullptr;
    ASSERT_EQ(tc_course_lesson(n.c, 7, &set), TC_OK);
    size_t letters = 0;
    for (size_t i = 0; i < set->count; ++i)
        for (const std::string &w : split(set->items[i].text)) {
            EXPECT_GE(w.size(), 3u) << w;
            EXPECT_LE(w.size(), 8u) << w;
            EXPECT_EQ(w.find_first_not_of("fjdk"), std::string::npos) << w;
            letters += w.size();
        }
    EXPECT_GT(letters, 60u);
    tc_course_lesson_free(set);
}

/* ---- lessons ---------------------------------------------------------- */

TEST(CourseLesson, SameSeedSameLessonAndOnlyKeysThatAreIn)
{
    Course en(kCourses + "en.course");
    tc_problemset *a = nullptr, *b = nullptr, *other = nullptr;
    ASSERT_EQ(tc_course_lesson(en.c, 42, &a), TC_OK);
    ASSERT_EQ(tc_course_lesson(en.c, 42, &b), TC_OK);
    ASSERT_EQ(tc_course_lesson(en.c, 43, &other), TC_OK);
    std::string ta, tb, to;
    for (size_t i = 0; i < a->count; ++i)
        ta += std::string(a->items[i].text) + "\n";
    for (size_t i = 0; i < b->count; ++i)
        tb += std::string(b->items[i].text) + "\n";
    for (size_t i = 0; i < other->count; ++i)
        to += std::string(other->items[i].text) + "\n";
    EXPECT_EQ(ta, tb);
    EXPECT_NE(ta, to);
    /* the first lesson: the first stage's letters and Space, about 100
     * characters, no word twice in a row */
    EXPECT_EQ(ta.find_first_not_of("asdfjl \n"), std::string::npos) << ta;
    EXPECT_GE(ta.size(), 90u);
    EXPECT_LE(ta.size(), 130u);
    for (size_t i = 0; i < a->count; ++i) {
        const auto words = split(a->items[i].text);
        for (size_t w = 1; w < words.size(); ++w)
            EXPECT_NE(words[w], words[w - 1]) << a->items[i].text;
    }
    tc_course_lesson_free(a);
    tc_course_lesson_free(b);
    tc_course_lesson_free(other);
}

/* Until Space is in, a lesson asks for no space: each word is its own
 * exercise, whether of the word list or a pseudo-word. */
TEST(CourseLesson, BeforeSpaceIsInEachWordIsAnExercise)
{
    const std::string words = "tappora-course 1\nid w\nname W\ninput text\nstage a s d e\n"
                              "stage space\nwords\nsad\nadd\nsea\nsee\ndead\nseed\nease\n"
                              "aside\nsaddest\nassess\ndesks\nseeds\ndeeds\nsades\nadds\n";
    const std::string pseudo = "tappora-course 1\nid p\nname P\ninput text\nstage r\n"
                               "stage space\nwords\nsad\nred\n";
    for (const std::string &bytes : {words, pseudo}) {
        Course c(bytes.data(), bytes.size());
        ASSERT_NE(c.c, nullptr);
        tc_problemset *set = nullptr;
        ASSERT_EQ(tc_course_lesson(c.c, 11, &set), TC_OK);
        EXPECT_GT(set->count, 5u);
        size_t letters = 0;
        for (size_t i = 0; i < set->count; ++i) {
            const std::string text = set->items[i].text;
            EXPECT_EQ(text.find(' '), std::string::npos) << text;
            EXPECT_EQ(text.find_first_not_of(bytes == words ? "asde" : "r"), std::string::npos)
                << text;
            letters += text.size();
        }
        EXPECT_GE(letters, 80u) << "a lesson of the usual length";
        tc_course_lesson_free(set);
    }
}

/* The first stage of 日本語（ローマ字） (the five vowels) has real words: its
 * lessons hold words of the course file, no pseudo-words. */
TEST(CourseLesson, TheFirstRomajiStageIsOfRealWords)
{
    std::ifstream in(kCourses + "ja-romaji.course");
    std::set<std::string> listed;
    for (std::string line; std::getline(in, line);)
        listed.insert(line.substr(0, line.find('\t')));
    Course ja(kCourses + "ja-romaji.course");
    for (uint64_t seed = 0; seed < 5; ++seed) {
        tc_problemset *set = nullptr;
        ASSERT_EQ(tc_course_lesson(ja.c, seed, &set), TC_OK);
        ASSERT_GE(set->count, 2u) << "single kana and words";
        for (size_t i = 0; i < set->count; ++i)
            for (const std::string &w : split(set->items[i].text))
                EXPECT_TRUE(listed.count(w)) << w << " is not a word of the course";
        tc_course_lesson_free(set);
    }
}

/* A Japanese lesson goes single kana, words in kana, words with kanji,
 * then phrases with kanji (the list after "phrases"), each only of what
 * the keys in can type; "phrases" is an ordinary word of a text course. */
TEST(CourseLesson, JapanesePhrasesComeLastAndOnlyWhenTypeable)
{
    const char kRomaji[] = "tappora-course 1\n"
                           "id p\nname P\ninput romaji\n"
                           "stage a i u e o space\nstage k\nstage t\n"
                           "words\n"
                           "あ\nい\nか\nき\nあい\nいえ\nうえ\nあお\nかお\nいか\nあき\nえき\n"
                           "こい\nきく\nあかい\n赤\tあか\n池\tいけ\n声\tこえ\n"
                           "phrases\n"
                           "赤い顔\tあかいかお\n大きい駅\tおおきいえき\n歌を聞く\tうたをきく\n";
    Course ja(kRomaji, sizeof kRomaji - 1);
    TempDir dir;
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, dir.file("h.sqlite3").c_str()), TC_OK);
    ASSERT_EQ(tc_course_add_next_key(ja.c, h, 1700000000), TC_OK); /* k */
    const std::set<std::string> phrases = {"赤い顔", "大きい駅"};
    for (uint64_t seed = 0; seed < 10; ++seed) {
        tc_problemset *set = nullptr;
        ASSERT_EQ(tc_course_lesson(ja.c, seed, &set), TC_OK);
        ASSERT_EQ(set->count, 4u) << seed;
        for (const std::string &w : split(set->items[0].text))
            EXPECT_EQ(cps_of(w).size(), 1u) << w;
        for (const std::string &w : split(set->items[3].text))
            EXPECT_TRUE(phrases.count(w)) << w << ": a phrase the keys in can type";
        ASSERT_NE(set->items[3].note, nullptr);
        EXPECT_NE(std::string(set->items[3].note).find("か"), std::string::npos)
            << "typed through its reading";
        tc_course_lesson_free(set);
    }
    tc_history_close(h);

    const char kText[] = "tappora-course 1\nid t\nname T\ninput text\n"
                         "stage p h r a s e\nwords\nphrases\nshape\n";
    Course en(kText, sizeof kText - 1);
    EXPECT_EQ(tc_course_word_count(en.c), 2u);
}

/* The English course's punctuation keys come in after the letters, each
 * with real words that hold it ("fish," "really?" "(someone)"): while one
 * is the focus, at least 60 % of a lesson's words hold it and every word is
 * of the list. ( and ) come in together (the newer, ), is the focus). */
TEST(CourseLesson, EnglishPunctuationComesWithWordsThatHoldIt)
{
    std::ifstream in(kCourses + "en.course");
    std::set<std::string> listed;
    for (std::string line; std::getline(in, line);)
        listed.insert(line);
    Course en(kCourses + "en.course");
    TempDir dir;
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, dir.file("h.sqlite3").c_str()), TC_OK);
    std::string seen;
    while (tc_course_add_next_key(en.c, h, 1700000000) == TC_OK) {
        const uint32_t focus = tc_course_focus(en.c, nullptr);
        if (focus >= 'a' && focus <= 'z')
            continue;
        if (focus >= '0' && focus <= '9')
            break;
        seen += char(focus);
        tc_problemset *set = nullptr;
        ASSERT_EQ(tc_course_lesson(en.c, focus, &set), TC_OK);
        size_t words = 0, holding = 0;
        for (size_t i = 0; i < set->count; ++i)
            for (const std::string &w : split(set->items[i].text)) {
                words++;
                holding += w.find(char(focus)) != std::string::npos ? 1 : 0;
                EXPECT_TRUE(listed.count(w)) << w << " is not a word of the course";
            }
        EXPECT_GE(holding * 100, words * 60) << "focus " << char(focus);
        tc_course_lesson_free(set);
    }
    EXPECT_EQ(seen, ".,'-?!;:\")") << "punctuation after the letters, before the digits";
    const auto keys = keys_of(en.c);
    ASSERT_NE(find_key(keys, ')'), nullptr);
    EXPECT_EQ(find_key(keys, ')')->stage, find_key(keys, '(')->stage);
    tc_history_close(h);
}

/* ---- the simulated learner ---------------------------------------------- */

/* Fast and accurate on every key: keys come in one stage at a time, none ever
 * goes out, until the whole course is in and learned; every word of every
 * lesson can be typed with only the keys that were in, and a Japanese
 * course's phrases come once their keys are in. Returns
 * the number of lessons. */
size_t complete_course(const char *file)
{
    Lessons run(kCourses + file);
    const bool romaji = tc_course_input(run.course()) == TC_COURSE_ROMAJI;
    const bool kana_keys = tc_course_input(run.course()) == TC_COURSE_KANA;
    const size_t total = tc_course_key_count(run.course());
    Learner fast;
    /* the stages in: one more than the newest stage of a key in */
    const auto stages_in = [&run] {
        uint32_t newest = 0;
        for (const tc_course_key &k : keys_of(run.course()))
            newest = k.state != TC_COURSE_NOT_YET ? std::max(newest, k.stage) : newest;
        return newest + 1;
    };
    /* the readings of a Japanese course's phrases (after its line
     * "phrases", an ordinary word in English) */
    std::set<std::string> phrases;
    std::ifstream listed(kCourses + file);
    for (std::string line, after; (romaji || kana_keys) && std::getline(listed, line);) {
        if (after == "phrases")
            phrases.insert(line.substr(line.find('\t') + 1));
        else if (line == "phrases")
            after = line;
    }
    size_t lessons = 0, last_stages = stages_in(), phrases_typed = 0;
    std::set<uint32_t> was_in = run.keys_in();
    while (!run.complete() && lessons < 400 && !testing::Test::HasFailure()) {
        const std::set<uint32_t> in = run.keys_in();
        std::vector<std::string> words;
        run.lesson(fast, &words);
        lessons++;
        for (const std::string &w : words) {
            phrases_typed += phrases.count(w);
            if (!romaji && !kana_keys) {
                for (const uint32_t cp : cps_of(w))
                    EXPECT_TRUE(in.count(cp))
                        << file << ": " << w << " with " << in.size() << " keys";
            }
            if (romaji) {
                EXPECT_TRUE(romaji_typeable_with(w, in))
                    << file << ": " << w << " with " << in.size() << " keys";
            }
            if (kana_keys) {
                /* every key cap of the word is in */
                const std::vector<uint32_t> kana = cps_of(w);
                tc_kana *k = nullptr;
                EXPECT_EQ(tc_kana_new(kana.data(), kana.size(), &k), TC_OK) << w;
                size_t n = 0;
                const uint32_t *caps = tc_kana_caps(k, &n);
                for (size_t i = 0; i < n; ++i)
                    EXPECT_TRUE(in.count(caps[i]))
                        << file << ": " << w << " with " << in.size() << " keys";
                tc_kana_free(k);
            }
        }
        const std::set<uint32_t> now = run.keys_in();
        EXPECT_TRUE(std::includes(now.begin(), now.end(), was_in.begin(), was_in.end()))
            << file << ": a key went out after lesson " << lessons;
        EXPECT_LE(stages_in(), last_stages + 1) << file << ": two stages at once";
        last_stages = stages_in();
        was_in = now;
    }
    EXPECT_TRUE(run.complete()) << file << " after " << lessons << " lessons";
    if (romaji || kana_keys) {
        EXPECT_GT(phrases_typed, 20u) << file << ": phrases come once their keys are in";
    }
    EXPECT_EQ(run.stage().keys_in, total);
    /* complete: 200 ms a key is 300 characters a minute, so the speed
     * target is the first step of 25 the learner has not met, 325, and
     * stays there while the learner does not get faster */
    EXPECT_EQ(tc_course_target_cpm(run.course()), 325.0) << file;
    for (int i = 0; i < 3; ++i)
        run.lesson(fast);
    EXPECT_EQ(tc_course_target_cpm(run.course()), 325.0) << file;
    EXPECT_EQ(run.stage().keys_in, total) << "every key stays in";
    for (const tc_course_key &k : keys_of(run.course()))
        EXPECT_EQ(k.state, TC_COURSE_LEARNING) << file << ": 200 ms is slower than 185 ms";
    std::printf("[learner] %s: all %zu keys in and learned after %zu lessons (%zu phrases)\n", file,
                total, lessons, phrases_typed);
    return lessons;
}

TEST(CourseLearner, FastAndAccurateCompletesTheEnglishCourse)
{
    complete_course("en.course");
}

TEST(CourseLearner, FastAndAccurateCompletesTheRomajiCourse)
{
    complete_course("ja-romaji.course");
}

TEST(CourseLearner, FastAndAccurateCompletesTheKanaCourse)
{
    complete_course("ja-kana.course");
}

/* Every key learned: the focus is the slowest pair, and the speed target
 * rises no further than that pair's speed. */
TEST(CourseLearner, CompleteCourseFocusesOnTheSlowestPair)
{
    const std::string small = kSmall;
    TempDir dir;
    histtest::write_bytes(dir.file("small.course"), small);
    Lessons tiny(dir.file("small.course"));
    Learner who;
    who.slow_pair[{'r', 'e'}] = 320; /* most e follow other keys: e stays fast */
    for (int i = 0; i < 40 && tiny.stage().pair == 0; ++i)
        tiny.lesson(who);
    const Stage end = tiny.stage();
    EXPECT_EQ(end.keys_in, 6u);
    EXPECT_EQ(end.focus, uint32_t('r'));
    EXPECT_EQ(end.pair, uint32_t('e'));
    EXPECT_EQ(tc_course_target_cpm(tiny.course()), 200.0) << "300 ms a key: re at 320 is slower";
    EXPECT_EQ(tc_course_focus_pair_ms(tiny.course()), 320.0);
    /* its lessons are written for the pair */
    tc_problemset *set = nullptr;
    ASSERT_EQ(tc_course_lesson(tiny.course(), 5, &set), TC_OK);
    size_t words = 0, with_pair = 0;
    for (size_t i = 0; i < set->count; ++i)
        for (const std::string &w : split(set->items[i].text)) {
            words++;
            with_pair += w.find("re") != std::string::npos ? 1 : 0;
        }
    EXPECT_GE(with_pair * 100, words * 60);
    tc_course_lesson_free(set);
}

/* Fast but missing one try in 20 of e: e stays learning and is the focus,
 * so no other key comes in. */
TEST(CourseLearner, FastButInaccurateKeyStaysLearningAndIsTheFocus)
{
    Lessons run(kCourses + "en.course");
    Learner who;
    who.miss_every['e'] = 20;
    for (int i = 0; i < 30; ++i)
        run.lesson(who);
    const auto keys = keys_of(run.course());
    const tc_course_key *e = find_key(keys, 'e');
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->state, TC_COURSE_LEARNING);
    EXPECT_GE(e->tries, TC_COURSE_WINDOW);
    EXPECT_GT(e->misses, 0);
    EXPECT_LE(e->median_ms, 343) << "fast enough: only its accuracy holds it";
    EXPECT_EQ(run.stage().focus, uint32_t('e'));
    EXPECT_EQ(run.stage().keys_in, 8u) << "the first stage and e, nothing after";
}

/* The targets are settings: at a stored accuracy target of 90 % the same
 * learner's e (95 %) is learned, and the next key comes in. */
TEST(CourseLearner, StoredTargetsAreTheOnesJudgedAgainst)
{
    Lessons run(kCourses + "en.course");
    ASSERT_EQ(tc_history_set_setting(run.history(), TC_SETTING_COURSE_TARGET_ACCURACY, "90"),
              TC_OK);
    ASSERT_EQ(tc_history_set_setting(run.history(), TC_SETTING_COURSE_TARGET_CPM, "not a number"),
              TC_OK);
    Learner who;
    who.miss_every['e'] = 20;
    for (int i = 0; i < 12 && run.stage().keys_in < 9; ++i)
        run.lesson(who);
    EXPECT_EQ(tc_course_target_accuracy(run.course()), 90.0);
    EXPECT_EQ(tc_course_target_cpm(run.course()), 175.0) << "a damaged setting is ignored";
    EXPECT_EQ(find_key(keys_of(run.course()), 'e')->state, TC_COURSE_LEARNED);
    EXPECT_EQ(run.stage().keys_in, 9u);
}

/* The targets the learner stores: each checked against its range (a value
 * that is not a number is out), stored all four or none, and read back
 * with a damaged or out-of-range stored value replaced by its default. */
TEST(CourseTargets, CheckedStoredAndReadBack)
{
    const tc_course_targets def = tc_course_default_targets();
    EXPECT_EQ(def.cpm, 175.0);
    EXPECT_EQ(def.accuracy, 97.0);
    EXPECT_EQ(def.step_cpm, 25.0);
    EXPECT_EQ(def.lesson_chars, 100u);
    const struct {
        tc_course_targets t;
        int bad;
    } cases[] = {
        {{10, 50, 0, 20}, TC_COURSE_TARGETS_OK},
        {{2000, 100, 500, 2000}, TC_COURSE_TARGETS_OK},
        {{9.9, 97, 25, 100}, TC_COURSE_TARGET_BAD_CPM},
        {{2000.5, 97, 25, 100}, TC_COURSE_TARGET_BAD_CPM},
        {{NAN, 97, 25, 100}, TC_COURSE_TARGET_BAD_CPM},
        {{175, 49.9, 25, 100}, TC_COURSE_TARGET_BAD_ACCURACY},
        {{175, 100.1, 25, 100}, TC_COURSE_TARGET_BAD_ACCURACY},
        {{175, NAN, 25, 100}, TC_COURSE_TARGET_BAD_ACCURACY},
        {{175, 97, -1, 100}, TC_COURSE_TARGET_BAD_STEP},
        {{175, 97, 501, 100}, TC_COURSE_TARGET_BAD_STEP},
        {{175, 97, 25, 19}, TC_COURSE_TARGET_BAD_LENGTH},
        {{175, 97, 25, 2001}, TC_COURSE_TARGET_BAD_LENGTH},
        {{5, 20, -3, 0}, TC_COURSE_TARGET_BAD_CPM}, /* the first one out */
    };
    for (const auto &k : cases)
        EXPECT_EQ(tc_course_targets_check(&k.t), k.bad)
            << k.t.cpm << " " << k.t.accuracy << " " << k.t.step_cpm << " " << k.t.lesson_chars;

    TempDir dir;
    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, dir.file("h.sqlite3").c_str()), TC_OK);
    tc_course_targets got{};
    ASSERT_EQ(tc_course_stored_targets(h, &got), TC_OK);
    EXPECT_EQ(got.cpm, def.cpm) << "nothing stored: the defaults";
    const tc_course_targets mine{212.5, 95.5, 10, 160};
    ASSERT_EQ(tc_course_store_targets(h, &mine), TC_OK);
    const tc_course_targets bad{300, 101, 10, 160};
    EXPECT_EQ(tc_course_store_targets(h, &bad), TC_ERR_ARGUMENT);
    ASSERT_EQ(tc_course_stored_targets(h, &got), TC_OK);
    EXPECT_EQ(got.cpm, 212.5) << "a refused set stores none of its targets";
    EXPECT_EQ(got.accuracy, 95.5);
    EXPECT_EQ(got.step_cpm, 10.0);
    EXPECT_EQ(got.lesson_chars, 160u);

    ASSERT_EQ(tc_history_set_setting(h, TC_SETTING_COURSE_TARGET_CPM, "fast"), TC_OK);
    ASSERT_EQ(tc_history_set_setting(h, TC_SETTING_COURSE_LESSON_CHARS, "150.5"), TC_OK);
    ASSERT_EQ(tc_history_set_setting(h, TC_SETTING_COURSE_STEP_CPM, "900"), TC_OK);
    ASSERT_EQ(tc_course_stored_targets(h, &got), TC_OK);
    EXPECT_EQ(got.cpm, def.cpm);
    EXPECT_EQ(got.accuracy, 95.5) << "the valid ones stay";
    EXPECT_EQ(got.step_cpm, def.step_cpm);
    EXPECT_EQ(got.lesson_chars, def.lesson_chars);

    /* a course's update judges against what is stored */
    Course small(kSmall, sizeof kSmall - 1);
    ASSERT_EQ(tc_course_store_targets(h, &mine), TC_OK);
    ASSERT_EQ(tc_course_update(small.c, h, 1700000000), TC_OK);
    EXPECT_EQ(tc_course_target_cpm(small.c), 212.5);
    EXPECT_EQ(tc_course_target_accuracy(small.c), 95.5);
    EXPECT_EQ(tc_course_store_targets(nullptr, &mine), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_course_stored_targets(h, nullptr), TC_ERR_ARGUMENT);
    tc_history_close(h);
}

/* Slow on one key: it is the focus and at least 60 % of the words of its
 * lessons hold it. */
TEST(CourseLearner, SlowKeyIsTheFocusOfMostWords)
{
    Lessons run(kCourses + "en.course");
    Learner who;
    who.slow['d'] = 450;
    for (int i = 0; i < 4; ++i)
        run.lesson(who);
    EXPECT_EQ(run.stage().focus, uint32_t('d'));
    const auto keys = keys_of(run.course());
    EXPECT_EQ(find_key(keys, 'd')->state, TC_COURSE_LEARNING);
    EXPECT_GT(find_key(keys, 'd')->median_ms, 343);
    for (uint64_t seed = 0; seed < 20; ++seed) {
        tc_problemset *set = nullptr;
        ASSERT_EQ(tc_course_lesson(run.course(), seed, &set), TC_OK);
        size_t words = 0, with_d = 0;
        for (size_t i = 0; i < set->count; ++i)
            for (const std::string &w : split(set->items[i].text)) {
                words++;
                with_d += w.find('d') != std::string::npos ? 1 : 0;
            }
        EXPECT_GE(with_d * 100, words * 60) << seed << ": " << with_d << " of " << words;
        tc_course_lesson_free(set);
    }
}

/* A learned key that turns slow goes back to learning and is the focus,
 * and it never goes out: the keys in stay in. */
TEST(CourseLearner, AKeyThatSlipsGoesBackToLearningNotOut)
{
    Lessons run(kCourses + "en.course");
    Learner fast;
    while (run.stage().keys_in < 10)
        run.lesson(fast);
    const size_t in = run.stage().keys_in;
    ASSERT_EQ(find_key(keys_of(run.course()), 's')->state, TC_COURSE_LEARNED);
    Learner slipping;
    slipping.slow['s'] = 600;
    // The lesson that ends with s still learned may let the next key in.
    for (int i = 0; i < 6 && find_key(keys_of(run.course()), 's')->state != TC_COURSE_LEARNING; ++i)
        run.lesson(slipping);
    EXPECT_EQ(find_key(keys_of(run.course()), 's')->state, TC_COURSE_LEARNING);
    const size_t inOnceSlipped = run.stage().keys_in;
    EXPECT_GE(inOnceSlipped, in) << "no key out";
    for (int i = 0; i < 3; ++i)
        run.lesson(slipping);
    EXPECT_EQ(find_key(keys_of(run.course()), 's')->state, TC_COURSE_LEARNING);
    EXPECT_EQ(run.stage().focus, uint32_t('s'));
    EXPECT_EQ(run.stage().keys_in, inOnceSlipped) << "no key out, none in while s is learning";
}

/* A key in stays in for a fresh course object too, even when the newest
 * lessons (all a full window needs) hold none of the later keys. */
TEST(CourseLearner, KeysInStayInWhenTheNewestLessonsHoldNoneOfThem)
{
    Lessons run(kCourses + "en.course");
    Learner fast;
    while (run.stage().keys_in < 10)
        run.lesson(fast);
    for (int i = 0; i < 8; ++i)
        run.lesson(fast, nullptr,
                   "jaf jal jas jad jaffa\nsad lad fad dad all fall\nsass lass salsa\n");
    Course fresh(kCourses + "en.course");
    ASSERT_EQ(tc_course_update(fresh.c, run.history(), run.now()), TC_OK);
    EXPECT_EQ(tc_course_keys_in(fresh.c), 10u);
    EXPECT_EQ(run.stage().keys_in, 10u);
}

TEST(CourseLearner, AddTheNextKeyBringsOneInAndIsKept)
{
    Lessons run(kCourses + "ja-romaji.course");
    EXPECT_EQ(run.stage().keys_in, 6u);
    ASSERT_EQ(tc_course_add_next_key(run.course(), run.history(), run.now()), TC_OK);
    EXPECT_EQ(run.stage().keys_in, 7u);
    EXPECT_EQ(run.stage().focus, uint32_t('k')) << "nothing typed with k yet";
    /* a fresh course reads the same from the history */
    Course again(kCourses + "ja-romaji.course");
    ASSERT_EQ(tc_course_update(again.c, run.history(), run.now()), TC_OK);
    EXPECT_EQ(tc_course_keys_in(again.c), 7u);
}

/* The states of a fresh course object over the history. */
std::vector<tc_course_key> states_of(const char *file, tc_history *h, int64_t now)
{
    Course fresh(kCourses + file);
    EXPECT_EQ(tc_course_update(fresh.c, h, now), TC_OK);
    return keys_of(fresh.c);
}

std::string states_text(const std::vector<tc_course_key> &keys)
{
    std::string out;
    for (const tc_course_key &k : keys)
        if (k.state != TC_COURSE_NOT_YET)
            out += std::string(1, char(k.key)) + ":" + std::to_string(k.state) + "/" +
                   std::to_string(k.tries) + "/" + std::to_string(k.misses) + "/" +
                   std::to_string(k.median_ms) + " ";
    return out;
}

int64_t count_of(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &q, nullptr), SQLITE_OK) << sql;
    const int64_t n = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
    sqlite3_finalize(q);
    return n;
}

/* Every state comes from the history alone: the kept first tries give what
 * the events give, and a kept row that is not its session's is not used;
 * lessons taken out of the history take their keys and kept tries with
 * them, and lessons typed again bring the keys back; "Add the Next Key"
 * stands only while the session it was asked after is in the history. */
/* The first tries a course update reads without any event: kept with each
 * lesson as it is saved (the bytes the update would work out), given to
 * every lesson of a history from before lesson_tries when it is opened,
 * and, in a file that cannot be written, held by the course between
 * updates; each way gives the states the events give. */
TEST(CourseLearner, FirstTriesAreKeptAtSaveAtOpenOrHeld)
{
    Lessons run(kCourses + "en.course");
    sqlite3 *db = tc_history_db(run.history());
    Learner who;
    who.miss_every['s'] = 40;
    while (run.stage().keys_in < 8)
        run.lesson(who);
    const std::string at_eight = states_text(keys_of(run.course()));
    const int64_t lessons = count_of(db, "SELECT count(*) FROM sessions");
    const auto newest_tries = [db] {
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT hex(keys) || hex(tries) FROM lesson_tries"
                           " WHERE session_id = (SELECT max(id) FROM sessions);",
                           -1, &q, nullptr);
        std::string hex = sqlite3_step(q) == SQLITE_ROW
                              ? reinterpret_cast<const char *>(sqlite3_column_text(q, 0))
                              : "";
        sqlite3_finalize(q);
        return hex;
    };
    const std::string saved = newest_tries(); /* no update since it was saved */
    ASSERT_FALSE(saved.empty()) << "kept as it was saved";
    ASSERT_EQ(sqlite3_exec(db,
                           "DELETE FROM lesson_tries WHERE session_id = (SELECT max(id)"
                           " FROM sessions);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(tc_course_update(run.course(), run.history(), run.now()), TC_OK);
    EXPECT_EQ(newest_tries(), saved) << "the update works out the same bytes";

    /* a history from before the table: opened, every lesson gets its row */
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE lesson_tries;", nullptr, nullptr, nullptr), SQLITE_OK);
    tc_history *other = nullptr;
    ASSERT_EQ(tc_history_open(&other, run.path().c_str()), TC_OK);
    EXPECT_EQ(count_of(db, "SELECT count(*) FROM lesson_tries"), lessons);
    EXPECT_EQ(states_text(states_of("en.course", other, run.now())), at_eight);

    /* a file that cannot be written, without the table: the course works
     * the tries out once and holds them; sessions added or taken out later
     * are followed */
    sqlite3 *ro = tc_history_db(other);
    ASSERT_EQ(sqlite3_exec(ro, "PRAGMA query_only = ON;", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE lesson_tries;", nullptr, nullptr, nullptr), SQLITE_OK);
    Course held(kCourses + "en.course");
    ASSERT_EQ(tc_course_update(held.c, other, run.now()), TC_OK);
    EXPECT_EQ(states_text(keys_of(held.c)), at_eight);
    EXPECT_EQ(count_of(ro, "SELECT count(*) FROM sqlite_master WHERE name = 'lesson_tries'"), 0);
    while (run.stage().keys_in < 10)
        run.lesson(who);
    const std::string at_ten = states_text(keys_of(run.course()));
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE lesson_tries;", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(tc_course_update(held.c, other, run.now()), TC_OK);
    EXPECT_EQ(states_text(keys_of(held.c)), at_ten) << "the new lessons read, the old held";
    const std::string cut = "DELETE FROM sessions WHERE id > " + std::to_string(lessons);
    ASSERT_EQ(sqlite3_exec(db, cut.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(tc_course_update(held.c, other, run.now()), TC_OK);
    EXPECT_EQ(states_text(keys_of(held.c)), at_eight) << "held tries go with their sessions";
    tc_history_close(other);
}

TEST(CourseLearner, TheStatesFollowTheHistoryAlone)
{
    Lessons run(kCourses + "en.course");
    sqlite3 *db = tc_history_db(run.history());
    Learner who;
    who.miss_every['s'] = 40; /* so that windows differ from lesson to lesson */
    while (run.stage().keys_in < 8)
        run.lesson(who);
    const int64_t cut = count_of(db, "SELECT max(id) FROM sessions");
    const std::string at_cut = states_text(keys_of(run.course()));
    while (run.stage().keys_in < 10)
        run.lesson(who);
    const std::string at_ten = states_text(keys_of(run.course()));
    EXPECT_EQ(states_text(states_of("en.course", run.history(), run.now())), at_ten)
        << "a fresh course reads the same";
    EXPECT_EQ(count_of(db, "SELECT count(*) FROM lesson_tries"),
              count_of(db, "SELECT count(*) FROM sessions"))
        << "every lesson's first tries kept";

    /* kept rows that are not their session's are worked out again */
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE lesson_tries SET started_at = 'another',"
                           " tries = zeroblob(70), keys = x'71000000'"
                           " WHERE session_id % 2 = 0;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(states_text(states_of("en.course", run.history(), run.now())), at_ten);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM lesson_tries;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(states_text(states_of("en.course", run.history(), run.now())), at_ten)
        << "the events give what the kept tries gave";

    /* the lessons after `cut` taken out: the states as they were then */
    const std::string cut_sql = "DELETE FROM sessions WHERE id > " + std::to_string(cut);
    ASSERT_EQ(sqlite3_exec(db, cut_sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(states_text(states_of("en.course", run.history(), run.now())), at_cut);
    EXPECT_EQ(count_of(db, "SELECT count(*) FROM lesson_tries"), cut)
        << "the kept tries went with their sessions";
    /* typed again, the keys come back */
    ASSERT_EQ(tc_course_update(run.course(), run.history(), run.now()), TC_OK);
    EXPECT_EQ(run.stage().keys_in, 8u);
    for (int i = 0; i < 20 && run.stage().keys_in < 10; ++i)
        run.lesson(who);
    EXPECT_EQ(run.stage().keys_in, 10u);

    /* asked for, then the session it was asked after taken out */
    ASSERT_EQ(tc_course_add_next_key(run.course(), run.history(), run.now()), TC_OK);
    EXPECT_EQ(run.stage().keys_in, 11u);
    {
        Course again(kCourses + "en.course");
        ASSERT_EQ(tc_course_update(again.c, run.history(), run.now()), TC_OK);
        EXPECT_EQ(tc_course_keys_in(again.c), 11u) << "the request is in the history";
    }
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM sessions WHERE id = (SELECT max(id) FROM sessions);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::vector<tc_course_key> without_anchor =
        states_of("en.course", run.history(), run.now());
    EXPECT_LT(std::count_if(without_anchor.begin(), without_anchor.end(),
                            [](const tc_course_key &k) { return k.state != TC_COURSE_NOT_YET; }),
              11)
        << "the request went with its session";
    ASSERT_EQ(tc_history_set_setting(run.history(), TC_SETTING_COURSE_STAGES "en", ""), TC_OK);
    EXPECT_EQ(states_text(states_of("en.course", run.history(), run.now())),
              states_text(without_anchor))
        << "as if it had never been asked for";
}

/* ---- allocation failures -------------------------------------------------- */

class CourseOutOfMemory : public ::testing::Test
{
  protected:
    void TearDown() override { tc::mem_fail_after(0); }
};

TEST_F(CourseOutOfMemory, OpenLessonAndUpdateFailCleanly)
{
    int failures = 0;
    for (long n = 1; n < 400; n++) {
        tc_course *c = reinterpret_cast<tc_course *>(1);
        tc::mem_fail_after(n);
        const int st = tc_course_open_buffer(kSmall, sizeof kSmall - 1, &c);
        tc::mem_fail_after(0);
        if (st == TC_OK) {
            tc_course_free(c);
            break;
        }
        EXPECT_EQ(st, TC_ERR_MEMORY) << n;
        EXPECT_EQ(c, nullptr) << n;
        failures++;
    }
    EXPECT_GT(failures, 3);

    Lessons run(kCourses + "en.course");
    run.lesson(Learner{});
    run.lesson(Learner{});
    const auto before = keys_of(run.course());
    bool updated = false, lesson_made = false;
    for (long n = 1; n < 200 && !(updated && lesson_made); n++) {
        tc::mem_fail_after(n);
        const int st = tc_course_update(run.course(), run.history(), run.now());
        tc::mem_fail_after(0);
        if (st == TC_OK) {
            updated = true;
        } else {
            EXPECT_EQ(st, TC_ERR_MEMORY) << n;
            const auto after = keys_of(run.course());
            for (size_t i = 0; i < after.size(); ++i)
                EXPECT_EQ(after[i].state, before[i].state) << n;
        }
        tc_problemset *set = reinterpret_cast<tc_problemset *>(1);
        tc::mem_fail_after(n);
        const int ls = tc_course_lesson(run.course(), 3, &set);
        tc::mem_fail_after(0);
        if (ls == TC_OK) {
            lesson_made = true;
            tc_course_lesson_free(set);
        } else {
            EXPECT_EQ(ls, TC_ERR_MEMORY) << n;
            EXPECT_EQ(set, nullptr) << n;
        }
    }
    EXPECT_TRUE(updated && lesson_made);
}

} // namespace
