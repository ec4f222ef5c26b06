// Tests of the Speed view of the weak-spot window: switching views, the
// heat map of median times with its bands and legend, the character, pair
// and finger tables with the previous period, the category, period and
// layout choices, both languages, a missing history; and the slowest pair
// in the practice window's result line.
//
// Histories are real: sessions typed through the session engine at known
// times and stored with the history store in a temporary data folder,
// dated relative to the wall clock the window analyses with.
#include "history_fixture.h"
#include "practice_fixture.h"
#include "tc_accessibility.h"
#include "tc_keyboard_view.h"
#include "tc_toolkit.h"
#include "tc_weak_controller.h"
#include "tc_weak_speed_view.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTableView>

#include <functional>
#include <vector>

namespace
{

const char *const DRILL = "en:01_Home row_drill";
const char *const WORDS = "en:02_Words_words";

// The time before typing `ch` right after `prev` (0 for the first key).
using Pace = std::function<uint64_t(uint32_t prev, uint32_t ch)>;

// The learner of these tests: s is slow after a, d middling after s, a and
// f are fast.
uint64_t drill_pace(uint32_t prev, uint32_t ch)
{
    if (prev == 'a' && ch == 's')
        return 500;
    if (prev == 's' && ch == 'd')
        return 300;
    if (prev == 'f' && ch == 'a')
        return 200;
    return 150;
}

class SpeedViewTest : public HistoryTest
{
  protected:
    void TearDown() override
    {
        weak.reset();
        HistoryTest::TearDown();
    }

    // Types each exercise correctly at `pace` in one session and stores it
    // as started `daysAgo` days ago.
    void record(const char *setId, double daysAgo, const std::vector<const char *> &texts,
                const Pace &pace)
    {
        tc_session *s = tc_session_new(0);
        ASSERT_NE(s, nullptr);
        uint64_t t = 1000;
        for (const char *text : texts) {
            const QList<uint> cps = QString::fromUtf8(text).toUcs4();
            ASSERT_EQ(tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(cps.data()),
                                             size_t(cps.size())),
                      TC_OK);
            uint32_t prev = 0;
            for (const uint k : cps) {
                t += prev == 0 ? 800 : pace(prev, k);
                ASSERT_EQ(tc_session_input_cp(s, k, t), TC_OK);
                prev = k;
            }
        }
        saveSession(s, t + 100, setId, daysAgo);
    }

    // The drill a day ago at the learner's pace, and 40 days ago evenly at
    // 400 ms; the other category a day ago.
    void recordHistory()
    {
        const char *drill = "asdfasdfasdfasdfasdfasdf";
        record(DRILL, 1, {drill, drill}, drill_pace);
        record(DRILL, 40, {drill, drill}, [](uint32_t, uint32_t) { return 400; });
        record(WORDS, 1, {"jjjjjjjjjjjj"}, [](uint32_t, uint32_t) { return 100; });
    }

    TCWeakController &make(tc_history *h, unsigned layout = 0)
    {
        weak = std::make_unique<TCWeakController>(
            h, QStringList{QString::fromUtf8(DRILL), QString::fromUtf8(WORDS)},
            QStringList{QStringLiteral("Home row"), QStringLiteral("Words")});
        weak->setKeyboard(tc_keyboard_get(layout));
        return *weak;
    }
    TCWeakSpeedView &speed() const { return *weak->widgets().speedView; }

    // Shows the window for `setId` and switches to the Speed view as the
    // learner does, with the tab.
    void showSpeed(const char *setId)
    {
        weak->showWindowForSet(setId ? QString::fromUtf8(setId) : QString());
        weak->widgets().viewTabs->setCurrentIndex(1);
    }

