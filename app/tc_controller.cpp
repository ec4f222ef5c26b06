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

#include "tc_colours.h"

#include "tc_grade_text.h"
#include "tc_history_wait.h"

#include "tc_add_problem_controller.h"
#include "tc_char_names.h"
#include "tc_history_controller.h"
#include "tc_join_class_dialog.h"
#include "tc_kana_typing.h"
#include "tc_keyboard_view.h"
#include "tc_lesson_targets_dialog.h"
#include "tc_review_controller.h"
#include "tc_romaji_typing.h"
#include "tc_teacher_controller.h"
#include "tc_toolkit.h"
#include "tc_weak_controller.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{

// The practice modes of the pop-up, by item index.
enum {
    PRACTICE_FREE = 0,
    PRACTICE_ONE_MINUTE = 1,
    PRACTICE_FIVE_MINUTES = 2,
    PRACTICE_TEN_MINUTES = 3,
    PRACTICE_WEAK = 4,
    PRACTICE_LESSON = 5
};

// The time limit of a mode pop-up entry (0: none).
static uint32_t time_limit_of(int practice)
{
    switch (practice) {
    case PRACTICE_ONE_MINUTE:
        return 60000;
    case PRACTICE_FIVE_MINUTES:
        return 300000;
    case PRACTICE_TEN_MINUTES:
        return 600000;
    default:
        return 0;
    }
}
constexpr int WEAK_DAYS = 30;
constexpr int WEAK_NAMES = 8;
// The most exercises weak-spot practice weighs at Start: weighing each of
// a huge category (a romaji guide for every one) would hold the window for
// seconds, and a session draws a few hundred at most.
constexpr size_t WEIGHED_AT_MOST = 10000;
constexpr int WEAK_DRAWS = 8;

QString utf8(const char *s)
{
    return QString::fromUtf8(s ? s : "");
}

} // namespace

// ---------------------------------------------------------------------------
// Creating and releasing

TCController::TCController(std::optional<TCLearner> chosen)
{
    TCRandomSeed(uint32_t(TCWallSeconds()));
    categoryLoader.onLoaded = [this](std::unique_ptr<TCCategoryLoad> load) {
        categoryLoaded(std::move(load));
    };
    learner = chosen ? *chosen : TCCurrentLearner();
    recorder = std::make_unique<TCPracticeRecorder>(
        learner.folder.isEmpty() ? std::nullopt : std::optional<QString>(learner.folder));
    settings.load(recorder->handle());
    settings.applyLaunchJapaneseInput();
    soundSet.setOn(TCSound::Click, settings.clickSound);
    soundSet.setOn(TCSound::Error, settings.errorSound);
    genreLists = findGenres();
    lessons.find(nullptr);
    buildWindow();
    applyColourScheme();
    timer = TCRepeatingTimer(this, [this] { tick(); });
    // Closing the practice window ends the program: the menu bar lives in
    // it, so the other windows would be left without one.
    TCOnWindowClose(ui.window, [this] { windowWillClose(); });
    // The windows that borrow the history are made again on their next use.
    connect(recorder.get(), &TCPracticeRecorder::handleChanged, this, [this] {
        historyController.reset();
        weakController.reset();
    });
    connect(recorder.get(), &TCPracticeRecorder::damageFound, this,
            [this](const QString &line) { ui.resultField->setText(line); });
    if (!recorder->handle())
        ui.resultField->setText(recorder->errorText());
    else if (!recorder->openNotice().isEmpty())
        ui.resultField->setText(recorder->openNotice());
    else if (settings.noInputMethodYet)
        ui.resultField->setText(TCStr(TC_MSG_FIRST_RUN_NO_IME));
    setUpClassroom();
    // The display connection lost: the toolkit ends the program without
    // leaving the event loop, so the running session is saved (or kept)
    // from there, windows untouched.
    TCOnAbruptExit([this] {
        if (session)
            finishAndSave();
        settings.storeLast(recorder->handle());
        recorder->lastTry();
    });
}

TCController::~TCController()
{
    TCOnAbruptExit({});
    categoryLoader.onLoaded = nullptr; // a read still running ends unheard
    categoryLoader.cancel();
    if (weakReading.valid())
        weakReading.wait(); // it reports to this object
    if (timer)
        timer->stop();
    releaseSession();
    useReadings(nullptr);
    reviewController.reset();
    historyController.reset();
    weakController.reset();
    addProblemController.reset();
    teacherController.reset();
    joinClassDialog.reset();
    lessonTargets.reset();
    // Quitting never waits for a send in progress for long.
    classroomState.reset();
    // Stops the damage check, makes a last try at the sessions kept
    // unsaved and closes the history.
    recorder.reset();
    delete ui.window;
    ui.window = nullptr;
}

void TCController::showWindow()
{
    TCCentreWindow(ui.window);
    TCShowAndActivate(ui.window);
    // Shown, its texts measure at their real widths: the height follows
    // the content (the remembered place, width and added height stay).
    relayout();
    // The check reads the whole file, so it starts once the window is up
    // (once per run: it does nothing after it ran).
    QTimer::singleShot(200, this, [this] { startHistoryCheck(); });
}

void TCController::windowWillClose()
{
    quit();
}

void TCController::quit()
{
    // Quitting closes every window, which comes back here: once is enough.
    if (quitting)
        return;
    quitting = true;
    endSession();
    recorder->lastTry();
    const size_t kept = recorder->keptInFileCount(), held = recorder->heldInMemoryCount();
    if (kept + held > 0) {
        QString where;
        if (kept > 0)
            where = TCSF(TC_MSG_QUIT_RECORDS_KEPT_WHERE, recorder->keptFile().toUtf8().constData());
        if (held > 0)
            where += (where.isEmpty() ? QString() : QStringLiteral("\n")) +
                     TCSF(TC_MSG_QUIT_RECORDS_LOST, unsigned(held));
        TCRunAlert(ui.window, TCSF(TC_MSG_QUIT_RECORDS_KEPT, unsigned(kept + held)), where,
                   {TCStr(TC_MSG_OK)});
    }
    TCQuitApplication();
}

void TCController::endForExit()
{
    quitting = true; // no dialog when the windows close
    endSession();
    recorder->lastTry();
}

void TCController::startHistoryCheck()
{
    recorder->startCheck();
}

void TCController::checkHistory()
{
    recorder->check();
}

void TCController::toggleKeyboard()
{
    applyKeyboardShown(!settings.keyboardShown);
    storeSetting(TC_SETTING_SHOW_KEYBOARD, settings.keyboardShown ? "1" : "0");
}

