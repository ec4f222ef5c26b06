// Sends the learner's sessions to their class in the background.
//
// After each local save the practice window asks for a send; a worker
// thread of its own opens its own connection to the history file and to the
// class server (tc_class), sends what is waiting and reports how things
// stand. Typing, the result line and quitting never wait for it: quitting
// interrupts a send in progress and waits at most 50 ms (a session the
// server did not acknowledge is simply sent again at the next start).
#ifndef TC_CLASS_SENDER_H
#define TC_CLASS_SENDER_H

#include "tappora.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// Where the learner's class is: kept in the learner's history settings
// (class.*), the password in libpq's password file in the learner's folder.
struct TCClassSettings {
    QString host;
    int port = 5432;
    QString database;
    QString login;
    bool verify = false;
    QString caFile;
    QString passfile;

    bool joined() const { return !host.isEmpty() && !database.isEmpty() && !login.isEmpty(); }
    // The teacher's login ("<class>_teacher") sends nothing.
    bool teacher() const { return login.endsWith(QStringLiteral("_teacher")); }
};

// How the sending stands, as the status item shows it.
struct TCClassStatus {
    bool sending = false;
    long long waiting = 0; // sessions not yet acknowledged
    int problem = 0;       // tc_class_problem of the last try, or TC_CLASS_OK
    bool historyFailed = false;
    bool reached = false;                   // the server answered in the last round
    QList<tc_class_assignment> assignments; // as the server gave them then
};

// The status item's text, and the words for a tc_class_problem (anything
// else, and TC_CLASS_OK, reads as "server not reachable").
QString TCClassStatusText(const TCClassStatus &status);
unsigned TCClassProblemMessage(int problem);

class TCClassSender : public QObject
{
    Q_OBJECT

  public:
    TCClassSender(QString historyPath, TCClassSettings settings, QObject *parent = nullptr);
    ~TCClassSender() override;

    // Sends what is waiting, now (or when the send in progress ends).
    void sendSoon();

  signals:
    // In the thread the sender lives in.
    void statusChanged(const TCClassStatus &status);

  private:
    struct Worker;
    std::shared_ptr<Worker> worker;
};

#endif
