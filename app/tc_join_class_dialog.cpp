// The "Join a Class…" dialog (tc_join_class_dialog.h).
#include "tc_join_class_dialog.h"

#include "tappora.h"
#include "tc_toolkit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

// Collects a class's connection details, runs the join on a detached thread and reports the
// outcome in the dialog's status line. join() checks the fields, stores them in `pending` and
// gives the thread its own copies; the result is queued back to the main thread, where finished()
// shows it and, on success, emits joined() with `pending`. The Join button stays disabled from the
// start of an attempt until finished() runs. A finished join leaves the dialog open.
TCJoinClassDialog::TCJoinClassDialog(QString file, const TCClassSettings &previous, QWidget *parent)
    : QDialog(parent), passfile(std::move(file))
{
    setWindowTitle(TCStr(TC_MSG_JOIN_TITLE));
    auto *explain = new QLabel(TCStr(TC_MSG_JOIN_EXPLAIN), this);
    explain->setWordWrap(true);

    host = new QLineEdit(previous.host, this);
    port = new QSpinBox(this);
    // The range must come before the value: a new spin box ends at 99 and would cut 5432 down to
    // that. Without an earlier port, PostgreSQL's usual 5432 is offered.
    port->setRange(1, 65535);
    port->setValue(previous.port > 0 ? previous.port : 5432);
    database = new QLineEdit(previous.database, this);
    number = new QSpinBox(this);
    number->setRange(0, 999999);
    password = new QLineEdit(this);
    password->setEchoMode(QLineEdit::Password);
    verify = new QCheckBox(TCStr(TC_MSG_JOIN_VERIFY), this);
    verify->setChecked(previous.verify);
    caFile = new QLineEdit(previous.caFile, this);
    browse = new QPushButton(TCStr(TC_MSG_JOIN_BROWSE), this);
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(caFile, 1);
    caRow->addWidget(browse);

    auto *form = new QFormLayout;
    const std::pair<unsigned, QWidget *> fields[] = {
        {TC_MSG_JOIN_SERVER, host},       {TC_MSG_JOIN_PORT, port},
        {TC_MSG_JOIN_DATABASE, database}, {TC_MSG_JOIN_NUMBER, number},
        {TC_MSG_JOIN_PASSWORD, password},
    };
    for (auto [title, field] : fields) {
        auto *label = new QLabel(TCStr(title), this);
        label->setBuddy(field);
        form->addRow(label, field);
    }
    form->addRow(verify);
    auto *caLabel = new QLabel(TCStr(TC_MSG_JOIN_CA_FILE), this);
    caLabel->setBuddy(caFile);
    form->addRow(caLabel, caRow);

    status = new QLabel(this);
    status->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The box's accepted signal is not connected, so pressing Join does not close the dialog and
    // the outcome can be read in `status`.
    joinButton = buttons->addButton(TCStr(TC_MSG_JOIN_BUTTON), QDialogButtonBox::AcceptRole);
    joinButton->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explain);
    layout->addLayout(form);
    layout->addWidget(status);
    layout->addWidget(buttons);
    // Resizable, kept on the screen and remembered per screen; the
    // explanation's lines at its narrowest.
    const int narrowest = int(420 * std::max(1.0, TCFontScale()));
    explain->setMinimumWidth(narrowest);
    TCUseWrappedHeightAt(explain, narrowest);
    TCSetupWindow(this, windowTitle(), QStringLiteral("join-class"));

    auto followVerify = [this] {
        caFile->setEnabled(verify->isChecked());
        browse->setEnabled(verify->isChecked());
    };
    // Needed once by hand, because toggled reports only later changes and the box got its state
    // before the connection.
    followVerify();
    connect(verify, &QCheckBox::toggled, this, followVerify);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = TCOpenCertificatePanel(this);
        // An empty result keeps the path already in the field.
        if (!chosen.isEmpty())
            caFile->setText(chosen);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(joinButton, &QPushButton::clicked, this, &TCJoinClassDialog::join);
}

