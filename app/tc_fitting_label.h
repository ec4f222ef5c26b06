// TCFittingLabel: a one-line label that sets its text smaller when the text
// does not fit the width the window's layout gives it.
//
// The totals and status lines carry numbers of any size, paths and category
// names of any length: the label shows its text at the given size, or
// smaller down to a floor (TCFittingFontSize), and fits it again each time
// its width changes. A text too long even at the floor shows in full as a
// tool tip. The label asks the layout for no width of its own, so a long
// text never widens the window.
#ifndef TC_FITTING_LABEL_H
#define TC_FITTING_LABEL_H

#include <QLabel>

class TCFittingLabel : public QLabel
{
  public:
    explicit TCFittingLabel(QWidget *parent = nullptr, Qt::Alignment h = Qt::AlignLeft);

    // Shows `text` at `size` points (scaled as TCSystemFont), or smaller
    // down to `minSize`.
    void setFittingText(const QString &text, double size = 13, double minSize = 9);

    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void fit();

    double size = 13, minSize = 9;
};

#endif
