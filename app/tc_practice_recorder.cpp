// TCPracticeRecorder: opening the history, its damage check, saving
// sessions (and those kept unsaved) and the record's result lines.
#include "tc_practice_recorder.h"

#include "tc_history_wait.h"
#include "tc_toolkit.h"

#include <new>
#include <system_error>
#include <tuple>

TCPracticeRecorder::TCPracticeRecorder(std::optional<QString> folder)
    : dataFolder(std::move(folder)), platform(TCPlatformLabel().toUtf8()),
      version(TCAppVersion().toUtf8())
{
    open();
    savedOnOpen = 0; // told by openNotice()
    keptRetry.setSingleShot(true);
    keptRetry.setInterval(KEPT_RETRY_MS);
    connect(&keptRetry, &QTimer::timeout, this, [this] { retryKept(); });
}

int TCPracticeRecorder::retryKept()
{
    if (!history || unsavedCount() == 0)
        return 0;
    const int saved = [this] {
        const TCHistoryWait noWait(history, 0);
        return saveUnsaved();
    }();
    if (unsavedCount() > 0)
        keptRetry.start();
    return saved;
}

tc_save_info TCPracticeRecorder::saveInfo(const Record &r) const
{
    return tc_save_info{r.startedUnix,        r.setId.constData(), r.setVersion,
                        r.genre.constData(),  r.practice,          r.input,
                        platform.constData(), version.constData()};
}

TCPracticeRecorder::~TCPracticeRecorder()
{
    if (historyCheck.valid() || historyPrepare.valid()) {
        // It reports to this object: asked to stop, it ends within a few
        // milliseconds, where a check of a long history could take seconds.
        tc_history_check_stop(historyFileCheck);
        if (historyCheck.valid())
            historyCheck.wait();
        if (historyPrepare.valid())
            historyPrepare.wait();
    }
    tc_history_check_close(historyFileCheck);
    lastTry();
    for (Unsaved &u : unsaved)
        tc_session_free(u.session);
    unsaved.clear();
    tc_history_close(history);
    history = nullptr;
}

namespace
{

// The keys beside the compositions as the history takes them; null when
// they are not one per composition.
struct KeyRows {
    std::vector<tc_composition_keys> rows;
    KeyRows(const std::vector<tc_composition> &compositions,
            const std::vector<TCCompositionKeys> &keys)
    {
        if (keys.size() != compositions.size() || keys.empty())
            return;
        try {
            for (const TCCompositionKeys &k : keys)
                rows.push_back({k.typed.c_str(), k.takenBack.c_str()});
        } catch (const std::bad_alloc &) {
            rows.clear(); // saved without the keys
        }
    }
    const tc_composition_keys *data() const { return rows.empty() ? nullptr : rows.data(); }
};

} // namespace

void TCPracticeRecorder::lastTry()
{
    if ((!unsaved.empty() || keptCount > 0) && (history || reopenIfBusy()))
        saveUnsaved();
    // Those held in memory go to the journal when the history still cannot
    // take them.
    while (!unsaved.empty()) {
        const Unsaved &u = unsaved.front();
        const tc_save_info info = saveInfo(u.record);
        if (tc_history_keep_session_keys(
                historyPath.constData(), &info, u.session, u.compositions.data(),
                KeyRows(u.compositions, u.keys).data(), u.compositions.size(), nullptr, 0) != TC_OK)
            break;
        tc_session_free(u.session);
        unsaved.erase(unsaved.begin());
        keptCount++;
    }
}

void TCPracticeRecorder::open()
{
    const std::optional<QString> &dir = dataFolder;
    if (!dir) {
        historyError = TCStr(TC_MSG_HISTORY_NO_PLACE);
        return;
    }
    TCMakeDir(*dir);
    const QString file = TCPathJoin(*dir, QStringLiteral("history.sqlite3"));
    const QByteArray path = file.toUtf8();
    historyPath = path;
    // A file that cannot be read as a history is set aside as a damaged
    // copy and a new history started; one locked by another program for
    // longer than the busy wait is tried again later.
    char copy[4096];
    const int st = tc_history_open_or_start_anew(&history, path.constData(), copy, sizeof copy);
    historyRetry = st == TC_ERR_DATABASE && TCIsFile(file);
    if (st != TC_OK) {
        tc_history_close(history);
        history = nullptr;
        if (st == TC_ERR_FILE) // unreadable, and no copy could be kept
            historyError = TCStr(TC_MSG_HISTORY_DAMAGED_NO_COPY);
        else
            historyError = historyRetry ? TCSF(TC_MSG_HISTORY_OPEN_RETRIED, tc_status_message(st))
                                        : TCSF(TC_MSG_HISTORY_OPEN_FAILED, tc_status_message(st));
        return;
    }
    historyError.clear();
    notice.clear();
    if (copy[0] != '\0')
        notice = TCSF(TC_MSG_HISTORY_UNREADABLE_SET_ASIDE, copy);
    // Records kept at this run or an earlier one, saved exactly once.
    uint64_t saved = 0;
    if (tc_history_save_kept(history, &saved) == TC_OK) {
        keptCount = 0;
        savedOnOpen = size_t(saved);
        if (saved > 0)
            notice += (notice.isEmpty() ? QString() : QStringLiteral("\n")) +
                      TCSF(TC_MSG_KEPT_SESSIONS_SAVED, unsigned(saved));
    }
}

