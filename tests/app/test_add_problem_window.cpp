// The add-exercises window offscreen, owned by a real practice controller
// with its history in a temporary folder: the category items, safe file
// names, every check of adding one exercise, importing files of each
// encoding with the exact bytes written, the import results, the
// confirmation for an existing category, and the owner's rescan.
#include "practice_fixture.h"

#include "layout_check.h"
#include "tc_add_problem_controller.h"

#include "../core/test_util.h"

#include <QFileInfo>
#include <QLineEdit>

#include <sys/stat.h>

namespace
{

// Drives the add-exercises window through its real widgets: a test fills the fields, picks a
// category, clicks a button, then compares the status text, its colour and the bytes on disk.
// open() has to come first, because w() and the helpers built on it dereference win. The open
// panel and the file browser are replaced by handlers that answer from fixture fields, so no
// native dialog blocks a run. The practice controller listens to the window, which lets tests
// check that a new category appears there too. Files the window creates are expected to start with
// kBom, while files it appends to keep the start they had.
const QByteArray kBom("\xEF\xBB\xBF");

class AddProblemTest : public PracticeTest
{
  protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        writeBuiltin("01_Basic_words.txt", "apple\n");
        writeBuiltin("02_Home_keys.txt", "asdf\n");
        // The handler stands in for the native open panel. It returns whatever panelAnswer holds
        // at the moment of the click, and the count lets a test prove that no panel was opened at
        // all.
        TCSetOpenPanelHandler([this] {
            panelShown++;
            return panelAnswer;
        });
        // Returning true reports that a file manager started. The test of the failing case
        // installs its own handler that returns false.
        TCSetFileBrowserHandler([this](const QString &dir) {
            opened << dir;
            return true;
        });
    }
    void TearDown() override
    {
        // The window goes before the base fixture tears down its part; as a plain member it would
        // otherwise live until the fixture object is destroyed, which is after TearDown. The
        // handlers are cleared because their lambdas capture this fixture.
        win.reset();
        TCSetOpenPanelHandler({});
        TCSetFileBrowserHandler({});
        PracticeTest::TearDown();
    }

    // The practice controller, then this window shown and active.
    TCAddProblemController &open()
    {
        // A second call builds a new window and the assignment then destroys the previous one, so
        // a reference kept from an earlier open() is no longer valid. The wait matters for the
        // focus checks, since hasFocus() is true only in the active window. It uses EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        make();
        win = std::make_unique<TCAddProblemController>();
        ctrl->listenTo(win.get());
        win->showWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w().window));
        return *win;
    }
    const TCAddProblemWidgets &w() const { return win->widgets(); }

    QString userFile(const QString &name) const
    {
        // An empty name gives the exercise folder itself, which some tests pass to QDir to list
        // its files.
        return tmp.filePath("data/Wordloom/problems/" + name);
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // The marker text keeps a missing or unreadable file from comparing equal to an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // A file outside the exercise folder for the open panel to answer.
    QString source(const QString &name, const QByteArray &content)
    {
        QDir().mkpath(tmp.filePath("import"));
        const QString path = tmp.filePath("import/" + name);
        writeFile(path, content);
        return path;
    }
    // A FIFO outside the exercise folder; nothing ever writes to it.
    QString fifo(const QString &name)
    {
        // Unlike source(), the name is taken relative to the temporary folder, so the caller
        // writes the import/ part itself. The folder is made first because mkfifo does not create
        // missing parents.
        QDir().mkpath(tmp.filePath("import"));
        const QString path = tmp.filePath(name);
        EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        return path;
    }
    void selectItem(const QString &title)
    {
        // findText() gives -1 when no item has the title. The ASSERT then leaves this helper but
        // not the calling test, which goes on with the old selection after the failure is
        // recorded.
        const int i = w().genrePopup->findText(title);
        ASSERT_GE(i, 0) << title.toStdString();
        w().genrePopup->setCurrentIndex(i);
    }
    // The item for a new category comes after the existing ones, so it is the last; in an empty
    // folder that is index 0.
    void selectNew() { w().genrePopup->setCurrentIndex(w().genrePopup->count() - 1); }
    void importFrom(const QString &path)
    {
        // The answer is set before the click because click() runs the connected code before it
        // returns, and the tests check the status straight afterwards. A null path acts as a
        // cancelled panel.
        panelAnswer = path;
        w().importButton->click();
    }
    QString status() const { return w().statusField->text(); }
    // The tests read the colour from the label's palette, so a status coloured in another way,
    // such as by a style sheet, would not be seen here.
    QColor statusColour() const { return w().statusField->palette().color(QPalette::WindowText); }
    static QColor green() { return TCRGB(0.1, 0.55, 0.2); }
    static QColor red() { return TCRGB(0.85, 0.15, 0.15); }
    // The set id selected in the practice window.
    QString practiceSelection() const
    {
        // The ids run parallel to the items of the practice pop-up. value() returns an empty
        // string when nothing is selected (index -1), where at() would be out of range.
        return ctrl->genres().setIds.value(ui().genrePopup->currentIndex());
    }

    std::unique_ptr<TCAddProblemController> win;
    QString panelAnswer;
    int panelShown = 0;
    QStringList opened;
};

