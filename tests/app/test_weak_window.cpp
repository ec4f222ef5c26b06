// Tests of the weak-spot window: the summary, the character and exercise
// tables with their order and texts, the heat map's key levels and corner
// texts, switching the period, the category and the layout, the category
// list being replaced, a missing or broken history, and the reload after a
// session typed in the practice window.
//
// Histories are real: sessions typed through the session engine and stored
// with the history store in a temporary data folder, dated relative to the
// wall clock the window analyses with.
#include "history_fixture.h"
#include "layout_check.h"
#include "practice_fixture.h"
#include "tc_accessibility.h"
#include "tc_keyboard_view.h"
#include "tc_weak_controller.h"
#include "tc_weak_speed_view.h"

#include <QHeaderView>
#include <QLayout>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

#include <vector>

namespace
{

const char *const DRILL = "en:01_Home row_drill";
const char *const WORDS = "en:02_Words_words";

// One exercise as presented and what was typed on it ('\b' is a backspace).
struct Typed {
    const char *text;
    const char *keys;
};

class WeakWindowTest : public HistoryTest
{
  protected:
    void TearDown() override
    {
        weak.reset();
        HistoryTest::TearDown();
    }

    // Types the exercises one after another in one session (judge mode 0
    // "strict" or 1 "free") and stores it as started `daysAgo` days ago.
    void record(const char *setId, int mode, double daysAgo, const std::vector<Typed> &typed,
                const char *input = "")
    {
        tc_session *s = tc_session_new(mode);
        ASSERT_NE(s, nullptr);
        uint64_t t = 1000;
        for (const Typed &e : typed) {
            const QList<uint> cps = QString::fromUtf8(e.text).toUcs4();
            ASSERT_EQ(tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(cps.data()),
                                             size_t(cps.size())),
                      TC_OK);
            for (const uint k : QString::fromUtf8(e.keys).toUcs4()) {
                t += 150;
                if (k == U'\b')
                    tc_session_backspace(s, t);
                else
                    tc_session_input_cp(s, uint32_t(k), t);
            }
        }
        saveSession(s, t + 100, setId, daysAgo, input);
    }

    // The drill's history: one session a day ago, one 40 days ago (the
    // previous period of a 30-day analysis) and one 100 days ago; and one
    // session of the other category a day ago.
    void recordHistory()
    {
        record(DRILL, 0, 1,
               {{"aaaaaaaaaa", "aaqaaaaaaaa"},  // a: 11 tries, typed q once
                {"kkkkkkkkkk", "kkjkkjkkkkkk"}, // k: 12 tries, typed j twice
                {"DdDdDdDdDd", "dDdDdDdDdDd"},  // D: 6 tries (case once), d: 5
                {"abc", "acbc"},                // b: typed c (skipped), 2 tries
                {"ssssssssss", "ssssssssss"},   // s: 10 clean
                {"aaaaaaaaaa", "aaaaaaaaaa"}}); // a: 10 clean, the exercise again
        record(DRILL, 0, 40,
               {{"aaaaaaaaaa", "aqaqaaaaaaaa"}, // a: 12 tries, 2 misses
                {"zzzzzzzzzz", "zzzzzzzzzz"}}); // z: only in the previous period
        record(DRILL, 0, 100, {{"lll", "lll"}});
        record(WORDS, 1, 1, {{"hhhhhhhhhh", "hhhhhhhhhh"}});
    }

    TCWeakController &make(tc_history *h)
    {
        weak = std::make_unique<TCWeakController>(
            h, QStringList{QString::fromUtf8(DRILL), QString::fromUtf8(WORDS)},
            QStringList{QStringLiteral("Home row"), QStringLiteral("Words")});
        weak->setKeyboard(tc_keyboard_get(0));
        return *weak;
    }

    QString summary() const { return weak->widgets().summaryField->text(); }

