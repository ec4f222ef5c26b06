// A category read on a thread of its own from its selection: Start before
// the read has ended, another category chosen meanwhile, and a read that
// fails. Each read is held at a gate until the test lets it go, so the
// order of events is the test's, not the machine's.
#include "practice_fixture.h"

#include "tc_category_load.h"

#include <condition_variable>
#include <mutex>

namespace
{

// Holds each category read (on its thread) until its file is let go (one
// read for each release).
class ReadGate
{
  public:
    ReadGate()
    {
        TCCategoryLoader::beforeRead = [this](const QString &path) {
            std::unique_lock<std::mutex> lock(mutex);
            waiting << path;
            changed.notify_all();
            changed.wait(lock, [&] { return all || released.contains(path); });
            released.removeOne(path); // one read per release
            waiting.removeOne(path);
            if (beforeReadOf)
                beforeReadOf(path);
        };
    }
    ~ReadGate()
    {
        releaseAll();
        TCCategoryLoader::beforeRead = nullptr;
    }
    void release(const QString &path)
    {
        std::lock_guard<std::mutex> lock(mutex);
        released << path;
        changed.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard<std::mutex> lock(mutex);
        all = true;
        changed.notify_all();
    }
    // Waits until a read of `path` is held here.
    bool held(const QString &path)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return waiting.contains(path); });
    }
    // Run on the reading thread as a read is let go.
    std::function<void(const QString &)> beforeReadOf;

  private:
    std::mutex mutex;
    std::condition_variable changed;
    QStringList waiting, released;
    bool all = false;
};

class CategoryLoadTest : public PracticeTest
{
  protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        TCController::readAtOnceBytes = -1; // every category on the thread
    }
    void TearDown() override
    {
        gate.releaseAll();
        PracticeTest::TearDown();
        TCController::readAtOnceBytes = saved;
    }
    QString builtin(const QString &name) const { return tmp.filePath("res/problems/en/" + name); }
    // Lets the reads end and the window hear of them.
    bool readsEnded()
    {
        return QTest::qWaitFor([this] { return !ctrl->isLoadingCategory(); }, 10000);
    }
    size_t readingsHeld() const { return tc_romaji_readings_count(ctrl->categoryReadings()); }
    // Selects `setId` without waiting for its read.
    void choose(const QString &setId)
    {
        const qsizetype i = ctrl->genres().setIds.indexOf(setId);
        ASSERT_GE(i, 0);
        ui().genrePopup->setCurrentIndex(int(i));
        ctrl->genreChanged();
    }

    ReadGate gate;
    const qint64 saved = TCController::readAtOnceBytes;
};

// Start before the read has ended: the window says it is loading, Stop
// calls it off, and a Start left waiting begins the session with the
// category once it is read, measured for it (its notes).
TEST_F(CategoryLoadTest, StartBeforeTheCategoryIsReadStartsOnceItIs)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    gate.release(builtin("01_Alpha_x.txt")); // the read at launch
    make();
    ASSERT_TRUE(readsEnded());
    writeBuiltin("02_Beta_x.txt", "xyz\tlast letters\n");
    ctrl->reloadGenresSelecting("en:02_Beta_x");
    ASSERT_TRUE(gate.held(builtin("02_Beta_x.txt")));
    const QString idleStatus = ui().statusField->text();

    ui().startButton->click();
    EXPECT_FALSE(ctrl->isRunning());
    EXPECT_TRUE(ctrl->isStartPending());
    EXPECT_EQ(ui().statusField->text(), "Loading the exercises…");
    EXPECT_FALSE(ui().startButton->isEnabled());
    EXPECT_FALSE(ui().genrePopup->isEnabled());
    EXPECT_TRUE(ui().stopButton->isEnabled());
    EXPECT_TRUE(ui().inputView->isReadOnly());
    ui().startButton->click(); // again, or from the menu: still one start
    ctrl->start();

    ui().stopButton->click(); // called off: nothing starts when the read ends
    EXPECT_FALSE(ctrl->isStartPending());
    EXPECT_EQ(ui().statusField->text(), idleStatus);
    EXPECT_TRUE(ui().startButton->isEnabled());
    EXPECT_FALSE(ui().stopButton->isEnabled());

    ui().startButton->click();
    EXPECT_TRUE(ctrl->isStartPending());
    EXPECT_FALSE(ctrl->selectedSetHasNotes()); // not measured before it is read
    gate.release(builtin("02_Beta_x.txt"));
    ASSERT_TRUE(readsEnded());
    ASSERT_TRUE(ctrl->isRunning());
    EXPECT_FALSE(ctrl->isStartPending());
    EXPECT_EQ(ctrl->problemText(), "xyz");
    EXPECT_TRUE(ctrl->selectedSetHasNotes());
    EXPECT_FALSE(ui().inputView->isReadOnly());
    EXPECT_NE(ui().statusField->text(), "Loading the exercises…");

    // The next Start uses the exercises read then: no read, no wait.
    ctrl->stop();
    ui().startButton->click();
    EXPECT_TRUE(ctrl->isRunning());
    EXPECT_FALSE(ctrl->isLoadingCategory());
    ctrl->stop();

    // An edit is read again; quitting while Start waits starts nothing.
    writeBuiltin("02_Beta_x.txt", "edited\n");
    ui().startButton->click();
    ASSERT_TRUE(ctrl->isStartPending());
    ASSERT_TRUE(gate.held(builtin("02_Beta_x.txt")));
    ctrl->quit();
    EXPECT_FALSE(ctrl->isStartPending());
    gate.releaseAll();
    ASSERT_TRUE(readsEnded());
    EXPECT_FALSE(ctrl->isRunning());
}

