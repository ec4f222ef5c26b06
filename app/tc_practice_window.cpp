// TCPracticeWindow: creating the practice window's controls and placing
// them at the frames of the vertical layout.
#include "tc_practice_window.h"

#include "tc_exercise_view.h"
#include "tc_guide_line_view.h"
#include "tc_input_view.h"
#include "tc_keyboard_view.h"
#include "tc_toolkit.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace
{

constexpr double KEYBOARD_BAND = 210;
constexpr double NOTES_BAND = 36;

} // namespace

TCPracticeLayout TCComputePracticeLayout(double regionHeight, bool hasNotes, bool keyboardShown,
                                         double availableHeight)
{
    const double notes = hasNotes ? NOTES_BAND : 0;
    const double keys = keyboardShown ? KEYBOARD_BAND : 0;
    double region = regionHeight;
    double T = region + 312 + notes + keys;
    if (T > availableHeight) {
        region = std::max(60.0, region - (T - availableHeight));
        T = region + 312 + notes + keys;
    }

    TCPracticeLayout l;
    l.contentHeight = T;
    l.region = region;
    l.genreLabel = QRectF(20, T - 40, 64, 20);
    l.genrePopup = QRectF(84, T - 46, 180, 26);
    l.practiceLabel = QRectF(276, T - 40, 40, 20);
    l.practicePopup = QRectF(316, T - 46, 130, 26);
    l.judgeLabel = QRectF(458, T - 40, 40, 20);
    l.judgePopup = QRectF(498, T - 46, 150, 26);
    l.startButton = QRectF(656, T - 50, 66, 32);
    l.stopButton = QRectF(722, T - 50, 66, 32);
    const double y1 = T - 58 - region - 10 - 84;
    l.inputScroll = QRectF(20, y1, 760, 84);
    const double y2 = y1 - 6 - notes;
    l.reviewField = QRectF(20, y2, 760, notes);
    const double y3 = y2 - 30;
    l.statusField = QRectF(20, y3 + 4, 630, 22);
    l.keyboardButton = QRectF(656, y3, 124, 28);
    l.romajiOfferButton = QRectF(486, y3, 166, 28); // over the status line's end
    l.keyboardBox = QRectF(20, y3 - keys, 760, keys);
    l.keyboardView = QRectF(0, keys - 206, 760, 206);
    l.resultField = QRectF(20, 46, 760, 74);
    l.reviewButton = QRectF(14, 8, 180, 32);
    l.historyButton = QRectF(536, 8, 120, 32);
    l.weakButton = QRectF(662, 8, 126, 32);
    l.classField = QRectF(200, 14, 330, 20);
    return l;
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
    content->setFixedSize(int(CONTENT_WIDTH), 680);
    window->setFixedSize(int(CONTENT_WIDTH), 680);
    QWidget *c = content;

    genreLabel = TCMakeLabel(c, TCStr(TC_MSG_CATEGORY), TCSystemFont(13));
    genrePopup = new QComboBox(c);

    practiceLabel = TCMakeLabel(c, TCStr(TC_MSG_MODE), TCSystemFont(13));
    practicePopup = new QComboBox(c);
    practicePopup->addItems({TCStr(TC_MSG_MODE_FREE), TCStr(TC_MSG_MODE_ONE_MINUTE),
                             TCStr(TC_MSG_MODE_FIVE_MINUTES), TCStr(TC_MSG_MODE_TEN_MINUTES),
                             TCStr(TC_MSG_MODE_WEAK), TCStr(TC_MSG_MODE_LESSONS)});

    judgeLabel = TCMakeLabel(c, TCStr(TC_MSG_ERROR_MODE), TCSystemFont(13));
    judgePopup = new QComboBox(c);
    judgePopup->addItems({TCStr(TC_MSG_ERROR_MODE_STRICT), TCStr(TC_MSG_ERROR_MODE_FREE)});

    startButton = new QPushButton(TCStr(TC_MSG_START), c);
    stopButton = new QPushButton(TCStr(TC_MSG_STOP), c);
    stopButton->setEnabled(false);

    problemField = new TCExerciseView(c);
    noteField = TCMakeLabel(c, QString(), TCSystemFont(14), true);
    TCSetTextColor(noteField, TCControlTextColor(c));

    // The typing box is its own scroll area (a frame, a vertical scroll bar).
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

    reviewField = TCMakeLabel(c, QString(), TCSystemFont(13), true);
    reviewField->setTextFormat(Qt::RichText);
    reviewButton = new QPushButton(TCStr(TC_MSG_REVIEW_BUTTON), c);
    reviewButton->setFocusPolicy(Qt::TabFocus);
    reviewButton->setEnabled(false);

    statusField = TCMakeLabel(c, QString(), TCSystemFont(14));

    keyboardButton = new QPushButton(c);
    keyboardButton->setFont(TCSystemFont(TCSmallSystemFontSize()));
    keyboardButton->setFocusPolicy(Qt::TabFocus);

    romajiOfferButton = new QPushButton(TCStr(TC_MSG_PRACTISE_AS_ROMAJI), c);
    romajiOfferButton->setFont(TCSystemFont(TCSmallSystemFontSize()));
    romajiOfferButton->setFocusPolicy(Qt::TabFocus);
    romajiOfferButton->hide();

    guideView = new TCGuideLineView(c);
    guideView->setGuideFont(guideFont);
    guideView->hide();

    keyboardBox = new QWidget(c); // children are clipped to it
    keyboardView = new TCKeyboardView(keyboardBox);
    keyboardView->setKeyboard(keyboard);
    TCPlace(keyboardView, QRectF(0, 4, 760, 206), 210);

    resultField = TCMakeLabel(c, QString(), TCSystemFont(14), true);

    historyButton = new QPushButton(TCStr(TC_MSG_HISTORY_BUTTON), c);
    historyButton->setFocusPolicy(Qt::TabFocus);
    weakButton = new QPushButton(TCStr(TC_MSG_WEAK_BUTTON), c);
    weakButton->setFocusPolicy(Qt::TabFocus);

    classField = TCMakeLabel(c, QString(), TCSystemFont(TCSmallSystemFontSize()));
    classField->hide();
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

void TCPracticeWindow::place(const TCPracticeLayout &l, bool hasNotes)
{
    const double T = l.contentHeight;
    TCPlace(genreLabel, l.genreLabel, T);
    TCPlace(genrePopup, l.genrePopup, T);
    TCPlace(practiceLabel, l.practiceLabel, T);
    TCPlace(practicePopup, l.practicePopup, T);
    TCPlace(judgeLabel, l.judgeLabel, T);
    TCPlace(judgePopup, l.judgePopup, T);
    TCPlace(startButton, l.startButton, T);
    TCPlace(stopButton, l.stopButton, T);
    TCPlace(inputView, l.inputScroll, T);
    TCPlace(reviewField, l.reviewField, T);
    reviewField->setVisible(hasNotes);
    TCPlace(statusField, l.statusField, T);
    TCPlace(romajiOfferButton, l.romajiOfferButton, T);
    TCPlace(keyboardButton, l.keyboardButton, T);
    TCPlace(keyboardBox, l.keyboardBox, T);
    TCPlace(keyboardView, l.keyboardView, l.keyboardBox.height());
    TCPlace(resultField, l.resultField, T);
    TCPlace(reviewButton, l.reviewButton, T);
    reviewButton->setVisible(hasNotes);
    TCPlace(historyButton, l.historyButton, T);
    TCPlace(weakButton, l.weakButton, T);
    TCPlace(classField, l.classField, T);
}

void TCPracticeWindow::applyContentHeight(double T)
{
    content->setFixedSize(int(CONTENT_WIDTH), int(std::lround(T)));
    TCResizeKeepingTop(window, CONTENT_WIDTH, std::lround(T) + menuHeight());
}

int TCPracticeWindow::menuHeight() const
{
    const auto *bar = qobject_cast<const QMenuBar *>(window->menuWidget());
    return bar && !bar->isNativeMenuBar() ? bar->sizeHint().height() : 0;
}