TEST(SafeFileName, TrimsReplacesSeparatorsAndDropsLeadingDots)
{
    // Example of the rules together: " ../a:b " loses its outer spaces and then its two leading
    // dots, and the slash and the colon left in "/a:b" become underscores, giving "_a_b". An empty
    // result means that no usable name is left, which the window reports as a missing name. The
    // row with a NUL passes its length of 3, because fromUtf16() would otherwise stop at the NUL.
    const struct {
        const char *name;
        QString in, out;
    } cases[] = {
        {"dots, a slash and a colon", " ../a:b ", "_a_b"},
        {"only dots", "...", ""},
        {"dots and spaces", " . .. ", ""},
        {"white space after the dots", ". x", "x"},
        {"only spaces and ideographic spaces", QStringLiteral(" \u3000 \t"), ""},
        {"parent folder", "..", ""},
        {"dots after the separator stay", "../../x", "_.._x"},
        {"backslash", "a\\b", "a_b"},
        {"NUL would cut the path short", QString::fromUtf16(u"x\0y", 3), "x_y"},
        {"line breaks at both ends", "\n\r name\n", "name"},
        {"inner dots and spaces stay", QStringLiteral("\u3000My list v1.2 \u3000"), "My list v1.2"},
        {"hidden name", ".hidden", "hidden"},
        {"Japanese", QStringLiteral("日本語の単語"), QStringLiteral("日本語の単語")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TCSafeFileName(c.in), c.out);
    }
}

TEST_F(AddProblemTest, WindowFramesAndTexts)
{
    open();
    EXPECT_EQ(w().window->windowTitle(), "Add Exercises");
    // The form from top to bottom: category and name, text, reading with
    // its hint, note with its hint, the status beside Add, the help, the
    // two buttons; nothing cut off at the window's minimum or larger.
    const auto top = [this](const QWidget *c) { return c->mapTo(w().window, QPoint()).y(); };
    // The widgets are listed in the order they must appear. Their tops are mapped to window
    // coordinates first, since y positions relative to different parents could not be compared.
    const QWidget *order[] = {w().genrePopup,  w().problemField, w().readingField,
                              w().readingHint, w().noteField,    w().hintLabel,
                              w().addButton,   w().helpLabel,    w().importButton};
    for (size_t i = 1; i < std::size(order); i++)
        EXPECT_LT(top(order[i - 1]), top(order[i])) << i;
    // The two controls may differ in height, so their centres are compared, with 2 pixels allowed
    // for rounding.
    EXPECT_LE(
        std::abs(w().nameField->geometry().center().y() - w().genrePopup->geometry().center().y()),
        2);
    EXPECT_EQ(top(w().folderButton), top(w().importButton));
    EXPECT_EQ(w().problemField->font(), TCSystemFont(15));
    EXPECT_EQ(w().helpLabel->text(), TCStr(TC_MSG_ADD_HELP));
    EXPECT_TRUE(w().helpLabel->wordWrap());
    EXPECT_EQ(w().importButton->text(), "Import TXT File…");
    EXPECT_EQ(w().folderButton->text(), "Open Exercises Folder");
    EXPECT_EQ(statusColour(), TCRGB(0.1, 0.45, 0.2)); // before the first status
    for (const int px : {13, 19}) {
        SCOPED_TRACE(px);
        // The font object is made before open(), so that the window is built under that size, and
        // it lives for one pass of the loop.
        const TCDesktopFont font(px);
        open();
        const QSize minimum = w().window->minimumSize();
        EXPECT_LE(minimum.width(), 1024);
        EXPECT_LE(minimum.height(), 600 - 60);
        for (const QSize size : {minimum, QSize(900, 540)}) {
            // expandedTo() takes the larger value in each direction, so the window is never asked
            // to go below its minimum: a minimum of 950 by 500 would turn 900 by 540 into 950 by
            // 540. Comparing the faults with an empty list prints them when the check fails.
            w().window->resize(size.expandedTo(minimum));
            EXPECT_EQ(TCLayoutFaults(w().window), QStringList());
        }
    }
}

TEST_F(AddProblemTest, EmptyFolderOffersOnlyANewCategoryWithTheNameFocused)
{
    open();
    // The two built-in sets written in SetUp are not offered here, since this list holds the
    // learner's own files. With no category to pick, the next thing to enter is a name, hence the
    // focus there.
    ASSERT_EQ(w().genrePopup->count(), 1);
    EXPECT_EQ(w().genrePopup->itemText(0), "Create a new category");
    EXPECT_TRUE(win->categoryFiles().isEmpty());
    EXPECT_TRUE(w().nameField->isEnabled());
    EXPECT_TRUE(w().nameField->hasFocus());
}

