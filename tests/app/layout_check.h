// What a window built on layouts must never do, checked on the real
// widgets: a control outside its window or container, a control smaller
// than it needs to show itself, a one-line label whose text runs past its
// width, or two controls on top of each other.
//
//   EXPECT_EQ(TCLayoutFaults(window), QStringList());
//
// A control is a visible child of the window or of a plain container
// widget inside it; the inner parts of a control (a table's viewport, a
// combo box's line edit) are the control's own business. Labels that fit
// their text themselves (TCFittingLabel: smaller text, the rest as a tool
// tip) are checked for their tool tip instead.
#ifndef LAYOUT_CHECK_H
#define LAYOUT_CHECK_H

#include "tc_fitting_label.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QStringList>
#include <QWidget>

inline QString TCDescribeWidget(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (const auto *label = qobject_cast<const QLabel *>(w))
        name += QStringLiteral(" \"%1\"").arg(label->text().left(30));
    const QRect g = w->geometry();
    return name +
           QStringLiteral(" (%1,%2 %3x%4)").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

// Whether `w` only holds other controls (its children are checked, not it).
inline bool TCIsContainer(const QWidget *w)
{
    return w->metaObject() == &QWidget::staticMetaObject;
}

inline void TCCollectLayoutFaults(const QWidget *parent, QStringList &faults)
{
    QList<const QWidget *> shown;
    for (const QObject *o : parent->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(parent))
            continue;
        // An empty label needs no room.
        const auto *label = qobject_cast<const QLabel *>(w);
        if (label && label->text().isEmpty())
            continue;
        shown << w;
        const QString what = TCDescribeWidget(w);
        if (!parent->rect().contains(w->geometry()))
            faults << what + QStringLiteral(" is outside its parent ") + TCDescribeWidget(parent);
        if (TCIsContainer(w)) {
            TCCollectLayoutFaults(w, faults);
            continue;
        }
        const QSizePolicy policy = w->sizePolicy();
        // As a layout takes it: a minimum size set on the widget wins over
        // the one it hints at.
        QSize need = w->minimumSizeHint();
        if (w->minimumWidth() > 0)
            need.setWidth(w->minimumWidth());
        if (w->minimumHeight() > 0)
            need.setHeight(w->minimumHeight());
        if (policy.horizontalPolicy() != QSizePolicy::Ignored && need.width() > w->width())
            faults << what + QStringLiteral(" is narrower than its minimum %1").arg(need.width());
        if (policy.verticalPolicy() != QSizePolicy::Ignored && need.height() > w->height())
            faults << what + QStringLiteral(" is lower than its minimum %1").arg(need.height());
        if (const auto *fitting = dynamic_cast<const TCFittingLabel *>(w)) {
            const bool fits = QFontMetrics(fitting->font()).horizontalAdvance(fitting->text()) <=
                              fitting->width();
            if (!fits && fitting->toolTip() != fitting->text())
                faults << what + QStringLiteral(" cuts its text off without a tool tip");
        } else if (label) {
            const QFontMetrics fm(label->font());
            // A label with a buddy shows its mnemonic underlined, not its '&'.
            QString text = label->text();
            if (label->buddy()) {
                const qsizetype amp = text.indexOf(QLatin1Char('&'));
                if (amp >= 0)
                    text.remove(amp, 1);
            }
            if (!label->wordWrap() && label->textFormat() == Qt::PlainText &&
                fm.horizontalAdvance(text) > label->contentsRect().width())
                faults << what + QStringLiteral(" cuts its text off");
            if (fm.height() > label->contentsRect().height())
                faults << what + QStringLiteral(" is lower than its font");
        }
    }
    for (qsizetype i = 0; i < shown.size(); i++)
        for (qsizetype j = i + 1; j < shown.size(); j++)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                faults << TCDescribeWidget(shown[i]) + QStringLiteral(" overlaps ") +
                              TCDescribeWidget(shown[j]);
}

inline QStringList TCLayoutFaults(const QWidget *window)
{
    QApplication::processEvents();
    if (QLayout *layout = window->layout())
        layout->activate();
    QStringList faults;
    TCCollectLayoutFaults(window, faults);
    return faults;
}

// The desktop font for the rest of a scope, in pixels (13 is the design's;
// 19 is a 14-point font at 96 dots per inch).
struct TCDesktopFont {
    explicit TCDesktopFont(int px)
    {
        QFont f = saved;
        f.setPixelSize(px);
        QApplication::setFont(f);
    }
    ~TCDesktopFont() { QApplication::setFont(saved); }
    TCDesktopFont(const TCDesktopFont &) = delete;
    TCDesktopFont &operator=(const TCDesktopFont &) = delete;
    const QFont saved = QApplication::font();
};

#endif
