// TCPracticeWindow: creating the practice window's controls on their
// layout.
#include "tc_practice_window.h"

#include "tc_exercise_view.h"
#include "tc_guide_line_view.h"
#include "tc_input_view.h"
#include "tc_keyboard_view.h"
#include "tc_toolkit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

// The keyboard's band at the design's size, and the least it is ever drawn
// at (on a screen with no room for readable labels).
constexpr int KEYBOARD_BAND = 210, KEYBOARD_LEAST = 120;
// The keyboard's margin above it in its band.
constexpr int KEYBOARD_MARGIN = 4;
// The least of an exercise region that the screen has no room for.
constexpr int REGION_LEAST = 60;
// The notes band (the previous exercise and its note).
constexpr int NOTES_BAND = 36;

} // namespace

void TCBand::setHeights(int wantedHeight, int minimumHeight)
{
    if (wanted == wantedHeight && minimum == minimumHeight)
        return;
    wanted = wantedHeight;
    minimum = minimumHeight;
    updateGeometry();
}

TCPracticeWindow::~TCPracticeWindow()
{
    delete window;
}

void TCPracticeWindow::build(const tc_keyboard *keyboard, const QFont &guideFont)
{
    window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QStringLiteral("Tappora"));
    content = new QWidget(window);
    window->setCentralWidget(content);
    QWidget *c = content;
    auto *rows = new QVBoxLayout(c);
    rows->setContentsMargins(16, 10, 16, 8);
    rows->setSpacing(6);

    auto *top = new QHBoxLayout;
    genreLabel = TCMakeLineLabel(c, TCStr(TC_MSG_CATEGORY));
    genrePopup = TCMakePopup(c);
    genrePopup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    genrePopup->setMinimumContentsLength(12);
    practiceLabel = TCMakeLineLabel(c, TCStr(TC_MSG_MODE));
    practicePopup = TCMakePopup(c);
    practicePopup->addItems({TCStr(TC_MSG_MODE_FREE), TCStr(TC_MSG_MODE_ONE_MINUTE),
                             TCStr(TC_MSG_MODE_FIVE_MINUTES), TCStr(TC_MSG_MODE_TEN_MINUTES),
                             TCStr(TC_MSG_MODE_WEAK), TCStr(TC_MSG_MODE_LESSONS)});
    judgeLabel = TCMakeLineLabel(c, TCStr(TC_MSG_ERROR_MODE));
    judgePopup = TCMakePopup(c);
    judgePopup->addItems({TCStr(TC_MSG_ERROR_MODE_STRICT), TCStr(TC_MSG_ERROR_MODE_FREE)});
    startButton = TCMakeButton(c, TCStr(TC_MSG_START));
    stopButton = TCMakeButton(c, TCStr(TC_MSG_STOP));
    stopButton->setEnabled(false);
    top->addWidget(genreLabel);
    top->addWidget(genrePopup, 1);
    top->addSpacing(8);
    top->addWidget(practiceLabel);
    top->addWidget(practicePopup);
    top->addSpacing(8);
    top->addWidget(judgeLabel);
    top->addWidget(judgePopup);
    top->addSpacing(8);
    top->addWidget(startButton);
    top->addWidget(stopButton);
    rows->addLayout(top);

    // The exercise, its guide line and its note, placed by the controller.
    exerciseBox = new TCBand(c);
    exerciseBox->setMinimumWidth(int(TEXT_WIDTH));
    exerciseBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    rows->addWidget(exerciseBox);
    problemField = new TCExerciseView(exerciseBox);
    noteField = TCMakeLabel(exerciseBox, QString(), TCSystemFont(14), true);
    TCSetTextColor(noteField, TCControlTextColor(c));
    guideView = new TCGuideLineView(exerciseBox);
    guideView->setGuideFont(guideFont);
    guideView->hide();

    // The typing box is its own scroll area (a frame, a vertical scroll bar):
    // three lines of its font, two at the least.
    inputView = new TCInputView(c);
    inputView->setFont(TCSystemFont(18));
    inputView->setUndoRedoEnabled(false);
    inputView->setFrameShape(QFrame::StyledPanel);
    inputView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    inputView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inputView->setLineWrapMode(QTextEdit::WidgetWidth);
    inputView->setReadOnly(true);
    // No automatic capitals or predictions from the platform's input method.
    inputView->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    const int line = QFontMetrics(inputView->font()).lineSpacing();
    inputView->setMinimumHeight(2 * line + 12);
    inputView->setMaximumHeight(std::max(84, 3 * line + 16));
    inputView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rows->addWidget(inputView);

    reviewField = TCMakeLabel(c, QString(), TCSystemFont(13), true);
    reviewField->setTextFormat(Qt::RichText);
    rows->addWidget(reviewField);

    // The status line changes with every key: it sits in a band of its own,
    // outside the window's layout, so that a new text does not lay out the
    // whole window again, and repaints only the parts of it that changed.
    auto *status = new QHBoxLayout;
    statusBox = new TCBand(c);
    statusBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusField = new TCStatusLine(statusBox);
    const int statusHeight = statusField->sizeHint().height();
    statusBox->setHeights(statusHeight, statusHeight);
    statusBox->resized = [this] { statusField->setGeometry(statusBox->rect()); };
    romajiOfferButton = TCMakeButton(c, TCStr(TC_MSG_PRACTISE_AS_ROMAJI));
    romajiOfferButton->setFont(TCSystemFont(TCSmallSystemFontSize()));
    romajiOfferButton->setFocusPolicy(Qt::TabFocus);
    romajiOfferButton->hide();
    keyboardButton = TCMakeButton(c, QString());
    keyboardButton->setFont(TCSystemFont(TCSmallSystemFontSize()));
    keyboardButton->setFocusPolicy(Qt::TabFocus);
    status->addWidget(statusBox, 1);
    status->addWidget(romajiOfferButton);
    status->addWidget(keyboardButton);
    rows->addLayout(status);

    // The keyboard is drawn scaled to its band.
    keyboardBox = new TCBand(c);
    auto *keys = new QVBoxLayout(keyboardBox);
    keys->setContentsMargins(0, KEYBOARD_MARGIN, 0, 0);
    keyboardView = new TCKeyboardView(keyboardBox);
    keyboardView->setKeyboard(keyboard);
    keys->addWidget(keyboardView);
    keyboardBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    rows->addWidget(keyboardBox);

    // The result line: up to four lines of its font.
    resultField = TCMakeLabel(c, QString(), TCSystemFont(14), true);
    resultField->setMinimumHeight(4 * QFontMetrics(resultField->font()).lineSpacing() + 6);
    resultField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rows->addWidget(resultField);

    auto *bottom = new QHBoxLayout;
    reviewButton = TCMakeButton(c, TCStr(TC_MSG_REVIEW_BUTTON));
    reviewButton->setFocusPolicy(Qt::TabFocus);
    reviewButton->setEnabled(false);
    classField = TCMakeLabel(c, QString(), TCSystemFont(TCSmallSystemFontSize()));
    classField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    classField->hide();
    historyButton = TCMakeButton(c, TCStr(TC_MSG_HISTORY_BUTTON));
    historyButton->setFocusPolicy(Qt::TabFocus);
    weakButton = TCMakeButton(c, TCStr(TC_MSG_WEAK_BUTTON));
    weakButton->setFocusPolicy(Qt::TabFocus);
    bottom->addWidget(reviewButton);
    bottom->addWidget(classField, 1);
    bottom->addStretch();
    bottom->addWidget(historyButton);
    bottom->addWidget(weakButton);
    rows->addLayout(bottom);

    // Sizes for the design's font, as much larger as the learner's is.
    const double grow = std::max(1.0, TCFontScale());
    keyboardBand = int(KEYBOARD_BAND * grow);
    keyboardBox->setHeights(keyboardBand, KEYBOARD_LEAST);
    reviewField->setMinimumHeight(int(NOTES_BAND * grow));
    TCSetupWindow(window, QStringLiteral("Tappora"), QStringLiteral("practice"));
    window->resize(int(800 * grow), window->sizeHint().height());
    askedHeight = window->height();
    TCSetAskedHeight(window, askedHeight);
}

