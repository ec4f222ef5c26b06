// Start-up: the display language rules, the menu bar in the final language
// with its shortcuts and check marks, and launching.
#include "practice_fixture.h"

#include "tc_add_problem_controller.h"
#include "tc_app_delegate.h"
#include "tc_history_controller.h"
#include "tc_weak_controller.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>

namespace
{

struct LanguageCase {
    const char *name;
    QStringList args;
    int lang;
};

TEST(StartLanguage, TCLanguageThenThePreferredLanguageElseJapanese)
{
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
        TCSetArgumentDomain(QStringList{"tappora"} + c.args);
        EXPECT_EQ(TCStartLanguage(), c.lang);
    }
    TCSetArgumentDomain(QCoreApplication::arguments());
}

class AppStartTest : public PracticeTest
{
  protected:
    void storeLanguage(const char *code)
    {
        tc_history *h = nullptr;
        ASSERT_EQ(tc_history_open(&h, dbPath().toUtf8().constData()), TC_OK);
        ASSERT_EQ(tc_history_set_setting(h, "language", code), TC_OK);
        tc_history_close(h);
    }
    // What main does before the event loop runs.
    TCAppDelegate &launch(const QStringList &args)
    {
        TCSetArgumentDomain(QStringList{"tappora"} + args);
        tc_lang_set(TCStartLanguage());
        delegate = std::make_unique<TCAppDelegate>();
        delegate->buildMenuBar();
        return *delegate;
    }
    void TearDown() override
    {
        delegate.reset();
        PracticeTest::TearDown();
    }
    static QStringList titles(const QList<QAction *> &actions)
    {
        QStringList out;
        for (QAction *a : actions)
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    std::unique_ptr<TCAppDelegate> delegate;
};

TEST_F(AppStartTest, MenusAreEnglishWhenTCLanguageSaysSoWhateverIsStored)
{
    storeLanguage("ja");
    TCAppDelegate &d = launch({"-TCLanguage", "en", "-AppleLanguages", "(ja-JP)"});
    EXPECT_EQ(tc_lang_get(), TC_LANG_EN);
    EXPECT_EQ(d.controller()->languageChoice(), "ja");
    const QList<QAction *> top = d.menuBar()->actions();
    EXPECT_EQ(titles(top), (QStringList{"Tappora", "Edit", "Practice"}));
    EXPECT_EQ(titles(top[0]->menu()->actions()),
              (QStringList{"About Tappora", "-", "Hide Tappora", "-", "Quit Tappora"}));
    EXPECT_EQ(titles(top[1]->menu()->actions()), (QStringList{"Copy", "Select All"}));
    EXPECT_EQ(titles(d.practiceMenu()->actions()),
              (QStringList{"Show History", "Show Weak Spots", "-", "Show Keyboard", "JIS Layout",
                           "US Layout", "-", "Language", "-", "Add Exercises…",
                           "Open My Exercises Folder"}));
    ASSERT_NE(d.practiceMenu()->actions()[7]->menu(), nullptr);
    EXPECT_EQ(titles(d.practiceMenu()->actions()[7]->menu()->actions()),
              (QStringList{"Automatic (system language)", "日本語", "English"}));

    struct Key {
        TCMenuCommand command;
        const char *key;
    };
    for (const Key &k :
         {Key{TCMenuCommand::ShowHistory, "Ctrl+Y"}, Key{TCMenuCommand::ShowWeakAnalysis, "Ctrl+J"},
          Key{TCMenuCommand::ToggleKeyboard, "Ctrl+K"},
          Key{TCMenuCommand::ShowAddProblem, "Ctrl+N"}, Key{TCMenuCommand::UseJISLayout, ""}}) {
        EXPECT_EQ(d.action(k.command)->shortcut(), QKeySequence(QString(k.key))) << k.key;
    }
    EXPECT_EQ(top[0]->menu()->actions()[4]->shortcut(), QKeySequence("Ctrl+Q"));
}

TEST_F(AppStartTest, TheStoredLanguageAppliesWithoutTCLanguage)
{
    storeLanguage("en");
    TCAppDelegate &d = launch({"-AppleLanguages", "(ja-JP)"});
    EXPECT_EQ(tc_lang_get(), TC_LANG_EN);
    EXPECT_EQ(d.menuBar()->actions()[2]->text(), "Practice");

    delegate.reset();
    storeLanguage("xx"); // anything else is ignored
    TCAppDelegate &again = launch({"-AppleLanguages", "(ja-JP)"});
    EXPECT_EQ(tc_lang_get(), TC_LANG_JA);
    EXPECT_EQ(again.menuBar()->actions()[2]->text(),
              QString::fromUtf8(tc_str_in(TC_LANG_JA, TC_MSG_MENU_PRACTICE)));
    EXPECT_EQ(again.controller()->languageChoice(), "auto");
}

TEST_F(AppStartTest, CheckMarksFollowTheControllerAndEveryWindowOpens)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    TCAppDelegate &d = launch({"-TCLanguage", "en"});
    d.applicationDidFinishLaunching();
    TCController *c = d.controller();
    ASSERT_TRUE(c->widgets().window->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(c->widgets().window));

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
    c->widgets().window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c->widgets().window));

    // Ctrl+K from the window, even while the typing box has the focus.
    c->widgets().startButton->click();
    ASSERT_TRUE(c->widgets().inputView->hasFocus());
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
    TCSetFileBrowserHandler([&](const QString &dir) {
        opened = dir;
        return true;
    });
    d.action(TCMenuCommand::OpenUserProblemFolder)->trigger();
    TCSetFileBrowserHandler({});
    EXPECT_EQ(opened, tmp.filePath("data/Wordloom/problems"));
}

TEST_F(AppStartTest, TheAboutPanelComesToTheFrontWithItsCredits)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    TCAppDelegate &d = launch({"-TCLanguage", "en"});
    d.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.controller()->widgets().window));
    d.showAbout();
    QDialog *panel = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            panel = dialog;
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel; }, 1000));
    QStringList texts;
    for (QLabel *label : panel->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.join('|').contains("Author: The Tappora team<br><a href="))
        << texts.join('|').toStdString();
    panel->close();
}

TEST_F(AppStartTest, CopyAndSelectAllActOnTheFocusedText)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    TCAppDelegate &d = launch({"-TCLanguage", "en"});
    d.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.controller()->widgets().window));
    TCInputView *box = d.controller()->widgets().inputView;
    d.controller()->widgets().startButton->click();
    QTest::keyClicks(box, "a");
    d.selectAll();
    EXPECT_EQ(box->textCursor().selectedText(), "a");
    d.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "a");
}

} // namespace
