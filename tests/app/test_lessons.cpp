// The mode Lessons in the practice window: courses in the category pop-up,
// a lesson typed through the typing box and stored as a lesson of its
// course, the line of what changed, the keyboard's key states by colour and
// mark with the focus outlined, the focus line, "Add the Next Key", and a
// romaji course and a kana course typed with only the keys that are in.
#include "practice_fixture.h"

#include "tc_exercise_view.h"
#include "tc_guide_line_view.h"
#include "tc_keyboard_view.h"
#include "tc_lesson_targets_dialog.h"

#include "tc_weak_controller.h"
#include <QLineEdit>

namespace
{

const QByteArray kText = "tappora-course 1\n"
                         "id tiny\n"
                         "name Tiny\n"
                         "input text\n"
                         "stage a s d space\n"
                         "stage e\n"
                         "stage r\n"
                         "words\n"
                         "sad\nadd\nsass\ndad\nads\nas\na\nass\nsads\ndads\nadds\nsa\nda\nsd\nds\n"
                         "sea\nread\ndear\nseed\nred\n";

const QByteArray kKana = "tappora-course 1\n"
                         "id kana\n"
                         "name Kana\n"
                         "input romaji\n"
                         "stage a i u e o space\n"
                         "stage k\n"
                         "stage s\n"
                         "stage h\n"
                         "words\n"
                         "あい\nいえ\nうえ\nあお\nかお\nいか\nあき\nしお\nすし\nあし\n"
                         "おか\nこい\nいき\nあさ\nうそ\n"
                         "椅子\tいす\n牛\tうし\n机\tつくえ\n火\tひ\n";

const QByteArray kKanaKeys = "tappora-course 1\n"
                             "id keys\n"
                             "name Keys\n"
                             "input kana\n"
                             "stage し は ま の space\n"
                             "stage と\n"
                             "words\n"
                             "しま\nはし\nまし\nのし\nはま\nしの\nまの\nはは\nしし\nまま\n"
                             "島\tしま\n橋\tはし\n";

using Mark = TCKeyboardView::CourseMark;
using State = TCKeyboardView::CourseState;

class LessonsTest : public PracticeTest
{
  protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        QDir().mkpath(tmp.filePath("res/problems/courses"));
        writeFile(tmp.filePath("res/problems/courses/kana.course"), kKana);
        writeFile(tmp.filePath("res/problems/courses/tiny.course"), kText);
        writeBuiltin("01_Home_drill.txt", "asdf\n");
    }
    // The mode Lessons and the course `setId`, as the learner picks them.
    void chooseCourse(const QString &setId)
    {
        ui().practicePopup->setCurrentIndex(ui().practicePopup->findText("Lessons"));
        ctrl->practiceChanged();
        selectGenre(setId);
    }
    // Types the running lesson to its end (each exercise as it is shown).
    void typeLesson()
    {
        for (int guard = 0; ctrl->isRunning() && guard < 50; guard++) {
            if (ctrl->isRomajiSession())
                type(ctrl->guideLine().letters.mid(ctrl->guideLine().typed), 150);
            else
                type(ctrl->problemText(), 150);
        }
    }
    Mark markOf(uint32_t cp) const
    {
        uint64_t key = 0;
        tc_keyboard_lookup(ctrl->keyboardLayout(), cp, &key, nullptr);
        const std::vector<Mark> &marks = ui().keyboardView->courseMarks();
        return key < marks.size() ? marks[key] : Mark{};
    }
};

