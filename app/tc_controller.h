// TCController: the controller of the practice window.
//
// It lives for the whole run and keeps the session flow: the categories,
// the loaded exercise set and the running session (start, drawing
// exercises, passing input to the way of typing, the 0.1 s timer, the end
// of a session and the result line) in tc_controller.cpp; what the window
// shows (the exercise, the typed text, the keyboard guide, the heat map)
// and the measured layout in tc_controller_layout.cpp. It owns the parts
// that are not the session flow:
//  - TCPracticeWindow (tc_practice_window.h): the controls and their frames;
//  - TCPracticeRecorder (tc_practice_recorder.h): the history's open, retry,
//    damage check, saving, unsaved sessions, and the best, last and goal
//    lines of the result;
//  - TCPracticeSettings (tc_practice_settings.h): the stored settings;
//  - TCTypingMode (tc_typing_mode.h): how the running session is typed
//    (committed text, romaji keystrokes), chosen once at Start.
//
// States: Idle (no session) and Running (a session exists). start() moves
// from Idle to Running when the exercises load and the session is created;
// endSession() (Stop, the timer at time-up, or an input refused at time-up)
// moves back. The result line, the heat map on the keyboard and the review
// list of the last session stay until the next start.
//
// Invariants:
//  1. `session` is non-null exactly while Running; `problemsLoaded` then
//     holds, and `order` has one entry per exercise the way of typing can
//     type (an exercise with kanji and no reading is left out of romaji
//     and kana practice).
//  2. `weights` is non-empty only in a weak-spot session whose preparation
//     succeeded; it has one entry per exercise.
//  3. The three category lists always have equal length; the pop-up holds
//     their names, or the single item TC_MSG_NO_EXERCISES when they are empty.
//  4. `reviewItems` holds each (text, note) pair at most once, in the order
//     of first completion.
//  5. Settings are written only while the history is open.
//  6. `mode` is non-null exactly while Running; the typing box is in
//     keys-only mode exactly while it is a mode of keys only.
// checkInvariants asserts 1, 2, 3, 4 and 6 in debug builds after each input.
#ifndef TC_CONTROLLER_H
#define TC_CONTROLLER_H

#include "tappora.h"
#include "tc_category_load.h"
#include "tc_classroom.h"
#include "tc_genres.h"
#include "tc_input_view.h"
#include "tc_learners.h"
#include "tc_lessons.h"
#include "tc_practice_recorder.h"
#include "tc_practice_settings.h"
#include "tc_practice_window.h"
#include "tc_sounds.h"
#include "tc_toolkit.h"
#include "tc_typing_mode.h"
#include "tc_weak_spots.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class TCGuideLineView;
struct TCGuideLine;
class QLabel;
class QMainWindow;
class QMenuBar;
class QPushButton;
class QTimer;
class QWidget;
class TCAddProblemController;
class TCJoinClassDialog;
class TCLessonTargetsDialog;
class TCTeacherController;
class TCHistoryController;
class TCExerciseView;
class TCKeyboardView;
class TCReviewController;
class TCWeakController;

// The commands of the Practice menu whose check marks the controller
// decides (validateMenuItem).
enum class TCMenuCommand {
    ShowHistory,
    ShowWeakAnalysis,
    ToggleKeyboard,
    UseJISLayout,
    UseUSLayout,
    UseLanguageAuto,
    UseLanguageJapanese,
    UseLanguageEnglish,
    ShowAddProblem,
    OpenUserProblemFolder,
    UseJapaneseInputMethod,
    UseJapaneseRomaji,
    UseJapaneseKana,
    UseRomajiHepburn,
    UseRomajiKunrei,
    UsePenaltyNone,
    UsePenalty1,
    UsePenalty3,
    UsePenalty5,
    RaceOff,
    RaceBest,
    RacePacer60,
    RacePacer100,
    RacePacer150,
    RacePacer200,
    RacePacer300,
    AddNextKey,
    ShowLessonTargets,
    StartSession,
    StopSession,
    ToggleHighContrast,
    SoundClick,
    SoundError,
};

class TCController : public QObject
{
    Q_OBJECT

  public:
    // The largest category file that is practised: loading and measuring
    // a larger one would keep the window from answering for too long.
    static constexpr qint64 MAX_PRACTICE_BYTES = qint64(TC_PROBLEMSET_MAX_BYTES);

    // Seeds the random generator, opens the learner's history (the learner
    // used last when none is given), loads the settings, finds the
    // categories and builds the window (not shown yet).
    explicit TCController(std::optional<TCLearner> learner = std::nullopt);
    // Stops the timer, releases the session and the exercises, closes the
    // history.
    ~TCController() override;

