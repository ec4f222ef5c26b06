// TCController, session flow: creating the controller (history, settings,
// categories), the settings in one place (read by loadSettings, written by
// storeSetting from the keyboard, layout and language choices, shown by the
// menu check marks), starting a session, drawing exercises, passing typed
// text and backspaces to the session engine, the status line driven by the
// 0.1 s timer, ending the session, saving it and composing the result line.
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
#include "tc_weak_speed_view.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <tuple>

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
    // Closing the practice window ends the program: the menu bar lives in
    // it, so the other windows would be left without one.
    TCOnWindowClose(ui.window, [this] { windowWillClose(); });
    if (!history)
        ui.resultField->setText(historyError);
}

TCController::~TCController()
{
    if (timer)
        timer->stop();
    if (historyCheck.valid()) {
        // It reports to this object: asked to stop, it ends within a few
        // milliseconds, where a check of a long history could take seconds.
        tc_history_check_stop(historyFileCheck);
        historyCheck.wait();
    }
    tc_history_check_close(historyFileCheck);
    // A last try for records that could not be saved.
    if (!unsaved.empty() && (history || reopenHistoryIfBusy()))
        saveUnsaved();
    for (Unsaved &u : unsaved)
        tc_session_free(u.session);
    unsaved.clear();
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
    // The check reads the whole file, so it starts once the window is up.
    if (!historyChecked)
        QTimer::singleShot(200, this, [this] { startHistoryCheck(); });
}

void TCController::windowWillClose()
{
    endSession();
    TCQuitApplication();
}

void TCController::startHistoryCheck()
{
    if (historyChecked || historyCheck.valid() || historyFileCheck || !history ||
        tc_history_check_open(&historyFileCheck, historyPath.constData()) != TC_OK)
        return; // the check then runs before the first save
    try {
        historyCheck = std::async(std::launch::async, [this, check = historyFileCheck] {
            int damaged = 0;
            const int st = tc_history_check_run(check, &damaged);
            QMetaObject::invokeMethod(
                this, [this] { checkHistory(); }, Qt::QueuedConnection);
            return std::make_pair(st, damaged);
        });
    } catch (const std::system_error &) {
        // No thread to be had: the check runs before the first save.
    }
}

void TCController::checkHistory()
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
        ui.resultField->setText(TCSF(TC_MSG_HISTORY_DAMAGED_COPY_KEPT, copy));
        return;
    }
    // Nothing more is written to a damaged file that could not be kept.
    historyController.reset();
    weakController.reset();
    tc_history_close(history);
    history = nullptr;
    historyError = TCStr(TC_MSG_HISTORY_DAMAGED_NO_COPY);
    ui.resultField->setText(historyError);
}

