// TCExerciseView: the exercise line of the practice window, or a message in
// its place.
//
// An exercise is drawn with its typed part grey, the part being typed in
// black on the cursor colour (yellow, or light red and framed after a miss)
// and underlined, and the rest in the text colour; a kanji exercise typed
// through its reading shows the reading under it, and the marks go on the
// reading. A message is plain text. Both wrap at word boundaries as a
// word-wrapping QLabel does, so TCWrappedTextHeight measures what is shown.
//
// It is fed plain data (TCExerciseLine) and keeps each block laid out, with
// the box and the glyphs of each of its characters, while its text, font and
// width stay; a key press changes only the marks, so it repaints only the
// characters whose colour changed (and their neighbours, whose ink may reach
// into them), each drawn from its glyphs in its colour. Main thread only.
#ifndef TC_EXERCISE_VIEW_H
#define TC_EXERCISE_VIEW_H

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <QList>
#include <QRegion>

#include <memory>
#include <utility>

class QTextLayout;

// What the exercise line shows.
struct TCExerciseLine {
    QString text;        // the exercise, or a message
    QFont font;          // the text's font
    QString reading{};   // drawn under the text, or empty
    QFont readingFont{}; // the reading's font
    bool marked = false; // an exercise with marks (false: a plain message)
    int begin = 0;       // the part being typed, [begin, end) in UTF-16 units
    int end = 0;         // of the reading when there is one, else of the text
    bool miss = false;   // the last key was a miss: the cursor is framed, on red
    int race = -1;       // the race caret (best or pacer) before this unit, -1 none

    bool operator==(const TCExerciseLine &) const = default;
};

// The colours of an exercise line: the typed part, the part being typed and
// its background, the rest (and a message).
struct TCExerciseColors {
    QColor typed, cursor, cursorBack, rest;
};
// The colours for `line` in the palette of `w`.
TCExerciseColors TCExerciseLineColors(const TCExerciseLine &line, const QWidget *w);

class TCExerciseView : public QWidget
{
  public:
    explicit TCExerciseView(QWidget *parent = nullptr);
    ~TCExerciseView() override;

    // Shows `line` (and takes its font as the view's); an unchanged line does
    // not redraw.
    void setLine(const TCExerciseLine &line);
    const TCExerciseLine &line() const { return shown; }

    // The rectangle (in the view) of UTF-16 unit `index` of the marked
    // block (the reading when there is one), for tests of what was drawn
    // where; empty past its end.
    QRectF markedCharRect(int index) const;
    // Where the race caret is drawn (a thin outlined bar before unit
    // `race`, after the last one at the end); empty without one.
    QRectF raceCaretRect() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void layOut() const;
    QRegion boxes(int begin, int end) const;
    std::pair<int, int> unitsIn(const QRegion &region) const;

    TCExerciseLine shown;
    // The text's and the reading's blocks laid out for `laidWidth`, top to
    // bottom from y = 0 and `readingTop`; null until first needed.
    mutable std::unique_ptr<QTextLayout> textLayout, readingLayout;
    mutable double readingTop = 0;
    mutable int laidWidth = -1;
    // The box of each UTF-16 unit of the marked block (the reading when
    // there is one), in the view.
    mutable QList<QRectF> markedBoxes;
    // The glyphs of each of those units (none for a unit whose glyph came
    // with the one before).
    mutable QList<QList<QGlyphRun>> markedGlyphs;
};

#endif
