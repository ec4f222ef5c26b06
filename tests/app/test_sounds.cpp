// The key click and the error sound through the real window offscreen (no
// sound device here: the sounds load and play silently): which sound a key
// starts, their switches kept in the history, and silence while another
// window is active.
#include "practice_fixture.h"

#include <QSoundEffect>

namespace
{

class SoundTest : public PracticeTest
{
  protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        writeBuiltin("01_Alpha_x.txt", "abcdefghij\n");
    }
    void setSounds(bool click, bool error)
    {
        if (ctrl->sounds().isOn(TCSound::Click) != click)
            ctrl->toggleSound(TCSound::Click);
        if (ctrl->sounds().isOn(TCSound::Error) != error)
            ctrl->toggleSound(TCSound::Error);
    }
    // Types `key` and returns the sound it started.
    TCSound soundOf(const QString &key)
    {
        const int clicks = ctrl->sounds().playCount(TCSound::Click);
        const int errors = ctrl->sounds().playCount(TCSound::Error);
        type(key);
        const int newClicks = ctrl->sounds().playCount(TCSound::Click) - clicks;
        const int newErrors = ctrl->sounds().playCount(TCSound::Error) - errors;
        EXPECT_LE(newClicks + newErrors, 1) << "one key, one sound at most";
        return newErrors ? TCSound::Error : newClicks ? TCSound::Click : TCSound::None;
    }
};

TEST_F(SoundTest, AHitClicksAndAMissChoosesTheErrorSoundWhereItIsOn)
{
    const struct {
        bool click, error;
        TCSound hit, miss;
    } cases[] = {
        {false, false, TCSound::None, TCSound::None}, // the default: silence
        {true, false, TCSound::Click, TCSound::Click},
        {false, true, TCSound::None, TCSound::Error},
        {true, true, TCSound::Click, TCSound::Error},
    };
    make();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "click " << c.click << ", error " << c.error);
        setSounds(c.click, c.error);
        for (const int judge : {0, 1}) { // stop at errors, keep errors
            startWith("en:01_Alpha_x", 0, judge);
            EXPECT_EQ(soundOf("a"), c.hit);
            EXPECT_EQ(soundOf("x"), c.miss); // b is next
            ui().stopButton->click();
        }
    }
}

TEST_F(SoundTest, BothAreOffAtFirstAndEachSwitchIsKeptAcrossRestarts)
{
    make();
    EXPECT_FALSE(ctrl->validateMenuItem(TCMenuCommand::SoundClick));
    EXPECT_FALSE(ctrl->validateMenuItem(TCMenuCommand::SoundError));
    ctrl->toggleSound(TCSound::Error);
    ctrl.reset();
    EXPECT_EQ(queryText(dbPath(), "SELECT value FROM settings WHERE key = 'sound_error'"), "1");

    make();
    EXPECT_FALSE(ctrl->sounds().isOn(TCSound::Click));
    EXPECT_TRUE(ctrl->sounds().isOn(TCSound::Error));
    EXPECT_TRUE(ctrl->validateMenuItem(TCMenuCommand::SoundError));
    /* switched during a session: the next key follows it */
    startWith("en:01_Alpha_x");
    EXPECT_EQ(soundOf("a"), TCSound::None);
    ctrl->toggleSound(TCSound::Click);
    ctrl->toggleSound(TCSound::Error);
    EXPECT_EQ(soundOf("b"), TCSound::Click);
    EXPECT_EQ(soundOf("x"), TCSound::Click);
    ui().stopButton->click();
    ctrl.reset();

    make();
    EXPECT_TRUE(ctrl->sounds().isOn(TCSound::Click));
    EXPECT_FALSE(ctrl->sounds().isOn(TCSound::Error));
}

TEST_F(SoundTest, TheSoundsLoadFromTheProgramItselfBeforeTheFirstKey)
{
    make();
    setSounds(true, true);
    // Loading is asynchronous; it ends well before a learner types.
    for (int i = 0; i < 200 && !(ctrl->sounds().isReady(TCSound::Click) &&
                                 ctrl->sounds().isReady(TCSound::Error));
         i++)
        QTest::qWait(10);
    EXPECT_TRUE(ctrl->sounds().isReady(TCSound::Click));
    EXPECT_TRUE(ctrl->sounds().isReady(TCSound::Error));
}

TEST_F(SoundTest, NothingSoundsWhileAnotherWindowIsActive)
{
    make();
    setSounds(true, true);
    startWith("en:01_Alpha_x");
    QMainWindow other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(soundOf("a"), TCSound::None);
    EXPECT_EQ(soundOf("x"), TCSound::None);
    other.close();
    ui().window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ui().window));
    EXPECT_EQ(soundOf("b"), TCSound::Click);
}

} // namespace
