// TCChartView: drawing the speed and accuracy plots of one condition's trend.
//
// Relies on the core's trend points and messages (TC_MSG_CHART_SPEED the
// speed title, TC_MSG_ACCURACY the accuracy title, TC_MSG_CHART_LEGEND the
// legend, TC_MSG_CHART_GOAL the goal label) and on the toolkit's canvas, colours
// and fonts.
//
// Invariants:
//  1. `pointData` holds exactly `pointCount` points, oldest first, or is
//     null with `pointCount` 0.
//  2. A negative goal is never inside an axis (both axes start at 0 or
//     more), so a missing goal draws nothing.
//
// Geometry (W x H bounds, bottom-left): the speed plot is {0, h, W, h} and
// the accuracy plot {0, 0, W, h} with h = H / 2. Inside a plot {x, y, w, ht}
// the values span L = x + 52 to L + w - 66 and B = y + 22 to B + ht - 44;
// value v sits at B + (v - ymin) * (ht - 44) / (ymax - ymin), and point i of
// n at L + i * (w - 66) / (n - 1), or in the middle when n is 1.
#include "tc_chart_view.h"

#include "tappora.h"
#include "tc_accessibility.h"
#include "tc_toolkit.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

static constexpr double LEFT_MARGIN = 52, RIGHT_MARGIN = 14, VERTICAL_MARGIN = 22;

// A margin that holds text: wider with a desktop font larger than the
// design's.
static double for_text(double margin)
{
    return margin * std::max(1.0, TCFontScale());
}

// Every position is rounded to single precision, so the geometry helpers
// give exactly what is drawn.
static double sp(double v)
{
    return double(float(v));
}

TCChartView::TCChartView(QWidget *parent) : QWidget(parent)
{
    TCSetAccessibleRole(this, QAccessible::Chart);
    setAccessibleName(TCStr(TC_MSG_A11Y_CHART));
}

TCChartView::~TCChartView() = default;

void TCChartView::setPoints(const tc_trend_point *points, uint64_t count, const QString &message)
{
    pointData.reset();
    pointCount = 0;
    if (points && count > 0) {
        pointData.reset(new (std::nothrow) tc_trend_point[count]);
        if (pointData) {
            std::copy(points, points + count, pointData.get());
            pointCount = count;
        }
    }
    messageText = message;
    update();
}

void TCChartView::setSpeedTitle(const QString &title)
{
    if (title == speedTitleText)
        return;
    speedTitleText = title;
    update();
}

void TCChartView::setShowScore(bool on, const QString &title)
{
    scoreShown = on;
    scoreTitleText = title;
    setAccessibleName(TCStr(on ? TC_MSG_A11Y_CHART_SCORE : TC_MSG_A11Y_CHART));
    update();
}

QString TCChartView::upperTitle() const
{
    if (scoreShown)
        return scoreTitleText;
    return speedTitleText.isEmpty() ? TCStr(TC_MSG_CHART_SPEED) : speedTitleText;
}

void TCChartView::setGoalCpm(double cpm, double accuracy)
{
    goalSpeed = cpm;
    goalAcc = accuracy;
    update();
}

double TCChartView::niceStep(double q)
{
    const double p = std::pow(10.0, std::floor(std::log10(q)));
    const double r = q / p;
    if (r <= 1)
        return p;
    if (r <= 2)
        return 2 * p;
    if (r <= 5)
        return 5 * p;
    return 10 * p;
}

QList<double> TCChartView::gridValues(double ymin, double ymax, double leastStep)
{
    QList<double> values;
    if (!(ymax > ymin))
        return values;
    const double step = niceStep(std::max((ymax - ymin) * 0.25, leastStep));
    const double first = std::ceil(ymin / step) * step;
    // Multiples of the step rather than a running sum, so that 0.1-sized
    // steps do not drift past the top.
    for (int i = 0;; i++) {
        const double t = first + i * step;
        if (t > ymax + 0.000000001)
            break;
        values << t;
    }
    return values;
}

QList<TCChartView::GridLabel> TCChartView::gridLabels(const QRectF &plot, double ymin, double ymax,
                                                      const QString &unit)
{
    QList<GridLabel> labels;
    const QRectF a = plotArea(plot);
    if (!(ymax > ymin) || a.height() <= 0)
        return labels;
    const double line = TCTextSize(QStringLiteral("0"), labelFont()).height();
    for (const double t : gridValues(ymin, ymax, (ymax - ymin) * line / a.height()))
        labels << GridLabel{t, TCFormat("%g", t) + unit,
                            QPointF(plot.x() + 2, sp(valueY(plot, t, ymin, ymax) - for_text(6)))};
    return labels;
}

