// TCChartView: the progress chart of the history window.
//
// For one condition it draws a speed plot (or, when chosen, a score plot:
// tc_trend_point_score) in the upper half and an accuracy plot in the lower
// half, each with a value axis in even steps, up to three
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
    // The speed plot's title: TC_MSG_CHART_SPEED (characters per minute) by
    // default; a romaji condition's speeds are keys per minute.
    void setSpeedTitle(const QString &title);
    QString speedTitle() const { return speedTitleText; }
    // Whether the upper plot shows each point's score instead of its speed
    // (no goal line and no moving average there), titled `title`
    // (TC_MSG_CHART_SCORE or TC_MSG_CHART_SCORE_KEYS); redraws and renames
    // the view for a screen reader.
    void setShowScore(bool on, const QString &title);
    bool showsScore() const { return scoreShown; }
    // The upper plot's title as drawn.
    QString upperTitle() const;

    const tc_trend_point *points() const { return pointData.get(); }
    uint64_t count() const { return pointCount; }
    QString message() const { return messageText; }
    double goalCpm() const { return goalSpeed; }
    double goalAccuracy() const { return goalAcc; }

    // The smallest 1, 2 or 5 times a power of ten that is at least q (> 0).
    static double niceStep(double q);
    // Values of the grid lines from ymin to ymax, in steps of
    // niceStep((ymax - ymin) / 4) or of niceStep(leastStep) when that is
    // larger, starting at the first multiple of the step.
    static QList<double> gridValues(double ymin, double ymax, double leastStep = 0);
    // The grid lines' value labels of a plot rectangle: every label a line
    // of the label font apart from the next (fewer lines on a short plot or
    // with a large font), each centred on its line.
    struct GridLabel {
        double value;
        QString text;
        QPointF origin; // the lower-left corner of its line box
    };
    static QList<GridLabel> gridLabels(const QRectF &plot, double ymin, double ymax,
                                       const QString &unit);

    // The value axes for the current points and goals: {bottom, top}.
    QPointF speedAxis() const;
    QPointF scoreAxis() const;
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

    // A series with more points than the plot has pixel columns is drawn
    // by column: one bar per column from the lowest to the highest value of
    // its points, stretched to the previous column's last value so that
    // the bars join up, and past a peak or valley as far as a line of
    // `lineWidth` through every point would reach. Empty for a series that
    // is not that dense. Field 0 speed, 1 accuracy (points without attempts
    // left out), 2 the moving average, 3 the score (points without attempts
    // left out).
    QList<QLineF> columnBars(const QRectF &plot, int field, double ymin, double ymax,
                             double columns, double lineWidth) const;

    // The points that get a date label (first, last, middle; at most three)
    // and the lower-left corner of each label in a plot rectangle. A label
    // ends at least DateLabelInset points inside the plot's right edge, so
    // the view's frame never cuts it.
    struct DateLabel {
        uint64_t index;
        QString text;
        QPointF origin;
    };
    QList<DateLabel> dateLabels(const QRectF &plot) const;
    static constexpr double DateLabelInset = 4;

    // The speed plot's legend (TC_MSG_CHART_LEGEND with the title): its texts, and
    // in place of the message's line glyphs (U+2501 for the data line,
    // U+2505 for the moving average) marks drawn as short lines in the style
    // of the line they stand for, at the middle of the text's line box.
    struct LegendText {
        QString text;
        QPointF origin;
    };
    struct LegendMark {
        QPointF from, to;
        bool average;
    };
    struct Legend {
        QList<LegendText> texts;
        QList<LegendMark> marks;
    };
    static Legend legend(const QRectF &plot, const QString &title);
    static constexpr double LegendMarkLength = 16;

    // Fonts and colours of the drawing.
    static QFont titleFont();
    static QFont labelFont();
    static QFont messageFont();
    static QColor speedColor();
    static QColor accuracyColor();
    static QColor goalColor(double alpha);
    static QColor gridColor();

    // Room for each plot's title and at least two value labels at the
    // desktop font; it asks for room for five.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    // A point's value in a field of columnBars; negative for none.
    static double valueOf(const tc_trend_point &p, int field);
    // Field 0 is speed_cpm, 1 accuracy, 3 the score.
    void drawPlot(TCCanvas &canvas, const QRectF &plot, const QString &title, const QString &unit,
                  double ymin, double ymax, int field, bool showAverage, const QColor &color,
                  double goal) const;

    std::unique_ptr<tc_trend_point[]> pointData;
    uint64_t pointCount = 0;
    QString messageText;
    QString speedTitleText;
    QString scoreTitleText;
    bool scoreShown = false;
    double goalSpeed = -1;
    double goalAcc = -1;
};

#endif
