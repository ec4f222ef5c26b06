// The program's entry point: the display language is chosen before any text
// is shown, then the delegate creates the controller (whose stored settings
// may change the language once more), the menus are built in the final
// language, and the practice window is shown once the event loop runs.
#include "tc_app_delegate.h"
#include "tc_toolkit.h"

#include "tappora.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char **argv)
{
    // A file-size limit makes saves and exports fail with their message
    // instead of ending the program.
    tc_ignore_file_size_signal();
    QApplication app(argc, argv);
    TCUseCNumericLocale();
    QApplication::setApplicationName(QStringLiteral("Tappora"));
    QApplication::setApplicationVersion(TCAppVersion());
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tappora.svg")));

    tc_lang_set(TCStartLanguage());
    TCUseQtTranslations(tc_lang_get());
    TCAppDelegate delegate;
    delegate.buildMenuBar();
    QTimer::singleShot(0, &delegate, &TCAppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