// Two plots, each with its margins and room for `labels` value labels.
static QSize chart_size(int labels)
{
    const double line = TCTextSize(QStringLiteral("0"), TCChartView::labelFont()).height();
    const double plot = 2 * for_text(VERTICAL_MARGIN) + labels * line;
    return QSize(int(for_text(LEFT_MARGIN) + RIGHT_MARGIN + 100), int(std::ceil(2 * plot)));
}

QSize TCChartView::minimumSizeHint() const
{
    return chart_size(2);
}

QSize TCChartView::sizeHint() const
{
    return chart_size(5);
}

QPointF TCChartView::speedAxis() const
{
    double top = goalSpeed > 0 ? goalSpeed : 0;
    for (uint64_t i = 0; i < pointCount; i++)
        top = std::max({top, pointData[i].speed_cpm, pointData[i].average_cpm});
    const double raw = top <= 0 ? 10 : top * 1.1;
    const double step = niceStep(raw * 0.25);
    return QPointF(0, std::ceil(raw / step) * step);
}

QPointF TCChartView::scoreAxis() const
{
    double top = 0;
    for (uint64_t i = 0; i < pointCount; i++)
        top = std::max(top, valueOf(pointData[i], 3));
    const double raw = top <= 0 ? 10 : top * 1.1;
    const double step = niceStep(raw * 0.25);
    return QPointF(0, std::ceil(raw / step) * step);
}

QPointF TCChartView::accuracyAxis() const
{
    double low = goalAcc >= 0 ? std::min(goalAcc, 100.0) : 100.0;
    for (uint64_t i = 0; i < pointCount; i++) {
        if (pointData[i].accuracy >= 0)
            low = std::min(low, pointData[i].accuracy);
    }
    const double bottom = std::clamp(std::floor((low - 5) / 10) * 10, 0.0, 90.0);
    return QPointF(bottom, 100);
}

QRectF TCChartView::speedPlotRect() const
{
    const double h = sp(height() * 0.5);
    return QRectF(0, h, width(), h);
}

QRectF TCChartView::accuracyPlotRect() const
{
    return QRectF(0, 0, width(), sp(height() * 0.5));
}

QRectF TCChartView::plotArea(const QRectF &plot)
{
    const double left = for_text(LEFT_MARGIN), vertical = for_text(VERTICAL_MARGIN);
    return QRectF(plot.x() + left, plot.y() + vertical, plot.width() - left - RIGHT_MARGIN,
                  plot.height() - 2 * vertical);
}

double TCChartView::pointX(const QRectF &plot, uint64_t i) const
{
    const QRectF a = plotArea(plot);
    if (pointCount <= 1)
        return sp(a.x() + a.width() / 2);
    return sp(a.x() + double(i) * a.width() / double(pointCount - 1));
}

double TCChartView::valueY(const QRectF &plot, double v, double ymin, double ymax)
{
    const QRectF a = plotArea(plot);
    return sp(a.y() + (v - ymin) * a.height() / (ymax - ymin));
}

double TCChartView::valueOf(const tc_trend_point &p, int field)
{
    switch (field) {
    case 0:
        return p.speed_cpm;
    case 1:
        return p.accuracy;
    case 2:
        return p.average_cpm;
    default:
        return double(tc_trend_point_score(&p));
    }
}