void TCJoinClassDialog::fill(const QString &h, int p, const QString &db, int n, const QString &pw,
                             const QString &ca)
{
    host->setText(h);
    port->setValue(p);
    database->setText(db);
    number->setValue(n);
    password->setText(pw);
    // A certificate path alone decides the check box: with one it is ticked, without one cleared,
    // and a change reaches followVerify through toggled.
    verify->setChecked(!ca.isEmpty());
    caFile->setText(ca);
}

QString TCJoinClassDialog::message() const
{
    return status->text();
}

void TCJoinClassDialog::setMessage(const QString &text)
{
    status->setText(text);
}

void TCJoinClassDialog::join()
{
    // The trimmed, lower-case name is used for the login, the join and `pending` alike, so "
    // Class1 " becomes "class1" in all three.
    const QString db = TCTrim(database->text()).toLower();
    const QByteArray dbBytes = db.toUtf8();
    char login[64];
    // A blank server or a class and number that give no login end here, before the password is
    // cleared or a thread started.
    if (TCTrim(host->text()).isEmpty() ||
        tc_class_pupil_login(dbBytes.constData(), number->value(), login, sizeof login) != TC_OK) {
        status->setText(TCStr(TC_MSG_JOIN_INCOMPLETE));
        return;
    }
    // Kept as a member because finished() needs these values later, when the fields may already
    // have been edited.
    pending = TCClassSettings{
        TCTrim(host->text()), port->value(),          db,      QString::fromUtf8(login),
        verify->isChecked(),  TCTrim(caFile->text()), passfile};
    status->setText(TCStr(TC_MSG_JOIN_JOINING));
    joinButton->setEnabled(false);

    // The thread gets copies of everything; the password is dropped from
    // the field at once.
    struct Job {
        // These arrays own their bytes. The parameters below only point into them, so the thread's
        // copy of the job must live until tc_class_join returns.
        QByteArray host, db, login, password, ca, passfile;
        uint16_t port;
        bool verify;
    } job{pending.host.toUtf8(),
          dbBytes,
          QByteArray(login),
          password->text().toUtf8(),
          TCPathBytes(pending.caFile),
          TCPathBytes(passfile),
          static_cast<uint16_t>(pending.port),
          pending.verify};
    // Only after the job has taken its copy; a failed attempt therefore needs the password typed
    // again.
    password->clear();
    // The dialog may be destroyed while the thread still runs; the pointer then becomes null.
    QPointer<TCJoinClassDialog> self(this);
    std::thread([job, self] {
        tc_class_params p{};
        p.host = job.host.constData();
        p.port = job.port;
        p.database = job.db.constData();
        p.login = job.login.constData();
        p.password = job.password.constData();
        p.tls = job.verify ? TC_CLASS_TLS_VERIFY_FULL : TC_CLASS_TLS_PREFER;
        p.ca_file = job.ca.constData();
        p.timeout_s = 10;
        int problem = TC_CLASS_OK;
        const int st = tc_class_join(&p, job.passfile.constData(), &problem, nullptr, 0);
        // Widgets may be touched only on the main thread, so the call is queued to the application
        // object, which does not depend on the dialog's lifetime.
        QMetaObject::invokeMethod(
            qApp,
            [self, st, problem] {
                if (self)
                    self->finished(st, problem);
            },
            Qt::QueuedConnection);
    }).detach();
}

void TCJoinClassDialog::finished(int st, int problem)
{
    // Comes before the early returns, so every outcome allows another attempt.
    joinButton->setEnabled(true);
    if (st == TC_OK) {
        status->setText(TCSF(TC_MSG_JOIN_DONE, pending.database.toUtf8().constData()));
        emit joined(pending);
        return;
    }
    // A file error has its own message; any other failure is explained through `problem`.
    if (st == TC_ERR_FILE) {
        status->setText(TCStr(TC_MSG_JOIN_NO_FILE));
        return;
    }
    status->setText(TCStr(TCClassProblemMessage(problem)));
}
