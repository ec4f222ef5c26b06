// "Join a Class…": the server, class, pupil number and one-time password a
// teacher handed out. Joining (tc_class_join) runs on a thread of its own
// while the dialog says so; on success the password lives only in libpq's
// password file in the learner's folder and the dialog hands the class's
// place (never the password) to whoever stores it.
#ifndef TC_JOIN_CLASS_DIALOG_H
#define TC_JOIN_CLASS_DIALOG_H

#include "tc_class_sender.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TCJoinClassDialog : public QDialog
{
    Q_OBJECT

  public:
    // `passfile`: where the learner's password file is (or will be).
    TCJoinClassDialog(QString passfile, const TCClassSettings &previous, QWidget *parent = nullptr);

    // Fills the fields, as a learner would type them (tests).
    void fill(const QString &host, int port, const QString &database, int number,
              const QString &password, const QString &caFile = {});
    // Starts joining, as the Join button does.
    void join();
    QString message() const;
    void setMessage(const QString &text);

  signals:
    void joined(const TCClassSettings &settings);

  private:
    void finished(int status, int problem);

    QString passfile;
    QLineEdit *host, *database, *password, *caFile;
    QSpinBox *port, *number;
    QCheckBox *verify;
    QPushButton *browse, *joinButton;
    QLabel *status;
    TCClassSettings pending;
};

#endif
