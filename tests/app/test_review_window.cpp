// The session review window offscreen: real sessions typed through the
// practice window (a real history database in the temporary data folder),
// the controller's review list shown in the window, and the window's table,
// title, geometry and life cycle.
#include "layout_check.h"
#include "practice_fixture.h"

#include "tc_review_controller.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <cmath>

namespace
{

class ReviewTest : public PracticeTest
{
  protected:
    void TearDown() override
    {
        review.reset();
        PracticeTest::TearDown();
    }

    // The category's display name as the practice window lists it.
    QString genreName(const QString &setId) const
    {
        return ctrl->genres().names.at(ctrl->genres().setIds.indexOf(setId));
    }

    // Completes the current exercise with one input-method commit and
    // returns its text.
    QString completeOne()
    {
        const QString text = ctrl->problemText();
        now += 2000;
        commit(text);
        return text;
    }

    TCReviewController &show(const QList<TCReviewItem> &items, const QString &genre)
    {
        if (!review)
            review = std::make_unique<TCReviewController>();
        review->showItems(items, genre);
        return *review;
    }

    // The rows the table shows, as "text|note".
    QStringList rows() const
    {
        QStringList out;
        const QAbstractItemModel *m = review->table()->model();
        for (int r = 0; r < m->rowCount(); r++)
            out << m->data(m->index(r, 0)).toString() + '|' + m->data(m->index(r, 1)).toString();
        return out;
    }

