// Start-up: the display language rules, the menu bar in the final language
// with its shortcuts and check marks (titles compared without their
// mnemonics, which have a test of their own), and launching.
#include "practice_fixture.h"

#include "tc_accessibility.h"
#include "tc_add_problem_controller.h"
#include "tc_app_delegate.h"
#include "tc_history_controller.h"
#include "tc_learners.h"
#include "tc_weak_controller.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>

namespace
{

// Starts the application delegate in the steps main takes and checks what the learner then meets:
// language, menus, windows, learners and keyboard access. A test first stores settings or exercise
// files, then calls launch(), which sets the arguments and the language before it creates the
// delegate and its menu bar. Stored settings live in the history database, so a restart is played
// by destroying the delegate and launching again. Arguments, language, Qt translations and
// handlers are shared by the whole process, so tests that change them have to put them back.
struct LanguageCase {
    const char *name;
    QStringList args;
    int lang;
};

TEST(StartLanguage, TCLanguageThenThePreferredLanguageElseJapanese)
{
    // The rows give the order of the rules: -TCLanguage beats the preferred languages, the first
    // preferred language decides next, and a language other than Japanese, such as French, gives
    // English. An empty list falls back to Japanese.
    const LanguageCase cases[] = {
        {"TCLanguage wins", {"-TCLanguage", "en", "-AppleLanguages", "(ja-JP)"}, TC_LANG_EN},
        {"TCLanguage ja", {"-TCLanguage", "ja", "-AppleLanguages", "(en-GB)"}, TC_LANG_JA},
        {"preferred ja-JP", {"-AppleLanguages", "(ja-JP, en)"}, TC_LANG_JA},
        {"preferred en-GB", {"-AppleLanguages", "(en-GB)"}, TC_LANG_EN},
        {"preferred fr", {"-AppleLanguages", "(fr)"}, TC_LANG_EN},
        {"empty preference list", {"-AppleLanguages", "()"}, TC_LANG_JA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first string takes the place of the program name, as in a real argument list.
        TCSetArgumentDomain(QStringList{"tappora"} + c.args);
        EXPECT_EQ(TCStartLanguage(), c.lang);
    }
    // The argument domain outlives this test, so the real arguments are put back; otherwise later
    // tests would start with those of the last row.
    TCSetArgumentDomain(QCoreApplication::arguments());
}

class AppStartTest : public PracticeTest
{
  protected:
    void storeLanguage(const char *code)
    {
        // This writes to the database file that the launched application reads, so it has to run
        // before launch(). A failing ASSERT leaves this helper but not the calling test.
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, dbPath().toUtf8().constData()), TC_OK);
        ASSERT_EQ(tc_history_set_setting(h, "language", code), TC_OK);
        tc_history_close(h);
    }
    // What main does before the event loop runs.
    TCAppDelegate &launch(const QStringList &args)
    {
        // The order matters: TCStartLanguage() reads the arguments, and creating the delegate can
        // still replace that language with the stored one, so the menu bar is built last. A new
        // delegate is constructed before the assignment destroys the old one, so tests that launch
        // again reset the delegate first and never have two on one history.
        TCSetArgumentDomain(QStringList{"tappora"} + args);
        tc_lang_set(TCStartLanguage());
        delegate = std::make_unique<TCAppDelegate>();
        delegate->buildMenuBar();
        return *delegate;
    }
    void TearDown() override
    {
        // The delegate goes first, while the base fixture is still up. Qt's translations are
        // installed for the whole process, so a test that ended in Japanese must not leave them to
        // the next one.
        delegate.reset();
        TCUseQtTranslations(TC_LANG_EN);
        PracticeTest::TearDown();
    }
    static QStringList titles(const QList<QAction *> &actions)
    {
        QStringList out;
        // Separators appear as "-", so the expected lists also check the grouping and their
        // positions match the action indexes used below.
        for (QAction *a : actions)
            out << (a->isSeparator() ? QStringLiteral("-") : TCLabelName(a->text()));
        return out;
    }

    std::unique_ptr<TCAppDelegate> delegate;
};

