// Tests of the progress chart: the value axes and their grid values, the
// positions of points and date labels, and the pixels of what is drawn (the
// empty state, dots, the data line across a point without attempts, goal
// lines and their dashes, the moving average).
#include "tc_chart_view.h"

#include "layout_check.h"
#include "tc_toolkit.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

tc_trend_point point(double speed, double accuracy, double average = -1,
                     const char *label = "05/01 18:30")
{
    tc_trend_point p{};
    std::snprintf(p.label, sizeof p.label, "%s", label);
    p.speed_cpm = speed;
    p.accuracy = accuracy;
    p.average_cpm = average < 0 ? speed : average;
    p.sessions = 1;
    return p;
}

QImage render(TCChartView &view)
{
    QImage img(view.size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    view.render(&img);
    return img;
}

bool near(const QColor &a, const QColor &b, int tol = 10)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// The pixel at a bottom-left position of the view.
QColor at(const QImage &img, double x, double y)
{
    return img.pixelColor(int(x), int(img.height() - y));
}

// Whether a pixel within one row of (x, y) has colour c: antialiased thin
// lines at fractional heights spread over two rows.
bool lineAt(const QImage &img, double x, double y, const QColor &c, int tol = 30)
{
    for (int dy = -1; dy <= 1; dy++) {
        const int qy = int(img.height() - y) + dy;
        if (qy >= 0 && qy < img.height() && near(img.pixelColor(int(x), qy), c, tol))
            return true;
    }
    return false;
}

int countNear(const QImage &img, const QColor &c, int tol)
{
    int n = 0;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++)
            n += near(img.pixelColor(x, y), c, tol) ? 1 : 0;
    return n;
}

class ChartTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tc_lang_set(TC_LANG_EN);
        view.resize(800, 260);
    }
    void set(const std::vector<tc_trend_point> &pts, double goalCpm = -1, double goalAcc = -1)
    {
        view.setPoints(pts.data(), pts.size(), QStringLiteral("nothing"));
        view.setGoalCpm(goalCpm, goalAcc);
    }
    TCChartView view;
};

