// The teacher's window and the dialogs (join a class, a new assignment,
// lesson targets) on a small screen and at a large desktop font: the
// minimum shows everything, every size from it has nothing cut off or on
// top of something else, and a placement is remembered for the next one.
// None of them needs a class server to be built.
#include "layout_check.h"
#include "qt_print.h"
#include "tappora.h"
#include "tc_assignment_dialog.h"
#include "tc_join_class_dialog.h"
#include "tc_lesson_targets_dialog.h"
#include "tc_teacher_controller.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// A window to check and what keeps it alive.
struct Built {
    std::shared_ptr<void> owner;
    QWidget *window;
};

Built teacherWindow()
{
    TCClassSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.database = QStringLiteral("class_4b");
    s.login = QStringLiteral("class_4b_teacher");
    auto teacher = std::make_shared<TCTeacherController>(s);
    return {teacher, teacher->window()};
}

Built joinDialog()
{
    auto d = std::make_shared<TCJoinClassDialog>(QStringLiteral("/nonexistent"), TCClassSettings{});
    return {d, d.get()};
}

Built assignmentDialog()
{
    TCGenreLists lists;
    lists.paths = {QStringLiteral("/a.txt"), QStringLiteral("/b.txt")};
    lists.setIds = {QStringLiteral("en:01_Home_row"), QStringLiteral("my:sentences")};
    lists.names = {QStringLiteral("Home row drill"), QStringLiteral("長い文章の練習（自分の）")};
    tc_class_assignment start{};
    qstrncpy(start.practice, "free", sizeof start.practice);
    auto d = std::make_shared<TCAssignmentDialog>(lists, start);
    return {d, d.get()};
}

Built targetsDialog()
{
    auto d = std::make_shared<TCLessonTargetsDialog>(tc_course_default_targets(),
                                                     [](const tc_course_targets &) { return 0; });
    return {d, d.get()};
}

const struct {
    const char *name;
    std::function<Built()> build;
    QSize larger; // inside the 800x800 test screen
} kWindows[] = {
    {"teacher", teacherWindow, QSize(1400, 900)},
    {"join class", joinDialog, QSize(760, 560)},
    {"assignment", assignmentDialog, QSize(700, 500)},
    {"lesson targets", targetsDialog, QSize(760, 500)},
};

// The minimum fits a 1024x600 screen (less a panel and a title bar) at the
// design's font, a 1366x768 one at 14 points, in both languages; at the
// minimum and larger nothing is cut off, outside or overlapping.
TEST(ClassWindows, EverySizeFromTheMinimumShowsEverything)
{
    for (const auto &c : kWindows) {
        for (const int px : {13, 19}) {
            for (const int lang : {TC_LANG_EN, TC_LANG_JA}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", " << px << " px, language " << lang);
                tc_lang_set(lang);
                const TCDesktopFont font(px);
                const Built b = c.build();
                QWidget *w = b.window;
                w->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
                EXPECT_LT(w->minimumSize().width(), w->maximumSize().width()) << "resizable";
                const QSize minimum = w->minimumSize();
                EXPECT_LE(minimum.width(), px == 13 ? 1024 : 1366);
                EXPECT_LE(minimum.height(), (px == 13 ? 600 : 768) - 60);
                for (const QSize size : {minimum, c.larger}) {
                    w->resize(size);
                    EXPECT_EQ(TCLayoutFaults(w), QStringList())
                        << size.width() << "x" << size.height();
                }
                w->hide();
            }
        }
    }
    tc_lang_set(TC_LANG_EN);
}

// Where the learner left one, the next one of its kind comes back (the
// same screen); a placement beyond the screen comes back inside it.
TEST(ClassWindows, PlacementIsRememberedAndKeptOnTheScreen)
{
    for (const auto &c : kWindows) {
        SCOPED_TRACE(c.name);
        QRect left;
        {
            const Built b = c.build();
            QWidget *w = b.window;
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            w->resize(w->minimumSize() + QSize(10, 10));
            w->move(30, 40);
            QApplication::processEvents();
            left = w->geometry();
            w->hide();
        }
        const Built again = c.build();
        again.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(again.window));
        EXPECT_EQ(again.window->geometry(), left);
        // Moved off the bottom right: the next show brings it back inside.
        again.window->move(5000, 5000);
        QApplication::processEvents();
        again.window->hide();
        again.window->show();
        QApplication::processEvents();
        // (The teacher's window is wider than the 800x800 test screen: then
        // its title bar's corner is on it.)
        const QRect screen = again.window->screen()->availableGeometry();
        const QRect frame = again.window->frameGeometry();
        EXPECT_TRUE(frame.width() > screen.width() ? screen.contains(frame.topLeft())
                                                   : screen.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    }
}

} // namespace
