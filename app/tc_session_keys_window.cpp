// TCSessionKeysWindow: the keys of a stored input-method session
// (tc_session_keys_window.h).
#include "tc_session_keys_window.h"

#include "tc_heat_map.h"
#include "tc_keyboard_view.h"
#include "tc_text_typing.h"
#include "tc_toolkit.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <new>
#include <vector>

// Shows one stored session's keys either as a heat map on the keyboard or as a sentence saying why
// there is no map. The constructor builds both widgets in one layout, and show() refills them on
// each call, so the window can be reused for another session. show() reads the keys from the
// history, turns them into per-key counts, then into heat levels for the keyboard. A failure on
// the way ends up as text in `why`, which decides at the end which of the two widgets is visible.
TCSessionKeysWindow::TCSessionKeysWindow() : win(std::make_unique<QWidget>())
{
    auto *rows = new QVBoxLayout(win.get());
    keyboard = new TCKeyboardView(win.get());
    keyboard->setMinimumSize(int(560 * std::max(1.0, TCFontScale())),
                             int(210 * std::max(1.0, TCFontScale())));
    keyboard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    note = TCMakeLabel(win.get(), QString(), TCSystemFont(13), true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setMinimumWidth(int(420 * std::max(1.0, TCFontScale())));
    TCUseWrappedHeightAt(note, note->minimumWidth());
    rows->addWidget(keyboard, 1);
    rows->addWidget(note);
    TCSetupWindow(win.get(), TCSF(TC_MSG_SESSION_KEYS_TITLE, ""), QStringLiteral("session_keys"));
}

// Defined here because the header only forward-declares QWidget, and the unique_ptr needs the
// complete type to delete it.
TCSessionKeysWindow::~TCSessionKeysWindow() = default;

void TCSessionKeysWindow::show(tc_history *history, int64_t id, const tc_keyboard *kb,
                               const QString &started)
{
    win->setWindowTitle(TCSF(TC_MSG_SESSION_KEYS_TITLE, started.toUtf8().constData()));
    keyboard->setKeyboard(kb);
    // Keys stored with the compositions; else why there are none.
    QString why;
    tc_composed_keys keys{};
    int st = tc_history_composed_keys(history, id, &keys);
    uint64_t compositions = 0;
    // This second query only picks between the two messages for missing keys; if it fails, its
    // status replaces `st` and is reported instead.
    if (st == TC_OK && !keys.known)
        st = tc_history_session_compositions(history, id, &compositions);
    if (st != TC_OK)
        why = QString::fromUtf8(tc_status_message(st));
    else if (!keys.known)
        why = TCStr(compositions > 0 ? TC_MSG_SESSION_KEYS_NOT_STORED
                                     : TC_MSG_SESSION_KEYS_NO_COMPOSITIONS);
    else if (kb) {
        try {
            // One counter per key of the layout, so this needs a non-null `kb`; without one the
            // branch is skipped and `why` stays empty.
            std::vector<uint32_t> tries(size_t(kb->count), 0), errors(size_t(kb->count), 0);
            TCCountComposedKeys(kb, keys.typed, size_t(keys.typed_count), keys.taken_back,
                                size_t(keys.taken_back_count), tries, errors);
            TCKeyHeat heat;
            const bool anyError = TCHeatOfSessionKeys(tries, errors, &heat);
            keyboard->showLevels(heat.levels.data(), heat.texts, false);
            keyboard->setCaption(TCStr(anyError ? TC_MSG_CAPTION_STORED_TAKEN_BACK
                                                : TC_MSG_CAPTION_STORED_NONE_BACK));
        } catch (const std::bad_alloc &) {
            // Caught here so that control still reaches the release of `keys` below.
            why = QString::fromUtf8(tc_status_message(TC_ERR_MEMORY));
        }
    }
    tc_composed_keys_free(&keys);
    keyboard->setVisible(why.isEmpty());
    note->setText(why);
    note->setVisible(!why.isEmpty());
    // Centred only when it was hidden, so a window already open stays where the learner put it.
    if (!win->isVisible())
        TCCentreWindow(win.get());
    TCShowAndActivate(win.get());
}
