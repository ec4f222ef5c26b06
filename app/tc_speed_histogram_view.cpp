// The class's speed histogram (tc_speed_histogram_view.h).
#include "tc_speed_histogram_view.h"

#include "tappora.h"
#include "tc_accessibility.h"
#include "tc_toolkit.h"

#include <QPainter>

#include <algorithm>

namespace
{

// Sorts speeds into bins of equal width and paints them as bars, with the grade steps as dashed
// lines on the same scale. setSpeeds() does the counting and asks for a repaint; paintEvent()
// works only from the stored counts and the current size, so a resize needs no recount. The number
// of bins follows the fastest speed, within the two limits here, and the painted scale follows
// from it.
constexpr double kBinCpm = 10;
constexpr int kMinBins = 16; // 0 to 160 characters per minute at least
constexpr int kMaxBins = 40;

} // namespace

TCSpeedHistogramView::TCSpeedHistogramView(QWidget *parent) : QWidget(parent)
{
    TCSetAccessibleRole(this, QAccessible::Chart);
    setAccessibleName(TCStr(TC_MSG_A11Y_CLASS_SPEEDS));
    setMinimumSize(240, 140);
    setAccessibleName(TCStr(TC_MSG_TEACHER_SPEEDS));
}

void TCSpeedHistogramView::setSpeeds(const QList<double> &cpm)
{
    int bins = kMinBins;
    // The bin of the speed, plus two empty ones to its right: 152 falls in bin 15 and gives 18
    // bins, an axis up to 180. A speed of 900 would ask for 93 and is held at 40.
    for (double v : cpm)
        bins = std::max(bins, std::min(kMaxBins, int(v / kBinCpm) + 3));
    counts = QList<int>(bins, 0);
    QStringList described;
    for (double v : cpm) {
        // With 40 bins, 900 is counted in bin 39 rather than past the end of the list.
        counts[std::clamp(int(v / kBinCpm), 0, bins - 1)]++;
        described << TCFormat("%.0f", v);
    }
    setAccessibleDescription(described.join(QStringLiteral(", ")));
    update();
}

void TCSpeedHistogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Heights on this canvas count up from the lower edge: the axis lies at `bottom`, bars grow
    // from it, and the scale's numbers sit below it at 2.
    TCCanvas canvas(painter, height());
    const QColor text = TCControlTextColor(this);
    const QFont small = TCSystemFont(TCSmallSystemFontSize());
    const double left = 28, bottom = 20, top = 8, right = 8;
    const double lineHeight = TCTextSize(QStringLiteral("X"), small).height();
    // Room above the bars for their counts.
    const double w = width() - left - right, h = height() - bottom - top - lineHeight;
    if (counts.isEmpty() || w <= 0 || h <= 0)
        return;
    // At least 1, since an empty list of speeds still leaves 16 zero bins and the bar height
    // divides by this.
    const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
    const double binWidth = w / counts.size();
    for (int i = 0; i < counts.size(); i++) {
        const double bh = h * counts[i] / most;
        if (counts[i] > 0) {
            canvas.fillRect(QRectF(left + i * binWidth + 1, bottom, binWidth - 2, bh),
                            TCRGB(0.25, 0.45, 0.75));
            canvas.drawText(QString::number(counts[i]),
                            QPointF(left + i * binWidth + 2, bottom + bh), small, text);
        }
        // A number at each fourth bin: 0, 40, 80 and so on.
        if (i % 4 == 0)
            canvas.drawText(TCFormat("%.0f", i * kBinCpm), QPointF(left + i * binWidth, 2), small,
                            text);
    }
    canvas.strokeLine(QPointF(left, bottom), QPointF(left + w, bottom), text, 1);
    // The grade steps that fall inside, each a dashed line; their names take
    // the first of three rows where they do not run into the one before
    // (a name that fits nowhere is left to the line's neighbours).
    const double span = counts.size() * kBinCpm;
    // Right end of the last name in each row, starting far to the left so that the first name
    // always fits. Comparing with that one end relies on the steps coming in rising order of
    // speed.
    double rowEnd[3] = {-1e9, -1e9, -1e9};
    for (size_t g = 0; g < TC_GRADE_COUNT; g++) {
        const tc_grade_step *step = tc_grade_step_at(g);
        if (step == nullptr || step->min_cpm <= 0 || step->min_cpm >= span)
            continue;
        // With 16 bins the span is 160, so a step at 100 lies at 0.625 of the width, the left edge
        // of bin 10.
        const double x = left + w * step->min_cpm / span;
        canvas.strokeLine(QPointF(x, bottom), QPointF(x, bottom + h), TCGreyColor(), 1, {3, 3});
        const QString name = TCStr(TC_MSG_GRADE_FIRST + unsigned(g));
        const double nameWidth = TCTextSize(name, small).width();
        for (int row = 0; row < 3; row++) {
            // Names in a row keep at least 4 pixels between them; row 0 is the topmost.
            if (x + 2 < rowEnd[row] + 4)
                continue;
            canvas.drawText(name, QPointF(x + 2, bottom + h - (row + 1) * (lineHeight + 1)), small,
                            TCGreyColor());
            rowEnd[row] = x + 2 + nameWidth;
            break;
        }
    }
}
