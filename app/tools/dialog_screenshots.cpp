// Renders Qt's own dialogs and menus offscreen as the program shows them in
// Japanese (scripts/screenshots.sh): the open panel of "Import TXT File…",
// the save panel of the history export and the text fields' context menu,
// with Qt's Japanese translations installed as at start.
//
//   tappora_dialog_screenshots OUTDIR [NAME...]   all shots, or those named
//   tappora_dialog_screenshots --list             the shot names
//
// The file panels are Qt's own (non-native) dialogs on a temporary folder
// with a few files, so the shot does not depend on the desktop's.
#include "shot_runner.h"
#include "tappora.h"
#include "tc_file_panel.h"
#include "tc_toolkit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

namespace
{

struct Shot {
    const char *name;
    int lang;
    std::function<bool(const QString &folder, const QString &dir, const char *name)> grab;
};

void touch(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("abc\n");
}

bool grabPanel(QFileDialog::AcceptMode mode, const QString &folder, const QString &dir,
               const char *name)
{
    QDir().mkpath(folder + QStringLiteral("/練習"));
    touch(folder + QStringLiteral("/単語.txt"));
    touch(folder + QStringLiteral("/commands.TXT"));
    touch(folder + QStringLiteral("/memo.md"));
    const bool open = mode == QFileDialog::AcceptOpen;
    std::unique_ptr<QFileDialog> panel(TCMakeFilePanel(
        nullptr, mode, open ? folder : folder + QStringLiteral("/typing_history_20261221.csv"),
        open ? QStringLiteral("*.txt *.TXT") : QString()));
    panel->resize(720, 440);
    panel->show();
    // The file model reads the folder on a thread of its own: wait for it.
    const auto *view = panel->findChild<QTreeView *>();
    QElapsedTimer waited;
    waited.start();
    while (view && view->model()->rowCount(view->rootIndex()) < 3 && waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return TCGrabShot(panel.get(), dir, name);
}

std::vector<Shot> shots()
{
    return {
        {"open-panel-ja", TC_LANG_JA,
         [](const QString &folder, const QString &dir, const char *name) {
             return grabPanel(QFileDialog::AcceptOpen, folder, dir, name);
         }},
        {"save-panel-ja", TC_LANG_JA,
         [](const QString &folder, const QString &dir, const char *name) {
             return grabPanel(QFileDialog::AcceptSave, folder, dir, name);
         }},
        {"field-menu-ja", TC_LANG_JA,
         [](const QString &, const QString &dir, const char *name) {
             QLineEdit field;
             std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
             menu->show();
             return TCGrabShot(menu.get(), dir, name);
         }},
    };
}

bool render(const Shot &shot, const QString &dir)
{
    const TCShotFolder data;
    tc_lang_set(shot.lang);
    if (!TCUseQtTranslations(shot.lang))
        std::fprintf(stderr, "screenshots: Qt's translations for the language are missing\n");
    return shot.grab(data.filePath("files"), dir, shot.name);
}

} // namespace

int main(int argc, char **argv)
{
    return TCRunShots(argc, argv, shots, render);
}
