// Status codes, the message table and the display language.
#include "tappora.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>

namespace
{

// Restores the display language after each test.
class Messages : public ::testing::Test
{
  protected:
    // GoogleTest runs this after a fatal assertion too, so a test that stops halfway with English
    // selected still hands Japanese on. CurrentLanguageSelectsTheText depends on that, since it
    // expects Japanese before it has set anything.
    void TearDown() override { tc_lang_set(TC_LANG_JA); }
};

TEST_F(Messages, EveryIdHasTextInBothLanguages)
{
    // Ids must run without a gap from 0 to TC_MESSAGE_COUNT - 1, so an empty text in either
    // language fails here.
    for (unsigned id = 0; id < TC_MESSAGE_COUNT; id++) {
        for (int lang : {TC_LANG_JA, TC_LANG_EN}) {
            const char *t = tc_str_in(lang, id);
            ASSERT_NE(t, nullptr);
            EXPECT_GT(std::strlen(t), 0u) << "id " << id << " lang " << lang;
        }
    }
}

TEST_F(Messages, UnknownIdOrLanguageGivesEmptyString)
{
    const unsigned past = TC_MESSAGE_COUNT;
    // The pairs cover the first id past the table in both languages, ids far beyond it up to the
    // largest unsigned value, and a valid id with a language just above or below the range 0 to 1.
    for (auto [lang, id] :
         {std::pair{0, past}, {1, past}, {0, 1000u}, {2, 0u}, {-1, 0u}, {1, ~0u}}) {
        const char *t = tc_str_in(lang, id);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, "") << lang << "/" << id;
    }
    EXPECT_STREQ(tc_str(past), "");
}

TEST_F(Messages, CurrentLanguageSelectsTheText)
{
    EXPECT_EQ(tc_lang_get(), TC_LANG_JA);
    EXPECT_STREQ(tc_str(TC_MSG_FINISHED), "終了しました。");
    tc_lang_set(TC_LANG_EN);
    EXPECT_STREQ(tc_str(TC_MSG_FINISHED), "Finished.");
    // Out-of-range languages are tried while English is selected, because a setter that fell back
    // to Japanese (0) would go unnoticed if Japanese were already current.
    tc_lang_set(2);
    EXPECT_EQ(tc_lang_get(), TC_LANG_EN);
    tc_lang_set(-1);
    EXPECT_EQ(tc_lang_get(), TC_LANG_EN);
    tc_lang_set(TC_LANG_JA);
    EXPECT_EQ(tc_lang_get(), TC_LANG_JA);
}

TEST_F(Messages, StatusMessages)
{
    tc_lang_set(TC_LANG_EN);
    EXPECT_STREQ(tc_status_message(TC_OK), "Completed successfully");
    EXPECT_STREQ(tc_status_message(TC_ERR_DATABASE),
                 "Could not read or write the history database");
    EXPECT_STREQ(tc_status_message(TC_ERR_DB_VERSION),
                 "The history database was created by a newer version of "
                 "the app and cannot be opened");
    EXPECT_STREQ(tc_status_message(TC_ERR_FORMAT),
                 "The file is not in its expected format, or it is damaged");
    // One past TC_ERR_FORMAT, a large code and a negative one must all read like TC_ERR_UNKNOWN.
    // The cast makes every element an int, so the braced list has a single type to deduce.
    for (int code : {int(TC_ERR_UNKNOWN), TC_ERR_FORMAT + 1, 1000, -1})
        EXPECT_STREQ(tc_status_message(code), "Unknown error") << code;
    // Switching back shows that the status text follows the language current at the time of the
    // call.
    tc_lang_set(TC_LANG_JA);
    EXPECT_STREQ(tc_status_message(TC_ERR_EMPTY), "データがありません（問題または入力が空です）");
}

// Texts that are easy to get wrong in transcription: escapes, full-width
// spaces, quotes, vertical bars, leading or trailing spaces.
struct Exact {
    unsigned id;
    int lang;
    const char *text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Exact.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Exact &c, std::ostream *os)
{
    *os << "message " << c.id << "/" << c.lang;
}

// No teardown is needed here: the test passes the language to tc_str_in and leaves the display
// language alone.
class ExactText : public ::testing::TestWithParam<Exact>
{
};