QList<QLineF> TCChartView::columnBars(const QRectF &plot, int field, double ymin, double ymax,
                                      double columns, double lineWidth) const
{
    QList<QLineF> bars;
    const int n = int(std::floor(columns));
    if (n < 1 || pointCount <= uint64_t(n))
        return bars;
    const QRectF a = plotArea(plot);
    struct Drawn {
        int column;
        double y;
    };
    std::vector<Drawn> drawn;
    drawn.reserve(pointCount);
    for (uint64_t i = 0; i < pointCount; i++) {
        const tc_trend_point &p = pointData[i];
        const double v = valueOf(p, field);
        if (field != 2 && v < 0)
            continue;
        const int c = std::clamp(int((pointX(plot, i) - a.x()) * n / a.width()), 0, n - 1);
        drawn.push_back({c, valueY(plot, v, ymin, ymax)});
    }
    // A line through every point turns sharply at a peak or a valley, where
    // its mitred join reaches two line widths past the point; elsewhere the
    // line's edge is half a line width away, as the bar's square end is.
    const double spike = 2 * lineWidth - lineWidth / 2;
    auto turns = [&](size_t k, double side) {
        const bool before = k > 0 && (drawn[k - 1].y - drawn[k].y) * side < 0;
        const bool after = k + 1 < drawn.size() && (drawn[k + 1].y - drawn[k].y) * side < 0;
        return before && after;
    };
    for (size_t k = 0; k < drawn.size();) {
        const int column = drawn[k].column;
        // From the previous column's last value, so the bars join up.
        double low = k > 0 ? drawn[k - 1].y : drawn[k].y, high = low;
        bool lowTurns = false, highTurns = false;
        for (; k < drawn.size() && drawn[k].column == column; k++) {
            if (drawn[k].y <= low) {
                lowTurns = drawn[k].y < low ? turns(k, -1) : lowTurns || turns(k, -1);
                low = drawn[k].y;
            }
            if (drawn[k].y >= high) {
                highTurns = drawn[k].y > high ? turns(k, 1) : highTurns || turns(k, 1);
                high = drawn[k].y;
            }
        }
        const double x = sp(a.x() + (column + 0.5) * a.width() / n);
        bars << QLineF(x, low - (lowTurns ? spike : 0), x, high + (highTurns ? spike : 0));
    }
    return bars;
}

QList<TCChartView::DateLabel> TCChartView::dateLabels(const QRectF &plot) const
{
    QList<DateLabel> labels;
    const uint64_t picks[3] = {0, pointCount - 1, pointCount / 2};
    const QRectF a = plotArea(plot);
    const QFont font = labelFont();
    for (uint64_t k = 0; k < std::min<uint64_t>(pointCount, 3); k++) {
        const uint64_t i = picks[k];
        const QString text = TCTrendLabelText(QString::fromUtf8(pointData[i].label));
        const double w = TCTextSize(text, font).width();
        double left = pointX(plot, i) - w / 2;
        if (left < a.x() - 20)
            left = a.x() - 20;
        if (left + w > plot.x() + plot.width() - DateLabelInset)
            left = plot.x() + plot.width() - DateLabelInset - w;
        labels << DateLabel{i, text, QPointF(sp(left), sp(plot.y() + 4))};
    }
    return labels;
}

TCChartView::Legend TCChartView::legend(const QRectF &plot, const QString &title)
{
    Legend out;
    const QFont font = labelFont();
    const QByteArray t = title.toUtf8();
    const QString text = TCSF(TC_MSG_CHART_LEGEND, t.constData(), int(TC_TREND_WINDOW));
    const double y = plot.y() + plot.height() - for_text(15);
    const double middle = sp(y + TCTextSize(text, font).height() / 2);
    // After the plot's title, however wide the desktop font makes it.
    double x = plot.x() + std::max(160.0, 4 + TCTextSize(title, titleFont()).width() + 12);
    QString run;
    const auto flush = [&] {
        if (!run.isEmpty()) {
            out.texts << LegendText{run, QPointF(sp(x), y)};
            x += TCTextSize(run, font).width();
        }
        run.clear();
    };
    for (const QChar c : text) {
        if (c == QChar(0x2501) || c == QChar(0x2505)) {
            flush();
            out.marks << LegendMark{QPointF(sp(x), middle),
                                    QPointF(sp(x + LegendMarkLength), middle), c == QChar(0x2505)};
            x += LegendMarkLength;
        } else {
            run += c;
        }
    }
    flush();
    return out;
}

QFont TCChartView::titleFont()
{
    return TCSystemFont(12);
}

QFont TCChartView::labelFont()
{
    return TCSystemFont(10);
}

QFont TCChartView::messageFont()
{
    return TCSystemFont(13);
}

QColor TCChartView::speedColor()
{
    return TCRGB(0.15, 0.45, 0.85);
}

QColor TCChartView::accuracyColor()
{
    return TCRGB(0.2, 0.62, 0.35);
}

QColor TCChartView::goalColor(double alpha)
{
    return TCRGB(0.85, 0.2, 0.2, alpha);
}

QColor TCChartView::gridColor()
{
    return TCGrey(0.5, 0.25);
}

