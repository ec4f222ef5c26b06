// TCSingleInstance: one running program per history file.
//
// Part of the toolkit layer (it talks to the platform: a lock file and a
// local socket in the user's runtime folder, both named after the history
// file). The first program to start on a history holds the lock and listens;
// a later one on the same history asks it to bring its window to the front
// and then ends instead of opening the history a second time. Programs on
// other history files (another data folder) run side by side.
//
// The lock, not the socket, decides who is first: two programs started at
// once cannot both win, and a lock left by a program that died (its process
// is gone) is taken over.
#ifndef TC_SINGLE_INSTANCE_H
#define TC_SINGLE_INSTANCE_H

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

class TCSingleInstance : public QObject
{
    Q_OBJECT

  public:
    // Claims `historyFile` for this program (an empty name claims nothing:
    // isFirst() holds).
    explicit TCSingleInstance(const QString &historyFile, QObject *parent = nullptr);
    ~TCSingleInstance() override;

    // This program holds the history: it goes on to open it.
    bool isFirst() const { return first; }

    // Another program holds the history: asks it to show its window, waiting
    // at most `waitMs` for it to answer (it may still be starting). False
    // when it did not answer.
    bool askFirstToShow(int waitMs = 5000) const;

  signals:
    // A later program on the same history asked for the window.
    void showRequested();

  private:
    void answer();

    bool first = true;
    QString socketName;
    std::unique_ptr<QLockFile> lock;
    QLocalServer *server = nullptr;
};

#endif
