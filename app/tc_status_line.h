// TCStatusLine: the practice window's status line, one line of plain text
// that changes with every key (the time, the counts) and is set smaller
// rather than cut.
//
// The line is drawn in parts cut between two blanks that follow each other
// (spaces or ideographic spaces, where fonts do not kern): "12.3 s elapsed
// ", " ", " ", " Completed: 4 "... Each part is laid out once per font and
// kept, and a new text repaints only the parts that changed or moved, so
// the time moving by a tenth costs the layout and the paint of one short
// part. The text is shown at Size points, or smaller down to MinSize when
// it does not fit the width (a line within a point of the width is measured
// whole). A screen reader reads it as static text named by the line.
// Main thread only.
#ifndef TC_STATUS_LINE_H
#define TC_STATUS_LINE_H

#include <QFont>
#include <QHash>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <vector>

class TCStatusLine : public QWidget
{
  public:
    static constexpr double Size = 14, MinSize = 10;

    explicit TCStatusLine(QWidget *parent = nullptr);
    ~TCStatusLine() override;

    // Shows `text`; an unchanged text does nothing.
    void setText(const QString &text);
    QString text() const { return shown; }
    void clear() { setText(QString()); }
    // The font the text is shown in (Size points, or smaller to fit).
    QFont shownFont() const { return fitted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    // A part laid out in one font, and where it starts.
    struct Part {
        const QTextLayout *layout = nullptr;
        double x = 0, width = 0;
    };
    // The parts of `text` in `font`, laid out (from the kept ones).
    std::vector<Part> partsOf(const QString &text, const QFont &font);
    void refit();
    QRect partRect(const Part &part) const;

    QString shown;
    QFont fitted;
    std::vector<Part> parts; // of `shown` in `fitted`
    // Laid-out parts by font and text (a few fonts: one per size tried).
    struct Kept {
        QFont font;
        QHash<QString, std::shared_ptr<QTextLayout>> layouts;
    };
    std::vector<Kept> kept;
};

#endif
