// Tests of what a screen reader is told, read through Qt's accessibility
// tree in the process (QAccessible::queryAccessibleInterface), offscreen:
// every window has a window role, every control and view a name (and the
// main ones a description) in the current language, pop-up menus are
// named by their label with the item as their value, and the next key and
// finger are told as text when they change.
#include "accessibility_walk.h"
#include "practice_fixture.h"
#include "tc_accessibility.h"
#include "tc_add_problem_controller.h"
#include "tc_assignment_dialog.h"
#include "tc_exercise_view.h"
#include "tc_history_controller.h"
#include "tc_join_class_dialog.h"
#include "tc_keyboard_view.h"
#include "tc_lesson_targets_dialog.h"
#include "tc_review_controller.h"
#include "tc_teacher_controller.h"
#include "tc_weak_controller.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <functional>
#include <gtest/gtest.h>

namespace
{

class AccessibilityTest : public PracticeTest
{
  protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        writeBuiltin("01_Alpha_x.txt", "abc\nabd\n");
        writeFile(tmp.filePath("res/problems/01_Alpha_x.txt"), "abc\nabd\n");
    }
};

} // namespace

TEST_F(AccessibilityTest, EveryWindowHasARoleAndEveryControlAName)
{
    for (int lang : {TC_LANG_EN, TC_LANG_JA}) {
        SCOPED_TRACE(lang == TC_LANG_EN ? "English" : "Japanese");
        tc_lang_set(lang);
        make();
        startWith(lang == TC_LANG_EN ? "en:01_Alpha_x" : "01_Alpha_x", 0, 0);
        type("abc");
        ctrl->stop();
        ctrl->showHistory();
        ctrl->showWeakAnalysis();
        ctrl->showAddProblem();
        ctrl->showReview();
        QApplication::processEvents();
        const struct {
            const char *name;
            QWidget *window;
        } windows[] = {
            {"practice", ui().window},
            {"history", ctrl->historyWindow()->window()},
            {"weak spots", ctrl->weakWindow()->widgets().window},
            {"add exercises", ctrl->addProblemWindow()->widgets().window},
            {"review", ctrl->reviewWindow()->window()},
        };
        for (const auto &w : windows) {
            SCOPED_TRACE(w.name);
            ASSERT_NE(w.window, nullptr);
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w.window);
            ASSERT_NE(iface, nullptr);
            EXPECT_TRUE(iface->role() == QAccessible::Window ||
                        iface->role() == QAccessible::Dialog)
                << int(iface->role());
            EXPECT_EQ(TCUnnamedAccessibles(w.window), QStringList());
        }
        ctrl.reset();
    }
}

// The class windows: the teacher's window (no server: it is built before
// anything is read), the join and assignment dialogs, and the lesson
// targets dialog.
TEST_F(AccessibilityTest, ClassWindowsAndDialogsHaveRolesAndNames)
{
    for (int lang : {TC_LANG_EN, TC_LANG_JA}) {
        SCOPED_TRACE(lang == TC_LANG_EN ? "English" : "Japanese");
        tc_lang_set(lang);
        TCClassSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.database = QStringLiteral("class3b");
        settings.login = QStringLiteral("class3b_teacher");
        TCTeacherController teacher(settings);
        TCJoinClassDialog join(tmp.filePath("pgpass"), settings);
        TCGenreLists categories;
        categories.paths << tmp.filePath("res/problems/01_Alpha_x.txt");
        categories.setIds << QStringLiteral("01_Alpha_x");
        categories.names << QStringLiteral("Alpha");
        tc_class_assignment start{};
        qstrncpy(start.practice, "free", sizeof start.practice);
        qstrncpy(start.judge, TC_JUDGE_STRICT_NAME, sizeof start.judge);
        TCAssignmentDialog assignment(categories, start);
        tc_course_targets targets{};
        TCLessonTargetsDialog lessonTargets(targets,
                                            [](const tc_course_targets &) { return TC_OK; });
        const struct {
            const char *name;
            QWidget *window;
        } windows[] = {
            {"teacher", teacher.window()},
            {"join a class", &join},
            {"assignment", &assignment},
            {"lesson targets", &lessonTargets},
        };
        for (const auto &w : windows) {
            SCOPED_TRACE(w.name);
            w.window->show();
            QApplication::processEvents();
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w.window);
            ASSERT_NE(iface, nullptr);
            EXPECT_TRUE(iface->role() == QAccessible::Window ||
                        iface->role() == QAccessible::Dialog)
                << int(iface->role());
            EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
            EXPECT_EQ(TCUnnamedAccessibles(w.window), QStringList());
            w.window->hide();
        }
    }
}

