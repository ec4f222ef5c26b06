// TCPracticeRecorder: the practice window's history: opening it (and again
// when it was busy), its damage check, saving each finished session with
// the sessions that could not be saved before, and the lines the result
// shows about the record (best, last time, goals).
//
// A session that could not be saved (the file busy or failing) is kept
// whole, with its compositions, in the journal beside the history
// (tc_history_keep_session) before the window says so, and saved from
// there exactly once when the history next opens or can be written, in
// this run or a later one. Only when even the journal cannot be written is
// it held in memory, to be saved before the next one or at the end of the
// run.
#ifndef TC_PRACTICE_RECORDER_H
#define TC_PRACTICE_RECORDER_H

#include "tappora.h"
#include "tc_toolkit.h"
#include "tc_typing_mode.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <future>
#include <optional>
#include <utility>
#include <vector>

class TCPracticeRecorder : public QObject
{
    Q_OBJECT

  public:
    // How long a save at Stop waits for a lock another program holds
    // before the session is kept in the journal (the handle's other
    // statements wait TC_HISTORY_BUSY_WAIT_MS).
    static constexpr int SAVE_BUSY_WAIT_MS = 250;
    // How often the sessions kept in the journal are tried again while the
    // history is open but was locked (each try does not wait).
    static constexpr int KEPT_RETRY_MS = 10000;

    // Opens "history.sqlite3" in the learner's data folder (the user data
    // folder, TCUserDataDir, for the first learner); the window works
    // without it, only recording, comparisons, goals, settings and the
    // analyses are unavailable. No folder: the platform reports none.
    explicit TCPracticeRecorder(std::optional<QString> folder = TCUserDataDir());
    // Stops a running damage check, makes a last try at the sessions kept
    // unsaved and closes the history.
    ~TCPracticeRecorder() override;

    tc_history *handle() const { return history; }
    // Why there is no history (empty while there is one).
    const QString &errorText() const { return historyError; }
    // What opening did that the learner should hear of (an unreadable file
    // set aside, kept records saved); empty when nothing.
    const QString &openNotice() const { return notice; }
    // Tries to open a history that was busy once more.
    bool reopenIfBusy();
    // Before the program ends: the records not saved yet are saved if the
    // history can take them now, else those held in memory are kept in the
    // journal when it can be written.
    void lastTry();

    // Runs the history's damage check once: started on a thread of its
    // own after the window is shown (on a long history it reads for a
    // second or more, which would stop typing meanwhile), finished here
    // when it reports or before the first save, which waits for it. A
    // damaged file is copied beside it first and `checked` says so.
    void startCheck();
    void check();

    // What a finished session's record needs besides the session.
    struct Record {
        QByteArray setId, genre;
        const char *practice = "free", *input = "";
        uint64_t setVersion = 0;
        int64_t startedUnix = 0;
        bool countsKeys = false; // speeds are keys per minute
    };
    // Saves the finished `session` (earlier unsaved ones first) and returns
    // the result's line about it. When it could not be saved the session
    // is kept in the journal (`session` stays the caller's), or else held
    // in memory (`session` becomes null).
    QString save(tc_session *&session, const Record &record,
                 const std::vector<tc_composition> &compositions,
                 const std::vector<TCCompositionKeys> &keys = {});
    // The id the last save stored its session under; 0 when it was not
    // stored (kept, held, nothing typed).
    int64_t savedSessionId() const { return lastSaved; }
    // Finished sessions of this run that could not be saved: kept in the
    // journal (keptFile()), or held in memory only and lost at quit.
    size_t unsavedCount() const { return unsaved.size() + keptCount; }
    size_t keptInFileCount() const { return keptCount; }
    size_t heldInMemoryCount() const { return unsaved.size(); }
    QString keptFile() const { return QString::fromUtf8(historyPath + ".kept"); }
    // Saves the sessions kept in the journal or in memory if the history
    // takes them now, without waiting for a lock; how many were saved. The
    // retry timer calls it.
    int retryKept();

    // The history file (whether or not it could be opened).
    QString historyFile() const { return QString::fromUtf8(historyPath); }

  signals:
    // The handle is about to be closed or was opened again: the windows
    // that borrowed it are made again on their next use.
    void handleChanged();
    // The damage check found the file damaged: the line to show.
    void damageFound(const QString &line);
    // A session was saved (to be sent to the learner's class).
    void sessionSaved();

  private:
    void open();
    int saveUnsaved();
    QTimer keptRetry; // runs while sessions are kept and the history is open
    tc_save_info saveInfo(const Record &r) const;
    QString goalText(const QByteArray &setId, const tc_stats &stats, bool countsKeys);

    std::optional<QString> dataFolder; // where the history is
    tc_history *history = nullptr;
    QString historyError;
    bool historyRetry = false;   // opening failed with a database error (a lock)
    bool historyChecked = false; // check ran
    QByteArray historyPath;      // the history file, for the damage check
    // The damage check running on its own thread (its connection, and its
    // status and damaged flag to come).
    tc_history_check *historyFileCheck = nullptr;
    std::future<std::pair<int, int>> historyCheck;
    // After a check that found no damage, the same connection builds the
    // day totals on a thread of its own, so the first analysis finds them.
    std::future<void> historyPrepare;

    // A finished session that could not be saved nor kept in the journal,
    // with what its record needs.
    struct Unsaved {
        tc_session *session;
        Record record;
        std::vector<tc_composition> compositions;
        std::vector<TCCompositionKeys> keys;
    };
    std::vector<Unsaved> unsaved;
    int64_t lastSaved = 0;
    size_t keptCount = 0;   // sessions this run kept in the journal, not saved yet
    size_t savedOnOpen = 0; // moved from the journal by a reopen, not told yet
    QString notice;
    QByteArray platform, version; // stored with every session
};

#endif