    // One table as rows of cells, in column order.
    QStringList rows(TCWeakController::Table table, const QStringList &columns) const
    {
        QStringList out;
        for (int r = 0; r < weak->rowCount(table); r++) {
            QStringList cells;
            for (const QString &c : columns)
                cells << weak->value(table, c, r);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList charRows() const
    {
        return rows(TCWeakController::Table::Chars,
                    {"char", "rate", "attempts", "confused", "prev"});
    }
    QStringList problemRows() const
    {
        return rows(TCWeakController::Table::Problems, {"text", "rate", "attempts", "shown"});
    }

    // The heat level and corner text of the key that types `cp`.
    std::pair<int, QString> keyHeat(uint32_t cp) const
    {
        const TCKeyboardView *view = weak->widgets().keyboardView;
        uint64_t key = 0;
        EXPECT_TRUE(tc_keyboard_lookup(view->keyboard(), cp, &key, nullptr)) << cp;
        EXPECT_NE(view->levels(), nullptr);
        if (!view->levels())
            return {-1, QString()};
        return {view->levels()[key], weak->heatTexts().value(qsizetype(key))};
    }

    void select(int setIndex, int periodIndex)
    {
        weak->widgets().setPopup->setCurrentIndex(setIndex);
        weak->widgets().periodPopup->setCurrentIndex(periodIndex);
        weak->optionChanged();
    }

    std::unique_ptr<TCWeakController> weak;
};

} // namespace

using Table = TCWeakController::Table;

TEST_F(WeakWindowTest, WindowIsBuiltHiddenWithItsControlsAndColumns)
{
    TCWeakController &w = make(history);
    const TCWeakWidgets &ui = w.widgets();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ui.window->windowTitle(), QStringLiteral("Weak Spots"));
    // The view tabs on top, the Speed view starts hidden; below the choices
    // the heat map with the summary beside it, then the two tables.
    EXPECT_EQ(ui.viewTabs->count(), 2);
    EXPECT_EQ(ui.viewTabs->currentIndex(), 0);
    EXPECT_TRUE(ui.speedView->isHidden());
    ui.window->layout()->activate();
    EXPECT_LT(ui.viewTabs->y(), ui.setPopup->y());
    EXPECT_LT(ui.setPopup->y(), ui.keyboardView->y());
    EXPECT_EQ(ui.summaryField->y(), ui.keyboardView->y());
    EXPECT_LT(ui.keyboardView->x() + ui.keyboardView->width(), ui.summaryField->x());
    EXPECT_LT(ui.keyboardView->y() + ui.keyboardView->height(), ui.charTable->y());
    EXPECT_EQ(ui.charTable->y(), ui.problemTable->y());
    EXPECT_LT(ui.charTable->x() + ui.charTable->width(), ui.problemTable->x());
    EXPECT_EQ(ui.setPopup->count(), 3);
    EXPECT_EQ(ui.setPopup->itemText(0), QStringLiteral("All categories"));
    EXPECT_EQ(ui.setPopup->itemText(2), QStringLiteral("Words"));
    EXPECT_EQ(ui.periodPopup->currentIndex(), 1);
    EXPECT_EQ(ui.periodPopup->itemText(2), QStringLiteral("All time"));
    EXPECT_EQ(w.periodDays(), 30);
    EXPECT_EQ(ui.layoutField->text(), QStringLiteral("Keyboard: JIS (see Practice menu)"));
    EXPECT_TRUE(ui.helpField->text().contains(QStringLiteral("Under 10 tries")));
    EXPECT_TRUE(ui.summaryField->text().isEmpty()); // nothing analysed before the first show

    w.showWindowForSet(QString());
    const struct {
        QTableView *table;
        QStringList titles;
    } tables[] = {
        {ui.charTable, {"Char", "Rate", "Tries", "Typed as", "Previous period"}},
        {ui.problemTable, {"Exercise", "Rate", "Tries", "Seen"}},
    };
    for (const auto &t : tables) {
        QAbstractItemModel *m = t.table->model();
        ASSERT_EQ(m->columnCount(), t.titles.size());
        int total = 0;
        for (int c = 0; c < m->columnCount(); c++) {
            EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), t.titles[c]);
            total += t.table->columnWidth(c);
        }
        // The columns fill the table inside its frame and scroller.
        EXPECT_EQ(total, t.table->viewport()->width()) << t.titles[0].toStdString();
    }
}

