// TCController: the controller of the practice window.
//
// It lives for the whole run and owns the window and its views, the history
// handle, the categories, the loaded exercise set and the running session.
// The session flow (start, judging typed text, the 0.1 s timer, the end of a
// session, saving it and the result line) is in tc_controller.cpp; building
// the window, its layout and everything it shows are in
// tc_controller_layout.cpp.
//
// States: Idle (no session) and Running (a session exists). start() moves
// from Idle to Running when the exercises load and the session is created;
// endSession() (Stop, the timer at time-up, or an input refused at time-up)
// moves back. The result line, the heat map on the keyboard and the review
// list of the last session stay until the next start.
//
// Invariants:
//  1. `session` is non-null exactly while Running; `problemsLoaded` then
//     holds, and `order` has one entry per exercise.
//  2. `weights` is non-empty only in a weak-spot session whose preparation
//     succeeded; it has one entry per exercise.
//  3. The three category lists always have equal length; the pop-up holds
//     their names, or the single item TC_MSG_NO_EXERCISES when they are empty.
//  4. `reviewItems` holds each (text, note) pair at most once, in the order
//     of first completion.
//  5. Settings are written only while the history is open.
#ifndef TC_CONTROLLER_H
#define TC_CONTROLLER_H

#include "tappora.h"
#include "tc_genres.h"
#include "tc_input_view.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QMainWindow;
class QMenuBar;
class QPushButton;
class QTimer;
class QWidget;
class TCAddProblemController;
class TCHistoryController;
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
};

// The controls of the practice window, created once by buildWindow.
struct TCPracticeWidgets {
    QMainWindow *window = nullptr;
    QWidget *content = nullptr; // the content area the frames refer to
    QLabel *genreLabel = nullptr, *practiceLabel = nullptr, *judgeLabel = nullptr;
    QComboBox *genrePopup = nullptr, *practicePopup = nullptr, *judgePopup = nullptr;
    QPushButton *startButton = nullptr, *stopButton = nullptr;
    QLabel *problemField = nullptr, *noteField = nullptr;
    TCInputView *inputView = nullptr; // also the typing box's scroll frame
    QLabel *reviewField = nullptr, *statusField = nullptr;
    QPushButton *keyboardButton = nullptr;
    QWidget *keyboardBox = nullptr;
    TCKeyboardView *keyboardView = nullptr;
    QLabel *resultField = nullptr;
    QPushButton *reviewButton = nullptr, *historyButton = nullptr, *weakButton = nullptr;
};

// The vertical layout for a region height, the two optional bands and the
// available screen height: the content height T, the region actually used
// and every frame (bottom-left origin, points).
struct TCPracticeLayout {
    double contentHeight = 0, region = 0;
    QRectF genreLabel, genrePopup, practiceLabel, practicePopup, judgeLabel, judgePopup;
    QRectF startButton, stopButton, inputScroll, reviewField, statusField, keyboardButton;
    QRectF keyboardBox, keyboardView, resultField, reviewButton, historyButton, weakButton;
};
TCPracticeLayout TCComputePracticeLayout(double regionHeight, bool hasNotes, bool keyboardShown,
                                         double availableHeight);

class TCController : public QObject
{
    Q_OBJECT

  public:
    // Seeds the random generator, opens the history, loads the settings,
    // finds the categories and builds the window (not shown yet).
    TCController();
    // Stops the timer, releases the session and the exercises, closes the
    // history.
    ~TCController() override;

    // Centres the window and brings it to the front and activates it (the window with focus).
    void showWindow();

    const TCPracticeWidgets &widgets() const { return ui; }