void TCController::toggleHighContrast()
{
    settings.highContrast = !settings.highContrast;
    applyColourScheme();
    storeSetting(TC_SETTING_HIGH_CONTRAST, settings.highContrast ? "1" : "0");
}

// The scheme of the learner's setting; the typed text's colours are set
// per character, so they are set again.
void TCController::applyColourScheme()
{
    TCSetColourScheme(settings.highContrast ? TCColourScheme::HighContrast
                                            : TCColourScheme::Normal);
    updateInputDisplay();
}

void TCController::setLayout(int layout)
{
    const tc_keyboard *kb = tc_keyboard_get(unsigned(layout));
    if (!kb)
        return;
    settings.keyboard = kb;
    ui.keyboardView->setKeyboard(kb);
    if (weakController)
        weakController->setKeyboard(kb);
    if (historyController)
        historyController->setKeyboard(kb);
    storeSetting(TC_SETTING_KEYBOARD, tc_keyboard_setting_name(layout));
    if (session)
        updateKeyboardGuide();
    else
        showIdleKeyboard();
}

void TCController::chooseLanguage(const char *code)
{
    const int lang = std::strcmp(code, "auto") == 0 ? tc_lang_get() : tc_lang_from_code(code);
    if (std::strcmp(code, settings.language) == 0)
        return;
    settings.setLanguage(code);
    storeSetting(TC_SETTING_LANGUAGE, settings.language);
    TCRunAlert(ui.window, QString::fromUtf8(tc_str_in(lang, TC_MSG_LANGUAGE)),
               QString::fromUtf8(tc_str_in(lang, TC_MSG_LANGUAGE_NEXT_START)),
               {QString::fromUtf8(tc_str_in(lang, TC_MSG_OK))});
}

void TCController::chooseJapaneseInput(TCJapaneseInput input)
{
    if (session || input == settings.japaneseInput)
        return;
    settings.japaneseInput = input;
    storeSetting(TC_SETTING_JAPANESE_INPUT, TCPracticeSettings::japaneseInputName(input));
    const std::unique_ptr<TCTypingMode> japanese = TCMakeTypingMode(input, false);
    ui.keyboardView->setKanaLegends(japanese->showsKanaLegends());
    const QString switched = ensureKanaKeyboard(*japanese);
    if (!switched.isEmpty())
        ui.resultField->setText(switched);
    // The exercise region holds the guide line (and readings) only in
    // romaji; the last session's review stays.
    measureGenre(ui.genrePopup->currentIndex());
    relayout();
}

void TCController::chooseRomajiStyle(TCRomajiStyle style)
{
    if (session || style == settings.romajiStyle)
        return;
    settings.romajiStyle = style;
    storeSetting(TC_SETTING_ROMAJI_STYLE,
                 tc_romaji_style_name(style == TCRomajiStyle::Kunrei ? TC_ROMAJI_KUNREI
                                                                     : TC_ROMAJI_HEPBURN));
}

void TCController::chooseExamPenalty(uint32_t charsPerMiss)
{
    if (session || !tc_penalty_valid(charsPerMiss))
        return;
    settings.examPenalty = charsPerMiss;
    storeSetting("exam_penalty", QByteArray::number(charsPerMiss).constData());
}

void TCController::chooseRace(TCRaceKind kind, uint32_t pacerCpm)
{
    if (session)
        return;
    settings.race = kind;
    storeSetting("race", kind == TCRaceKind::Best    ? "best"
                         : kind == TCRaceKind::Pacer ? "pacer"
                                                     : "off");
    if (kind == TCRaceKind::Pacer && pacerCpm > 0) {
        settings.pacerCpm = pacerCpm;
        storeSetting("pacer_cpm", QByteArray::number(pacerCpm).constData());
    }
}

void TCController::toggleSound(TCSound sound)
{
    const bool on = !soundSet.isOn(sound);
    soundSet.setOn(sound, on);
    (sound == TCSound::Error ? settings.errorSound : settings.clickSound) = on;
    storeSetting(sound == TCSound::Error ? "sound_error" : "sound_click", on ? "1" : "0");
}

// Race My Best and the pacer run in free practice and the timed tests.
QString TCController::startRace()
{
    race.stop();
    raceCaret = -1;
    if (settings.race == TCRaceKind::None)
        return QString();
    if (!weights.empty() || ui.practicePopup->currentIndex() == PRACTICE_WEAK)
        return TCStr(TC_MSG_RACE_NOT_WEAK);
    if (settings.race == TCRaceKind::Pacer) {
        race.racePacer(settings.pacerCpm);
        return QString();
    }
    tc_condition c{};
    const QByteArray setId = currentSetId.toUtf8();
    qstrncpy(c.set_id, setId.constData(), sizeof c.set_id);
    qstrncpy(c.practice, practiceName(), sizeof c.practice);
    qstrncpy(c.judge,
             tc_session_mode(session) == TC_JUDGE_FREE ? TC_JUDGE_FREE_NAME : TC_JUDGE_STRICT_NAME,
             sizeof c.judge);
    qstrncpy(c.input_method, inputMethodName(), sizeof c.input_method);
    c.time_limit_ms = tc_session_time_limit(session);
    return race.raceBest(recorder->handle(), c);
}

// Racing the best: its exercises first, in the order it typed them (those
// of the set that can still be typed), so that its caret runs over the
// same text (an older romaji best listed guide spellings: they are named
// as the exercises they spell); then the usual order.
void TCController::followBestsOrder()
{
    bestsOrder.clear();
    bestPos = 0;
    const int64_t id = race.bestSessionId();
    if (id == 0 || lessonRunning)
        return;
    std::vector<uint64_t> ids(4096);
    size_t n = 0;
    if (tc_history_session_problem_ids(recorder->handle(), id, ids.data(), ids.size(), &n) != TC_OK)
        return;
    ids.resize(n);
    mode->idsAsWritten(typingContext(), ids); // older romaji bests list guide spellings
    QHash<uint64_t, uint64_t> typeable;       // exercise id -> index in the set
    for (const uint64_t index : order)
        typeable.insert(problems.items[index].id, index);
    for (size_t i = 0; i < n; i++) {
        const auto it = typeable.constFind(ids[i]);
        if (it == typeable.constEnd())
            break; // the race is on the same text only up to a missing exercise
        bestsOrder.push_back(it.value());
    }
    if (!bestsOrder.empty())
        current = bestsOrder.front();
}