void TCChartView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TCCanvas canvas(painter, height());
    const QRectF bounds(0, 0, width(), height());
    canvas.fillRect(bounds, TCControlBackgroundColor(this));
    canvas.frameRect(bounds, gridColor());

    if (pointCount == 0) {
        const QFont font = messageFont();
        const QSizeF size = TCTextSize(messageText, font);
        canvas.drawText(
            messageText,
            QPointF(sp((width() - size.width()) * 0.5), sp((height() - size.height()) * 0.5)), font,
            TCSecondaryTextColor(this));
        return;
    }

    if (scoreShown) {
        const QPointF score = scoreAxis();
        drawPlot(canvas, speedPlotRect(), upperTitle(), QString(), score.x(), score.y(), 3, false,
                 speedColor(), -1);
    } else {
        const QPointF speed = speedAxis();
        drawPlot(canvas, speedPlotRect(), upperTitle(), QString(), speed.x(), speed.y(), 0, true,
                 speedColor(), goalSpeed);
    }
    const QPointF accuracy = accuracyAxis();
    drawPlot(canvas, accuracyPlotRect(), TCStr(TC_MSG_ACCURACY), QStringLiteral("%"), accuracy.x(),
             accuracy.y(), 1, false, accuracyColor(), goalAcc);
}

void TCChartView::drawPlot(TCCanvas &canvas, const QRectF &plot, const QString &title,
                           const QString &unit, double ymin, double ymax, int field,
                           bool showAverage, const QColor &color, double goal) const
{
    const double x = plot.x(), y = plot.y(), h = plot.height();
    const QRectF a = plotArea(plot);
    const QColor dim = TCSecondaryTextColor(this);
    const QFont label = labelFont();

    canvas.drawText(title, QPointF(x + 4, y + h - for_text(16)), titleFont(),
                    TCControlTextColor(this));
    if (showAverage) {
        const Legend l = legend(plot, title);
        for (const LegendText &part : l.texts)
            canvas.drawText(part.text, part.origin, label, dim);
        for (const LegendMark &m : l.marks) {
            if (m.average)
                canvas.strokeLine(m.from, m.to, TCOrangeColor(), 1.5, {4, 3});
            else
                canvas.strokeLine(m.from, m.to, color, 2.0);
        }
    }

    for (const GridLabel &g : gridLabels(plot, ymin, ymax, unit)) {
        const double ty = valueY(plot, g.value, ymin, ymax);
        canvas.strokeLine(QPointF(a.x(), ty), QPointF(sp(a.x() + a.width()), ty), gridColor(), 1.0);
        canvas.drawText(g.text, g.origin, label, dim);
    }

    for (const DateLabel &d : dateLabels(plot))
        canvas.drawText(d.text, d.origin, label, dim);

    if (ymin <= goal && goal <= ymax) {
        const double gy = valueY(plot, goal, ymin, ymax);
        const double right = sp(a.x() + a.width());
        canvas.strokeLine(QPointF(a.x(), gy), QPointF(right, gy), goalColor(0.9), 1.2, {6, 4});
        const QString text = TCStr(TC_MSG_CHART_GOAL);
        const double tw = TCTextSize(text, label).width();
        canvas.drawText(text, QPointF(sp(right - tw - 2), sp(gy + 1)), label, goalColor(1));
    }

    // Stroking one path through tens of thousands of points takes about a
    // second; by column the same picture takes a few milliseconds.
    const double columns = a.width() * devicePixelRatioF();
    if (showAverage && pointCount >= 2) {
        const QList<QLineF> bars = columnBars(plot, 2, ymin, ymax, columns, 1.5);
        if (!bars.isEmpty()) {
            canvas.strokeBars(bars, TCOrangeColor(), 1.5);
        } else {
            QList<QPointF> line;
            for (uint64_t i = 0; i < pointCount; i++)
                line << QPointF(pointX(plot, i),
                                valueY(plot, pointData[i].average_cpm, ymin, ymax));
            canvas.strokePolyline(line, TCOrangeColor(), 1.5, {4, 3});
        }
    }

    const QList<QLineF> bars = columnBars(plot, field, ymin, ymax, columns, 2.0);
    if (!bars.isEmpty()) {
        canvas.strokeBars(bars, color, 2.0);
        return;
    }
    QList<QPointF> line;
    const bool dots = pointCount <= MaxDottedPoints;
    for (uint64_t i = 0; i < pointCount; i++) {
        const double v = valueOf(pointData[i], field);
        if (v < 0)
            continue;
        const QPointF at(pointX(plot, i), valueY(plot, v, ymin, ymax));
        line << at;
        if (dots)
            canvas.fillCircle(at, 2.5, color);
    }
    canvas.strokePolyline(line, color, 2.0);
}