TEST_F(AppStartTest, MenusAreEnglishWhenTCLanguageSaysSoWhateverIsStored)
{
    // The stored choice and the language in use may differ: the argument decides what is shown in
    // this run, while languageChoice() still reports the stored "ja".
    storeLanguage("ja");
    TCAppDelegate &d = launch({"-TCLanguage", "en", "-AppleLanguages", "(ja-JP)"});
    EXPECT_EQ(tc_lang_get(), TC_LANG_EN);
    EXPECT_EQ(d.controller()->languageChoice(), "ja");
    const QList<QAction *> top = d.menuBar()->actions();
    EXPECT_EQ(titles(top), (QStringList{"Tappora", "Edit", "Practice", "Learner"}));
    EXPECT_EQ(titles(top[0]->menu()->actions()),
              (QStringList{"About Tappora", "-", "Hide Tappora", "-", "Quit Tappora"}));
    EXPECT_EQ(titles(top[1]->menu()->actions()), (QStringList{"Copy", "Select All"}));
    EXPECT_EQ(titles(d.practiceMenu()->actions()),
              (QStringList{"Start Practice",
                           "Stop Practice",
                           "-",
                           "Show History",
                           "Show Weak Spots",
                           "-",
                           "Show Keyboard",
                           "JIS Layout",
                           "US Layout",
                           "High-Contrast Colors",
                           "-",
                           "Type Japanese with the Input Method",
                           "Type Japanese as Romaji Keys",
                           "Kana Keys (JIS Kana Input)",
                           "Romaji Guide: Hepburn (shi chi tsu)",
                           "Romaji Guide: Kunrei (si ti tu)",
                           "-",
                           "Language",
                           "Exam Miss Penalty",
                           "Race",
                           "Key Click Sound",
                           "Error Sound",
                           "-",
                           "Add the Next Key",
                           "Lesson Targets…",
                           "-",
                           "Add Exercises…",
                           "Open My Exercises Folder"}));
    // Separators count in these indexes: 17 is Language and 18 is Exam Miss Penalty in the list
    // above. The ASSERT stops the test before a missing submenu would be dereferenced.
    ASSERT_NE(d.practiceMenu()->actions()[17]->menu(), nullptr);
    EXPECT_EQ(titles(d.practiceMenu()->actions()[17]->menu()->actions()),
              (QStringList{"Automatic (system language)", "日本語", "English"}));
    ASSERT_NE(d.practiceMenu()->actions()[18]->menu(), nullptr);
    EXPECT_EQ(titles(d.practiceMenu()->actions()[18]->menu()->actions()),
              (QStringList{"No Penalty", "1 per Miss", "3 per Miss", "5 per Miss"}));

    struct Key {
        TCMenuCommand command;
        const char *key;
    };
    // An empty key means that the command must have no shortcut, because an empty sequence
    // compares equal to an unset one.
    for (const Key &k :
         {Key{TCMenuCommand::ShowHistory, "Ctrl+Y"}, Key{TCMenuCommand::ShowWeakAnalysis, "Ctrl+J"},
          Key{TCMenuCommand::ToggleKeyboard, "Ctrl+K"},
          Key{TCMenuCommand::ShowAddProblem, "Ctrl+N"}, Key{TCMenuCommand::UseJISLayout, ""},
          Key{TCMenuCommand::StartSession, "Ctrl+Return"},
          Key{TCMenuCommand::StopSession, "Esc"}}) {
        EXPECT_EQ(d.action(k.command)->shortcut(), QKeySequence(QString(k.key))) << k.key;
    }
    // Item 4 of the first menu is Quit, counting the two separators before it.
    EXPECT_EQ(top[0]->menu()->actions()[4]->shortcut(), QKeySequence("Ctrl+Q"));
}

TEST_F(AppStartTest, TheStoredLanguageAppliesWithoutTCLanguage)
{
    storeLanguage("en");
    // The system prefers Japanese, so English here can only come from the stored setting, applied
    // when the delegate is created.
    TCAppDelegate &d = launch({"-AppleLanguages", "(ja-JP)"});
    EXPECT_EQ(tc_lang_get(), TC_LANG_EN);
    EXPECT_EQ(d.menuBar()->actions()[2]->text(), "&Practice");

    // The delegate is destroyed before the setting is changed, so the next launch reads the new
    // value from a fresh start.
    delegate.reset();
    storeLanguage("xx"); // anything else is ignored
    TCAppDelegate &again = launch({"-AppleLanguages", "(ja-JP)"});
    EXPECT_EQ(tc_lang_get(), TC_LANG_JA);
    // tc_str_in() takes the text in a named language whatever the current one is. The titles are
    // compared with their mnemonics here: the English one marks a letter of the word, the Japanese
    // one adds "(&P)".
    EXPECT_EQ(again.menuBar()->actions()[2]->text(),
              QString::fromUtf8(tc_str_in(TC_LANG_JA, TC_MSG_MENU_PRACTICE)) + "(&P)");
    EXPECT_EQ(again.controller()->languageChoice(), "auto");
}