void TCPracticeWindow::fillGenrePopup(const QStringList &names)
{
    const QSignalBlocker block(genrePopup);
    genrePopup->clear();
    if (names.isEmpty())
        genrePopup->addItem(TCStr(TC_MSG_NO_EXERCISES));
    else
        genrePopup->addItems(names);
}

void TCPracticeWindow::arrange(double regionHeight, bool hasNotes, bool keyboardShown)
{
    // What the learner added to the height (a resize, a remembered
    // placement) stays as the content changes; less than the content asked
    // for (a small screen's doing, or a shrink) is asked again.
    const int added = std::max(0, window->height() - askedHeight);
    const int region = int(std::ceil(regionHeight));
    exerciseBox->setHeights(region, std::min(region, REGION_LEAST));
    reviewField->setVisible(hasNotes);
    reviewButton->setVisible(hasNotes);
    keyboardBox->setVisible(keyboardShown);
    fitKeyboardLeast();
    // The height the content asks for, at the window's width; Qt keeps the
    // top-left corner, and the screen may leave less room.
    // (The window's layout keeps the content's size hint until the content
    // says it changed.)
    content->layout()->invalidate();
    content->updateGeometry();
    window->layout()->invalidate();
    window->layout()->activate();
    askedHeight = std::max(window->sizeHint().height(), window->minimumHeight());
    TCSetAskedHeight(window, askedHeight);
    window->resize(std::max(window->width(), window->minimumWidth()),
                   std::max(askedHeight + added, window->minimumHeight()));
    if (window->isVisible())
        TCKeepOnScreen(window);
    // The bands at once, not at the next turn of the event loop: the
    // controller places the exercise in its band next.
    content->layout()->activate();
}

void TCPracticeWindow::fitKeyboardLeast()
{
    // At least as tall as keeps its labels readable, as far as the screen
    // leaves room for below the rest of the window's minimum.
    keyboardBox->setHeights(keyboardBand, KEYBOARD_LEAST);
    if (!keyboardBox->isVisibleTo(window))
        return;
    content->layout()->invalidate();
    content->updateGeometry();
    window->layout()->invalidate();
    window->layout()->activate();
    const int readable =
        int(std::ceil(keyboardView->heightAtPitch(TCKeyboardView::ReadableKeyPitch))) +
        KEYBOARD_MARGIN;
    const int spare = TCRoomOnScreen(window).height() - window->minimumHeight();
    const int least = std::clamp(KEYBOARD_LEAST + spare, KEYBOARD_LEAST,
                                 std::clamp(readable, KEYBOARD_LEAST, keyboardBand));
    keyboardBox->setHeights(keyboardBand, least);
}