TEST_F(AddProblemTest, ItemsAreTheLearnersTxtFilesInNameOrder)
{
    // An upper-case extension counts as a text file, while the hidden file and the .md file are
    // left out. The decomposed name is shown composed in the pop-up.
    writeUser("b.txt", "x\n");
    writeUser("A.TXT", "x\n");
    writeUser(".hidden.txt", "x\n");
    writeUser("notes.md", "x\n");
    writeUser(QStringLiteral("Cafe\u0301.txt"), "x\n"); // decomposed on disk
    open();
    const QStringList titles = {"A", QStringLiteral("Caf\u00E9"), "b", "Create a new category"};
    ASSERT_EQ(w().genrePopup->count(), titles.size());
    for (int i = 0; i < titles.size(); i++)
        EXPECT_EQ(w().genrePopup->itemText(i), titles.at(i)) << i;
    // The paths keep the spelling found on disk, decomposed letters and upper-case extension
    // included, because a path rebuilt from the title would not name the same file where names are
    // compared byte by byte. The list is one shorter than the pop-up, as the item for a new
    // category has no file.
    EXPECT_EQ(win->categoryFiles(),
              QStringList({userFile("A.TXT"), userFile(QStringLiteral("Cafe\u0301.txt")),
                           userFile("b.txt")}));
    // An existing category: the name is emptied and disabled; the focus
    // goes to the text.
    EXPECT_FALSE(w().nameField->isEnabled());
    EXPECT_TRUE(w().problemField->hasFocus());
    // A name typed for a new category must not linger when an existing one is picked, so the field
    // is expected to be emptied as well as disabled.
    selectNew();
    w().nameField->setText("new one");
    EXPECT_TRUE(w().nameField->isEnabled());
    selectItem("b");
    EXPECT_FALSE(w().nameField->isEnabled());
    EXPECT_TRUE(w().nameField->text().isEmpty());
}

TEST_F(AddProblemTest, EachRefusedAddShowsItsMessageAndWritesNothing)
{
    writeUser("words.txt", "hello\nworld\n");
    // Each row breaks one rule. " hello " is refused as a duplicate because the input is trimmed
    // before it is compared with the stored line "hello". The two rows with TC_ERR_ARGUMENT show a
    // refusal that arrives as a status code and is put into the general failure message.
    const struct {
        const char *name;
        bool newCategory;
        QString categoryName, text, note;
        QString message;
        // A pointer to member is used because the table is built before open(), when there is no
        // widget to point at yet. It is resolved against w() after the click.
        QLineEdit *TCAddProblemWidgets::*focus; // null: focus not moved
    } cases[] = {
        {"no name for a new category", true, "", "cat", "", TCStr(TC_MSG_ADD_NAME_MISSING),
         &TCAddProblemWidgets::nameField},
        {"a name of dots and spaces", true, " . .. ", "cat", "", TCStr(TC_MSG_ADD_NAME_MISSING),
         &TCAddProblemWidgets::nameField},
        {"empty text", false, "", QStringLiteral(" \u3000 "), "note",
         TCStr(TC_MSG_ADD_TEXT_MISSING), &TCAddProblemWidgets::problemField},
        {"empty text, new category", true, "fresh", "", "", TCStr(TC_MSG_ADD_TEXT_MISSING),
         &TCAddProblemWidgets::problemField},
        {"TAB in the text", false, "", "ls\t-l", "", TCStr(TC_MSG_ADD_TEXT_TAB), nullptr},
        {"duplicate after trimming", false, "", " hello ", "", TCStr(TC_MSG_ADD_DUPLICATE),
         nullptr},
        {"TAB in the note", false, "", "cat", "a\tb",
         TCSF(TC_MSG_ADD_FAILED, tc_status_message(TC_ERR_ARGUMENT)), nullptr},
        {"NUL in the text", false, "", QString::fromUtf16(u"ca\0t", 4), "",
         TCSF(TC_MSG_ADD_FAILED, tc_status_message(TC_ERR_ARGUMENT)), nullptr},
    };
    open();
    // One window serves all the rows, so each row sets the category, the text and the note afresh.
    // Fields left over from the refused row before it are overwritten.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.newCategory) {
            selectNew();
            w().nameField->setText(c.categoryName);
        } else {
            selectItem("words");
        }
        w().problemField->setText(c.text);
        w().noteField->setText(c.note);
        // Starting from a field that no row names as the one to correct makes both results
        // visible: the focus moves to the expected field, or it stays on the note.
        w().noteField->setFocus(); // somewhere else than the fields to correct
        w().addButton->click();
        EXPECT_EQ(status(), c.message);
        EXPECT_EQ(statusColour(), red());
        EXPECT_EQ(read(userFile("words.txt")), "hello\nworld\n");
        // Listing the folder catches a file created too early, such as fresh.txt in the row where
        // the category is new but the text is empty.
        EXPECT_EQ(QDir(tmp.filePath("data/Wordloom/problems")).entryList(QDir::Files),
                  QStringList{"words.txt"});
        EXPECT_EQ(w().problemField->text(), c.text); // fields keep their content
        if (c.focus)
            EXPECT_TRUE((w().*(c.focus))->hasFocus());
        else
            EXPECT_TRUE(w().noteField->hasFocus());
    }
}