    // Centres the window and brings it to the front and activates it (the window with focus).
    void showWindow();

    const TCPracticeWidgets &widgets() const { return ui; }

    // State, read by the application delegate, the tests and the screenshot
    // renderer.
    bool isRunning() const { return session != nullptr; }
    // Start was pressed and waits for the selected category to be read.
    bool isStartPending() const { return startWhenLoaded; }
    // A category is being read on a thread of its own (the selected one,
    // or one chosen before whose result will be dropped).
    bool isLoadingCategory() const { return categoryLoader.isLoading(); }
    // A category (with the readings to be read) of at most this many bytes
    // is read at once, on the window's thread: it takes a few milliseconds.
    // Larger ones are read on a thread of their own (tests set it to 0).
    static qint64 readAtOnceBytes;
    tc_history *historyHandle() const { return recorder->handle(); }
    const QString &historyErrorText() const { return recorder->errorText(); }
    bool isKeyboardShown() const { return settings.keyboardShown; }
    const tc_keyboard *keyboardLayout() const { return settings.keyboard; }
    QString languageChoice() const { return QString::fromLatin1(settings.language); }
    TCJapaneseInput japaneseInput() const { return settings.japaneseInput; }
    TCRomajiStyle romajiStyle() const { return settings.romajiStyle; }
    // The running session is typed as romaji keystrokes.
    bool isRomajiSession() const;
    // The weights of the exercises in a weak-spot session (empty in any
    // other session).
    const std::vector<double> &weakWeights() const { return weights; }
    // The guide line under the exercise (shown in romaji sessions only).
    const TCGuideLine &guideLine() const;
    // The running session shows the romaji guide of the input method's
    // composition (a Japanese exercise with kana or a reading, typed
    // through the input method).
    bool isComposeGuided() const;
    // Where the composition stands (TC_COMPOSE_*) and the next key (0 when
    // none), as the guide line and the keyboard show them.
    int composeState() const;
    uint32_t composeNextKey() const;
    // What the session's compositions counted so far.
    const std::vector<tc_composition> &sessionCompositions() const;
    // The readings of the selected category (null when it has none).
    const tc_romaji_readings *categoryReadings() const { return readings; }
    const TCGenreLists &genres() const { return genreLists; }
    double measuredRegionHeight() const { return regionHeight; }
    double usedRegionHeight() const { return layoutRegion; }
    bool selectedSetHasNotes() const { return setHasNotes; }
    const QList<QPair<QString, QString>> &sessionReviewItems() const { return reviewItems; }
    // Plain text of the expected-text field and the font it is shown in.
    QString problemText() const { return problemPlain; }
    QFont problemFont() const { return problemFontUsed; }

    // The mode Lessons is chosen: the category pop-up lists courses.
    bool lessonMode() const;
    const TCLessons &courses() const { return lessons; }

    // The check mark of a menu item; every item stays enabled.
    bool validateMenuItem(TCMenuCommand command) const;
    // Whether the command can be used (its menu item and button are
    // disabled otherwise): the Japanese input and romaji guide items only
    // while idle, every other command always.
    bool isCommandAvailable(TCMenuCommand command) const;

    // The secondary windows once they were opened (null before), for tests.
    TCReviewController *reviewWindow() const { return reviewController.get(); }
    TCHistoryController *historyWindow() const { return historyController.get(); }
    TCWeakController *weakWindow() const { return weakController.get(); }
    TCAddProblemController *addProblemWindow() const { return addProblemController.get(); }
    TCTeacherController *teacherWindow() const { return teacherController.get(); }
    TCJoinClassDialog *joinDialog() const { return joinClassDialog.get(); }
    TCLessonTargetsDialog *lessonTargetsDialog() const { return lessonTargets.get(); }

    // The learner and their class (tc_controller_class.cpp).
    const TCLearner &currentLearner() const { return learner; }
    // The learner's name changed (Rename…): the title follows.
    void learnerRenamed(const TCLearner &renamed);
    TCClassroom *classroom() const { return classroomState.get(); }
    // The learner's open assignments, and starting one: its category, mode,
    // error mode and time limit chosen, then Start. False (with the reason
    // in the result line) when its category is not here or a session runs.
    QList<tc_class_assignment> openAssignments() const;
    bool startAssignment(const tc_class_assignment &a);
    // "Join a Class…" and the teacher's window (the join dialog when the
    // learner has not joined as the class's teacher).
    void showJoinClass();
    void showTeacherWindow();
    // Rescans the categories when `window` has written a file and opens the
    // learner's folder when it asks (showAddProblem does this for its own).
    void listenTo(TCAddProblemController *window);

