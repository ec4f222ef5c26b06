// TCCalendarView: the practice calendar of the history window.
//
// One square per day for the last 53 weeks, a column per week from Sunday
// to Saturday, today in the last column; a square is shaded by the minutes
// practised that day (darker for more, against the daily goal), and a day
// that reached the goal also carries a white dot, so colour is never the
// only sign. Month numbers stand above the column where a month begins.
//
// It takes keyboard focus: the arrow keys move the selected day (up and
// down a day, left and right a week), Home and End go to the first day and
// today. The selected day's text ("2024-05-01: 12 minutes") is its
// accessible description and is announced as it changes; the day under the
// mouse is its tool tip, and a click selects it. Passive otherwise: the
// history window pushes the days in.
#ifndef TC_CALENDAR_VIEW_H
#define TC_CALENDAR_VIEW_H

#include <QFont>
#include <QString>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <functional>

class TCCalendarView : public QWidget
{
  public:
    static constexpr int Weeks = 53;
    // A day's square, the gap between squares and the row of month numbers
    // at the design's desktop font; the square and the row grow with a
    // larger desktop font, and the squares shrink back to Cell when the view
    // is narrower or lower.
    static constexpr int Cell = 10, Gap = 2, MonthRow = 14;

    explicit TCCalendarView(QWidget *parent = nullptr);

    // The milliseconds practised on each day from `firstDay` (a Sunday, as
    // tc_local_day counts) to today, the last; `goalMinutes` 0 for no goal.
    // Selects today.
    void setDays(int64_t firstDay, const QVector<int64_t> &elapsedMs, int goalMinutes);

    // The first day of the calendar for `today`: the Sunday 52 weeks before
    // the Sunday of today's week.
    static int64_t firstDayFor(int64_t today);

    int64_t firstDay() const { return first; }
    int dayCount() const { return int(days.size()); }
    int selectedIndex() const { return selected; }
    void select(int index);
    // The text of day `index` (its date and minutes, the goal when reached).
    QString dayText(int index) const;
    // The shade of a day, 0 (none) to 4 (twice the goal or more).
    int level(int index) const;
    // Called with the selected day's text whenever the selection changes.
    std::function<void(const QString &)> onSelected;

    // The square of day `index` in widget coordinates (top-left origin).
    QRect cellRect(int index) const;
    // The month numbers' font (9 points, as much larger as the desktop
    // font is) and the row above the squares that holds them.
    static QFont monthFont();
    int monthRow() const;

    // Squares at the desktop font's size; at least room for the squares at
    // their design size (a window with less room draws them smaller).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

  private:
    // The square's side at the desktop font, and the side the view's size
    // leaves room for (never more than the font's, never less than Cell).
    static int fontCell();
    int cell() const;
    int indexAt(const QPoint &p) const;
    int minutes(int index) const;

    int64_t first = 0;
    QVector<int64_t> days; // ms per day, the last is today
    int goal = 0;          // minutes, 0 none
    int selected = -1;
};

#endif