TEST_F(AddProblemTest, NoFolderIsReportedBeforeAnythingElse)
{
    open();
    // The folder is taken away after the window is open. The name is empty too at this point, so
    // getting the message about the place shows that this check runs ahead of the one for the
    // name.
    win->setProblemDirProvider([] { return std::nullopt; });
    w().problemField->setText("cat");
    w().addButton->click();
    EXPECT_EQ(status(), "Could not find a place to save exercises.");
    EXPECT_EQ(statusColour(), red());
    w().importButton->click();
    EXPECT_EQ(panelShown, 0); // no panel without a place to import into
    EXPECT_EQ(status(), TCStr(TC_MSG_ADD_NO_PLACE));
}

TEST_F(AddProblemTest, AddingToAnExistingCategoryAppendsTheLineAndCounts)
{
    // The last line has no line end, so one must be written before the new exercise; otherwise the
    // file would end in "catls -l". Four lines plus the new one give the count of 5. The file has
    // no byte order mark and is not given one.
    writeUser("cmds.txt", "ls\ncd\npwd\tprint the folder\ncat"); // 4, no final LF
    writeUser("other.txt", "x\n");
    open();
    selectItem("cmds");
    w().problemField->setText(QStringLiteral("  ls -l\u3000"));
    w().noteField->setText(QStringLiteral(" Lists files in detail "));
    w().addButton->click();
    EXPECT_EQ(status(), "Added (this category now has 5 exercises).");
    EXPECT_EQ(statusColour(), green());
    EXPECT_EQ(read(userFile("cmds.txt")),
              "ls\ncd\npwd\tprint the folder\ncat\nls -l\tLists files in detail\n");
    EXPECT_TRUE(w().problemField->text().isEmpty());
    EXPECT_TRUE(w().noteField->text().isEmpty());
    EXPECT_EQ(w().genrePopup->currentText(), "cmds");
    EXPECT_TRUE(w().problemField->hasFocus());

    // The stored text with a trailing space is another exercise than the
    // same text without it; an empty note writes no TAB.
    writeUser("other.txt", "hello \n");
    // The file was rewritten while the window stayed open, so the count of 2 shows that it is read
    // again on each add. The input is trimmed but the stored lines are not, which is why "hello"
    // does not match "hello ".
    selectItem("other");
    w().problemField->setText("hello");
    w().addButton->click();
    EXPECT_EQ(status(), "Added (this category now has 2 exercises).");
    EXPECT_EQ(read(userFile("other.txt")), "hello \nhello\n");
}

TEST_F(AddProblemTest, AddingToANewCategoryCreatesASafelyNamedFileAndTheOwnerListsIt)
{
    open();
    // The second built-in set is chosen on purpose: if the rescan after the add fell back to the
    // first item, the check of the kept selection would fail.
    ui().genrePopup->setCurrentIndex(1); // the practice window's choice
    ctrl->genreChanged();
    ASSERT_EQ(practiceSelection(), "en:02_Home_keys");
    selectNew();
    w().nameField->setText(" ../a:b ");
    w().problemField->setText(QStringLiteral("Cafe\u0301")); // decomposed
    w().noteField->setText(QStringLiteral("喫茶店"));
    w().addButton->click();
    EXPECT_EQ(status(), "Added (this category now has 1 exercise).");
    EXPECT_EQ(statusColour(), green());
    // The decomposed input is stored composed, and the new file begins with the byte order mark.
    // The cleaned name keeps the file inside the exercise folder although the typed one began with
    // "../".
    EXPECT_EQ(read(userFile("_a_b.txt")), kBom + QStringLiteral("Caf\u00E9\t喫茶店\n").toUtf8());
    EXPECT_EQ(QDir(tmp.filePath("data/Wordloom")).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{"history.sqlite3"}); // nothing written beside the folder
    // The new category is selected here, and listed in the practice window
    // with its selection kept.
    EXPECT_EQ(w().genrePopup->currentText(), "_a_b");
    EXPECT_FALSE(w().nameField->isEnabled());
    EXPECT_TRUE(ctrl->genres().setIds.contains("my:_a_b"));
    EXPECT_EQ(practiceSelection(), "en:02_Home_keys");

    // A name whose file exists already adds to it.
    selectNew();
    // Typing the name of an existing file as a new category must neither replace the file nor
    // write a second byte order mark.
    w().nameField->setText("_a_b");
    w().problemField->setText("tea");
    w().addButton->click();
    EXPECT_EQ(status(), "Added (this category now has 2 exercises).");
    EXPECT_EQ(read(userFile("_a_b.txt")),
              kBom + QStringLiteral("Caf\u00E9\t喫茶店\ntea\n").toUtf8());
}

TEST_F(AddProblemTest, AddingToACategoryThatCannotBeWrittenReportsTheFileError)
{
    // A folder with a .txt name is listed like a category but cannot be opened for writing, not
    // even by root, for whom removed write permission would make no difference.
    QDir().mkpath(userFile("folder.txt")); // listed, but a folder
    open();
    selectItem("folder");
    w().problemField->setText("cat");
    w().addButton->click();
    EXPECT_EQ(status(),
              TCSF(TC_MSG_ADD_FAILED, TCStr(TC_MSG_FILE_NOT_WRITTEN).toUtf8().constData()));
    EXPECT_EQ(statusColour(), red());
    EXPECT_EQ(w().problemField->text(), "cat");
}