// At its minimum the window fits a 1024x600 screen (1024x768 and 1280x720
// with a 14-point desktop font), in both languages and in both views; every size from there
// shows everything, and what it grows by goes to the heat map and tables.
TEST_F(WeakWindowTest, EverySizeFromTheMinimumShowsEverything)
{
    record(DRILL, 0, 1, {{"kkkkkkkkkk", "kkjkkjkkkkkk"}}, "romaji");
    for (const int px : {13, 19}) {
        for (const int lang : {TC_LANG_EN, TC_LANG_JA}) {
            SCOPED_TRACE(testing::Message() << px << " px, language " << lang);
            tc_lang_set(lang);
            const TCDesktopFont font(px);
            TCWeakController &w = make(history);
            w.showWindowForSet(QString::fromUtf8(DRILL));
            QWidget *win = w.widgets().window;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
            for (const int view : {0, 1}) {
                w.widgets().viewTabs->setCurrentIndex(view);
                QApplication::processEvents();
                win->layout()->activate();
                const QSize minimum = win->minimumSize();
                EXPECT_LE(minimum.width(), 1024) << view;
                EXPECT_LE(minimum.height(), (px == 13 ? 600 : 720) - 60) << view;
                for (const QSize size : {minimum, QSize(1000, 540), QSize(1600, 1000)}) {
                    win->resize(size.expandedTo(minimum));
                    EXPECT_EQ(TCLayoutFaults(win), QStringList())
                        << view << " at " << size.width() << "x" << size.height();
                }
            }
            w.widgets().viewTabs->setCurrentIndex(0);
            win->layout()->activate();
            win->resize(win->minimumSize());
            QApplication::processEvents();
            const QSize map = w.widgets().keyboardView->size(),
                        table = w.widgets().charTable->size();
            win->resize(win->minimumSize() + QSize(300, 200));
            QApplication::processEvents();
            EXPECT_GT(w.widgets().keyboardView->width(), map.width() + 200);
            // Most of the height the window grew by goes to the heat map's
            // row and the tables'.
            const int grown = win->height() - win->minimumHeight();
            EXPECT_GT(grown, 50);
            EXPECT_GE(w.widgets().keyboardView->height() + w.widgets().charTable->height(),
                      map.height() + table.height() + grown / 2);
        }
    }
    tc_lang_set(TC_LANG_EN);
}

TEST_F(WeakWindowTest, EmptyHistoryShowsNoRecordsAndAnAllGreyMap)
{
    TCWeakController &w = make(history);
    w.showWindowForSet(QString());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(summary(),
              QStringLiteral("0 sessions   0 tries\n\nNo records for this selection yet. "
                             "Practice, and your weak characters will appear here."));
    EXPECT_EQ(w.rowCount(Table::Chars), 0);
    EXPECT_EQ(w.rowCount(Table::Problems), 0);
    const TCKeyboardView *view = w.widgets().keyboardView;
    EXPECT_TRUE(view->isHeatMode());
    EXPECT_TRUE(view->showsLegend());
    EXPECT_EQ(view->caption(), QStringLiteral("Error rate by key"));
    ASSERT_NE(view->levels(), nullptr);
    for (uint64_t i = 0; i < view->keyboard()->count; i++) {
        EXPECT_EQ(view->levels()[i], TC_LEVEL_NO_DATA) << i;
        EXPECT_TRUE(w.heatTexts().value(qsizetype(i)).isNull()) << i;
    }
}