TEST_F(LessonsTest, TheCategoryPopUpListsCoursesAndALessonIsStoredAsOne)
{
    make();
    EXPECT_EQ(ui().practicePopup->itemText(ui().practicePopup->count() - 1), "Lessons");
    EXPECT_FALSE(ctrl->isCommandAvailable(TCMenuCommand::AddNextKey));
    chooseCourse("course:tiny");
    EXPECT_EQ(ctrl->genres().names, (QStringList{"Kana", "Tiny"}));
    EXPECT_TRUE(ctrl->isCommandAvailable(TCMenuCommand::AddNextKey));

    // Before the first lesson: the first stage learning, the rest not yet
    // (grey, no label), the focus outlined and named under the keyboard.
    EXPECT_EQ(markOf('a').state, State::Learning);
    EXPECT_EQ(markOf(' ').state, State::Learning);
    EXPECT_EQ(markOf('e').state, State::NotYet);
    EXPECT_EQ(markOf('q').state, State::None);
    EXPECT_TRUE(markOf('d').focus);
    EXPECT_EQ(ui().keyboardView->caption(), "Focus: d    (nothing recorded yet)");
    uint64_t e = 0;
    tc_keyboard_lookup(ctrl->keyboardLayout(), 'e', &e, nullptr);
    EXPECT_FALSE(ui().keyboardView->lookOf(e).labels);

    ui().startButton->click();
    ASSERT_TRUE(ctrl->isRunning());
    EXPECT_FALSE(ctrl->isRomajiSession());
    EXPECT_EQ(QString(ctrl->problemText()).remove(QRegularExpression("[asd ]")), "")
        << ctrl->problemText().toStdString();
    typeLesson();
    EXPECT_FALSE(ctrl->isRunning()) << "a lesson ends after its last exercise";
    EXPECT_EQ(queryText(dbPath(), "SELECT set_id || '|' || practice || '|' || genre FROM sessions"),
              "course:tiny|lesson|Tiny");
    EXPECT_TRUE(ui().resultField->text().endsWith("No key changed its state.") ||
                ui().resultField->text().contains(" is learned."))
        << ui().resultField->text().toStdString();

    // Lessons until d, s, a and Space are learned: e comes in.
    for (int i = 0; i < 6 && markOf('e').state == State::NotYet; i++) {
        ui().startButton->click();
        typeLesson();
    }
    EXPECT_EQ(markOf('a').state, State::Learned);
    EXPECT_EQ(markOf('e').state, State::Learning);
    EXPECT_TRUE(markOf('e').focus);
    EXPECT_TRUE(ui().resultField->text().contains("Next key: e."))
        << ui().resultField->text().toStdString();
    EXPECT_TRUE(ui().keyboardView->caption().startsWith("Focus: e"));
}

TEST_F(LessonsTest, AddTheNextKeyBringsItInAndSaysSo)
{
    make();
    chooseCourse("course:tiny");
    ctrl->addNextKey();
    EXPECT_EQ(ui().resultField->text(), "Next key: e.");
    EXPECT_EQ(markOf('e').state, State::Learning);
    EXPECT_TRUE(markOf('e').focus);
    EXPECT_EQ(markOf('r').state, State::NotYet);
    // Kept in the history: a new window reads the same.
    ctrl.reset();
    make();
    chooseCourse("course:tiny");
    EXPECT_EQ(markOf('e').state, State::Learning);
}

// A key of the keyboard that types two course keys (; and its shifted :)
// shows the one still to work on: ; in and learning is not hidden by : not
// yet in, and once : is the focus the key is outlined.
TEST_F(LessonsTest, AKeyOfTwoCourseKeysShowsTheOneToWorkOn)
{
    writeFile(tmp.filePath("res/problems/courses/marks.course"),
              "tappora-course 1\nid marks\nname Marks\ninput text\n"
              "stage a s d ; space\nstage :\nwords\nsad;\nadd;\nas;\nsad:\n");
    make();
    ctrl->useUSLayout();
    chooseCourse("course:marks");
    EXPECT_EQ(markOf(';').state, State::Learning);
    ctrl->addNextKey();
    EXPECT_EQ(markOf(':').state, State::Learning);
    EXPECT_TRUE(markOf(';').focus) << "the focus : is on the ; key";
}

