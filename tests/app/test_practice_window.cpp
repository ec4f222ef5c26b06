// The practice window's display side offscreen: the band layout and its
// screen fit, measuring categories, the expected and typed text, showing and
// hiding the keyboard, the stored layout, keyboard and language choices, and
// the menu check marks.
#include "practice_fixture.h"

#include "layout_check.h"
#include "tc_accessibility.h"
#include "tc_colours.h"
#include "tc_exercise_view.h"
#include "tc_keyboard_view.h"

#include <QFontInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTextCursor>
#include <cmath>

namespace
{

class PracticeWindowTest : public PracticeTest
{
};

// The region of a category as measured by laying out every exercise in its
// own font and every note.
double everyTextMeasured(const QByteArray &bytes)
{
    tc_problemset set{};
    if (tc_problemset_load_buffer(&set, bytes.constData(), size_t(bytes.size())) != TC_OK)
        return 32;
    bool ascii = true;
    for (size_t i = 0; i < set.count; i++)
        for (size_t j = 0; j < set.items[i].cp_count; j++)
            ascii = ascii && set.items[i].cps[j] <= 127;
    double textMax = 28, noteMax = 0;
    bool notes = false, guided = false;
    for (size_t i = 0; i < set.count; i++) {
        const tc_problem &p = set.items[i];
        guided = guided || (!ascii && tc_romaji_typeable(p.cps, p.cp_count));
        const QFont font = ascii ? TCNamedFontOr("Monaco", 22, 22)
                                 : TCNamedFontOr("HiraKakuPro-W3", p.cp_count >= 61 ? 18 : 26, 22);
        textMax = std::max(textMax, TCWrappedTextHeight(QString::fromUtf8(p.text), font, 760));
        if (p.note) {
            notes = true;
            noteMax = std::max(
                noteMax, TCWrappedTextHeight(QString::fromUtf8(p.note), TCSystemFont(14), 760));
        }
    }
    tc_problemset_free(&set);
    // Kana exercises get the guide line of the keys to type, one line of
    // the typed-text font.
    const double guide =
        guided ? std::ceil(TCTextSize("M", TCNamedFontOr("Monaco", 18, 18)).height()) + 4 : 0;
    return std::min(136.0, textMax) + 4 + guide + (notes ? std::min(46.0, noteMax) + 4 : 0);
}

TEST_F(PracticeWindowTest, TheBandsFollowEachOtherFromTopToBottom)
{
    writeBuiltin("01_Cmd_x.txt", "ls\tlist files\n");
    make();
    QApplication::processEvents();
    ASSERT_TRUE(ctrl->selectedSetHasNotes());
    const auto top = [this](const QWidget *w) { return w->mapTo(ui().window, QPoint()).y(); };
    const QWidget *order[] = {ui().genrePopup,  ui().exerciseBox,  ui().inputView,
                              ui().reviewField, ui().statusField,  ui().keyboardBox,
                              ui().resultField, ui().historyButton};
    for (size_t i = 1; i < std::size(order); i++)
        EXPECT_LT(top(order[i - 1]), top(order[i])) << i;
    EXPECT_TRUE(ui().reviewField->isVisibleTo(ui().window));
    EXPECT_TRUE(ui().reviewButton->isVisibleTo(ui().window));
    // The screen has room: the region is as measured, the keyboard at its
    // design height, the expected text at the top of the region.
    EXPECT_EQ(ui().exerciseBox->height(), int(std::ceil(ctrl->measuredRegionHeight())));
    EXPECT_DOUBLE_EQ(ctrl->usedRegionHeight(), ui().exerciseBox->height());
    EXPECT_EQ(ui().keyboardBox->height(), 210);
    EXPECT_EQ(ui().problemField->y(), 0);
    EXPECT_EQ(TCLayoutFaults(ui().window), QStringList());
}

// At its minimum the window fits a 1024x600 screen with the keyboard shown
// (1366x768 with a 14-point desktop font), in both languages; every size
// from there shows everything, and what the window grows by goes to the
// keyboard (drawn larger) and the exercise region.
TEST_F(PracticeWindowTest, EverySizeFromTheMinimumShowsEverything)
{
    writeBuiltin("01_Cmd_x.txt", "ls\tlist files\n");
    for (const int px : {13, 19}) {
        for (const int lang : {TC_LANG_EN, TC_LANG_JA}) {
            SCOPED_TRACE(testing::Message() << px << " px, language " << lang);
            tc_lang_set(lang);
            const TCDesktopFont font(px);
            make();
            QMainWindow *w = ui().window;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            const QSize minimum = w->minimumSize();
            EXPECT_LE(minimum.width(), px == 13 ? 1024 : 1366);
            EXPECT_LE(minimum.height(), (px == 13 ? 600 : 768) - 60);
            for (const QSize size : {minimum, QSize(1000, 540), QSize(1600, 1000)}) {
                w->resize(size.expandedTo(minimum));
                EXPECT_EQ(TCLayoutFaults(w), QStringList()) << size.width() << "x" << size.height();
            }
            w->resize(minimum);
            QApplication::processEvents();
            const int keys = ui().keyboardView->height(), region = ui().exerciseBox->height();
            w->resize(minimum + QSize(300, 300));
            QApplication::processEvents();
            EXPECT_GT(ui().keyboardView->height(), keys + 50);
            EXPECT_GT(ui().exerciseBox->height(), region);
            EXPECT_EQ(ui().inputView->width(), ui().exerciseBox->width());
            // The exercise follows the region's width.
            EXPECT_EQ(ui().problemField->width(), ui().exerciseBox->width());
        }
    }
    tc_lang_set(TC_LANG_EN);
}

// At the window's minimum the keyboard's labels are still set at 9 points
// or more (as much larger as the desktop font is) where the screen has room
// for it (the 800x800 test screen has, at the design's font and at 14
// points; TheWindowWithItsMenuBarFitsTheScreen is one that has not).
TEST_F(PracticeWindowTest, AtItsMinimumTheKeyboardLabelsStayReadableWhereThereIsRoom)
{
    writeBuiltin("01_Cmd_x.txt", "ls\tlist files\n");
    for (const int px : {13, 19}) {
        SCOPED_TRACE(testing::Message() << px << " px");
        const TCDesktopFont font(px);
        make();
        QMainWindow *w = ui().window;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        w->resize(w->minimumSize());
        QApplication::processEvents();
        const TCKeyboardView *keys = ui().keyboardView;
        EXPECT_LT(w->minimumHeight(), TCRoomOnScreen(w).height());
        EXPECT_GE(keys->scale(), TCKeyboardView::ReadableKeyPitch - 0.01);
        const tc_keyboard *kb = keys->keyboard();
        int letters = 0;
        for (uint64_t i = 0; i < kb->count; i++) {
            if (qstrcmp(kb->keys[i].label, "A") != 0 && qstrcmp(kb->keys[i].label, "1") != 0)
                continue;
            letters++;
            // The letter A alone, the digit 1 under its shifted "!".
            const QList<TCKeyboardView::KeyText> labels = keys->keyFace(i).labels;
            ASSERT_FALSE(labels.isEmpty());
            EXPECT_GE(QFontInfo(labels.back().font).pixelSize(), 9 * px / 13) << kb->keys[i].label;
        }
        EXPECT_EQ(letters, 2);
    }
}

// A menu bar inside the window and a small screen: the window still fits
// it, title bar included, the region giving up what it must.
TEST_F(PracticeWindowTest, TheWindowWithItsMenuBarFitsTheScreen)
{
    QByteArray longLine;
    for (int i = 0; i < 60; i++)
        longLine += "word word ";
    writeBuiltin("01_Long_x.txt", longLine + "\t" + longLine + "\n");
    make();
    ASSERT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 190);
    const QRect visible = ui().window->screen()->availableGeometry();
    struct TallMenuBar : QMenuBar {
        int h = 0;
        QSize sizeHint() const override { return {800, h}; }
    };
    auto *bar = new TallMenuBar;
    // What the screen leaves for the content: 100 less than it asks for.
    bar->h = visible.height() - 30 - ui().content->sizeHint().height() + 100;
    ctrl->setMenuBar(bar);
    QApplication::processEvents();
    EXPECT_LT(ctrl->usedRegionHeight(), 190);
    EXPECT_GE(ctrl->usedRegionHeight(), 60);
    EXPECT_TRUE(visible.contains(ui().window->frameGeometry()));
    EXPECT_EQ(TCLayoutFaults(ui().window), QStringList());
}