  public slots:
    void start();
    void stop();
    void tick();
    void showReview();
    void showHistory();
    void showWeakAnalysis();
    void showAddProblem();
    // Shows the learner's exercise folder in the file manager; false when
    // there is no folder or no file manager could be started.
    bool openUserProblemFolder();
    void toggleKeyboard();
    // The high-contrast colour scheme on or off (stored).
    void toggleHighContrast();
    void useJISLayout() { setLayout(TC_LAYOUT_JIS); }
    void useUSLayout() { setLayout(TC_LAYOUT_US); }
    void useLanguageAuto() { chooseLanguage("auto"); }
    void useLanguageJapanese() { chooseLanguage("ja"); }
    void useLanguageEnglish() { chooseLanguage("en"); }
    void useJapaneseInputMethod() { chooseJapaneseInput(TCJapaneseInput::InputMethod); }
    void useJapaneseRomaji() { chooseJapaneseInput(TCJapaneseInput::Romaji); }
    void useJapaneseKana() { chooseJapaneseInput(TCJapaneseInput::Kana); }
    // The offer beside the notice that the input method is off: ends the
    // session (what was judged is kept) and starts again as romaji keys.
    void practiseAsRomaji();
    void useRomajiHepburn() { chooseRomajiStyle(TCRomajiStyle::Hepburn); }
    void useRomajiKunrei() { chooseRomajiStyle(TCRomajiStyle::Kunrei); }
    // The Exam Miss Penalty sub-menu: characters a miss costs in the timed
    // tests started from now on (0, 1, 3 or 5; stored "exam_penalty").
    void chooseExamPenalty(uint32_t charsPerMiss);
    uint32_t examPenalty() const { return settings.examPenalty; }
    // The Race sub-menu: none, the best of the same condition, or a pacer
    // at `pacerCpm`; for the sessions started from now on (stored "race",
    // "pacer_cpm").
    void chooseRace(TCRaceKind kind, uint32_t pacerCpm = 0);
    const TCPracticeRace &currentRace() const { return race; }
    // The Key Click Sound and Error Sound switches (stored "sound_click",
    // "sound_error"); they may change during a session.
    void toggleSound(TCSound sound);
    const TCSounds &sounds() const { return soundSet; }
    void genreChanged();
    // The mode pop-up changed: courses in the category pop-up for Lessons,
    // the categories for every other mode.
    void practiceChanged();
    // Brings the selected course's next key in now (Lessons, idle).
    void addNextKey();
    // "Lesson Targets…": the targets every course judges against (idle).
    void showLessonTargets();
    // Rescans the categories and rebuilds the pop-up, selecting `setId`
    // (or the selected category's set id when empty).
    void reloadGenresSelecting(const QString &setId = QString());
    void windowActivated();

    // Connected to the typing box's textCommitted and backspacePressed.
    void typedText(const QString &text);
    // Connected to the typing box's keyTyped: the key of the text that
    // follows (or of none, for a key typing no character).
    void typedKey(const QString &text, quint32 keyCode, bool shift);
    void typedBackspace();
    void refusedComposition();

    // The typing box's composition changed (TCInputView::compositionChanged).
    void compositionChanged(const QString &preedit);

  public:
    // Runs the history's damage check once: started on a thread of its own
    // after the window is shown (on a long history it reads for a second or
    // more, which would stop typing meanwhile), finished here when it
    // reports or before the first save, which waits for it. A damaged file
    // is copied beside it first and the practice window says so.
    void checkHistory();
    void startHistoryCheck();

    // Finished sessions that could not be saved, kept to be saved again.
    size_t unsavedSessionCount() const { return recorder->unsavedCount(); }

    // Quitting (Ctrl+Q, closing the window): the running session ends as
    // Stop ends it, the records not saved yet get a last try, and a dialog
    // says how many are still unsaved and where they are kept.
    void quit();
    // Asked to end by a signal: as quit(), without a dialog.
    void endForExit();
    bool quitting = false; // quit() or endForExit() ran

    void setLayout(int layout);
    // A way of typing that shows kana legends needs the JIS keyboard: the
    // view switches to it; the line that says so, or empty.
    QString ensureKanaKeyboard(const TCTypingMode &typing);
    void chooseLanguage(const char *code);
    // Idle only (the menu items are disabled while a session runs): stores
    // the choice and lays the window out for it.
    void chooseJapaneseInput(TCJapaneseInput input);
    void chooseRomajiStyle(TCRomajiStyle style);
    void applyKeyboardShown(bool shown);
    // Installs the application's menu bar in the window, keeping the
    // content height.
    void setMenuBar(QMenuBar *bar);

