// The program's entry point: the display language is chosen before any text
// is shown, then the delegate creates the controller (whose stored settings
// may change the language once more), the menus are built in the final
// language, and the practice window is shown once the event loop runs.
// --help and --version print their answer and exit without a window (nor a
// display).
#include "tc_app_delegate.h"
#include "tc_single_instance.h"
#include "tc_toolkit.h"

#include "tappora.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace
{

enum class Answer { None, Help, Version };

Answer command_line_question(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)
            return Answer::Help;
        if (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-v") == 0)
            return Answer::Version;
    }
    return Answer::None;
}

// Prints the help or the version in the language the window would use
// (-TCLanguage, else the desktop's language), which needs no display.
int answer(Answer question, int argc, char **argv)
{
    QCoreApplication cli(argc, argv);
    tc_lang_set(TCStartLanguage());
    QString text;
    if (question == Answer::Help) {
        const QByteArray name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toUtf8();
        text = TCSF(TC_MSG_CLI_HELP, name.constData());
    } else {
        text = TCSF(TC_MSG_CLI_VERSION, TAPPORA_VERSION);
    }
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (const Answer question = command_line_question(argc, argv); question != Answer::None)
        return answer(question, argc, argv);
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

    // One program per history: a second start shows the running window.
    TCSingleInstance instance(TCHistoryFile().value_or(QString()));
    if (!instance.isFirst()) {
        if (!instance.askFirstToShow())
            TCRunAlert(nullptr, TCStr(TC_MSG_ALREADY_RUNNING), TCStr(TC_MSG_ALREADY_RUNNING_INFO),
                       {TCStr(TC_MSG_OK)});
        return 0;
    }
    TCAppDelegate delegate;
    QObject::connect(&instance, &TCSingleInstance::showRequested, &delegate,
                     &TCAppDelegate::bringToFront);
    delegate.buildMenuBar();
    QTimer::singleShot(0, &delegate, &TCAppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