bool TCPracticeRecorder::reopenIfBusy()
{
    if (history || !historyRetry)
        return history != nullptr;
    open();
    if (history)
        emit handleChanged();
    return history != nullptr;
}

void TCPracticeRecorder::startCheck()
{
    if (historyChecked || historyCheck.valid() || historyFileCheck || !history ||
        tc_history_check_open(&historyFileCheck, historyPath.constData()) != TC_OK)
        return; // the check then runs before the first save
    try {
        historyCheck = std::async(std::launch::async, [this, check = historyFileCheck] {
            int damaged = 0;
            const int st = tc_history_check_run(check, &damaged);
            QMetaObject::invokeMethod(
                this, [this] { this->check(); }, Qt::QueuedConnection);
            return std::make_pair(st, damaged);
        });
    } catch (const std::system_error &) {
        // No thread to be had: the check runs before the first save.
    }
}

void TCPracticeRecorder::check()
{
    if (historyChecked)
        return;
    int st = TC_ERR_DATABASE, damaged = 0;
    if (historyCheck.valid()) {
        std::tie(st, damaged) = historyCheck.get(); // waits while it still runs
        if (st == TC_OK && !damaged && history) {
            try {
                historyPrepare = std::async(std::launch::async, [check = historyFileCheck] {
                    tc_history_check_prepare(check); // else the first analysis builds them
                });
            } catch (const std::system_error &) {
                // No thread to be had: the first analysis builds them.
            }
        }
        if (!historyPrepare.valid()) {
            tc_history_check_close(historyFileCheck);
            historyFileCheck = nullptr;
        }
    } else if (history) {
        st = tc_history_quick_check(history, &damaged);
    } else {
        return;
    }
    historyChecked = true;
    if (st != TC_OK || !damaged || !history)
        return;
    char copy[4096];
    if (tc_history_keep_copy(history, copy, sizeof copy) == TC_OK) {
        emit damageFound(TCSF(TC_MSG_HISTORY_DAMAGED_COPY_KEPT, copy));
        return;
    }
    // Nothing more is written to a damaged file that could not be kept.
    emit handleChanged();
    tc_history_close(history);
    history = nullptr;
    historyError = TCStr(TC_MSG_HISTORY_DAMAGED_NO_COPY);
    emit damageFound(historyError);
}

// Saves the sessions kept unsaved, oldest first, until one fails; returns
// how many were saved.
int TCPracticeRecorder::saveUnsaved()
{
    int saved = int(savedOnOpen); // moved from the journal when it opened again
    savedOnOpen = 0;
    // Those in the journal first: they are the older ones.
    uint64_t fromJournal = 0;
    if (keptCount > 0 && tc_history_save_kept(history, &fromJournal) == TC_OK) {
        keptCount = 0;
        saved += int(fromJournal);
    }
    while (!unsaved.empty()) {
        const Unsaved &u = unsaved.front();
        const tc_save_info info = saveInfo(u.record);
        int64_t id = 0;
        if (tc_history_save_composed_keys(history, &info, u.session, u.compositions.data(),
                                          KeyRows(u.compositions, u.keys).data(),
                                          u.compositions.size(), &id) != TC_OK)
            break;
        tc_session_free(u.session);
        unsaved.erase(unsaved.begin());
        saved++;
    }
    return saved;
}