    std::unique_ptr<TCReviewController> review;
};

// Exercises with notes (one text twice, with different notes), one without,
// and a Japanese one.
const QByteArray kNotedSet = "ls\tlist files\n"
                             "ls\tlist, shorter form\n"
                             "cd\n"
                             "\xE3\x81\xAD\xE3\x81\x93\t\xE7\x8C\xAB (cat)\n"; // ねこ 猫 (cat)

TEST_F(ReviewTest, ListsEachNotedExerciseOnceInOrderOfFirstCompletion)
{
    writeBuiltin("01_Commands_x.txt", kNotedSet);
    make();
    startWith("en:01_Commands_x");

    // Two passes over the four exercises: every one is completed twice.
    QStringList expected;
    for (int i = 0; i < 8; i++) {
        const QString text = completeOne();
        if (text == "cd")
            continue;
        // Which of the two "ls" exercises it was shows in the note line.
        QString note = text == "ls"
                           ? (ui().reviewField->text().contains("shorter") ? "list, shorter form"
                                                                           : "list files")
                           : QStringLiteral("\u732B (cat)");
        const QString row = text + '|' + note;
        if (!expected.contains(row))
            expected << row;
    }
    ASSERT_EQ(expected.size(), 3);
    ctrl->stop();
    EXPECT_FALSE(ctrl->isRunning());

    // The list stays after the session; the window shows it as it is.
    TCReviewController &r = show(ctrl->sessionReviewItems(), genreName("en:01_Commands_x"));
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(r.numberOfRows(), 3);
    EXPECT_EQ(r.window()->windowTitle(), "Session Review: Commands (3 exercises)");
    EXPECT_TRUE(r.window()->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(r.window()));
}

TEST_F(ReviewTest, DataSourceAnswersByColumnIdentifierAndRow)
{
    make();
    const QList<TCReviewItem> items{{"grep -r", "search\tfolders"}, {"\u306D\u3053", "\u732B"}};
    TCReviewController &r = show(items, QString());

    EXPECT_EQ(r.numberOfRows(), 2);
    struct Case {
        const char *column;
        int row;
        QString value;
    } cases[] = {
        {"text", 0, "grep -r"},
        {"note", 0, "search\tfolders"},
        {"text", 1, "\u306D\u3053"},
        {"other", 1, "\u732B"},
        {"text", 2, ""},
        {"note", -1, ""},
        {"text", 1000000, ""},
    };
    for (const Case &c : cases) {
        const QString v = r.objectValue(c.column, c.row);
        EXPECT_EQ(v, c.value) << c.column << ' ' << c.row;
        EXPECT_FALSE(v.isNull()) << c.column << ' ' << c.row;
    }
    // A null category name reads as the empty text.
    EXPECT_EQ(r.window()->windowTitle(), "Session Review:  (2 exercises)");

    // The title in Japanese.
    tc_lang_set(TC_LANG_JA);
    r.showItems(items, QStringLiteral("\u30B7\u30A7\u30EB"));
    EXPECT_EQ(r.window()->windowTitle(),
              QStringLiteral("\u4ECA\u56DE\u306E\u304A\u3055\u3089\u3044\u3000\u30B7\u30A7\u30EB"
                             "\uFF082 \u554F\uFF09"));
    EXPECT_EQ(r.table()->model()->headerData(0, Qt::Horizontal).toString(),
              TCStr(TC_MSG_COLUMN_EXERCISE));
    EXPECT_EQ(r.table()->model()->headerData(1, Qt::Horizontal).toString(), TCStr(TC_MSG_NOTE));
}

TEST_F(ReviewTest, ShowsACopyThatChangesOnlyWhenShownAgain)
{
    writeBuiltin("01_Words_x.txt", "one\tfirst\ntwo\tsecond\nthree\tthird\n");
    make();
    startWith("en:01_Words_x");
    completeOne();
    TCReviewController &r = show(ctrl->sessionReviewItems(), genreName("en:01_Words_x"));
    ASSERT_EQ(r.numberOfRows(), 1);

    completeOne();
    ASSERT_EQ(ctrl->sessionReviewItems().size(), 2);
    EXPECT_EQ(r.numberOfRows(), 1);
    EXPECT_EQ(r.table()->model()->rowCount(), 1);
    EXPECT_EQ(r.window()->windowTitle(), "Session Review: Words (1 exercise)");

    r.showItems(ctrl->sessionReviewItems(), genreName("en:01_Words_x"));
    EXPECT_EQ(r.table()->model()->rowCount(), 2);
    EXPECT_EQ(r.window()->windowTitle(), "Session Review: Words (2 exercises)");

    // A new session empties the controller's list, not the window's.
    ctrl->stop();
    startWith("en:01_Words_x");
    EXPECT_TRUE(ctrl->sessionReviewItems().isEmpty());
    EXPECT_EQ(r.table()->model()->rowCount(), 2);
}

// The table has the focus as the window's only control, and its first cell
// is current; no focus frame is drawn around it.
TEST_F(ReviewTest, FirstCellHasNoFocusFrame)
{
    TCReviewController &r = show({{"ls -l", "list in detail"}, {"pwd", "where am I"}}, "Shell");
    QTableView *table = r.table();
    ASSERT_TRUE(QTest::qWaitForWindowActive(r.window()));
    table->setFocus();
    const QModelIndex first = table->model()->index(0, 0);
    table->setCurrentIndex(first);
    table->clearSelection();

    // The current cell's edges show the cell's background, as its inside
    // does, not a frame line.
    const QImage shot = table->viewport()->grab().toImage();
    const QRect rect = table->visualRect(first);
    EXPECT_EQ(shot.pixelColor(rect.right() - 1, rect.center().y()),
              shot.pixelColor(rect.right() - 20, rect.center().y()));
    EXPECT_EQ(shot.pixelColor(rect.left(), rect.center().y()),
              shot.pixelColor(rect.left() + 2, rect.top() + 1));
}

TEST_F(ReviewTest, TableColumnsFontsAndRowsAsBuilt)
{
    make();
    TCReviewController &r = show({{"ls -la", "long listing"}}, "Shell");
    QTableView *t = r.table();
    QAbstractItemModel *m = t->model();

    // The third column (what was typed while composing) is hidden for a
    // session without compositions, the fourth (the spelling taken) for one
    // not typed as romaji.
    ASSERT_EQ(m->columnCount(), 4);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Exercise");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Note");
    EXPECT_TRUE(t->isColumnHidden(2));
    EXPECT_TRUE(t->isColumnHidden(3));
    const QFont textFont = m->data(m->index(0, 0), Qt::FontRole).value<QFont>();
    const QFont noteFont = m->data(m->index(0, 1), Qt::FontRole).value<QFont>();
    EXPECT_EQ(textFont, TCNamedFontOr("Monaco", 12, 12));
    EXPECT_EQ(noteFont, TCSystemFont(13));
    EXPECT_EQ(t->verticalHeader()->defaultSectionSize(), 20);
    EXPECT_EQ(t->rowHeight(0), 20);

    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(t->alternatingRowColors());
    EXPECT_FALSE(t->horizontalHeader()->sectionsMovable());
}