TEST_F(PracticeWindowTest, MeasuringCategoriesCapsAndCachesTheRegion)
{
    writeBuiltin("01_Short_x.txt", "abc\n");
    QByteArray longLine;
    for (int i = 0; i < 60; i++)
        longLine += "word word ";
    writeBuiltin("02_Long_x.txt", longLine + "\t" + longLine + "\n");
    writeBuiltin("03_Empty_x.txt", "");
    make();
    selectGenre("en:01_Short_x");
    EXPECT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 32); // one line is under 28: 28 + 4
    EXPECT_FALSE(ctrl->selectedSetHasNotes());
    selectGenre("en:02_Long_x");
    EXPECT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 140 + 50);
    EXPECT_TRUE(ctrl->selectedSetHasNotes());
    selectGenre("en:03_Empty_x");
    EXPECT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 32);

    // The cache answers while the file stays as it was; a file edited by
    // hand is measured again, on selection or when the window is activated.
    writeBuiltin("01_Short_x.txt", longLine + "\n");
    selectGenre("en:01_Short_x");
    EXPECT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 140);
    ctrl->reloadGenresSelecting("en:01_Short_x");
    EXPECT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 140);
    writeBuiltin("01_Short_x.txt", "abc\tnote\n");
    ctrl->windowActivated();
    const double noteLine = TCWrappedTextHeight("note", TCSystemFont(14), 760) + 4;
    EXPECT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 32 + noteLine);
    EXPECT_TRUE(ctrl->selectedSetHasNotes());
}

