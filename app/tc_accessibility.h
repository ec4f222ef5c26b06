// TCAccessibility: what a screen reader is told about the windows and their
// controls, on top of Qt's own accessibility.
//
//  - Custom views (keyboard, exercise line, charts, calendar) take a role
//    with TCSetAccessibleRole, so they are not plain "filler" panes; their
//    name and description are the widget's accessibleName and
//    accessibleDescription, kept in the current language by their owners.
//  - Top-level windows made from a plain QWidget get the role Window.
//  - Pop-up menus (QComboBox) are named by their label (their
//    accessibleName, else the text of the label whose buddy they are), not
//    by the item shown, which stays their value.
//  - A control (pop-up menu, text field, spin box, table) is labelled by
//    the label built just before it in the same parent, as every window is
//    built in the order of its controls on screen: when the window is first
//    shown (TCLabelControls) the label becomes the control's buddy, so the
//    label's mnemonic reaches it and a screen reader names it by the label.
//    A table with no label before it is named by its window's title.
//
// Mnemonics: menus (TCAddMnemonics) and the labels of controls (by
// TCLabelControls) get a mnemonic each, unique in their menu or window,
// chosen from the English text of the message the item shows, so both
// languages use the same letter: "&Category", and in Japanese the
// 「ジャンル(&C)」 form. An item that has one keeps it.
//
// TCInstallAccessibility installs the interface factory once; the
// application delegate and the tests call it after the QApplication is made.
// Main thread only.
#ifndef TC_ACCESSIBILITY_H
#define TC_ACCESSIBILITY_H

#include <QAccessible>
#include <QString>

class QWidget;

void TCInstallAccessibility();

// Labels the controls of `window` as above; a control that has a name or
// whose label already has another buddy is left alone. Done again, it
// changes nothing.
void TCLabelControls(QWidget *window);

// The role a custom view shows (stored on the widget).
void TCSetAccessibleRole(QWidget *w, QAccessible::Role role);

// Sets the name and the description of `w` (the description is left as it
// is when null).
void TCSetAccessibleText(QWidget *w, const QString &name, const QString &description = QString());

// Sets the description of `w` and tells a screen reader it changed (Qt 6.4
// has no announcement event: a description change of the widget with focus
// is what screen readers speak). An unchanged text sends nothing.
void TCAnnounceDescription(QWidget *w, const QString &description);

// The mnemonic of `text` (the upper-case character after a single '&'), or
// a null QChar.
QChar TCMnemonicOf(const QString &text);

// `text` with a mnemonic that is not in `used` (which receives it): a digit
// of a number formatted into the text ("Pacer at &60 per Minute"), else the
// first letter of a word of the English text, else any of its letters or
// digits, else of A to Z. English text gets '&' before it, other text the
// "(&K)" form (before a final "…"). A text with a mnemonic, or with no
// free letter, is returned as it is.
QString TCWithMnemonic(const QString &text, QString &used);

// Gives every item of `menu` (and of its submenus, each on its own) a
// mnemonic unique in its menu.
class QMenu;
class QMenuBar;
void TCAddMnemonics(QMenu *menu);
// The menu bar's titles, then each menu.
void TCAddMnemonics(QMenuBar *bar);

// The text of a label without its mnemonic marks ("&", "(&F)") and a final
// colon: what a control labelled by it is called.
QString TCLabelName(const QString &labelText);

#endif