// Opens "history.sqlite3" in the user data folder (TCUserDataDir); the
// window works without it, only recording, comparisons, goals, settings and
// the analyses are unavailable.
void TCController::openHistory()
{
    const std::optional<QString> dir = TCUserDataDir();
    const std::optional<QString> historyFile = TCHistoryFile();
    if (!dir || !historyFile) {
        historyError = TCStr(TC_MSG_HISTORY_NO_PLACE);
        return;
    }
    TCMakeDir(*dir);
    const QString file = *historyFile;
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

// Tries to open a history that was busy once more; the windows that
// borrowed the missing handle are made again on their next use.
bool TCController::reopenHistoryIfBusy()
{
    if (history || !historyRetry)
        return history != nullptr;
    openHistory();
    if (history) {
        historyController.reset();
        weakController.reset();
    }
    return history != nullptr;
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
    keyboard = tc_keyboard_get(english ? TC_LAYOUT_US : TC_LAYOUT_JIS);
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

void TCController::toggleKeyboard()
{
    applyKeyboardShown(!keyboardShown);
    storeSetting("show_keyboard", keyboardShown ? "1" : "0");
}

void TCController::setLayout(int layout)
{
    const tc_keyboard *kb = tc_keyboard_get(unsigned(layout));
    if (!kb)
        return;
    keyboard = kb;
    ui.keyboardView->setKeyboard(kb);
    if (weakController)
        weakController->setKeyboard(kb);
    storeSetting("keyboard", tc_keyboard_setting_name(layout));
    if (session)
        updateKeyboardGuide();
    else
        showIdleKeyboard();
}

void TCController::chooseLanguage(const char *code)
{
    const int lang = std::strcmp(code, "auto") == 0 ? tc_lang_get() : tc_lang_from_code(code);
    if (std::strcmp(code, languageSetting) == 0)
        return;
    setLanguageSetting(code);
    storeSetting("language", languageSetting);
    TCRunAlert(ui.window, QString::fromUtf8(tc_str_in(lang, TC_MSG_LANGUAGE)),
               QString::fromUtf8(tc_str_in(lang, TC_MSG_LANGUAGE_NEXT_START)),
               {QString::fromUtf8(tc_str_in(lang, TC_MSG_OK))});
}

void TCController::chooseJapaneseInput(TCJapaneseInput input)
{
    if (session || input == japaneseInputSetting)
        return;
    japaneseInputSetting = input;
    storeSetting("japanese_input", input == TCJapaneseInput::Romaji ? "romaji" : "ime");
    // The exercise region holds the guide line (and readings) only in
    // romaji; the last session's review stays.
    measureGenre(ui.genrePopup->currentIndex());
    relayout();
}

void TCController::chooseRomajiStyle(TCRomajiStyle style)
{
    if (session || style == romajiStyleSetting)
        return;
    romajiStyleSetting = style;
    storeSetting("romaji_style", style == TCRomajiStyle::Kunrei ? "kunrei" : "hepburn");
}

void TCController::storeSetting(const char *key, const char *value)
{
    if (history && value)
        tc_history_set_setting(history, key, value); // a failed write is ignored
}

bool TCController::validateMenuItem(TCMenuCommand command) const
{
    switch (command) {
    case TCMenuCommand::UseLanguageAuto:
        return std::strcmp(languageSetting, "auto") == 0;
    case TCMenuCommand::UseLanguageJapanese:
        return std::strcmp(languageSetting, "ja") == 0;
    case TCMenuCommand::UseLanguageEnglish:
        return std::strcmp(languageSetting, "en") == 0;
    case TCMenuCommand::ToggleKeyboard:
        return keyboardShown;
    case TCMenuCommand::UseJISLayout:
        return keyboard == tc_keyboard_get(TC_LAYOUT_JIS);
    case TCMenuCommand::UseUSLayout:
        return keyboard == tc_keyboard_get(TC_LAYOUT_US);
    case TCMenuCommand::UseJapaneseInputMethod:
        return japaneseInputSetting == TCJapaneseInput::InputMethod;
    case TCMenuCommand::UseJapaneseRomaji:
        return japaneseInputSetting == TCJapaneseInput::Romaji;
    case TCMenuCommand::UseRomajiHepburn:
        return romajiStyleSetting == TCRomajiStyle::Hepburn;
    case TCMenuCommand::UseRomajiKunrei:
        return romajiStyleSetting == TCRomajiStyle::Kunrei;
    default:
        return false;
    }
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
    if (TCFileStampOf(genreLists.paths.at(index)).size > MAX_PRACTICE_BYTES) {
        ui.resultField->setText(
            TCSF(TC_MSG_FILE_TOO_LARGE_TO_PRACTISE, unsigned(MAX_PRACTICE_BYTES >> 20)));
        return;
    }
    const QByteArray path = TCPathBytes(genreLists.paths.at(index));
    const int st = tc_problemset_load_file(&problems, path.constData());
    if (st != TC_OK) {
        tc_problemset_free(&problems);
        ui.resultField->setText(TCSF(TC_MSG_EXERCISES_LOAD_FAILED, tc_status_message(st)));
        TCSetTextColor(ui.resultField, TCFailureLineColor());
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

    session = tc_session_new(ui.judgePopup->currentIndex() == TC_JUDGE_FREE ? TC_JUDGE_FREE
                                                                            : TC_JUDGE_STRICT);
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
    TCSetTextColor(ui.resultField, TCControlTextColor(ui.window));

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
    tc_speed_report speed{}; // slow pairs add a little weight, errors decide
    if (history) {
        const QByteArray setId = currentSetId.toUtf8();
        const char *input = romaji.active ? "romaji" : asciiProblems ? nullptr : "";
        tc_weak_analyze_input(history, setId.constData(), input, WEAK_DAYS, TCWallSeconds(),
                              &report);
        tc_speed_analyze(history, setId.constData(), input, WEAK_DAYS, TCWallSeconds(), nullptr,
                         &speed);
    }
    if (romaji.active)
        romajiWeights(report, speed);
    else
        tc_speed_weights(&report, &speed, &problems, weights.data());
    tc_speed_report_free(&speed);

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
            names << TCStr(TC_MSG_SPACE);
        } else {
            char bytes[4];
            const size_t n = tc_utf8_encode(ch, bytes);
            names << QString::fromUtf8(bytes, qsizetype(n));
        }
    }
    tc_weak_report_free(&report);

    if (names.isEmpty())
        return TCSF(TC_MSG_WEAK_PRACTICE_NONE, WEAK_DAYS);
    return TCSF(TC_MSG_WEAK_PRACTICE_CHARS, WEAK_DAYS,
                names.join(QLatin1Char(' ')).toUtf8().constData());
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

void TCController::typedText(const QString &text)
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
    afterInput(before);
}

// After judged input that did not end the session: whether it added a miss
// (since `before`), the next exercise when this one is done, the displays.
void TCController::afterInput(const tc_stats &before)
{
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

void TCController::typedBackspace()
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
        time = TCStr(TC_MSG_TIMER_WAITING);
    else if (tc_session_paused(session, now))
        time = TCSF(TC_MSG_TIMER_PAUSED, elapsed);
    else if (limit > 0)
        time = TCSF(TC_MSG_TIME_LEFT, std::max(0.0, limit / 1000.0 - elapsed));
    else
        time = TCSF(TC_MSG_TIME_ELAPSED, elapsed);
    // The pause message makes the line long; it is set smaller rather than
    // losing the counts at the field's right edge.
    const QString line = TCSF(TC_MSG_PROGRESS, time.toUtf8().constData(), st.completed, st.misses);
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
    if (saveFailed)
        keepUnsaved();
    if (historyController)
        historyController->reloadIfVisible();
    if (weakController)
        weakController->reloadIfVisible();
    showSessionKeyboard();

    const QString speedLabel = speedText(speed);
    const QString accuracyText =
        accuracy < 0 ? TCStr(TC_MSG_MEASURING) : TCFormat("%.1f %%", accuracy);
    const QString result =
        TCSF(TC_MSG_RESULT, speedLabel.toUtf8().constData(), accuracyText.toUtf8().constData(),
             st.correct_chars, st.completed, st.misses, st.corrections, st.elapsed_ms / 1000.0,
             saveLine.toUtf8().constData()) +
        imeResultLine() + TCSpeedResultLine(session);
    // The goal, composing and slowest-pair lines can make the text taller
    // than its field; it is set smaller (down to 10 points) rather than cut
    // off.
    double size = 14;
    while (size > 10 && TCWrappedTextHeight(result, TCSystemFont(size), ui.resultField->width()) >
                            ui.resultField->height())
        size -= 0.5;
    TCSetTextColor(ui.resultField, TCControlTextColor(ui.window));
    ui.resultField->setFont(TCSystemFont(size));
    ui.resultField->setText(result);
    ui.statusField->setFont(TCSystemFont(14));
    ui.statusField->setText(TCStr(TC_MSG_FINISHED));

    releaseSession();
    ui.inputView->clear();
    setProblemPlain(TCStr(TC_MSG_CHOOSE_AND_START), TCSystemFont(18));
    ui.noteField->clear();
    layoutProblem();
    setControlsRunning(false);
    if (QWidget *focus = ui.window->focusWidget())
        focus->clearFocus();
}

// Moves the running session to the unsaved ones, with what its record
// needs; releaseSession then leaves it alone.
void TCController::keepUnsaved()
{
    try {
        unsaved.push_back({session, currentSetId.toUtf8(), currentGenre.toUtf8(), practiceName(),
                           inputMethodName(), problems.version, startedUnix});
    } catch (const std::bad_alloc &) {
        return;
    }
    session = nullptr;
}

// The practice mode and the input method stored with the running session.
// Romaji results are never compared or totalled with those typed through
// the input method: the input method is part of the condition.
const char *TCController::practiceName() const
{
    return !weights.empty() ? "weak" : tc_session_time_limit(session) > 0 ? "timed" : "free";
}

const char *TCController::inputMethodName() const
{
    return romaji.active ? "romaji" : "";
}

// Saves the sessions kept unsaved, oldest first, until one fails; returns
// how many were saved.
int TCController::saveUnsaved()
{
    const QByteArray platform = TCPlatformLabel().toUtf8();
    const QByteArray version = TCAppVersion().toUtf8();
    int saved = 0;
    while (!unsaved.empty()) {
        const Unsaved &u = unsaved.front();
        const tc_save_info info = {u.startedUnix,        u.setId.constData(), u.setVersion,
                                   u.genre.constData(),  u.practice,          u.input,
                                   platform.constData(), version.constData()};
        if (tc_history_save(history, &info, u.session, nullptr) != TC_OK)
            break;
        tc_session_free(u.session);
        unsaved.erase(unsaved.begin());
        saved++;
    }
    return saved;
}

QString TCController::saveHistory()
{
    saveFailed = false;
    if (!history && !reopenHistoryIfBusy()) {
        saveFailed = historyRetry;
        return saveFailed ? TCSF(TC_MSG_SESSION_KEPT_UNSAVED, tc_status_message(TC_ERR_DATABASE))
                          : historyError;
    }
    checkHistory();
    if (!history)
        return historyError;
    const int earlier = saveUnsaved();
    const QString earlierLine =
        earlier > 0 ? TCSF(TC_MSG_EARLIER_SESSIONS_SAVED, unsigned(earlier)) : QString();
    tc_stats st;
    tc_session_stats(&st, session);
    const QByteArray setId = currentSetId.toUtf8();
    const QByteArray genre = currentGenre.toUtf8();
    const QByteArray platform = TCPlatformLabel().toUtf8();
    const QByteArray version = TCAppVersion().toUtf8();
    const tc_save_info info = {startedUnix,          setId.constData(),  problems.version,
                               genre.constData(),    practiceName(),     inputMethodName(),
                               platform.constData(), version.constData()};
    int64_t id = 0;
    const int st_save = tc_history_save_composed(history, &info, session, ime.records.data(),
                                                 ime.records.size(), &id);
    if (st_save == TC_ERR_EMPTY)
        return TCStr(TC_MSG_RECORD_NOTHING_TYPED) + earlierLine;
    if (st_save != TC_OK) {
        saveFailed = true;
        return TCSF(TC_MSG_SESSION_KEPT_UNSAVED, tc_status_message(st_save)) + earlierLine;
    }
    tc_past_comparison past{};
    if (tc_history_compare_with_past(history, id, &past) != TC_OK)
        return TCSF(TC_MSG_RECORD_SAVE_FAILED, tc_status_message(TC_ERR_DATABASE));
    if (!past.comparable)
        return TCSF(TC_MSG_RECORD_SAVED_TOO_SHORT, unsigned(TC_HISTORY_MIN_ELAPSED_MS / 1000)) +
               earlierLine;

    // Romaji speeds are keys per minute.
    const bool keys = romaji.active;
    QString line;
    if (past.new_best && past.has_best)
        line = TCSF(keys ? TC_MSG_ROMAJI_NEW_BEST : TC_MSG_RECORD_NEW_BEST, past.best_cpm);
    else if (past.new_best)
        line = TCStr(TC_MSG_RECORD_FIRST);
    else
        line = TCSF(keys ? TC_MSG_ROMAJI_BEST : TC_MSG_RECORD_BEST, past.best_cpm);
    if (past.has_last) {
        const double speed = tc_stats_speed_cpm(&st);
        line += TCSF(keys ? TC_MSG_ROMAJI_LAST : TC_MSG_RECORD_LAST_TIME, past.last_cpm,
                     speed - past.last_cpm);
    }
    return line + goalText(st) + earlierLine;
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
        return TCSF(TC_MSG_GOAL_TOO_SHORT, unsigned(TC_HISTORY_MIN_ELAPSED_MS / 1000));
    QString text = TCStr(TC_MSG_GOAL_PREFIX);
    if (speed == TC_GOAL_ACHIEVED)
        text += TCSF(TC_MSG_GOAL_SPEED_ACHIEVED, goal.target_cpm);
    else if (speed == TC_GOAL_NOT_REACHED)
        text += TCSF(TC_MSG_GOAL_SPEED_TO_GO, goal.target_cpm,
                     goal.target_cpm - tc_stats_speed_cpm(&st));
    if (accuracy == TC_GOAL_ACHIEVED)
        text += TCSF(TC_MSG_GOAL_ACCURACY_ACHIEVED, goal.target_accuracy);
    else if (accuracy == TC_GOAL_NOT_REACHED)
        text += TCSF(TC_MSG_GOAL_ACCURACY_TO_GO, goal.target_accuracy,
                     goal.target_accuracy - tc_stats_accuracy(&st));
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
// Categories, secondary windows and the window being activated

// The set id of the category selected in the pop-up, or empty.
QString TCController::selectedSetId() const
{
    const int index = ui.genrePopup->currentIndex();
    return index >= 0 && index < genreLists.count() ? genreLists.setIds.at(index) : QString();
}

// When the window is activated outside a session the folders are scanned
// once; the pop-up is rebuilt only when the files changed.
void TCController::windowActivated()
{
    if (session) {
        // Typing goes on where it left off, whatever had the focus.
        ui.inputView->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    const QString selected = selectedSetId();
    TCGenreLists fresh = findGenres();
    const bool changed = fresh.paths != genreLists.paths;
    genreLists = std::move(fresh);
    if (changed) {
        applyGenres(selected);
        return;
    }
    // The selected file may have been edited meanwhile.
    const double height = regionHeight;
    const bool notes = setHasNotes;
    measureGenre(ui.genrePopup->currentIndex());
    if (regionHeight != height || setHasNotes != notes)
        relayout();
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
        setProblemPlain(
            TCStr(genreLists.isEmpty() ? TC_MSG_NO_BUILTIN_EXERCISES : TC_MSG_CHOOSE_AND_START),
            TCSystemFont(18));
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
    if (!historyController) {
        historyController = std::make_unique<TCHistoryController>(history);
        TCOnWindowHidden(historyController->window(), [this] { releaseQueryMemory(); });
    }
    historyController->showWindow();
}

void TCController::showWeakAnalysis()
{
    if (!weakController) {
        weakController =
            std::make_unique<TCWeakController>(history, genreLists.setIds, genreLists.names);
        weakController->setKeyboard(keyboard);
        TCOnWindowHidden(weakController->widgets().window, [this] { releaseQueryMemory(); });
    }
    // Opened afresh, it analyses the way the learner types now.
    if (!weakController->isVisible())
        weakController->setInput(japaneseInputSetting == TCJapaneseInput::Romaji
                                     ? TCWeakController::Input::Romaji
                                     : TCWeakController::Input::InputMethod);
    weakController->showWindowForSet(selectedSetId());
}

// The history and weak-spot windows query a long history quickly because the
// connection keeps the pages it has read; once neither is open, that memory
// (and the heap freed with it) goes back to the system.
void TCController::releaseQueryMemory()
{
    const bool historyOpen = historyController && historyController->window()->isVisible();
    const bool weakOpen = weakController && weakController->isVisible();
    if (historyOpen || weakOpen)
        return;
    tc_history_release_memory(history);
    TCReturnFreedMemory();
}

void TCController::listenTo(TCAddProblemController *window)
{
    connect(window, &TCAddProblemController::categoriesChanged, this,
            [this] { reloadGenresSelecting(QString()); });
}

void TCController::showAddProblem()
{
    if (!addProblemController) {
        addProblemController = std::make_unique<TCAddProblemController>();
        listenTo(addProblemController.get());
    }
    addProblemController->showWindow();
}

// When no file manager starts (no xdg-open, or nothing it can hand the
// folder to), the practice window says so and names the folder, so the
// learner can open it another way.
bool TCController::openUserProblemFolder()
{
    const std::optional<QString> dir = userProblemDir();
    if (dir && TCOpenInFileBrowser(*dir))
        return true;
    ui.resultField->setText(dir ? TCSF(TC_MSG_NO_FILE_MANAGER, dir->toUtf8().constData())
                                : TCStr(TC_MSG_ADD_NO_PLACE));
    return false;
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