// Qt's own texts: the text fields' context menu, standard buttons.
QStringList contextMenuTexts()
{
    QLineEdit field;
    // The caller owns the menu that createStandardContextMenu() returns. It is declared after the
    // field and is therefore destroyed before it.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList out;
    for (QAction *a : menu->actions()) {
        // An item's text may carry its shortcut after a TAB, so "&Copy" followed by a TAB and
        // "Ctrl+C" is cut to "&Copy".
        if (!a->isSeparator())
            out << a->text().section(QLatin1Char('\t'), 0, 0);
    }
    return out;
}

TEST_F(AppStartTest, QtsOwnTextsFollowTheFinalLanguage)
{
    storeLanguage("ja");
    // The arguments ask for English and the stored setting for Japanese, so translations chosen
    // from the arguments alone would fail here.
    launch({"-AppleLanguages", "(en-GB)"});
    ASSERT_EQ(tc_lang_get(), TC_LANG_JA);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "キャンセル");
    EXPECT_TRUE(contextMenuTexts().contains("コピー(&C)"))
        << contextMenuTexts().join(", ").toStdString();

    // The next language replaces the translations; English removes them.
    delegate.reset();
    // Going from Japanese to English in one process shows that the earlier translations are
    // removed; translate() returns the source text when no translation is installed.
    storeLanguage("en");
    launch({"-AppleLanguages", "(ja-JP)"});
    ASSERT_EQ(tc_lang_get(), TC_LANG_EN);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    EXPECT_TRUE(contextMenuTexts().contains("&Copy"))
        << contextMenuTexts().join(", ").toStdString();
}

TEST_F(AppStartTest, CheckMarksFollowTheControllerAndEveryWindowOpens)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    TCAppDelegate &d = launch({"-TCLanguage", "en"});
    d.applicationDidFinishLaunching();
    TCController *c = d.controller();
    ASSERT_TRUE(c->widgets().window->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(c->widgets().window));

    // These are the marks with nothing stored. Automatic is checked although -TCLanguage is given,
    // since that argument sets the language of the run and not the learner's choice.
    EXPECT_TRUE(d.action(TCMenuCommand::ToggleKeyboard)->isChecked());
    EXPECT_TRUE(d.action(TCMenuCommand::UseUSLayout)->isChecked());
    EXPECT_FALSE(d.action(TCMenuCommand::UseJISLayout)->isChecked());
    EXPECT_TRUE(d.action(TCMenuCommand::UseLanguageAuto)->isChecked());
    for (TCMenuCommand cmd : {TCMenuCommand::ShowHistory, TCMenuCommand::ShowWeakAnalysis,
                              TCMenuCommand::ShowAddProblem, TCMenuCommand::OpenUserProblemFolder})
        EXPECT_TRUE(d.action(cmd)->isEnabled());
    EXPECT_TRUE(c->widgets().historyButton->isEnabled());
    EXPECT_TRUE(c->widgets().weakButton->isEnabled());

    // Each secondary window is created by its command, shown, and kept.
    EXPECT_EQ(c->historyWindow(), nullptr);
    d.action(TCMenuCommand::ShowHistory)->trigger();
    ASSERT_NE(c->historyWindow(), nullptr);
    EXPECT_TRUE(c->historyWindow()->window()->isVisible());
    // The pointer is kept to show that closing only hides the window: the button in the practice
    // window brings back the same object.
    TCHistoryController *history = c->historyWindow();
    c->historyWindow()->window()->close();
    c->widgets().historyButton->click();
    EXPECT_EQ(c->historyWindow(), history);
    EXPECT_TRUE(history->window()->isVisible());
    d.action(TCMenuCommand::ShowWeakAnalysis)->trigger();
    ASSERT_NE(c->weakWindow(), nullptr);
    EXPECT_TRUE(c->weakWindow()->isVisible());
    d.action(TCMenuCommand::ShowAddProblem)->trigger();
    ASSERT_NE(c->addProblemWindow(), nullptr);
    EXPECT_TRUE(c->addProblemWindow()->widgets().window->isVisible());
    for (QWidget *w : {c->historyWindow()->window(), c->weakWindow()->widgets().window,
                       c->addProblemWindow()->widgets().window})
        w->close();
    // The other windows took the activation, and the focus checks and key presses below need the
    // practice window to be active again.
    c->widgets().window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c->widgets().window));

    // Ctrl+K from the window, even while the typing box has the focus.
    c->widgets().startButton->click();
    ASSERT_TRUE(c->widgets().inputView->hasFocus());
    // The key goes to the typing box, which could take it as input. The shortcut must win: the
    // keyboard is hidden, its mark is cleared and the box stays empty.
    QTest::keyClick(c->widgets().inputView, Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(c->isKeyboardShown());
    EXPECT_FALSE(d.action(TCMenuCommand::ToggleKeyboard)->isChecked());
    EXPECT_TRUE(c->widgets().inputView->toPlainText().isEmpty());

    d.action(TCMenuCommand::UseJISLayout)->trigger();
    EXPECT_TRUE(d.action(TCMenuCommand::UseJISLayout)->isChecked());
    EXPECT_FALSE(d.action(TCMenuCommand::UseUSLayout)->isChecked());
    d.action(TCMenuCommand::UseLanguageJapanese)->trigger();
    EXPECT_TRUE(d.action(TCMenuCommand::UseLanguageJapanese)->isChecked());
    EXPECT_FALSE(d.action(TCMenuCommand::UseLanguageAuto)->isChecked());

    // The learner's folder opens in the file browser.
    QString opened;
    // The lambda writes to a local variable, so the handler must not outlive this test. It is
    // replaced by the failing one and then cleared.
    TCSetFileBrowserHandler([&](const QString &dir) {
        opened = dir;
        return true;
    });
    d.action(TCMenuCommand::OpenUserProblemFolder)->trigger();
    EXPECT_EQ(opened, tmp.filePath("data/Wordloom/problems"));
    // Without a file manager the window says so and names the folder.
    TCSetFileBrowserHandler([](const QString &) { return false; });
    d.action(TCMenuCommand::OpenUserProblemFolder)->trigger();
    TCSetFileBrowserHandler({});
    const QByteArray folder = tmp.filePath("data/Wordloom/problems").toUtf8();
    EXPECT_EQ(c->widgets().resultField->text(), TCSF(TC_MSG_NO_FILE_MANAGER, folder.constData()));
}