// The measurement lays out only the longest texts of each font; on the
// built-in categories of both languages it gives exactly the heights of
// laying out every exercise and every note.
TEST_F(PracticeWindowTest, MeasuringTheLongestTextsGivesTheHeightsOfMeasuringAll)
{
    for (const char *folder : {"problems", "problems/en"}) {
        const QString from = QStringLiteral(TAPPORA_SOURCE_DIR "/") + folder;
        for (const QString &name : QDir(from).entryList({"*.txt"}, QDir::Files)) {
            SCOPED_TRACE((QString(folder) + "/" + name).toStdString());
            QFile f(from + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            // Many copies, so that most texts are left unmeasured.
            QByteArray many;
            for (int i = 0; i < 20; i++)
                many += bytes + "\n";
            writeBuiltin("01_Case_x.txt", many);
            ctrl.reset();
            make();
            selectGenre("en:01_Case_x");
            EXPECT_DOUBLE_EQ(ctrl->measuredRegionHeight(), everyTextMeasured(bytes));
        }
    }
}

TEST_F(PracticeWindowTest, JapaneseExercisesChangeFontSizeFromSixtyOneCodePoints)
{
    const QString sixty = QString(60, QChar(0x3042));
    writeBuiltin("01_Jp_x.txt", sixty.toUtf8() + "\n");
    writeBuiltin("02_Jp_x.txt", (sixty + QChar(0x3042)).toUtf8() + "\n");
    writeBuiltin("03_Ascii_x.txt", "abc\n");
    make();
    const auto sizeOf = [&](const char *setId) {
        startWith(setId);
        const QFont f = ctrl->problemFont();
        ctrl->stop();
        return f;
    };
    EXPECT_EQ(sizeOf("en:01_Jp_x"), TCNamedFontOr("HiraKakuPro-W3", 26, 22));
    EXPECT_EQ(sizeOf("en:02_Jp_x"), TCNamedFontOr("HiraKakuPro-W3", 18, 22));
    EXPECT_EQ(sizeOf("en:03_Ascii_x"), TCNamedFontOr("Monaco", 22, 22));
    EXPECT_EQ(ui().problemField->font(), TCSystemFont(18)); // idle again
}

TEST_F(PracticeWindowTest, ExpectedTextShowsDonePartCursorAndRest)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    startWith("en:01_Alpha_x", 0, 1);
    type("ax");
    now += 100;
    type("c");
    const TCExerciseLine &line = ui().problemField->line();
    const TCExerciseColors colours = TCExerciseLineColors(line, ui().problemField);
    // 'a' done in grey, the cursor on 'b' (the first wrong position stays),
    // the rest 'c'.
    EXPECT_EQ(line.text, "abc");
    EXPECT_TRUE(line.marked);
    EXPECT_EQ(line.begin, 1);
    EXPECT_EQ(line.end, 2);
    EXPECT_EQ(colours.typed, TCSecondaryTextColor(ui().content));
    // "c" was right at its position: no new miss, the cursor is not on red.
    EXPECT_NE(colours.cursorBack, TCRGB(1.0, 0.6, 0.6));
    EXPECT_EQ(ui().keyboardView->caption(),
              "There is an error. Delete it with Backspace before you continue");

    // Typed beyond the end of the exercise: red as well.
    type("d");
    QTextCursor c(ui().inputView->document());
    c.setPosition(3);
    c.setPosition(4, QTextCursor::KeepAnchor);
    EXPECT_EQ(c.charFormat().foreground().color(),
              TCWrongTextColour(ui().inputView->palette().color(QPalette::Base)));
    EXPECT_TRUE(c.charFormat().fontUnderline());
}