// Moves the race caret and tells the lead; the caret is repainted only when
// it moved.
void TCController::updateRace(uint64_t now)
{
    const TCPracticeRace::Standing s = race.standing(session, now);
    raceLine = race.statusText(s);
    if (s.caret != raceCaret) {
        raceCaret = s.caret;
        updateProblemDisplay();
    }
}

void TCController::storeSetting(const char *key, const char *value)
{
    TCPracticeSettings::store(recorder->handle(), key, value);
}

bool TCController::validateMenuItem(TCMenuCommand command) const
{
    switch (command) {
    case TCMenuCommand::UseLanguageAuto:
        return std::strcmp(settings.language, "auto") == 0;
    case TCMenuCommand::UseLanguageJapanese:
        return std::strcmp(settings.language, "ja") == 0;
    case TCMenuCommand::UseLanguageEnglish:
        return std::strcmp(settings.language, "en") == 0;
    case TCMenuCommand::ToggleKeyboard:
        return settings.keyboardShown;
    case TCMenuCommand::ToggleHighContrast:
        return settings.highContrast;
    case TCMenuCommand::UseJISLayout:
        return settings.keyboard == tc_keyboard_get(TC_LAYOUT_JIS);
    case TCMenuCommand::UseUSLayout:
        return settings.keyboard == tc_keyboard_get(TC_LAYOUT_US);
    case TCMenuCommand::UseJapaneseInputMethod:
        return settings.japaneseInput == TCJapaneseInput::InputMethod;
    case TCMenuCommand::UseJapaneseRomaji:
        return settings.japaneseInput == TCJapaneseInput::Romaji;
    case TCMenuCommand::UseJapaneseKana:
        return settings.japaneseInput == TCJapaneseInput::Kana;
    case TCMenuCommand::UseRomajiHepburn:
        return settings.romajiStyle == TCRomajiStyle::Hepburn;
    case TCMenuCommand::UseRomajiKunrei:
        return settings.romajiStyle == TCRomajiStyle::Kunrei;
    case TCMenuCommand::UsePenaltyNone:
        return settings.examPenalty == 0;
    case TCMenuCommand::UsePenalty1:
        return settings.examPenalty == 1;
    case TCMenuCommand::UsePenalty3:
        return settings.examPenalty == 3;
    case TCMenuCommand::UsePenalty5:
        return settings.examPenalty == 5;
    case TCMenuCommand::SoundClick:
        return soundSet.isOn(TCSound::Click);
    case TCMenuCommand::SoundError:
        return soundSet.isOn(TCSound::Error);
    case TCMenuCommand::RaceOff:
        return settings.race == TCRaceKind::None;
    case TCMenuCommand::RaceBest:
        return settings.race == TCRaceKind::Best;
    case TCMenuCommand::RacePacer60:
    case TCMenuCommand::RacePacer100:
    case TCMenuCommand::RacePacer150:
    case TCMenuCommand::RacePacer200:
    case TCMenuCommand::RacePacer300: {
        static const uint32_t speeds[] = {60, 100, 150, 200, 300};
        const uint32_t cpm = speeds[int(command) - int(TCMenuCommand::RacePacer60)];
        return settings.race == TCRaceKind::Pacer && settings.pacerCpm == cpm;
    }
    default:
        return false;
    }
}

