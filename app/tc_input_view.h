// TCInputView: the typing box of the practice window.
//
// A QTextEdit that judges and keeps nothing itself. It turns the platform's
// text input into signals, which the practice controller connects to:
// textCommitted (a piece of text) and backspacePressed, and in keys-only
// mode compositionRefused. The
// platform's input methods (Japanese kana-kanji conversion and the like) work
// as usual: their composition (preedit) text is shown in the box but never
// reported; only the text they finally commit is, in one piece. Every other
// way of changing the content is refused: Return, Tab and Shift-Tab, forward,
// word and line deletion, paste, cut, drops and middle-click paste. Moving the
// cursor, selecting, Copy and Select All keep their usual behaviour.
//
// What the box shows is rebuilt by the controller after each signal (a
// direct connection, so before the signal returns) from the session's typed
// text, so whatever the text edit inserts itself is only momentary.
//
// Invariants:
//  1. Each committed piece of text is reported exactly once, after the text
//     edit has inserted it, as plain text.
//  2. `inInsert` is true only while one insertion is in progress; a nested
//     insertion inside it is not reported.
//  3. Backspace outside a composition is reported and never applied; inside
//     a composition it belongs to the input method and is not reported.
//  4. The signals are emitted even when the view is not editable; the
//     controller ignores them while no session runs.
//  5. In keys-only mode no composition is ever shown or kept: `preedit` is
//     empty.
//  6. compositionChanged is sent once for every input-method event that
//     changes `preedit`, after that event's commit was reported.
#ifndef TC_INPUT_VIEW_H
#define TC_INPUT_VIEW_H

#include <QInputMethodEvent>
#include <QList>
#include <QTextEdit>

class TCInputView : public QTextEdit
{
    Q_OBJECT

  public:
    explicit TCInputView(QWidget *parent = nullptr);

    // Keys-only mode (romaji practice): the platform's input method is
    // switched off for the box, so each key arrives as its plain letter and
    // is reported as committed text; anything an input method still sends is
    // neither shown nor reported as text, only refused
    // (compositionRefused). Off by default.
    void setKeysOnly(bool on);
    bool isKeysOnly() const { return keysOnly; }
    // Keys-only mode answers that no input method is enabled here.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // An input-method composition is in progress (its preedit is shown).
    bool isComposing() const { return !preedit.isEmpty(); }
    QString compositionText() const { return preedit; }

  signals:
    // A key that types was pressed: its text (empty for a key whose code
    // the desktop's layout gives no character, sent in keys-only mode
    // only), the platform's key code (the X key code on X11 and Wayland, 0
    // where none is given) and whether Shift was held. Sent before the
    // key's textCommitted.
    void keyTyped(const QString &text, quint32 keyCode, bool shift);
    // A piece of text was committed: typed keys or an input method's result.
    void textCommitted(const QString &text);
    // Backspace was pressed outside a composition; nothing was deleted.
    void backspacePressed();
    // Keys-only mode: the input method sent text (a composition or a commit)
    // although it is switched off for the box; nothing was inserted.
    void compositionRefused();
    // The input method's composition changed to `preedit` (empty when it
    // ended); sent after a commit that came with the change has been
    // reported. Never sent in keys-only mode.
    void compositionChanged(const QString &preedit);

  public slots:
    // Cut would delete the selection; for this box it does nothing (the key
    // binding is refused as well). Copy keeps the standard behaviour.
    void cut() {}

  protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

  private:
    void restoreComposition();

    bool inInsert = false;
    bool keysOnly = false;
    Qt::InputMethodHints normalHints;
    // The composition the input method last showed, re-applied after the
    // controller has rebuilt the content so it stays visible.
    QString preedit;
    QList<QInputMethodEvent::Attribute> preeditAttributes;
};

#endif