    QStringList rows(TCWeakSpeedView::Table table, const QStringList &columns) const
    {
        QStringList out;
        for (int r = 0; r < speed().rowCount(table); r++) {
            QStringList cells;
            for (const QString &c : columns)
                cells << speed().value(table, c, r);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList charRows() const
    {
        return rows(TCWeakSpeedView::Table::Chars, {"char", "median", "intervals", "prev"});
    }
    QStringList pairRows() const
    {
        return rows(TCWeakSpeedView::Table::Pairs, {"pair", "median", "intervals", "prev"});
    }
    QStringList fingerRows() const
    {
        return rows(TCWeakSpeedView::Table::Fingers, {"finger", "attempts", "rate", "median"});
    }

    // The heat level and corner text of the key that types `cp`.
    std::pair<int, QString> keyHeat(uint32_t cp) const
    {
        const TCKeyboardView *view = speed().keyboardView();
        uint64_t key = 0;
        EXPECT_TRUE(tc_keyboard_lookup(view->keyboard(), cp, &key, nullptr)) << cp;
        if (!view->levels())
            return {-1, QString()};
        return {view->levels()[key], speed().heatTexts().value(qsizetype(key))};
    }

    std::unique_ptr<TCWeakController> weak;
};

} // namespace

using Table = TCWeakSpeedView::Table;

TEST_F(SpeedViewTest, TheTabsSwitchBetweenTheErrorAndTheSpeedView)
{
    recordHistory();
    TCWeakController &w = make(history);
    const TCWeakWidgets &ui = w.widgets();
    w.showWindowForSet(QString::fromUtf8(DRILL));
    EXPECT_EQ(ui.viewTabs->tabText(0), QStringLiteral("Errors"));
    EXPECT_EQ(ui.viewTabs->tabText(1), QStringLiteral("Speed"));
    EXPECT_FALSE(ui.speedView->isVisible());
    EXPECT_EQ(speed().rowCount(Table::Chars), 0); // analysed only when shown

    ui.viewTabs->setCurrentIndex(1);
    EXPECT_TRUE(ui.speedView->isVisible());
    for (QWidget *errors : std::initializer_list<QWidget *>{
             ui.keyboardView, ui.summaryField, ui.charTable, ui.problemTable, ui.helpField})
        EXPECT_FALSE(errors->isVisible());
    EXPECT_TRUE(ui.setPopup->isVisible()); // the choices are shared
    EXPECT_EQ(speed().rowCount(Table::Chars), 4);
    // The Speed view lies below the choices, its parts inside the window.
    EXPECT_GT(ui.speedView->geometry().top(), ui.setPopup->geometry().bottom());
    for (QWidget *part : std::initializer_list<QWidget *>{
             speed().keyboardView(), speed().table(Table::Chars), speed().table(Table::Pairs),
             speed().table(Table::Fingers), speed().helpField()})
        EXPECT_TRUE(ui.speedView->rect().contains(part->geometry())) << part->metaObject();

    ui.viewTabs->setCurrentIndex(0);
    EXPECT_FALSE(ui.speedView->isVisible());
    EXPECT_TRUE(ui.charTable->isVisible());
    EXPECT_TRUE(ui.keyboardView->isVisible());
}

TEST_F(SpeedViewTest, TablesAndHeatMapOfADrill)
{
    recordHistory();
    make(history);
    showSpeed(DRILL);

    // Slowest first; the previous period was 400 ms for every key.
    EXPECT_EQ(charRows(), QStringList({
                              "s|500 ms|12|400 ms (worse)",
                              "d|300 ms|12|400 ms (better)",
                              "a|200 ms|10|400 ms (better)",
                              "f|150 ms|12|400 ms (better)",
                          }));
    EXPECT_EQ(pairRows(), QStringList({
                              "a→s|500 ms|12|400 ms (worse)",
                              "s→d|300 ms|12|400 ms (better)",
                              "f→a|200 ms|10|400 ms (better)",
                              "d→f|150 ms|12|400 ms (better)",
                          }));
    EXPECT_EQ(fingerRows(), QStringList({
                                "left pinky|12|0.0%|200 ms",
                                "left ring finger|12|0.0%|500 ms",
                                "left middle finger|12|0.0%|300 ms",
                                "left index finger|12|0.0%|150 ms",
                                "thumb|0|Low|Low",
                                "right index finger|0|Low|Low",
                                "right middle finger|0|Low|Low",
                                "right ring finger|0|Low|Low",
                                "right pinky|0|Low|Low",
                                "All|48|0.0%|300 ms",
                            }));

    // Each key in its band, with its median in the corner.
    const TCKeyboardView *view = speed().keyboardView();
    EXPECT_TRUE(view->isHeatMode());
    EXPECT_TRUE(view->showsLegend());
    EXPECT_EQ(view->caption(), QStringLiteral("Median time by key"));
    EXPECT_EQ(keyHeat('s'), std::make_pair(3, QStringLiteral("500")));
    EXPECT_EQ(keyHeat('d'), std::make_pair(2, QStringLiteral("300")));
    EXPECT_EQ(keyHeat('a'), std::make_pair(1, QStringLiteral("200")));
    EXPECT_EQ(keyHeat('f'), std::make_pair(1, QStringLiteral("150")));
    EXPECT_EQ(keyHeat('j'), std::make_pair(0, QString()));
    EXPECT_EQ(QStringList({view->legendLabel(1), view->legendLabel(2), view->legendLabel(3),
                           view->legendLabel(0)}),
              QStringList({"Fast", "Medium", "Slow", "Not enough data"}));
    // The error view's legend keeps its own words.
    EXPECT_EQ(weak->widgets().keyboardView->legendLabel(1), QStringLiteral("Strong"));
    EXPECT_TRUE(speed().helpField()->text().contains(
        QStringLiteral("gaps of 5 s or more are pauses. Under 10 intervals")));
    EXPECT_TRUE(speed().helpField()->text().contains(
        QStringLiteral("blue with a tick under 250 ms, yellow with a triangle under 400 ms")));
}

TEST_F(SpeedViewTest, TheChoicesAndTheLayoutReanalyse)
{
    recordHistory();
    TCWeakController &w = make(history);
    showSpeed(DRILL);
    ASSERT_EQ(speed().rowCount(Table::Chars), 4);

    // All categories: the other category's j joins.
    w.widgets().setPopup->setCurrentIndex(0);
    w.optionChanged();
    EXPECT_EQ(speed().rowCount(Table::Chars), 5);
    EXPECT_EQ(charRows().last(), QStringLiteral("j|100 ms|11|"));
    EXPECT_EQ(keyHeat('j'), std::make_pair(1, QStringLiteral("100")));

    // All time: one period, no previous figures; the 40-day-old session
    // counts now.
    w.widgets().periodPopup->setCurrentIndex(2);
    w.optionChanged();
    EXPECT_EQ(speed().value(Table::Chars, "intervals", 0), QStringLiteral("24"));
    EXPECT_EQ(speed().value(Table::Chars, "prev", 0), QString());

    // The 14 days: the previous period holds nothing.
    w.widgets().periodPopup->setCurrentIndex(0);
    w.optionChanged();
    EXPECT_EQ(charRows().first(), QStringLiteral("s|500 ms|12|"));

    // US layout: the same keys by name, analysed again for the US keys.
    w.setKeyboard(tc_keyboard_get(1));
    EXPECT_EQ(speed().keyboardView()->keyboard(), tc_keyboard_get(1));
    EXPECT_EQ(speed().currentReport().key_count, tc_keyboard_get(1)->count);
    EXPECT_EQ(keyHeat('s'), std::make_pair(3, QStringLiteral("500")));
}

// Romaji and kana-key sessions are timed by kana too: the kana tables come
// first in the Speed view, the keys' tables stay below them.
TEST_F(SpeedViewTest, RomajiAndKanaKeysShowTheirKanaFirst)
{
    // しかし typed ten times as romaji, 150 ms a key: か 300 ms, the second
    // し 450 ms (the first of each has no key before it).
    tc_session *s = tc_session_new(0);
    uint64_t t = 1000;
    const QList<uint> shikashi = QStringLiteral("しかし").toUcs4();
    for (int i = 0; i < 10; i++) {
        tc_romaji *m = nullptr;
        ASSERT_EQ(tc_romaji_new(reinterpret_cast<const uint32_t *>(shikashi.data()),
                                size_t(shikashi.size()), TC_ROMAJI_HEPBURN, &m),
                  TC_OK);
        ASSERT_EQ(tc_romaji_session_start(m, s), TC_OK);
        for (char k : std::string("shikashi"))
            EXPECT_EQ(tc_romaji_session_input(m, s, uint32_t(k), t += 150), TC_OK);
        tc_romaji_free(m);
    }
    saveSession(s, t + 100, DRILL, 1, TC_INPUT_METHOD_ROMAJI);
    // かがか in kana keys ten times, 100 ms a cap: が of two caps 200 ms.
    s = tc_session_new(0);
    t = 1000;
    const QList<uint> caps = QStringLiteral("かか゛か").toUcs4();
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ(tc_session_set_problem(s, reinterpret_cast<const uint32_t *>(caps.data()),
                                         size_t(caps.size())),
                  TC_OK);
        for (const uint k : caps)
            EXPECT_EQ(tc_session_input_cp(s, k, t += 100), TC_OK);
    }
    saveSession(s, t + 100, DRILL, 1, TC_INPUT_METHOD_KANA);