QString TCPracticeRecorder::save(tc_session *&session, const Record &r,
                                 const std::vector<tc_composition> &compositions,
                                 const std::vector<TCCompositionKeys> &keys)
{
    lastSaved = 0;
    const KeyRows keyRows(compositions, keys);
    bool failed = false;
    int failure = TC_ERR_DATABASE;
    const QString line = [&]() -> QString {
        if (!history && !reopenIfBusy()) {
            failed = !historyPath.isEmpty(); // kept beside a history it cannot open
            return historyRetry ? QString() : QStringLiteral("\n") + historyError;
        }
        // A lock taken by another program since the open holds the window
        // no longer than this: the session is then kept in the journal and
        // saved from there later (keptRetry, the next save, the next open).
        const TCHistoryWait shortWait(history, SAVE_BUSY_WAIT_MS);
        check();
        if (!history)
            return historyError;
        const int earlier = saveUnsaved();
        const QString earlierLine =
            earlier > 0 ? TCSF(TC_MSG_EARLIER_SESSIONS_SAVED, unsigned(earlier)) : QString();
        tc_stats st;
        tc_session_stats(&st, session);
        const tc_save_info info = saveInfo(r);
        int64_t id = 0;
        const int st_save = tc_history_save_composed_keys(
            history, &info, session, compositions.data(), keyRows.data(), compositions.size(), &id);
        if (st_save == TC_ERR_EMPTY)
            return TCStr(TC_MSG_RECORD_NOTHING_TYPED) + earlierLine;
        if (st_save != TC_OK) {
            failed = true;
            failure = st_save;
            return earlierLine;
        }
        lastSaved = id;
        emit sessionSaved();
        tc_past_comparison past{};
        if (tc_history_compare_with_past(history, id, &past) != TC_OK)
            return TCSF(TC_MSG_RECORD_SAVE_FAILED, tc_status_message(TC_ERR_DATABASE));
        if (!past.comparable)
            return TCSF(TC_MSG_RECORD_SAVED_TOO_SHORT, unsigned(TC_HISTORY_MIN_ELAPSED_MS / 1000)) +
                   earlierLine;

        // Speeds in keys per minute are told as such.
        const bool keys = r.countsKeys;
        QString best;
        if (past.new_best && past.has_best)
            best = TCSF(keys ? TC_MSG_ROMAJI_NEW_BEST : TC_MSG_RECORD_NEW_BEST, past.best_cpm);
        else if (past.new_best)
            best = TCStr(TC_MSG_RECORD_FIRST);
        else
            best = TCSF(keys ? TC_MSG_ROMAJI_BEST : TC_MSG_RECORD_BEST, past.best_cpm);
        if (past.has_last) {
            const double speed = tc_stats_speed_cpm(&st);
            best += TCSF(keys ? TC_MSG_ROMAJI_LAST : TC_MSG_RECORD_LAST_TIME, past.last_cpm,
                         speed - past.last_cpm);
        }
        return best + goalText(r.setId, st, keys) + earlierLine;
    }();
    if (!failed)
        return line;
    // Kept whole in the journal beside the history before the window says
    // so; held in memory only when the journal cannot be written either.
    const tc_save_info info = saveInfo(r);
    char journal[4096];
    const int kept =
        tc_history_keep_session_keys(historyPath.constData(), &info, session, compositions.data(),
                                     keyRows.data(), compositions.size(), journal, sizeof journal);
    if (kept == TC_OK) {
        keptCount++;
        if (history)
            keptRetry.start();
        return TCSF(TC_MSG_SESSION_KEPT_IN_FILE, tc_status_message(failure), journal) + line;
    }
    if (!history && !historyRetry)
        return line.mid(1); // a history that cannot be opened: nothing is held
    try {
        unsaved.push_back({session, r, compositions, keys});
        session = nullptr;
        if (history)
            keptRetry.start();
    } catch (const std::bad_alloc &) {
    }
    return TCSF(TC_MSG_SESSION_NOT_KEPT, tc_status_message(failure)) + line;
}

QString TCPracticeRecorder::goalText(const QByteArray &setId, const tc_stats &st, bool countsKeys)
{
    if (!history)
        return QString();
    tc_goal goal{};
    // A session is held to the goal of its speed's unit.
    if (tc_history_get_unit_goal(history, setId.constData(),
                                 countsKeys ? TC_UNIT_KEYS : TC_UNIT_CHARS, &goal) != TC_OK)
        return QString();
    tc_goal_state speed = TC_GOAL_NONE, accuracy = TC_GOAL_NONE;
    tc_goal_evaluate(&goal, &st, &speed, &accuracy);
    if (speed == TC_GOAL_NONE && accuracy == TC_GOAL_NONE)
        return QString();
    if (speed == TC_GOAL_TOO_SHORT || accuracy == TC_GOAL_TOO_SHORT)
        return TCSF(TC_MSG_GOAL_TOO_SHORT, unsigned(TC_HISTORY_MIN_ELAPSED_MS / 1000));
    QString text = TCStr(TC_MSG_GOAL_PREFIX);
    if (speed == TC_GOAL_ACHIEVED)
        text += TCSF(countsKeys ? TC_MSG_GOAL_SPEED_KEYS_ACHIEVED : TC_MSG_GOAL_SPEED_ACHIEVED,
                     goal.target_cpm);
    else if (speed == TC_GOAL_NOT_REACHED)
        text += TCSF(countsKeys ? TC_MSG_GOAL_SPEED_KEYS_TO_GO : TC_MSG_GOAL_SPEED_TO_GO,
                     goal.target_cpm, goal.target_cpm - tc_stats_speed_cpm(&st));
    if (accuracy == TC_GOAL_ACHIEVED)
        text += TCSF(TC_MSG_GOAL_ACCURACY_ACHIEVED, goal.target_accuracy);
    else if (accuracy == TC_GOAL_NOT_REACHED)
        text += TCSF(TC_MSG_GOAL_ACCURACY_TO_GO, goal.target_accuracy,
                     goal.target_accuracy - tc_stats_accuracy(&st));
    return text;
}
