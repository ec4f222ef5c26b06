// The typing box: what reaches the delegate and what the box refuses, driven
// by real key events and hand-made input-method events, offscreen.
#include "tc_input_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace
{

// Records the signals; when `refresh` is set it rebuilds the box the way
// the controller does (the whole text replaced, cursor at the end).
struct Recorder {
    QStringList commits;
    int backspaces = 0;
    QString refreshWith;
    bool refresh = false;

    void listenTo(TCInputView *view)
    {
        QObject::connect(view, &TCInputView::textCommitted,
                         [this, view](const QString &text) { committed(view, text); });
        QObject::connect(view, &TCInputView::backspacePressed, [this] { ++backspaces; });
    }
    void committed(TCInputView *view, const QString &text)
    {
        commits << text;
        if (refresh) {
            refreshWith += text;
            view->setPlainText(refreshWith);
            view->moveCursor(QTextCursor::End);
        }
    }
};

// What an input method sends: a new composition, and a commit that may
// start the next composition at once.
void sendPreedit(QWidget *view, const QString &text)
{
    QList<QInputMethodEvent::Attribute> attrs;
    attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1);
    QInputMethodEvent e(text, attrs);
    QApplication::sendEvent(view, &e);
}

void sendCommit(QWidget *view, const QString &commit, const QString &nextPreedit = QString())
{
    QList<QInputMethodEvent::Attribute> attrs;
    attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(nextPreedit.size()), 1);
    QInputMethodEvent e(nextPreedit, attrs);
    e.setCommitString(commit);
    QApplication::sendEvent(view, &e);
}

QString shownPreedit(TCInputView &view)
{
    return view.textCursor().block().layout()->preeditAreaText();
}

class InputViewTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 120);
        view = new TCInputView(window.get());
        view->setGeometry(10, 10, 380, 100);
        rec.listenTo(view);
        // Somewhere Tab could move the focus to.
        (new QLineEdit(window.get()))->setGeometry(10, 112, 100, 6);
        window->show();
        QApplication::setActiveWindow(window.get());
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void setContent(const QString &text)
    {
        view->setPlainText(text);
        view->moveCursor(QTextCursor::End);
    }

    std::unique_ptr<QWidget> window;
    TCInputView *view = nullptr;
    Recorder rec;
};

TEST_F(InputViewTest, EachTypedKeyIsReportedOnceAsPlainText)
{
    QTest::keyClicks(view, "aB ;");
    EXPECT_EQ(rec.commits, (QStringList{"a", "B", " ", ";"}));
    EXPECT_EQ(rec.backspaces, 0);
    EXPECT_EQ(view->toPlainText(), "aB ;"); // the standard insertion happened first
}

// Whatever the text edit inserts from a key press must reach the delegate,
// whichever modifiers came with it; Ctrl (Command) keys are commands.
TEST_F(InputViewTest, TextTypedWithAltGrOrSuperIsReportedCtrlKeysAreNot)
{
    struct Typed {
        const char *name;
        Qt::Key key;
        const char *text;
        Qt::KeyboardModifiers mods;
        bool typed;
    } keys[] = {
        {"AltGr+Q on Windows", Qt::Key_At, "@", Qt::ControlModifier | Qt::AltModifier, true},
        {"Super+A on X11", Qt::Key_A, "a", Qt::MetaModifier, true},
        {"Alt+A", Qt::Key_A, "a", Qt::AltModifier, true},
        {"Ctrl+B", Qt::Key_B, "b", Qt::ControlModifier, false},
        {"Ctrl+Shift+B", Qt::Key_B, "B", Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.name);
        setContent("");
        rec.commits.clear();
        QTest::sendKeyEvent(QTest::Click, view, k.key, QString::fromUtf8(k.text), k.mods);
        EXPECT_EQ(rec.commits, k.typed ? QStringList{k.text} : QStringList{});
        EXPECT_EQ(view->toPlainText(), k.typed ? QString(k.text) : QString());
    }
}

TEST_F(InputViewTest, BackspaceOutsideACompositionIsReportedAndNotApplied)
{
    setContent("abc");
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_EQ(rec.backspaces, 2);
    EXPECT_TRUE(rec.commits.isEmpty());
    EXPECT_EQ(view->toPlainText(), "abc");
}