    // State, read by the application delegate, the tests and the screenshot
    // renderer.
    bool isRunning() const { return session != nullptr; }
    tc_history *historyHandle() const { return history; }
    const QString &historyErrorText() const { return historyError; }
    bool isKeyboardShown() const { return keyboardShown; }
    const tc_keyboard *keyboardLayout() const { return keyboard; }
    QString languageChoice() const { return QString::fromLatin1(languageSetting); }
    const TCGenreLists &genres() const { return genreLists; }
    double measuredRegionHeight() const { return regionHeight; }
    double usedRegionHeight() const { return layoutRegion; }
    bool selectedSetHasNotes() const { return setHasNotes; }
    const QList<QPair<QString, QString>> &sessionReviewItems() const { return reviewItems; }
    // Plain text of the expected-text field and the font it is shown in.
    QString problemText() const { return problemPlain; }
    QFont problemFont() const { return problemFontUsed; }

    // The check mark of a menu item; every item stays enabled.
    bool validateMenuItem(TCMenuCommand command) const;
    // Whether the command can be used (its menu item and button are
    // disabled otherwise); every window of the program exists, so always.
    bool isCommandAvailable(TCMenuCommand command) const;

    // The secondary windows once they were opened (null before), for tests.
    TCReviewController *reviewWindow() const { return reviewController.get(); }
    TCHistoryController *historyWindow() const { return historyController.get(); }
    TCWeakController *weakWindow() const { return weakController.get(); }
    TCAddProblemController *addProblemWindow() const { return addProblemController.get(); }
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
    void openUserProblemFolder();
    void toggleKeyboard();
    void useJISLayout() { setLayout(TC_LAYOUT_JIS); }
    void useUSLayout() { setLayout(TC_LAYOUT_US); }
    void useLanguageAuto() { chooseLanguage("auto"); }
    void useLanguageJapanese() { chooseLanguage("ja"); }
    void useLanguageEnglish() { chooseLanguage("en"); }
    void genreChanged();
    // Rescans the categories and rebuilds the pop-up, selecting `setId`
    // (or the selected category's set id when empty).
    void reloadGenresSelecting(const QString &setId = QString());
    void windowActivated();

    // Connected to the typing box's textCommitted and backspacePressed.
    void typedText(const QString &text);
    void typedBackspace();

  public:
    void setLayout(int layout);
    void chooseLanguage(const char *code);
    void applyKeyboardShown(bool shown);
    // Installs the application's menu bar in the window, keeping the
    // content height.
    void setMenuBar(QMenuBar *bar);

  private:
    // Session flow (tc_controller.cpp).
    void openHistory();
    void loadSettings();
    void setLanguageSetting(const char *code);
    QString prepareWeakPractice();
    uint64_t weightedDraw(bool avoidRepeat);
    void shuffleOrder();
    void nextProblem();
    void noteCompleted(uint64_t index);
    void updateStatus();
    void endSession();
    QString saveHistory();
    QString goalText(const tc_stats &stats);
    void setControlsRunning(bool running);
    void releaseSession();
    QString selectedSetId() const;
    void applyGenres(const QString &keep);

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
    void fillGenrePopup();
    void clearReview();
    void setReviewLine(const QString &text, const QString &note);
    void storeSetting(const char *key, const char *value);
    void applyContentHeight(double height);
    // No code point of any exercise is above 127.
    static bool isAsciiSet(const tc_problemset &set);

    // The secondary windows, each created on first use and kept; they borrow
    // the history handle and are released before it is closed.
    std::unique_ptr<TCReviewController> reviewController;
    std::unique_ptr<TCHistoryController> historyController;
    std::unique_ptr<TCWeakController> weakController;
    std::unique_ptr<TCAddProblemController> addProblemController;

    TCPracticeWidgets ui;
    double contentHeight = 680; // T of the last relayout
    QTimer *timer = nullptr;

    tc_history *history = nullptr;
    QString historyError;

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

    const tc_keyboard *keyboard = nullptr;
    bool keyboardShown = true;
    char languageSetting[8] = "auto";

    TCGenreLists genreLists;
    struct Measure {
        double height;
        bool hasNotes;
    };
    QHash<QString, Measure> regionCache;
    double regionHeight = 40, layoutRegion = 40;
    bool setHasNotes = false;

    QString problemPlain; // what problemField shows, for measuring
    QFont problemFontUsed;
};

#endif
