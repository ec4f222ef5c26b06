// TCFittingLabel: a one-line label whose text shrinks to fit its width.
#include "tc_fitting_label.h"

#include "tc_toolkit.h"

#include <cmath>

TCFittingLabel::TCFittingLabel(QWidget *parent, Qt::Alignment h) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAlignment(h | Qt::AlignVCenter);
    setFont(TCSystemFont(size));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TCFittingLabel::setFittingText(const QString &text, double fontSize, double minFontSize)
{
    size = fontSize;
    minSize = minFontSize;
    setText(text);
    fit();
}

// As high as a line at the largest size, so the layout keeps the room a
// text needs whatever it is.
QSize TCFittingLabel::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(TCTextSize(QStringLiteral("Mg"), TCSystemFont(size)).height())));
}

void TCFittingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void TCFittingLabel::fit()
{
    const QString shown = text();
    const QFont font = TCSystemFont(TCFittingFontSize(shown, size, minSize, width()));
    if (font != this->font())
        setFont(font);
    setToolTip(TCTextSize(shown, font).width() > width() ? shown : QString());
}
