// TCAppDelegate: language at start, the menu bar, launching and About.
// See tc_app_delegate.h.
#include "tc_app_delegate.h"

#include "tc_accessibility.h"

#include "tc_toolkit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

namespace
{

// Not translated: it titles the first menu, fills the About, Hide and Quit items and heads the
// About dialog, whatever the display language.
const char *const PRODUCT = "Tappora";
// The credits of the About dialog.
const char *const AUTHOR = "The Tappora team";

// The focused widget of the active window, when it has the slot an Edit
// command calls ("copy()", "selectAll()").
QWidget *edit_target(const char *slot)
{
    QWidget *w = QApplication::focusWidget();
    // indexOfMethod needs the full normalised signature, "copy()" with its parentheses, and gives
    // -1 when the class has no such method. No focused widget, or one without the slot, yields
    // null, so the callers do nothing.
    return w && w->metaObject()->indexOfMethod(slot) >= 0 ? w : nullptr;
}

} // namespace

// Reads only the user default and the platform's preference, so it can run before any controller
// exists. The controller's stored setting may still change the language later, during
// createController().
int TCStartLanguage()
{
    QString code;
    // A default that is set wins even when its text is empty; the platform is asked only when the
    // default is absent.
    if (const std::optional<QString> chosen = TCUserDefaultString(QStringLiteral("TCLanguage")))
        code = *chosen;
    else
        code = TCPreferredLanguage();
    const QByteArray bytes = code.toUtf8();
    // An empty code goes in as a null pointer, which stands for "no language given". `bytes` is a
    // named variable so that the pointer stays valid through the call.
    return tc_lang_from_code(bytes.isEmpty() ? nullptr : bytes.constData());
}

TCAppDelegate::TCAppDelegate()
{
    TCInstallAccessibility();
    // SIGTERM (a log-out, a shutdown) ends the running session as Stop does.
    TCOnTerminationRequest([this] {
        // The handler is registered before createController() runs, so a request can arrive while
        // `ctrl` is still null; there is then no session to end and the program just quits.
        if (ctrl)
            ctrl->endForExit();
        TCQuitApplication();
    });
    createController();
    // The controller's stored setting may have changed the language.
    TCUseQtTranslations(tc_lang_get());
}

TCAppDelegate::~TCAppDelegate()
{
    // The handler captures `this` and uses `ctrl`, so it is replaced by an empty one before either
    // goes away.
    TCOnTerminationRequest({});
    delete ctrl; // closes the history
}

// Only the first call creates a controller; later calls return at once. switchLearner() does not
// come through here but makes its controller directly, so the command-line choice is not applied
// again.
void TCAppDelegate::createController()
{
    if (ctrl)
        return;
    // "-TCLearner NAME" picks a learner for this run only.
    std::optional<TCLearner> chosen;
    const std::optional<QString> dir = TCUserDataDir();
    // Both the option and a data folder are needed to look up a learner. An unknown name leaves
    // `chosen` empty and prepares a note that names the current learner;
    // applicationDidFinishLaunching() shows it once the window exists. setCurrent() is not called,
    // so the remembered learner stays as it was.
    if (const std::optional<QString> name = TCUserDefaultString(QStringLiteral("TCLearner"));
        name && dir) {
        TCLearners all(*dir);
        chosen = all.byName(*name);
        if (!chosen)
            launchNote = TCSF(TC_MSG_LEARNER_UNKNOWN, name->toUtf8().constData(),
                              all.current().name.toUtf8().constData());
    }
    // `chosen` is empty when no learner was asked for, when there is no data folder and when the
    // name is unknown; the controller is created in each case.
    ctrl = new TCController(chosen);
}

