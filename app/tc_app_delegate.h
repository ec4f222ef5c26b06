// TCAppDelegate: the application shell. It chooses the display language
// before any text is shown (TCStartLanguage), creates and owns the practice
// controller, builds the menu bar from the message table, shows the practice
// window when launching has finished, and shows the About dialog. Every other
// menu command is performed by the controller; the delegate forwards it.
//
// Menu bar: "Tappora" (About, Hide, Quit), Edit (Copy, Select All) and
// Practice (history, weak spots, keyboard, layouts, Japanese input and the
// romaji guide, language, exercises); each group of choices (layouts, Japanese
// input, romaji guide, languages) is radio items of an exclusive group.
// The Practice items work from any window of the application (application
// shortcuts). Check marks come from the controller's validateMenuItem and are
// refreshed before a menu opens and after every command.
//
// Learner menu: the learners of this computer (switching makes the practice
// window anew for the one chosen; not while a session runs), New Learner…,
// Rename…, Join a Class…, the teacher's window and the learner's open
// assignments (choosing one starts it).
//
// The program quits when its last window closes; the controller is released
// with the delegate, which closes the history.
#ifndef TC_APP_DELEGATE_H
#define TC_APP_DELEGATE_H

#include "tc_controller.h"

#include <QHash>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

// The display language for this run, before the controller exists: the user
// default "TCLanguage" when it is set, else the first preferred language of
// the platform, else nothing (Japanese), mapped by tc_lang_from_code.
int TCStartLanguage();

class TCAppDelegate : public QObject
{
    Q_OBJECT

  public:
    TCAppDelegate();
    ~TCAppDelegate() override;

    // Creates the controller (history, settings, categories, window).
    void createController();
    TCController *controller() const { return ctrl; }

    // Builds the menu bar in the final display language and installs it in
    // the practice window.
    QMenuBar *buildMenuBar();
    QMenuBar *menuBar() const { return bar; }
    QAction *action(TCMenuCommand command) const { return actions.value(int(command)); }
    QMenu *practiceMenu() const { return practice; }
    QMenu *learnerMenu() const { return learners; }

    // Makes the practice window anew for another learner of this computer
    // (remembered for the next start); nothing while a session runs.
    bool switchLearner(const TCLearner &learner);
    // New Learner… and Rename… (the name asked for in a dialog).
    void newLearner();
    void renameLearner();

    // Sets the check marks from the controller (validateMenuItem); items of
    // windows that do not exist yet are disabled.
    void validateMenus();

  public slots:
    // Shows the practice window and, on request, the history and weak-spot
    // windows ("TCShowHistoryAtLaunch", "TCShowWeakAtLaunch").
    void applicationDidFinishLaunching();
    // Another start on the same history asked for the window: the practice
    // window comes back from the task bar and to the front.
    void bringToFront();
    void showAbout();
    void hideApplication();
    void copy();
    void selectAll();

  private:
    void fillLearnerMenu();
    QAction *addCommand(QMenu *menu, const QString &title, TCMenuCommand command,
                        std::function<void(TCController *)> perform, const char *key,
                        bool checkable);

    TCController *ctrl = nullptr;
    QMenuBar *bar = nullptr;
    QMenu *practice = nullptr;
    QMenu *learners = nullptr;
    QHash<int, QAction *> actions;
    QString launchNote; // said in the result line at launch (-TCLearner unknown)
};

#endif
