// TCAccessibility: see tc_accessibility.h.
//
// Qt asks the factories installed last first, for each class of an object
// from the most derived one up; the views without Q_OBJECT arrive as
// "QWidget". The factory answers only for what it changes (a role stored on
// the widget, a plain top-level QWidget, a non-editable QComboBox) and
// leaves everything else to Qt's own interfaces.
#include "tc_accessibility.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

static const char *const kRoleProperty = "tcAccessibleRole";

QString TCLabelName(const QString &labelText)
{
    QString name = labelText;
    // "ファイル(&F)" and "&File" alike; "&&" is a real ampersand.
    static const QRegularExpression bracketed(QStringLiteral("\\(&[^&)]\\)"));
    name.remove(bracketed);
    name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    name.remove(QLatin1Char('&'));
    name.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name.trimmed();
}

// The text of the label whose buddy `w` is (a sibling), or empty.
static QString buddy_name(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!parent)
        return QString();
    for (const QLabel *label : parent->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == w)
            return TCLabelName(label->text());
    return QString();
}

namespace
{

// A custom view: its stored role, its widget's name and description.
class TCAccessibleView : public QAccessibleWidget
{
  public:
    TCAccessibleView(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
};

// A pop-up menu named by its label; the item shown is its value, and its
// one child the list of items (as Qt's own combo box interface has it).
class TCAccessibleComboBox : public QAccessibleWidget
{
  public:
    explicit TCAccessibleComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox)
    {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }

    QComboBox *comboBox() const { return static_cast<QComboBox *>(object()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = comboBox()->accessibleName();
            return name.isEmpty() ? buddy_name(comboBox()) : name;
        }
        case QAccessible::Value:
            return comboBox()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(comboBox()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == comboBox()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        if (actionName == showMenuAction() || actionName == pressAction()) {
            if (comboBox()->view()->isVisible())
                comboBox()->hidePopup();
            else
                comboBox()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    QWidget *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    if (className == QLatin1String("QComboBox")) {
        auto *box = static_cast<QComboBox *>(w);
        return box->isEditable() ? nullptr : new TCAccessibleComboBox(box);
    }
    if (className != QLatin1String("QWidget"))
        return nullptr;
    const QVariant role = w->property(kRoleProperty);
    if (role.isValid())
        return new TCAccessibleView(w, QAccessible::Role(role.toInt()));
    if (w->isWindow())
        return new TCAccessibleView(w, QAccessible::Window);
    return nullptr;
}

bool is_labelled_control(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

// Labels a window's controls when it is first shown (TCLabelControls).
class TCLabelPass : public QObject
{
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow())
                TCLabelControls(w);
        }
        return false;
    }
};

} // namespace

void TCLabelControls(QWidget *window)
{
    QList<QWidget *> parents = window->findChildren<QWidget *>();
    parents.prepend(window);
    for (QWidget *parent : parents) {
        const QWidget *previous = nullptr;
        for (QObject *child : parent->children()) {
            if (!child->isWidgetType())
                continue;
            auto *w = static_cast<QWidget *>(child);
            if (w->isWindow())
                continue;
            const auto *label = qobject_cast<const QLabel *>(previous);
            previous = w;
            if (!is_labelled_control(w) || !w->accessibleName().isEmpty())
                continue;
            const bool isView = qobject_cast<QAbstractItemView *>(w) != nullptr;
            if (label && !label->text().isEmpty() && (!label->buddy() || label->buddy() == w)) {
                const_cast<QLabel *>(label)->setBuddy(w);
                // Qt's table interface reads no buddy.
                if (isView)
                    w->setAccessibleName(TCLabelName(label->text()));
            } else if (isView) {
                w->setAccessibleName(window->windowTitle());
            }
        }
    }
}

void TCInstallAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
    qApp->installEventFilter(new TCLabelPass(qApp));
}

void TCSetAccessibleRole(QWidget *w, QAccessible::Role role)
{
    w->setProperty(kRoleProperty, int(role));
}

void TCSetAccessibleText(QWidget *w, const QString &name, const QString &description)
{
    w->setAccessibleName(name);
    if (!description.isNull())
        w->setAccessibleDescription(description);
}

void TCAnnounceDescription(QWidget *w, const QString &description)
{
    if (w->accessibleDescription() == description)
        return;
    w->setAccessibleDescription(description);
    QAccessibleEvent event(w, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}
