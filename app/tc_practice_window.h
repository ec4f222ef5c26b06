// TCPracticeWindow: the practice window's controls on their layout.
//
// From top to bottom: the row of pop-ups with Start and Stop, the exercise
// region (a band as high as the selected category's tallest exercise, which
// the controller measures; the exercise, its guide line and its note are
// placed inside it by the controller, tc_controller_layout.cpp), the typing
// box, the notes band (only for a category with notes), the status row, the
// keyboard (scaled to what the window gives it), the result line and the
// row of buttons. The window is resizable; when what it shows changes
// (another category, the keyboard shown or hidden) it takes the height its
// content asks for, keeping its top edge, inside the screen.
#ifndef TC_PRACTICE_WINDOW_H
#define TC_PRACTICE_WINDOW_H

#include "tappora.h"
#include "tc_status_line.h"

#include <QFont>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QMainWindow;
class QMenuBar;
class QPushButton;
class TCExerciseView;
class TCGuideLineView;
class TCInputView;
class TCKeyboardView;

// A band of the window's layout that asks for a height (a measured region,
// the keyboard's design height) and can shrink to a smaller one; it calls
// `resized` after each change of its size.
class TCBand : public QWidget
{
  public:
    explicit TCBand(QWidget *parent) : QWidget(parent) {}
    void setHeights(int wanted, int minimum);
    QSize sizeHint() const override { return QSize(minimumWidth(), wanted); }
    QSize minimumSizeHint() const override { return QSize(minimumWidth(), minimum); }
    std::function<void()> resized;

  protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (resized)
            resized();
    }

  private:
    int wanted = 0, minimum = 0;
};

// The controls of the practice window, created once by TCPracticeWindow::build.
struct TCPracticeWidgets {
    QMainWindow *window = nullptr;
    QWidget *content = nullptr; // the central widget, which holds the layout
    QLabel *genreLabel = nullptr, *practiceLabel = nullptr, *judgeLabel = nullptr;
    QComboBox *genrePopup = nullptr, *practicePopup = nullptr, *judgePopup = nullptr;
    QPushButton *startButton = nullptr, *stopButton = nullptr;
    TCExerciseView *problemField = nullptr;
    QLabel *noteField = nullptr;
    TCInputView *inputView = nullptr; // also the typing box's scroll frame
    QLabel *reviewField = nullptr;
    TCStatusLine *statusField = nullptr;
    TCBand *statusBox = nullptr; // holds the status line
    QPushButton *keyboardButton = nullptr;
    QPushButton *romajiOfferButton = nullptr; // shown while the input method is off
    TCBand *exerciseBox = nullptr;            // the exercise region
    TCBand *keyboardBox = nullptr;            // the keyboard, hidden with it
    TCKeyboardView *keyboardView = nullptr;
    TCGuideLineView *guideView = nullptr; // romaji letters under the exercise
    QLabel *resultField = nullptr;
    QPushButton *reviewButton = nullptr, *historyButton = nullptr, *weakButton = nullptr;
    QLabel *classField = nullptr; // the learner's class, when they joined one
};

class TCPracticeWindow : public TCPracticeWidgets
{
  public:
    // The width the exercise region's texts are measured and wrapped at:
    // the region is never narrower.
    static constexpr double TEXT_WIDTH = 760;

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
    // Shows the bands for a region of `regionHeight`, the notes band when
    // `hasNotes`, the keyboard when `keyboardShown`; the window takes the
    // height its content asks for (keeping its top edge, inside the screen),
    // plus what the learner added to the height it last asked for: the
    // bands grow into it, and a remembered height comes back.
    void arrange(double regionHeight, bool hasNotes, bool keyboardShown);

  private:
    // The keyboard band's least height: readable labels where the screen
    // has room (TCKeyboardView::ReadableKeyPitch).
    void fitKeyboardLeast();

    int askedHeight = 0;  // the height the content last asked for
    int keyboardBand = 0; // the keyboard band at the desktop font
};

#endif