// A full disk: the add and the import say the file could not be written,
// and the category file is byte for byte as it was.
TEST_F(AddProblemTest, AFullDiskLeavesTheCategoryAsItWasAndSaysSo)
{
    // A hex escape takes in all hex digits that follow it. The "o" of "old" ends this one, but a
    // word starting with a to f would be swallowed, which is why other tests add the mark as kBom.
    const QByteArray before = "\xEF\xBB\xBFold\n";
    writeUser("mine.txt", before);
    open();
    selectItem("mine");
    QByteArray lines;
    for (int i = 0; i < 2000; i++)
        lines += "line " + QByteArray::number(i) + "\n";
    // The file to import is written before the limit is in force, so that only the category file
    // is affected.
    const QString from = source("many.txt", lines);
    {
        // The category holds 7 bytes. The 100 letters and their line end would bring it to 108,
        // past the limit of 64, and the import of 2000 lines is far larger. The limit ends with
        // the block.
        FileSizeLimit full(64);
        w().problemField->setText(QString(100, QLatin1Char('x')));
        w().addButton->click();
        EXPECT_EQ(status(),
                  TCSF(TC_MSG_ADD_FAILED, TCStr(TC_MSG_FILE_NOT_WRITTEN).toUtf8().constData()));
        importFrom(from);
        EXPECT_EQ(status(),
                  TCSF(TC_MSG_IMPORT_FAILED, TCStr(TC_MSG_FILE_NOT_WRITTEN).toUtf8().constData()));
    }
    EXPECT_EQ(read(userFile("mine.txt")), before);
}

// Adding with a reading on a full disk where the exercise fits and the
// reading does not: neither is added, the message is the write failure, no
// empty readings file is left, and what was typed stays.
TEST_F(AddProblemTest, AnExerciseWithItsReadingIsAddedTogetherOrNotAtAll)
{
    const QByteArray before = "\xEF\xBB\xBFold\n";
    writeUser("mine.txt", before);
    open();
    selectItem("mine");
    const QStringList beforeFiles = QDir(userFile("")).entryList(QDir::Files);
    {
        // The sizes are chosen so that one write fits and the other does not. The category has 7
        // bytes and grows by 7 (two kanji of 3 bytes and a line end) to 14. The readings line
        // needs 6 + 1 + 36 + 1 = 44 bytes, which is over 40.
        FileSizeLimit full(40);
        w().problemField->setText(QStringLiteral("今日"));
        w().readingField->setText(QStringLiteral("きょうはいいてんきですね"));
        w().addButton->click();
    }
    EXPECT_EQ(status(),
              TCSF(TC_MSG_ADD_FAILED, TCStr(TC_MSG_FILE_NOT_WRITTEN).toUtf8().constData()));
    EXPECT_EQ(statusColour(), red());
    EXPECT_EQ(read(userFile("mine.txt")), before);
    EXPECT_EQ(QDir(userFile("")).entryList(QDir::Files), beforeFiles);
    EXPECT_EQ(w().problemField->text(), QStringLiteral("今日"));
    EXPECT_EQ(w().readingField->text(), QStringLiteral("きょうはいいてんきですね"));

    // The same click works now because the limit ended with the block and the fields still hold
    // the text and the reading. The readings file is named after the category and has no byte
    // order mark.
    w().addButton->click(); // room again: both go in
    EXPECT_EQ(status(), "Added (this category now has 2 exercises).");
    EXPECT_EQ(read(userFile("mine.txt")), before + QStringLiteral("今日\n").toUtf8());
    EXPECT_EQ(read(userFile("mine.readings.tsv")),
              QStringLiteral("今日\tきょうはいいてんきですね\n").toUtf8());
}

// One imported file per encoding, into a new category named after the file.
TEST_F(AddProblemTest, ImportDetectsEachEncodingAndWritesUtf8)
{
    const QString text = QStringLiteral("日本語\tにほんご\r\nCafe\u0301\n");
    const QByteArray written = kBom + QStringLiteral("日本語\tにほんご\nCaf\u00E9\n").toUtf8();
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    // Each UTF-16 unit is written low byte first for one file and high byte first for the other,
    // after the matching mark. 日 is U+65E5, so it becomes E5 65 in the first and 65 E5 in the
    // second.
    for (const QChar ch : text) {
        le += char(ch.unicode() & 0xFF);
        le += char(ch.unicode() >> 8);
        be += char(ch.unicode() >> 8);
        be += char(ch.unicode() & 0xFF);
    }
    const struct {
        const char *file;
        QByteArray bytes;
        const char *label;
        QByteArray written;
    } cases[] = {
        {"utf8.txt", text.toUtf8(), "UTF-8", written},
        {"utf8bom.TXT", kBom + text.toUtf8(), "UTF-8", written},
        {"utf16le.txt", le, "UTF-16", written},
        {"utf16be.txt", be, "UTF-16", written},
        // 日本語 TAB ① CR LF: ① (87 40) exists in code page 932 only.
        {"sjis.txt", QByteArray("\x93\xFA\x96\x7B\x8C\xEA\t\x87\x40\r\n"), "Shift_JIS",
         kBom + QStringLiteral("日本語\t①\n").toUtf8()},
    };
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // A finished import leaves its category selected, so the item for a new one must be picked
        // again for each file. The name field is empty then, and the file name is used.
        selectNew();
        importFrom(source(QString::fromLatin1(c.file), c.bytes));
        const QString base = QFileInfo(QString::fromLatin1(c.file)).completeBaseName();
        // The expected count comes from the line ends of the result: 2 for the four Unicode files
        // and 1 for the Shift_JIS one, which also covers the singular message.
        const unsigned count = c.written.count('\n');
        EXPECT_EQ(status(), TCSF(TCPlural(count, TC_MSG_IMPORTED_ONE, TC_MSG_IMPORTED),
                                 base.toUtf8().constData(), count, c.label));
        EXPECT_EQ(statusColour(), green());
        // The new file gets a lower-case extension even when the source was utf8bom.TXT.
        EXPECT_EQ(read(userFile(base + ".txt")), c.written);
        EXPECT_EQ(w().genrePopup->currentText(), base);
        EXPECT_TRUE(ctrl->genres().setIds.contains("my:" + base));
    }
}