// The layouts and the languages are exclusive choices: radio items of one
// group each, exactly one of them checked, following the controller.
TEST_F(AppStartTest, LayoutAndLanguageItemsAreRadioItems)
{
    TCAppDelegate &d = launch({"-TCLanguage", "en"});
    const struct {
        const char *name;
        std::vector<TCMenuCommand> items;
    } groups[] = {
        {"layouts", {TCMenuCommand::UseJISLayout, TCMenuCommand::UseUSLayout}},
        {"languages",
         {TCMenuCommand::UseLanguageAuto, TCMenuCommand::UseLanguageJapanese,
          TCMenuCommand::UseLanguageEnglish}},
    };
    // A change in the menus may raise an alert; answering with the first button keeps the loop
    // from waiting on a dialog.
    TCSetAlertHandler([](const QString &, const QString &, const QStringList &) { return 0; });
    for (const auto &g : groups) {
        SCOPED_TRACE(g.name);
        QActionGroup *group = d.action(g.items.front())->actionGroup();
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->isExclusive());
        EXPECT_EQ(group->actions().size(), qsizetype(g.items.size()));
        for (TCMenuCommand chosen : g.items) {
            // After each choice all items of the group are checked, so both a mark that stays
            // behind and one that fails to appear are caught. The controller's own answer has to
            // agree with the mark in the menu.
            d.action(chosen)->trigger();
            for (TCMenuCommand item : g.items) {
                EXPECT_EQ(d.action(item)->actionGroup(), group);
                EXPECT_EQ(d.action(item)->isChecked(), item == chosen);
                EXPECT_EQ(d.controller()->validateMenuItem(item), item == chosen);
            }
        }
    }
    TCSetAlertHandler({});
    // The keyboard item is a plain switch. In an exclusive group it could not be turned off by
    // choosing it again.
    EXPECT_EQ(d.action(TCMenuCommand::ToggleKeyboard)->actionGroup(), nullptr);
}

