// The history window's chart, offscreen: painting the per-session trend of
// a heavy learner's favourite condition (bench_heavy_history.h: 12,500
// points, more than the plot's pixel columns) into an image of the chart's
// size, against the drawing it replaced, a line through every point of
// both series and the dashed moving average (BM_LineThroughEveryPoint).
// Goal: the paint under 50 ms; the ratio is printed after the table.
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

/* The former drawing of the three series: one stroked path each. */
void BM_LineThroughEveryPoint(benchmark::State &state)
{
    const auto &points = trend();
    TCChartView view;
    view.resize(800, 260);
    view.setPoints(points.data(), points.size(), QString());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    const QRectF speed = view.speedPlotRect(), accuracy = view.accuracyPlotRect();
    const QPointF speedAxis = view.speedAxis(), accuracyAxis = view.accuracyAxis();
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        TCCanvas canvas(painter, view.height());
        QList<QPointF> average, speeds, accuracies;
        for (uint64_t i = 0; i < points.size(); i++) {
            const tc_trend_point &p = points[i];
            const double x = view.pointX(speed, i);
            average << QPointF(
                x, TCChartView::valueY(speed, p.average_cpm, speedAxis.x(), speedAxis.y()));
            speeds << QPointF(
                x, TCChartView::valueY(speed, p.speed_cpm, speedAxis.x(), speedAxis.y()));
            if (p.accuracy >= 0)
                accuracies << QPointF(x, TCChartView::valueY(accuracy, p.accuracy, accuracyAxis.x(),
                                                             accuracyAxis.y()));
        }
        canvas.strokePolyline(average, TCOrangeColor(), 1.5, {4, 3});
        canvas.strokePolyline(speeds, TCChartView::speedColor(), 2.0);
        canvas.strokePolyline(accuracies, TCChartView::accuracyColor(), 2.0);
    }
    state.counters["points"] = double(points.size());
}

BENCHMARK(BM_ChartPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineThroughEveryPoint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tc_lang_set(TC_LANG_EN);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto paint = reporter.best.find("BM_ChartPaint");
    const auto line = reporter.best.find("BM_LineThroughEveryPoint");
    if (paint != reporter.best.end() && line != reporter.best.end())
        std::printf("chart paint / the line through every point: %.3f\n",
                    paint->second / line->second);
    benchmark::Shutdown();
    return 0;
}
