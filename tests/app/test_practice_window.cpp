// The practice window's display side offscreen: the band layout and its
// screen fit, measuring categories, the expected and typed text, showing and
// hiding the keyboard, the stored layout, keyboard and language choices, and
// the menu check marks.
#include "practice_fixture.h"

#include "tc_colours.h"
#include "tc_exercise_view.h"
#include "tc_keyboard_view.h"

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

struct LayoutCase {
    const char *name;
    double region;
    bool notes, keyboard;
    double available;
    double T, usedRegion, inputY, reviewY, reviewH, statusY, keyboardButtonY, keyboardBoxY,
        keyboardBoxH;
};

TEST(PracticeLayout, BandsAndScreenFitOfTheWorkedExamples)
{
    const LayoutCase cases[] = {
        // With notes, without keyboard, region 60.
        {"notes, no keyboard", 60, true, false, 2000, 408, 60, 196, 154, 36, 128, 124, 124, 0},
        // Keyboard shown, no notes, region 140, visible height 500 (available 470):
        // the region shrinks to 60 and the window is still taller than allowed.
        {"screen too small", 140, false, true, 470, 582, 60, 370, 364, 0, 338, 334, 124, 210},
        // A region below 60 is raised to 60 once the screen fit applies.
        {"tiny screen", 32, false, false, 100, 372, 60, 160, 154, 0, 128, 124, 124, 0},
        // Fits: the region stays as measured.
        {"fits", 32, false, true, 1000, 554, 32, 370, 364, 0, 338, 334, 124, 210},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TCPracticeLayout l =
            TCComputePracticeLayout(c.region, c.notes, c.keyboard, c.available);
        EXPECT_DOUBLE_EQ(l.contentHeight, c.T);
        EXPECT_DOUBLE_EQ(l.region, c.usedRegion);
        EXPECT_EQ(l.inputScroll, QRectF(20, c.inputY, 760, 84));
        EXPECT_EQ(l.reviewField, QRectF(20, c.reviewY, 760, c.reviewH));
        EXPECT_EQ(l.statusField, QRectF(20, c.statusY, 630, 22));
        EXPECT_EQ(l.keyboardButton, QRectF(656, c.keyboardButtonY, 124, 28));
        EXPECT_EQ(l.keyboardBox, QRectF(20, c.keyboardBoxY, 760, c.keyboardBoxH));
        EXPECT_EQ(l.keyboardView, QRectF(0, c.keyboardBoxH - 206, 760, 206));
        EXPECT_EQ(l.genrePopup, QRectF(84, c.T - 46, 180, 26));
        EXPECT_EQ(l.stopButton, QRectF(722, c.T - 50, 66, 32));
        EXPECT_EQ(l.resultField, QRectF(20, 46, 760, 74));
        EXPECT_EQ(l.weakButton, QRectF(662, 8, 126, 32));
    }
}

TEST_F(PracticeWindowTest, TheWindowPlacesEveryControlFromTheBandTable)
{
    writeBuiltin("01_Cmd_x.txt", "ls\tlist files\n");
    make();
    const double region = ctrl->measuredRegionHeight();
    const double available = ui().window->screen()->availableGeometry().height() - 30;
    const TCPracticeLayout l = TCComputePracticeLayout(region, true, true, available);
    ASSERT_TRUE(ctrl->selectedSetHasNotes());
    EXPECT_EQ(ui().content->height(), qRound(l.contentHeight));
    EXPECT_EQ(ui().content->width(), 800);
    const double T = l.contentHeight;
    EXPECT_EQ(ui().inputView->geometry(), TCFlipRect(l.inputScroll, T).toRect());
    EXPECT_EQ(ui().reviewField->geometry(), TCFlipRect(l.reviewField, T).toRect());
    EXPECT_EQ(ui().statusField->geometry(), TCFlipRect(l.statusField, T).toRect());
    EXPECT_EQ(ui().keyboardBox->geometry(), TCFlipRect(l.keyboardBox, T).toRect());
    EXPECT_EQ(ui().keyboardView->geometry(), QRect(0, 0, 760, 206));
    EXPECT_EQ(ui().genrePopup->geometry(), TCFlipRect(l.genrePopup, T).toRect());
    EXPECT_EQ(ui().historyButton->geometry(), TCFlipRect(l.historyButton, T).toRect());
    EXPECT_TRUE(ui().reviewField->isVisibleTo(ui().window));
    EXPECT_TRUE(ui().reviewButton->isVisibleTo(ui().window));
    // The expected text sits at the top of the exercise region.
    EXPECT_EQ(ui().problemField->y(), 58);
}

// The menu bar sits inside the window here, so it counts against the screen
// height with the title bar.
TEST_F(PracticeWindowTest, TheWindowWithItsMenuBarFitsTheScreen)
{
    QByteArray longLine;
    for (int i = 0; i < 60; i++)
        longLine += "word word ";
    writeBuiltin("01_Long_x.txt", longLine + "\t" + longLine + "\n");
    make();
    ctrl->toggleKeyboard();
    ASSERT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 190);
    const double visible = ui().window->screen()->availableGeometry().height();
    // Without the menu bar T = 190 + 312 + 36 = 538 fits; with it the window
    // would be 100 points too tall.
    struct TallMenuBar : QMenuBar {
        int h = 0;
        QSize sizeHint() const override { return {800, h}; }
    };
    auto *bar = new TallMenuBar;
    bar->h = int(visible - 30 - 538 + 100);
    ASSERT_GT(visible - 30 - bar->h, 60 + 312 + 36) << "the screen is too small for this case";
    ctrl->setMenuBar(bar);
    EXPECT_DOUBLE_EQ(ctrl->usedRegionHeight(), 90);
    EXPECT_EQ(ui().content->height(), 90 + 312 + 36);
    EXPECT_EQ(ui().window->height(), 90 + 312 + 36 + bar->h);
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
    ASSERT_TRUE(ctrl->isKeyboardShown());
    const int height = ui().content->height();
    const int top = ui().window->geometry().top();
    EXPECT_EQ(ui().keyboardButton->text(), "Keyboard ▼");
    ui().keyboardButton->click();
    EXPECT_FALSE(ctrl->isKeyboardShown());
    EXPECT_EQ(ui().content->height(), height - 210);
    EXPECT_EQ(ui().window->geometry().top(), top);
    EXPECT_EQ(ui().keyboardButton->text(), "Keyboard ▶");
    EXPECT_EQ(ui().keyboardBox->height(), 0);
    // The status row and the result line keep their places from the bottom.
    EXPECT_EQ(ui().content->height() - ui().resultField->geometry().bottom() - 1, 46);
    ctrl->toggleKeyboard();
    EXPECT_EQ(ui().content->height(), height);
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
    EXPECT_EQ(ui().content->height(), height - 210);
    ctrl->useJISLayout();
    make();
    EXPECT_EQ(ctrl->keyboardLayout(), tc_keyboard_get(0));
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
    EXPECT_EQ(ui().genreLabel->text(), "Category");
    EXPECT_EQ(ctrl->keyboardLayout(), tc_keyboard_get(1)); // English default layout

    // With "TCLanguage" set, the stored choice is read but not applied.
    TCSetArgumentDomain({"tappora", "-TCLanguage", "ja"});
    tc_lang_set(TC_LANG_JA);
    make();
    EXPECT_EQ(ctrl->languageChoice(), "en");
    EXPECT_EQ(tc_lang_get(), TC_LANG_JA);
    EXPECT_EQ(ui().genreLabel->text(), QString::fromUtf8(tc_str_in(TC_LANG_JA, TC_MSG_CATEGORY)));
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
