// Tests of the status line: a new time repaints only the part that shows it
// and every run of partial repaints leaves what a full paint draws; a line
// too wide for the view is set smaller, down to the floor, and a line the
// parts say fits is as wide as measured whole.
#include "tc_status_line.h"

#include "tc_toolkit.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace
{

// The union of the regions of the paint events a widget receives.
struct PaintRecorder : QObject {
    QRegion painted;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};

// The horizontal extent of a text's ink in the view's image: [first, last]
// columns with a pixel darker than the background, or (-1, -1).
std::pair<int, int> ink_columns(const QImage &image)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); x++)
        for (int y = 0; y < image.height(); y++)
            if (qGray(image.pixel(x, y)) < 160) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

QImage full_paint(TCStatusLine &view)
{
    QImage full(view.size(), QImage::Format_RGB32);
    full.fill(view.palette().color(QPalette::Window));
    view.render(&full, QPoint(), QRegion(), QWidget::DrawChildren);
    return full;
}

} // namespace

TEST(StatusLine, ANewTimeRepaintsOnlyItsPart)
{
    TCStatusLine view;
    view.resize(700, view.sizeHint().height());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    PaintRecorder recorder;
    view.installEventFilter(&recorder);
    const auto line = [](const char *time, int done, int errors) {
        return QStringLiteral("%1 s elapsed    Completed: %2    Errors: %3    Esc stops")
            .arg(QString::fromLatin1(time))
            .arg(done)
            .arg(errors);
    };
    const QFontMetricsF fm(view.shownFont());
    struct Step {
        const char *name;
        QString text;
        bool countsRepainted; // "Completed: ..." and what follows
    } steps[] = {
        {"first line", line("0.1", 0, 0), true},
        {"the time moves", line("0.2", 0, 0), false},
        {"an error", line("0.3", 0, 1), true},
        {"the time gets a digit", line("10.3", 0, 1), true},
        {"the same line", line("10.3", 0, 1), false},
        {"a notice in the time's place",
         QStringLiteral("Switch the input method off    Completed: 0    Errors: 1    Esc stops"),
         true},
        {"nothing", QString(), true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        QApplication::processEvents();
        recorder.painted = QRegion();
        view.setText(step.text);
        QApplication::processEvents();
        EXPECT_EQ(view.text(), step.text);
        // The counts sit right of where the longest time ends.
        const int counts = int(fm.horizontalAdvance(QStringLiteral("10.3 s elapsed    "))) + 4;
        const QRect countsPart(counts, 0, view.width() - counts, view.height());
        EXPECT_EQ(recorder.painted.intersects(countsPart), step.countsRepainted);
        const QImage shown =
            view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shown == full_paint(view)); // (a full paint of its own)
    }
}

TEST(StatusLine, ATooWideLineIsSetSmallerDownToTheFloor)
{
    const QString text =
        QStringLiteral("Timer paused: type to go on    Completed: 12    Errors: 3    Esc stops");
    const double natural = QFontMetricsF(TCSystemFont(TCStatusLine::Size)).horizontalAdvance(text);
    struct Case {
        const char *name;
        double width;
        double size; // expected
    } cases[] = {
        {"room to spare", natural + 40, TCStatusLine::Size},
        {"just wide enough", std::ceil(natural), TCStatusLine::Size},
        {"a little too narrow", natural - 10, -1}, // smaller, above the floor
        {"far too narrow", natural / 3, TCStatusLine::MinSize},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCStatusLine view;
        view.resize(int(c.width), 24);
        view.setText(text);
        const QFont font = view.shownFont();
        const double size = c.size > 0 ? c.size
                                       : TCFittingFontSize(text, TCStatusLine::Size,
                                                           TCStatusLine::MinSize, view.width());
        EXPECT_EQ(font, TCSystemFont(size));
        if (c.size < 0) {
            EXPECT_LT(size, TCStatusLine::Size);
            EXPECT_GT(size, TCStatusLine::MinSize);
        }
        // What is drawn ends inside the view unless even the floor is too wide.
        const auto [first, last] = ink_columns(full_paint(view));
        EXPECT_GE(first, 0);
        if (c.size != TCStatusLine::MinSize) {
            EXPECT_LT(last, view.width());
            // Drawn in parts, the line is as wide as measured whole.
            EXPECT_NEAR(last - first, QFontMetricsF(font).horizontalAdvance(text), 3.0);
        }
    }
}