struct RefusedKey {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
};

TEST_F(InputViewTest, EditingCommandsChangeNothingAndSendNothing)
{
    const RefusedKey keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Shift-Return", Qt::Key_Return, Qt::ShiftModifier},
        {"forward delete", Qt::Key_Delete, Qt::NoModifier},
        {"word delete backward", Qt::Key_Backspace, Qt::ControlModifier},
        {"word delete forward", Qt::Key_Delete, Qt::ControlModifier},
        {"alt backspace", Qt::Key_Backspace, Qt::AltModifier},
        {"delete to end of line", Qt::Key_K, Qt::ControlModifier},
        {"paste", Qt::Key_V, Qt::ControlModifier},
        {"paste (Shift-Insert)", Qt::Key_Insert, Qt::ShiftModifier},
        {"cut", Qt::Key_X, Qt::ControlModifier},
        {"cut (Shift-Delete)", Qt::Key_Delete, Qt::ShiftModifier},
        {"undo", Qt::Key_Z, Qt::ControlModifier},
    };
    QApplication::clipboard()->setText("pasted");
    for (const auto &k : keys) {
        SCOPED_TRACE(k.name);
        setContent("abc def");
        // A cursor inside the text and a selection, so every command has
        // something it could delete or replace.
        QTextCursor c = view->textCursor();
        c.setPosition(1);
        c.setPosition(5, QTextCursor::KeepAnchor);
        view->setTextCursor(c);
        QTest::keyClick(view, k.key, k.mods);
        EXPECT_EQ(view->toPlainText(), "abc def");
        EXPECT_TRUE(rec.commits.isEmpty());
        EXPECT_EQ(rec.backspaces, 0);
        EXPECT_TRUE(view->hasFocus());
    }
}

// During a session (editable) the box keeps Tab and Shift+Tab and types
// them, so they are judged as any wrong key is; between sessions (read-only)
// they move the focus as in any field, so the box is no keyboard trap.
TEST_F(InputViewTest, TabIsTypedDuringASessionAndMovesTheFocusBetweenSessions)
{
    setContent("abc");
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(rec.commits, (QStringList{"\t", "\t"}));
    EXPECT_EQ(view->toPlainText(), "abc");
    EXPECT_TRUE(view->hasFocus());

    rec.commits.clear();
    view->setReadOnly(true);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_FALSE(view->hasFocus());
    QWidget *next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(rec.commits.isEmpty());
}

TEST_F(InputViewTest, PasteCutAndDropsOfEveryKindAreRefused)
{
    setContent("abc");
    QApplication::clipboard()->setText("pasted");
    EXPECT_FALSE(view->canPaste());
    view->paste();
    view->selectAll();
    view->cut();
    EXPECT_EQ(view->toPlainText(), "abc");

    // X11 middle-click paste of the selection.
    if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText("selected", QClipboard::Selection);
    QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_EQ(view->toPlainText(), "abc");

    QMimeData data;
    data.setText("dropped");
    data.setUrls({QUrl::fromLocalFile("/tmp/file.txt")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(view->toPlainText(), "abc");
    EXPECT_TRUE(rec.commits.isEmpty());
}

TEST_F(InputViewTest, CopyAndSelectAllWorkOnTheShownText)
{
    setContent("hello world");
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->textCursor().selectedText(), "hello world");
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "hello world");
    EXPECT_TRUE(rec.commits.isEmpty());
    EXPECT_EQ(view->toPlainText(), "hello world");
}

