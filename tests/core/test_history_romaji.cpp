// Romaji sessions in the history: each exercise is stored as written under
// its own id, with the reading its guide came from and the spelling the
// learner took; the events keep the letters. Older files gain the columns
// for it, and their rows keep their meaning.
#include "tc_weak_internal.h"
#include "test_history_util.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

using namespace histtest;

const std::string kSocks = "靴下";
const std::string kReading = "くつした";

std::string hex_id(const std::string &text)
{
    char hex[17];
    tc_problem_id_hex(tc_problem_id(text.data(), text.size()), hex);
    return hex;
}

/* A romaji session of stop-on-error mode: each exercise 靴下 typed through
 * its reading with the real matcher, named as written. */
class RomajiTyping
{
  public:
    RomajiTyping() : s_(tc_session_new(TC_JUDGE_STRICT)) {}
    ~RomajiTyping()
    {
        tc_romaji_free(m_);
        tc_session_free(s_);
    }
    RomajiTyping(const RomajiTyping &) = delete;
    RomajiTyping &operator=(const RomajiTyping &) = delete;

    RomajiTyping &socks() { return exercise(kSocks, kReading); }
    /* Exercise `text` typed through `reading`; named as written unless
     * `older` (then stored as its guide, as older programs did). */
    RomajiTyping &exercise(const std::string &text, const std::string &reading, bool older = false)
    {
        tc_romaji_free(m_);
        m_ = nullptr;
        const std::vector<uint32_t> kana = cps_of(reading);
        EXPECT_EQ(tc_romaji_new(kana.data(), kana.size(), TC_ROMAJI_HEPBURN, &m_), TC_OK);
        EXPECT_EQ(tc_romaji_session_start(m_, s_), TC_OK);
        if (!older) {
            EXPECT_EQ(tc_session_set_problem_written(s_, tc_problem_id(text.data(), text.size()),
                                                     text.c_str(), reading.c_str()),
                      TC_OK);
        }
        return *this;
    }
    RomajiTyping &keys(const std::string &keys)
    {
        for (char k : keys)
            EXPECT_EQ(tc_romaji_session_input(m_, s_, uint32_t(k), now_ += 200), TC_OK) << k;
        return *this;
    }
    const tc_session *get()
    {
        tc_session_finish(s_, now_ + 200);
        return s_;
    }

  private:
    tc_session *s_;
    tc_romaji *m_ = nullptr;
    uint64_t now_ = 1000;
};

} // namespace

/* 靴下 typed as kutusita (the first guide is kutsushita) with one miss, a
 * against the t of "ta", then shown again and left after "kut". */
TEST_F(HistoryTest, ARomajiSessionStoresTheExerciseAsWrittenAndTheSpellingTaken)
{
    RomajiTyping t;
    t.socks().keys("kutusi").keys("a").keys("ta").socks().keys("kut");
    Info romaji;
    romaji.input_method = TC_INPUT_METHOD_ROMAJI;
    tc_save_info info = romaji.get();
    int64_t id = 0;
    ASSERT_EQ(tc_history_save(h, &info, t.get(), &id), TC_OK);

    Raw raw(path);
    const std::string socks = hex_id(kSocks);
    EXPECT_EQ(raw.rows("SELECT seq, problem_id, text, reading, typed FROM session_problems "
                       "ORDER BY seq;"),
              (std::vector<std::string>{"0|" + socks + "|靴下|くつした|kutusita",
                                        "1|" + socks + "|靴下|くつした|kutsushita"}));
    // The events index the spelling: the miss is the t of "ta".
    EXPECT_EQ(raw.one("SELECT pos, expected, actual FROM events WHERE correct = 0;"), "6|116|97");

    // The weak kana read the stored reading: the miss is one on た, the
    // kana the t of "ta" spells.
    {
        tc_weak_report report{};
        tc_weak_kana_report kana{};
        ASSERT_EQ(tc_weak_analyze_kana(h, nullptr, TC_INPUT_METHOD_ROMAJI, 0, 0, &report, &kana),
                  TC_OK);
        const tc_weak_kana *ta = tc_weak_find_kana(&kana, U'た', 0);
        ASSERT_NE(ta, nullptr);
        EXPECT_EQ(ta->misses, 1);
        EXPECT_EQ(kana.misses, 1);
        tc_weak_kana_report_free(&kana);
        tc_weak_report_free(&report);
    }

    // An input-method session of the same exercise, committed as written.
    Typing ime;
    ime.problem(kSocks).type(kSocks, 500).finish(1000);
    save(h, ime);

    // Both inputs name the exercise as written, under the same id; the
    // romaji miss is classed by its neighbours in the spelling (a skipped
    // t: the a after it was typed).
    for (const char *input : {TC_INPUT_METHOD_ROMAJI, TC_INPUT_METHOD_OWN}) {
        SCOPED_TRACE(input);
        tc_weak_report report{};
        ASSERT_EQ(tc_weak_analyze_input(h, nullptr, input, 0, 0, &report), TC_OK);
        ASSERT_EQ(report.problem_count, 1u);
        EXPECT_STREQ(report.problems[0].text, "靴下");
        EXPECT_EQ(report.problems[0].id, tc_problem_id(kSocks.data(), kSocks.size()));
        if (std::string(input) == TC_INPUT_METHOD_ROMAJI) {
            EXPECT_EQ(report.problems[0].shown, 2);
            EXPECT_EQ(report.error_kinds[TC_MISS_SKIPPED], 1);
        }
        tc_weak_report_free(&report);
    }
}