    TCWeakController &w = make(history);
    const TCWeakWidgets &ui = w.widgets();
    showSpeed(DRILL);
    ASSERT_TRUE(w.offersInput());
    EXPECT_FALSE(speed().showsKana());
    EXPECT_FALSE(speed().table(Table::Kana)->isVisible());

    ui.inputPopup->setCurrentIndex(int(TCWeakController::Input::Romaji));
    w.optionChanged();
    EXPECT_TRUE(speed().showsKana());
    for (Table t : {Table::Kana, Table::KanaPairs})
        EXPECT_TRUE(speed().table(t)->isVisible());
    EXPECT_LT(speed().table(Table::Kana)->geometry().bottom(),
              speed().table(Table::Chars)->geometry().top());
    EXPECT_EQ(rows(Table::Kana, {"kana", "median", "intervals", "prev"}),
              QStringList({"し|450 ms|10|", "か|300 ms|10|"}));
    EXPECT_EQ(rows(Table::KanaPairs, {"pair", "median", "intervals", "prev"}),
              QStringList({"か→し|450 ms|10|", "し→か|300 ms|10|"}));
    // The keys stay keys, named as romaji keys.
    EXPECT_EQ(charRows().first(), "h|150 ms|20|");
    QStringList titles;
    for (QLabel *l : speed().findChildren<QLabel *>())
        if (l->isVisible())
            titles << TCLabelName(l->text());
    EXPECT_TRUE(titles.contains("Slow kana (slowest first)")) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains("Slow kana pairs (previous → next kana)"));
    EXPECT_TRUE(titles.contains("Slow romaji keys (slowest first)"));
    EXPECT_TRUE(titles.contains("Slow romaji key pairs (previous → next key)"));
    EXPECT_TRUE(speed().helpField()->text().endsWith(
        "Kana time = from the key before a kana to the key that completes it, for kana typed "
        "without a miss, a backspace or a pause of 5 s or more."));

    ui.inputPopup->setCurrentIndex(int(TCWeakController::Input::Kana));
    w.optionChanged();
    EXPECT_TRUE(speed().table(Table::Kana)->isVisible());
    EXPECT_EQ(rows(Table::Kana, {"kana", "median", "intervals"}),
              QStringList({"が|200 ms|10", "か|100 ms|10"}));
    EXPECT_EQ(rows(Table::KanaPairs, {"pair", "median"}),
              QStringList({"か→が|200 ms", "が→か|100 ms"}));

    ui.inputPopup->setCurrentIndex(int(TCWeakController::Input::InputMethod));
    w.optionChanged();
    EXPECT_FALSE(speed().showsKana());
    EXPECT_FALSE(speed().table(Table::Kana)->isVisible());
    EXPECT_EQ(speed().rowCount(Table::Kana), 0);
    EXPECT_FALSE(speed().helpField()->text().contains("Kana time"));
}

