// One running program per history file: a later claim on the same file is
// not first and gets the first one to show its window; other files, a
// released claim and the claim of a program that died do not stand in the
// way.
#include "tc_single_instance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

class SingleInstanceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // A runtime folder of this test's own, private as the platform's is.
        runtime = tmp.filePath("runtime");
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved); }

    // Asks from another thread, as a second program would, while this one
    // answers in its event loop.
    static bool askFromElsewhere(const TCSingleInstance &later)
    {
        std::future<bool> asked =
            std::async(std::launch::async, [&later] { return later.askFirstToShow(3000); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            5000));
        return asked.get();
    }

    QTemporaryDir tmp;
    QString runtime;
    QByteArray saved;
};

TEST_F(SingleInstanceTest, ALaterStartOnTheSameHistoryShowsTheFirstWindow)
{
    const QString history = tmp.filePath("data/history.sqlite3");
    TCSingleInstance first(history);
    ASSERT_TRUE(first.isFirst());
    QSignalSpy shown(&first, &TCSingleInstance::showRequested);

    // The same file by another spelling of its path is the same history.
    TCSingleInstance later(tmp.filePath("data/../data/history.sqlite3"));
    ASSERT_FALSE(later.isFirst());
    EXPECT_TRUE(askFromElsewhere(later));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(first.askFirstToShow()); // the first has no one to ask

    // Another history runs beside it.
    TCSingleInstance other(tmp.filePath("elsewhere/history.sqlite3"));
    EXPECT_TRUE(other.isFirst());
}

TEST_F(SingleInstanceTest, AClaimEndsWithItsProgram)
{
    const QString history = tmp.filePath("history.sqlite3");
    {
        TCSingleInstance first(history);
        ASSERT_TRUE(first.isFirst());
    }
    TCSingleInstance next(history);
    EXPECT_TRUE(next.isFirst());

    // A program that died holding the claim (lock and socket left behind)
    // does not keep the next one out, and the next one answers.
    const QString crashed = tmp.filePath("crashed.sqlite3");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto *dying = new TCSingleInstance(crashed);
        _exit(dying->isFirst() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(QDir(runtime).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty());
    TCSingleInstance after(crashed);
    ASSERT_TRUE(after.isFirst());
    QSignalSpy shown(&after, &TCSingleInstance::showRequested);
    TCSingleInstance later(crashed);
    ASSERT_FALSE(later.isFirst());
    EXPECT_TRUE(askFromElsewhere(later));
    EXPECT_EQ(shown.count(), 1);
}

} // namespace