/* A file of a build before the spelling columns, holding a romaji session
 * of that build (its first guide as the text): the analysis reads it with
 * the statement for such files; opening it adds the columns empty, the row
 * keeps its text, older programs' inserts still work and the version stays
 * 2. */
TEST(HistoryOpen, AFileWithoutTheSpellingColumnsGainsThemAndOlderRowsKeepTheirText)
{
    TempDir dir;
    const std::string path = dir.file("old.sqlite3");
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
        tc_history_close(h);
    }
    {
        Raw raw(path);
        ASSERT_EQ(
            raw.exec("ALTER TABLE session_problems DROP COLUMN typed;"
                     "ALTER TABLE session_problems DROP COLUMN reading;"
                     "INSERT INTO sessions VALUES(1, '2024-05-01T09:30:00Z', 'my:kana', "
                     "'0000000000000000', 'Kana', 'free', 'strict', 'romaji', 0, 2000, 2, "
                     "3, 2, 1, 0, 0, 'p', 'v');"
                     "INSERT INTO session_problems VALUES(1, 0, '" +
                     hex_id("kutsushita") +
                     "', 'kutsushita');"
                     "INSERT INTO events VALUES(1, 0, 0, 0, 0, 107, 107, 0, 1),"
                     " (1, 1, 300, 0, 1, 117, 105, 0, 0), (1, 2, 600, 0, 1, 117, 117, 0, 1);"),
            SQLITE_OK);
        EXPECT_EQ(tc::spelling_columns(raw.db()), 0);
        tc::WeakEvents rows(raw.db(), false);
        ASSERT_TRUE(rows.ok());
        ASSERT_TRUE(rows.bind("", "", nullptr, nullptr));
        ASSERT_EQ(rows.step(), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(rows.problem(), 1)),
                     "kutsushita");
    }

    tc_history *h = nullptr;
    ASSERT_EQ(tc_history_open(&h, path.c_str()), TC_OK);
    Raw raw(path);
    EXPECT_EQ(tc::spelling_columns(raw.db()), 1);
    EXPECT_EQ(raw.one("SELECT text, reading, typed FROM session_problems;"),
              "kutsushita|NULL|NULL");
    tc_weak_report report{};
    ASSERT_EQ(tc_weak_analyze_input(h, nullptr, TC_INPUT_METHOD_ROMAJI, 0, 0, &report), TC_OK);
    ASSERT_EQ(report.problem_count, 1u);
    EXPECT_STREQ(report.problems[0].text, "kutsushita");
    EXPECT_EQ(report.misses, 1);
    tc_weak_report_free(&report);
    tc_history_close(h);

    EXPECT_EQ(raw.exec("INSERT INTO session_problems(session_id, seq, problem_id, text) "
                       "VALUES(1, 1, '0000000000000000', 'x');"),
              SQLITE_OK);
    EXPECT_EQ(raw.one("SELECT value FROM meta WHERE key = 'schema_version';"), "2");
    EXPECT_EQ(raw.one("PRAGMA integrity_check;"), "ok");
}

