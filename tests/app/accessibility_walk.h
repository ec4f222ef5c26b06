// The offscreen accessibility walk shared by the window tests: every
// visible element of a window in Qt's accessibility tree, and those a
// learner reaches or reads that have no name.
#ifndef ACCESSIBILITY_WALK_H
#define ACCESSIBILITY_WALK_H

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

#include <functional>

// Roles a learner reaches or reads: each needs a name.
inline bool TCNeedsAccessibleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Graphic:
    case QAccessible::Chart:
    case QAccessible::PageTab:
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

// Every visible element under `iface`, depth first, with its path.
inline void
TCWalkAccessibles(QAccessibleInterface *iface, const QString &path,
                  const std::function<void(QAccessibleInterface *, const QString &)> &visit,
                  int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 40)
        return;
    if (iface->state().invisible)
        return;
    const QString here = path + QLatin1Char('/') + QString::number(int(iface->role()), 16) +
                         QLatin1Char(':') + iface->text(QAccessible::Name).left(30);
    visit(iface, here);
    for (int i = 0; i < iface->childCount(); i++)
        TCWalkAccessibles(iface->child(i), here, visit, depth + 1);
}

// The elements of `window` that need a name and have none.
inline QStringList TCUnnamedAccessibles(QWidget *window)
{
    QStringList out;
    TCWalkAccessibles(QAccessible::queryAccessibleInterface(window), QString(),
                      [&](QAccessibleInterface *iface, const QString &path) {
                          if (TCNeedsAccessibleName(iface->role()) &&
                              iface->text(QAccessible::Name).trimmed().isEmpty())
                              out << path;
                      });
    return out;
}

#endif