TEST_F(PracticeWindowTest, ColoursStayAlignedAfterAnEmoji)
{
    writeBuiltin("01_Emoji_x.txt", QString::fromUtf8("a\xF0\x9F\x98\x80"
                                                     "bc")
                                           .toUtf8() +
                                       "\n");
    make();
    startWith("en:01_Emoji_x", 0, 1);
    commit(QString::fromUtf8("a\xF0\x9F\x98\x80"));
    commit("x");
    commit("c");
    EXPECT_EQ(ui().inputView->toPlainText(), QString::fromUtf8("a\xF0\x9F\x98\x80xc"));
    const auto colourAt = [&](int pos) {
        QTextCursor c(ui().inputView->document());
        c.setPosition(pos);
        c.setPosition(pos + 1, QTextCursor::KeepAnchor);
        return c.charFormat().foreground().color();
    };
    const QColor normal = ui().inputView->palette().color(QPalette::Text);
    EXPECT_EQ(colourAt(0), normal);
    // x, after two UTF-16 units of the emoji
    EXPECT_EQ(colourAt(3), TCWrongTextColour(ui().inputView->palette().color(QPalette::Base)));
    EXPECT_EQ(colourAt(4), normal); // c is right at its position
}

TEST_F(PracticeWindowTest, TogglingTheKeyboardResizesAtTheBottomAndIsStored)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    QApplication::processEvents();
    ASSERT_TRUE(ctrl->isKeyboardShown());
    const int height = ui().window->height();
    const int top = ui().window->geometry().top();
    const int band = ui().keyboardBox->height() + 6; // the band and its spacing
    EXPECT_EQ(ui().keyboardButton->text(), "Keyboard ▼");
    ui().keyboardButton->click();
    QApplication::processEvents();
    EXPECT_FALSE(ctrl->isKeyboardShown());
    EXPECT_EQ(ui().window->height(), height - band);
    EXPECT_EQ(ui().window->geometry().top(), top);
    EXPECT_EQ(ui().keyboardButton->text(), "Keyboard ▶");
    EXPECT_FALSE(ui().keyboardBox->isVisible());
    // The result line follows the status row.
    EXPECT_GT(ui().resultField->y(), ui().statusField->y());
    ctrl->toggleKeyboard();
    QApplication::processEvents();
    EXPECT_EQ(ui().window->height(), height);
    EXPECT_EQ(ui().keyboardBox->height(), 210);
    ctrl->toggleKeyboard();
    EXPECT_FALSE(ctrl->validateMenuItem(TCMenuCommand::ToggleKeyboard));

    ctrl->useUSLayout();
    EXPECT_TRUE(ctrl->validateMenuItem(TCMenuCommand::UseUSLayout));
    EXPECT_FALSE(ctrl->validateMenuItem(TCMenuCommand::UseJISLayout));
    EXPECT_EQ(ui().keyboardView->keyboard(), tc_keyboard_get(1));

    // Read back at the next start.
    make();
    EXPECT_FALSE(ctrl->isKeyboardShown());
    EXPECT_EQ(ctrl->keyboardLayout(), tc_keyboard_get(1));
    QApplication::processEvents();
    EXPECT_EQ(ui().window->height(), height - band);
    ctrl->useJISLayout();
    make();
    EXPECT_EQ(ctrl->keyboardLayout(), tc_keyboard_get(0));
}

