// The assignment editor (tc_assignment_dialog.h).
#include "tc_assignment_dialog.h"

#include "tc_accessibility.h"
#include "tc_toolkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{

// The stored modes a teacher can assign, with their names.
struct Mode {
    // Kept as the item's data, so it is both what the constructor searches for and what
    // assignment() writes to `practice`.
    const char *stored;
    unsigned name;
};
// In pop-up order. The first entry is also the fallback for a stored mode that is not in the
// table.
const Mode kModes[] = {
    {"free", TC_MSG_MODE_FREE},
    {TC_PRACTICE_TIMED, TC_MSG_MODE_ONE_MINUTE},
    {"weak", TC_MSG_MODE_WEAK},
};

// The buddy gives `field` the focus when the label's mnemonic is pressed; `parent` owns the label.
QLabel *buddyLabel(unsigned title, QWidget *field, QWidget *parent)
{
    auto *label = new QLabel(TCStr(title), parent);
    label->setBuddy(field);
    return label;
}

} // namespace

TCAssignmentDialog::TCAssignmentDialog(const TCGenreLists &lists, const tc_class_assignment &a,
                                       QWidget *parent)
    : QDialog(parent), categories(lists), start(a)
{
    setWindowTitle(TCLabelName(TCStr(TC_MSG_TEACHER_NEW_ASSIGNMENT)));
    category = new QComboBox(this);
    // Rows follow the order of the lists with nothing put before them, because assignment() uses
    // the row number as an index into `categories`. Sorting the box or adding a heading row would
    // pair the wrong names and ids.
    for (qsizetype i = 0; i < categories.count(); i++)
        category->addItem(categories.names[i], categories.setIds[i]);
    // An id that is not in the lists gives -1, and the box stays on its first row, which Qt
    // selects when the first item is added.
    const int found = category->findData(QString::fromUtf8(a.set_id));
    if (found >= 0)
        category->setCurrentIndex(found);
    mode = new QComboBox(this);
    for (const Mode &m : kModes)
        mode->addItem(TCStr(m.name), QString::fromLatin1(m.stored));
    // findData() returns -1 for an unknown mode; std::max turns that into row 0, so the box is
    // never left without a choice. The error mode below is handled likewise.
    mode->setCurrentIndex(std::max(0, mode->findData(QString::fromUtf8(a.practice))));
    judge = new QComboBox(this);
    judge->addItem(TCStr(TC_MSG_ERROR_MODE_STRICT), QStringLiteral(TC_JUDGE_STRICT_NAME));
    judge->addItem(TCStr(TC_MSG_ERROR_MODE_FREE), QStringLiteral(TC_JUDGE_FREE_NAME));
    judge->setCurrentIndex(std::max(0, judge->findData(QString::fromUtf8(a.judge))));
    limit = new QSpinBox(this);
    limit->setRange(0, 3600);
    // Whole seconds: 90500 ms shows as 90 and is given back as 90000.
    limit->setValue(int(a.time_limit_ms / 1000));

    hasCpm = new QCheckBox(this);
    hasCpm->setChecked(a.has_cpm != 0);
    cpm = new QDoubleSpinBox(this);
    // The range comes before the value because setValue() clamps to the range in force: with Qt's
    // default maximum of 99.99, a goal of 120 would be cut down.
    cpm->setRange(1, 2000);
    cpm->setDecimals(0);
    // 60 is a proposal for a goal that is off; assignment() returns 0 unless the switch is on.
    cpm->setValue(a.has_cpm ? a.goal_cpm : 60);
    hasAccuracy = new QCheckBox(this);
    hasAccuracy->setChecked(a.has_accuracy != 0);
    accuracy = new QDoubleSpinBox(this);
    accuracy->setRange(1, 100);
    accuracy->setDecimals(0);
    accuracy->setValue(a.has_accuracy ? a.goal_accuracy : 95);
    hasDue = new QCheckBox(this);
    due = new QDateEdit(this);
    due->setCalendarPopup(true);
    // Empty or unreadable text gives an invalid date, which means no due date: the switch is then
    // off and the field proposes a week from today.
    const QDate stored = QDate::fromString(QString::fromLatin1(a.due), Qt::ISODate);
    hasDue->setChecked(stored.isValid());
    due->setDate(stored.isValid() ? stored : QDate::currentDate().addDays(7));

    // The switch is the label's buddy; the field beside it is called by the
    // same label.
    auto withSwitch = [this](QCheckBox *on, QWidget *field, unsigned title) {
        field->setAccessibleName(TCLabelName(TCStr(title)));
        auto *row = new QHBoxLayout;
        row->addWidget(on);
        row->addWidget(field, 1);
        // Set by hand because toggled() reports changes alone, and the boxes were checked before
        // this connection existed.
        field->setEnabled(on->isChecked());
        connect(on, &QCheckBox::toggled, field, &QWidget::setEnabled);
        return row;
    };
    auto *form = new QFormLayout;
    form->addRow(buddyLabel(TC_MSG_ASSIGN_CATEGORY, category, this), category);
    form->addRow(buddyLabel(TC_MSG_ASSIGN_MODE, mode, this), mode);
    form->addRow(buddyLabel(TC_MSG_ASSIGN_JUDGE, judge, this), judge);
    form->addRow(buddyLabel(TC_MSG_ASSIGN_LIMIT, limit, this), limit);
    form->addRow(buddyLabel(TC_MSG_ASSIGN_GOAL_CPM, hasCpm, this),
                 withSwitch(hasCpm, cpm, TC_MSG_ASSIGN_GOAL_CPM));
    form->addRow(buddyLabel(TC_MSG_ASSIGN_GOAL_ACCURACY, hasAccuracy, this),
                 withSwitch(hasAccuracy, accuracy, TC_MSG_ASSIGN_GOAL_ACCURACY));
    form->addRow(buddyLabel(TC_MSG_ASSIGN_DUE, hasDue, this),
                 withSwitch(hasDue, due, TC_MSG_ASSIGN_DUE));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Without a category there is nothing to assign, so OK stays disabled. The category box must
    // be filled before this test.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(category->count() > 0);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Resizable, kept on the screen and remembered per screen.
    TCSetupWindow(this, windowTitle(), QStringLiteral("assignment"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Begins with a copy of `start`, so whatever the fields do not edit comes back unchanged.
tc_class_assignment TCAssignmentDialog::assignment() const
{
    tc_class_assignment a = start;
    // -1 when the category list is empty; the id and genre are then cleared instead of indexing
    // the lists.
    const int i = category->currentIndex();
    const QByteArray setId = i >= 0 ? categories.setIds[i].toUtf8() : QByteArray();
    const QByteArray genre = i >= 0 ? categories.names[i].toUtf8() : QByteArray();
    const QByteArray practice = mode->currentData().toString().toUtf8();
    const QByteArray judgeName = judge->currentData().toString().toUtf8();
    // qstrncpy() cuts at the array's size and always ends the text with a zero byte.
    qstrncpy(a.set_id, setId.constData(), sizeof a.set_id);
    qstrncpy(a.genre, genre.constData(), sizeof a.genre);
    qstrncpy(a.practice, practice.constData(), sizeof a.practice);
    qstrncpy(a.judge, judgeName.constData(), sizeof a.judge);
    // At most 3600 * 1000 = 3600000, well within 32 bits.
    a.time_limit_ms = uint32_t(limit->value()) * 1000;
    a.has_cpm = hasCpm->isChecked();
    a.goal_cpm = a.has_cpm ? cpm->value() : 0;
    a.has_accuracy = hasAccuracy->isChecked();
    a.goal_accuracy = a.has_accuracy ? accuracy->value() : 0;
    // The same ISO form the constructor parses, such as 2024-05-01. When the switch is off the
    // empty text overwrites the date copied from `start`.
    const QByteArray dueText =
        hasDue->isChecked() ? due->date().toString(Qt::ISODate).toLatin1() : QByteArray();
    qstrncpy(a.due, dueText.constData(), sizeof a.due);
    return a;
}
