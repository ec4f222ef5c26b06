// TCController, the learner and their class: the class status line, the
// open assignments and starting one, joining a class and the teacher's
// window. The learners themselves are the application delegate's (a switch
// makes the practice window anew for the other learner).
#include "tc_controller.h"

#include "tc_join_class_dialog.h"
#include "tc_teacher_controller.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>

namespace
{

// Today's local date as the assignments write it, "yyyy-MM-dd".
QString today()
{
    return TCLocalDateTimeText(TCWallSeconds()).left(10);
}

} // namespace

void TCController::setUpClassroom()
{
    classroomState = std::make_unique<TCClassroom>([this] { return recorder->handle(); },
                                                   recorder->historyFile(), learner.folder);
    connect(classroomState.get(), &TCClassroom::changed, this, &TCController::showClassStatus);
    connect(recorder.get(), &TCPracticeRecorder::sessionSaved, classroomState.get(),
            &TCClassroom::sessionSaved);
    showClassStatus();
    learnerRenamed(learner);
}

void TCController::learnerRenamed(const TCLearner &renamed)
{
    learner = renamed;
    // Several learners on this computer: the title says whose window it is.
    const std::optional<QString> dir = TCUserDataDir();
    if (dir && TCLearners(*dir).list().size() > 1)
        ui.window->setWindowTitle(
            TCSF(TC_MSG_WINDOW_TITLE_LEARNER, learner.name.toUtf8().constData()));
}

void TCController::showClassStatus()
{
    const QString text = classroomState->statusText();
    ui.classField->setText(text);
    ui.classField->setToolTip(text);
    ui.classField->setVisible(!text.isEmpty());
}

QList<tc_class_assignment> TCController::openAssignments() const
{
    return classroomState->openAssignments(today());
}

bool TCController::startAssignment(const tc_class_assignment &a)
{
    if (isRunning())
        return false;
    const int genre = int(genreLists.setIds.indexOf(QString::fromUtf8(a.set_id)));
    if (genre < 0) {
        ui.resultField->setText(TCSF(TC_MSG_ASSIGNMENT_NO_CATEGORY, a.genre));
        return false;
    }
    ui.genrePopup->setCurrentIndex(genre);
    genreChanged();
    choosePracticeMode(a.practice, a.time_limit_ms);
    ui.judgePopup->setCurrentIndex(qstrcmp(a.judge, TC_JUDGE_FREE_NAME) == 0 ? TC_JUDGE_FREE
                                                                             : TC_JUDGE_STRICT);
    // A timed assignment is taken with its own miss penalty, whatever the
    // learner's setting (which stays as it is).
    if (tc_practice_is_timed(a.practice))
        assignmentPenalty = tc_practice_penalty(a.practice);
    start();
    assignmentPenalty.reset();
    return isRunning();
}

void TCController::showJoinClass()
{
    if (!classroomState)
        return;
    joinClassDialog = std::make_unique<TCJoinClassDialog>(classroomState->passfile(),
                                                          classroomState->settings(), ui.window);
    connect(joinClassDialog.get(), &TCJoinClassDialog::joined, this,
            [this](const TCClassSettings &s) {
                if (!classroomState->join(s))
                    joinClassDialog->setMessage(TCStr(TC_MSG_JOIN_NOT_KEPT));
            });
    TCShowAndActivate(joinClassDialog.get());
}

void TCController::showTeacherWindow()
{
    if (!classroomState || !classroomState->joined() || !classroomState->settings().teacher()) {
        showJoinClass();
        if (joinClassDialog)
            joinClassDialog->setWindowTitle(TCStr(TC_MSG_TEACHER_NOT_JOINED));
        return;
    }
    if (!teacherController)
        teacherController = std::make_unique<TCTeacherController>(classroomState->settings());
    teacherController->show();
}
