// The learner's class as the practice window sees it: where it is (kept in
// the learner's history settings class.*, the password only in libpq's
// password file "class.pgpass" of the learner's folder), the sending after
// each save, the status line and the open assignments.
#ifndef TC_CLASSROOM_H
#define TC_CLASSROOM_H

#include "tc_class_sender.h"

#include <QObject>

#include <functional>
#include <memory>

class TCClassroom : public QObject
{
    Q_OBJECT

  public:
    // Reads the class from the history (none: not joined) and starts
    // sending what is waiting. `history` gives the window's handle at each
    // use (it is opened again after a lock, so it is never kept here).
    TCClassroom(std::function<tc_history *()> history, QString historyFile, QString learnerFolder);
    ~TCClassroom() override;

    const TCClassSettings &settings() const { return place; }
    bool joined() const { return place.joined(); }
    QString passfile() const;

    // Stores a class joined through the dialog and starts sending to it;
    // false when the history cannot keep it now (sending goes on, and it is
    // written after the next saved session).
    bool join(const TCClassSettings &settings);
    // A session was saved: it is sent soon.
    void sessionSaved();

    const TCClassStatus &status() const { return last; }
    // The status line: empty when not joined.
    QString statusText() const;
    // The open assignments (not past their due date), as the server last
    // gave them.
    QList<tc_class_assignment> openAssignments(const QString &today) const;

  signals:
    void changed();

  private:
    void startSending();
    bool keep();

    std::function<tc_history *()> history;
    QString historyFile, folder;
    TCClassSettings place;
    std::unique_ptr<TCClassSender> sender;
    TCClassStatus last;
    bool unkept = false; // joined, but not yet written into the history
};

#endif
