// Shared set-up of the practice window tests: a temporary data folder
// (XDG_DATA_HOME and XDG_CONFIG_HOME point into it, so nothing touches the
// real home), a resource folder with the test's own exercise files, the test
// clock, an empty argument domain and a recording alert handler.
#ifndef PRACTICE_FIXTURE_H
#define PRACTICE_FIXTURE_H

#include "qt_print.h"
#include "tc_controller.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

// One value of a query on the history file (a second connection).
inline QString queryText(const QString &db, const char *sql)
{
    sqlite3 *h = nullptr;
    QString out;
    if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

class PracticeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
        QDir().mkpath(tmp.filePath("res/problems/en"));
        TCSetResourceDir(tmp.filePath("res"));
        TCSetClock([this] { return now; });
        TCSetArgumentDomain({QStringLiteral("tappora")});
        TCSetAlertHandler([this](const QString &message, const QString &text, const QStringList &) {
            alerts << message + QLatin1Char('|') + text;
            return 0;
        });
        tc_lang_set(TC_LANG_EN);
    }

    void TearDown() override
    {
        ctrl.reset();
        TCSetClock({});
        TCSetResourceDir(QString());
        TCSetAlertHandler({});
        TCSetArgumentDomain(QCoreApplication::arguments());
        tc_lang_set(TC_LANG_EN);
    }

    // A built-in English category file (res/problems/en/NAME).
    void writeBuiltin(const QString &name, const QByteArray &content)
    {
        writeFile(tmp.filePath("res/problems/en/" + name), content);
    }
    // One of the learner's own (Wordloom/problems/NAME).
    void writeUser(const QString &name, const QByteArray &content)
    {
        QDir().mkpath(tmp.filePath("data/Wordloom/problems"));
        writeFile(tmp.filePath("data/Wordloom/problems/" + name), content);
    }
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QString dbPath() const
    {
        QDir().mkpath(tmp.filePath("data/Wordloom"));
        return tmp.filePath("data/Wordloom/history.sqlite3");
    }

    // The controller with its window shown, as at launch.
    TCController &make()
    {
        ctrl = std::make_unique<TCController>();
        ctrl->showWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(ctrl->widgets().window));
        return *ctrl;
    }
    const TCPracticeWidgets &ui() const { return ctrl->widgets(); }

    // Selects a category by set id as the learner does (the pop-up's action).
    void selectGenre(const QString &setId)
    {
        const qsizetype i = ctrl->genres().setIds.indexOf(setId);
        ASSERT_GE(i, 0) << setId.toStdString();
        ui().genrePopup->setCurrentIndex(int(i));
        ctrl->genreChanged();
    }
    void startWith(const QString &setId, int practice = 0, int judge = 0)
    {
        selectGenre(setId);
        ui().practicePopup->setCurrentIndex(practice);
        ui().judgePopup->setCurrentIndex(judge);
        ui().startButton->click();
        ASSERT_TRUE(ctrl->isRunning());
    }
    // Types text key by key, `stepMs` apart on the test clock (the first key
    // at the current time).
    void type(const QString &text, uint64_t stepMs = 100)
    {
        bool first = true;
        for (const QChar ch : text) {
            if (!first)
                now += stepMs;
            first = false;
            QTest::keyClicks(ui().inputView, QString(ch));
        }
    }
    // What an input method sends when it commits a converted phrase.
    void commit(const QString &text)
    {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(ui().inputView, &e);
    }
    void backspace() { QTest::keyClick(ui().inputView, Qt::Key_Backspace); }

    // Weak-spot practice of `setId` from random seed `seed`: the exercises
    // shown, the first and the `steps` after it, each typed as shown.
    QStringList practiseWeakSpots(const QString &setId, uint32_t seed, int steps)
    {
        TCRandomSeed(seed);
        startWith(setId, 4);
        QStringList shown{ctrl->problemText()};
        for (int i = 0; i < steps; i++) {
            type(shown.last());
            shown << ctrl->problemText();
        }
        ctrl->stop();
        return shown;
    }
    // The same exercises drawn by hand from `seed` with `weights`: the order
    // shuffle of n exercises takes n - 1 integers, then one draw per
    // exercise, drawn again (eight draws at most) while it repeats the
    // previous. `repeats` counts the eighth draws that repeated it anyway.
    static QStringList drawnByHand(uint32_t seed, const std::vector<double> &weights,
                                   const QStringList &texts, int steps, int *repeats)
    {
        TCRandomSeed(seed);
        for (size_t i = 1; i < weights.size(); i++)
            TCRandom();
        const auto draw = [&] {
            return tc_weak_pick(weights.data(), weights.size(), TCRandomFraction());
        };
        uint64_t pick = draw();
        QStringList drawn{texts[int(pick)]};
        *repeats = 0;
        for (int i = 0; i < steps; i++) {
            const uint64_t previous = pick;
            pick = draw();
            for (int n = 1; n < 8 && pick == previous; n++)
                pick = draw();
            *repeats += pick == previous;
            drawn << texts[int(pick)];
        }
        return drawn;
    }

    QTemporaryDir tmp;
    uint64_t now = 1000;
    QStringList alerts;
    std::unique_ptr<TCController> ctrl;
};

#endif