// Replaces the whole controller instead of changing the learner inside it. Returns false, with
// nothing changed, when there is no controller, a session is running or there is no data folder;
// returns true when the learner is already the one shown or the new window is up.
bool TCAppDelegate::switchLearner(const TCLearner &learner)
{
    const std::optional<QString> dir = TCUserDataDir();
    if (!ctrl || ctrl->isRunning() || !dir)
        return false;
    // Learners are compared by folder, as for the check mark in fillLearnerMenu(). Choosing the
    // one already shown counts as success and leaves the window and the stored choice alone.
    if (learner.folder == ctrl->currentLearner().folder)
        return true;
    TCLearners(*dir).setCurrent(learner.id);
    // The menu bar lives in the practice window and goes with it.
    delete ctrl;
    ctrl = nullptr;
    // These pointers and the entries of `actions` refer to objects that went with the old window.
    // `bar` above all must be null, because buildMenuBar() returns early while it is set and the
    // new window would get no menu.
    bar = nullptr;
    practice = learners = nullptr;
    actions.clear();
    // The order matters: buildMenuBar() asks the new controller for the state of each command and
    // installs the bar in its window, and the window is shown only after that.
    ctrl = new TCController(learner);
    buildMenuBar();
    ctrl->showWindow();
    return true;
}

// Asks for a name, checks it, creates the learner and then switches to it. A cancelled dialog ends
// quietly, while a refused name or a failed save shows an alert; in all three cases the current
// learner stays.
void TCAppDelegate::newLearner()
{
    const std::optional<QString> dir = TCUserDataDir();
    // The session check comes before the dialog, so nobody types a name for a learner that could
    // not be switched to. switchLearner() checks again at the end.
    if (!dir || !ctrl || ctrl->isRunning())
        return;
    TCLearners all(*dir);
    const std::optional<QString> name =
        TCAskText(ctrl->widgets().window, TCStr(TC_MSG_LEARNER_NEW_PROMPT), QString());
    if (!name)
        return;
    const TCLearnerNameProblem problem = all.checkName(*name);
    if (problem != TCLearnerNameProblem::Ok) {
        TCRunAlert(ctrl->widgets().window, TCStr(TCLearnerNameMessage(problem)), QString(),
                   {TCStr(TC_MSG_OK)});
        return;
    }
    const std::optional<TCLearner> made = all.create(*name);
    if (!made) {
        TCRunAlert(ctrl->widgets().window, TCStr(TC_MSG_LEARNER_NOT_SAVED), QString(),
                   {TCStr(TC_MSG_OK)});
        return;
    }
    switchLearner(*made);
}

// Has no check for a running session, unlike newLearner(): the controller is kept and only told of
// the new name, so the session is not disturbed.
void TCAppDelegate::renameLearner()
{
    const std::optional<QString> dir = TCUserDataDir();
    if (!dir || !ctrl)
        return;
    TCLearners all(*dir);
    // A copy, so the id and the old name stay the same through the dialog and the save, and the
    // copy can serve as the base of `renamed`.
    const TCLearner me = ctrl->currentLearner();
    const std::optional<QString> name =
        TCAskText(ctrl->widgets().window,
                  TCSF(TC_MSG_LEARNER_RENAME_PROMPT, me.name.toUtf8().constData()), me.name);
    if (!name)
        return;
    const TCLearnerNameProblem problem = all.checkName(*name, me.id);
    if (problem != TCLearnerNameProblem::Ok) {
        TCRunAlert(ctrl->widgets().window, TCStr(TCLearnerNameMessage(problem)), QString(),
                   {TCStr(TC_MSG_OK)});
        return;
    }
    if (!all.rename(me.id, *name)) {
        TCRunAlert(ctrl->widgets().window, TCStr(TC_MSG_LEARNER_NOT_SAVED), QString(),
                   {TCStr(TC_MSG_OK)});
        return;
    }
    // The title and the menu follow the new name.
    TCLearner renamed = me;
    // Only the name differs from `me`; the id and the folder are kept, so comparisons by folder
    // still find the same learner. The answer is trimmed here because the dialog's raw text was
    // passed on above.
    renamed.name = TCTrim(*name);
    ctrl->learnerRenamed(renamed);
}