// The height the learner gives the window beyond what its content asks for
// stays when the content changes (another category, the keyboard hidden and
// shown) and comes back at the next start; the content grows into it.
TEST_F(PracticeWindowTest, TheHeightTheLearnerAddsStaysAndComesBack)
{
    writeBuiltin("01_Short_x.txt", "abc\n");
    writeBuiltin("02_Notes_x.txt", "ls\tlist files\n");
    make();
    selectGenre("en:01_Short_x");
    QMainWindow *w = ui().window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::processEvents();
    // The bands take what the window grows by.
    const auto bands = [this] { return ui().exerciseBox->height() + ui().keyboardBox->height(); };
    const int asked = w->height(), content = bands();
    w->resize(w->width(), asked + 40);
    QApplication::processEvents();
    EXPECT_EQ(bands(), content + 40);

    selectGenre("en:02_Notes_x");
    QApplication::processEvents();
    EXPECT_GT(w->height(), asked + 40); // the notes band and the 40
    selectGenre("en:01_Short_x");
    QApplication::processEvents();
    EXPECT_EQ(w->height(), asked + 40);
    ctrl->toggleKeyboard();
    ctrl->toggleKeyboard();
    QApplication::processEvents();
    EXPECT_EQ(w->height(), asked + 40);
    EXPECT_EQ(bands(), content + 40);

    // Less than the content asks for is not kept: the content asks again.
    w->resize(w->width(), asked - 30);
    selectGenre("en:02_Notes_x");
    selectGenre("en:01_Short_x");
    QApplication::processEvents();
    EXPECT_EQ(w->height(), asked);

    // Left taller on a category with notes: each next start brings back the
    // 40 on top of what its category asks for, never more.
    w->resize(w->width(), asked + 40);
    selectGenre("en:02_Notes_x");
    QApplication::processEvents();
    for (int start = 0; start < 3; start++) {
        make();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui().window));
        selectGenre("en:01_Short_x");
        QApplication::processEvents();
        EXPECT_EQ(ui().window->height(), asked + 40) << start;
    }
}

TEST_F(PracticeWindowTest, TheLanguageChoiceIsStoredAndAnnouncedInTheChosenLanguage)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    make();
    EXPECT_EQ(ctrl->languageChoice(), "auto");
    EXPECT_TRUE(ctrl->validateMenuItem(TCMenuCommand::UseLanguageAuto));
    ctrl->useLanguageJapanese();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], QString::fromUtf8(tc_str_in(TC_LANG_JA, TC_MSG_LANGUAGE)) + "|" +
                             QString::fromUtf8(tc_str_in(TC_LANG_JA, TC_MSG_LANGUAGE_NEXT_START)));
    EXPECT_EQ(tc_lang_get(), TC_LANG_EN); // the running program keeps its language
    EXPECT_TRUE(ctrl->validateMenuItem(TCMenuCommand::UseLanguageJapanese));
    ctrl->useLanguageJapanese(); // already chosen: no alert
    EXPECT_EQ(alerts.size(), 1);
    ctrl->useLanguageAuto(); // announced in the current language
    EXPECT_EQ(alerts.last(), "Language|The new language will be used the next time you start "
                             "Tappora.");
    ctrl->useLanguageEnglish();

    // The next start without "TCLanguage" uses the stored choice.
    tc_lang_set(TC_LANG_JA);
    make();
    EXPECT_EQ(ctrl->languageChoice(), "en");
    EXPECT_EQ(tc_lang_get(), TC_LANG_EN);
    EXPECT_EQ(TCLabelName(ui().genreLabel->text()), "Category"); // and its mnemonic
    EXPECT_EQ(ctrl->keyboardLayout(), tc_keyboard_get(1));       // English default layout

    // With "TCLanguage" set, the stored choice is read but not applied.
    TCSetArgumentDomain({"tappora", "-TCLanguage", "ja"});
    tc_lang_set(TC_LANG_JA);
    make();
    EXPECT_EQ(ctrl->languageChoice(), "en");
    EXPECT_EQ(tc_lang_get(), TC_LANG_JA);
    EXPECT_EQ(TCLabelName(ui().genreLabel->text()),
              QString::fromUtf8(tc_str_in(TC_LANG_JA, TC_MSG_CATEGORY)));
}

TEST_F(PracticeWindowTest, TheNextKeyIsGuidedOnlyForAsciiSets)
{
    writeBuiltin("01_Alpha_x.txt", "aB\n");
    make();
    ctrl->useUSLayout();
    startWith("en:01_Alpha_x");
    TCKeyboardView *kb = ui().keyboardView;
    uint64_t keyA = 0;
    int shift = 0;
    ASSERT_TRUE(tc_keyboard_lookup(tc_keyboard_get(1), 'a', &keyA, &shift));
    EXPECT_EQ(kb->targetKey(), keyA);
    type("a");
    EXPECT_NE(kb->shiftKey(), TCKeyboardView::NoKey); // B needs Shift
    EXPECT_TRUE(kb->caption().startsWith("Next key: "));
    ctrl->stop();
}

} // namespace
