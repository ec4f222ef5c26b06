// TCInputView: see tc_input_view.h for the contract.
//
// Qt delivers typed text on two paths: plain key presses (QKeyEvent with
// text) and input-method events (QInputMethodEvent with a preedit and a
// commit string). Both end in commit() style handling below: the text edit
// inserts, then textCommitted carries the text once. Key bindings of the text
// edit that would edit the content otherwise are refused, and the refused
// ones also give up their shortcut override, so the application's menu
// shortcuts (Ctrl+K on X11 is the text edit's "delete to end of line")
// still reach the menus while the box has the focus.
#include "tc_input_view.h"

#include "tc_accessibility.h"
#include "tc_message.h"
#include "tc_toolkit.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>

namespace
{

// Plain Backspace (Shift and the keypad flag do not change it); word
// deletion with Ctrl or Alt is a different command.
bool is_backspace(const QKeyEvent *e)
{
    const auto mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return e->key() == Qt::Key_Backspace && mods == Qt::NoModifier;
}

// Key presses that would change the content by other means than typing:
// they change nothing and are not reported.
bool refused(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
    case Qt::Key_Backspace: // with Ctrl or Alt: word deletion, undo
        return true;
    default:
        break;
    }
    static const QKeySequence::StandardKey keys[] = {
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Delete,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator,
        QKeySequence::Undo,
        QKeySequence::Redo,
    };
    for (auto k : keys) {
        if (e->matches(k))
            return true;
    }
    return false;
}

// Text that a key press types: every code point printable (so no control
// characters, tabs or newlines). Ctrl alone or with Shift makes a command
// (Command on macOS); any other modifier types, as in Qt's own text edit,
// which inserts such text too: AltGr arrives as Ctrl+Alt on Windows, and
// Meta (Super) with a letter types the letter on X11.
bool typed_text(const QKeyEvent *e)
{
    const auto mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const QString text = e->text();
    if (text.isEmpty())
        return false;
    for (char32_t cp : text.toUcs4()) {
        if (!QChar::isPrint(cp))
            return false;
    }
    return true;
}

// Shift, Ctrl and the like pressed alone, and keys that only move or edit.
bool is_modifier_key(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F35;
    }
}

} // namespace

TCInputView::TCInputView(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(false);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setAccessibleName(TCStr(TC_MSG_A11Y_TYPING_BOX));
    setAccessibleDescription(TCStr(TC_MSG_A11Y_TYPING_HINT));
}

bool TCInputView::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        const bool handled = QTextEdit::event(e);
        if (refused(k) && !is_backspace(k))
            k->ignore();
        return handled;
    }
    return QTextEdit::event(e);
}

void TCInputView::keyPressEvent(QKeyEvent *e)
{
    if (is_backspace(e)) {
        e->accept();
        // During a composition Backspace edits the preedit, which the input
        // method owns; it is not ours to apply or report.
        if (isComposing())
            return;
        emit backspacePressed();
        restoreComposition();
        return;
    }
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && !isReadOnly()) {
        e->accept();
        const QString tab(QLatin1Char('\t'));
        emit keyTyped(tab, e->nativeScanCode(), e->modifiers() & Qt::ShiftModifier);
        emit textCommitted(tab);
        return;
    }
    if (refused(e)) {
        e->accept();
        return;
    }
    if (!typed_text(e)) {
        // Kana keys are known by their code: a key the desktop's layout
        // types nothing with (the yen and ろ keys on a US layout) still
        // counts in keys-only mode.
        const auto mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (keysOnly && e->text().isEmpty() && e->nativeScanCode() != 0 && mods == 0 &&
            !is_modifier_key(e)) {
            e->accept();
            emit keyTyped(QString(), e->nativeScanCode(), e->modifiers() & Qt::ShiftModifier);
            return;
        }
        QTextEdit::keyPressEvent(e); // moving, selecting, Copy, Select All
        return;
    }
    e->accept();
    if (inInsert) {
        QTextEdit::keyPressEvent(e);
        return;
    }
    const QString text = e->text();
    inInsert = true;
    if (!isReadOnly())
        QTextEdit::keyPressEvent(e);
    inInsert = false;
    emit keyTyped(text, e->nativeScanCode(), e->modifiers() & Qt::ShiftModifier);
    emit textCommitted(text);
    restoreComposition();
}

// QTextEdit::setReadOnly switches the input method on again, so this is
// applied after it as well (the attribute is set every time).
void TCInputView::setKeysOnly(bool on)
{
    if (on != keysOnly) {
        if (on)
            normalHints = inputMethodHints();
        setInputMethodHints(on ? normalHints | Qt::ImhLatinOnly | Qt::ImhPreferLatin |
                                     Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText
                               : normalHints);
        keysOnly = on;
    }
    setAttribute(Qt::WA_InputMethodEnabled, !on && !isReadOnly());
    if (on) {
        preedit.clear();
        preeditAttributes.clear();
    }
    // The platform's input context asks the focused widget again.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

QVariant TCInputView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled && keysOnly)
        return false;
    return QTextEdit::inputMethodQuery(query);
}

void TCInputView::inputMethodEvent(QInputMethodEvent *e)
{
    if (keysOnly && !inInsert) {
        e->accept();
        if (!e->commitString().isEmpty() || !e->preeditString().isEmpty())
            emit compositionRefused();
        return;
    }
    if (inInsert) {
        QTextEdit::inputMethodEvent(e);
        return;
    }
    const QString commit = e->commitString();
    const QString before = preedit;
    inInsert = true;
    if (!isReadOnly())
        QTextEdit::inputMethodEvent(e);
    else
        e->accept();
    inInsert = false;
    preedit = e->preeditString();
    preeditAttributes = e->attributes();
    if (!commit.isEmpty()) {
        emit textCommitted(commit);
        restoreComposition();
    }
    if (preedit != before)
        emit compositionChanged(preedit);
}

// After the controller has replaced the content, the composition that the
// input method still holds is shown again at the new cursor.
void TCInputView::restoreComposition()
{
    if (preedit.isEmpty() || isReadOnly())
        return;
    const QTextLayout *layout = textCursor().block().layout();
    if (layout && layout->preeditAreaText() == preedit)
        return;
    QInputMethodEvent again(preedit, preeditAttributes);
    inInsert = true;
    QTextEdit::inputMethodEvent(&again);
    inInsert = false;
}

// Between sessions (read-only) Tab and Shift+Tab move to the next and the
// previous control as in any field; during a session the box keeps them and
// they are typed (judged as any wrong key is).
bool TCInputView::focusNextPrevChild(bool next)
{
    return isReadOnly() ? QTextEdit::focusNextPrevChild(next) : false;
}

bool TCInputView::canInsertFromMimeData(const QMimeData *) const
{
    return false;
}

void TCInputView::insertFromMimeData(const QMimeData *)
{
    // Paste of any kind, including the X11 middle-click selection: nothing.
}

void TCInputView::dragEnterEvent(QDragEnterEvent *e)
{
    e->ignore();
}

void TCInputView::dragMoveEvent(QDragMoveEvent *e)
{
    e->ignore();
}

void TCInputView::dropEvent(QDropEvent *e)
{
    e->ignore();
}

// Only the two commands that leave the content alone.
void TCInputView::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(TCStr(TC_MSG_MENU_COPY), this, &QTextEdit::copy);
    copyAction->setEnabled(textCursor().hasSelection());
    menu.addAction(TCStr(TC_MSG_MENU_SELECT_ALL), this, &QTextEdit::selectAll);
    menu.exec(e->globalPos());
}
