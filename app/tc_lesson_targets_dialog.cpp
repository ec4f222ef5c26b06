// The "Lesson Targets…" dialog (tc_lesson_targets_dialog.h).
#include "tc_lesson_targets_dialog.h"

#include "tc_toolkit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// The whole field as a number (full-width digits too), NaN when it is not one.
double number_of(const QLineEdit *field)
{
    bool ok = false;
    // Compatibility normalization turns full-width characters into plain ones, so "９５．５" reads as
    // 95.5. The C locale keeps the point as decimal sign whatever language the system uses.
    const double v =
        QLocale::c().toDouble(TCTrim(field->text().normalized(QString::NormalizationForm_KC)), &ok);
    // Comparisons with NaN are false, so the range test in save() and the "greater than zero" test
    // in showSpeedPerKey() turn such a field away without a separate check.
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

TCLessonTargetsDialog::TCLessonTargetsDialog(const tc_course_targets &now, Store storeTargets,
                                             QWidget *parent)
    : QDialog(parent), store(std::move(storeTargets))
{
    setWindowTitle(TCStr(TC_MSG_TARGETS_TITLE));
    auto *explain = new QLabel(TCStr(TC_MSG_TARGETS_EXPLAIN), this);
    explain->setWordWrap(true);
    cpm = new QLineEdit(this);
    accuracy = new QLineEdit(this);
    step = new QLineEdit(this);
    length = new QLineEdit(this);
    perKey = new QLabel(this);
    TCSetTextColor(perKey, TCSecondaryTextColor(perKey));

    auto *form = new QFormLayout;
    const std::pair<unsigned, QLineEdit *> fields[] = {
        {TC_MSG_TARGETS_SPEED, cpm},
        {TC_MSG_TARGETS_ACCURACY, accuracy},
        {TC_MSG_TARGETS_STEP, step},
        {TC_MSG_TARGETS_LENGTH, length},
    };
    for (auto [title, edit] : fields) {
        auto *label = new QLabel(TCStr(title), this);
        // The buddy link lets a shortcut in the label's text move the focus to its field.
        label->setBuddy(edit);
        form->addRow(label, edit);
        // The time per key belongs to the speed, so its row goes directly below that field and has
        // no title.
        if (edit == cpm)
            form->addRow(QString(), perKey);
    }

    status = new QLabel(this);
    status->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton *defaults =
        buttons->addButton(TCStr(TC_MSG_TARGETS_DEFAULTS), QDialogButtonBox::ResetRole);
    QPushButton *saveButton =
        buttons->addButton(TCStr(TC_MSG_TARGETS_SAVE), QDialogButtonBox::AcceptRole);
    saveButton->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explain);
    layout->addLayout(form);
    layout->addWidget(status);
    layout->addWidget(buttons);
    // Resizable, kept on the screen and remembered per screen; the
    // explanation's lines at its narrowest.
    const int narrowest = int(460 * std::max(1.0, TCFontScale()));
    explain->setMinimumWidth(narrowest);
    TCUseWrappedHeightAt(explain, narrowest);
    TCSetupWindow(this, windowTitle(), QStringLiteral("lesson-targets"));

    // The fields are filled before textChanged is connected, so the time per key needs the
    // explicit call at the end of the constructor.
    showTargets(now);
    connect(cpm, &QLineEdit::textChanged, this, &TCLessonTargetsDialog::showSpeedPerKey);
    // Only the fields change here; the default targets are stored when the learner saves them.
    connect(defaults, &QPushButton::clicked, this,
            [this] { showTargets(tc_course_default_targets()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The button runs save() rather than accept(), so the dialog stays open when a field is
    // refused or storing fails.
    connect(saveButton, &QPushButton::clicked, this, &TCLessonTargetsDialog::save);
    showSpeedPerKey();
}

void TCLessonTargetsDialog::showTargets(const tc_course_targets &t)
{
    // "%g" drops needless zeros: 120.0 is shown as "120" and 95.5 as "95.5".
    cpm->setText(TCFormat("%g", t.cpm));
    accuracy->setText(TCFormat("%g", t.accuracy));
    step->setText(TCFormat("%g", t.step_cpm));
    length->setText(QString::number(t.lesson_chars));
    // A message about the earlier values would no longer fit the new ones.
    status->clear();
}

void TCLessonTargetsDialog::showSpeedPerKey()
{
    const double v = number_of(cpm);
    // A minute has 60000 ms, so 200 a minute is shown as 300 ms. A field that is empty, not a
    // number, zero or negative leaves the line blank.
    perKey->setText(v > 0 ? TCSF(TC_MSG_TARGETS_SPEED_MS, int(std::lround(60000.0 / v)))
                          : QString());
}

void TCLessonTargetsDialog::fill(const QString &c, const QString &a, const QString &s,
                                 const QString &l)
{
    // Setting the text emits textChanged as typing does, so the time per key follows.
    cpm->setText(c);
    accuracy->setText(a);
    step->setText(s);
    length->setText(l);
}

QString TCLessonTargetsDialog::message() const
{
    return status->text();
}

QLineEdit *TCLessonTargetsDialog::field(int which) const
{
    // save() uses the result without a null test, so a new code for a bad field needs a case here
    // as well as a row in its table of ranges.
    switch (which) {
    case TC_COURSE_TARGET_BAD_CPM:
        return cpm;
    case TC_COURSE_TARGET_BAD_ACCURACY:
        return accuracy;
    case TC_COURSE_TARGET_BAD_STEP:
        return step;
    case TC_COURSE_TARGET_BAD_LENGTH:
        return length;
    default:
        return nullptr;
    }
}

bool TCLessonTargetsDialog::save()
{
    const double chars = number_of(length);
    // a length that is not a whole number in range is out of range
    const bool whole = chars >= TC_COURSE_TARGET_LENGTH_MIN &&
                       chars <= TC_COURSE_TARGET_LENGTH_MAX && chars == std::floor(chars);
    // The length is converted only when it is whole and in range; anything else, such as 150.5 or
    // NaN, is handed to the check as 0.
    const tc_course_targets t{number_of(cpm), number_of(accuracy), number_of(step),
                              whole ? uint32_t(chars) : 0};
    const int bad = tc_course_targets_check(&t);
    if (bad != TC_COURSE_TARGETS_OK) {
        // The rows must stay in the order of the TC_COURSE_TARGET_BAD_ codes, because the code
        // minus the first one is the index.
        const struct {
            unsigned message;
            int low, high;
        } ranges[] = {
            {TC_MSG_TARGETS_SPEED_INVALID, TC_COURSE_TARGET_CPM_MIN, TC_COURSE_TARGET_CPM_MAX},
            {TC_MSG_TARGETS_ACCURACY_INVALID, TC_COURSE_TARGET_ACCURACY_MIN,
             TC_COURSE_TARGET_ACCURACY_MAX},
            {TC_MSG_TARGETS_STEP_INVALID, TC_COURSE_TARGET_STEP_MIN, TC_COURSE_TARGET_STEP_MAX},
            {TC_MSG_TARGETS_LENGTH_INVALID, TC_COURSE_TARGET_LENGTH_MIN,
             TC_COURSE_TARGET_LENGTH_MAX},
        };
        const auto &r = ranges[bad - TC_COURSE_TARGET_BAD_CPM];
        status->setText(TCSF(r.message, r.low, r.high));
        TCSetTextColor(status, TCFailureLineColor());
        // With the text selected, the learner's next typing replaces the refused value.
        field(bad)->setFocus();
        field(bad)->selectAll();
        return false;
    }
    // A dialog opened without a store function reports a failed save instead of calling an empty
    // std::function, which would throw.
    const int st = store ? store(t) : TC_ERR_ARGUMENT;
    if (st != TC_OK) {
        status->setText(TCSF(TC_MSG_TARGETS_SAVE_FAILED, tc_status_message(st)));
        TCSetTextColor(status, TCFailureLineColor());
        return false;
    }
    // Emitted only after the targets are stored, and before the dialog closes.
    emit saved();
    accept();
    return true;
}