TEST_F(ReviewTest, ColumnsShareTheWidthOfTheResizableWindow)
{
    make();
    QList<TCReviewItem> many;
    for (int i = 0; i < 60; i++) // more rows than fit: the vertical scroller shows
        many.append({QString("word %1").arg(i), QString("note %1").arg(i)});
    TCReviewController &r = show(many, "Words");
    QWidget *w = r.window();
    QTableView *t = r.table();
    QHeaderView *h = t->horizontalHeader();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

    EXPECT_EQ(w->size(), QSize(720, 480));
    EXPECT_EQ(w->minimumSize(), QSize(400, 200));
    EXPECT_GT(w->maximumWidth(), 720); // not fixed, unlike the other windows
    EXPECT_EQ(t->geometry(), w->rect());
    EXPECT_TRUE(t->verticalScrollBar()->isVisible());

    auto fits = [&](const char *when) {
        QApplication::processEvents();
        EXPECT_EQ(t->geometry(), w->rect()) << when;
        EXPECT_EQ(h->sectionSize(0) + h->sectionSize(1), t->viewport()->width()) << when;
    };
    fits("first shown");
    // Both columns take an equal part of a change of width.
    const int text0 = h->sectionSize(0), note0 = h->sectionSize(1);
    EXPECT_NEAR(note0 - text0, 80, 2);
    // (The test screen is 800x800: the window is kept inside it.)
    w->resize(790, 560);
    fits("wider");
    EXPECT_NEAR(h->sectionSize(0) - text0, 35, 1);
    EXPECT_NEAR(h->sectionSize(1) - note0, 35, 1);
    w->resize(400, 200);
    fits("smallest");
    EXPECT_NEAR(text0 - h->sectionSize(0), 160, 1);
    EXPECT_NEAR(note0 - h->sectionSize(1), 160, 1);
    w->resize(100, 100);
    EXPECT_EQ(w->size(), QSize(400, 200));
}

TEST_F(ReviewTest, FirstShownCentredThenWhereTheLearnerLeftIt)
{
    make();
    TCReviewController &r = show({{"a", "b"}}, "X");
    QWidget *w = r.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Centred on the screen's available area (the window frame, known only
    // once shown, may shift it by its margins).
    const QPointF centre = TCScreenVisibleFrame(w).center();
    const QPointF d = QRectF(w->frameGeometry()).center() - centre;
    EXPECT_LE(std::abs(d.x()), 4);
    EXPECT_LE(std::abs(d.y()), 4);

    // Shown again while visible: it stays where the learner moved it.
    w->move(w->pos() + QPoint(-40, 30));
    w->resize(500, 300);
    QApplication::processEvents();
    const QRect moved = w->geometry();
    r.showItems({{"c", "d"}}, "X");
    EXPECT_EQ(w->geometry(), moved);

    // Closed: hidden, not destroyed; the next show brings it back where it
    // was, and so does the next program's first one (remembered per screen).
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    r.showItems({{"e", "f"}}, "X");
    EXPECT_EQ(r.window(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), moved);
    EXPECT_EQ(r.objectValue("text", 0), "e");

    // Destroyed while shown: the table lets go of its data source first.
    review.reset();
    QApplication::processEvents();
    QWidget *again = show({{"g", "h"}}, "X").window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again));
    EXPECT_EQ(again->geometry(), moved);
}

// At its minimum and beyond, at the design's font and at 14 points, in both
// languages, the review window shows every column's text without overlap,
// and the rows are as high as their fonts need.
TEST_F(ReviewTest, EverySizeFromTheMinimumShowsEverything)
{
    for (const int px : {13, 19}) {
        for (const int lang : {TC_LANG_EN, TC_LANG_JA}) {
            SCOPED_TRACE(testing::Message() << px << " px, language " << lang);
            tc_lang_set(lang);
            const TCDesktopFont font(px);
            review = std::make_unique<TCReviewController>();
            TCReviewController &r = *review;
            r.showItems({{"かな漢字", "ノート"}}, "X", {"kana"}, {"kanji"});
            QWidget *w = r.window();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            const QSize minimum = w->minimumSize();
            EXPECT_LE(minimum.width(), 1024);
            EXPECT_LE(minimum.height(), 600 - 60);
            for (const QSize size : {minimum, QSize(780, 560)}) {
                w->resize(size);
                EXPECT_EQ(TCLayoutFaults(w), QStringList()) << size.width() << "x" << size.height();
            }
            for (const QFont &f : {r.table()->font(), TCSystemFont(13)})
                EXPECT_GE(r.table()->rowHeight(0), QFontMetrics(f).height());
        }
    }
    tc_lang_set(TC_LANG_EN);
}

} // namespace