// Rebuilds the menu from scratch: once from buildMenuBar() and again each time the menu is about
// to open. Learners, assignments and the session state are therefore read fresh and need no update
// when they change.
void TCAppDelegate::fillLearnerMenu()
{
    learners->clear();
    const std::optional<QString> dir = TCUserDataDir();
    // False without a controller or while a session runs. It gates what would replace the
    // controller or start another session: switching, New Learner and the assignments. Rename
    // needs only the data folder.
    const bool idle = ctrl && !ctrl->isRunning();
    auto *group = new QActionGroup(learners);
    if (dir) {
        for (const TCLearner &l : TCLearners(*dir).list()) {
            QAction *a = learners->addAction(l.name);
            a->setCheckable(true);
            a->setChecked(ctrl && l.folder == ctrl->currentLearner().folder);
            a->setEnabled(idle);
            group->addAction(a);
            // The learner is captured by value, since `l` is only the loop's reference and is gone
            // when the item is chosen.
            connect(a, &QAction::triggered, this, [this, l] { switchLearner(l); });
        }
    }
    learners->addSeparator();
    QAction *add =
        learners->addAction(TCStr(TC_MSG_MENU_NEW_LEARNER), this, &TCAppDelegate::newLearner);
    add->setEnabled(idle && dir.has_value());
    QAction *rename =
        learners->addAction(TCStr(TC_MSG_MENU_RENAME_LEARNER), this, &TCAppDelegate::renameLearner);
    rename->setEnabled(dir.has_value());
    learners->addSeparator();
    learners->addAction(TCStr(TC_MSG_MENU_JOIN_CLASS), this, [this] { ctrl->showJoinClass(); });
    QAction *teacher = learners->addAction(TCStr(TC_MSG_MENU_TEACHER_WINDOW), this,
                                           [this] { ctrl->showTeacherWindow(); });
    // Needs both a joined class and teacher settings; a learner who has joined as a pupil sees the
    // item greyed out.
    teacher->setEnabled(ctrl && ctrl->classroom()->joined() &&
                        ctrl->classroom()->settings().teacher());
    QMenu *open = learners->addMenu(TCStr(TC_MSG_MENU_ASSIGNMENTS));
    const QList<tc_class_assignment> assignments =
        ctrl ? ctrl->openAssignments() : QList<tc_class_assignment>();
    open->setEnabled(idle && !assignments.isEmpty());
    for (const tc_class_assignment &a : assignments) {
        QString item = QString::fromUtf8(a.genre);
        // An empty due text means there is no date to show, and the item is then the category name
        // alone.
        if (a.due[0] != '\0')
            item = TCSF(TC_MSG_ASSIGNMENT_DUE, a.genre, a.due);
        open->addAction(item, this, [this, a] { ctrl->startAssignment(a); });
    }
    // On macOS, Qt moves items whose text looks like About, Settings or Quit into the application
    // menu. NoRole keeps translated titles and learners' names in this menu.
    for (QAction *a : learners->actions())
        a->setMenuRole(QAction::NoRole);
    TCAddMnemonics(learners);
}