TEST_F(WeakWindowTest, OneCategoryOverThirtyDays)
{
    recordHistory();
    TCWeakController &w = make(history);
    w.showWindowForSet(QString::fromUtf8(DRILL));
    EXPECT_EQ(w.widgets().setPopup->currentIndex(), 1);
    EXPECT_EQ(summary(), QStringLiteral("1 session   58 tries\n"
                                        "Error rate 8.6% (5 errors)\n"
                                        "Previous 30 days 9.1% → improving\n"
                                        "\n"
                                        "Error patterns\n"
                                        "• Uppercase / lowercase mix-up   1 (20%)\n"
                                        "• Skipped (typed the next character first)   1 (20%)\n"
                                        "• Other mistypes   3 (60%)\n"));
    // Ten tries or more first by rate; then fewer tries, "Low", by tries.
    // z was typed only in the previous period: no row.
    EXPECT_EQ(charRows(), QStringList({
                              "k|16.7%|12|→ j (2)|",
                              "a|4.5%|22|→ q (1)|16.7% (better)",
                              "s|0.0%|10||",
                              "D|Low|6|→ d (1)|",
                              "d|Low|5||",
                              "b|Low|2|→ c (1)|",
                              "c|Low|1||",
                          }));
    EXPECT_EQ(problemRows(), QStringList({
                                 "kkkkkkkkkk|16.7%|12|1",
                                 "DdDdDdDdDd|9.1%|11|1",
                                 "aaaaaaaaaa|4.8%|21|2",
                                 "ssssssssss|0.0%|10|1",
                                 "abc|Low|4|1",
                             }));
    // What the tables show is what the controller answers; rates and counts
    // are right-aligned, names left.
    QAbstractItemModel *m = w.widgets().charTable->model();
    EXPECT_EQ(m->rowCount(), 7);
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), QStringLiteral("a"));
    EXPECT_TRUE(m->data(m->index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
    EXPECT_TRUE(m->data(m->index(1, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignLeft);
    EXPECT_FALSE(m->flags(m->index(1, 1)) & Qt::ItemIsEditable);
    // Out of range and unknown columns are empty.
    EXPECT_EQ(w.value(Table::Chars, "char", 7), QString());
    EXPECT_EQ(w.value(Table::Chars, "char", -1), QString());
    EXPECT_EQ(w.value(Table::Problems, "char", 0), QString());
}

TEST_F(WeakWindowTest, PeriodsAndCategories)
{
    recordHistory();
    TCWeakController &w = make(history);
    w.showWindowForSet(QString::fromUtf8(DRILL));
    const struct {
        const char *name;
        int set, period, days;
        QString summary;
        QStringList firstChars;
    } cases[] = {
        {"drill, 14 days: the previous period is empty",
         1,
         0,
         14,
         "1 session   58 tries\nError rate 8.6% (5 errors)\n\nError patterns\n"
         "• Uppercase / lowercase mix-up   1 (20%)\n"
         "• Skipped (typed the next character first)   1 (20%)\n"
         "• Other mistypes   3 (60%)\n",
         {"k|16.7%|12|→ j (2)|", "a|4.5%|22|→ q (1)|"}},
        {"drill, all time: every session, no previous period",
         1,
         2,
         0,
         "3 sessions   83 tries\nError rate 8.4% (7 errors)\n\nError patterns\n"
         "• Uppercase / lowercase mix-up   1 (14%)\n"
         "• Skipped (typed the next character first)   1 (14%)\n"
         "• Other mistypes   5 (71%)\n",
         {"k|16.7%|12|→ j (2)|", "a|8.8%|34|→ q (3)|", "s|0.0%|10||", "z|0.0%|10||",
          "D|Low|6|→ d (1)|", "d|Low|5||", "l|Low|3||"}},
        {"all categories, 30 days",
         0,
         1,
         30,
         "2 sessions   68 tries\nError rate 7.4% (5 errors)\nPrevious 30 days 9.1% → improving\n\n"
         "Error patterns\n"
         "• Uppercase / lowercase mix-up   1 (20%)\n"
         "• Skipped (typed the next character first)   1 (20%)\n"
         "• Other mistypes   3 (60%)\n",
         {"k|16.7%|12|→ j (2)|", "a|4.5%|22|→ q (1)|16.7% (better)", "h|0.0%|10||", "s|0.0%|10||"}},
        {"words, 30 days: no errors, no previous tries",
         2,
         1,
         30,
         "1 session   10 tries\nError rate 0.0% (0 errors)\n",
         {"h|0.0%|10||"}},
    };
    for (const auto &c : cases) {
        select(c.set, c.period);
        EXPECT_EQ(w.periodDays(), c.days) << c.name;
        EXPECT_EQ(summary(), c.summary) << c.name;
        EXPECT_EQ(charRows().mid(0, c.firstChars.size()), c.firstChars) << c.name;
    }
}

TEST_F(WeakWindowTest, HeatMapByKeyAndLayoutSwitchWithoutNewAnalysis)
{
    recordHistory();
    TCWeakController &w = make(history);
    w.showWindowForSet(QString::fromUtf8(DRILL));
    const struct {
        uint32_t cp;
        int level;
        QString text;
    } keys[] = {
        {'k', TC_LEVEL_WEAK, "17%"},
        {'a', TC_LEVEL_PRACTICE, "5%"},
        {'s', TC_LEVEL_STRONG, "0%"},
        {'D', TC_LEVEL_WEAK, "9%"}, // D and d: 11 tries on one key
        {'b', TC_LEVEL_NO_DATA, QString()},
        {'j', TC_LEVEL_NO_DATA, QString()},
        {'z', TC_LEVEL_NO_DATA, QString()}, // previous period only
        {' ', TC_LEVEL_NO_DATA, QString()},
    };
    for (const auto &k : keys) {
        const auto [level, text] = keyHeat(k.cp);
        EXPECT_EQ(level, k.level) << char(k.cp);
        EXPECT_EQ(text, k.text) << char(k.cp);
        EXPECT_EQ(text.isNull(), k.text.isNull()) << char(k.cp);
    }

    // A session saved after the analysis: switching the layout maps the same
    // report onto the US keys; it does not analyse again.
    record(DRILL, 0, 0, {{"bbbbbbbbbbbb", "bbbbbbbbbbbb"}});
    w.setKeyboard(tc_keyboard_get(1));
    EXPECT_EQ(w.widgets().keyboardView->keyboard(), tc_keyboard_get(1));
    EXPECT_EQ(w.widgets().layoutField->text(), QStringLiteral("Keyboard: US (see Practice menu)"));
    EXPECT_TRUE(w.widgets().keyboardView->isHeatMode());
    EXPECT_EQ(keyHeat('k'), std::make_pair(int(TC_LEVEL_WEAK), QStringLiteral("17%")));
    EXPECT_EQ(keyHeat('b').first, TC_LEVEL_NO_DATA);
    EXPECT_TRUE(summary().startsWith(QStringLiteral("1 session   58 tries\n")));

    // Once the window is reloaded the new session counts.
    w.reloadIfVisible();
    EXPECT_EQ(keyHeat('b'),
              std::make_pair(int(TC_LEVEL_PRACTICE), QStringLiteral("7%"))); // 14 tries, 1 miss
    EXPECT_TRUE(summary().startsWith(QStringLiteral("2 sessions   70 tries\n")));
}

TEST_F(WeakWindowTest, LayoutSwitchWhileHiddenLeavesTheMapForTheNextShow)
{
    recordHistory();
    TCWeakController &w = make(history);
    w.setKeyboard(tc_keyboard_get(1));
    EXPECT_FALSE(w.widgets().keyboardView->isHeatMode());
    EXPECT_EQ(w.widgets().keyboardView->levels(), nullptr);
    w.showWindowForSet(QString::fromUtf8(DRILL));
    EXPECT_EQ(keyHeat('a').first, TC_LEVEL_PRACTICE);
}

TEST_F(WeakWindowTest, ShowingForASetSelectsItOnlyWhileHidden)
{
    recordHistory();
    TCWeakController &w = make(history);
    w.showWindowForSet(QStringLiteral("my:unknown"));
    EXPECT_EQ(w.widgets().setPopup->currentIndex(), 0);
    EXPECT_TRUE(summary().startsWith(QStringLiteral("2 sessions")));
    // While shown, the learner's own choice stays.
    select(2, 1);
    w.showWindowForSet(QString::fromUtf8(DRILL));
    EXPECT_EQ(w.widgets().setPopup->currentIndex(), 2);
    // Hidden again: the practice window's category is taken.
    w.widgets().window->close();
    EXPECT_FALSE(w.isVisible());
    w.showWindowForSet(QString::fromUtf8(DRILL));
    EXPECT_EQ(w.widgets().setPopup->currentIndex(), 1);
    EXPECT_TRUE(summary().startsWith(QStringLiteral("1 session   58 tries")));
}

TEST_F(WeakWindowTest, NewCategoryListKeepsTheSelectionOrFallsBack)
{
    recordHistory();
    TCWeakController &w = make(history);
    w.showWindowForSet(QString::fromUtf8(WORDS));
    ASSERT_EQ(w.widgets().setPopup->currentIndex(), 2);

    // Still there, at another place.
    w.setSetIds({QString::fromUtf8(WORDS), QStringLiteral("my:new")}, {"Words", "New (custom)"});
    EXPECT_EQ(w.widgets().setPopup->currentIndex(), 1);
    EXPECT_EQ(w.widgets().setPopup->itemText(1), QStringLiteral("Words"));
    EXPECT_TRUE(summary().startsWith(QStringLiteral("1 session   10 tries")));

    // Gone: "All categories", analysed again at once.
    w.setSetIds({QString::fromUtf8(DRILL)}, {"Home row"});
    EXPECT_EQ(w.widgets().setPopup->count(), 2);
    EXPECT_EQ(w.widgets().setPopup->currentIndex(), 0);
    EXPECT_TRUE(summary().startsWith(QStringLiteral("2 sessions   68 tries")));
    EXPECT_EQ(w.categorySetIds(), QStringList{QString::fromUtf8(DRILL)});
}

TEST_F(WeakWindowTest, WithoutAHistoryTheSummarySaysSoAndTheKeyboardStays)
{
    TCWeakController &w = make(nullptr);
    w.showWindowForSet(QString());
    EXPECT_EQ(summary(),
              QStringLiteral("Cannot analyze because your history could not be opened."));
    EXPECT_EQ(w.rowCount(Table::Chars), 0);
    EXPECT_EQ(w.rowCount(Table::Problems), 0);
    EXPECT_FALSE(w.widgets().keyboardView->isHeatMode());
    EXPECT_EQ(w.widgets().keyboardView->caption(), QString());
}

TEST_F(WeakWindowTest, AFailedAnalysisShowsTheStatusAndAGreyMap)
{
    recordHistory();
    TCWeakController &w = make(history);
    w.showWindowForSet(QString::fromUtf8(DRILL));
    ASSERT_EQ(w.rowCount(Table::Chars), 7);

    // Another connection removes the events the analysis reads.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE events;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    w.reloadIfVisible();
    EXPECT_EQ(summary(), QStringLiteral("Could not analyze (Could not read or write the history "
                                        "database)."));
    EXPECT_EQ(w.rowCount(Table::Chars), 0);
    EXPECT_EQ(w.rowCount(Table::Problems), 0);
    EXPECT_TRUE(w.widgets().keyboardView->showsLegend());
    EXPECT_EQ(keyHeat('k'), std::make_pair(int(TC_LEVEL_NO_DATA), QString()));
}

TEST_F(WeakWindowTest, JapaneseTextsAndTheTwoSpaces)
{
    tc_lang_set(TC_LANG_JA);
    // Keep-errors mode: a space typed for the ideographic space, deleted and
    // typed again.
    record("08_ひらがな_hiragana", 1, 1, {{"あ　い う", "あ \b　い う"}});
    TCWeakController &w = make(history);
    EXPECT_EQ(w.widgets().window->windowTitle(), QStringLiteral("苦手分析"));
    EXPECT_EQ(w.widgets().setPopup->itemText(0), QStringLiteral("すべてのジャンル"));
    w.showWindowForSet(QString());
    EXPECT_TRUE(
        summary().startsWith(QStringLiteral("練習 1 回　試行 6 回\n誤入力率 16.7%（1 回）\n")))
        << summary().toStdString();
    EXPECT_TRUE(summary().contains(QStringLiteral("・全角・半角の違い　1 回（100%）")))
        << summary().toStdString();
    EXPECT_EQ(charRows(), QStringList({
                              "全角スペース|不足|2|→ スペース（1）|",
                              "スペース|不足|1||", // equal tries: the report's order
                              "あ|不足|1||",
                              "い|不足|1||",
                              "う|不足|1||",
                          }));
    EXPECT_EQ(problemRows(), QStringList({"あ　い う|不足|6|1"}));

    // "全角スペース" is wider than the "Char" column in the table's font: it
    // is set smaller so it shows in full; a cell that fits keeps the font.
    const QTableView *table = w.widgets().charTable;
    QAbstractItemModel *m = table->model();
    const QVariant font = m->data(m->index(0, 0), Qt::FontRole);
    ASSERT_TRUE(font.canConvert<QFont>());
    EXPECT_LE(TCTextSize(w.value(Table::Chars, "char", 0), font.value<QFont>()).width(),
              table->columnWidth(0) -
                  2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1));
    EXPECT_FALSE(m->data(m->index(2, 0), Qt::FontRole).isValid());
}

// The window next to the real practice window: a session typed and stopped
// there is in the weak-spot window after reloadIfVisible, and a hidden
// window is analysed only when it is shown again.
class WeakWindowPracticeTest : public PracticeTest
{
};

TEST_F(WeakWindowPracticeTest, ReloadsAfterASavedSessionOnlyWhenVisible)
{
    writeBuiltin("01_Home row_drill.txt", "asdf\n");
    TCController &c = make();
    const QString setId = QStringLiteral("en:01_Home row_drill");
    TCWeakController w(c.historyHandle(), c.genres().setIds, c.genres().names);
    w.setKeyboard(c.keyboardLayout());
    w.showWindowForSet(setId);
    EXPECT_EQ(w.widgets().setPopup->currentIndex(), 1);
    EXPECT_EQ(w.widgets().setPopup->itemText(1), c.genres().names.first());
    EXPECT_TRUE(
        w.widgets().summaryField->text().startsWith(QStringLiteral("0 sessions   0 tries")));

    const auto session = [&](const QString &keys) {
        startWith(setId, 0, 1); // free practice, keep errors
        type(keys);
        now += 2000;
        ui().stopButton->click();
        ASSERT_FALSE(c.isRunning());
    };
    session(QStringLiteral("asxdf")); // x stands until deleted: d and f are not counted
    w.reloadIfVisible();
    EXPECT_EQ(w.widgets().summaryField->text().section(QLatin1Char('\n'), 0, 1),
              QStringLiteral("1 session   3 tries\nError rate 33.3% (1 error)"));

    w.widgets().window->close();
    session(QStringLiteral("asdf"));
    w.reloadIfVisible();
    EXPECT_TRUE(w.widgets().summaryField->text().startsWith(QStringLiteral("1 session ")));
    w.showWindowForSet(setId);
    EXPECT_TRUE(
        w.widgets().summaryField->text().startsWith(QStringLiteral("2 sessions   7 tries")));
}

TEST_F(WeakWindowTest, ALongSummaryIsSetSmallerToFitItsField)
{
    tc_lang_set(TC_LANG_JA);
    // Every error kind a hundred times: "a" for "A" (case), a space for the
    // ideographic space (width), "c" before "b" (skipped), "b" again
    // (extra), "x" for "d" (other); and a previous period.
    std::vector<Typed> typed(100, {"Abc　d", nullptr});
    const QByteArray k = QStringLiteral("aAcbbc 　xd").toUtf8();
    for (Typed &t : typed)
        t.keys = k.constData();
    record(DRILL, 0, 1, typed);
    record(DRILL, 0, 40, {{"aaaaaaaaaa", "aqaaaaaaaaa"}});
    const TCDesktopFont font(13); // the summary's frame is for the design's font
    TCWeakController &w = make(history);
    w.showWindowForSet(QString::fromUtf8(DRILL));
    QApplication::processEvents();
    const QLabel *field = w.widgets().summaryField;
    for (unsigned kind = TC_MSG_MISS_FIRST; kind < TC_MSG_MISS_FIRST + TC_MSG_MISS_COUNT; kind++)
        EXPECT_TRUE(summary().contains(
            TCSF(TC_MSG_MISS_PATTERN_ITEM, TCStr(kind).toUtf8().constData(), 100LL, 20.0)))
            << kind;
    EXPECT_LT(field->font().pointSizeF(), TCSystemFont(12).pointSizeF());
    EXPECT_LE(TCWrappedTextHeight(summary(), field->font(), field->width()), field->height());

    // A short summary keeps the full size.
    select(2, 1);
    EXPECT_EQ(field->font(), TCSystemFont(12));
}

namespace
{

// A category with romaji sessions offers the input beside the category and
// the period; each input is analysed on its own (letters or kana), and a
// category without romaji sessions counts every session as before.
TEST_F(WeakWindowTest, TheInputIsOfferedForCategoriesWithRomajiSessions)
{
    record(DRILL, 0, 1, {{"kkkkkkkkkk", "kkjkkjkkkkkk"}}, "romaji");         // letters
    record(DRILL, 0, 1, {{"かかかかかかかかかか", "かかかかかかかかかか"}}); // kana
    record(WORDS, 0, 1, {{"hhhhhhhhhh", "hhhhhhhhhh"}});
    TCWeakController &w = make(history);
    const TCWeakWidgets &ui = w.widgets();
    // The choices follow each other on one row, nothing cut off.
    const auto inOrder = [&ui] {
        QList<const QWidget *> row{ui.setPopup, ui.periodPopup};
        if (ui.inputPopup->isVisible())
            row << ui.inputPopup;
        row << ui.layoutField;
        for (qsizetype i = 1; i < row.size(); i++)
            if (row[i - 1]->x() + row[i - 1]->width() > row[i]->x() ||
                qAbs(row[i - 1]->geometry().center().y() - row[i]->geometry().center().y()) > 2)
                return false;
        return true;
    };

    w.showWindowForSet(QString::fromUtf8(WORDS));
    EXPECT_FALSE(w.offersInput());
    EXPECT_FALSE(ui.inputPopup->isVisible());
    EXPECT_TRUE(inOrder());
    EXPECT_EQ(TCLayoutFaults(ui.window), QStringList());

    select(1, 1); // the drill, which has romaji sessions
    EXPECT_TRUE(w.offersInput());
    EXPECT_TRUE(ui.inputPopup->isVisible());
    EXPECT_EQ(ui.inputPopup->itemText(0), "Input method");
    EXPECT_EQ(ui.inputPopup->itemText(1), "Romaji");
    EXPECT_EQ(TCLabelName(ui.inputLabel->text()), "Input");
    QApplication::processEvents();
    EXPECT_TRUE(inOrder());
    EXPECT_EQ(TCLayoutFaults(ui.window), QStringList());
    EXPECT_EQ(ui.inputPopup->currentIndex(), 0);
    EXPECT_EQ(charRows(), QStringList{QStringLiteral("か|0.0%|10||")});
    EXPECT_EQ(keyHeat('k').first, TC_LEVEL_NO_DATA);

    ui.inputPopup->setCurrentIndex(1);
    w.optionChanged();
    EXPECT_EQ(charRows(), QStringList{"k|16.7%|12|→ j (2)|"});
    // A romaji session stored as older programs stored it (its guide as
    // the exercise) is marked as romaji.
    EXPECT_EQ(problemRows(), QStringList{"kkkkkkkkkk (romaji)|16.7%|12|1"});
    EXPECT_EQ(keyHeat('k'), (std::pair<int, QString>{TC_LEVEL_WEAK, "17%"}));
    EXPECT_TRUE(summary().startsWith("1 session   12 tries")) << summary().toStdString();

    // All categories: there are romaji sessions, so the input is offered.
    select(0, 1);
    EXPECT_TRUE(w.offersInput());
    EXPECT_EQ(charRows(), QStringList{"k|16.7%|12|→ j (2)|"});
    ui.inputPopup->setCurrentIndex(0);
    w.optionChanged();
    EXPECT_EQ(charRows(), (QStringList{"h|0.0%|10||", QStringLiteral("か|0.0%|10||")}));
}

// Romaji sessions are also read as kana: the weak kana come first, in
// their own table above the letters, each key charged to the kana it
// spelt; the input method's sessions show no kana table.
TEST_F(WeakWindowTest, RomajiSessionsShowTheirWeakKanaAboveTheLetters)
{
    // しかし typed six times, the second し missed once each time (x for
    // h): し 7 keys with 1 miss a time, か 2 keys.
    tc_session *s = tc_session_new(0);
    uint64_t t = 1000;
    for (int i = 0; i < 6; i++) {
        const QList<uint> cps = QStringLiteral("しかし").toUcs4();
        tc_romaji *m = nullptr;
        ASSERT_EQ(tc_romaji_new(reinterpret_cast<const uint32_t *>(cps.data()), size_t(cps.size()),
                                TC_ROMAJI_HEPBURN, &m),
                  TC_OK);
        ASSERT_EQ(tc_romaji_session_start(m, s), TC_OK);
        for (char k : std::string("shikasxhi"))
            EXPECT_EQ(tc_romaji_session_input(m, s, uint32_t(k), t += 150), TC_OK);
        tc_romaji_free(m);
    }
    saveSession(s, t + 100, DRILL, 1, "romaji");
    record(DRILL, 0, 1, {{"かかかかかかかかかか", "かかかかかかかかかか"}});

    TCWeakController &w = make(history);
    const TCWeakWidgets &ui = w.widgets();
    w.showWindowForSet(QString::fromUtf8(DRILL));
    ASSERT_TRUE(w.offersInput());
    EXPECT_FALSE(ui.kanaTable->isVisible());
    EXPECT_EQ(TCLabelName(ui.charLabel->text()),
              "Weak characters and symbols (highest error rate first)");

    ui.inputPopup->setCurrentIndex(1);
    w.optionChanged();
    EXPECT_TRUE(ui.kanaTable->isVisible());
    EXPECT_EQ(TCLabelName(ui.kanaLabel->text()), "Weak kana (highest error rate first)");
    EXPECT_EQ(ui.charLabel->text(), "Romaji keys (highest error rate first)");
    EXPECT_LT(ui.kanaTable->geometry().bottom(), ui.charLabel->geometry().top());
    EXPECT_EQ(rows(Table::Kana, {"kana", "rate", "attempts", "prev"}),
              (QStringList{QStringLiteral("し|14.3%|42|"), QStringLiteral("か|0.0%|12|")}));
    // The letters stay letters: the six misses are on h.
    EXPECT_EQ(charRows().first(), "h|33.3%|18|→ x (6)|");
    EXPECT_EQ(w.currentKana().misses, w.currentReport().misses);

    // The Speed view hides it with the other tables.
    w.showView(1);
    EXPECT_FALSE(ui.kanaTable->isVisible());
    w.showView(0);
    EXPECT_TRUE(ui.kanaTable->isVisible());

    ui.inputPopup->setCurrentIndex(0);
    w.optionChanged();
    EXPECT_FALSE(ui.kanaTable->isVisible());
    EXPECT_EQ(w.rowCount(Table::Kana), 0);
}

// Kana-key sessions show their kana too: both caps of が count on が; the
// caps stay in the characters' table.
TEST_F(WeakWindowTest, KanaKeySessionsShowTheKanaTheirCapsType)
{
    tc_session *s = tc_session_new(0);
    uint64_t t = 1000;
    const QList<uint> cps = QStringLiteral("がか").toUcs4();
    tc_kana *m = nullptr;
    ASSERT_EQ(tc_kana_new(reinterpret_cast<const uint32_t *>(cps.data()), size_t(cps.size()), &m),
              TC_OK);
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(tc_kana_session_start(m, s), TC_OK);
        for (uint k : QStringLiteral("かさ゛か").toUcs4()) // さ for ゛: a miss
            EXPECT_EQ(tc_kana_session_input(m, s, uint32_t(k), t += 150), TC_OK);
    }
    tc_kana_free(m);
    saveSession(s, t + 100, DRILL, 1, "kana");

    TCWeakController &w = make(history);
    const TCWeakWidgets &ui = w.widgets();
    w.showWindowForSet(QString::fromUtf8(DRILL));
    ui.inputPopup->setCurrentIndex(2);
    w.optionChanged();
    EXPECT_TRUE(ui.kanaTable->isVisible());
    EXPECT_EQ(ui.charLabel->text(), "Weak characters and symbols (highest error rate first)");
    EXPECT_EQ(rows(Table::Kana, {"kana", "rate", "attempts", "prev"}),
              (QStringList{QStringLiteral("が|33.3%|15|"), QStringLiteral("か|Low|5|")}));
}

} // namespace