TEST_P(ExactText, IsByteForByte)
{
    EXPECT_STREQ(tc_str_in(GetParam().lang, GetParam().id), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExactText,
    ::testing::Values(
        Exact{TC_MSG_ABOUT_AUTHOR, TC_LANG_EN, "Author: %s\n"},
        Exact{TC_MSG_PROGRESS, TC_LANG_JA, "%s\u3000\u3000完了 %u 問\u3000\u3000誤入力 %u 回"},
        Exact{TC_MSG_PROGRESS, TC_LANG_EN, "%s    Completed: %u    Errors: %u"},
        Exact{TC_MSG_RESULT, TC_LANG_JA,
              "入力速度：%s\u3000\u3000正確性：%s\n正しく入力した文字：%u 文字\u3000完了：%u "
              "問\u3000誤入力：%u 回\u3000訂正：%u 回\u3000時間：%.1f 秒\n%s"},
        Exact{TC_MSG_RESULT, TC_LANG_EN,
              "Speed: %s    Accuracy: %s\nCorrect characters: %u   Completed: %u   Errors: %u   "
              "Corrections: %u   Time: %.1f s\n%s"},
        Exact{TC_MSG_FILTER_CSV, TC_LANG_EN, "CSV files (*.csv)|*.csv|All files (*.*)|*.*||"},
        Exact{TC_MSG_CSV_HEADER, TC_LANG_EN,
              "id,Started,Started (UTC),Set ID,Set version,Category,Mode,Error handling,Input "
              "method,Time limit (ms),Elapsed (ms),Correct characters,Attempts,Correct "
              "attempts,Errors,Corrections,Completed,Speed (chars/min),Accuracy (%),Platform,App "
              "version\r\n"},
        Exact{TC_MSG_CSV_HEADER, TC_LANG_JA,
              "id,開始日時,開始日時(UTC),問題セットID,問題セットの版,ジャンル,練習方式,判定方式,"
              "入力方式,時間制限(ミリ秒),経過時間(ミリ秒),正しく入力した文字数,入力試行数,"
              "正しい入力試行数,誤入力数,訂正数,完了問題数,入力速度(文字/分),正確性(%),実行環境,"
              "アプリの版\r\n"},
        Exact{TC_MSG_WEAK_HELP, TC_LANG_EN,
              "Rate = errors ÷ tries. Under %d tries a character shows “Low” (not enough data) and "
              "is not judged weak. “Typed as” is the key you hit by mistake. In “Weak spots” mode, "
              "exercises with your weak characters come up more often."},
        Exact{TC_MSG_ADD_HELP, TC_LANG_EN,
              "Exercises you add appear on the main screen as “(custom)” categories.\nWith “Import "
              "TXT File…” you can add all the exercises in another TXT file at once. They go into "
              "the category chosen above; with “Create a new category”, a new category is made "
              "with the name in the Name field (or the file name if it is empty). Format: one "
              "exercise per line. To add a note, write the text, a tab, then the note (UTF-8 or "
              "Shift_JIS).\nTo edit or delete exercises, click “Open Exercises Folder” and edit "
              "the files in a text editor."},
        Exact{TC_MSG_ADD_HELP_CRLF, TC_LANG_JA,
              "追加した問題は、メイン画面のジャンルに「（自作）」として表示されます。\r\n"
              "「TXTファイルを読み込む…」で、ほかのTXTファイルの問題をまとめて登録できます。"
              "上で選んだジャンルに追加し、「新しいジャンルを作る」のときは名前の欄（空ならファイル"
              "名）のジャンルを作ります。書き方：1行に1問。説明を付けるときは「問題文」「タブ」"
              "「説明」の順です（UTF-8・Shift_JIS のどちらでも読めます）。\r\n修正や削除は「問題の"
              "フォルダを開く」から、メモ帳などで直接編集できます。"},
        Exact{TC_MSG_ABOUT_VERSION, TC_LANG_EN, "Version %s\n\nAuthor: %s\n<a href=\"%s\">%s</a>"},
        Exact{TC_MSG_ABOUT_VERSION, TC_LANG_JA, "バージョン %s\n\n作者：%s\n<a href=\"%s\">%s</a>"},
        Exact{TC_MSG_MENU_EXIT_MNEMONIC, TC_LANG_EN, "E&xit\tAlt+F4"},
        Exact{TC_MSG_MENU_ADD_EXERCISES_MNEMONIC, TC_LANG_JA, "問題を追加(&A)...\tCtrl+N"}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores and must be unique within the
        // suite, so each id and language pair can be listed just once. English is 1 and Japanese
        // 0: the English CSV header, id 142, becomes "id142_en".
        return "id" + std::to_string(info.param.id) + (info.param.lang ? "_en" : "_ja");
    });

// The printf conversions of a format in order ("%s %u %%" gives "su").
std::string conversions(const char *format)
{
    std::string out;
    for (const char *p = format; *p; p++) {
        if (*p != '%')
            continue;
        p++;
        // Skips flags, width, precision and the length letter l, so "%.1f" gives "f" and "%lld"
        // gives "d" just as "%d" does. The test of *p must come first: strchr also finds the
        // terminating zero, and the loop would then run past the end of the format.
        while (*p && std::strchr("+-. 0123456789l", *p))
            p++;
        // For "%%" p now stands on the second percent sign, which is dropped here and not taken as
        // the start of another conversion.
        if (*p && *p != '%')
            out += *p;
        // A format that ends inside a conversion leaves p on the terminator; the loop's own p++
        // would step over it.
        if (!*p)
            break;
    }
    return out;
}

// Each English text for a count of one stands in for its plural message:
// the same arguments, the same Japanese text, another English one.
TEST(SingularMessages, MatchTheirPluralsButForTheEnglishNoun)
{
    // A plural message with two counts has several singular partners: TC_MSG_WEAK_SESSIONS_TRIES
    // appears three times, for one session, for one try and for both.
    struct Pair {
        unsigned one, many;
        const char *english;
    } pairs[] = {
        {TC_MSG_TOTALS_ONE_SESSION, TC_MSG_TOTALS,
         "%s totals: %d session    Practice time %s    Correct characters %s"},
        {TC_MSG_ONE_SESSION_TRIES, TC_MSG_WEAK_SESSIONS_TRIES, "%d session   %lld tries"},
        {TC_MSG_SESSIONS_ONE_TRY, TC_MSG_WEAK_SESSIONS_TRIES, "%d sessions   %lld try"},
        {TC_MSG_ONE_SESSION_ONE_TRY, TC_MSG_WEAK_SESSIONS_TRIES, "%d session   %lld try"},
        {TC_MSG_ERROR_RATE_ONE_ERROR, TC_MSG_WEAK_RATE_ERRORS, "Error rate %s (%lld error)"},
        {TC_MSG_ADDED_ONE_EXERCISE, TC_MSG_ADDED, "Added (this category now has %u exercise)."},
        {TC_MSG_IMPORTED_ONE_SKIPPED, TC_MSG_IMPORTED_SKIPPED,
         "Imported into “%s”: %u exercise (%s; %u lines skipped, such as duplicates)."},
        {TC_MSG_IMPORTED_SKIPPED_ONE, TC_MSG_IMPORTED_SKIPPED,
         "Imported into “%s”: %u exercises (%s; %u line skipped, such as a duplicate)."},
        {TC_MSG_IMPORTED_ONE_SKIPPED_ONE, TC_MSG_IMPORTED_SKIPPED,
         "Imported into “%s”: %u exercise (%s; %u line skipped, such as a duplicate)."},
        {TC_MSG_IMPORTED_ONE, TC_MSG_IMPORTED, "Imported into “%s”: %u exercise (%s)."},
        {TC_MSG_NOTHING_TO_ADD_ONE_LINE, TC_MSG_IMPORT_NOTHING_SKIPPED,
         "There was nothing to add (%u line already exists or contains unreadable characters)."},
        {TC_MSG_REVIEW_TITLE_ONE, TC_MSG_REVIEW_TITLE, "Session Review: %s (%u exercise)"},
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.one);
        EXPECT_STREQ(tc_str_in(TC_LANG_EN, p.one), p.english);
        EXPECT_STRNE(tc_str_in(TC_LANG_EN, p.one), tc_str_in(TC_LANG_EN, p.many));
        EXPECT_STREQ(tc_str_in(TC_LANG_JA, p.one), tc_str_in(TC_LANG_JA, p.many));
        // A caller picks the singular or the plural text and passes the same arguments to either,
        // so the conversions must agree in order. "Error rate %s (%lld error)" gives "sd", and its
        // plural must too.
        EXPECT_EQ(conversions(tc_str_in(TC_LANG_EN, p.one)),
                  conversions(tc_str_in(TC_LANG_EN, p.many)));
        // The arguments do not change with the language either, so a translation may not reorder
        // its conversions.
        EXPECT_EQ(conversions(tc_str_in(TC_LANG_JA, p.one)),
                  conversions(tc_str_in(TC_LANG_EN, p.one)));
    }
}