// Makes one controller command and registers it in `actions`, which is how validateMenus() and
// action() find it. A null `key` means no shortcut. The shortcut works from any window of the
// application unless the caller narrows its context afterwards, as Start and Stop do.
QAction *TCAppDelegate::addCommand(QMenu *menu, const QString &title, TCMenuCommand command,
                                   std::function<void(TCController *)> perform, const char *key,
                                   bool checkable)
{
    QAction *a = menu->addAction(title);
    if (key) {
        a->setShortcut(QKeySequence(QString::fromLatin1(key)));
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    a->setCheckable(checkable);
    // `ctrl` is read when the command runs, not captured when the menu is built. Qt toggles a
    // checkable item on a click before this runs, so validateMenus() follows to set the mark to
    // what the controller really holds, even if it did not accept the change.
    connect(a, &QAction::triggered, this, [this, perform = std::move(perform)] {
        perform(ctrl);
        validateMenus();
    });
    actions.insert(int(command), a);
    return a;
}

// Builds the bar once per controller; a second call returns the same bar. `ctrl` must exist,
// because the end of the method asks it for command states and hands it the bar.
QMenuBar *TCAppDelegate::buildMenuBar()
{
    if (bar)
        return bar;
    // Created without a parent; it belongs to the practice window once setMenuBar() is called at
    // the end.
    bar = new QMenuBar;
    const QByteArray product(PRODUCT);

    QMenu *app = bar->addMenu(QString::fromLatin1(PRODUCT));
    QAction *about = app->addAction(TCSF(TC_MSG_MENU_ABOUT, product.constData()), this,
                                    &TCAppDelegate::showAbout);
    about->setMenuRole(QAction::AboutRole);
    app->addSeparator();
    // NoRole keeps this item where it is put, so that it calls hideApplication() and is not moved
    // or merged by the platform.
    QAction *hide = app->addAction(TCSF(TC_MSG_MENU_HIDE, product.constData()), this,
                                   &TCAppDelegate::hideApplication);
    hide->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    hide->setMenuRole(QAction::NoRole);
    app->addSeparator();
    QAction *quit = app->addAction(TCSF(TC_MSG_MENU_QUIT, product.constData()), this, [this] {
        if (ctrl)
            ctrl->quit(); // ends the running session as Stop does
        else
            TCQuitApplication();
    });
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);

    QMenu *edit = bar->addMenu(TCStr(TC_MSG_MENU_EDIT));
    QAction *copyAction = edit->addAction(TCStr(TC_MSG_MENU_COPY), this, &TCAppDelegate::copy);
    copyAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    copyAction->setMenuRole(QAction::NoRole);
    QAction *all = edit->addAction(TCStr(TC_MSG_MENU_SELECT_ALL), this, &TCAppDelegate::selectAll);
    all->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    all->setMenuRole(QAction::NoRole);

    practice = bar->addMenu(TCStr(TC_MSG_MENU_PRACTICE));
    // Start and Stop from the keyboard, in the practice window only: Escape
    // closes the other windows.
    for (QAction *a : {addCommand(
                           practice, TCStr(TC_MSG_MENU_START_SESSION), TCMenuCommand::StartSession,
                           [](TCController *c) {
                               // The shortcut follows the Start button: nothing happens while a
                               // session runs or while the button is disabled, so the keyboard
                               // cannot start what the window does not offer.
                               if (!c->isRunning() && c->widgets().startButton->isEnabled())
                                   c->start();
                           },
                           "Ctrl+Return", false),
                       addCommand(
                           practice, TCStr(TC_MSG_MENU_STOP_SESSION), TCMenuCommand::StopSession,
                           [](TCController *c) {
                               if (c->isRunning())
                                   c->stop();
                           },
                           "Esc", false)})
        a->setShortcutContext(Qt::WindowShortcut);
    practice->addSeparator();
    addCommand(
        practice, TCStr(TC_MSG_MENU_SHOW_HISTORY), TCMenuCommand::ShowHistory,
        [](TCController *c) { c->showHistory(); }, "Ctrl+Y", false);
    addCommand(
        practice, TCStr(TC_MSG_MENU_SHOW_WEAK), TCMenuCommand::ShowWeakAnalysis,
        [](TCController *c) { c->showWeakAnalysis(); }, "Ctrl+J", false);
    practice->addSeparator();
    addCommand(
        practice, TCStr(TC_MSG_MENU_SHOW_KEYBOARD), TCMenuCommand::ToggleKeyboard,
        [](TCController *c) { c->toggleKeyboard(); }, "Ctrl+K", true);
    addCommand(
        practice, TCStr(TC_MSG_MENU_JIS_LAYOUT), TCMenuCommand::UseJISLayout,
        [](TCController *c) { c->useJISLayout(); }, nullptr, true);
    addCommand(
        practice, TCStr(TC_MSG_MENU_US_LAYOUT), TCMenuCommand::UseUSLayout,
        [](TCController *c) { c->useUSLayout(); }, nullptr, true);
    addCommand(
        practice, TCStr(TC_MSG_MENU_HIGH_CONTRAST), TCMenuCommand::ToggleHighContrast,
        [](TCController *c) { c->toggleHighContrast(); }, nullptr, true);
    practice->addSeparator();
    // Two groups of radio items: how Japanese is typed, and the romaji guide.
    auto *input = new QActionGroup(practice);
    // addCommand() returns the action, so each item can be registered and put into its exclusive
    // group in one step.
    input->addAction(addCommand(
        practice, TCStr(TC_MSG_MENU_JAPANESE_IME), TCMenuCommand::UseJapaneseInputMethod,
        [](TCController *c) { c->useJapaneseInputMethod(); }, nullptr, true));
    input->addAction(addCommand(
        practice, TCStr(TC_MSG_MENU_JAPANESE_ROMAJI), TCMenuCommand::UseJapaneseRomaji,
        [](TCController *c) { c->useJapaneseRomaji(); }, nullptr, true));
    input->addAction(addCommand(
        practice, TCStr(TC_MSG_MENU_JAPANESE_KANA), TCMenuCommand::UseJapaneseKana,
        [](TCController *c) { c->useJapaneseKana(); }, nullptr, true));
    auto *style = new QActionGroup(practice);
    style->addAction(addCommand(
        practice, TCStr(TC_MSG_MENU_ROMAJI_HEPBURN), TCMenuCommand::UseRomajiHepburn,
        [](TCController *c) { c->useRomajiHepburn(); }, nullptr, true));
    style->addAction(addCommand(
        practice, TCStr(TC_MSG_MENU_ROMAJI_KUNREI), TCMenuCommand::UseRomajiKunrei,
        [](TCController *c) { c->useRomajiKunrei(); }, nullptr, true));
    practice->addSeparator();
    QMenu *language = practice->addMenu(TCStr(TC_MSG_LANGUAGE));
    addCommand(
        language, TCStr(TC_MSG_LANGUAGE_AUTO), TCMenuCommand::UseLanguageAuto,
        [](TCController *c) { c->useLanguageAuto(); }, nullptr, true);
    addCommand(
        language, TCStr(TC_MSG_LANGUAGE_JAPANESE), TCMenuCommand::UseLanguageJapanese,
        [](TCController *c) { c->useLanguageJapanese(); }, nullptr, true);
    addCommand(
        language, TCStr(TC_MSG_LANGUAGE_ENGLISH), TCMenuCommand::UseLanguageEnglish,
        [](TCController *c) { c->useLanguageEnglish(); }, nullptr, true);
    // The miss penalty of the timed tests: one choice of four.
    QMenu *penalty = practice->addMenu(TCStr(TC_MSG_MENU_PENALTY));
    auto *penalties = new QActionGroup(penalty);
    penalties->addAction(addCommand(
        penalty, TCStr(TC_MSG_PENALTY_NONE), TCMenuCommand::UsePenaltyNone,
        [](TCController *c) { c->chooseExamPenalty(0); }, nullptr, true));
    // Each row ties a command to its cost, so the menu text and the value set cannot drift apart:
    // UsePenalty3 shows 3 and calls chooseExamPenalty(3). "None" is the separate item above and
    // passes 0.
    const struct {
        TCMenuCommand command;
        uint32_t chars;
    } costs[] = {{TCMenuCommand::UsePenalty1, 1},
                 {TCMenuCommand::UsePenalty3, 3},
                 {TCMenuCommand::UsePenalty5, 5}};
    // The number is copied into the lambda, because `costs` is a local array that is gone when the
    // item is chosen.
    for (const auto &cost : costs)
        penalties->addAction(addCommand(
            penalty, TCSF(TC_MSG_PENALTY_CHARS, unsigned(cost.chars)), cost.command,
            [chars = cost.chars](TCController *c) { c->chooseExamPenalty(chars); }, nullptr, true));
    // Racing: none, the best of the same condition, or a pacer.
    QMenu *raceMenu = practice->addMenu(TCStr(TC_MSG_MENU_RACE));
    auto *races = new QActionGroup(raceMenu);
    races->addAction(addCommand(
        raceMenu, TCStr(TC_MSG_RACE_OFF), TCMenuCommand::RaceOff,
        [](TCController *c) { c->chooseRace(TCRaceKind::None); }, nullptr, true));
    races->addAction(addCommand(
        raceMenu, TCStr(TC_MSG_RACE_BEST), TCMenuCommand::RaceBest,
        [](TCController *c) { c->chooseRace(TCRaceKind::Best); }, nullptr, true));
    raceMenu->addSeparator();
    const struct {
        TCMenuCommand command;
        uint32_t cpm;
    } pacers[] = {{TCMenuCommand::RacePacer60, 60},
                  {TCMenuCommand::RacePacer100, 100},
                  {TCMenuCommand::RacePacer150, 150},
                  {TCMenuCommand::RacePacer200, 200},
                  {TCMenuCommand::RacePacer300, 300}};
    // Built like the penalties: RacePacer150 shows 150 and calls chooseRace(TCRaceKind::Pacer,
    // 150). The speed is copied into the lambda, and the items join the same group as "off" and
    // "best", so one race choice excludes the others.
    for (const auto &pacer : pacers)
        races->addAction(addCommand(
            raceMenu, TCSF(TC_MSG_RACE_PACER, unsigned(pacer.cpm)), pacer.command,
            [cpm = pacer.cpm](TCController *c) { c->chooseRace(TCRaceKind::Pacer, cpm); }, nullptr,
            true));
    // Sounds: each its own switch, usable during a session.
    addCommand(
        practice, TCStr(TC_MSG_MENU_SOUND_CLICK), TCMenuCommand::SoundClick,
        [](TCController *c) { c->toggleSound(TCSound::Click); }, nullptr, true);
    addCommand(
        practice, TCStr(TC_MSG_MENU_SOUND_ERROR), TCMenuCommand::SoundError,
        [](TCController *c) { c->toggleSound(TCSound::Error); }, nullptr, true);
    practice->addSeparator();
    addCommand(
        practice, TCStr(TC_MSG_COURSE_ADD_NEXT_KEY), TCMenuCommand::AddNextKey,
        [](TCController *c) { c->addNextKey(); }, nullptr, false);
    addCommand(
        practice, TCStr(TC_MSG_MENU_LESSON_TARGETS), TCMenuCommand::ShowLessonTargets,
        [](TCController *c) { c->showLessonTargets(); }, nullptr, false);
    practice->addSeparator();
    addCommand(
        practice, TCStr(TC_MSG_MENU_ADD_EXERCISES), TCMenuCommand::ShowAddProblem,
        [](TCController *c) { c->showAddProblem(); }, "Ctrl+N", false);
    addCommand(
        practice, TCStr(TC_MSG_MENU_OPEN_MY_FOLDER), TCMenuCommand::OpenUserProblemFolder,
        [](TCController *c) { c->openUserProblemFolder(); }, nullptr, false);

    learners = bar->addMenu(TCStr(TC_MSG_MENU_LEARNER));
    connect(learners, &QMenu::aboutToShow, this, &TCAppDelegate::fillLearnerMenu);
    // Filled once now as well, so learnerMenu() has its items before the menu is first opened.
    fillLearnerMenu();

    // The layouts and the languages are each one choice of several: radio
    // items in an exclusive group.
    for (const auto &choices : {std::initializer_list<TCMenuCommand>{TCMenuCommand::UseJISLayout,
                                                                     TCMenuCommand::UseUSLayout},
                                {TCMenuCommand::UseLanguageAuto, TCMenuCommand::UseLanguageJapanese,
                                 TCMenuCommand::UseLanguageEnglish}}) {
        auto *group = new QActionGroup(bar);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        // Looks up actions registered by the addCommand() calls above, so this loop must stay
        // below them; a command not yet added would give a null action.
        for (TCMenuCommand command : choices)
            group->addAction(action(command));
    }
    // `actions` holds only what addCommand() made. About and Quit are not in it and keep the roles
    // that let macOS place them in the application menu.
    for (QAction *a : actions)
        a->setMenuRole(QAction::NoRole);
    connect(practice, &QMenu::aboutToShow, this, &TCAppDelegate::validateMenus);
    connect(language, &QMenu::aboutToShow, this, &TCAppDelegate::validateMenus);
    connect(penalty, &QMenu::aboutToShow, this, &TCAppDelegate::validateMenus);
    connect(raceMenu, &QMenu::aboutToShow, this, &TCAppDelegate::validateMenus);
    // Sets the first enabled states and check marks. Shortcuts can be used before any menu has
    // been opened, and Qt ignores the shortcut of a disabled action.
    validateMenus();
    TCAddMnemonics(bar);
    ctrl->setMenuBar(bar);
    return bar;
}