void TCController::releaseSession()
{
    race.stop();
    raceCaret = -1;
    raceLine.clear();
    mode.reset();
    tc_session_free(session);
    session = nullptr;
    if (problemsLoaded && problemsFromLoad && loadedCategory)
        loadedCategory->set = problems; // given back for the next Start
    else if (problemsLoaded)
        tc_problemset_free(&problems);
    problems = tc_problemset{};
    problemsLoaded = false;
    problemsFromLoad = false;
    order.clear();
    order.shrink_to_fit();
    weights.clear();
    weights.shrink_to_fit();
    lessonRunning = false;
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
    tc_romaji_readings *lessonReadings = nullptr;
    int st = TC_OK;
    if (lessonMode()) {
        // A lesson written now for the course's states in the history, in
        // a region measured for lessons of those states.
        lessons.update(index, recorder->handle());
        measureGenre(index);
        relayout();
        st = lessons.lesson(index, TCRandom(), &problems, &lessonReadings);
        lessonRunning = st == TC_OK;
    } else {
        // The category was read at its selection; when that is still going
        // on, the session starts once it is done and the window answers
        // meanwhile.
        if (!ensureLoaded(genreLists.paths.at(index))) {
            waitToStart();
            return;
        }
        const TCCategoryLoad &load = *loadedCategory;
        if (load.tooLarge) {
            ui.resultField->setText(
                TCSF(TC_MSG_FILE_TOO_LARGE_TO_PRACTISE, unsigned(MAX_PRACTICE_BYTES >> 20)));
            return;
        }
        st = load.status;
        // A line too long to show or type in reasonable time is named, and
        // nothing starts.
        if (st == TC_OK && load.longLine != 0) {
            ui.resultField->setText(TCSF(TC_MSG_EXERCISE_LINE_TOO_LONG, unsigned(load.longLine),
                                         TC_PROBLEM_MAX_LINE_BYTES >> 10));
            TCSetTextColor(ui.resultField, TCFailureLineColor());
            return;
        }
        if (st == TC_OK) { // the session borrows the exercises until it ends
            problems = std::exchange(loadedCategory->set, tc_problemset{});
            problemsFromLoad = true;
        }
    }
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

    asciiProblems = lessonRunning ? TCIsAsciiSet(problems) : loadedCategory->ascii;

    QString romajiMessage;
    try {
        mode = TCMakeTypingMode(japaneseInputNow(), asciiProblems);
        // Kanji exercises are typed or guided through their readings.
        if (lessonRunning)
            useReadings(lessonReadings); // a category's were read with it
        if (!mode->typeableOrder(typingContext(), order, &romajiMessage)) {
            releaseSession();
            ui.resultField->setText(romajiMessage);
            return;
        }
    } catch (const std::bad_alloc &) {
        releaseSession();
        return;
    }
    const QString switched = ensureKanaKeyboard(*mode);
    if (!switched.isEmpty())
        romajiMessage += (romajiMessage.isEmpty() ? QString() : QStringLiteral("\n")) + switched;
    if (!lessonRunning) // a lesson goes from single kana to words, in order
        shuffleOrder();
    orderPos = 0;
    current = order.front();

    QString weakMessage;
    if (ui.practicePopup->currentIndex() == PRACTICE_WEAK) {
        const std::optional<QString> weak = prepareWeakPractice();
        if (!weak) {
            releaseSession();
            waitToStart();
            return;
        }
        weakMessage = *weak;
        if (!weights.empty())
            current = weightedDraw(false);
    }

    settings.rememberLast(currentSetId, ui.practicePopup->currentIndex(),
                          ui.judgePopup->currentIndex());
    session = tc_session_new(ui.judgePopup->currentIndex() == TC_JUDGE_FREE ? TC_JUDGE_FREE
                                                                            : TC_JUDGE_STRICT);
    if (!session) {
        releaseSession();
        return;
    }
    const uint32_t limit = time_limit_of(ui.practicePopup->currentIndex());
    // The penalty is the test's condition from its start.
    sessionPenalty = assignmentPenalty.value_or(settings.examPenalty);
    tc_timed_practice(sessionPenalty, timedPractice);
    if (limit > 0)
        tc_session_set_time_limit(session, limit);
    else if (setHasNotes)
        tc_session_set_pause_between(session, 1);

    lastWasMiss = false;
    const QString raceMessage = startRace();
    followBestsOrder();
    exerciseChars.clear();
    if (!mode->setProblem(typingContext())) {
        releaseSession();
        return;
    }
    exerciseChars.push_back(uint32_t(problems.items[current].cp_count));
    if (!raceMessage.isEmpty())
        weakMessage += (weakMessage.isEmpty() ? QString() : QStringLiteral("\n")) + raceMessage;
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

void TCController::waitToStart()
{
    if (startWhenLoaded)
        return;
    startWhenLoaded = true;
    statusBeforeLoading = ui.statusField->text();
    ui.statusField->setText(TCStr(TC_MSG_LOADING_EXERCISES));
    setControlsRunning(true);
    ui.inputView->setReadOnly(true);
}

std::optional<QString> TCController::prepareWeakPractice()
{
    try {
        weights.assign(problems.count, 0.0);
    } catch (const std::bad_alloc &) {
        weights.clear();
        return QString(); // shuffled order, recorded as free practice
    }

    // Errors decide, slow pairs add a little weight; romaji and kana-key
    // sessions also give the kana their keys spelt and their slow kana
    // pairs.
    const QByteArray setId = currentSetId.toUtf8();
    const char *method = mode->weakInput(typingContext());
    const QByteArray input = method ? QByteArray(method) : QByteArray();
    std::unique_ptr<TCWeakSpots> spots = std::move(weakRead);
    if (spots &&
        (spots->setId != setId || spots->input != input || spots->input.isNull() != input.isNull()))
        spots.reset(); // read for another Start
    if (tc_history *h = recorder->handle(); h && !spots) {
        // Read at once unless another program holds the lock: then on a
        // thread and connection of their own, the window answering.
        {
            const TCHistoryWait noWait(h, 0);
            spots = TCReadWeakSpots(h, setId, input, WEAK_DAYS, TCWallSeconds());
        }
        if (spots->status == TC_ERR_DATABASE && !weakReading.valid()) {
            try {
                weakReading =
                    std::async(std::launch::async, [this, path = recorder->historyFile().toUtf8(),
                                                    setId, input] {
                        std::unique_ptr<TCWeakSpots> read =
                            TCReadWeakSpotsAt(path, setId, input, WEAK_DAYS, TCWallSeconds());
                        QMetaObject::invokeMethod(
                            this, [this] { weakSpotsRead(); }, Qt::QueuedConnection);
                        return read;
                    });
                return std::nullopt;
            } catch (const std::exception &) {
                // No thread: weighed without the history, as after a failed read.
            }
        } else if (spots->status == TC_ERR_DATABASE) {
            return std::nullopt; // the read running serves this Start too
        }
    }
    if (!spots)
        spots = std::make_unique<TCWeakSpots>(); // no history
    tc_weak_report &report = spots->report;
    const tc_weak_kana_report &kana = spots->kana;
    mode->nameAsWritten(typingContext(), report);
    weighExercises(report, kana, spots->speed, spots->speedKana);
    const QStringList names = mode->weakNames(report, kana, WEAK_NAMES);

    if (names.isEmpty())
        return TCSF(TC_MSG_WEAK_PRACTICE_NONE, WEAK_DAYS);
    return TCSF(TC_MSG_WEAK_PRACTICE_CHARS, WEAK_DAYS,
                names.join(QLatin1Char(' ')).toUtf8().constData());
}

// The weights of the session's exercises by the weak spots: of each of
// them, or, for a huge category, of a random sample of WEIGHED_AT_MOST of
// them (the start of the shuffled order); the others weigh 0.
void TCController::weighExercises(const tc_weak_report &report, const tc_weak_kana_report &kana,
                                  const tc_speed_report &speed,
                                  const tc_speed_kana_report &speedKana)
{
    if (order.size() <= WEIGHED_AT_MOST) {
        mode->weights(typingContext(), report, kana, speed, speedKana, weights);
        return;
    }
    try {
        std::vector<tc_problem> items;
        items.reserve(WEIGHED_AT_MOST);
        for (size_t k = 0; k < WEIGHED_AT_MOST; k++)
            items.push_back(problems.items[order[k]]);
        tc_problemset sample = problems; // borrows the exercises' texts
        sample.items = items.data();
        sample.count = items.size();
        TCTypingContext c = typingContext();
        c.problems = &sample;
        c.current = 0;
        std::vector<double> sampled(sample.count, 0.0);
        mode->weights(c, report, kana, speed, speedKana, sampled);
        for (size_t k = 0; k < sample.count; k++)
            weights[order[k]] = sampled[k];
    } catch (const std::bad_alloc &) {
        weights.clear(); // shuffled order, recorded as free practice
    }
}

// A draw by weight. After an exercise it avoids repeating that one: up to
// eight draws, the eighth taken whatever it is; a set of one repeats it.
uint64_t TCController::weightedDraw(bool avoidRepeat)
{
    const uint64_t count = problems.count;
    uint64_t pick = tc_weak_pick(weights.data(), count, TCRandomFraction());
    for (int draw = 1; avoidRepeat && draw < WEAK_DRAWS && count > 1 && pick == current; draw++)
        pick = tc_weak_pick(weights.data(), count, TCRandomFraction());
    // Exercises left out of the session's order weigh 0; the fallback of
    // the draw (the last index) must not bring one back.
    if (mode->leavesExercisesOut() && weights[pick] <= 0)
        pick = order.front();
    return pick;
}

// ---------------------------------------------------------------------------
// Running

void TCController::nextProblem()
{
    if (!weights.empty()) {
        current = weightedDraw(true);
    } else if (bestPos + 1 < bestsOrder.size()) {
        current = bestsOrder[++bestPos];
    } else {
        orderPos++;
        if (orderPos >= order.size()) {
            shuffleOrder();
            orderPos = 0;
        }
        current = order[orderPos];
    }
    mode->setProblem(typingContext()); // the exercise was typeable when the order was made
    exerciseChars.push_back(uint32_t(problems.items[current].cp_count));
    lastWasMiss = false;
    showProblem();
}

void TCController::typedText(const QString &text)
{
    if (!session)
        return;
    tc_stats before;
    tc_session_stats(&before, session);
    const bool over = mode->input(typingContext(), text);
    pendingKey = PendingKey{};
    // The sound first: nothing else of the key comes between it and the
    // learner's ear.
    tc_stats after;
    tc_session_stats(&after, session);
    soundSet.keyJudged(after.misses > before.misses, ui.window);
    if (over)
        endSession();
    else
        afterInput(before);
    checkInvariants();
}

void TCController::checkInvariants() const
{
#ifndef NDEBUG
    assert((session != nullptr) == (mode != nullptr)); // 1, 6
    assert(!session || (problemsLoaded && !order.empty() && order.size() <= problems.count)); // 1
    assert(std::all_of(order.begin(), order.end(), [&](uint64_t i) { return i < problems.count; }));
    assert(weights.empty() || (session && weights.size() == problems.count)); // 2
    assert(genreLists.setIds.size() == genreLists.count() &&
           genreLists.names.size() == genreLists.count()); // 3
    assert(ui.genrePopup->count() == (genreLists.isEmpty() ? 1 : int(genreLists.count())));
    using Item = QPair<QString, QString>;
    assert(QSet<Item>(reviewItems.begin(), reviewItems.end()).size() == reviewItems.size()); // 4
    assert(ui.inputView->isKeysOnly() == (mode && mode->keysOnly()));                        // 6
#endif
}

void TCController::typedKey(const QString &text, quint32 keyCode, bool shift)
{
    pendingKey = {true, keyCode, shift};
    // A key typing no character counts only where keys are judged by code.
    if (text.isEmpty()) {
        if (session && mode->usesKeyCodes())
            typedText(text);
        pendingKey = PendingKey{};
    }
}

// After judged input that did not end the session: whether it added a miss
// (since `before`), the next exercise when this one is done, the displays.
void TCController::afterInput(const tc_stats &before)
{
    tc_stats after;
    tc_session_stats(&after, session);
    lastWasMiss = after.misses > before.misses;
    if (lastWasMiss)
        flashMissedKey();
    if (tc_session_problem_done(session)) {
        noteCompleted(current);
        if (lessonRunning && orderPos + 1 >= order.size()) {
            endSession(); // a lesson is one pass through its exercises
            return;
        }
        nextProblem();
    }
    updateProblemDisplay();
    updateInputDisplay();
    updateStatus();
}

// The keyboard shows the key actually pressed for the newest miss.
void TCController::flashMissedKey()
{
    size_t count = 0;
    const tc_event *events = tc_session_events(session, &count);
    for (size_t i = count; i-- > 0;) {
        if (events[i].kind != TC_EVENT_CHAR || events[i].correct)
            continue;
        uint64_t key = 0;
        int shifted = 0;
        if (tc_keyboard_lookup(settings.keyboard, events[i].actual, &key, &shifted))
            ui.keyboardView->flashWrongKey(key);
        return;
    }
}

void TCController::typedBackspace()
{
    if (!session)
        return;
    mode->backspace(typingContext());
    lastWasMiss = false;
    updateProblemDisplay();
    updateInputDisplay();
    checkInvariants();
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
    // A notice about the input method takes the time's place.
    QString time = mode->statusNotice(typingContext());
    if (!time.isEmpty())
        (void)0; // shown as it is
    else if (st.attempts == 0 && st.corrections == 0 && !mode->clockStarted())
        time = TCStr(TC_MSG_TIMER_WAITING);
    else if (tc_session_paused(session, now))
        time = TCSF(TC_MSG_TIMER_PAUSED, elapsed);
    else if (limit > 0)
        time = TCSF(TC_MSG_TIME_LEFT, std::max(0.0, limit / 1000.0 - elapsed));
    else
        time = TCSF(TC_MSG_TIME_ELAPSED, elapsed);
    // The offer to practise as romaji keys covers the line's end.
    const bool offer = mode->offersRomajiKeys();
    ui.romajiOfferButton->setVisible(offer);
    const int width = offer ? ui.romajiOfferButton->x() - ui.statusBox->x() - 4
                            : ui.keyboardButton->x() - ui.statusBox->x() - 6;
    ui.statusField->resize(width, ui.statusField->height());
    // The pause message makes the line long; it is set smaller rather than
    // losing the counts at the field's right edge.
    updateRace(now);
    // The typing box keeps Tab during a session: the line says how to stop.
    const QString line = TCSF(TC_MSG_PROGRESS, time.toUtf8().constData(), st.completed, st.misses) +
                         raceLine + QStringLiteral("    ") + TCStr(TC_MSG_STATUS_ESCAPE_STOPS);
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
    // The spelling that completed it, as the history stores it.
    size_t len = 0;
    const uint32_t *spelling =
        tc_session_problem_spelling(session, tc_session_problem_count(session) - 1, &len);
    if (spelling)
        reviewSpellings.insert(
            item.first,
            QString::fromUcs4(reinterpret_cast<const char32_t *>(spelling), qsizetype(len)));

    setReviewLine(item.first, item.second);
    ui.reviewButton->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Ending

void TCController::stop()
{
    endSession();
}

void TCController::practiseAsRomaji()
{
    endSession();
    chooseJapaneseInput(TCJapaneseInput::Romaji);
    start();
}

QString TCController::finishAndSave(tc_stats *stats)
{
    tc_session_finish(session, TCNowMs());
    mode->finish(typingContext());
    tc_stats st;
    tc_session_stats(&st, session);
    if (stats)
        *stats = st;
    const TCPracticeRecorder::Record record = {
        currentSetId.toUtf8(), currentGenre.toUtf8(), practiceName(),    inputMethodName(),
        problems.version,      startedUnix,           mode->countsKeys()};
    return recorder->save(session, record, mode->compositions(), mode->compositionKeys());
}

void TCController::endSession()
{
    timer->stop();
    cancelPendingStart(); // Stop or quitting before the category was read
    if (!session)
        return;
    // A timed test is an exam: its net characters and grade equivalent.
    const bool timed = weights.empty() && tc_session_time_limit(session) > 0;
    tc_stats st;
    const QString saveLine = finishAndSave(&st);
    // The save waited for a lock as long as it may; what follows reads the
    // history without waiting (a line it cannot read is left out).
    const TCHistoryWait noWait(recorder->handle(), 0);
    settings.storeLast(recorder->handle()); // the condition it was started with
    const double speed = tc_stats_speed_cpm(&st);
    const double accuracy = tc_stats_accuracy(&st);
    // What the lesson changed, from the history that now holds it.
    QString lessonLine;
    if (lessonRunning && lessons.update(ui.genrePopup->currentIndex(), recorder->handle()))
        lessonLine = QLatin1Char('\n') + lessons.changeLine();
    if (historyController)
        historyController->reloadIfVisible();
    if (weakController)
        weakController->reloadIfVisible();
    showSessionKeyboard();

    const QString speedLabel = speedText(speed);
    // The ladder and the exams count characters: keys count as the
    // characters of the exercises they spelt.
    tc_stats chars = st;
    if (mode->countsKeys())
        chars.correct_chars =
            tc_session_chars_of_keys(session, exerciseChars.data(), exerciseChars.size());
    const QString accuracyText =
        (accuracy < 0 ? TCStr(TC_MSG_MEASURING) : TCFormat("%.1f %%", accuracy)) +
        TCScoreText(st, chars, timed);
    const QString result =
        TCSF(mode->countsKeys() ? TC_MSG_RESULT_KEYS : TC_MSG_RESULT,
             speedLabel.toUtf8().constData(), accuracyText.toUtf8().constData(), st.correct_chars,
             st.completed, st.misses, st.corrections + mode->uncountedCorrections(),
             st.elapsed_ms / 1000.0, saveLine.toUtf8().constData()) +
        mode->resultLine() + TCSpeedResultLine(session, mode->inputMethodName()) +
        (timed ? TCExamLine(chars, sessionPenalty) : QString()) + lessonLine;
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
    ui.statusField->setText(TCStr(TC_MSG_FINISHED) + todayGoalText());

    releaseSession();
    ui.romajiOfferButton->hide();
    ui.inputView->clear();
    setProblemPlain(TCStr(TC_MSG_CHOOSE_AND_START), TCSystemFont(18));
    ui.noteField->clear();
    layoutProblem();
    setControlsRunning(false);
    if (QWidget *focus = ui.window->focusWidget())
        focus->clearFocus();
}

// Today's minutes against the daily goal, after the finished line; empty
// without a goal or a history.
QString TCController::todayGoalText() const
{
    tc_history *h = recorder->handle();
    const int goal = TCPracticeSettings::dailyGoal(h);
    int64_t ms = 0;
    if (!h || goal <= 0 || tc_history_day_totals(h, tc_local_day(TCWallSeconds()), 1, &ms) != TC_OK)
        return QString();
    const int minutes = int((ms + 30000) / 60000); /* as the calendar's summary rounds */
    return QStringLiteral("    ") +
           TCSF(minutes >= goal ? TC_MSG_TODAY_GOAL_MET : TC_MSG_TODAY_GOAL, minutes, goal);
}

// The practice mode and the input method stored with the running session.
// Romaji results are never compared or totalled with those typed through
// the input method: the input method is part of the condition.
const char *TCController::practiceName() const
{
    if (lessonRunning)
        return TC_PRACTICE_LESSON;
    return !weights.empty() ? "weak" : tc_session_time_limit(session) > 0 ? timedPractice : "free";
}

const char *TCController::inputMethodName() const
{
    return mode->inputMethodName();
}

void TCController::setControlsRunning(bool running)
{
    ui.genrePopup->setEnabled(!running);
    ui.practicePopup->setEnabled(!running);
    ui.judgePopup->setEnabled(!running);
    ui.startButton->setEnabled(!running && !genreLists.isEmpty());
    ui.stopButton->setEnabled(running);
    ui.inputView->setReadOnly(!running);
    ui.inputView->setKeysOnly(running && mode && mode->keysOnly());
}

// ---------------------------------------------------------------------------
// The way of typing

TCTypingContext TCController::typingContext()
{
    // A romaji course's guide spells each kana with its row's consonant
    // (si, ti, tu, hu), the keys the course has brought in.
    const int style = lessonRunning ? TC_ROMAJI_KUNREI : settings.romajiStyleCode();
    TCTypingContext c{session,          &problems,         current,
                      readings,         asciiProblems,     style,
                      lastWasMiss,      settings.keyboard, &reviewComposing,
                      pendingKey.known, pendingKey.code,   pendingKey.shift};
    c.history = recorder ? recorder->handle() : nullptr;
    c.savedSession = recorder ? recorder->savedSessionId() : 0;
    return c;
}

// What the weak-spot window lists: the categories, then the courses.
TCGenreLists TCController::weakSets() const
{
    TCGenreLists all = lessonMode() ? findGenres() : genreLists;
    all.paths << lessons.lists().paths;
    all.setIds << lessons.lists().setIds;
    all.names << lessons.lists().names;
    return all;
}

// The weak-spot window's older romaji and kana-key records (under a guide
// or the key caps) named as written, with the exercises of each category in
// `ids` (lessons are left as they are).
void TCController::nameAsWritten(const QStringList &ids, tc_weak_report &report) const
{
    const TCGenreLists lists = lessonMode() ? findGenres() : genreLists;
    for (const QString &id : ids) {
        const qsizetype at = lists.setIds.indexOf(id);
        if (at < 0 || TCFileStampOf(lists.paths.at(at)).size > MAX_PRACTICE_BYTES)
            continue;
        tc_problemset set{};
        const QByteArray path = TCPathBytes(lists.paths.at(at));
        if (tc_problemset_load_file(&set, path.constData()) == TC_OK) {
            tc_romaji_readings *readings = TCLoadReadingsFor(lists.paths.at(at));
            TCNameGuidesAsWritten(report, &set, readings);
            TCNameCapsAsWritten(report, &set, readings);
            tc_romaji_readings_free(readings);
        }
        tc_problemset_free(&set);
    }
}

bool TCController::lessonMode() const
{
    return ui.practicePopup && ui.practicePopup->currentIndex() == PRACTICE_LESSON;
}

TCJapaneseInput TCController::japaneseInputNow() const
{
    const tc_course *c = lessonMode() ? lessons.course(ui.genrePopup->currentIndex()) : nullptr;
    if (c && tc_course_input(c) == TC_COURSE_ROMAJI)
        return TCJapaneseInput::Romaji;
    if (c && tc_course_input(c) == TC_COURSE_KANA)
        return TCJapaneseInput::Kana;
    return settings.japaneseInput;
}

void TCController::practiceChanged()
{
    if (session)
        return;
    QString problem;
    genreLists = lessonMode() ? lessons.find(&problem) : findGenres();
    applyGenres(QString());
    if (!problem.isEmpty()) {
        ui.resultField->setText(problem);
        TCSetTextColor(ui.resultField, TCFailureLineColor());
    }
    showIdleKeyboard();
}

void TCController::addNextKey()
{
    if (session || !lessonMode())
        return;
    if (!lessons.addNextKey(ui.genrePopup->currentIndex(), recorder->handle()))
        return;
    ui.resultField->setFont(TCSystemFont(14));
    TCSetTextColor(ui.resultField, TCControlTextColor(ui.window));
    ui.resultField->setText(lessons.changeLine());
    showIdleKeyboard();
}

void TCController::showLessonTargets()
{
    if (session)
        return;
    tc_course_targets now = tc_course_default_targets();
    if (recorder->handle())
        tc_course_stored_targets(recorder->handle(), &now);
    lessonTargets = std::make_unique<TCLessonTargetsDialog>(
        now,
        [this](const tc_course_targets &t) {
            return recorder->handle() ? tc_course_store_targets(recorder->handle(), &t)
                                      : TC_ERR_DATABASE;
        },
        ui.window);
    connect(lessonTargets.get(), &TCLessonTargetsDialog::saved, this, [this] {
        tc_course_targets t = tc_course_default_targets();
        tc_course_stored_targets(recorder->handle(), &t);
        ui.resultField->setFont(TCSystemFont(14));
        TCSetTextColor(ui.resultField, TCControlTextColor(ui.window));
        ui.resultField->setText(TCSF(TC_MSG_TARGETS_SAVED, int(std::lround(t.cpm)),
                                     TCFormat("%g", t.accuracy).toUtf8().constData(),
                                     int(std::lround(t.step_cpm)), int(t.lesson_chars)));
        if (lessonMode()) {
            lessons.update(ui.genrePopup->currentIndex(), recorder->handle());
            showIdleKeyboard();
        }
    });
    TCShowAndActivate(lessonTargets.get());
}

QString TCController::ensureKanaKeyboard(const TCTypingMode &typing)
{
    const tc_keyboard *jis = tc_keyboard_get(TC_LAYOUT_JIS);
    if (!typing.showsKanaLegends() || settings.keyboard == jis)
        return QString();
    setLayout(TC_LAYOUT_JIS);
    return TCStr(TC_MSG_KANA_SWITCHED_TO_JIS);
}

qint64 TCController::readAtOnceBytes = qint64(1) << 20;

bool TCController::readingsCurrent(const QString &categoryPath, qint64 *size) const
{
    const QByteArray file = categoryPath.isEmpty() ? QByteArray() : TCReadingsPathFor(categoryPath);
    const TCFileStamp stamp = TCFileStampOf(file);
    if (size)
        *size = stamp.size;
    return !file.isEmpty() && file == readingsFile && stamp == readingsStamp;
}

bool TCController::ensureLoaded(const QString &path)
{
    const TCFileStamp stamp = TCFileStampOf(path);
    // A readings file can be as large as a category: it is read once, not
    // at every selection, measurement and Start.
    qint64 readingsSize = -1;
    const bool withReadings = !readingsCurrent(path, &readingsSize);
    if (loadedCategory && loadedCategory->path == path && loadedCategory->stamp == stamp &&
        !withReadings) {
        categoryLoader.cancel(); // an older read of an edit undone
        return true;
    }
    if (categoryLoader.isLoading(path, stamp))
        return false;
    const qint64 bytes =
        std::max<qint64>(stamp.size, 0) + (withReadings ? std::max<qint64>(readingsSize, 0) : 0);
    // Read at once when small (or no thread can be had); one too large to
    // practise is not read at all.
    if (bytes <= readAtOnceBytes || stamp.size > MAX_PRACTICE_BYTES ||
        !categoryLoader.request(path, stamp, withReadings)) {
        categoryLoader.cancel();
        useLoad(TCLoadCategory(path, withReadings));
        return true;
    }
    return false;
}

void TCController::useLoad(std::unique_ptr<TCCategoryLoad> load)
{
    if (load->readingsRead) {
        tc_romaji_readings_free(readings);
        readings = load->takeReadings();
        readingsFile = load->readingsFile;
        readingsStamp = load->readingsStamp;
        readingsFailed = readings == nullptr && load->readingsStamp.size >= 0;
    }
    if (loadedCategory && problemsFromLoad)
        problemsFromLoad = false; // the session's exercises are its own now
    loadedCategory = std::move(load);
}

void TCController::categoryLoaded(std::unique_ptr<TCCategoryLoad> load)
{
    if (session || quitting)
        return; // read for a selection the session replaced, or too late
    useLoad(std::move(load));
    const double height = regionHeight;
    const bool notes = setHasNotes;
    measureGenre(ui.genrePopup->currentIndex());
    if (regionHeight != height || setHasNotes != notes)
        relayout();
    if (startWhenLoaded) {
        cancelPendingStart();
        start();
    }
}

void TCController::weakSpotsRead()
{
    std::unique_ptr<TCWeakSpots> spots = weakReading.get(); // it has ended
    if (!startWhenLoaded || quitting || session)
        return; // the Start was called off
    weakRead = std::move(spots);
    cancelPendingStart();
    start();
}

void TCController::cancelPendingStart()
{
    if (!startWhenLoaded)
        return;
    startWhenLoaded = false;
    ui.statusField->setText(statusBeforeLoading);
    setControlsRunning(false);
}

void TCController::useReadings(tc_romaji_readings *lessonReadings)
{
    tc_romaji_readings_free(readings);
    readings = lessonReadings;
    readingsFile.clear();
}

bool TCController::isRomajiSession() const
{
    return session && std::strcmp(mode->inputMethodName(), TC_INPUT_METHOD_ROMAJI) == 0;
}

bool TCController::isComposeGuided() const
{
    return session && problemsLoaded &&
           mode->isComposeGuided(const_cast<TCController *>(this)->typingContext());
}

int TCController::composeState() const
{
    return mode ? mode->composeState() : int(TC_COMPOSE_TYPING);
}

uint32_t TCController::composeNextKey() const
{
    return mode ? mode->composeNextKey() : 0;
}

const std::vector<tc_composition> &TCController::sessionCompositions() const
{
    static const std::vector<tc_composition> none;
    return mode ? mode->compositions() : none;
}

void TCController::refusedComposition()
{
    if (!session || !mode->refuseComposition())
        return;
    updateStatus();
}

void TCController::compositionChanged(const QString &preedit)
{
    if (!session)
        return;
    switch (mode->compositionChanged(typingContext(), preedit)) {
    case TCTypingMode::Composition::Ignored:
        return;
    case TCTypingMode::Composition::SessionOver:
        endSession();
        return;
    case TCTypingMode::Composition::Shown:
        if (!preedit.isEmpty()) // a key into the composition; a commit sounds as judged
            soundSet.keyJudged(false, ui.window);
        updateProblemDisplay();
        updateStatus();
        return;
    }
}

QString TCController::speedText(double speed) const
{
    if (speed < 0)
        return TCStr(TC_MSG_MEASURING);
    return mode->countsKeys() ? TCSF(TC_MSG_SPEED_KEYS, speed) : TCSF(TC_MSG_SPEED_CPM, speed);
}

// One cell per review item: keys / deletions while composing; none when the
// session had no composition.
QStringList TCController::imeReviewCells() const
{
    QStringList cells;
    if (reviewComposing.isEmpty())
        return cells;
    for (const auto &item : reviewItems) {
        const auto counts = reviewComposing.value(item.first);
        cells << QStringLiteral("%1 / %2").arg(counts.first).arg(counts.second);
    }
    return cells;
}

// One cell per review item: the spelling the learner took; none when the
// session typed the exercises as they are written.
QStringList TCController::spellingReviewCells() const
{
    QStringList cells;
    if (reviewSpellings.isEmpty())
        return cells;
    for (const auto &item : reviewItems)
        cells << reviewSpellings.value(item.first);
    return cells;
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
    if (lessonMode())
        return; // the built-in courses do not change while the program runs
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
    if (lessonMode())
        return; // the pop-up lists courses; the categories are read when it lists them again
    const QString keep = setId.isEmpty() ? selectedSetId() : setId;
    genreLists = findGenres();
    applyGenres(keep);
}

// Rebuilds the pop-up from `genreLists`, selecting `keep` (the first
// category when it is empty or gone).
void TCController::applyGenres(const QString &keep)
{
    regionCache.clear();
    ui.fillGenrePopup(genreLists.names);
    const qsizetype found = keep.isEmpty() ? -1 : genreLists.setIds.indexOf(keep);
    ui.genrePopup->setCurrentIndex(found >= 0 ? int(found) : 0);
    if (weakController) {
        const TCGenreLists all = weakSets();
        weakController->setSetIds(all.setIds, all.names);
    }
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
    cancelPendingStart(); // the category it waited for is no longer selected
    const int index = ui.genrePopup->currentIndex();
    const QString path =
        index >= 0 && index < genreLists.count() ? genreLists.paths.at(index) : QString();
    // The category and its readings file can each be 32 MiB: a large one
    // is read on a thread of its own from now, so that Start finds it read.
    // A readings file that could not be read is tried again at each
    // selection (its rights may change without its time).
    if (readingsFailed)
        readingsFile.clear();
    if (!lessonMode() && !path.isEmpty())
        ensureLoaded(path);
    measureGenre(index);
    clearReview();
    relayout();
    if (lessonMode()) {
        lessons.update(index, recorder->handle());
        const QString words = lessons.wordsLine(index);
        if (!words.isEmpty())
            ui.resultField->setText(words);
        showIdleKeyboard();
    }
}

void TCController::showReview()
{
    if (!reviewController)
        reviewController = std::make_unique<TCReviewController>();
    reviewController->showItems(reviewItems, currentGenre, imeReviewCells(), spellingReviewCells());
}

void TCController::showHistory()
{
    if (!historyController) {
        historyController = std::make_unique<TCHistoryController>(recorder->handle());
        historyController->setKeyboard(settings.keyboard);
        QWidget *window = historyController->window();
        TCOnWindowHidden(window, [this, window] {
            releaseQueryMemory();
            TCReleaseHiddenWindow(window);
        });
    }
    historyController->showWindow();
}

void TCController::showWeakAnalysis()
{
    if (!weakController) {
        const TCGenreLists all = weakSets();
        weakController =
            std::make_unique<TCWeakController>(recorder->handle(), all.setIds, all.names);
        weakController->setKeyboard(settings.keyboard);
        weakController->setExerciseNamer(
            [this](const QStringList &ids, tc_weak_report &report) { nameAsWritten(ids, report); });
        QWidget *window = weakController->widgets().window;
        TCOnWindowHidden(window, [this, window] {
            releaseQueryMemory();
            TCReleaseHiddenWindow(window);
        });
    }
    // Opened afresh, it analyses the way the learner types now (a course's
    // own way in Lessons).
    const TCJapaneseInput input = japaneseInputNow();
    if (!weakController->isVisible())
        weakController->setInput(input == TCJapaneseInput::Romaji ? TCWeakController::Input::Romaji
                                 : input == TCJapaneseInput::Kana
                                     ? TCWeakController::Input::Kana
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
    tc_history_release_memory(recorder->handle());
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
    case TCMenuCommand::UseJapaneseKana:
    case TCMenuCommand::UseRomajiHepburn:
    case TCMenuCommand::UseRomajiKunrei:
    case TCMenuCommand::UsePenaltyNone:
    case TCMenuCommand::UsePenalty1:
    case TCMenuCommand::UsePenalty3:
    case TCMenuCommand::UsePenalty5:
    case TCMenuCommand::RaceOff:
    case TCMenuCommand::RaceBest:
    case TCMenuCommand::RacePacer60:
    case TCMenuCommand::RacePacer100:
    case TCMenuCommand::RacePacer150:
    case TCMenuCommand::RacePacer200:
    case TCMenuCommand::RacePacer300:
        return !session;
    case TCMenuCommand::AddNextKey:
        return !session && lessonMode();
    case TCMenuCommand::ShowLessonTargets:
        return !session;
    default:
        return true;
    }
}

void TCController::choosePracticeMode(const char *practice, uint32_t timeLimitMs)
{
    const QByteArray p(practice);
    int timed = PRACTICE_ONE_MINUTE;
    for (int i : {PRACTICE_FIVE_MINUTES, PRACTICE_TEN_MINUTES})
        if (time_limit_of(i) == timeLimitMs)
            timed = i;
    ui.practicePopup->setCurrentIndex(p == "weak"                      ? PRACTICE_WEAK
                                      : tc_practice_is_timed(practice) ? timed
                                                                       : PRACTICE_FREE);
}
