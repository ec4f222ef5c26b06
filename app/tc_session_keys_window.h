// TCSessionKeysWindow: the keys a stored session typed through the input
// method took before conversion, read back from the history
// (tc_history_composed_keys) and drawn on the learner's keyboard as the
// practice window draws them after a session: blue where a key was kept,
// red with its count where Backspace took it back. A session saved without
// its keys (by an earlier version), or with no composition, says so in
// place of the map. The history window opens it for the selected session.
//
// Invariant: the window and its controls are built once, in the
// constructor, and live until the object goes; closing only hides it.
#ifndef TC_SESSION_KEYS_WINDOW_H
#define TC_SESSION_KEYS_WINDOW_H

#include "tappora.h"

#include <QString>

#include <memory>

class QLabel;
class QWidget;
class TCKeyboardView;

class TCSessionKeysWindow
{
  public:
    TCSessionKeysWindow();
    ~TCSessionKeysWindow();

    // Shows session `id` of `history` on layout `kb`, titled with its start
    // `started` as the history window shows it, and brings the window to
    // the front. A session it cannot read says why (the status) in place
    // of the map.
    void show(tc_history *history, int64_t id, const tc_keyboard *kb, const QString &started);

    QWidget *window() const { return win.get(); }
    TCKeyboardView *keyboardView() const { return keyboard; }
    // The line shown in place of the map (hidden with a map).
    QLabel *noteLabel() const { return note; }

  private:
    std::unique_ptr<QWidget> win;
    TCKeyboardView *keyboard = nullptr; // owned by the window
    QLabel *note = nullptr;             // owned by the window
};

#endif