// The Japanese input and the romaji guide: radio items whose choice is
// stored in the history, the launch argument overriding the stored input
// for one run (and storing nothing), and no change while a session runs.
TEST_F(AppStartTest, JapaneseInputAndRomajiGuideItemsStoreTheirChoice)
{
    writeBuiltin("01_Kana_x.txt", "かな\n");
    const auto stored = [this](const char *key) {
        tc_history *h = nullptr;
        char buf[16] = "";
        EXPECT_EQ(tc_history_open(&h, dbPath().toUtf8().constData()), TC_OK);
        tc_history_get_setting(h, key, "<none>", buf, sizeof buf);
        tc_history_close(h);
        return std::string(buf);
    };
    // Gives one character per item in menu order, x for checked: the first three are the input,
    // the last two the guide. "x--x-" is therefore the input method with Hepburn, and each part
    // should hold exactly one x.
    const auto checked = [](TCAppDelegate &d) {
        QString marks;
        for (TCMenuCommand c : {TCMenuCommand::UseJapaneseInputMethod,
                                TCMenuCommand::UseJapaneseRomaji, TCMenuCommand::UseJapaneseKana,
                                TCMenuCommand::UseRomajiHepburn, TCMenuCommand::UseRomajiKunrei})
            marks += d.action(c)->isChecked() ? QLatin1Char('x') : QLatin1Char('-');
        return marks;
    };

    TCAppDelegate &d = launch({"-TCLanguage", "en"});
    EXPECT_EQ(d.controller()->japaneseInput(), TCJapaneseInput::InputMethod);
    EXPECT_EQ(checked(d), "x--x-");
    d.action(TCMenuCommand::UseJapaneseRomaji)->trigger();
    d.action(TCMenuCommand::UseRomajiKunrei)->trigger();
    EXPECT_EQ(checked(d), "-x--x");
    EXPECT_EQ(stored("japanese_input"), "romaji");
    EXPECT_EQ(stored("romaji_style"), "kunrei");

    // Locked while a session runs, free again after it.
    d.controller()->widgets().startButton->click();
    ASSERT_TRUE(d.controller()->isRunning());
    // The enabled states are brought up to date by hand here and again after the session, as the
    // test does not open the menu.
    d.validateMenus();
    for (TCMenuCommand c : {TCMenuCommand::UseJapaneseInputMethod, TCMenuCommand::UseJapaneseRomaji,
                            TCMenuCommand::UseJapaneseKana, TCMenuCommand::UseRomajiHepburn,
                            TCMenuCommand::UseRomajiKunrei})
        EXPECT_FALSE(d.action(c)->isEnabled());
    EXPECT_TRUE(d.action(TCMenuCommand::UseJISLayout)->isEnabled());
    // Disabling the items is not the only guard: a direct call while the session runs must leave
    // the input as it was.
    d.controller()->useJapaneseInputMethod(); // even when called, nothing changes
    EXPECT_EQ(d.controller()->japaneseInput(), TCJapaneseInput::Romaji);
    d.controller()->stop();
    d.validateMenus();
    EXPECT_TRUE(d.action(TCMenuCommand::UseJapaneseInputMethod)->isEnabled());

    // The stored choices apply at the next start; the launch argument wins
    // over the stored input for that run only.
    delegate.reset();
    TCAppDelegate &again = launch({"-TCLanguage", "en"});
    EXPECT_EQ(checked(again), "-x--x");
    delegate.reset();
    // The argument changes the input for this run and nothing else, so the marks are "x---x": the
    // input method from the argument and Kunrei from storage.
    TCAppDelegate &ime = launch({"-TCLanguage", "en", "-TCJapaneseInput", "ime"});
    EXPECT_EQ(ime.controller()->japaneseInput(), TCJapaneseInput::InputMethod);
    EXPECT_EQ(checked(ime), "x---x");
    EXPECT_EQ(stored("japanese_input"), "romaji");
    delegate.reset();
    TCAppDelegate &kana = launch({"-TCLanguage", "en", "-TCJapaneseInput", "kana"});
    EXPECT_EQ(kana.controller()->japaneseInput(), TCJapaneseInput::Kana);
    EXPECT_EQ(checked(kana), "--x-x");
    EXPECT_EQ(stored("japanese_input"), "romaji");
    delegate.reset();
    // An unknown value must fall back to the stored choice. With romaji stored, a fallback to the
    // default would show the input method instead.
    TCAppDelegate &other = launch({"-TCLanguage", "en", "-TCJapaneseInput", "hiragana"});
    EXPECT_EQ(other.controller()->japaneseInput(), TCJapaneseInput::Romaji); // ignored
    delegate.reset();
    // This launch has no override, so the choices made in it show what the menu itself stores:
    // "kana", then "ime" for the next step.
    TCAppDelegate &back = launch({"-TCLanguage", "en"});
    back.action(TCMenuCommand::UseJapaneseKana)->trigger();
    EXPECT_EQ(stored("japanese_input"), "kana");
    back.action(TCMenuCommand::UseJapaneseInputMethod)->trigger();
    EXPECT_EQ(stored("japanese_input"), "ime");
    delegate.reset();
    // The same check the other way round: romaji from the argument while "ime" is stored and stays
    // so.
    TCAppDelegate &romaji = launch({"-TCLanguage", "en", "-TCJapaneseInput", "romaji"});
    EXPECT_EQ(romaji.controller()->japaneseInput(), TCJapaneseInput::Romaji);
    EXPECT_EQ(stored("japanese_input"), "ime");
}