// "Lesson Targets…": each field refuses what is not a number in its range
// with a message naming the range (nothing stored), full-width digits are
// numbers, and the stored targets are the ones the course judges against.
TEST_F(LessonsTest, LessonTargetsAreCheckedStoredAndJudgedAgainst)
{
    make();
    chooseCourse("course:tiny");
    ui().startButton->click();
    typeLesson();
    EXPECT_TRUE(ui().keyboardView->caption().contains("(target 343 ms)"))
        << ui().keyboardView->caption().toStdString();
    EXPECT_TRUE(ctrl->isCommandAvailable(TCMenuCommand::ShowLessonTargets));
    ctrl->showLessonTargets();
    TCLessonTargetsDialog *dialog = ctrl->lessonTargetsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field(TC_COURSE_TARGET_BAD_CPM)->text(), "175") << "the defaults first";
    EXPECT_EQ(dialog->field(TC_COURSE_TARGET_BAD_LENGTH)->text(), "100");

    const struct {
        const char *cpm, *accuracy, *step, *length;
        int bad;
        const char *message;
    } refused[] = {
        {"fast", "97", "25", "100", TC_COURSE_TARGET_BAD_CPM,
         "Enter a speed target of 10 to 2000 characters per minute"},
        {"5", "97", "25", "100", TC_COURSE_TARGET_BAD_CPM,
         "Enter a speed target of 10 to 2000 characters per minute"},
        {"200", "", "25", "100", TC_COURSE_TARGET_BAD_ACCURACY,
         "Enter an accuracy target of 50 to 100 %"},
        {"200", "97%", "25", "100", TC_COURSE_TARGET_BAD_ACCURACY,
         "Enter an accuracy target of 50 to 100 %"},
        {"200", "97", "-5", "100", TC_COURSE_TARGET_BAD_STEP,
         "Enter a step of 0 to 500 characters per minute"},
        {"200", "97", "25", "99.5", TC_COURSE_TARGET_BAD_LENGTH,
         "Enter a lesson length of 20 to 2000 characters (a whole number)"},
        {"200", "97", "25", "5000", TC_COURSE_TARGET_BAD_LENGTH,
         "Enter a lesson length of 20 to 2000 characters (a whole number)"},
    };
    for (const auto &r : refused) {
        dialog->fill(r.cpm, r.accuracy, r.step, r.length);
        EXPECT_FALSE(dialog->save()) << r.message;
        EXPECT_EQ(dialog->message(), r.message);
        if (!dialog->field(r.bad)->text().isEmpty()) {
            EXPECT_TRUE(dialog->field(r.bad)->hasSelectedText()) << "the field to mend is selected";
        }
    }
    EXPECT_EQ(queryText(dbPath(),
                        "SELECT count(*) FROM settings WHERE key IN ('course_target_cpm',"
                        " 'course_target_accuracy', 'course_step_cpm', 'course_lesson_chars')"),
              "0")
        << "nothing stored while a field is refused";

    dialog->fill(QString::fromUtf8("２００"), " 95.5 ", "10", "60");
    EXPECT_TRUE(dialog->save()) << dialog->message().toStdString();
    EXPECT_EQ(queryText(dbPath(),
                        "SELECT group_concat(key || '=' || value, ' ') FROM"
                        " (SELECT * FROM settings WHERE key LIKE 'course_%' AND key NOT LIKE '%:%'"
                        "  ORDER BY key)"),
              "course_lesson_chars=60 course_step_cpm=10 course_target_accuracy=95.5"
              " course_target_cpm=200");
    EXPECT_EQ(ui().resultField->text(),
              "Lesson targets: 200 characters per minute, accuracy 95.5 %, step 10, length 60 "
              "characters");
    EXPECT_TRUE(ui().keyboardView->caption().contains("(target 300 ms)"))
        << ui().keyboardView->caption().toStdString();
    EXPECT_TRUE(ui().keyboardView->caption().contains("(target 95.5 %)"))
        << ui().keyboardView->caption().toStdString();

    // A new window shows what is stored.
    ctrl->showLessonTargets();
    EXPECT_EQ(ctrl->lessonTargetsDialog()->field(TC_COURSE_TARGET_BAD_CPM)->text(), "200");
    ui().startButton->click();
    EXPECT_FALSE(ctrl->isCommandAvailable(TCMenuCommand::ShowLessonTargets))
        << "not while a session runs";
}

