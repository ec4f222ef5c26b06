// TCGuideLineView: see tc_guide_line_view.h. The painter function does the
// drawing so that a view of another window can draw the same line.
#include "tc_guide_line_view.h"

#include "tappora.h"
#include "tc_accessibility.h"
#include "tc_toolkit.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace
{

// Left inset of the letters, as a label's text sits in its frame.
constexpr double INSET = 2;

} // namespace

// The values follow the member order of TCGuideColors: typed, next, nextBack, rest. The next
// letter is fixed black because both of its backgrounds are light whatever the palette; the typed
// part and the rest follow the widget's palette.
TCGuideColors TCGuideLineColors(const TCGuideLine &line, const QWidget *w)
{
    return {TCSecondaryTextColor(w), TCRGB(0, 0, 0),
            line.miss ? TCRGB(1.0, 0.6, 0.6) : TCRGB(1.0, 0.9, 0.4), TCControlTextColor(w)};
}

void TCDrawGuideLine(QPainter &painter, const QRectF &rect, const TCGuideLine &line,
                     const QFont &font, const TCGuideColors &colors)
{
    const QString &s = line.letters;
    // A count outside the text is pulled to its ends: 7 typed of 5 letters draws all five as done,
    // with no next letter.
    const int typed = std::clamp(line.typed, 0, int(s.size()));
    const QFontMetricsF fm(font);
    // drawText takes a baseline, not a top edge: in a rect 40 high with a font 20 high and an
    // ascent of 15, the baseline lies 10 + 15 = 25 below the top.
    const double baseline = rect.top() + (rect.height() - fm.height()) / 2 + fm.ascent();
    double x = rect.left() + INSET;

    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    const QString done = s.left(typed);
    painter.setPen(colors.typed);
    painter.drawText(QPointF(x, baseline), done);
    x += fm.horizontalAdvance(done);
    if (typed < s.size()) {
        const QString next = s.mid(typed, 1);
        const double w = fm.horizontalAdvance(next);
        const QRectF back(x, baseline - fm.ascent(), w, fm.height());
        // Filled before the letter is drawn, since it would otherwise cover it.
        painter.fillRect(back, colors.nextBack);
        painter.setPen(colors.next);
        painter.drawText(QPointF(x, baseline), next);
        // Offset and thickness are at least 1, so the underline stays visible and below the
        // baseline with fonts that report smaller values.
        const double under = baseline + std::max(1.0, fm.underlinePos());
        painter.fillRect(QRectF(x, under, w, std::max(1.0, fm.lineWidth())), colors.next);
        x += w;
        painter.setPen(colors.rest);
        painter.drawText(QPointF(x, baseline), s.mid(typed + 1));
    }
    painter.restore();
}

TCGuideLineView::TCGuideLineView(QWidget *parent) : QWidget(parent)
{
    TCSetAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(TCStr(TC_MSG_A11Y_GUIDE));
    font = TCNamedFontOr(QStringLiteral("Monaco"), 18, 18);
}

void TCGuideLineView::setLine(const TCGuideLine &line)
{
    // The comparison covers letters, count and miss flag, so a miss that leaves the count
    // unchanged still redraws.
    if (line == shown)
        return;
    shown = line;
    TCAnnounceDescription(this, line.letters);
    update();
}

void TCGuideLineView::setGuideFont(const QFont &f)
{
    font = f;
    update();
}

double TCGuideLineView::lineHeight() const
{
    return QFontMetricsF(font).height();
}

// Repeats the inset and centring of TCDrawGuideLine; the two must change together or the rectangle
// no longer matches the drawn letter.
QRectF TCGuideLineView::letterRect(int index) const
{
    const QFontMetricsF fm(font);
    const double top = (height() - fm.height()) / 2;
    const double x = INSET + fm.horizontalAdvance(shown.letters.left(index));
    return QRectF(x, top, fm.horizontalAdvance(shown.letters.mid(index, 1)), fm.height());
}

void TCGuideLineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TCDrawGuideLine(painter, QRectF(rect()), shown, font, TCGuideLineColors(shown, this));
}