/* An exercise practised by an older program (stored as its guide spelling,
 * under the guide's id) and again now (as written): the analysis sees two
 * exercises; named as written with the category's guides, the older
 * records join the exercise they spell, counts added, and one whose guide
 * is no longer in the category keeps its name. The stored rows stay. */
TEST_F(HistoryTest, OlderGuideRecordsAreNamedAsTheExerciseTheySpell)
{
    Info romaji;
    romaji.input_method = TC_INPUT_METHOD_ROMAJI;
    {
        RomajiTyping older;
        older.exercise(kSocks, kReading, true).keys("kutsushit").keys("o").keys("a");
        older.exercise("みずうみ", "みずうみ", true).keys("mizuumi");
        older.exercise("さかな", "さかな", true).keys("sakana");
        tc_save_info info = romaji.get();
        int64_t id = 0;
        ASSERT_EQ(tc_history_save(h, &info, older.get(), &id), TC_OK);
    }
    {
        RomajiTyping now;
        now.socks().keys("kutusita");
        tc_save_info info = romaji.get();
        int64_t id = 0;
        ASSERT_EQ(tc_history_save(h, &info, now.get(), &id), TC_OK);
    }

    const std::string file = kSocks + "\nみずうみ\nねこ\n";
    const std::string lines = kSocks + "\t" + kReading + "\n";
    tc_problemset set{}, guides{};
    tc_romaji_readings *readings = nullptr;
    ASSERT_EQ(tc_problemset_load_buffer(&set, file.data(), file.size()), TC_OK);
    ASSERT_EQ(tc_romaji_readings_load_buffer(lines.data(), lines.size(), &readings), TC_OK);
    ASSERT_EQ(tc_romaji_guide_set(&set, readings, TC_ROMAJI_HEPBURN, &guides), TC_OK);

    tc_weak_report report{};
    ASSERT_EQ(tc_weak_analyze_input(h, nullptr, TC_INPUT_METHOD_ROMAJI, 0, 0, &report), TC_OK);
    auto names = [&] {
        std::vector<std::string> out;
        for (uint64_t i = 0; i < report.problem_count; ++i) {
            const tc_weak_problem &p = report.problems[i];
            out.push_back(std::string(p.text) + "|" + hex_id(p.text) + "|" +
                          std::to_string(p.shown) + "|" + std::to_string(p.attempts) + "|" +
                          std::to_string(p.misses));
            EXPECT_EQ(p.id, tc_problem_id(p.text, std::strlen(p.text))) << p.text;
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "kutsushita|" + hex_id("kutsushita") + "|1|11|1",
                           "mizuumi|" + hex_id("mizuumi") + "|1|7|0",
                           "sakana|" + hex_id("sakana") + "|1|6|0",
                           kSocks + "|" + hex_id(kSocks) + "|1|8|0",
                       }));

    ASSERT_EQ(tc_weak_report_name_as_written(&report, &guides, &set), TC_OK);
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "sakana|" + hex_id("sakana") + "|1|6|0",
                           "みずうみ|" + hex_id("みずうみ") + "|1|7|0",
                           kSocks + "|" + hex_id(kSocks) + "|2|19|1",
                       }));
    // Still weakest first: the only exercise with enough tries leads.
    ASSERT_EQ(report.problem_count, 3u);
    EXPECT_STREQ(report.problems[0].text, kSocks.c_str());
    // Named again, nothing changes.
    ASSERT_EQ(tc_weak_report_name_as_written(&report, &guides, &set), TC_OK);
    EXPECT_EQ(report.problem_count, 3u);

    Raw raw(path);
    EXPECT_EQ(raw.one("SELECT group_concat(text, ',') FROM session_problems;"),
              "kutsushita,mizuumi,sakana," + kSocks);

    // Refused: a null argument, or guides that are not one per exercise.
    tc_problemset shorter = set;
    shorter.count = 1;
    EXPECT_EQ(tc_weak_report_name_as_written(nullptr, &guides, &set), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_weak_report_name_as_written(&report, nullptr, &set), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_weak_report_name_as_written(&report, &guides, nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_weak_report_name_as_written(&report, &guides, &shorter), TC_ERR_ARGUMENT);

    tc_weak_report_free(&report);
    tc_problemset_free(&guides);
    tc_problemset_free(&set);
    tc_romaji_readings_free(readings);
}

