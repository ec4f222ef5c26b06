// TCChartView: the progress chart of the history window.
//
// For one condition it draws a speed plot in the upper half and an accuracy
// plot in the lower half, each with a value axis in even steps, up to three
// date labels, a dashed goal line when a goal lies on the axis, and for
// speed a dashed moving average. Without points it shows a centred message.
//
// The view is passive: the window controller pushes trend points and goals
// in, and the view redraws. It keeps its own copy of the points and the
// message. Geometry is in bottom-left coordinates (y grows upwards), drawn
// through TCCanvas; positions are rounded to single precision. Main thread
// only.
#ifndef TC_CHART_VIEW_H
#define TC_CHART_VIEW_H

#include "tappora.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class TCCanvas;

class TCChartView : public QWidget
{
  public:
    // Dots are drawn at the points only up to this many points.
    static constexpr uint64_t MaxDottedPoints = 60;

    // No points, no message, both goals -1. The caller places the view.
    explicit TCChartView(QWidget *parent = nullptr);
    ~TCChartView() override;

    // Replaces the points (copied when given and count > 0; when the copy
    // cannot be made the view has no points) and the message shown when
    // there are none (a null string: none), and redraws.
    void setPoints(const tc_trend_point *points, uint64_t count, const QString &message);
    // Goals in characters per minute and percent, negative for none; redraws.
    void setGoalCpm(double cpm, double accuracy);

    const tc_trend_point *points() const { return pointData.get(); }
    uint64_t count() const { return pointCount; }
    QString message() const { return messageText; }
    double goalCpm() const { return goalSpeed; }
    double goalAccuracy() const { return goalAcc; }

    // The smallest 1, 2 or 5 times a power of ten that is at least q (> 0).
    static double niceStep(double q);
    // Values of the grid lines from ymin to ymax, in steps of
    // niceStep((ymax - ymin) / 4), starting at the first multiple of the step.
    static QList<double> gridValues(double ymin, double ymax);

    // The value axes for the current points and goals: {bottom, top}.
    QPointF speedAxis() const;
    QPointF accuracyAxis() const;

    // The two plot rectangles for the current size: speed above, accuracy
    // below, each half the height.
    QRectF speedPlotRect() const;
    QRectF accuracyPlotRect() const;
    // The area inside a plot rectangle that the values span.
    static QRectF plotArea(const QRectF &plot);
    // Where point `i` of the current points sits horizontally, and where a
    // value sits vertically, in a plot rectangle.
    double pointX(const QRectF &plot, uint64_t i) const;
    static double valueY(const QRectF &plot, double v, double ymin, double ymax);

    // The points that get a date label (first, last, middle; at most three)
    // and the lower-left corner of each label in a plot rectangle.
    struct DateLabel {
        uint64_t index;
        QString text;
        QPointF origin;
    };
    QList<DateLabel> dateLabels(const QRectF &plot) const;

    // Fonts and colours of the drawing.
    static QFont titleFont();
    static QFont labelFont();
    static QFont messageFont();
    static QColor speedColor();
    static QColor accuracyColor();
    static QColor goalColor(double alpha);
    static QColor gridColor();

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    // Field 0 is speed_cpm, 1 accuracy.
    void drawPlot(TCCanvas &canvas, const QRectF &plot, const QString &title, const QString &unit,
                  double ymin, double ymax, int field, bool showAverage, const QColor &color,
                  double goal) const;

    std::unique_ptr<tc_trend_point[]> pointData;
    uint64_t pointCount = 0;
    QString messageText;
    double goalSpeed = -1;
    double goalAcc = -1;
};

#endif