TEST_F(SpeedViewTest, BothLanguages)
{
    struct Case {
        int lang;
        QStringList tabs, charHeaders, fingerHeaders, legend;
        QString pairTitle, firstChar, lastFinger;
    };
    const std::vector<Case> cases = {
        {TC_LANG_EN,
         {"Errors", "Speed"},
         {"Char", "Time", "Intervals", "Previous period"},
         {"Finger", "Tries", "Rate", "Time"},
         {"Fast", "Medium", "Slow", "Not enough data"},
         "Slow pairs (previous → next character)",
         "s|500 ms|12|400 ms (worse)",
         "All|48|0.0%|300 ms"},
        {TC_LANG_JA,
         {"誤入力", "スピード"},
         {"文字", "時間", "回数", "前の期間"},
         {"指", "試行", "誤入力率", "時間"},
         {"速い", "ふつう", "遅い", "データ不足"},
         "遅い組み合わせ（前の文字→次の文字）",
         "s|500 ms|12|400 ms（悪化）",
         "全体|48|0.0%|300 ms"},
    };
    recordHistory();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lang);
        tc_lang_set(c.lang);
        make(history);
        showSpeed(DRILL);
        const TCWeakWidgets &ui = weak->widgets();
        EXPECT_EQ(QStringList({ui.viewTabs->tabText(0), ui.viewTabs->tabText(1)}), c.tabs);
        const auto headers = [](QTableView *t) {
            QStringList out;
            for (int i = 0; i < t->model()->columnCount(); i++)
                out << t->model()->headerData(i, Qt::Horizontal).toString();
            return out;
        };
        EXPECT_EQ(headers(speed().table(Table::Chars)), c.charHeaders);
        EXPECT_EQ(headers(speed().table(Table::Fingers)), c.fingerHeaders);
        const TCKeyboardView *view = speed().keyboardView();
        EXPECT_EQ(QStringList({view->legendLabel(1), view->legendLabel(2), view->legendLabel(3),
                               view->legendLabel(0)}),
                  c.legend);
        // The legend fits beside the caption inside the view.
        EXPECT_LE(view->legendOrigin().x() + view->legendWidth(), view->width());
        EXPECT_EQ(charRows().first(), c.firstChar);
        EXPECT_EQ(fingerRows().last(), c.lastFinger);
        EXPECT_EQ(fingerRows().first().section(QLatin1Char('|'), 0, 0),
                  QString::fromUtf8(tc_finger_name(0)));
        const QList<QLabel *> labels = ui.speedView->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [&](QLabel *l) { return TCLabelName(l->text()) == c.pairTitle; }));
        // Every table's columns fill it exactly.
        for (Table t : {Table::Chars, Table::Pairs, Table::Fingers}) {
            QTableView *table = speed().table(t);
            int total = 0;
            for (int i = 0; i < table->model()->columnCount(); i++)
                total += table->columnWidth(i);
            EXPECT_EQ(total, table->viewport()->width());
        }
        // Nine fingers and the row of all fit without scrolling.
        QTableView *fingers = speed().table(Table::Fingers);
        EXPECT_LE(10 * fingers->rowHeight(0), fingers->viewport()->height());
        weak.reset();
    }
}

