// Main of the offscreen widget tests: one QApplication for all tests.
#include "tc_accessibility.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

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
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
