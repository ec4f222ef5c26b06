// TCCalendarView: painting the squares, the selection by keyboard and
// mouse, the tool tips and the accessible description.
#include "tc_calendar_view.h"

#include "tappora.h"
#include "tc_accessibility.h"
#include "tc_toolkit.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace
{

/* The minutes a shade stands for when there is no goal. */
constexpr int kPlainGoalMinutes = 10;

// Takes the result of level(). Level 0 falls to the default grey, which paintEvent() also
// outlines.
QColor shade(int level)
{
    switch (level) {
    case 1:
        return TCRGB(0.74, 0.89, 0.72);
    case 2:
        return TCRGB(0.45, 0.76, 0.45);
    case 3:
        return TCRGB(0.18, 0.58, 0.24);
    case 4:
        return TCRGB(0.06, 0.38, 0.13);
    default:
        return TCGrey(0.93);
    }
}

} // namespace

TCCalendarView::TCCalendarView(QWidget *parent) : QWidget(parent)
{
    TCSetAccessibleRole(this, QAccessible::Graphic);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(TCStr(TC_MSG_CALENDAR_LABEL));
    setMouseTracking(false);
}

// Weekday 0 is Sunday. For a Wednesday (3) this is today - 3 - 364, so the calendar holds 368 days
// and today falls in the last column.
int64_t TCCalendarView::firstDayFor(int64_t today)
{
    int32_t weekday = 0;
    tc_day_date(today, nullptr, nullptr, nullptr, &weekday);
    return today - weekday - (Weeks - 1) * 7;
}

// `firstDay` must be a Sunday, since cellRect() takes the row from the index alone, and the last
// element must be today.
void TCCalendarView::setDays(int64_t firstDay, const QVector<int64_t> &elapsedMs, int goalMinutes)
{
    first = firstDay;
    days = elapsedMs;
    goal = std::max(0, goalMinutes);
    // Forgetting the old selection makes select() see a change even when today has the same index
    // as before, so the new text is announced and passed to `onSelected`.
    selected = -1;
    select(int(days.size()) - 1);
    // Needed for an empty list, where select() returns before its own update().
    update();
}

// Indexes outside the calendar are clamped, so a key pressed at either end stays on that day and
// announces nothing new.
void TCCalendarView::select(int index)
{
    // Also protects the clamp below, whose upper bound would be -1.
    if (days.isEmpty())
        return;
    index = std::clamp(index, 0, int(days.size()) - 1);
    if (index == selected)
        return;
    selected = index;
    const QString text = dayText(index);
    TCAnnounceDescription(this, text);
    if (onSelected)
        onSelected(text);
    update();
}

// Rounds to the nearest minute: 89999 ms is 1, 90000 ms is 2, and 10 seconds is raised to 1. An
// index out of range reads as 0.
int TCCalendarView::minutes(int index) const
{
    const int64_t ms = days.value(index);
    if (ms <= 0)
        return 0;
    return int(std::max<int64_t>(1, (ms + 30000) / 60000)); /* a practised day is never 0 */
}

// With a target of 10 minutes, 1 to 4 give level 1, 5 to 9 level 2, 10 to 19 level 3 and 20 or
// more level 4. Doubling `m` avoids halving an odd target: for 15, level 2 starts at 8.
int TCCalendarView::level(int index) const
{
    const int m = minutes(index);
    if (m == 0)
        return 0;
    const int target = goal > 0 ? goal : kPlainGoalMinutes;
    if (m >= 2 * target)
        return 4;
    if (m >= target)
        return 3;
    return 2 * m >= target ? 2 : 1;
}

QString TCCalendarView::dayText(int index) const
{
    if (index < 0 || index >= days.size())
        return QString();
    int32_t y = 0, mo = 0, d = 0;
    tc_day_date(first + index, &y, &mo, &d, nullptr);
    const int m = minutes(index);
    if (m == 0)
        return TCSF(TC_MSG_CALENDAR_DAY_NONE, int(y), int(mo), int(d));
    QString text = TCSF(TC_MSG_CALENDAR_DAY, int(y), int(mo), int(d), m);
    if (goal > 0 && m >= goal)
        text += TCStr(TC_MSG_CALENDAR_GOAL_MET);
    return text;
}

// At a font scale of 1.25, 12.5 rounds to 13; a scale below 1 still gives Cell.
int TCCalendarView::fontCell()
{
    return std::max(Cell, int(std::lround(Cell * TCFontScale())));
}

