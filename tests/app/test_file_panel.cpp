// The program's file dialogs write their size and date columns as the
// interface language does, whatever the environment's locale (this test runs
// under LC_ALL=C, where Qt's file model alone writes "3 Jan 2027" and "KiB").
#include "tc_file_panel.h"
#include "tc_toolkit.h"

#include "qt_print.h"
#include "tappora.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>
#include <memory>

namespace
{

constexpr qint64 kFileBytes = 22742; // 22.21 KiB
const QDateTime kModified(QDate(2027, 1, 3), QTime(0, 39, 2));

// The cell of `column` in the row of `name` in the dialog's detail view, once
// the file model has read the folder.
QString cell(QFileDialog &panel, const QString &name, int column)
{
    auto *view = panel.findChild<QTreeView *>();
    if (!view)
        return QStringLiteral("(no detail view)");
    const QAbstractItemModel *model = view->model();
    QString text;
    const bool listed = QTest::qWaitFor(
        [&] {
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < model->rowCount(root); row++) {
                if (model->index(row, 0, root).data().toString() == name) {
                    text = model->index(row, column, root).data().toString();
                    return true;
                }
            }
            return false;
        },
        5000);
    return listed ? text : QStringLiteral("(not listed)");
}

struct Case {
    int lang;
    QFileDialog::AcceptMode mode;
};

class FilePanel : public ::testing::TestWithParam<Case>
{
  protected:
    void TearDown() override
    {
        tc_lang_set(TC_LANG_JA);
        TCUseQtTranslations(TC_LANG_JA);
    }
};

TEST_P(FilePanel, SizesAndDatesAreWrittenInTheInterfaceLanguage)
{
    if (QLocale::system().language() != QLocale::C)
        GTEST_SKIP() << "needs the C locale (LC_ALL=C, as ctest runs it)";
    const Case c = GetParam();
    tc_lang_set(c.lang);
    TCUseQtTranslations(c.lang);
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("単語.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write(QByteArray(kFileBytes, 'a')) == kFileBytes);
        ASSERT_TRUE(file.setFileTime(kModified, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("練習")));
    std::unique_ptr<QFileDialog> panel(
        TCMakeFilePanel(nullptr, c.mode, c.mode == QFileDialog::AcceptSave ? path : folder.path(),
                        QStringLiteral("*.txt *.TXT")));
    panel->show();

    const QLocale interface = TCInterfaceLocale(c.lang);
    const QString size = cell(*panel, QStringLiteral("単語.txt"), 1);
    const QString date = cell(*panel, QStringLiteral("単語.txt"), 3);
    EXPECT_EQ(size, interface.formattedDataSize(kFileBytes, 1, QLocale::DataSizeTraditionalFormat));
    EXPECT_FALSE(size.contains(QStringLiteral("KiB"))) << qPrintable(size);
    EXPECT_EQ(date, interface.toString(kModified, QLocale::ShortFormat));
    // A folder's type in the interface language too (Qt's translations
    // leave it English).
    const QString type = cell(*panel, QStringLiteral("練習"), 2);
    EXPECT_EQ(type, TCStr(TC_MSG_FILE_TYPE_FOLDER));
    // Every cell of the file's row is wide enough for its text (Qt's widths
    // for short English texts cut a Japanese file type to "平…ト").
    auto *view = panel->findChild<QTreeView *>();
    ASSERT_NE(view, nullptr);
    const QFontMetrics metrics(view->font());
    for (int column : {1, 2, 3}) {
        const QString text = cell(*panel, QStringLiteral("単語.txt"), column);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return view->header()->sectionSize(column) > metrics.horizontalAdvance(text); },
            2000))
            << "column " << column << " cuts " << qPrintable(text) << ": "
            << view->header()->sectionSize(column) << " px for " << metrics.horizontalAdvance(text);
    }
    if (c.lang == TC_LANG_JA) {
        EXPECT_EQ(type, QStringLiteral("フォルダ"));
        // What the environment's locale alone would have written.
        EXPECT_NE(date, QLocale::system().toString(kModified, QLocale::ShortFormat));
        EXPECT_TRUE(date.startsWith(QStringLiteral("2027/01/03"))) << qPrintable(date);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, FilePanel,
                         ::testing::Values(Case{TC_LANG_JA, QFileDialog::AcceptOpen},
                                           Case{TC_LANG_JA, QFileDialog::AcceptSave},
                                           Case{TC_LANG_EN, QFileDialog::AcceptOpen}));

TEST(FilePanels, AFilePathToStartFromIsSelectedInItsFolder)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("typing_history.csv"));
    std::unique_ptr<QFileDialog> panel(
        TCMakeFilePanel(nullptr, QFileDialog::AcceptSave, path, QString()));
    EXPECT_EQ(panel->directory().absolutePath(), QDir(folder.path()).absolutePath());
    EXPECT_EQ(panel->selectedFiles().value(0), path);
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
}

// Where the learner left an open (or save) panel, the next one of that
// kind comes back; the two kinds are remembered apart, and one left off the
// screen comes back on it.
TEST(FilePanels, PlacementIsRememberedPerKindAndKeptOnTheScreen)
{
    const QTemporaryDir folder;
    const auto shown = [&](QFileDialog::AcceptMode mode) {
        std::unique_ptr<QFileDialog> panel(
            TCMakeFilePanel(nullptr, mode, folder.path(), QString()));
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        return panel;
    };
    QRect left;
    {
        const auto open = shown(QFileDialog::AcceptOpen);
        open->resize(open->minimumSizeHint().expandedTo(QSize(500, 350)));
        open->move(20, 30);
        QApplication::processEvents();
        left = open->geometry();
    }
    const QRect saveFirst = shown(QFileDialog::AcceptSave)->geometry();
    EXPECT_NE(saveFirst, left);
    {
        const auto open = shown(QFileDialog::AcceptOpen);
        EXPECT_EQ(open->geometry(), left);
        open->move(5000, 5000);
        QApplication::processEvents();
    }
    const auto open = shown(QFileDialog::AcceptOpen);
    EXPECT_TRUE(open->screen()->availableGeometry().contains(open->frameGeometry()));
}

} // namespace