TEST_F(AddProblemTest, ImportResultsCountAddedAndSkippedLines)
{
    writeUser("words.txt", "cat\ndog\n");
    open();
    selectItem("words");
    // 'cat' exists, the second 'emu' repeats the first, a CR inside a line
    // is invalid; the blank line counts for nothing.
    importFrom(source("more.txt", "cat\nemu\n\n  emu \nfox\nga\rnu\n"));
    EXPECT_EQ(status(),
              "Imported into “words”: 2 exercises (UTF-8; 3 lines skipped, such as duplicates).");
    EXPECT_EQ(statusColour(), green());
    EXPECT_EQ(read(userFile("words.txt")), "cat\ndog\nemu\nfox\n");
    EXPECT_EQ(panelShown, 1);
    // The long line is set smaller to fit its field instead of being cut.
    EXPECT_LE(TCTextSize(status(), w().statusField->font()).width(), 450);

    // The same file again: nothing new.
    importFrom(source("more.txt", "cat\nemu\n\n  emu \nfox\nga\rnu\n"));
    EXPECT_EQ(status(), "There was nothing to add (5 lines already exist or contain unreadable "
                        "characters).");
    EXPECT_EQ(statusColour(), red());
    EXPECT_EQ(read(userFile("words.txt")), "cat\ndog\nemu\nfox\n");

    // An empty file has no skipped lines to report, so it gets a message of its own, though in red
    // like the other result that adds nothing.
    importFrom(source("empty.txt", ""));
    EXPECT_EQ(status(), "There was nothing to add (the file is empty).");
    EXPECT_EQ(statusColour(), red());
}

TEST_F(AddProblemTest, ImportRefusesUnreadableTooLargeAndUndecodableFiles)
{
    open();
    selectNew();
    w().nameField->setText("target");
    // This is one byte less than 8 × 1024 × 1024 = 8388608. With one line end the file is exactly
    // at the limit and is accepted; with two it is one byte over.
    const QByteArray limit(8388607, 'a');
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a plain
    // open in the window would hang this test. In bad.txt, 82 starts a two-byte character and 20
    // is not a valid second byte.
    const struct {
        const char *name;
        QString path;
        QString message;
    } cases[] = {
        {"missing file", tmp.filePath("import/none.txt"), TCStr(TC_MSG_IMPORT_READ_FAILED)},
        {"a FIFO, which is never waited on", fifo("import/pipe.txt"),
         TCStr(TC_MSG_IMPORT_READ_FAILED)},
        {"one byte over 8 MB", source("big.txt", limit + "\n\n"), TCStr(TC_MSG_IMPORT_TOO_LARGE)},
        {"invalid in UTF-8, code page 932 and Shift_JIS", source("bad.txt", "ok\n\x82\x20\n"),
         TCStr(TC_MSG_IMPORT_ENCODING)},
        {"UTF-16 of odd length: nothing else is tried", source("odd.txt", "\xFF\xFE\x61\x00\x62"),
         TCStr(TC_MSG_IMPORT_ENCODING)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        importFrom(c.path);
        EXPECT_EQ(status(), c.message);
        EXPECT_EQ(statusColour(), red());
        EXPECT_FALSE(QFileInfo::exists(userFile("target.txt")));
        // A refused import keeps the typed name, which the accepted import after the loop then
        // uses without choosing anything again.
        EXPECT_EQ(w().nameField->text(), "target");
    }
    // Exactly 8 MB is read.
    importFrom(source("limit.txt", limit + "\n"));
    EXPECT_EQ(status(), "Imported into “target”: 1 exercise (UTF-8).");
    // The size is the 3 bytes of the mark plus the 8388607 letters and the line end, so nothing
    // was cut from the one long line.
    EXPECT_EQ(QFileInfo(userFile("target.txt")).size(), 3 + 8388608);
    EXPECT_TRUE(w().nameField->text().isEmpty());
}

TEST_F(AddProblemTest, CancellingThePanelChangesNothing)
{
    open();
    // In an empty folder the item for a new category is already selected, so a name can be typed
    // at once.
    w().nameField->setText("kept");
    importFrom(QString());
    EXPECT_EQ(panelShown, 1);
    EXPECT_TRUE(status().isEmpty());
    EXPECT_EQ(w().nameField->text(), "kept");
    EXPECT_TRUE(QDir(tmp.filePath("data/Wordloom/problems")).isEmpty());
}

TEST_F(AddProblemTest, ImportIntoAnExistingNameAsksFirst)
{
    writeUser("animals.txt", "cat\n");
    open();
    QStringList asked;
    // The answer is an index into the buttons the alert offers, here Add and then Cancel. The
    // handler captures it by reference, so changing the variable later changes the next answer.
    int answer = 1; // Cancel
    TCSetAlertHandler([&](const QString &m, const QString &i, const QStringList &buttons) {
        asked << m + '|' + i + '|' + buttons.join('/');
        return answer;
    });
    const QString file = source("list.txt", "cat\ncow\n");
    selectNew();
    w().nameField->setText(" animals ");
    importFrom(file);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0), "A category named “animals” already exists.|Only exercises that are "
                           "not in it yet will be added.|Add/Cancel");
    EXPECT_TRUE(status().isEmpty());
    EXPECT_EQ(read(userFile("animals.txt")), "cat\n");
    EXPECT_EQ(w().nameField->text(), " animals ");

    answer = 0;
    // Cancelling kept the name and the selection, so the same import can simply run again. cat is
    // already there and is skipped; cow is added.
    importFrom(file);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(status(),
              "Imported into “animals”: 1 exercise (UTF-8; 1 line skipped, such as a duplicate).");
    EXPECT_EQ(read(userFile("animals.txt")), "cat\ncow\n");
    EXPECT_EQ(w().genrePopup->currentText(), "animals");

    // Importing into a selected category asks nothing.
    importFrom(source("list2.txt", "owl\n"));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(read(userFile("animals.txt")), "cat\ncow\nowl\n");
}

