// Tests of the category scan: file filter and order, set ids, display names,
// the learner's folder under XDG_DATA_HOME and the built-in folder by display
// language.
#include "tc_genres.h"

#include "qt_print.h"
#include "tappora.h"
#include "tc_toolkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

// A temporary resource folder and user data location (through
// XDG_DATA_HOME); restores the environment and Japanese afterwards.
class GenresTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        oldDataHome = qgetenv("XDG_DATA_HOME");
        hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        TCSetResourceDir(path("res"));
        QDir().mkpath(path("res/problems/en"));
    }
    void TearDown() override
    {
        if (hadDataHome)
            qputenv("XDG_DATA_HOME", oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        TCSetResourceDir(QString());
        tc_lang_set(TC_LANG_JA);
    }

    QString path(const QString &rel) const { return tmp.path() + QLatin1Char('/') + rel; }
    QString userDir() const { return path("data/Wordloom/problems"); }

    static void touch(const QString &file)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
        f.write("a\n");
    }

    QTemporaryDir tmp;
    QByteArray oldDataHome;
    bool hadDataHome = false;
};

} // namespace

TEST_F(GenresTest, UserFolderIsCreatedInApplicationSupport)
{
    EXPECT_FALSE(QFileInfo(userDir()).exists());
    const std::optional<QString> dir = userProblemDir();
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(QFileInfo(*dir).absoluteFilePath(), QFileInfo(userDir()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(userDir()).isDir());
}

TEST_F(GenresTest, FilterAndPlainOrderInTheUserFolder)
{
    tc_lang_set(TC_LANG_EN);
    for (const char *name : {"b.txt", "A.TXT", ".hidden.txt", "notes.md", "c.txt.bak", "Txt"})
        touch(userDir() + QLatin1Char('/') + QLatin1String(name));

    const TCGenreLists lists = findGenres();
    EXPECT_EQ(lists.setIds, (QStringList{"my:A", "my:b"}));
    EXPECT_EQ(lists.names, (QStringList{"A (custom)", "b (custom)"}));
    EXPECT_EQ(lists.paths, (QStringList{userDir() + "/A.TXT", userDir() + "/b.txt"}));

    tc_lang_set(TC_LANG_JA);
    EXPECT_EQ(findGenres().names, (QStringList{"A（自作）", "b（自作）"}));
}

TEST_F(GenresTest, BuiltInFolderFollowsTheDisplayLanguage)
{
    touch(path("res/problems/en/01_Basic_words.txt"));
    touch(path("res/problems/02_Top_row_keys.txt"));
    touch(path("res/problems/10_Numbers.txt"));
    touch(userDir() + "/00_My_own_list.txt");

    tc_lang_set(TC_LANG_EN);
    TCGenreLists lists = findGenres();
    EXPECT_EQ(lists.setIds, (QStringList{"en:01_Basic_words", "my:00_My_own_list"}));
    EXPECT_EQ(lists.names, (QStringList{"Basic", "My_own (custom)"}));
    EXPECT_EQ(lists.paths.first(), path("res/problems/en/01_Basic_words.txt"));

    // Japanese lists "problems" itself (its "en" folder is no category) with
    // no prefix; built-in categories come before the learner's.
    tc_lang_set(TC_LANG_JA);
    lists = findGenres();
    EXPECT_EQ(lists.setIds, (QStringList{"02_Top_row_keys", "10_Numbers", "my:00_My_own_list"}));
    EXPECT_EQ(lists.names, (QStringList{"Top_row", "10_Numbers", "My_own（自作）"}));
    EXPECT_EQ(lists.count(), lists.paths.size());
}

TEST_F(GenresTest, DecomposedFileNameGivesThePrecomposedSetId)
{
    tc_lang_set(TC_LANG_EN);
    const QString decomposed = QStringLiteral("Cafe\u0301_\u304b\u3099_list");
    touch(userDir() + QLatin1Char('/') + decomposed + QStringLiteral(".txt"));

    const TCGenreLists lists = findGenres();
    ASSERT_EQ(lists.count(), 1);
    EXPECT_EQ(lists.setIds.first(), QStringLiteral("my:Caf\u00e9_\u304c_list"));
    EXPECT_EQ(lists.names.first(), QStringLiteral("\u304c (custom)"));
    // The path keeps the name the file system holds, so the file opens.
    EXPECT_TRUE(QFileInfo::exists(lists.paths.first()));
}

// A file name that is not UTF-8 is listed under a readable form of its name
// and opened by its real bytes: Shift_JIS is read as such, other stray bytes
// are shown as U+FFFD.
TEST_F(GenresTest, NamesThatAreNotUtf8AreListedReadablyAndOpenByTheirBytes)
{
    tc_lang_set(TC_LANG_EN);
    const struct {
        const char *name;
        QByteArray bytes;
        QString setId;
    } cases[] = {
        {"Shift_JIS", "\x93\xfa\x96\x7b\x8c\xea.txt", QStringLiteral("my:\u65e5\u672c\u8a9e")},
        {"Latin-1 and a stray byte", "caf\xe9_\xff.txt", QStringLiteral("my:caf\ufffd_\ufffd")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(c.name);
        QDir().mkpath(folder);
        const QByteArray file = QFile::encodeName(folder) + "/" + c.bytes;
        FILE *f = std::fopen(file.constData(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("abc\n", f);
        std::fclose(f);

        TCGenreLists lists;
        TCCollectTxt(folder, QStringLiteral("my:"), true, &lists);
        ASSERT_EQ(lists.count(), 1);
        EXPECT_EQ(lists.setIds.first(), c.setId);
        EXPECT_EQ(TCPathBytes(lists.paths.first()), file);
        tc_problemset set{};
        EXPECT_EQ(tc_problemset_load_file(&set, TCPathBytes(lists.paths.first()).constData()),
                  TC_OK);
        EXPECT_EQ(set.count, 1u);
        tc_problemset_free(&set);
        std::remove(file.constData()); // Qt's clean-up does not see such names
    }
}

TEST_F(GenresTest, MissingFoldersGiveNoCategories)
{
    QDir(path("res/problems")).removeRecursively();
    TCGenreLists lists;
    TCCollectTxt(path("nowhere"), QStringLiteral("my:"), true, &lists);
    EXPECT_TRUE(lists.isEmpty());
    EXPECT_TRUE(findGenres().isEmpty());
}

TEST(GenreNames, Shortening)
{
    const struct {
        const char *base, *shown;
    } cases[] = {
        {"01_Home_row", "Home"},
        {"02_Top_row_keys", "Top_row"},
        {"10_Numbers", "10_Numbers"},
        {"Numbers", "Numbers"},
        {"a_b_c", "b"},
        {"_x_", "x"},
        {"", ""},
        {"03_記号_入門", "記号"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCShortGenreName(QString::fromUtf8(c.base)), QString::fromUtf8(c.shown))
            << c.base;
}
