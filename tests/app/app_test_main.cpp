// Main of the offscreen widget tests: one QApplication for all tests.
#include "tc_accessibility.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

namespace
{
// Every test starts with no remembered window placement.
class ForgetPlacements : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        QSettings(QStringLiteral("Tappora"), QStringLiteral("Tappora"))
            .remove(QStringLiteral("placement"));
    }
};
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    TCInstallAccessibility();
    // As on a learner's desktop with an input method; tests of the first
    // start without one say so.
    TCSetInputMethodProbe([] { return true; });
    std::setlocale(LC_NUMERIC, "C");
    // Windows remember their placements in the user's settings: the tests'
    // go to a folder of their own, never the user's.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetPlacements);
    return RUN_ALL_TESTS();
}