  private:
    // Session flow (tc_controller.cpp).
    const char *practiceName() const;
    QString todayGoalText() const;
    char timedPractice[16] = "timed"; // the stored mode of the running timed test
    uint32_t sessionPenalty = 0;      // its characters per miss
    // The penalty of the assignment being started, over the setting.
    std::optional<uint32_t> assignmentPenalty;
    TCPracticeRace race; // the running session's race, if any
    TCSounds soundSet;   // the key click and the error sound
    // The characters of the text each of the session's exercises shows, in
    // session order: a key session's characters for its grade.
    std::vector<uint32_t> exerciseChars;
    int raceCaret = -1;  // its caret on the current exercise (code points)
    QString raceLine;    // the status line's part about it
    QString startRace(); // starts the chosen race: why not, or empty
    // Racing the best: its exercises first, in its order (then the usual).
    void followBestsOrder();
    std::vector<uint64_t> bestsOrder; // the raced best's exercises, in its order
    size_t bestPos = 0;               // the one being typed
    void updateRace(uint64_t now);
    const char *inputMethodName() const;
    void windowWillClose();
    void releaseQueryMemory();
    // The weights of a weak-spot session and the line about them; none
    // when the history is locked by another program and is being read on
    // a thread of its own (weakSpotsRead then starts the session).
    std::optional<QString> prepareWeakPractice();
    void weakSpotsRead();
    // Start waits, the window answering, for a read (of the category, of
    // the weak spots); the status line says so.
    void waitToStart();
    void weighExercises(const tc_weak_report &report, const tc_weak_kana_report &kana,
                        const tc_speed_report &speed, const tc_speed_kana_report &speedKana);
    uint64_t weightedDraw(bool avoidRepeat);
    void shuffleOrder();
    void nextProblem();
    void noteCompleted(uint64_t index);
    void afterInput(const tc_stats &before);
    // Asserts the invariants above in debug builds; called after each input.
    void checkInvariants() const;
    void updateStatus();
    void endSession();
    // Finishes the running session and saves (or keeps) it: the result's
    // line about the record, its figures into *stats (may be null).
    QString finishAndSave(tc_stats *stats = nullptr);
    void setControlsRunning(bool running);
    void releaseSession();
    QString selectedSetId() const;
    void applyGenres(const QString &keep);

    // The categories' readings and the way of typing.
    // Takes `lessonReadings` as the readings (a lesson's own).
    void useReadings(tc_romaji_readings *lessonReadings);
    // The readings held are those of the category at `categoryPath` as its
    // readings file is now; *size gets that file's size (-1 when none).
    bool readingsCurrent(const QString &categoryPath, qint64 *size = nullptr) const;
    // Makes `loadedCategory` the category at `path` as it is now: read at
    // once when it is small, else begun on the loader's thread (false
    // then, and categoryLoaded follows).
    bool ensureLoaded(const QString &path);
    // Takes what was read (its readings become the ones held).
    void useLoad(std::unique_ptr<TCCategoryLoad> load);
    // A read begun by ensureLoaded ended: the region is measured for it and
    // a Start pressed meanwhile goes on.
    void categoryLoaded(std::unique_ptr<TCCategoryLoad> load);
    // Start was pressed while the category was being read: Stop, quitting
    // or a failed read call it off.
    void cancelPendingStart();
    // What the session's way of typing reads of it.
    TCTypingContext typingContext();
    QString speedText(double speed) const;
    QStringList imeReviewCells() const;
    QStringList spellingReviewCells() const;

    // Display (tc_controller_layout.cpp).
    void buildWindow();
    void measureGenre(int index);
    void relayout();
    void layoutProblem();
    void setProblemPlain(const QString &text, const QFont &font);
    void showProblem();
    void updateProblemDisplay();
    void updateInputDisplay();
    void updateKeyboardGuide();
    void showIdleKeyboard();
    void showSessionKeyboard();
    void updateKeyboardButton();
    void updateGuideLine();
    void clearReview();
    void setReviewLine(const QString &text, const QString &note);
    void storeSetting(const char *key, const char *value);
    void applyColourScheme();
    void flashMissedKey();