TEST_F(AddProblemTest, ImportNamesTheNewCategoryAfterTheFileWhenTheNameIsUnusable)
{
    open();
    selectNew();
    // The name consists of a space and dots and cleans to nothing, so the file name takes over.
    // Only its last extension is removed, which leaves ".v2" in place, and its accent is stored
    // composed.
    w().nameField->setText(" .. ");
    importFrom(source(QStringLiteral("Ge\u0301ographie.v2.txt"), "Paris\n"));
    const QString name = QStringLiteral("G\u00E9ographie.v2");
    EXPECT_EQ(status(), TCSF(TC_MSG_IMPORTED_ONE, name.toUtf8().constData(), 1u, "UTF-8"));
    EXPECT_EQ(read(userFile(name + ".txt")), kBom + "Paris\n");

    // Neither the field nor the file gives a name.
    selectNew();
    // Without its last extension "...txt" is "..", which cleans to nothing. The import before has
    // emptied the name field, so there is no name from either side.
    importFrom(source("...txt", "Rome\n"));
    EXPECT_EQ(status(), TCStr(TC_MSG_ADD_NAME_MISSING));
    EXPECT_EQ(statusColour(), red());
}

TEST_F(AddProblemTest, ImportIntoATargetThatCannotBeOpenedReportsTheStatus)
{
    QDir().mkpath(userFile("folder.txt"));
    open();
    // The source file is fine here; it is the target that cannot be written, so the message is the
    // one for a failed import, not for a failed read.
    selectItem("folder");
    importFrom(source("a.txt", "cat\n"));
    EXPECT_EQ(status(),
              TCSF(TC_MSG_IMPORT_FAILED, TCStr(TC_MSG_FILE_NOT_WRITTEN).toUtf8().constData()));
    EXPECT_EQ(statusColour(), red());
}

TEST_F(AddProblemTest, ShowingAgainRereadsTheFolderAndKeepsTheFields)
{
    open();
    w().problemField->setText("half typed");
    w().addButton->click(); // no name yet: a status to clear
    ASSERT_EQ(status(), TCStr(TC_MSG_ADD_NAME_MISSING));
    // Closing hides the window while win keeps the object and its fields alive, which is what lets
    // the typed text come back.
    w().window->close();
    EXPECT_FALSE(w().window->isVisible());

    writeUser("by hand.txt", "x\n");
    win->showWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w().window));
    EXPECT_TRUE(status().isEmpty());
    // The file added meanwhile becomes the first item and is selected, so the focus goes to the
    // text and not to the name as it did in the empty folder.
    EXPECT_EQ(w().genrePopup->itemText(0), "by hand");
    EXPECT_EQ(w().genrePopup->currentIndex(), 0);
    EXPECT_EQ(w().problemField->text(), "half typed");
    EXPECT_TRUE(w().problemField->hasFocus());
}

TEST_F(AddProblemTest, OpenFolderShowsTheLearnersFolder)
{
    open();
    w().folderButton->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened.at(0)).absoluteFilePath(),
              QFileInfo(tmp.filePath("data/Wordloom/problems")).absoluteFilePath());
}

