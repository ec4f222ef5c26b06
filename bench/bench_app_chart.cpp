// The history window's chart, offscreen: painting the per-session trend of
// a heavy learner's favourite condition (bench_heavy_history.h: 12,500
// points, more than the plot's pixel columns) into an image of the chart's
// size, against the drawing it replaced, a line through every point of
// both series and the dashed moving average (BM_LineThroughEveryPoint).
// Goal: the paint under 50 ms; the ratio is printed after the table.
//
// `bench_app_chart --pictures DIR` instead writes both drawings of that
// trend side by side into DIR/chart-by-column-beside-every-point.png, the
// current one on the left, to see that they look the same.
#include "bench_app_main.h"
#include "bench_heavy_history.h"
#include "bench_util.h"
#include "tc_chart_view.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

/* The favourite condition's trend per session, read once. */
const std::vector<tc_trend_point> &trend()
{
    static std::vector<tc_trend_point> points;
    if (points.empty()) {
        QTemporaryDir dir;
        tc_history *h = heavy::build(dir.filePath("history.sqlite3").toStdString());
        const tc_condition c = heavy::favourite();
        tc_trend_point *p = nullptr;
        uint64_t n = 0;
        if (tc_history_trend(h, &c, TC_TREND_SESSION, &p, &n) == TC_OK)
            points.assign(p, p + n);
        tc_history_free(p);
        tc_history_close(h);
    }
    return points;
}

void BM_ChartPaint(benchmark::State &state)
{
    const auto &points = trend();
    TCChartView view;
    view.resize(800, 260);
    view.setPoints(points.data(), points.size(), QString());
    view.setGoalCpm(300, 97);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        view.render(&image);
    }
    state.counters["points"] = double(points.size());
}

/* The former drawing of the three series into `image`: one stroked path
 * each, over the chart's frame. */
void draw_every_point(QImage &image, TCChartView &view, const std::vector<tc_trend_point> &points)
{
    QPainter painter(&image);
    TCCanvas canvas(painter, view.height());
    const QRectF speed = view.speedPlotRect(), accuracy = view.accuracyPlotRect();
    const QPointF speedAxis = view.speedAxis(), accuracyAxis = view.accuracyAxis();
    QList<QPointF> average, speeds, accuracies;
    for (uint64_t i = 0; i < points.size(); i++) {
        const tc_trend_point &p = points[i];
        const double x = view.pointX(speed, i);
        average << QPointF(x,
                           TCChartView::valueY(speed, p.average_cpm, speedAxis.x(), speedAxis.y()));
        speeds << QPointF(x, TCChartView::valueY(speed, p.speed_cpm, speedAxis.x(), speedAxis.y()));
        if (p.accuracy >= 0)
            accuracies << QPointF(
                x, TCChartView::valueY(accuracy, p.accuracy, accuracyAxis.x(), accuracyAxis.y()));
    }
    canvas.strokePolyline(average, TCOrangeColor(), 1.5, {4, 3});
    canvas.strokePolyline(speeds, TCChartView::speedColor(), 2.0);
    canvas.strokePolyline(accuracies, TCChartView::accuracyColor(), 2.0);
}

void BM_LineThroughEveryPoint(benchmark::State &state)
{
    const auto &points = trend();
    TCChartView view;
    view.resize(800, 260);
    view.setPoints(points.data(), points.size(), QString());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        draw_every_point(image, view, points);
    }
    state.counters["points"] = double(points.size());
}

/* Both drawings side by side: the chart as it paints now, and the same
 * chart with the inside of its two plot areas cleared and drawn the former
 * way (axes, labels and legend are the chart's; the grid lines inside the
 * plots are not drawn again). */
int write_pictures(const QString &dir)
{
    const auto &points = trend();
    TCChartView view;
    view.resize(800, 260);
    view.setPoints(points.data(), points.size(), QString());
    view.setGoalCpm(300, 97);
    QImage now(view.size(), QImage::Format_ARGB32_Premultiplied);
    now.fill(Qt::white);
    view.render(&now);

    QImage former = now.copy();
    {
        QPainter painter(&former);
        TCCanvas canvas(painter, view.height()); // the plot rects are bottom-up
        for (const QRectF &r : {view.speedPlotRect(), view.accuracyPlotRect()})
            canvas.fillRect(TCChartView::plotArea(r).adjusted(1, 1, -1, -1), Qt::white);
    }
    draw_every_point(former, view, points);

    QImage both(now.width() * 2 + 10, now.height(), QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, now);
    painter.drawImage(now.width() + 10, 0, former);
    painter.end();
    const QString path = dir + "/chart-by-column-beside-every-point.png";
    if (!both.save(path)) {
        std::fprintf(stderr, "bench_app_chart: could not write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s (%zu points)\n", qPrintable(path), points.size());
    return 0;
}

BENCHMARK(BM_ChartPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineThroughEveryPoint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--pictures") == 0) {
        tc_lang_set(TC_LANG_EN);
        return write_pictures(QString::fromLocal8Bit(argv[2]));
    }
    tc_lang_set(TC_LANG_EN);
    BestTimeReporter reporter;
    if (const int rc = TCRunBenchmarks(argc, argv, &reporter))
        return rc;
    const auto paint = reporter.best.find("BM_ChartPaint");
    const auto line = reporter.best.find("BM_LineThroughEveryPoint");
    if (paint != reporter.best.end() && line != reporter.best.end())
        std::printf("chart paint / the line through every point: %.3f\n",
                    paint->second / line->second);
    return 0;
}
