// TCGuideLineView: one line of romaji letters under the exercise, showing
// what to type and how far the learner got.
//
// The letters are drawn in the typed-text font (monospaced): the typed part
// grey, the next letter in black on the cursor colour of the exercise line
// (yellow, or light red after a miss) and underlined, the rest in the text
// colour. It is fed plain data (the letters and the typed count) and knows
// nothing of sessions or matchers, so any caller that has a guide can show
// it: romaji practice now, the guide shown while typing through an input
// method later. Main thread only.
#ifndef TC_GUIDE_LINE_VIEW_H
#define TC_GUIDE_LINE_VIEW_H

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

// What one guide line shows.
struct TCGuideLine {
    QString letters;   // the whole spelling of the exercise
    int typed = 0;     // letters typed so far (0 to letters.size())
    bool miss = false; // the last key was a miss: the next letter is on red

    bool operator==(const TCGuideLine &) const = default;
};

// The colours of a guide line: the typed part, the next letter and its
// background, the rest.
struct TCGuideColors {
    QColor typed, next, nextBack, rest;
};
// The colours for `line` in the palette of `w`.
TCGuideColors TCGuideLineColors(const TCGuideLine &line, const QWidget *w);

// Draws `line` in `font`, left-aligned and vertically centred in `rect` (Qt
// coordinates of the painter).
void TCDrawGuideLine(QPainter &painter, const QRectF &rect, const TCGuideLine &line,
                     const QFont &font, const TCGuideColors &colors);

class TCGuideLineView : public QWidget
{
  public:
    explicit TCGuideLineView(QWidget *parent = nullptr);

    // Shows `line`; an unchanged line does not redraw.
    void setLine(const TCGuideLine &line);
    const TCGuideLine &line() const { return shown; }

    void setGuideFont(const QFont &font);
    QFont guideFont() const { return font; }
    // The height one line needs in the font.
    double lineHeight() const;

    // The rectangle (in the view) of letter `index`, for tests of what was
    // drawn where.
    QRectF letterRect(int index) const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    TCGuideLine shown;
    QFont font;
};

#endif
