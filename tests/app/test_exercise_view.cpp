// Tests of the exercise line: the colours of the typed part, the cursor and
// the rest read back from rendered images, the marks on the reading of a
// kanji exercise, and wrapping that matches what the practice window
// measures for the field, and that moving the marks repaints only the
// characters that change colour and leaves what a full paint draws.
#include "tc_exercise_view.h"

#include "tc_toolkit.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

QImage render(TCExerciseView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The darkest grey level in a rectangle of the image, a pixel in from its
// left and right sides (clear of the neighbouring characters' ink).
int darkest(const QImage &image, const QRectF &r)
{
    int best = 255;
    const QRect px = r.adjusted(1, 0, -1, 0).toAlignedRect() & image.rect();
    for (int y = px.top(); y <= px.bottom(); y++)
        for (int x = px.left(); x <= px.right(); x++)
            best = std::min(best, qGray(image.pixel(x, y)));
    return best;
}

// The typed-text font of ASCII exercises.
QFont exercise_font()
{
    return TCNamedFontOr(QStringLiteral("Monaco"), 22, 22);
}

::testing::AssertionResult near_color(const QColor &actual, const QColor &expected)
{
    if (std::abs(actual.red() - expected.red()) <= 2 &&
        std::abs(actual.green() - expected.green()) <= 2 &&
        std::abs(actual.blue() - expected.blue()) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << qPrintable(actual.name()) << ", expected "
                                         << qPrintable(expected.name());
}

// The colour just inside the top left corner of a character's box.
QColor corner_of(const QImage &image, const QRectF &r)
{
    return image.pixelColor(int(r.left()) + 1, int(r.top()) + 1);
}

// The colour inside the top right corner of a character's box, clear of a
// frame along its edges.
QColor inside_corner_of(const QImage &image, const QRectF &r)
{
    return image.pixelColor(int(r.right()) - 6, int(r.top()) + 6);
}

// Whether row `y` of the image is dark across most of [left, right).
bool dark_row(const QImage &image, int y, const QRectF &r)
{
    int dark = 0;
    for (int x = int(r.left()) + 1; x < int(r.right()) - 1; x++)
        dark += qGray(image.pixel(x, y)) < 100;
    return dark >= int(r.width()) - 4;
}

} // namespace

TEST(ExerciseView, TypedPartCursorAndRestInTheirColours)
{
    struct Case {
        const char *name;
        bool miss;
        QColor cursorBack;
    } cases[] = {
        {"after a right key", false, TCRGB(1.0, 0.9, 0.4)},
        {"after a miss", true, TCRGB(1.0, 0.6, 0.6)},
    };
    // Grey levels only: what is left of the two cursors without their hues.
    QImage seenInGrey[2];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCExerciseView view;
        view.resize(400, 40);
        view.setLine({QStringLiteral("abcd"), exercise_font(), {}, {}, true, 1, 2, c.miss});
        const QImage image = render(view);
        const QRectF typed = view.markedCharRect(0), cursor = view.markedCharRect(1),
                     rest = view.markedCharRect(2);
        ASSERT_FALSE(cursor.isEmpty());
        EXPECT_LT(typed.right(), cursor.left() + 0.5);
        // The cursor's background, at its top left corner.
        EXPECT_TRUE(near_color(inside_corner_of(image, cursor), c.cursorBack));
        // No background on the typed part or the rest.
        EXPECT_TRUE(near_color(inside_corner_of(image, rest), QColor(Qt::white)));
        // The typed part is grey, the rest and the cursor near black.
        const int typedInk = darkest(image, typed), restInk = darkest(image, rest);
        EXPECT_GT(typedInk, restInk + 40);
        EXPECT_LT(darkest(image, cursor), 60);
        // The cursor is underlined: a dark row in the lower part of its box,
        // across most of its width, which the rest does not have.
        const auto underlined = [&](const QRectF &r) {
            const QFontMetricsF fm(exercise_font());
            for (int y = int(r.top() + fm.ascent()); y < int(r.bottom()); y++) {
                if (dark_row(image, y, r))
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(underlined(cursor));
        EXPECT_FALSE(underlined(rest));
        // After a miss the cursor is framed as well: a dark row along the
        // top of its box, which the cursor after a right key does not have.
        EXPECT_EQ(dark_row(image, int(cursor.top()) + 1, cursor), c.miss);
        EXPECT_FALSE(dark_row(image, int(rest.top()) + 1, rest));
        seenInGrey[c.miss] = image.convertToFormat(QImage::Format_Grayscale8);
    }
    // Without colour the two cursors still differ, by more than the slight
    // change of grey of their backgrounds: in the shape of what is dark.
    const QRectF box = [] {
        TCExerciseView view;
        view.resize(400, 40);
        view.setLine({QStringLiteral("abcd"), exercise_font(), {}, {}, true, 1, 2, false});
        return view.markedCharRect(1);
    }();
    int differ = 0;
    for (int y = int(box.top()); y < int(box.bottom()); y++)
        for (int x = int(box.left()); x < int(box.right()); x++)
            differ += (qGray(seenInGrey[0].pixel(x, y)) < 100) !=
                      (qGray(seenInGrey[1].pixel(x, y)) < 100);
    EXPECT_GE(differ, int(box.width() + box.height()));
}

TEST(ExerciseView, AMessageIsPlainText)
{
    TCExerciseView view;
    view.resize(400, 40);
    view.setLine({QStringLiteral("abcd"), exercise_font()});
    EXPECT_EQ(view.font(), exercise_font());
    const QImage image = render(view);
    for (int i = 0; i < 4; i++) {
        const QRectF r = view.markedCharRect(i);
        EXPECT_TRUE(near_color(corner_of(image, r), QColor(Qt::white))) << i;
        EXPECT_LT(darkest(image, r), 60) << i;
    }
}

// A kanji exercise: the exercise on its line(s), the reading under it with
// the marks.
TEST(ExerciseView, TheReadingIsMarkedUnderTheExercise)
{
    TCExerciseView view;
    view.resize(400, 80);
    const QFont text = TCSystemFont(26), reading = TCSystemFont(16);
    view.setLine(
        {QStringLiteral("今日"), text, QStringLiteral("きょう"), reading, true, 0, 2, false});
    const QImage image = render(view);
    const QRectF kyo = view.markedCharRect(0);
    EXPECT_NEAR(kyo.top(), TCWrappedTextHeight(QStringLiteral("今日"), text, 400), 1.0);
    EXPECT_TRUE(near_color(corner_of(image, kyo), TCRGB(1.0, 0.9, 0.4)));
    const QRectF u = view.markedCharRect(2);
    EXPECT_TRUE(near_color(corner_of(image, u), QColor(Qt::white)));
    // The exercise itself is drawn above, in the text colour.
    EXPECT_LT(darkest(image, QRectF(0, 0, 60, kyo.top())), 80);
}

// Long texts wrap at word boundaries to the lines the window measured the
// field for, and a narrower view wraps again.
TEST(ExerciseView, WrapsAsTheFieldIsMeasured)
{
    const QString text =
        QStringLiteral("the quick brown fox jumps over the lazy dog and runs home");
    TCExerciseView view;
    view.setLine({text, exercise_font(), {}, {}, true, 0, 1, false});
    for (int width : {760, 300, 150}) {
        SCOPED_TRACE(width);
        view.resize(width, 200);
        const QRectF last = view.markedCharRect(int(text.size()) - 1);
        EXPECT_NEAR(last.bottom(), TCWrappedTextHeight(text, exercise_font(), width), 1.0);
        EXPECT_LE(last.right(), width);
        // Every line starts with a word: the character before it is a space.
        for (int i = 1; i < text.size(); i++)
            if (view.markedCharRect(i).top() > view.markedCharRect(i - 1).top()) {
                EXPECT_EQ(text.at(i - 1), QLatin1Char(' ')) << i;
            }
    }
}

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

} // namespace

TEST(ExerciseView, MovingTheMarksRepaintsOnlyWhatChangesColour)
{
    const QString text = QStringLiteral("the quick brown fox jumps over the lazy dog");
    TCExerciseView view;
    view.resize(300, 80); // two lines
    view.setLine({text, exercise_font(), {}, {}, true, 0, 1, false});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    PaintRecorder recorder;
    view.installEventFilter(&recorder);
    const auto same_as_full_paint = [&] {
        QImage full(view.size(), QImage::Format_RGB32);
        full.fill(view.palette().color(QPalette::Window));
        view.render(&full, QPoint(), QRegion(), QWidget::DrawChildren);
        const QImage shown =
            view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return shown == full;
    };
    struct Step {
        int begin, end;
        bool miss;
    } steps[] = {{1, 2, false},   {2, 3, false},   {2, 3, true},   {3, 4, false},
                 {25, 26, false}, {24, 25, false}, {43, 43, false}};
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << step.begin << (step.miss ? " miss" : ""));
        const TCExerciseLine before = view.line();
        recorder.painted = QRegion();
        view.setLine({text, exercise_font(), {}, {}, true, step.begin, step.end, step.miss});
        QApplication::processEvents();
        if (step.miss == before.miss) {
            // A character outside both cursors and the typed part that changed is
            // not repainted.
            const int lo = std::min(before.begin, step.begin), hi = std::max(before.end, step.end);
            const int far = hi + 5 < int(text.size()) ? hi + 5 : lo - 5;
            EXPECT_FALSE(recorder.painted.intersects(
                view.markedCharRect(far).toAlignedRect().adjusted(2, 2, -2, -2)));
            EXPECT_TRUE(recorder.painted.intersects(view.markedCharRect(before.begin).toRect()));
        }
        EXPECT_TRUE(same_as_full_paint()); // (a full paint of its own)
    }
}
