// The class's speed histogram (tc_speed_histogram_view.h).
#include "tc_speed_histogram_view.h"

#include "tappora.h"
#include "tc_toolkit.h"

#include <QPainter>

#include <algorithm>

namespace
{

constexpr double kBinCpm = 10;
constexpr int kMinBins = 16; // 0 to 160 characters per minute at least
constexpr int kMaxBins = 40;

} // namespace

TCSpeedHistogramView::TCSpeedHistogramView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(240, 140);
    setAccessibleName(TCStr(TC_MSG_TEACHER_SPEEDS));
}

void TCSpeedHistogramView::setSpeeds(const QList<double> &cpm)
{
    int bins = kMinBins;
    for (double v : cpm)
        bins = std::max(bins, std::min(kMaxBins, int(v / kBinCpm) + 3));
    counts = QList<int>(bins, 0);
    QStringList described;
    for (double v : cpm) {
        counts[std::clamp(int(v / kBinCpm), 0, bins - 1)]++;
        described << TCFormat("%.0f", v);
    }
    setAccessibleDescription(described.join(QStringLiteral(", ")));
    update();
}

void TCSpeedHistogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TCCanvas canvas(painter, height());
    const QColor text = TCControlTextColor(this);
    const QFont small = TCSystemFont(TCSmallSystemFontSize());
    const double left = 28, bottom = 20, top = 8, right = 8;
    const double w = width() - left - right, h = height() - bottom - top;
    if (counts.isEmpty() || w <= 0 || h <= 0)
        return;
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
        if (i % 4 == 0)
            canvas.drawText(TCFormat("%.0f", i * kBinCpm), QPointF(left + i * binWidth, 2), small,
                            text);
    }
    canvas.strokeLine(QPointF(left, bottom), QPointF(left + w, bottom), text, 1);
    // The grade steps that fall inside, each named at its line.
    const double span = counts.size() * kBinCpm;
    for (size_t g = 0; g < TC_GRADE_COUNT; g++) {
        const tc_grade_step *step = tc_grade_step_at(g);
        if (step == nullptr || step->min_cpm <= 0 || step->min_cpm >= span)
            continue;
        const double x = left + w * step->min_cpm / span;
        canvas.strokeLine(QPointF(x, bottom), QPointF(x, bottom + h), TCGreyColor(), 1, {3, 3});
        // Neighbouring steps are close: their names take three rows in turn.
        const double row = double(g % 3) * (TCTextSize(QStringLiteral("X"), small).height() + 1);
        canvas.drawText(TCStr(TC_MSG_GRADE_FIRST + unsigned(g)), QPointF(x + 2, top + h - 12 - row),
                        small, TCGreyColor());
    }
}