// The table's rows carry their id in a comment; the names take their value
// from the row's position. A row added, removed or moved anywhere but the
// end would shift every later name away from its documented id.
TEST(MessageTable, EachRowsCommentedIdIsItsPosition)
{
    // The table is read as source text because its comments do not survive compilation; the test
    // therefore needs the source tree at run time.
    std::ifstream in(TAPPORA_SOURCE_DIR "/core/tc_message_table.inc");
    ASSERT_TRUE(in.good());
    const std::regex comment(R"(^/\*\s*(\d+) .*\*/$)");
    // Matches only a row whose first line ends right after the name and its comma. A row laid out
    // differently is not counted and shows up in the total at the end.
    const std::regex row(R"(^TC_MESSAGE\((TC_MSG_[A-Z0-9_]+),$)");
    std::string line;
    unsigned rows = 0;
    // -1 means no numbered comment since the last row. It can never equal a row's position, so a
    // row without its comment fails.
    long pending = -1;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, comment)) {
            pending = std::stol(m[1]);
        } else if (std::regex_match(line, m, row)) {
            // Positions count from 0, so the third row must carry the id 2.
            EXPECT_EQ(pending, long(rows)) << m[1];
            pending = -1;
            rows++;
        }
    }
    EXPECT_EQ(rows, unsigned(TC_MESSAGE_COUNT));
}