// Another category chosen while the first is read: the first read is
// dropped even when it ends last (its readings are not taken), and Start
// finds the second one read.
TEST_F(CategoryLoadTest, AnotherCategoryChosenWhileOneIsReadDropsTheFirst)
{
    writeBuiltin("01_Alpha_x.txt", "今日\n");
    writeBuiltin("01_Alpha_x.readings.tsv", "今日\tきょう\n");
    writeBuiltin("02_Kanji_x.txt", "漢字\n");
    writeBuiltin("02_Kanji_x.readings.tsv", "漢字\tかんじ\n");
    writeBuiltin("03_Gamma_x.txt", "ghi\n");
    gate.release(builtin("01_Alpha_x.txt"));
    make();
    ASSERT_TRUE(readsEnded());
    ASSERT_EQ(readingsHeld(), 1u); // the first category's

    choose("en:02_Kanji_x");
    ASSERT_TRUE(gate.held(builtin("02_Kanji_x.txt")));
    choose("en:03_Gamma_x");
    ASSERT_TRUE(gate.held(builtin("03_Gamma_x.txt")));
    gate.release(builtin("03_Gamma_x.txt"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return readingsHeld() == 0; }, 10000));
    gate.release(builtin("02_Kanji_x.txt")); // ends after the one chosen last
    ASSERT_TRUE(readsEnded());
    EXPECT_EQ(readingsHeld(), 0u); // not those of the one chosen first

    ui().startButton->click();
    ASSERT_TRUE(ctrl->isRunning()); // at once
    EXPECT_EQ(ctrl->problemText(), "ghi");
}

// A read that fails (the file gone between the listing and the read, one
// too large, one with a line too long) says why as a category read at once
// does, and leaves the window idle.
TEST_F(CategoryLoadTest, AReadThatFailsSaysWhyAndStartsNothing)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    writeBuiltin("02_Gone_x.txt", "gone\n");
    writeBuiltin("03_Long_x.txt", "short\n" + QByteArray(TC_PROBLEM_MAX_LINE_BYTES + 1, 'x'));
    writeBuiltin("04_Huge_x.txt", "");
    QFile huge(builtin("04_Huge_x.txt"));
    ASSERT_TRUE(huge.resize(TCController::MAX_PRACTICE_BYTES + 1)); // sparse
    gate.beforeReadOf = [this](const QString &path) {
        if (path.endsWith("02_Gone_x.txt"))
            QFile::remove(path);
    };
    gate.release(builtin("01_Alpha_x.txt"));
    make();
    ASSERT_TRUE(readsEnded());
    const struct {
        const char *setId, *file;
        QString message;
    } cases[] = {
        {"en:02_Gone_x", "02_Gone_x.txt",
         QString("Could not load the exercises: ") + tc_status_message(TC_ERR_FILE)},
        {"en:03_Long_x", "03_Long_x.txt", TCSF(TC_MSG_EXERCISE_LINE_TOO_LONG, 2u, 64u)},
        // Never read: it is refused as soon as Start is pressed.
        {"en:04_Huge_x", nullptr,
         TCSF(TC_MSG_FILE_TOO_LARGE_TO_PRACTISE, unsigned(TCController::MAX_PRACTICE_BYTES >> 20))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setId);
        choose(c.setId);
        ui().startButton->click();
        if (c.file) {
            EXPECT_TRUE(ctrl->isStartPending());
            ASSERT_TRUE(gate.held(builtin(c.file)));
            gate.release(builtin(c.file));
            ASSERT_TRUE(readsEnded());
        }
        EXPECT_FALSE(ctrl->isRunning());
        EXPECT_FALSE(ctrl->isStartPending());
        EXPECT_EQ(ui().resultField->text(), c.message);
        EXPECT_TRUE(ui().startButton->isEnabled());
        EXPECT_TRUE(ui().genrePopup->isEnabled());
        EXPECT_FALSE(ui().stopButton->isEnabled());
        EXPECT_DOUBLE_EQ(ctrl->measuredRegionHeight(), 32);
    }
}

// A readings file beside the category that cannot be read (over the size
// cap): the read ends without readings, and Start begins rather than
// reading the two files again and again.
TEST_F(CategoryLoadTest, AReadingsFileThatCannotBeReadDoesNotHoldStart)
{
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    writeBuiltin("01_Alpha_x.readings.tsv", "");
    QFile readings(builtin("01_Alpha_x.readings.tsv"));
    ASSERT_TRUE(readings.resize(qint64(TC_PROBLEMSET_MAX_BYTES) + 1)); // sparse
    gate.releaseAll();
    TCController::readAtOnceBytes = qint64(1) << 20; // as the program: the readings are large
    make();
    ASSERT_TRUE(readsEnded());
    ui().startButton->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !ctrl->isStartPending(); }, 10000));
    EXPECT_TRUE(ctrl->isRunning());
    EXPECT_FALSE(ctrl->isLoadingCategory());
    EXPECT_EQ(ctrl->problemText(), "abc");
}

} // namespace