    // The secondary windows, each created on first use and kept; they borrow
    // the history handle and are released before it is closed.
    std::unique_ptr<TCReviewController> reviewController;
    std::unique_ptr<TCHistoryController> historyController;
    std::unique_ptr<TCWeakController> weakController;
    std::unique_ptr<TCAddProblemController> addProblemController;
    std::unique_ptr<TCTeacherController> teacherController;
    std::unique_ptr<TCJoinClassDialog> joinClassDialog;
    std::unique_ptr<TCLessonTargetsDialog> lessonTargets;

    // Whose window this is, and their class.
    TCLearner learner;
    std::unique_ptr<TCClassroom> classroomState;
    void setUpClassroom();
    void showClassStatus();
    // Selects the mode pop-up's item of a stored mode ("free", "timed", ...)
    // and, for a timed test, its time limit.
    void choosePracticeMode(const char *practice, uint32_t timeLimitMs);

    TCPracticeWindow ui; // the window and its controls
    QTimer *timer = nullptr;

    // The history: opening, damage check, saving, the record's lines.
    std::unique_ptr<TCPracticeRecorder> recorder;

    tc_problemset problems{};
    bool problemsLoaded = false;
    tc_session *session = nullptr;
    std::vector<uint64_t> order;
    uint64_t orderPos = 0;
    std::vector<double> weights;
    uint64_t current = 0;
    bool lastWasMiss = false;
    bool asciiProblems = false;
    QString currentSetId, currentGenre;
    int64_t startedUnix = 0;
    QList<QPair<QString, QString>> reviewItems;

    // How the running session is typed.
    std::unique_ptr<TCTypingMode> mode;
    // The key of the text being judged (TCTypingContext), from keyTyped
    // to the end of its typedText.
    struct PendingKey {
        bool known = false;
        uint32_t code = 0;
        bool shift = false;
    } pendingKey;
    // Keys and deletions while composing, per exercise text, for the review
    // of the last session.
    TCComposingCounts reviewComposing;
    // The spelling the learner took, per exercise text, for the review of
    // the last session (exercises typed through a derived text: romaji).
    QHash<QString, QString> reviewSpellings;
    // The readings file of the selected category, loaded when it is
    // selected and read again (at Start, for the measurement) only once
    // it changed: `readingsFile` and `readingsStamp` say which file it is
    // and how it was (an empty name: none, or a lesson's own readings; a
    // file that could not be read is read again at the next selection).
    tc_romaji_readings *readings = nullptr;
    QByteArray readingsFile;
    TCFileStamp readingsStamp;
    bool readingsFailed = false; // that file is there but could not be read
    // The selected category as it was read (with its readings, now held
    // above), kept while it is selected and its file unchanged, so that
    // neither measuring nor Start reads it again. A session takes its
    // exercises (`problemsFromLoad`) and gives them back when it ends.
    std::unique_ptr<TCCategoryLoad> loadedCategory;
    bool problemsFromLoad = false;
    // Reads a large category on a thread of its own from its selection.
    TCCategoryLoader categoryLoader;
    // Start was pressed before the selected category was read: the session
    // starts when it is (the status line says it is loading meanwhile).
    bool startWhenLoaded = false;
    QString statusBeforeLoading; // the status line to show again if it is called off
    // Weak-spot practice's reads of a history locked at Start, on a thread
    // and connection of their own; `weakRead` is the result for the Start
    // waiting for it.
    std::future<std::unique_ptr<TCWeakSpots>> weakReading;
    std::unique_ptr<TCWeakSpots> weakRead;

    TCPracticeSettings settings;

    TCGenreLists genreLists;
    struct Measure {
        double height;
        bool hasNotes;
        TCFileStamp stamp; // of the file measured
    };
    QHash<QString, Measure> regionCache;
    double regionHeight = 40, layoutRegion = 40;
    // The region of `set` (only ASCII when `ascii`) with its readings.
    void measureSet(const tc_problemset &set, const tc_romaji_readings *setReadings, bool ascii,
                    Measure &m) const;
    // The Japanese input of what is typed: romaji keys for a romaji course's
    // lessons, the setting otherwise.
    TCJapaneseInput japaneseInputNow() const;
    TCGenreLists weakSets() const;
    void nameAsWritten(const QStringList &ids, tc_weak_report &report) const;

    // The courses of the mode Lessons; `lessonRunning` while a lesson is
    // the running session.
    TCLessons lessons;
    bool lessonRunning = false;
    bool setHasNotes = false;

    QString problemPlain; // what problemField shows, for measuring
    QFont problemFontUsed;
    QString readingPlain; // the reading shown under a kanji exercise, or empty
    QFont readingFontUsed;
};

#endif
