// TCPracticeWindow: the practice window's controls and their frames.
//
// The window is 800 points wide; its content height T is the sum of the
// bands of TCComputePracticeLayout (the exercise region measured for the
// selected category, the optional notes and keyboard bands), and the window
// grows or shrinks at its bottom so that its top edge stays put. Frames are
// bottom-left (TCPlace converts them). What the controls show is decided by
// the controller (tc_controller_layout.cpp).
#ifndef TC_PRACTICE_WINDOW_H
#define TC_PRACTICE_WINDOW_H

#include "tappora.h"

#include <QFont>
#include <QRectF>
#include <QStringList>

class QComboBox;
class QLabel;
class QMainWindow;
class QMenuBar;
class QPushButton;
class QWidget;
class TCExerciseView;
class TCGuideLineView;
class TCInputView;
class TCKeyboardView;

// The controls of the practice window, created once by TCPracticeWindow::build.
struct TCPracticeWidgets {
    QMainWindow *window = nullptr;
    QWidget *content = nullptr; // the content area the frames refer to
    QLabel *genreLabel = nullptr, *practiceLabel = nullptr, *judgeLabel = nullptr;
    QComboBox *genrePopup = nullptr, *practicePopup = nullptr, *judgePopup = nullptr;
    QPushButton *startButton = nullptr, *stopButton = nullptr;
    TCExerciseView *problemField = nullptr;
    QLabel *noteField = nullptr;
    TCInputView *inputView = nullptr; // also the typing box's scroll frame
    QLabel *reviewField = nullptr, *statusField = nullptr;
    QPushButton *keyboardButton = nullptr;
    QPushButton *romajiOfferButton = nullptr; // shown while the input method is off
    QWidget *keyboardBox = nullptr;
    TCKeyboardView *keyboardView = nullptr;
    TCGuideLineView *guideView = nullptr; // romaji letters under the exercise
    QLabel *resultField = nullptr;
    QPushButton *reviewButton = nullptr, *historyButton = nullptr, *weakButton = nullptr;
    QLabel *classField = nullptr; // the learner's class, when they joined one
};

// The vertical layout for a region height, the two optional bands and the
// available screen height: the content height T, the region actually used
// and every frame (bottom-left origin, points).
struct TCPracticeLayout {
    double contentHeight = 0, region = 0;
    QRectF genreLabel, genrePopup, practiceLabel, practicePopup, judgeLabel, judgePopup;
    QRectF startButton, stopButton, inputScroll, reviewField, statusField, keyboardButton;
    QRectF romajiOfferButton;
    QRectF keyboardBox, keyboardView, resultField, reviewButton, historyButton, weakButton;
    QRectF classField;
};
TCPracticeLayout TCComputePracticeLayout(double regionHeight, bool hasNotes, bool keyboardShown,
                                         double availableHeight);

class TCPracticeWindow : public TCPracticeWidgets
{
  public:
    static constexpr double CONTENT_WIDTH = 800;

    TCPracticeWindow() = default;
    TCPracticeWindow(const TCPracticeWindow &) = delete;
    TCPracticeWindow &operator=(const TCPracticeWindow &) = delete;
    // Deletes the window and its controls.
    ~TCPracticeWindow();

    // Creates the window and every control with its fixed texts, fonts and
    // initial state (nothing connected), the keyboard view on `keyboard`.
    void build(const tc_keyboard *keyboard, const QFont &guideFont);
    // The category pop-up holds `names`, or TC_MSG_NO_EXERCISES when none.
    void fillGenrePopup(const QStringList &names);
    // Places every control at its frame of `l`; the notes band's controls
    // show only with notes.
    void place(const TCPracticeLayout &l, bool hasNotes);
    // The central widget gets height T; the window adds the menu bar.
    void applyContentHeight(double T);
    // The height of the menu bar inside the window (none where the platform
    // shows a global one).
    int menuHeight() const;
};

#endif