TEST_F(InputViewTest, CompositionIsShownButOnlyTheCommitIsReportedInOnePiece)
{
    setContent("x");
    sendPreedit(view, "に");
    sendPreedit(view, "にほ");
    sendPreedit(view, "にほんご");
    EXPECT_TRUE(rec.commits.isEmpty());
    EXPECT_TRUE(view->isComposing());
    EXPECT_EQ(shownPreedit(*view), "にほんご");
    EXPECT_EQ(view->toPlainText(), "x"); // the preedit is not document text

    // Backspace inside the composition belongs to the input method.
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(rec.backspaces, 0);
    sendPreedit(view, "にほん");
    sendPreedit(view, "日本");

    sendCommit(view, "日本語");
    EXPECT_EQ(rec.commits, QStringList{"日本語"});
    EXPECT_FALSE(view->isComposing());
    EXPECT_EQ(view->toPlainText(), "x日本語");

    // The composition ended without a commit (Escape): nothing is reported.
    sendPreedit(view, "か");
    sendPreedit(view, "");
    EXPECT_EQ(rec.commits, QStringList{"日本語"});
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(rec.backspaces, 1);
}

TEST_F(InputViewTest, ACommitThatStartsTheNextCompositionKeepsItVisibleAfterARefresh)
{
    rec.refresh = true;
    sendPreedit(view, "にほんご");
    sendCommit(view, "日本語", "h");
    EXPECT_EQ(rec.commits, QStringList{"日本語"});
    EXPECT_EQ(view->toPlainText(), "日本語");
    EXPECT_TRUE(view->isComposing());
    EXPECT_EQ(shownPreedit(*view), "h");
    sendCommit(view, "は");
    EXPECT_EQ(rec.commits, (QStringList{"日本語", "は"}));
    EXPECT_EQ(view->toPlainText(), "日本語は");
}

TEST_F(InputViewTest, ANonEditableBoxStillReportsAndStaysUnchanged)
{
    setContent("abc");
    view->setReadOnly(true);
    QTest::keyClicks(view, "d");
    sendCommit(view, "え");
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(rec.commits, (QStringList{"d", "え"}));
    EXPECT_EQ(rec.backspaces, 1);
    EXPECT_EQ(view->toPlainText(), "abc");
}

TEST_F(InputViewTest, MenuShortcutsWinOverTheTextEditsOwnKeyBindings)
{
    // Ctrl+Y is "redo" and Ctrl+K "delete to end of line" for a text edit
    // on some platforms; both are shortcuts of the Practice menu.
    int history = 0, keyboard = 0;
    auto *historyAction = new QAction(window.get());
    historyAction->setShortcut(QKeySequence("Ctrl+Y"));
    QObject::connect(historyAction, &QAction::triggered, [&] { ++history; });
    auto *keyboardAction = new QAction(window.get());
    keyboardAction->setShortcut(QKeySequence("Ctrl+K"));
    QObject::connect(keyboardAction, &QAction::triggered, [&] { ++keyboard; });
    window->addActions({historyAction, keyboardAction});
    setContent("abc");
    view->moveCursor(QTextCursor::Start);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(history, 1);
    EXPECT_EQ(keyboard, 1);
    EXPECT_EQ(view->toPlainText(), "abc");
}

} // namespace

// Every change of the composition is signalled once, after the commit that
// came with it was reported; keys, keys-only mode and unchanged
// compositions signal nothing.
TEST_F(InputViewTest, CompositionChangesAreSignalledAfterTheirCommit)
{
    QStringList order; // commits and composition changes as they arrived
    QObject::connect(view, &TCInputView::textCommitted,
                     [&order](const QString &text) { order << "commit " + text; });
    QObject::connect(view, &TCInputView::compositionChanged,
                     [&order](const QString &p) { order << "composition " + p; });

    sendPreedit(view, "s");
    sendPreedit(view, "し");
    sendPreedit(view, "し"); // the same again: no change
    sendPreedit(view, "しｎ");
    sendCommit(view, "新", "b"); // committed, and the next one begun
    sendCommit(view, "部");      // committed, the composition gone
    sendPreedit(view, "か");
    sendPreedit(view, "");       // ended without a commit
    QTest::keyClicks(view, "a"); // a plain key: a commit, no composition
    EXPECT_EQ(order, (QStringList{"composition s", "composition し", "composition しｎ",
                                  "commit 新", "composition b", "commit 部", "composition ",
                                  "composition か", "composition ", "commit a"}));

    order.clear();
    view->setKeysOnly(true);
    sendPreedit(view, "か");
    EXPECT_TRUE(order.isEmpty());
}