// A romaji course is typed as romaji keys whatever the Japanese input
// setting, its guide spells し with the keys in (si before h comes in), and
// a word with kanji is typed through its reading.
TEST_F(LessonsTest, ARomajiCourseIsTypedWithOnlyTheKeysThatAreIn)
{
    make();
    ctrl->useUSLayout();
    chooseCourse("course:kana");
    ctrl->addNextKey(); // k
    ctrl->addNextKey(); // s
    QString letters;
    bool kanjiShown = false;
    for (int lesson = 0; lesson < 3; lesson++) {
        ui().startButton->click();
        ASSERT_TRUE(ctrl->isRunning());
        ASSERT_TRUE(ctrl->isRomajiSession());
        for (int guard = 0; ctrl->isRunning() && guard < 50; guard++) {
            const TCGuideLine g = ctrl->guideLine();
            // a line with kanji shows its reading once, in the exercise
            if (ctrl->problemText().contains(QRegularExpression("[椅牛机火]"))) {
                kanjiShown = true;
                EXPECT_FALSE(ui().problemField->line().reading.isEmpty());
                EXPECT_EQ(ui().noteField->text(), "") << "not a second time as a note";
            }
            letters += g.letters;
            type(g.letters.mid(g.typed), 150);
        }
    }
    EXPECT_FALSE(letters.isEmpty());
    EXPECT_TRUE(kanjiShown);
    EXPECT_EQ(letters.remove(QRegularExpression("[aiueoks ]")), "")
        << "only keys that are in: " << letters.toStdString();
    EXPECT_EQ(queryText(dbPath(), "SELECT DISTINCT input_method FROM sessions"), "romaji");

    // The weak-spot window lists the courses like categories and analyses
    // the course's romaji sessions, whatever the Japanese input setting.
    ctrl->showWeakAnalysis();
    ASSERT_NE(ctrl->weakWindow(), nullptr);
    EXPECT_TRUE(ctrl->weakWindow()->categorySetIds().contains("course:kana"));
    EXPECT_TRUE(ctrl->weakWindow()->categorySetIds().contains("course:tiny"));
    EXPECT_EQ(ctrl->weakWindow()->widgets().inputPopup->currentIndex(),
              int(TCWeakController::Input::Romaji));
}

// A kana course is typed as kana keys (by key code) whatever the Japanese
// input setting, its guide is the key caps of the keys in, a word with
// kanji is typed through its reading, and the sessions are stored as kana.
TEST_F(LessonsTest, AKanaCourseIsTypedAsKanaKeysThatAreIn)
{
    writeFile(tmp.filePath("res/problems/courses/keys.course"), kKanaKeys);
    make();
    ctrl->useJISLayout();
    chooseCourse("course:keys");
    // The keys in are marked on their kana keys, と not yet.
    const auto markOfKana = [this](const char *cap) {
        uint64_t key = 0;
        tc_kana_key(QString::fromUtf8(cap).toUcs4().front(), &key, nullptr, nullptr);
        const std::vector<Mark> &marks = ui().keyboardView->courseMarks();
        return key < marks.size() ? marks[key] : Mark{};
    };
    EXPECT_EQ(markOfKana("し").state, State::Learning);
    EXPECT_EQ(markOfKana("と").state, State::NotYet);
    EXPECT_TRUE(ui().keyboardView->showsKanaLegends()) << "the keys' kana, whatever the input";
    QString caps;
    for (int lesson = 0; lesson < 2; lesson++) {
        ui().startButton->click();
        ASSERT_TRUE(ctrl->isRunning());
        for (int guard = 0; ctrl->isRunning() && guard < 50; guard++) {
            const TCGuideLine g = ctrl->guideLine();
            ASSERT_FALSE(g.letters.isEmpty());
            caps += g.letters;
            for (const QChar cap : g.letters.mid(g.typed)) {
                unsigned code = 0;
                int shift = 0;
                ASSERT_EQ(tc_kana_key(cap.unicode(), nullptr, &code, &shift), 1);
                QKeyEvent e(QEvent::KeyPress, Qt::Key_X, shift ? Qt::ShiftModifier : Qt::NoModifier,
                            code, 0, 0, QStringLiteral("x"));
                QApplication::sendEvent(ui().inputView, &e);
                now += 150;
            }
        }
    }
    EXPECT_EQ(caps.remove(QRegularExpression("[しはまの ]")), "")
        << "only keys that are in: " << caps.toStdString();
    EXPECT_EQ(queryText(dbPath(), "SELECT DISTINCT input_method FROM sessions"), "kana");
    EXPECT_TRUE(ui().keyboardView->showsKanaLegends());
    chooseCourse("course:kana");
    EXPECT_FALSE(ui().keyboardView->showsKanaLegends()) << "a romaji course shows letters";
}

} // namespace
