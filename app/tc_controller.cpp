// TCController, session flow: creating the controller (history, settings,
// categories), starting a session, drawing exercises, passing typed text and
// backspaces to the session engine, the status line driven by the 0.1 s
// timer, ending the session, saving it and composing the result line.
//
// Relies on the core for the session engine, the exercise files, the history
// and the weak-spot weights, and on the toolkit layer for the clock, the
// random generator, folders and messages. Every "now" given to the engine
// is TCNowMs(); the wall clock is used only for the record's start time and
// the weak-spot analysis.
//
//   Idle --start()--> Running --endSession()--> Idle
//                     (Stop button, tick() at time-up, or a late input)
#include "tc_controller.h"

#include "tc_add_problem_controller.h"
#include "tc_history_controller.h"
#include "tc_keyboard_view.h"
#include "tc_review_controller.h"
#include "tc_toolkit.h"
#include "tc_weak_controller.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{

// The practice modes of the pop-up, by item index.
enum { PRACTICE_FREE = 0, PRACTICE_TIMED = 1, PRACTICE_WEAK = 2 };

constexpr uint32_t TIME_LIMIT_MS = 60000;
constexpr int WEAK_DAYS = 30;
constexpr int WEAK_NAMES = 8;
constexpr int WEAK_DRAWS = 8;

QString utf8(const char *s)
{
    return QString::fromUtf8(s ? s : "");
}

} // namespace

// ---------------------------------------------------------------------------
// Creating and releasing

TCController::TCController()
{
    TCRandomSeed(uint32_t(TCWallSeconds()));
    openHistory();
    loadSettings();
    applyLaunchJapaneseInput();
    genreLists = findGenres();
    buildWindow();
    timer = TCRepeatingTimer(this, [this] { tick(); });
}

TCController::~TCController()
{
    if (timer)
        timer->stop();
    releaseSession();
    tc_romaji_readings_free(readings);
    readings = nullptr;
    reviewController.reset();
    historyController.reset();
    weakController.reset();
    addProblemController.reset();
    tc_history_close(history);
    history = nullptr;
    delete ui.window;
}

void TCController::showWindow()
{
    TCCentreWindow(ui.window);
    TCShowAndActivate(ui.window);
}

// Opens "Wordloom/history.sqlite3" in the Application Support folder; the
// window works without it, only recording, comparisons, goals, settings and
// the analyses are unavailable.
void TCController::openHistory()
{
    const std::optional<QString> support = TCAppSupportDir();
    if (!support) {
        historyError = TCStr(24);
        return;
    }
    const QString dir = TCPathJoin(*support, QStringLiteral("Wordloom"));
    TCMakeDir(dir);
    const QByteArray path = TCPathJoin(dir, QStringLiteral("history.sqlite3")).toUtf8();
    const int st = tc_history_open(&history, path.constData());
    if (st != TC_OK) {
        tc_history_close(history);
        history = nullptr;
        historyError = TCSF(25, tc_status_message(st));
    }
}

void TCController::loadSettings()
{
    char buf[16];
    setLanguageSetting("auto");
    if (history && tc_history_get_setting(history, "language", "auto", buf, sizeof buf) == TC_OK &&
        (std::strcmp(buf, "ja") == 0 || std::strcmp(buf, "en") == 0)) {
        setLanguageSetting(buf);
        if (!TCUserDefaultString(QStringLiteral("TCLanguage")))
            tc_lang_set(tc_lang_from_code(buf));
    }

    const bool english = tc_lang_get() == TC_LANG_EN;
    keyboard = tc_keyboard_get(english ? 1 : 0);
    keyboardShown = true;
    if (!history)
        return;
    if (tc_history_get_setting(history, "keyboard", english ? "us" : "jis", buf, sizeof buf) ==
        TC_OK) {
        const int layout = tc_keyboard_from_name(buf);
        if (const tc_keyboard *kb = tc_keyboard_get(unsigned(layout)))
            keyboard = kb;
    }
    if (tc_history_get_setting(history, "show_keyboard", "1", buf, sizeof buf) == TC_OK)
        keyboardShown = std::strcmp(buf, "0") != 0;
    if (tc_history_get_setting(history, "japanese_input", "ime", buf, sizeof buf) == TC_OK &&
        std::strcmp(buf, "romaji") == 0)
        japaneseInputSetting = TCJapaneseInput::Romaji;
    if (tc_history_get_setting(history, "romaji_style", "hepburn", buf, sizeof buf) == TC_OK &&
        std::strcmp(buf, "kunrei") == 0)
        romajiStyleSetting = TCRomajiStyle::Kunrei;
}