// Copies the controller's state into the registered commands; nothing is stored here. Needs a live
// `ctrl`. The hash has no fixed order, which does not matter because each item is set from its own
// command.
void TCAppDelegate::validateMenus()
{
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        const auto command = TCMenuCommand(it.key());
        QAction *a = it.value();
        a->setEnabled(ctrl->isCommandAvailable(command));
        // setChecked() emits toggled but not triggered, so refreshing the marks does not run the
        // commands. Items that cannot be checked, such as Start, get only their enabled state.
        if (a->isCheckable())
            a->setChecked(ctrl->validateMenuItem(command));
    }
}

void TCAppDelegate::applicationDidFinishLaunching()
{
    ctrl->showWindow();
    // Empty unless -TCLearner named a learner that was not found, so the result line is normally
    // left as the controller set it.
    if (!launchNote.isEmpty())
        ctrl->widgets().resultField->setText(launchNote);
    if (QCoreApplication::arguments().contains(QStringLiteral("--teacher")))
        ctrl->showTeacherWindow();
    // The optional windows open in the order teacher, history, weak spots; with all of them
    // requested, the weak-spot window is activated last.
    if (TCUserDefaultBool(QStringLiteral("TCShowHistoryAtLaunch")))
        ctrl->showHistory();
    if (TCUserDefaultBool(QStringLiteral("TCShowWeakAtLaunch")))
        ctrl->showWeakAnalysis();
    // Each window above was shown, raised and activated in turn, which brings
    // the application to the front; raising the practice window once more
    // would put it over the windows opened after it.
}

