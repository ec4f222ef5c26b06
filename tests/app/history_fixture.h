// Shared set-up of the tests of the windows that show a history: a
// temporary data folder (XDG_DATA_HOME and XDG_CONFIG_HOME point into it, so
// nothing touches the real home), English texts, and a history database
// opened where the program keeps it (data/Wordloom/history.sqlite3). A test
// fixture derived from it releases its window before calling TearDown, which
// closes the history.
#ifndef HISTORY_FIXTURE_H
#define HISTORY_FIXTURE_H

#include "tappora.h"
#include "tc_toolkit.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class HistoryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
        tc_lang_set(TC_LANG_EN);
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("data/Wordloom")));
        ASSERT_EQ(tc_history_open(&history, dbPath().toUtf8().constData()), TC_OK);
    }
    void TearDown() override
    {
        tc_history_close(history);
        history = nullptr;
        tc_lang_set(TC_LANG_EN);
    }

    QString dbPath() const { return tmp.filePath("data/Wordloom/history.sqlite3"); }

    // Finishes `s` at `endMs` and saves it, then frees it: a session of set
    // `setId` (category "Home row", keep errors) started `daysAgo` days ago,
    // typed through `input`.
    void saveSession(tc_session *s, uint64_t endMs, const char *setId, double daysAgo,
                     const char *input = "")
    {
        tc_session_finish(s, endMs);
        const tc_save_info info = {TCWallSeconds() - int64_t(daysAgo * 86400),
                                   setId,
                                   0x1234,
                                   "Home row",
                                   "free",
                                   input,
                                   "linux-x86_64",
                                   "1.2.0"};
        EXPECT_EQ(tc_history_save(history, &info, s, nullptr), TC_OK);
        tc_session_free(s);
    }

    QTemporaryDir tmp;
    tc_history *history = nullptr;
};

#endif