// The launch argument "-TCJapaneseInput romaji" (or "ime") chooses the
// Japanese input for this run over the stored setting, which it leaves as
// it is; any other value is ignored.
void TCController::applyLaunchJapaneseInput()
{
    const std::optional<QString> arg = TCUserDefaultString(QStringLiteral("TCJapaneseInput"));
    if (arg == QLatin1String("romaji"))
        japaneseInputSetting = TCJapaneseInput::Romaji;
    else if (arg == QLatin1String("ime"))
        japaneseInputSetting = TCJapaneseInput::InputMethod;
}

// At most 7 bytes, always terminated.
void TCController::setLanguageSetting(const char *code)
{
    const size_t n = std::min(std::strlen(code), sizeof languageSetting - 1);
    std::memcpy(languageSetting, code, n);
    languageSetting[n] = '\0';
}

void TCController::releaseSession()
{
    tc_romaji_free(romaji.matcher);
    romaji = RomajiRun{};
    ime = ImeRun{};
    tc_session_free(session);
    session = nullptr;
    if (problemsLoaded)
        tc_problemset_free(&problems);
    problems = tc_problemset{};
    problemsLoaded = false;
    order.clear();
    order.shrink_to_fit();
    weights.clear();
    weights.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// Starting

// Fisher-Yates over the whole order: for i from count down to 2, swap entry
// i - 1 with entry (r mod i).
void TCController::shuffleOrder()
{
    for (size_t i = order.size(); i >= 2; i--)
        std::swap(order[i - 1], order[TCRandom() % i]);
}

void TCController::start()
{
    const int index = ui.genrePopup->currentIndex();
    if (index < 0 || index >= genreLists.count())
        return;
    releaseSession();
    const QByteArray path = genreLists.paths.at(index).toUtf8();
    const int st = tc_problemset_load_file(&problems, path.constData());
    if (st != TC_OK) {
        tc_problemset_free(&problems);
        ui.resultField->setText(TCSF(61, tc_status_message(st)));
        return;
    }
    problemsLoaded = true;
    currentSetId = genreLists.setIds.at(index);
    currentGenre = genreLists.names.at(index);
    startedUnix = TCWallSeconds();

    asciiProblems = isAsciiSet(problems);
    romaji.active = romajiApplies(asciiProblems);

    QString romajiMessage;
    try {
        if (romaji.active) {
            loadReadings(genreLists.paths.at(index));
            if (!prepareRomajiOrder(&romajiMessage)) {
                releaseSession();
                ui.resultField->setText(romajiMessage);
                return;
            }
        } else {
            // Kanji exercises are guided through their readings.
            if (!asciiProblems)
                loadReadings(genreLists.paths.at(index));
            order.resize(problems.count);
            for (size_t i = 0; i < order.size(); i++)
                order[i] = i;
        }
    } catch (const std::bad_alloc &) {
        releaseSession();
        return;
    }
    shuffleOrder();
    orderPos = 0;
    current = order.front();

    QString weakMessage;
    if (ui.practicePopup->currentIndex() == PRACTICE_WEAK) {
        weakMessage = prepareWeakPractice();
        if (!weights.empty())
            current = weightedDraw(false);
    }

    session = tc_session_new(ui.judgePopup->currentIndex() == 1 ? 1 : 0);
    if (!session) {
        releaseSession();
        return;
    }
    if (ui.practicePopup->currentIndex() == PRACTICE_TIMED)
        tc_session_set_time_limit(session, TIME_LIMIT_MS);
    else if (setHasNotes)
        tc_session_set_pause_between(session, 1);

    lastWasMiss = false;
    if (romaji.active) {
        if (!setRomajiProblem()) {
            releaseSession();
            return;
        }
    } else {
        const tc_problem &first = problems.items[current];
        tc_session_set_problem(session, first.cps, first.cp_count);
    }
    showProblem();

    clearReview();
    ui.resultField->setFont(TCSystemFont(14));
    ui.resultField->setText(weakMessage.isEmpty() || romajiMessage.isEmpty()
                                ? weakMessage + romajiMessage
                                : weakMessage + QLatin1Char('\n') + romajiMessage);

    setControlsRunning(true);
    updateProblemDisplay();
    updateInputDisplay();
    updateStatus();
    ui.inputView->setFocus(Qt::OtherFocusReason);
    timer->start();
}

// ---------------------------------------------------------------------------
// Weak-spot practice

QString TCController::prepareWeakPractice()
{
    try {
        weights.assign(problems.count, 0.0);
    } catch (const std::bad_alloc &) {
        weights.clear();
        return QString(); // shuffled order, recorded as free practice
    }

    // The input keeps its own analysis: romaji practice learns from the
    // romaji sessions' letters, a Japanese set typed through the input
    // method from its input-method sessions; ASCII sets from all of theirs.
    tc_weak_report report{};
    if (history) {
        const QByteArray setId = currentSetId.toUtf8();
        const char *input = romaji.active ? "romaji" : asciiProblems ? nullptr : "";
        tc_weak_analyze_input(history, setId.constData(), input, WEAK_DAYS, TCWallSeconds(),
                              &report);
    }
    if (romaji.active)
        romajiWeights(report);
    else
        tc_weak_weights(&report, &problems, weights.data());

    // The weak characters to name: highest error rate first, the lower code
    // point (earlier entry) on equal rates, at most eight.
    QStringList names;
    std::vector<bool> taken(report.char_count, false);
    while (names.size() < WEAK_NAMES) {
        int64_t best = -1;
        double bestRate = 0;
        for (uint64_t i = 0; i < report.char_count; i++) {
            const tc_weak_char &c = report.chars[i];
            const int level = tc_weak_level_of(c.attempts, c.misses);
            if (taken[i] || (level != TC_LEVEL_PRACTICE && level != TC_LEVEL_WEAK))
                continue;
            const double rate = tc_weak_rate(c.attempts, c.misses);
            if (best < 0 || rate > bestRate) {
                best = int64_t(i);
                bestRate = rate;
            }
        }
        if (best < 0)
            break;
        taken[size_t(best)] = true;
        const uint32_t ch = report.chars[best].ch;
        if (ch == 0x20) {
            names << TCStr(58);
        } else {
            char bytes[4];
            const size_t n = tc_utf8_encode(ch, bytes);
            names << QString::fromUtf8(bytes, qsizetype(n));
        }
    }
    tc_weak_report_free(&report);

    if (names.isEmpty())
        return TCSF(59, WEAK_DAYS);
    return TCSF(60, WEAK_DAYS, names.join(QLatin1Char(' ')).toUtf8().constData());
}

// A draw by weight. After an exercise it avoids repeating that one: up to
// eight draws, the eighth taken whatever it is; a set of one repeats it.
uint64_t TCController::weightedDraw(bool avoidRepeat)
{
    const uint64_t count = problems.count;
    uint64_t pick = tc_weak_pick(weights.data(), count, TCRandomFraction());
    for (int draw = 1; avoidRepeat && draw < WEAK_DRAWS && count > 1 && pick == current; draw++)
        pick = tc_weak_pick(weights.data(), count, TCRandomFraction());
    // Exercises left out of romaji practice weigh 0; the fallback of the
    // draw (the last index) must not bring one back.
    if (romaji.active && weights[pick] <= 0)
        pick = order.front();
    return pick;
}

// ---------------------------------------------------------------------------
// Running

void TCController::nextProblem()
{
    if (!weights.empty()) {
        current = weightedDraw(true);
    } else {
        orderPos++;
        if (orderPos >= order.size()) {
            shuffleOrder();
            orderPos = 0;
        }
        current = order[orderPos];
    }
    if (romaji.active) {
        setRomajiProblem(); // the exercise was typeable when the order was made
    } else {
        const tc_problem &p = problems.items[current];
        tc_session_set_problem(session, p.cps, p.cp_count);
    }
    lastWasMiss = false;
    showProblem();
}

void TCController::inputViewDidCommitText(TCInputView *, const QString &text)
{
    if (!session)
        return;
    if (romaji.active) {
        romajiInput(text);
        return;
    }
    tc_stats before;
    tc_session_stats(&before, session);
    const ImeCommit composed = imeBeforeCommit();
    const QByteArray bytes = text.toUtf8();
    const int st =
        tc_session_input_utf8(session, bytes.constData(), size_t(bytes.size()), TCNowMs());
    if (st == TC_ERR_STATE && tc_session_finished(session, TCNowMs())) {
        endSession();
        return;
    }
    imeAfterCommit(composed, text);
    tc_stats after;
    tc_session_stats(&after, session);
    lastWasMiss = after.misses > before.misses;
    if (tc_session_problem_done(session)) {
        noteCompleted(current);
        nextProblem();
    }
    updateProblemDisplay();
    updateInputDisplay();
    updateStatus();
}

void TCController::inputViewDidBackspace(TCInputView *)
{
    if (!session)
        return;
    if (romaji.active)
        tc_romaji_session_backspace(romaji.matcher, session, TCNowMs());
    else
        tc_session_backspace(session, TCNowMs());
    lastWasMiss = false;
    updateProblemDisplay();
    updateInputDisplay();
}

void TCController::tick()
{
    if (!session)
        return;
    if (tc_session_finished(session, TCNowMs()))
        endSession();
    else
        updateStatus();
}

void TCController::updateStatus()
{
    if (!session)
        return;
    const uint64_t now = TCNowMs();
    tc_stats st;
    tc_session_stats(&st, session);
    const uint32_t limit = tc_session_time_limit(session);
    const double elapsed = tc_session_elapsed_ms(session, now) / 1000.0;
    QString time;
    if (romaji.imeRefused)
        time = TCStr(TC_MSG_ROMAJI_SWITCH_IME_OFF);
    else if (ime.switchNotice)
        time = imeStatusNotice();
    else if (st.attempts == 0 && st.corrections == 0 && !ime.clockStarted)
        time = TCStr(68);
    else if (tc_session_paused(session, now))
        time = TCSF(69, elapsed);
    else if (limit > 0)
        time = TCSF(70, std::max(0.0, limit / 1000.0 - elapsed));
    else
        time = TCSF(71, elapsed);
    // The pause message makes the line long; it is set smaller rather than
    // losing the counts at the field's right edge.
    const QString line = TCSF(72, time.toUtf8().constData(), st.completed, st.misses);
    ui.statusField->setFont(TCSystemFont(TCFittingFontSize(line, 14, 10, ui.statusField->width())));
    ui.statusField->setText(line);
}

void TCController::noteCompleted(uint64_t index)
{
    const tc_problem &p = problems.items[index];
    if (!p.note)
        return;
    const QPair<QString, QString> item(utf8(p.text), utf8(p.note));
    if (!reviewItems.contains(item))
        reviewItems.append(item);

    setReviewLine(item.first, item.second);
    ui.reviewButton->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Ending

void TCController::stop()
{
    endSession();
}

void TCController::endSession()
{
    timer->stop();
    if (!session)
        return;
    tc_session_finish(session, TCNowMs());
    imeCloseComposition(-1); // one still in progress counts, with no commit
    tc_stats st;
    tc_session_stats(&st, session);
    const double speed = tc_stats_speed_cpm(&st);
    const double accuracy = tc_stats_accuracy(&st);

    const QString saveLine = saveHistory();
    if (historyController)
        historyController->reloadIfVisible();
    if (weakController)
        weakController->reloadIfVisible();
    showSessionKeyboard();

    const QString speedLabel = speedText(speed);
    const QString accuracyText = accuracy < 0 ? TCStr(73) : TCFormat("%.1f %%", accuracy);
    const QString result =
        TCSF(75, speedLabel.toUtf8().constData(), accuracyText.toUtf8().constData(),
             st.correct_chars, st.completed, st.misses, st.corrections, st.elapsed_ms / 1000.0,
             saveLine.toUtf8().constData()) +
        imeResultLine();
    // The goal and composing lines can make the text taller than its field;
    // it is set smaller (down to 10 points) rather than cut off.
    double size = 14;
    while (size > 10 && TCWrappedTextHeight(result, TCSystemFont(size), ui.resultField->width()) >
                            ui.resultField->height())
        size -= 0.5;
    ui.resultField->setFont(TCSystemFont(size));
    ui.resultField->setText(result);
    ui.statusField->setFont(TCSystemFont(14));
    ui.statusField->setText(TCStr(76));

    releaseSession();
    ui.inputView->clear();
    setProblemPlain(TCStr(51), TCSystemFont(18));
    ui.noteField->clear();
    layoutProblem();
    setControlsRunning(false);
    if (QWidget *focus = ui.window->focusWidget())
        focus->clearFocus();
}

QString TCController::saveHistory()
{
    if (!history)
        return historyError;
    tc_stats st;
    tc_session_stats(&st, session);
    const QByteArray setId = currentSetId.toUtf8();
    const QByteArray genre = currentGenre.toUtf8();
    const QByteArray platform = TCPlatformLabel().toUtf8();
    const QByteArray version = TCAppVersion().toUtf8();
    const char *practice = !weights.empty()                     ? "weak"
                           : tc_session_time_limit(session) > 0 ? "timed"
                                                                : "free";
    // Romaji results are never compared or totalled with those typed
    // through the input method: the input method is part of the condition.
    const char *input = romaji.active ? "romaji" : "";
    const tc_save_info info = {startedUnix,          setId.constData(),  problems.version,
                               genre.constData(),    practice,           input,
                               platform.constData(), version.constData()};
    int64_t id = 0;
    const int st_save = tc_history_save_composed(history, &info, session, ime.records.data(),
                                                 ime.records.size(), &id);
    if (st_save == TC_ERR_EMPTY)
        return TCStr(32);
    if (st_save != TC_OK)
        return TCSF(33, tc_status_message(st_save));
    tc_past_comparison past{};
    if (tc_history_compare_with_past(history, id, &past) != TC_OK)
        return TCSF(33, tc_status_message(TC_ERR_DATABASE));
    if (!past.comparable)
        return TCSF(34, unsigned(TC_HISTORY_MIN_ELAPSED_MS / 1000));

    // Romaji speeds are keys per minute.
    const bool keys = romaji.active;
    QString line;
    if (past.new_best && past.has_best)
        line = TCSF(keys ? TC_MSG_ROMAJI_NEW_BEST : 35, past.best_cpm);
    else if (past.new_best)
        line = TCStr(36);
    else
        line = TCSF(keys ? TC_MSG_ROMAJI_BEST : 37, past.best_cpm);
    if (past.has_last) {
        const double speed = tc_stats_speed_cpm(&st);
        line += TCSF(keys ? TC_MSG_ROMAJI_LAST : 38, past.last_cpm, speed - past.last_cpm);
    }
    return line + goalText(st);
}

QString TCController::goalText(const tc_stats &st)
{
    if (!history)
        return QString();
    tc_goal goal{};
    const QByteArray setId = currentSetId.toUtf8();
    if (tc_history_get_goal(history, setId.constData(), &goal) != TC_OK)
        return QString();
    // A speed goal is characters per minute; keys per minute are another
    // measure, so a romaji session is held to the accuracy goal only.
    if (romaji.active) {
        goal.has_cpm = 0;
        goal.target_cpm = 0;
    }
    tc_goal_state speed = TC_GOAL_NONE, accuracy = TC_GOAL_NONE;
    tc_goal_evaluate(&goal, &st, &speed, &accuracy);
    if (speed == TC_GOAL_NONE && accuracy == TC_GOAL_NONE)
        return QString();
    if (speed == TC_GOAL_TOO_SHORT || accuracy == TC_GOAL_TOO_SHORT)
        return TCSF(26, unsigned(TC_HISTORY_MIN_ELAPSED_MS / 1000));
    QString text = TCStr(27);
    if (speed == TC_GOAL_ACHIEVED)
        text += TCSF(28, goal.target_cpm);
    else if (speed == TC_GOAL_NOT_REACHED)
        text += TCSF(29, goal.target_cpm, goal.target_cpm - tc_stats_speed_cpm(&st));
    if (accuracy == TC_GOAL_ACHIEVED)
        text += TCSF(30, goal.target_accuracy);
    else if (accuracy == TC_GOAL_NOT_REACHED)
        text += TCSF(31, goal.target_accuracy, goal.target_accuracy - tc_stats_accuracy(&st));
    return text;
}

void TCController::setControlsRunning(bool running)
{
    ui.genrePopup->setEnabled(!running);
    ui.practicePopup->setEnabled(!running);
    ui.judgePopup->setEnabled(!running);
    ui.startButton->setEnabled(!running && !genreLists.isEmpty());
    ui.stopButton->setEnabled(running);
    ui.inputView->setReadOnly(!running);
    ui.inputView->setKeysOnly(running && romaji.active);
}

// ---------------------------------------------------------------------------
// Categories, secondary windows and the window becoming key

// The set id of the category selected in the pop-up, or empty.
QString TCController::selectedSetId() const
{
    const int index = ui.genrePopup->currentIndex();
    return index >= 0 && index < genreLists.count() ? genreLists.setIds.at(index) : QString();
}

// The folders are scanned once; the pop-up is rebuilt only when the files
// changed.
void TCController::windowDidBecomeKey()
{
    if (session)
        return;
    const QString selected = selectedSetId();
    TCGenreLists fresh = findGenres();
    const bool changed = fresh.paths != genreLists.paths;
    genreLists = std::move(fresh);
    if (changed)
        applyGenres(selected);
}

void TCController::reloadGenresSelecting(const QString &setId)
{
    const QString keep = setId.isEmpty() ? selectedSetId() : setId;
    genreLists = findGenres();
    applyGenres(keep);
}

// Rebuilds the pop-up from `genreLists`, selecting `keep` (the first
// category when it is empty or gone).
void TCController::applyGenres(const QString &keep)
{
    regionCache.clear();
    fillGenrePopup();
    const qsizetype found = keep.isEmpty() ? -1 : genreLists.setIds.indexOf(keep);
    ui.genrePopup->setCurrentIndex(found >= 0 ? int(found) : 0);
    if (weakController)
        weakController->setSetIds(genreLists.setIds, genreLists.names);
    ui.startButton->setEnabled(!genreLists.isEmpty() && !session);
    if (!session) {
        // The idle exercise line says whether there is anything to start.
        setProblemPlain(TCStr(genreLists.isEmpty() ? 55 : 51), TCSystemFont(18));
        genreChanged();
    }
}

void TCController::genreChanged()
{
    if (session)
        return;
    const int index = ui.genrePopup->currentIndex();
    if (index >= 0 && index < genreLists.count())
        loadReadings(genreLists.paths.at(index));
    else
        loadReadings(QString());
    measureGenre(index);
    clearReview();
    relayout();
}

void TCController::showReview()
{
    if (!reviewController)
        reviewController = std::make_unique<TCReviewController>();
    reviewController->showItems(reviewItems, currentGenre, imeReviewCells());
}

void TCController::showHistory()
{
    if (!historyController)
        historyController = std::make_unique<TCHistoryController>(history);
    historyController->showWindow();
}

void TCController::showWeakAnalysis()
{
    if (!weakController) {
        weakController =
            std::make_unique<TCWeakController>(history, genreLists.setIds, genreLists.names);
        weakController->setKeyboard(keyboard);
    }
    // Opened afresh, it analyses the way the learner types now.
    if (!weakController->isVisible())
        weakController->setInput(japaneseInputSetting == TCJapaneseInput::Romaji
                                     ? TCWeakController::Input::Romaji
                                     : TCWeakController::Input::InputMethod);
    weakController->showWindowForSet(selectedSetId());
}

void TCController::showAddProblem()
{
    if (!addProblemController)
        addProblemController = std::make_unique<TCAddProblemController>(this);
    addProblemController->showWindow();
}

void TCController::openUserProblemFolder()
{
    if (const std::optional<QString> dir = userProblemDir())
        TCOpenInFileBrowser(*dir);
}

// The Japanese input and the romaji guide are chosen between sessions, as
// the category and the modes are.
bool TCController::isCommandAvailable(TCMenuCommand command) const
{
    switch (command) {
    case TCMenuCommand::UseJapaneseInputMethod:
    case TCMenuCommand::UseJapaneseRomaji:
    case TCMenuCommand::UseRomajiHepburn:
    case TCMenuCommand::UseRomajiKunrei:
        return !session;
    default:
        return true;
    }
}