int TCCalendarView::cell() const
{
    // N squares have N - 1 gaps, so one gap is added before dividing: a width of 634 gives 636 /
    // 53 - 2 = 10.
    const int across = (width() + Gap) / Weeks - Gap;
    const int down = (height() - monthRow() + Gap) / 7 - Gap;
    // The tighter direction decides, which keeps the squares square. The bounds are in order
    // because fontCell() is at least Cell.
    return std::clamp(std::min(across, down), Cell, fontCell());
}

QFont TCCalendarView::monthFont()
{
    return TCSystemFont(9);
}

int TCCalendarView::monthRow() const
{
    return std::max(MonthRow, int(std::ceil(QFontMetricsF(monthFont()).height())) + 1);
}

QSize TCCalendarView::sizeHint() const
{
    const int pitch = fontCell() + Gap;
    // The inverse of cell(): at this size it yields fontCell() exactly.
    return QSize(Weeks * pitch - Gap, monthRow() + 7 * pitch - Gap);
}

QSize TCCalendarView::minimumSizeHint() const
{
    return QSize(Weeks * (Cell + Gap) - Gap, monthRow() + 7 * (Cell + Gap) - Gap);
}

QRect TCCalendarView::cellRect(int index) const
{
    // Index 9 is column 1, row 2: the Tuesday of the second week.
    const int column = index / 7, row = index % 7, side = cell(), pitch = side + Gap;
    return QRect(column * pitch, monthRow() + row * pitch, side, side);
}

// Growing each square by a pixel on all sides shares out the two-pixel gap, so a point between two
// squares still finds a day and the areas do not overlap.
int TCCalendarView::indexAt(const QPoint &p) const
{
    for (int i = 0; i < days.size(); i++)
        if (cellRect(i).adjusted(-1, -1, 1, 1).contains(p))
            return i;
    return -1;
}

void TCCalendarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFont font = monthFont();
    p.setFont(font);
    p.setPen(TCControlTextColor(this));
    const int baseline = monthRow() - 1 - int(std::ceil(QFontMetricsF(font).descent()));
    // The month numbers have a pass of their own because drawing the squares changes the pen.
    for (int i = 0; i < days.size(); i++) {
        int32_t mday = 0, month = 0;
        tc_day_date(first + i, nullptr, &month, &mday, nullptr);
        if (mday == 1)
            p.drawText(cellRect(i).left(), baseline, QString::number(month));
    }
    // The dot's radius: 1 for a side of 10, 2 for 16.
    const int dot = std::max(1, cell() / 8);
    const int today = int(days.size()) - 1;
    for (int i = 0; i < days.size(); i++) {
        const QRect r = cellRect(i);
        const int lv = level(i);
        p.fillRect(r, shade(lv));
        if (lv == 0) {
            p.setPen(TCGrey(0.8));
            // A one-pixel outline is drawn one pixel beyond the rectangle's right and bottom,
            // hence the adjustment to stay inside the square.
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        if (goal > 0 && minutes(i) >= goal) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(r.center(), dot, dot);
            // Without this the outlines drawn afterwards would be filled white.
            p.setBrush(Qt::NoBrush);
        }
        if (i == today) {
            p.setPen(QPen(TCControlTextColor(this), 1));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    // Drawn after all squares so that no neighbour paints over the frame.
    if (selected >= 0 && hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRect(cellRect(selected).adjusted(-1, -1, 0, 0));
    }
}

void TCCalendarView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        select(selected - 1);
        break;
    case Qt::Key_Down:
        select(selected + 1);
        break;
    case Qt::Key_Left:
        // A week is one column. From index 3 the clamp in select() leads to day 0.
        select(selected - 7);
        break;
    case Qt::Key_Right:
        select(selected + 7);
        break;
    case Qt::Key_Home:
        select(0);
        break;
    case Qt::Key_End:
        select(int(days.size()) - 1);
        break;
    default:
        // Other keys, such as Tab and Escape, keep their usual handling.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TCCalendarView::mousePressEvent(QMouseEvent *event)
{
    const int i = indexAt(event->position().toPoint());
    // A click on the month row or outside the days leaves the selection alone.
    if (i >= 0) {
        setFocus(Qt::MouseFocusReason);
        select(i);
    }
}

bool TCCalendarView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int i = indexAt(help->pos());
        // Passing the square lets Qt hide the tip once the mouse leaves that day.
        if (i >= 0)
            QToolTip::showText(help->globalPos(), dayText(i), this, cellRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