/* A session an older program stored lists its exercises under their guide
 * spellings; named as written with the category's guides (both spellings
 * tried, as the weak-spot window does), each becomes the exercise it
 * spells, and one the category no longer holds keeps its id. */
TEST_F(HistoryTest, AnOlderSessionsExerciseIdsAreNamedAsTheExercisesTheySpell)
{
    Info romaji;
    romaji.input_method = TC_INPUT_METHOD_ROMAJI;
    RomajiTyping older;
    older.exercise(kSocks, kReading, true).keys("kutsushita");
    older.exercise("さかな", "さかな", true).keys("sakana");
    older.exercise("みずうみ", "みずうみ", true).keys("mizuumi");
    tc_save_info info = romaji.get();
    int64_t id = 0;
    ASSERT_EQ(tc_history_save(h, &info, older.get(), &id), TC_OK);

    const std::string file = kSocks + "\nみずうみ\nねこ\n";
    const std::string lines = kSocks + "\t" + kReading + "\n";
    tc_problemset set{}, hepburn{}, kunrei{};
    tc_romaji_readings *readings = nullptr;
    ASSERT_EQ(tc_problemset_load_buffer(&set, file.data(), file.size()), TC_OK);
    ASSERT_EQ(tc_romaji_readings_load_buffer(lines.data(), lines.size(), &readings), TC_OK);
    ASSERT_EQ(tc_romaji_guide_set(&set, readings, TC_ROMAJI_HEPBURN, &hepburn), TC_OK);
    ASSERT_EQ(tc_romaji_guide_set(&set, readings, TC_ROMAJI_KUNREI, &kunrei), TC_OK);

    uint64_t ids[4] = {};
    size_t n = 0;
    ASSERT_EQ(tc_history_session_problem_ids(h, id, ids, 4, &n), TC_OK);
    const auto id_of = [](const std::string &text) {
        return tc_problem_id(text.data(), text.size());
    };
    ASSERT_EQ(std::vector<uint64_t>(ids, ids + n),
              (std::vector<uint64_t>{id_of("kutsushita"), id_of("sakana"), id_of("mizuumi")}));
    ASSERT_EQ(tc_problem_ids_name_as_written(ids, n, &kunrei, &set), TC_OK);
    /* Kunrei spells くつした kutusita: only みずうみ is named */
    EXPECT_EQ(std::vector<uint64_t>(ids, ids + n),
              (std::vector<uint64_t>{id_of("kutsushita"), id_of("sakana"), id_of("みずうみ")}));
    ASSERT_EQ(tc_problem_ids_name_as_written(ids, n, &hepburn, &set), TC_OK);
    EXPECT_EQ(std::vector<uint64_t>(ids, ids + n),
              (std::vector<uint64_t>{id_of(kSocks), id_of("sakana"), id_of("みずうみ")}));

    tc_problemset shorter = set;
    shorter.count = 1;
    EXPECT_EQ(tc_problem_ids_name_as_written(ids, n, nullptr, &set), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_problem_ids_name_as_written(ids, n, &hepburn, nullptr), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_problem_ids_name_as_written(ids, n, &hepburn, &shorter), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_problem_ids_name_as_written(nullptr, 1, &hepburn, &set), TC_ERR_ARGUMENT);
    EXPECT_EQ(tc_problem_ids_name_as_written(nullptr, 0, &hepburn, &set), TC_OK);

    tc_problemset_free(&kunrei);
    tc_problemset_free(&hepburn);
    tc_problemset_free(&set);
    tc_romaji_readings_free(readings);
}