TEST(ChartNiceStep, SmallestOneTwoOrFiveTimesAPowerOfTenAtLeastQ)
{
    const struct {
        double q, step;
    } cases[] = {{2.5, 5},    {1, 1},     {2, 2},     {5, 5},      {7, 10},      {27.5, 50},
                 {82.5, 100}, {100, 100}, {0.3, 0.5}, {0.12, 0.2}, {5000, 5000}, {5001, 10000}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(TCChartView::niceStep(c.q), c.step) << "q = " << c.q;
}

TEST_F(ChartTest, NewViewHasNoPointsNoMessageAndNoGoals)
{
    TCChartView fresh;
    EXPECT_EQ(fresh.count(), 0u);
    EXPECT_EQ(fresh.points(), nullptr);
    EXPECT_TRUE(fresh.message().isNull());
    EXPECT_EQ(fresh.goalCpm(), -1);
    EXPECT_EQ(fresh.goalAccuracy(), -1);
}

TEST_F(ChartTest, KeepsItsOwnCopyOfThePoints)
{
    std::vector<tc_trend_point> pts = {point(100, 95), point(120, 97)};
    view.setPoints(pts.data(), 2, QStringLiteral("m"));
    pts[0].speed_cpm = 999;
    std::strcpy(pts[1].label, "changed");
    ASSERT_EQ(view.count(), 2u);
    EXPECT_EQ(view.points()[0].speed_cpm, 100);
    EXPECT_STREQ(view.points()[1].label, "05/01 18:30");

    view.setPoints(pts.data(), 0, QString()); // a count of 0 keeps nothing
    EXPECT_EQ(view.count(), 0u);
    EXPECT_EQ(view.points(), nullptr);
    EXPECT_TRUE(view.message().isNull());
}

// One row per case: the points' speeds, averages and accuracies and the
// goals, and the axes and grid values that follow.
TEST_F(ChartTest, AxesScaleToTheValuesAndGoals)
{
    const struct {
        const char *name;
        std::vector<tc_trend_point> pts;
        double goalCpm, goalAcc;
        double speedTop;
        QList<double> speedGrid;
        double accBottom;
        QList<double> accGrid;
    } cases[] = {
        {"all speeds 0", {point(0, 100), point(0, 100)}, -1, -1, 10, {0, 5, 10}, 90, {90, 95, 100}},
        {"highest 100",
         {point(80, 93.2), point(100, 97)},
         -1,
         -1,
         150,
         {0, 50, 100, 150},
         80,
         {80, 85, 90, 95, 100}},
        {"speed goal 300",
         {point(95, 96), point(105, 98)},
         300,
         70,
         400,
         {0, 100, 200, 300, 400},
         60,
         {60, 70, 80, 90, 100}},
        {"average above speeds",
         {point(50, 99, 200)},
         -1,
         -1,
         300,
         {0, 100, 200, 300},
         90,
         {90, 95, 100}},
        {"no attempts ignored",
         {point(30, -1), point(30, 97)},
         -1,
         -1,
         40,
         {0, 10, 20, 30, 40},
         90,
         {90, 95, 100}},
        {"accuracy goal above 100",
         {point(30, 99)},
         -1,
         150,
         40,
         {0, 10, 20, 30, 40},
         90,
         {90, 95, 100}},
        {"very low accuracy", {point(30, 3)}, -1, -1, 40, {0, 10, 20, 30, 40}, 0, {0, 50, 100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set(c.pts, c.goalCpm, c.goalAcc);
        EXPECT_EQ(view.speedAxis(), QPointF(0, c.speedTop));
        EXPECT_EQ(TCChartView::gridValues(0, c.speedTop), c.speedGrid);
        EXPECT_EQ(view.accuracyAxis(), QPointF(c.accBottom, 100));
        EXPECT_EQ(TCChartView::gridValues(c.accBottom, 100), c.accGrid);
    }
}

TEST_F(ChartTest, PlotsSplitTheViewAndPointsSpreadOverThePlotWidth)
{
    EXPECT_EQ(view.speedPlotRect(), QRectF(0, 130, 800, 130));
    EXPECT_EQ(view.accuracyPlotRect(), QRectF(0, 0, 800, 130));
    const QRectF plot = view.speedPlotRect();
    EXPECT_EQ(TCChartView::plotArea(plot), QRectF(52, 152, 734, 86));
    EXPECT_DOUBLE_EQ(TCChartView::valueY(plot, 0, 0, 150), 152);
    EXPECT_DOUBLE_EQ(TCChartView::valueY(plot, 150, 0, 150), 238);

    set({point(100, 95)});
    EXPECT_DOUBLE_EQ(view.pointX(plot, 0), 52 + 367); // alone: the middle
    set({point(100, 95), point(100, 95), point(100, 95)});
    EXPECT_DOUBLE_EQ(view.pointX(plot, 0), 52);
    EXPECT_DOUBLE_EQ(view.pointX(plot, 1), 52 + 367);
    EXPECT_DOUBLE_EQ(view.pointX(plot, 2), 52 + 734);
}

TEST_F(ChartTest, DateLabelsGoUnderFirstLastAndMiddlePointInsideThePlot)
{
    const QFont font = TCChartView::labelFont();
    const QRectF plot = view.accuracyPlotRect();

    set({point(100, 95, -1, "2024-05-01")});
    QList<TCChartView::DateLabel> labels = view.dateLabels(plot);
    ASSERT_EQ(labels.size(), 1);
    // The date as the locale writes it.
    EXPECT_EQ(labels[0].text, TCTrendLabelText(QStringLiteral("2024-05-01")));
    const double w = TCTextSize(labels[0].text, font).width();
    EXPECT_NEAR(labels[0].origin.x(), 52 + 367 - w / 2, 0.01);
    EXPECT_DOUBLE_EQ(labels[0].origin.y(), 4);

    std::vector<tc_trend_point> five;
    for (int i = 0; i < 5; i++)
        five.push_back(point(100, 95, -1, i == 4 ? "2024-05-31 (a long one)" : "2024-05-01"));
    set(five);
    labels = view.dateLabels(plot);
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0].index, 0u);
    EXPECT_EQ(labels[1].index, 4u);
    EXPECT_EQ(labels[2].index, 2u);
    // The first would start left of L - 20 and is moved there; the last
    // would run past the right edge and ends just inside it, clear of the
    // frame.
    EXPECT_DOUBLE_EQ(labels[0].origin.x(), 32);
    const double lw = TCTextSize(labels[1].text, font).width();
    EXPECT_NEAR(labels[1].origin.x() + lw, 800 - TCChartView::DateLabelInset, 0.01);
    const QImage img = render(view);
    const QColor background = at(img, 790, 30);
    for (int x = 796; x < 799; x++)
        for (int y = 2; y < 20; y++)
            EXPECT_TRUE(near(at(img, x, y), background)) << x << "," << y;
    EXPECT_NEAR(labels[2].origin.x(), view.pointX(plot, 2) - w / 2, 0.01);

    set({point(1, 1), point(2, 2)});
    labels = view.dateLabels(plot);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[1].index, 1u);
}

