// TCExerciseView: see tc_exercise_view.h.
//
// Invariant: `textLayout` and `readingLayout` are null or laid out for the
// shown text, reading and fonts at `laidWidth`; setLine drops them when any
// of those changes and resizeEvent when the width does.
#include "tc_exercise_view.h"

#include "tc_toolkit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

TCExerciseColors TCExerciseLineColors(const TCExerciseLine &line, const QWidget *w)
{
    return {TCDisabledControlTextColor(w), TCRGB(0, 0, 0),
            line.miss ? TCRGB(1.0, 0.6, 0.6) : TCRGB(1.0, 0.9, 0.4), TCControlTextColor(w)};
}

// `text` in `font` broken into lines of at most `width` at word boundaries,
// the lines spaced as QPainter::drawText spaces them for a word-wrapping
// label (the font's leading between lines), from y = `top`. Returns the
// bottom of the last line.
static double lay_out_block(QTextLayout &layout, double width, double top)
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const double leading = QFontMetricsF(layout.font()).leading();
    double y = top - leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        y += leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return std::max(top, y);
}

TCExerciseView::TCExerciseView(QWidget *parent) : QWidget(parent) {}

TCExerciseView::~TCExerciseView() = default;

void TCExerciseView::setLine(const TCExerciseLine &line)
{
    if (line == shown)
        return;
    if (line.text != shown.text || line.font != shown.font || line.reading != shown.reading ||
        line.readingFont != shown.readingFont) {
        textLayout.reset();
        readingLayout.reset();
    }
    shown = line;
    if (font() != line.font)
        setFont(line.font);
    update();
}

void TCExerciseView::resizeEvent(QResizeEvent *)
{
    if (laidWidth != width()) {
        textLayout.reset();
        readingLayout.reset();
    }
}

void TCExerciseView::layOut() const
{
    if (textLayout && laidWidth == width())
        return;
    laidWidth = width();
    textLayout = std::make_unique<QTextLayout>(shown.text, shown.font);
    readingTop = lay_out_block(*textLayout, laidWidth, 0);
    readingLayout.reset();
    if (!shown.reading.isEmpty()) {
        readingLayout = std::make_unique<QTextLayout>(shown.reading, shown.readingFont);
        lay_out_block(*readingLayout, laidWidth, readingTop);
    }
}

QRectF TCExerciseView::markedCharRect(int index) const
{
    layOut();
    const QTextLayout &layout = readingLayout ? *readingLayout : *textLayout;
    if (index < 0 || index >= layout.text().size())
        return QRectF();
    const QTextLine line = layout.lineForTextPosition(index);
    if (!line.isValid())
        return QRectF();
    const double x0 = line.cursorToX(index), x1 = line.cursorToX(index + 1);
    return QRectF(std::min(x0, x1), line.y(), std::abs(x1 - x0), line.height());
}

void TCExerciseView::paintEvent(QPaintEvent *)
{
    layOut();
    const TCExerciseColors colors = TCExerciseLineColors(shown, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(shown.marked ? colors.rest : TCControlTextColor(this));
    QTextLayout &marked = readingLayout ? *readingLayout : *textLayout;
    if (readingLayout)
        textLayout->draw(&painter, QPointF());
    if (!shown.marked) {
        marked.draw(&painter, QPointF());
        return;
    }
    const int n = int(marked.text().size());
    const int begin = std::clamp(shown.begin, 0, n), end = std::clamp(shown.end, begin, n);
    QTextLayout::FormatRange typed, cursor;
    typed.start = 0;
    typed.length = begin;
    typed.format.setForeground(colors.typed);
    cursor.start = begin;
    cursor.length = end - begin;
    cursor.format.setForeground(colors.cursor);
    cursor.format.setBackground(colors.cursorBack);
    cursor.format.setFontUnderline(true);
    marked.draw(&painter, QPointF(), {typed, cursor});
}