void TCAppDelegate::bringToFront()
{
    QWidget *window = ctrl->widgets().window;
    // Clears only the minimised bit; a window that was maximised or full screen before it was
    // minimised comes back that way.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    TCShowAndActivate(window);
}

void TCAppDelegate::showAbout()
{
    const QByteArray author(AUTHOR);
    // The dialog is raised and activated, which brings the application to the
    // front; raising the practice window as well would hide the dialog.
    TCShowAboutPanel(ctrl->widgets().window, QString::fromLatin1(PRODUCT), TCAppVersion(),
                     TCSF(TC_MSG_ABOUT_AUTHOR, author.constData()), TCStr(TC_MSG_ABOUT_LICENCE));
}

// "Hide" has no meaning on every platform: the application's windows are
// minimised instead.
void TCAppDelegate::hideApplication()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // topLevelWidgets() also lists hidden windows, and showMinimized() would make those appear
        // in the task bar, so only visible ones are touched.
        if (w->isVisible() && w->isWindow())
            w->showMinimized();
    }
}

void TCAppDelegate::copy()
{
    // invokeMethod() takes the bare name, while the lookup takes the full signature. Calling by
    // name serves any widget class that has the slot, without a cast for each class.
    if (QWidget *w = edit_target("copy()"))
        QMetaObject::invokeMethod(w, "copy");
}

void TCAppDelegate::selectAll()
{
    if (QWidget *w = edit_target("selectAll()"))
        QMetaObject::invokeMethod(w, "selectAll");
}
