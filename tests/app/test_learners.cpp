// Tests of the learners of one computer: the first learner is the data
// folder as it always was, others get generated folders, names are stored
// as written and never become paths, and the one used last is remembered.
#include "tc_learners.h"

#include "tappora.h"
#include "tc_toolkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Each test gets a fresh fixture, and so its own temporary directory. Tests check what reached the
// disk by building a second TCLearners on the same folder, which can know only what the first one
// wrote.
class LearnersTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The expected default name "Learner 1" is English text, so the language is fixed before
        // any learner is listed.
        tc_lang_set(TC_LANG_EN);
    }
    // The language is set for the whole process, so it goes back to Japanese for the tests that
    // run after this one.
    void TearDown() override { tc_lang_set(TC_LANG_JA); }
    // Only a path: the folder does not exist until a test or TCLearners makes it.
    QString data() const { return tmp.filePath(QStringLiteral("Wordloom")); }

    QTemporaryDir tmp;
};

TEST_F(LearnersTest, TheFirstLearnerIsTheDataFolderAsItWas)
{
    QDir().mkpath(data());
    // An empty file is enough, since these checks look only at the folder and its entries.
    QFile history(data() + QStringLiteral("/history.sqlite3"));
    ASSERT_TRUE(history.open(QIODevice::WriteOnly));
    history.close();

    TCLearners learners(data());
    QList<TCLearner> all = learners.list();
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].id.isEmpty());
    EXPECT_EQ(all[0].folder, data());
    EXPECT_EQ(all[0].name, QStringLiteral("Learner 1"));
    EXPECT_EQ(learners.current().folder, data());
    // Listing writes nothing: the folder holds only what it held.
    EXPECT_EQ(QDir(data()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("history.sqlite3")});
}

TEST_F(LearnersTest, NewLearnersGetFoldersOfTheirOwnAndKeepTheirNames)
{
    TCLearners learners(data());
    // Taken as a path from data()/learners, the two ".." steps would lead out of the data folder
    // to "etc" directly under tmp, which is the place checked below.
    const QString odd = QStringLiteral("../../etc/passwd 山田 \"花子\"");
    std::optional<TCLearner> yamada = learners.create(odd);
    ASSERT_TRUE(yamada);
    // Spaces and the newline around a name are dropped before it is stored; characters inside it
    // stay.
    std::optional<TCLearner> ben = learners.create(QStringLiteral("  Ben\n"));
    ASSERT_TRUE(ben);
    EXPECT_EQ(ben->name, QStringLiteral("Ben"));
    for (const TCLearner &l : {*yamada, *ben}) {
        EXPECT_TRUE(l.folder.startsWith(data() + QStringLiteral("/learners/")))
            << qPrintable(l.folder);
        // The id doubles as the folder's own name, so a learner can be found again from the id
        // alone.
        EXPECT_EQ(QDir(l.folder).dirName(), l.id);
        EXPECT_TRUE(QDir(l.folder).exists());
    }
    EXPECT_NE(yamada->id, ben->id);
    EXPECT_FALSE(QDir(tmp.filePath(QStringLiteral("etc"))).exists());

    // Read again from the files, as the next start does.
    TCLearners again(data());
    QList<TCLearner> all = again.list();
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(all[0].id.isEmpty());
    EXPECT_EQ(all[1].name, QStringLiteral("../../etc/passwd 山田 \"花子\""));
    EXPECT_EQ(all[2].name, QStringLiteral("Ben"));
    EXPECT_EQ(again.byName(QStringLiteral("Ben"))->id, ben->id);

    EXPECT_TRUE(again.rename(ben->id, QStringLiteral("Benjamin")));
    // A new object reads the name back, so a rename held only in memory would fail here.
    EXPECT_EQ(TCLearners(data()).byId(ben->id)->name, QStringLiteral("Benjamin"));
    // The empty id stands for the first learner, who can be renamed like the others.
    EXPECT_TRUE(again.rename(QString(), QStringLiteral("Aiko")));
    EXPECT_EQ(TCLearners(data()).list()[0].name, QStringLiteral("Aiko"));
}

TEST_F(LearnersTest, NamesThatCannotBeUsed)
{
    TCLearners learners(data());
    ASSERT_TRUE(learners.create(QStringLiteral("Ben")));
    // An optional holding an empty id means the first learner; std::nullopt means a name for
    // somebody new. The two must not be mixed up: "Learner 1" is Ok for the former and Taken for
    // the latter.
    const std::optional<QString> first = QString();
    // The length limit is tried on both sides, 100 characters accepted and 101 refused, and the
    // ideographic space U+3000 counts as blank.
    struct Case {
        const char *what;
        QString name;
        std::optional<QString> self;
        TCLearnerNameProblem problem;
    } cases[] = {
        {"empty", QStringLiteral(" \u3000 "), std::nullopt, TCLearnerNameProblem::Empty},
        {"too long", QString(101, u'x'), std::nullopt, TCLearnerNameProblem::TooLong},
        {"longest", QString(100, u'x'), std::nullopt, TCLearnerNameProblem::Ok},
        {"taken", QStringLiteral("Ben"), std::nullopt, TCLearnerNameProblem::Taken},
        {"taken after trimming", QStringLiteral(" Ben "), std::nullopt,
         TCLearnerNameProblem::Taken},
        {"the first learner's default", QStringLiteral("Learner 1"), std::nullopt,
         TCLearnerNameProblem::Taken},
        {"the first keeps its own", QStringLiteral("Learner 1"), first, TCLearnerNameProblem::Ok},
        {"another's name for the first", QStringLiteral("Ben"), first, TCLearnerNameProblem::Taken},
    };
    for (const Case &c : cases)
        EXPECT_EQ(learners.checkName(c.name, c.self), c.problem) << c.what;
    EXPECT_FALSE(learners.create(QStringLiteral("Ben")));
    // The refused duplicate left nothing behind: the first learner and one Ben.
    EXPECT_EQ(learners.list().size(), 2);
}

TEST_F(LearnersTest, TheLearnerUsedLastIsRemembered)
{
    TCLearners learners(data());
    std::optional<TCLearner> ben = learners.create(QStringLiteral("Ben"));
    ASSERT_TRUE(ben);
    ASSERT_TRUE(learners.setCurrent(ben->id));
    EXPECT_EQ(TCLearners(data()).current().id, ben->id);
    // A record naming a folder that is gone, or anything else, is the first.
    QFile f(data() + QStringLiteral("/current-learner"));
    for (const char *record : {"0123456789ab", "../../x", ""}) {
        // Truncating matters because the records get shorter; otherwise the end of the previous
        // one would remain in the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(record);
        f.close();
        EXPECT_TRUE(TCLearners(data()).current().id.isEmpty()) << record;
    }
    // An id that belongs to no learner is refused when set, not just ignored when read.
    EXPECT_FALSE(learners.setCurrent(QStringLiteral("../x")));
}

} // namespace
