// TCAccessibility: see tc_accessibility.h.
//
// Qt asks the factories installed last first, for each class of an object
// from the most derived one up; the views without Q_OBJECT arrive as
// "QWidget". The factory answers only for what it changes (a role stored on
// the widget, a plain top-level QWidget, a non-editable QComboBox) and
// leaves everything else to Qt's own interfaces.
#include "tc_accessibility.h"

#include "tappora.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

#include <utility>
#include <vector>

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

QChar TCMnemonicOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); i++) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            i++;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return QChar();
}

// A printf conversion of a message format ("%s", "%.1f", "%zu", "%%").
static const QRegularExpression &format_conversion()
{
    static const QRegularExpression conversion(QStringLiteral("%[-+ #0-9.]*(?:ll|l|z)?[sdufgxc%]"));
    return conversion;
}

// A message format as a pattern that matches what it formats, each
// conversion a capture.
static QRegularExpression format_pattern(const QString &format)
{
    const QRegularExpression &conversion = format_conversion();
    QString pattern;
    qsizetype at = 0;
    for (auto m = conversion.globalMatch(format); m.hasNext();) {
        const QRegularExpressionMatch one = m.next();
        pattern += QRegularExpression::escape(format.mid(at, one.capturedStart() - at));
        pattern += QStringLiteral("(.*)");
        at = one.capturedEnd();
    }
    pattern += QRegularExpression::escape(format.mid(at));
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'));
}

// The English text of the message row `text` shows in the display language
// (its format without the conversions when it was formatted), or `text`;
// `filledIn` receives what was put in for the conversions.
static QString english_of(const QString &text, QString *filledIn)
{
    const int lang = tc_lang_get();
    for (unsigned id = 0; id < TC_MESSAGE_COUNT; id++)
        if (text == QString::fromUtf8(tc_str_in(lang, id)))
            return QString::fromUtf8(tc_str_in(TC_LANG_EN, id));
    // Of the formats that match, the one with the most text of its own.
    const QRegularExpression &conversion = format_conversion();
    unsigned best = TC_MESSAGE_COUNT;
    qsizetype bestLength = 0;
    // The formats' patterns, made once per language.
    static std::vector<std::pair<unsigned, QRegularExpression>> patterns[2];
    std::vector<std::pair<unsigned, QRegularExpression>> &formats = patterns[lang == TC_LANG_EN];
    if (formats.empty()) {
        for (unsigned id = 0; id < TC_MESSAGE_COUNT; id++) {
            const QString format = QString::fromUtf8(tc_str_in(lang, id));
            if (format.contains(QLatin1Char('%')))
                formats.emplace_back(id, format_pattern(format));
        }
    }
    for (const auto &[id, pattern] : formats) {
        const QString format = QString::fromUtf8(tc_str_in(lang, id));
        const qsizetype own = QString(format).remove(conversion).size();
        const QRegularExpressionMatch match = pattern.match(text);
        if (own > bestLength && match.hasMatch()) {
            best = id;
            bestLength = own;
            filledIn->clear();
            for (int i = 1; i <= match.lastCapturedIndex(); i++)
                *filledIn += match.captured(i) + QLatin1Char(' ');
        }
    }
    if (best < TC_MESSAGE_COUNT)
        return QString::fromUtf8(tc_str_in(TC_LANG_EN, best)).remove(conversion);
    return text;
}

static bool ascii_alnum(QChar c)
{
    return c.unicode() < 128 && c.isLetterOrNumber();
}

QString TCWithMnemonic(const QString &text, QString &used)
{
    const QChar own = TCMnemonicOf(text);
    if (!own.isNull() || text.isEmpty()) {
        if (!own.isNull())
            used += own;
        return text;
    }
    QString filledIn;
    const QString english = english_of(text, &filledIn);
    QString candidates;
    // A number put into the text first ("Pacer at &60 per Minute"): the
    // items of a list of numbers are told apart by them.
    for (QChar c : filledIn)
        if (c >= u'0' && c <= u'9')
            candidates += c;
    for (qsizetype i = 0; i < english.size(); i++) // word starts first
        if (ascii_alnum(english[i]) && (i == 0 || !english[i - 1].isLetterOrNumber()))
            candidates += english[i].toUpper();
    for (QChar c : english)
        if (ascii_alnum(c))
            candidates += c.toUpper();
    candidates += QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QChar key;
    for (QChar c : candidates)
        if (!used.contains(c)) {
            key = c;
            break;
        }
    if (key.isNull())
        return text;
    used += key;
    QString plain = text;
    plain.replace(QStringLiteral("&"), QStringLiteral("&&"));
    // In text without kana or kanji (English), before the letter: at a word
    // start when there is one.
    bool latin = true;
    for (QChar c : text)
        latin = latin && c.unicode() < 0x3000;
    if (latin) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < plain.size() && at < 0; i++)
            if (plain[i].toUpper() == key && (i == 0 || !plain[i - 1].isLetterOrNumber()))
                at = i;
        for (qsizetype i = 0; i < plain.size() && at < 0; i++)
            if (plain[i].toUpper() == key)
                at = i;
        if (at >= 0)
            return plain.insert(at, QLatin1Char('&'));
    }
    const QString mark = QStringLiteral("(&") + key + QLatin1Char(')');
    for (const QString &end : {QStringLiteral("…"), QStringLiteral("...")})
        if (plain.endsWith(end))
            return plain.insert(plain.size() - end.size(), mark);
    return plain + mark;
}

void TCAddMnemonics(QMenu *menu)
{
    QString used;
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions) // the ones there first
        if (!TCMnemonicOf(a->text()).isNull())
            used += TCMnemonicOf(a->text());
    for (QAction *a : actions) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        a->setText(TCWithMnemonic(a->text(), used));
        if (a->menu())
            TCAddMnemonics(a->menu());
    }
}

void TCAddMnemonics(QMenuBar *bar)
{
    QString used;
    for (QAction *a : bar->actions())
        if (!TCMnemonicOf(a->text()).isNull())
            used += TCMnemonicOf(a->text());
    for (QAction *a : bar->actions()) {
        a->setText(TCWithMnemonic(a->text(), used));
        if (a->menu())
            TCAddMnemonics(a->menu());
    }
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
    // The mnemonics the window has: its menu bar's, its buttons' and its
    // labels'.
    QString used;
    for (const QMenuBar *bar : window->findChildren<QMenuBar *>())
        for (const QAction *a : bar->actions())
            used += TCMnemonicOf(a->text());
    for (const QPushButton *b : window->findChildren<QPushButton *>())
        used += TCMnemonicOf(b->text());
    for (const QLabel *l : window->findChildren<QLabel *>())
        used += TCMnemonicOf(l->text());
    used.remove(QChar());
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
                auto *l = const_cast<QLabel *>(label);
                // Plain text labels only: rich text shows no mnemonic.
                if (l->textFormat() != Qt::RichText)
                    l->setText(TCWithMnemonic(l->text(), used));
                l->setBuddy(w);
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
