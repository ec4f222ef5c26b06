// TCExerciseView: see tc_exercise_view.h.
//
// Invariant: `textLayout` and `readingLayout` are null or laid out for the
// shown text, reading and fonts at `laidWidth`, and `markedBoxes` holds the
// marked block's boxes for that layout; setLine drops them when any of
// those changes and resizeEvent when the width does.
#include "tc_exercise_view.h"

#include "tappora.h"
#include "tc_accessibility.h"
#include "tc_toolkit.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

TCExerciseColors TCExerciseLineColors(const TCExerciseLine &line, const QWidget *w)
{
    return {TCSecondaryTextColor(w), TCRGB(0, 0, 0),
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

TCExerciseView::TCExerciseView(QWidget *parent) : QWidget(parent)
{
    TCSetAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(TCStr(TC_MSG_A11Y_EXERCISE));
}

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
    // The marks alone moved: only the characters that change colour.
    const bool marksOnly = textLayout && line.marked && shown.marked && line.text == shown.text &&
                           line.reading == shown.reading && line.miss == shown.miss;
    const TCExerciseLine before = shown;
    shown = line;
    TCAnnounceDescription(this, line.text); // the exercise (or message) as text
    if (line.font != before.font)
        setFont(line.font);
    if (!marksOnly) {
        update();
        return;
    }
    // Units whose colour differs: the typed part that grew or shrank, and
    // the old and the new cursor.
    QRegion changed = boxes(std::min(before.begin, line.begin), std::max(before.begin, line.begin));
    changed += boxes(before.begin, before.end);
    changed += boxes(line.begin, line.end);
    if (before.race != line.race) {
        const TCExerciseLine after = shown;
        shown = before;
        changed += raceCaretRect().toAlignedRect().adjusted(-1, -1, 1, 1);
        shown = after;
        changed += raceCaretRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    update(changed);
}

QRectF TCExerciseView::raceCaretRect() const
{
    layOut();
    const int n = int(markedBoxes.size());
    if (!shown.marked || shown.race < 0 || n == 0)
        return QRectF();
    const int i = std::min(shown.race, n);
    const QRectF box = markedBoxes[i < n ? i : n - 1];
    const double x = i < n ? box.left() : box.right();
    return QRectF(x - 1.5, box.top(), 3, box.height());
}

// The boxes of UTF-16 units [begin, end) of the marked block, widened by a
// pixel for antialiased edges. Boxes that follow each other on a line are
// joined first: a region built box by box costs more than the paint.
QRegion TCExerciseView::boxes(int begin, int end) const
{
    layOut();
    QRegion region;
    begin = std::max(0, begin);
    end = std::min(end, int(markedBoxes.size()));
    const auto add = [&region](const QRectF &r) {
        region += r.toAlignedRect().adjusted(-1, 0, 1, 0);
    };
    QRectF run;
    for (int i = begin; i < end; i++) {
        const QRectF &box = markedBoxes[i];
        if (!run.isNull() && box.top() == run.top() && box.height() == run.height() &&
            std::abs(box.left() - run.right()) < 0.01) {
            run.setRight(box.right());
            continue;
        }
        if (!run.isNull())
            add(run);
        run = box;
    }
    if (!run.isNull())
        add(run);
    return region;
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
    const QTextLayout &marked = readingLayout ? *readingLayout : *textLayout;
    const int n = int(marked.text().size());
    markedBoxes.clear();
    markedBoxes.reserve(n);
    markedGlyphs.clear();
    markedGlyphs.reserve(n);
    QList<QGlyphRun> previous;
    for (int i = 0; i < n; i++) {
        const QTextLine line = marked.lineForTextPosition(i);
        const double x0 = line.cursorToX(i), x1 = line.cursorToX(i + 1);
        markedBoxes.append(QRectF(std::min(x0, x1), line.y(), std::abs(x1 - x0), line.height()));
        // A glyph made of several units (a surrogate pair, a ligature) goes
        // with the first of them, so that it is drawn once.
        QList<QGlyphRun> runs = marked.glyphRuns(i, 1);
        markedGlyphs.append(!runs.isEmpty() && runs == previous ? QList<QGlyphRun>() : runs);
        previous = std::move(runs);
    }
}

QRectF TCExerciseView::markedCharRect(int index) const
{
    layOut();
    return index >= 0 && index < markedBoxes.size() ? markedBoxes[index] : QRectF();
}

// The units of the marked block whose boxes meet the region's bounding
// rectangle, and one more on each side for glyphs whose ink stands out of
// their box: [first, last).
std::pair<int, int> TCExerciseView::unitsIn(const QRegion &region) const
{
    const QRectF bounds = region.boundingRect().adjusted(-1, 0, 1, 0);
    const int n = int(markedBoxes.size());
    int first = n, last = 0;
    for (int i = 0; i < n; i++) {
        if (markedBoxes[i].intersects(bounds)) {
            first = std::min(first, i);
            last = i + 1;
        }
    }
    return {std::max(0, first - 1), std::min(n, last + 1)};
}

void TCExerciseView::paintEvent(QPaintEvent *event)
{
    layOut();
    const TCExerciseColors colors = TCExerciseLineColors(shown, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(shown.marked ? colors.rest : TCControlTextColor(this));
    QTextLayout &marked = readingLayout ? *readingLayout : *textLayout;
    const QRegion &region = event->region();
    if (readingLayout && region.intersects(textLayout->boundingRect().toAlignedRect()))
        textLayout->draw(&painter, QPointF());
    if (!shown.marked) {
        marked.draw(&painter, QPointF());
        return;
    }
    // The cursor's background and underline, then the characters in the
    // region, each in the colour of its part: only they are drawn, not the
    // whole block (a key repaints two or three characters).
    const int n = int(markedBoxes.size());
    const int begin = std::clamp(shown.begin, 0, n), end = std::clamp(shown.end, begin, n);
    const QFontMetricsF fm(marked.font());
    for (int i = begin; i < end; i++) {
        const QRectF &box = markedBoxes[i];
        painter.fillRect(box, colors.cursorBack);
        const double baseline = box.top() + fm.ascent();
        painter.fillRect(QRectF(box.left(), baseline + std::max(1.0, fm.underlinePos()),
                                box.width(), std::max(1.0, fm.lineWidth())),
                         colors.cursor);
        if (shown.miss) {
            // After a miss the cursor is framed too, so the miss does not
            // rest on its colour alone.
            const double w = std::max(2.0, 2 * fm.lineWidth());
            painter.setPen(QPen(colors.cursor, w));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
        }
    }
    const auto [first, last] = unitsIn(region);
    for (int i = first; i < last; i++) {
        painter.setPen(i < begin ? colors.typed : i < end ? colors.cursor : colors.rest);
        for (const QGlyphRun &run : markedGlyphs[i])
            painter.drawGlyphRun(QPointF(), run);
    }

    // The race caret: an outlined bar, thin enough to leave the letters
    // readable, in the highlight colour.
    const QRectF race = raceCaretRect();
    if (!race.isEmpty()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(race.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