TEST_F(ChartTest, WithoutPointsOnlyBackgroundFrameAndMessageAreDrawn)
{
    view.setPoints(nullptr, 0, QString());
    QImage img = render(view);
    const QColor base = TCControlBackgroundColor(&view);
    for (int y = 1; y < img.height() - 1; y++)
        for (int x = 1; x < img.width() - 1; x++)
            ASSERT_EQ(img.pixelColor(x, y), base) << x << "," << y;
    EXPECT_NE(img.pixelColor(0, 100), base); // the frame
    EXPECT_NE(img.pixelColor(799, 100), base);

    // A message is drawn around the centre, in the dimmed text colour.
    view.setPoints(nullptr, 0, QStringLiteral("No records to show yet"));
    img = render(view);
    const QSizeF size = TCTextSize(view.message(), TCChartView::messageFont());
    const double left = (800 - size.width()) / 2, bottom = (260 - size.height()) / 2;
    int inside = 0, outside = 0;
    for (int y = 1; y < img.height() - 1; y++)
        for (int x = 1; x < img.width() - 1; x++) {
            if (img.pixelColor(x, y) == base)
                continue;
            const double by = 260 - y;
            const bool in = x >= left - 1 && x <= left + size.width() + 1 && by >= bottom - 1 &&
                            by <= bottom + size.height() + 1;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(ChartTest, OnePointGetsADotAndNoAverageLine)
{
    set({point(100, 95)});
    const QImage img = render(view);
    const QRectF sp = view.speedPlotRect(), ap = view.accuracyPlotRect();
    const QPointF speed = view.speedAxis(), acc = view.accuracyAxis();
    const double x = view.pointX(sp, 0);
    EXPECT_TRUE(near(at(img, x, TCChartView::valueY(sp, 100, speed.x(), speed.y())),
                     TCChartView::speedColor()));
    EXPECT_TRUE(near(at(img, x, TCChartView::valueY(ap, 95, acc.x(), acc.y())),
                     TCChartView::accuracyColor()));
    // Orange only in the legend's mark, in the top 22 points above the plot
    // area.
    EXPECT_EQ(countNear(img.copy(0, 22, 800, 238), TCOrangeColor(), 70), 0);
}

TEST_F(ChartTest, DotsUpToSixtyPointsThenLinesOnly)
{
    for (const int n : {60, 61}) {
        SCOPED_TRACE(n);
        set(std::vector<tc_trend_point>(size_t(n), point(100, 95)));
        const QImage img = render(view);
        const QRectF sp = view.speedPlotRect();
        const double x = view.pointX(sp, 30);
        const double y = TCChartView::valueY(sp, 100, 0, view.speedAxis().y());
        EXPECT_TRUE(near(at(img, x, y), TCChartView::speedColor(), 30)); // the line
        // Two points above the line only a dot reaches.
        EXPECT_EQ(near(at(img, x, y + 1.6), TCChartView::speedColor(), 30), n == 60);
    }
}

TEST_F(ChartTest, PointWithoutAttemptsIsBridgedOnTheAccuracyPlot)
{
    set({point(100, 90), point(100, -1), point(100, 96)});
    const QImage img = render(view);
    const QRectF ap = view.accuracyPlotRect();
    const QPointF acc = view.accuracyAxis();
    ASSERT_EQ(acc, QPointF(80, 100));
    const double x1 = view.pointX(ap, 1);
    const double mid = TCChartView::valueY(ap, 93, acc.x(), acc.y());
    const QColor green = TCChartView::accuracyColor();
    EXPECT_TRUE(lineAt(img, x1, mid, green));            // the segment from 90 to 96
    EXPECT_FALSE(near(at(img, x1, mid + 2), green, 60)); // no dot of its own
    EXPECT_TRUE(near(at(img, view.pointX(ap, 2), TCChartView::valueY(ap, 96, 80, 100)), green));
}

// The score plot takes the speed plot's place: each point's score on an
// axis of its own, a point without attempts left out, and neither the speed
// goal nor the moving average, which are speeds.
TEST_F(ChartTest, TheScorePlotShowsEachPointsScoreWithoutSpeedGoalOrAverage)
{
    set({point(300, 100), point(300, 90), point(300, -1), point(300, 100)}, 300);
    view.setShowScore(true, QStringLiteral("Score"));
    EXPECT_EQ(view.upperTitle(), "Score");
    EXPECT_EQ(view.scoreAxis(), QPointF(0, 400)); // 300 x 1.1 up to a step of 100
    const QImage img = render(view);
    const QRectF sp = view.speedPlotRect();
    const QColor blue = TCChartView::speedColor();
    const auto y = [&](double v) { return TCChartView::valueY(sp, v, 0, 400); };
    EXPECT_TRUE(near(at(img, view.pointX(sp, 0), y(300)), blue));
    EXPECT_TRUE(near(at(img, view.pointX(sp, 1), y(219)), blue)); // 300 x 0.9^3 = 218.7
    EXPECT_FALSE(near(at(img, view.pointX(sp, 1), y(300)), blue, 60));
    // The point without attempts has no dot: its neighbours' line passes
    // halfway between 219 and 300.
    EXPECT_TRUE(lineAt(img, view.pointX(sp, 2), y(259.5), blue));
    EXPECT_FALSE(near(at(img, view.pointX(sp, 2), y(300)), blue, 60));
    EXPECT_EQ(countNear(img, TCChartView::goalColor(1), 40), 0);
    EXPECT_EQ(countNear(img, TCOrangeColor(), 70), 0);

    view.setShowScore(false, QStringLiteral("Score"));
    EXPECT_EQ(view.upperTitle(), "Speed (chars/min)");
    const QImage speed = render(view);
    EXPECT_TRUE(near(at(speed, view.pointX(sp, 1), TCChartView::valueY(sp, 300, 0, 400)), blue));
    EXPECT_GT(countNear(speed, TCChartView::goalColor(1), 40), 0);
}

TEST_F(ChartTest, GoalLinesAreDashedRedAtTheGoalValue)
{
    set({point(95, 96), point(105, 98)}, 300, 70);
    const QImage img = render(view);
    const QColor red = TCChartView::goalColor(1);
    const QRectF sp = view.speedPlotRect(), ap = view.accuracyPlotRect();
    const double sy = TCChartView::valueY(sp, 300, 0, 400);
    const double ay = TCChartView::valueY(ap, 70, 60, 100);
    for (const double y : {sy, ay}) {
        SCOPED_TRACE(y);
        // Dash 6 on, 4 off from L = 52: pixel 55 lies in the first dash, 59
        // in the first gap (where only the grey grid line at 300 shows).
        EXPECT_TRUE(lineAt(img, 55, y, red, 40));
        EXPECT_FALSE(lineAt(img, 59, y, red, 60));
        EXPECT_TRUE(lineAt(img, 65, y, red, 40));
    }

    // Without goals nothing red is drawn at all.
    view.setGoalCpm(-1, -1);
    EXPECT_EQ(countNear(render(view), red, 40), 0);
    // An accuracy goal above the axis top is not drawn either.
    view.setGoalCpm(-1, 100.5);
    EXPECT_EQ(view.accuracyAxis(), QPointF(90, 100));
    EXPECT_EQ(countNear(render(view), red, 40), 0);
}

TEST_F(ChartTest, MovingAverageIsADashedOrangeLineOnTheSpeedPlotOnly)
{
    // Speeds zigzag while the average stays at 150.
    std::vector<tc_trend_point> pts;
    for (int i = 0; i < 10; i++)
        pts.push_back(point(i % 2 ? 200 : 100, 95, 150));
    set(pts);
    const QImage img = render(view);
    const QRectF sp = view.speedPlotRect();
    const double top = view.speedAxis().y();
    const double y = TCChartView::valueY(sp, 150, 0, top);
    const QColor orange = TCOrangeColor();
    int on = 0, off = 0;
    // A line of 1.5 points covers two rows partly, so its pixels are a
    // lighter orange. Between the points the zigzag crosses the average only at mid-segment;
    // sample the first quarter of every segment.
    for (int i = 0; i + 1 < 10; i++) {
        const double x0 = view.pointX(sp, i), x1 = view.pointX(sp, i + 1);
        for (double x = x0 + 6; x < x0 + (x1 - x0) / 4; x += 1)
            (lineAt(img, x, y, orange, 70) ? on : off)++;
    }
    EXPECT_GT(on, 20);
    EXPECT_GT(off, 10); // dashes have gaps
    // Nothing orange in the accuracy half.
    EXPECT_EQ(countNear(img.copy(0, 130, 800, 130), orange, 70), 0);
}

// The legend's marks are lines in the style of the lines they name, not
// the message's line glyphs, which many fonts draw as short dashes.
// With the desktop font at 13, 19 and 26 pixels and the view from its
// least height up, each plot's value labels (at least two) lie inside the
// plot one under the other without touching, and the legend starts after
// the plot's title.
TEST_F(ChartTest, LabelsKeepApartAtEveryFontAndHeight)
{
    set({point(100, 95), point(180, 86), point(140, 99)}, 150, 90);
    for (const int px : {13, 19, 26}) {
        const TCDesktopFont font(px);
        const int least = view.minimumSizeHint().height();
        for (const int h : {least, 300, 600}) {
            SCOPED_TRACE(testing::Message() << px << " px, height " << h);
            view.resize(800, h);
            const QPointF axes[] = {view.speedAxis(), view.accuracyAxis()};
            const QRectF plots[] = {view.speedPlotRect(), view.accuracyPlotRect()};
            for (int k = 0; k < 2; k++) {
                const QList<TCChartView::GridLabel> labels = TCChartView::gridLabels(
                    plots[k], axes[k].x(), axes[k].y(), k ? QStringLiteral("%") : QString());
                EXPECT_GE(labels.size(), 2);
                QList<QRectF> boxes;
                for (const TCChartView::GridLabel &g : labels)
                    boxes << QRectF(g.origin, TCTextSize(g.text, TCChartView::labelFont()));
                for (qsizetype i = 0; i < boxes.size(); i++) {
                    EXPECT_TRUE(plots[k].contains(boxes[i])) << labels[i].text.toStdString();
                    // (Bottom-up: a box's top() is its lower edge.)
                    if (i > 0) {
                        EXPECT_GE(boxes[i].top(), boxes[i - 1].bottom())
                            << labels[i].text.toStdString();
                    }
                }
            }
            const QString title = TCStr(TC_MSG_CHART_SPEED);
            const TCChartView::Legend legend = TCChartView::legend(plots[0], title);
            ASSERT_FALSE(legend.marks.isEmpty());
            EXPECT_GE(legend.marks[0].from.x(),
                      plots[0].x() + 4 + TCTextSize(title, TCChartView::titleFont()).width());
        }
    }
}

TEST_F(ChartTest, LegendMarksAreDrawnAsLines)
{
    set({point(100, 95), point(120, 96)});
    const QRectF sp = view.speedPlotRect();
    const TCChartView::Legend legend = TCChartView::legend(sp, TCStr(TC_MSG_CHART_SPEED));
    ASSERT_EQ(legend.marks.size(), 2);
    EXPECT_FALSE(legend.marks[0].average);
    EXPECT_TRUE(legend.marks[1].average);
    QString texts;
    for (const TCChartView::LegendText &t : legend.texts)
        texts += t.text;
    EXPECT_EQ(texts, " Speed (chars/min)    average of the last 7 points");
    // The texts and marks follow each other left to right without overlap.
    EXPECT_GE(legend.texts[0].origin.x(), legend.marks[0].to.x());
    EXPECT_GE(legend.marks[1].from.x(),
              legend.texts[0].origin.x() +
                  TCTextSize(legend.texts[0].text, TCChartView::labelFont()).width() - 0.01);

    const QImage img = render(view);
    const TCChartView::LegendMark solid = legend.marks[0], dashed = legend.marks[1];
    int blue = 0, orange = 0, gaps = 0;
    for (double x = solid.from.x() + 1; x < solid.to.x() - 1; x += 1)
        blue += lineAt(img, x, solid.from.y(), TCChartView::speedColor(), 40) ? 1 : 0;
    for (double x = dashed.from.x() + 1; x < dashed.to.x() - 1; x += 1)
        (lineAt(img, x, dashed.from.y(), TCOrangeColor(), 70) ? orange : gaps)++;
    EXPECT_EQ(blue, int(TCChartView::LegendMarkLength) - 2);
    EXPECT_GE(orange, 6);
    EXPECT_GE(gaps, 2);

    tc_lang_set(TC_LANG_JA);
    const TCChartView::Legend ja = TCChartView::legend(sp, TCStr(TC_MSG_CHART_SPEED));
    EXPECT_EQ(ja.marks.size(), 2);
    for (const TCChartView::LegendText &t : ja.texts)
        EXPECT_FALSE(t.text.contains(QChar(0x2501)) || t.text.contains(QChar(0x2505)));
}

/* The rows of the highest and lowest pixel of colour c in each column of a
 * plot area (-1 where the column has none). */
std::vector<std::pair<int, int>> columnExtents(const QImage &img, const QRectF &area,
                                               const QColor &c)
{
    std::vector<std::pair<int, int>> out;
    const int top = int(img.height() - area.bottom()) - 8,
              bottom = int(img.height() - area.y()) + 8;
    for (int x = int(area.x()) + 2; x < int(area.right()) - 2; x++) {
        int first = -1, last = -1;
        for (int y = std::max(top, 0); y < std::min(bottom, img.height()); y++) {
            if (near(img.pixelColor(x, y), c, 60)) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        out.emplace_back(first, last);
    }
    return out;
}

// With more points than pixel columns the series is drawn by column; the
// picture keeps the band that a line through every point draws: in each
// column it reaches as high and as low, to within a pixel on average.
TEST_F(ChartTest, DenseSeriesDrawnByColumnLooksLikeTheLineThroughEveryPoint)
{
    std::vector<tc_trend_point> pts;
    uint32_t r = 12345;
    for (int i = 0; i < 6000; i++) {
        r = r * 1103515245u + 12345u;
        const double noise = double((r >> 8) % 1000) / 1000.0;
        pts.push_back(point(150 + i * 0.02 + 60 * noise, 92 + 6 * noise));
    }
    pts[2500].accuracy = -1;
    set(pts);
    const QImage drawn = render(view);

    struct Plot {
        QRectF rect;
        QPointF axis;
        int field;
        QColor color;
    } plots[] = {
        {view.speedPlotRect(), view.speedAxis(), 0, TCChartView::speedColor()},
        {view.accuracyPlotRect(), view.accuracyAxis(), 1, TCChartView::accuracyColor()},
    };
    for (const Plot &plot : plots) {
        SCOPED_TRACE(plot.field == 0 ? "speed" : "accuracy");
        const QRectF area = TCChartView::plotArea(plot.rect);
        const QList<QLineF> bars =
            view.columnBars(plot.rect, plot.field, plot.axis.x(), plot.axis.y(), area.width(), 2.0);
        EXPECT_EQ(bars.size(), qsizetype(area.width()));

        // The line through every point, as a sparse series is drawn.
        QImage line(view.size(), QImage::Format_ARGB32);
        line.fill(Qt::white);
        QPainter painter(&line);
        TCCanvas canvas(painter, view.height());
        QList<QPointF> through;
        for (uint64_t i = 0; i < view.count(); i++) {
            const double v = plot.field == 0 ? pts[i].speed_cpm : pts[i].accuracy;
            if (v >= 0)
                through << QPointF(view.pointX(plot.rect, i),
                                   TCChartView::valueY(plot.rect, v, plot.axis.x(), plot.axis.y()));
        }
        canvas.strokePolyline(through, plot.color, 2.0);
        painter.end();

        const auto want = columnExtents(line, area, plot.color);
        const auto got = columnExtents(drawn, area, plot.color);
        ASSERT_EQ(got.size(), want.size());
        double off = 0;
        int far = 0;
        for (size_t x = 0; x < want.size(); x++) {
            ASSERT_GE(got[x].first, 0) << "column " << x << " is empty";
            const int d =
                std::abs(got[x].first - want[x].first) + std::abs(got[x].second - want[x].second);
            off += d;
            far += d > 6;
        }
        EXPECT_LT(off / double(want.size()), 2.0); // both ends together
        EXPECT_LT(far, int(want.size()) / 50);
    }
}

TEST_F(ChartTest, SeriesUpToOnePointPerColumnKeepsItsLine)
{
    std::vector<tc_trend_point> pts(700, point(100, 95));
    set(pts);
    const QRectF sp = view.speedPlotRect();
    const double columns = TCChartView::plotArea(sp).width();
    EXPECT_TRUE(view.columnBars(sp, 0, 0, 150, columns, 2.0).isEmpty());
    pts.resize(size_t(columns) + 1, point(100, 95));
    set(pts);
    EXPECT_FALSE(view.columnBars(sp, 0, 0, 150, columns, 2.0).isEmpty());
}

} // namespace