TEST_F(AppStartTest, TheAboutPanelComesToTheFrontWithItsCredits)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    TCAppDelegate &d = launch({"-TCLanguage", "en"});
    d.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.controller()->widgets().window));
    d.showAbout();
    QDialog *panel = nullptr;
    // The panel is looked for among the top-level widgets, as showAbout() is not used to return
    // it; a visible dialog is taken to be the panel.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            panel = dialog;
    }
    ASSERT_NE(panel, nullptr);
    // The window system activates a window some time after it is shown, so the test waits up to
    // one second instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel; }, 1000));
    QStringList texts;
    for (QLabel *label : panel->findChildren<QLabel *>())
        texts << label->text();
    // The licence, and no link to an address that does not exist.
    EXPECT_TRUE(
        texts.contains("Author: The Tappora team\nDistributed under the MIT (Expat) licence"))
        << texts.join('|').toStdString();
    EXPECT_FALSE(texts.join('|').contains("http")) << texts.join('|').toStdString();
    panel->close();
}

TEST_F(AppStartTest, CopyAndSelectAllActOnTheFocusedText)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    TCAppDelegate &d = launch({"-TCLanguage", "en"});
    d.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.controller()->widgets().window));
    TCInputView *box = d.controller()->widgets().inputView;
    // The session is started first so that the typing box has the focus. The commands get no
    // target; they act on the widget that has the focus.
    d.controller()->widgets().startButton->click();
    QTest::keyClicks(box, "a");
    d.selectAll();
    EXPECT_EQ(box->textCursor().selectedText(), "a");
    d.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "a");
}

} // namespace