TEST_F(AddProblemTest, OpenFolderSaysWhereTheFolderIsWhenNoFileManagerStarts)
{
    open();
    w().folderButton->click();
    EXPECT_EQ(status(), "");
    // This replaces the handler from SetUp, and TearDown clears it again. The message has to hold
    // the full path so that the learner can open the folder by hand.
    TCSetFileBrowserHandler([](const QString &) { return false; });
    w().folderButton->click();
    const QString dir = tmp.filePath("data/Wordloom/problems");
    EXPECT_TRUE(status().startsWith("Could not start a file manager.")) << status().toStdString();
    EXPECT_TRUE(status().contains(dir)) << status().toStdString();
    EXPECT_EQ(statusColour(), red());
}

// Add is the default button: Return in the name, text or note field adds.
TEST_F(AddProblemTest, ReturnInAnyFieldAdds)
{
    open();
    EXPECT_TRUE(w().addButton->isDefault());
    selectNew();
    w().nameField->setText("keys");
    w().problemField->setText("first");
    QTest::keyClick(w().nameField, Qt::Key_Return);
    EXPECT_EQ(read(userFile("keys.txt")), kBom + "first\n");
    // The name field is tried before the loop because the first add creates the category and
    // selects it, which disables that field. The exercise is always typed into the text field;
    // only the field that gets the key press changes.
    for (QLineEdit *field : {w().problemField, w().noteField}) {
        SCOPED_TRACE(field == w().noteField ? "note" : "text");
        w().problemField->setText(field == w().noteField ? "third" : "second");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(status().startsWith("Added")) << status().toStdString();
    }
    EXPECT_EQ(read(userFile("keys.txt")), kBom + "first\nsecond\nthird\n");
}

} // namespace

// The optional reading goes to the category's readings file beside it; one
// that is not kana is refused before anything is written; the practice
// window then types the kanji exercise through it.
TEST_F(AddProblemTest, AReadingIsWrittenBesideTheCategoryAndRomajiPracticeTypesIt)
{
    writeUser("phrases.txt", "もしもし\n");
    open();
    selectItem("phrases");

    w().problemField->setText(QStringLiteral("今日は晴れ"));
    w().readingField->setText(QStringLiteral("kyouhahare"));
    w().addButton->click();
    EXPECT_EQ(status(), "Enter the reading in hiragana or katakana.");
    EXPECT_EQ(statusColour(), red());
    EXPECT_EQ(read(userFile("phrases.txt")), "もしもし\n");
    EXPECT_FALSE(QFileInfo::exists(userFile("phrases.readings.tsv")));
    EXPECT_TRUE(w().readingField->hasFocus());

    // The refused add left the exercise in its field, so just the reading is entered again. The
    // spaces around it are not stored.
    w().readingField->setText(QStringLiteral(" きょうははれ "));
    w().addButton->click();
    EXPECT_EQ(status(), "Added (this category now has 2 exercises).");
    EXPECT_EQ(statusColour(), green());
    EXPECT_EQ(read(userFile("phrases.txt")), QStringLiteral("もしもし\n今日は晴れ\n").toUtf8());
    EXPECT_EQ(read(userFile("phrases.readings.tsv")),
              QStringLiteral("今日は晴れ\tきょうははれ\n").toUtf8());
    EXPECT_TRUE(w().readingField->text().isEmpty());

    // Without a reading nothing is written to the readings file.
    w().problemField->setText(QStringLiteral("明日"));
    w().addButton->click();
    EXPECT_EQ(status(), "Added (this category now has 3 exercises).");
    EXPECT_EQ(read(userFile("phrases.readings.tsv")),
              QStringLiteral("今日は晴れ\tきょうははれ\n").toUtf8());

    // An exercise that exists gets only its (corrected) reading; without a
    // reading it is refused as before.
    w().problemField->setText(QStringLiteral("今日は晴れ"));
    // The corrected reading is appended as a second line for the same exercise; the earlier line
    // stays in the file, and the later one counts when the file is read.
    w().readingField->setText(QStringLiteral("こんにちははれ"));
    w().addButton->click();
    EXPECT_EQ(status(), "This exercise already exists; its reading was saved.");
    EXPECT_EQ(statusColour(), green());
    EXPECT_EQ(read(userFile("phrases.txt")),
              QStringLiteral("もしもし\n今日は晴れ\n明日\n").toUtf8());
    EXPECT_EQ(read(userFile("phrases.readings.tsv")),
              QStringLiteral("今日は晴れ\tきょうははれ\n今日は晴れ\tこんにちははれ\n").toUtf8());
    w().problemField->setText(QStringLiteral("明日"));
    w().addButton->click();
    EXPECT_EQ(status(), "This exercise already exists.");

    // The practice window reads the readings when the category is selected.
    selectGenre("my:phrases");
    ASSERT_NE(ctrl->categoryReadings(), nullptr);
    size_t len = 0;
    // The length tells the two stored readings apart: the first has 6 characters and the corrected
    // one 7. It counts characters, as the 7 kana take 21 bytes in UTF-8.
    EXPECT_NE(tc_romaji_readings_find(ctrl->categoryReadings(), "今日は晴れ", &len), nullptr);
    EXPECT_EQ(len, 7u); // the later line: こんにちははれ
}