// The literal numbers catch what the position check cannot: if rows were moved and their comments
// renumbered to match, that check would still pass.
TEST(MessageTable, NamesStandForTheirIds)
{
    // One name from each area of the table and every first id of a run.
    EXPECT_EQ(TC_MSG_STATUS_UNKNOWN, 8);
    EXPECT_EQ(TC_MSG_START, 49);
    EXPECT_EQ(TC_MSG_FINISHED, 76);
    EXPECT_EQ(TC_MSG_FINGER_FIRST, 83);
    EXPECT_EQ(TC_MSG_LEVEL_FIRST, 96);
    EXPECT_EQ(TC_MSG_CSV_HEADER, 142);
    EXPECT_EQ(TC_MSG_MISS_FIRST, 164);
    EXPECT_EQ(TC_MSG_MENU_ABOUT_MNEMONIC, 230);
    EXPECT_EQ(TC_MSG_ADDED_ONE_EXERCISE, 236);
    EXPECT_EQ(TC_MSG_GRADE_FIRST, 300);
    // A row appended to the table becomes the new last one, and this line must then name it.
    EXPECT_EQ(TC_MESSAGE_COUNT, TC_MSG_FILE_TYPE_FOLDER + 1); // the last row
    tc_lang_set(TC_LANG_EN);
    EXPECT_STREQ(tc_str(TC_MSG_START), "Start");
    // Runs are addressed as first id plus offset; this takes the last finger, so a run that is too
    // short or out of order shows.
    EXPECT_STREQ(tc_str(TC_MSG_FINGER_FIRST + TC_MSG_FINGER_COUNT - 1), "right pinky");
    EXPECT_STREQ(tc_str(TC_MSG_MISS_FIRST + unsigned(TC_MISS_OTHER)), "Other mistypes");
    // Levels are counted from TC_LEVEL_STRONG, whose text is the first of the run.
    EXPECT_STREQ(tc_str(TC_MSG_LEVEL_FIRST + unsigned(TC_LEVEL_WEAK - TC_LEVEL_STRONG)), "Weak");
    // This test has no Messages fixture to restore the language, so it does so itself. The checks
    // above are all EXPECT, which lets a failing run still get here.
    tc_lang_set(TC_LANG_JA);
}

TEST(LangFromCode, JapaneseOnlyForJaAndItsRegions)
{
    // 0 is Japanese and 1 English. A null or empty code gives Japanese, any other language
    // English. "ja" counts in either case, but only alone or before '-' or '_', so "jax" and
    // "ja.UTF-8" give English.
    struct Case {
        const char *code;
        int lang;
    } cases[] = {
        {nullptr, 0}, {"", 0},        {"ja", 0}, {"JA", 0},    {"jA", 0},    {"ja-JP", 0},
        {"ja_JP", 0}, {"Ja-Jpan", 0}, {"en", 1}, {"en-US", 1}, {"en_US", 1}, {"fr", 1},
        {"jax", 1},   {"jab", 1},     {"j", 1},  {"J", 1},     {"aj", 1},    {"ja.UTF-8", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tc_lang_from_code(c.code), c.lang) << (c.code ? c.code : "(null)");
}

} // namespace