namespace
{

// Learners of one computer through the Learner menu: a new learner gets a
// history of their own and the window anew, the one used last comes back at
// the next start, "-TCLearner NAME" picks one for one run, and nothing
// switches while a session runs.
TEST_F(AppStartTest, LearnersEachHaveTheirOwnHistory)
{
    writeBuiltin("words.txt", "abc\n");
    tc_lang_set(TC_LANG_EN);
    TCAppDelegate &d = launch({"-TCLanguage", "en"});
    // The folder is copied as a string because newLearner() makes the window anew, and the value
    // is compared again after several restarts. The first learner's history lies directly in the
    // data folder, while later ones get a folder below learners/.
    const QString firstHistory = d.controller()->currentLearner().folder;
    EXPECT_EQ(firstHistory, tmp.filePath("data/Wordloom"));

    TCSetAskTextHandler([](const QString &, const QString &) { return QStringLiteral("Ben"); });
    d.newLearner();
    // The controller is fetched again after the switch; one kept from before newLearner() must not
    // be used.
    TCController *ben = d.controller();
    EXPECT_EQ(ben->currentLearner().name, QStringLiteral("Ben"));
    EXPECT_TRUE(ben->currentLearner().folder.startsWith(tmp.filePath("data/Wordloom/learners/")));
    EXPECT_TRUE(QFile::exists(ben->currentLearner().folder + QStringLiteral("/history.sqlite3")));
    EXPECT_EQ(ben->widgets().window->windowTitle(), QStringLiteral("Tappora — Ben"));
    // The window was made anew with its own menu bar.
    EXPECT_EQ(d.menuBar()->actions().size(), 4);

    // A name already taken is refused with its message; nothing is made.
    QStringList alerts;
    // The text handler still answers "Ben", so this second call asks for a name that is taken. The
    // list then holds two learners, the first one and Ben.
    TCSetAlertHandler([&alerts](const QString &m, const QString &, const QStringList &) {
        alerts << m;
        return 0;
    });
    d.newLearner();
    EXPECT_EQ(alerts, QStringList{QStringLiteral("A learner of that name already exists.")});
    EXPECT_EQ(TCLearners(tmp.filePath("data/Wordloom")).list().size(), 2);

    // No switch while a session runs.
    d.controller()->reloadGenresSelecting(QStringLiteral("words"));
    d.controller()->start();
    ASSERT_TRUE(d.controller()->isRunning());
    // The switch is called directly, past the menu, and must refuse by returning false. Checking
    // the learner's name afterwards shows that nothing was changed before the refusal.
    EXPECT_FALSE(d.switchLearner(TCLearners(tmp.filePath("data/Wordloom")).list()[0]));
    EXPECT_EQ(d.controller()->currentLearner().name, QStringLiteral("Ben"));
    d.controller()->stop();
    TCSetAskTextHandler({});

    // The next start is Ben's; "-TCLearner" picks the first for one run.
    delegate.reset();
    EXPECT_EQ(launch({"-TCLanguage", "en"}).controller()->currentLearner().name,
              QStringLiteral("Ben"));
    delegate.reset();
    // The learner is chosen by the displayed name and recognised by the folder. The launch after
    // it gives Ben again, so the argument did not replace the learner used last.
    EXPECT_EQ(launch({"-TCLanguage", "en", "-TCLearner", "Learner 1"})
                  .controller()
                  ->currentLearner()
                  .folder,
              firstHistory);
    delegate.reset();
    EXPECT_EQ(launch({"-TCLanguage", "en"}).controller()->currentLearner().name,
              QStringLiteral("Ben"));
}

// The keyboard reaches everything: Ctrl+Return starts and Escape stops a
// session in the practice window (whose typing box has the focus), and
// Escape or Ctrl+W closes the history window without touching the session.
TEST_F(AppStartTest, StartStopAndClosingWindowsFromTheKeyboard)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    TCAppDelegate &d = launch({"-TCLanguage", "en"});
    d.applicationDidFinishLaunching();
    TCController *c = d.controller();
    QWidget *practice = c->widgets().window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(practice));
    // The key goes to whatever has the focus at the start, as a learner would press it; the typing
    // box gets the focus when the session begins.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(c->isRunning());
    EXPECT_TRUE(c->widgets().inputView->hasFocus());
    QTest::keyClick(c->widgets().inputView, Qt::Key_Return, Qt::ControlModifier); // no second start
    EXPECT_TRUE(c->isRunning());
    QTest::keyClick(c->widgets().inputView, Qt::Key_Escape);
    EXPECT_FALSE(c->isRunning());

    // QKeySequence::Close is the platform's own shortcut for closing, which is Ctrl+W on most
    // desktops. The window is shown again for each key and must be active before it is pressed.
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        SCOPED_TRACE(key.toString().toStdString());
        c->showHistory();
        QWidget *history = c->historyWindow()->window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(history));
        QTest::keySequence(history, key);
        EXPECT_FALSE(history->isVisible());
    }
}

} // namespace

