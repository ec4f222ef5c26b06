// TCPracticeRecorder: opening the history, its damage check, saving
// sessions (and those kept unsaved) and the record's result lines.
#include "tc_practice_recorder.h"

#include "tc_toolkit.h"

#include <new>
#include <system_error>
#include <tuple>

TCPracticeRecorder::TCPracticeRecorder(std::optional<QString> folder)
    : dataFolder(std::move(folder))
{
    open();
}

TCPracticeRecorder::~TCPracticeRecorder()
{
    if (historyCheck.valid()) {
        // It reports to this object: asked to stop, it ends within a few
        // milliseconds, where a check of a long history could take seconds.
        tc_history_check_stop(historyFileCheck);
        historyCheck.wait();
    }
    tc_history_check_close(historyFileCheck);
    // A last try for records that could not be saved.
    if (!unsaved.empty() && (history || reopenIfBusy()))
        saveUnsaved();
    for (Unsaved &u : unsaved)
        tc_session_free(u.session);
    unsaved.clear();
    tc_history_close(history);
    history = nullptr;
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
    const int st = tc_history_open(&history, path.constData());
    // An existing file that fails to open is most often locked by another
    // program for longer than the busy wait: it is tried again later.
    historyRetry = st == TC_ERR_DATABASE && TCIsFile(file);
    if (st != TC_OK) {
        tc_history_close(history);
        history = nullptr;
        historyError = historyRetry ? TCSF(TC_MSG_HISTORY_OPEN_RETRIED, tc_status_message(st))
                                    : TCSF(TC_MSG_HISTORY_OPEN_FAILED, tc_status_message(st));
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
        tc_history_check_close(historyFileCheck);
        historyFileCheck = nullptr;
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
    const QByteArray platform = TCPlatformLabel().toUtf8();
    const QByteArray version = TCAppVersion().toUtf8();
    int saved = 0;
    while (!unsaved.empty()) {
        const Unsaved &u = unsaved.front();
        const Record &r = u.record;
        const tc_save_info info = {r.startedUnix,        r.setId.constData(), r.setVersion,
                                   r.genre.constData(),  r.practice,          r.input,
                                   platform.constData(), version.constData()};
        if (tc_history_save(history, &info, u.session, nullptr) != TC_OK)
            break;
        tc_session_free(u.session);
        unsaved.erase(unsaved.begin());
        saved++;
    }
    return saved;
}

QString TCPracticeRecorder::save(tc_session *&session, const Record &r,
                                 const std::vector<tc_composition> &compositions)
{
    bool failed = false;
    const QString line = [&]() -> QString {
        if (!history && !reopenIfBusy()) {
            failed = historyRetry;
            return failed ? TCSF(TC_MSG_SESSION_KEPT_UNSAVED, tc_status_message(TC_ERR_DATABASE))
                          : historyError;
        }
        check();
        if (!history)
            return historyError;
        const int earlier = saveUnsaved();
        const QString earlierLine =
            earlier > 0 ? TCSF(TC_MSG_EARLIER_SESSIONS_SAVED, unsigned(earlier)) : QString();
        tc_stats st;
        tc_session_stats(&st, session);
        const QByteArray platform = TCPlatformLabel().toUtf8();
        const QByteArray version = TCAppVersion().toUtf8();
        const tc_save_info info = {r.startedUnix,        r.setId.constData(), r.setVersion,
                                   r.genre.constData(),  r.practice,          r.input,
                                   platform.constData(), version.constData()};
        int64_t id = 0;
        const int st_save = tc_history_save_composed(history, &info, session, compositions.data(),
                                                     compositions.size(), &id);
        if (st_save == TC_ERR_EMPTY)
            return TCStr(TC_MSG_RECORD_NOTHING_TYPED) + earlierLine;
        if (st_save != TC_OK) {
            failed = true;
            return TCSF(TC_MSG_SESSION_KEPT_UNSAVED, tc_status_message(st_save)) + earlierLine;
        }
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
    if (failed) {
        // Kept with what its record needs, to be saved again.
        try {
            unsaved.push_back({session, r});
            session = nullptr;
        } catch (const std::bad_alloc &) {
        }
    }
    return line;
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