namespace
{

QString nameOf(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

} // namespace

// Pop-up menus, fields and tables are named by the label before them (a
// table with none by its window), the pop-up's item is its value, and the
// label is the control's buddy.
TEST_F(AccessibilityTest, ControlsAreNamedByTheirLabels)
{
    make();
    ctrl->showHistory();
    ctrl->showWeakAnalysis();
    ctrl->showAddProblem();
    QApplication::processEvents();
    TCHistoryController *history = ctrl->historyWindow();
    const TCWeakWidgets &weak = ctrl->weakWindow()->widgets();
    const TCAddProblemWidgets &add = ctrl->addProblemWindow()->widgets();
    const struct {
        const char *what;
        QWidget *control;
        QString name;
    } cases[] = {
        {"practice category", ui().genrePopup, TCStr(TC_MSG_CATEGORY)},
        {"practice mode", ui().practicePopup, TCStr(TC_MSG_MODE)},
        {"practice error mode", ui().judgePopup, TCStr(TC_MSG_ERROR_MODE)},
        {"history filter", history->conditionPopupWidget(), TCStr(TC_MSG_HISTORY_FILTER)},
        {"history period", history->periodPopupWidget(), TCStr(TC_MSG_PERIOD)},
        {"history speed goal", history->goalCpmEdit(),
         TCLabelName(history->goalSpeedLabel()->text())},
        {"history daily goal", history->dailyGoalEdit(), TCLabelName(TCStr(TC_MSG_DAILY_GOAL))},
        {"history table", history->tableView(), TCStr(TC_MSG_HISTORY_TITLE)},
        {"weak category", weak.setPopup, TCStr(TC_MSG_CATEGORY)},
        {"weak period", weak.periodPopup, TCStr(TC_MSG_PERIOD)},
        {"weak characters", weak.charTable, TCLabelName(TCStr(TC_MSG_WEAK_CHARS))},
        {"weak exercises", weak.problemTable, TCLabelName(TCStr(TC_MSG_WEAK_EXERCISES))},
        {"add category", add.genrePopup, TCStr(TC_MSG_CATEGORY)},
        {"add name", add.nameField, TCLabelName(TCStr(TC_MSG_ADD_NAME))},
        {"add text", add.problemField, TCLabelName(TCStr(TC_MSG_ADD_TEXT))},
        {"add note", add.noteField, TCLabelName(TCStr(TC_MSG_NOTE))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.control, nullptr);
        EXPECT_FALSE(c.name.isEmpty());
        EXPECT_EQ(nameOf(c.control), c.name);
    }
    // The item shown is the value, not the name.
    QAccessibleInterface *mode = QAccessible::queryAccessibleInterface(ui().practicePopup);
    EXPECT_EQ(mode->role(), QAccessible::ComboBox);
    EXPECT_EQ(mode->text(QAccessible::Value), ui().practicePopup->currentText());
    EXPECT_NE(mode->text(QAccessible::Name), ui().practicePopup->currentText());
    ASSERT_EQ(mode->childCount(), 1);
    EXPECT_EQ(mode->child(0)->object(), ui().practicePopup->view());
    EXPECT_EQ(ui().genreLabel->buddy(), ui().genrePopup);
    // Labelling again changes nothing.
    TCLabelControls(ui().window);
    EXPECT_EQ(nameOf(ui().genrePopup), TCStr(TC_MSG_CATEGORY));
}

TEST(AccessibleLabelName, MnemonicsAndColonsGo)
{
    const struct {
        const char *label, *name;
    } cases[] = {{"&Category", "Category"},  {"ジャンル(&C)", "ジャンル"},      {"Goal:", "Goal"},
                 {"速度目標：", "速度目標"}, {"Fish && Chips", "Fish & Chips"}, {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(TCLabelName(QString::fromUtf8(c.label)), QString::fromUtf8(c.name)) << c.label;
}

// The custom views have roles and names; the keyboard's description is its
// caption; while a session runs, each next key and finger is the
// description of the typing box (which has the focus) and of the keyboard.
// (Offscreen, Qt sends no accessibility events: the e2e test a11y_atspi
// hears them on a real AT-SPI bus.)
TEST_F(AccessibilityTest, TheNextKeyAndFingerAreToldAsText)
{
    make();
    QAccessibleInterface *keyboard = QAccessible::queryAccessibleInterface(ui().keyboardView);
    EXPECT_EQ(keyboard->role(), QAccessible::Graphic);
    EXPECT_EQ(keyboard->text(QAccessible::Name), "Keyboard");
    EXPECT_EQ(keyboard->text(QAccessible::Description), ui().keyboardView->caption());
    QAccessibleInterface *exercise = QAccessible::queryAccessibleInterface(ui().problemField);
    EXPECT_EQ(exercise->role(), QAccessible::StaticText);
    EXPECT_EQ(exercise->text(QAccessible::Name), "Exercise");
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(ui().inputView);
    EXPECT_EQ(box->text(QAccessible::Name), "Typing box");
    EXPECT_EQ(box->text(QAccessible::Description), TCStr(TC_MSG_A11Y_TYPING_HINT));

    startWith("en:01_Alpha_x", 0, 0);
    EXPECT_EQ(exercise->text(QAccessible::Description), ctrl->problemText());
    type("a");
    const QString next = ui().keyboardView->caption();
    EXPECT_TRUE(next.startsWith("Next key: B")) << next.toStdString();
    EXPECT_TRUE(next.contains(QString::fromUtf8(tc_finger_name(4))) ||
                next.contains("index")) // the finger's name
        << next.toStdString();
    EXPECT_EQ(box->text(QAccessible::Description), next);
    EXPECT_EQ(keyboard->text(QAccessible::Description), next);
    ctrl->stop();
    EXPECT_EQ(box->text(QAccessible::Description), TCStr(TC_MSG_A11Y_TYPING_HINT));
}