TEST_F(SpeedViewTest, WithoutAHistoryTheCaptionSaysSo)
{
    make(nullptr);
    showSpeed(nullptr);
    EXPECT_EQ(speed().keyboardView()->caption(),
              QStringLiteral("Cannot analyze because your history could not be opened."));
    EXPECT_EQ(speed().rowCount(Table::Chars), 0);
    EXPECT_EQ(speed().rowCount(Table::Pairs), 0);
    EXPECT_EQ(fingerRows().last(), QStringLiteral("All|0|Low|Low"));
    ASSERT_NE(speed().keyboardView()->levels(), nullptr);
    for (uint64_t i = 0; i < speed().keyboardView()->keyboard()->count; i++)
        EXPECT_EQ(speed().keyboardView()->levels()[i], TC_LEVEL_NO_DATA) << i;
}

// The practice window's result line after a session.
class SpeedResultLineTest : public PracticeTest
{
  protected:
    // Types `text` with `slowMs` before every 'c' and 100 ms before any
    // other key, then stops; returns the result line.
    QString session(const QString &text, uint64_t slowMs)
    {
        startWith(QStringLiteral("en:01_Home row_drill"));
        for (const QChar ch : text) {
            now += ch == QLatin1Char('c') ? slowMs : 100;
            QTest::keyClicks(ui().inputView, QString(ch));
        }
        now += 1000;
        ui().stopButton->click();
        return ui().resultField->text();
    }
};

TEST_F(SpeedResultLineTest, NamesTheSessionsSlowestPair)
{
    writeBuiltin("01_Home row_drill.txt", "abcabcabcabcabcabc\n");
    make();
    // b→c six times at 400 ms: the slowest pair, with enough intervals.
    EXPECT_TRUE(
        session(QStringLiteral("abcabcabcabcabcabc"), 400)
            .endsWith(QStringLiteral("\nSlowest pair: b→c (median 400 ms over 6 intervals)")))
        << ui().resultField->text().toStdString();
    // Four of each pair: no pair has the 5 intervals a line needs.
    EXPECT_FALSE(session(QStringLiteral("abcabcabcabc"), 400).contains(QStringLiteral("Slowest")));
}