// Every menu title and item has a mnemonic, none twice in one menu (nor in
// the menu bar), in both languages; Japanese items carry the "(&K)" form
// with the letter the English item has.
TEST_F(AppStartTest, EveryMenuItemHasItsOwnMnemonicInBothLanguages)
{
    // The English pass fills this map and the Japanese pass compares with it, so "en" has to stay
    // first in the loop. A key such as "bar/2/17" is the path of item indexes from the menu bar
    // down.
    QMap<QString, QString> englishKeys; // "menu/item index" -> letter
    for (const char *lang : {"en", "ja"}) {
        SCOPED_TRACE(lang);
        TCAppDelegate &d = launch({"-TCLanguage", lang});
        // The function calls itself for submenus, which a lambda can do through a named
        // std::function captured by reference. It is used within this pass, so the captured locals
        // are still alive.
        std::function<void(const QList<QAction *> &, const QString &)> check =
            [&](const QList<QAction *> &actions, const QString &where) {
                // Each call starts with an empty list, so a letter has to be unique within one
                // menu but may be used again in a submenu.
                QString used;
                for (int i = 0; i < actions.size(); i++) {
                    QAction *a = actions[i];
                    if (a->isSeparator())
                        continue;
                    const QChar key = TCMnemonicOf(a->text());
                    const QString item = where + QLatin1Char('/') + QString::number(i);
                    EXPECT_FALSE(key.isNull())
                        << item.toStdString() << " " << a->text().toStdString();
                    EXPECT_FALSE(used.contains(key))
                        << item.toStdString() << ": " << a->text().toStdString() << " repeats "
                        << QString(key).toStdString();
                    used += key;
                    if (std::strcmp(lang, "en") == 0) {
                        englishKeys[item] = key;
                        // An English item's key is a letter of its own text.
                        const QString text = a->text();
                        // Text with a character from U+3000 up is not treated as Latin. This lets
                        // 日本語 in the English language menu keep the "(&" form, as it has no Latin
                        // letter of its own to mark.
                        const bool latin = std::all_of(
                            text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x3000; });
                        EXPECT_TRUE(!latin || !text.contains(QStringLiteral("(&")))
                            << item.toStdString() << " " << a->text().toStdString();
                    } else if (englishKeys.contains(item) &&
                               a->text().contains(QStringLiteral("(&"))) {
                        // Japanese items without the "(&" form mark a letter of their own text and
                        // are not compared with the English ones.
                        EXPECT_EQ(englishKeys[item], QString(key)) << a->text().toStdString();
                    }
                    if (a->menu())
                        check(a->menu()->actions(), item);
                }
            };
        check(d.menuBar()->actions(), QStringLiteral("bar"));
        // The Japanese form: the practice menu's "Show History".
        if (std::strcmp(lang, "ja") == 0)
            EXPECT_EQ(d.action(TCMenuCommand::ShowHistory)->text(), "履歴を表示(&H)");
        else
            EXPECT_EQ(d.action(TCMenuCommand::ShowHistory)->text(), "Show &History");
        // Items told apart by a number take a digit of it.
        const struct {
            // The expected strings are the mnemonics in menu order. For the penalties, "N135" is
            // the N of No Penalty and then the digits of 1, 3 and 5 per Miss.
            unsigned submenu;
            QString keys;
        } numbered[] = {{TC_MSG_MENU_PENALTY, QStringLiteral("N135")},
                        {TC_MSG_MENU_RACE, QStringLiteral("NR61523")}};
        for (const auto &n : numbered) {
            SCOPED_TRACE(n.submenu);
            QMenu *sub = nullptr;
            // The submenu is found by its title in the current language, with the mnemonics
            // removed on both sides, so the search works in both passes and does not depend on the
            // position.
            for (QAction *a : d.practiceMenu()->actions())
                if (a->menu() && TCLabelName(a->text()) == TCLabelName(TCStr(n.submenu)))
                    sub = a->menu();
            ASSERT_NE(sub, nullptr);
            QString keys;
            for (QAction *a : sub->actions())
                if (!a->isSeparator())
                    keys += TCMnemonicOf(a->text());
            EXPECT_EQ(keys, n.keys);
        }
        // The delegate is destroyed before the next language is launched, so the menus of the two
        // passes never exist together.
        delegate.reset();
    }
}

// The labels of the practice window's pop-ups take mnemonics that reach
// their pop-ups, apart from the menu bar's, in both languages.
TEST_F(AppStartTest, FormLabelsHaveMnemonicsThatReachTheirControls)
{
    for (const char *lang : {"en", "ja"}) {
        SCOPED_TRACE(lang);
        TCAppDelegate &d = launch({"-TCLanguage", lang});
        d.controller()->showWindow();
        // Events still pending from showing the window are handled before the labels are read.
        QApplication::processEvents();
        const TCPracticeWidgets &w = d.controller()->widgets();
        // The menu bar's letters come first because its titles and the form labels share the Alt
        // key in one window; the same letter in both would be ambiguous.
        QString used;
        for (QAction *a : d.menuBar()->actions())
            used += TCMnemonicOf(a->text());
        for (QLabel *label : {w.genreLabel, w.practiceLabel, w.judgeLabel}) {
            const QChar key = TCMnemonicOf(label->text());
            EXPECT_FALSE(key.isNull()) << label->text().toStdString();
            EXPECT_FALSE(used.contains(key)) << label->text().toStdString();
            used += key;
            if (std::strcmp(lang, "ja") == 0) {
                // A Japanese label has to end in the added form, for example "(&K)" for the key K,
                // so nothing may follow the bracket.
                EXPECT_TRUE(label->text().endsWith(QStringLiteral("(&") + key + ")"))
                    << label->text().toStdString();
            }
        }
        // A label cannot take the focus itself. Qt passes its mnemonic on to the buddy, so without
        // one the marked letter would do nothing.
        EXPECT_EQ(w.genreLabel->buddy(), w.genrePopup);
        EXPECT_EQ(w.practiceLabel->buddy(), w.practicePopup);
        EXPECT_EQ(w.judgeLabel->buddy(), w.judgePopup);
        delegate.reset();
    }
}
