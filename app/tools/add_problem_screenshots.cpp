// Renders the add-exercises window offscreen in its main states into PNG
// files (scripts/screenshots.sh): the empty folder, an exercise added to an
// existing and to a new category, a refused exercise, and the results of
// imports, in Japanese and English.
//
//   tappora_add_problem_screenshots OUTDIR [NAME...]   all shots, or those named
//   tappora_add_problem_screenshots --list             the shot names
//
// Each shot runs the real practice controller and this window with a fresh
// data folder, writes the learner's own category files, acts through the
// window's buttons (the open panel answered with a prepared file) and grabs
// the window.
#include "shot_runner.h"
#include "tc_add_problem_controller.h"
#include "tc_controller.h"
#include "tc_toolkit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <vector>

namespace
{

QString g_data; // the shot's data folder

struct Shot {
    const char *name;
    int lang;
    std::function<void(TCAddProblemController &)> act;
};

void write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

// One of the learner's categories, before the window is shown.
void user(const QString &name, const QByteArray &content)
{
    const QString dir = g_data + QStringLiteral("/Wordloom/problems");
    QDir().mkpath(dir);
    write(dir + QLatin1Char('/') + name, content);
}

// A file for the open panel to answer.
QString importable(const QString &name, const QByteArray &content)
{
    const QString dir = g_data + QStringLiteral("/import");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    write(path, content);
    return path;
}

void select(TCAddProblemController &w, const QString &title)
{
    const int i = w.widgets().genrePopup->findText(title);
    w.widgets().genrePopup->setCurrentIndex(i < 0 ? 0 : i);
}

void selectNew(TCAddProblemController &w)
{
    w.widgets().genrePopup->setCurrentIndex(w.widgets().genrePopup->count() - 1);
}

void importFile(TCAddProblemController &w, const QString &path)
{
    TCSetOpenPanelHandler([path] { return path; });
    w.widgets().importButton->click();
    TCSetOpenPanelHandler({});
}

void someCategories()
{
    user(QStringLiteral("シェルコマンド.txt"), "ls -l\tファイルの一覧を詳しく表示する\npwd\n");
    user(QStringLiteral("Git commands.txt"), "git status\tShow the working tree status\n");
    user(QStringLiteral("四字熟語.txt"), "いっせきにちょう\t一石二鳥\n");
}

std::vector<Shot> shots()
{
    return {
        {"add-empty-ja", TC_LANG_JA, [](TCAddProblemController &) {}},
        {"add-existing-en", TC_LANG_EN,
         [](TCAddProblemController &w) {
             someCategories();
             w.reloadFiles();
             select(w, QStringLiteral("Git commands"));
             w.widgets().problemField->setText(QStringLiteral("git log --oneline"));
             w.widgets().noteField->setText(QStringLiteral("One line per commit"));
             w.widgets().addButton->click();
             w.widgets().problemField->setText(QStringLiteral("git diff --staged"));
         }},
        {"add-new-ja", TC_LANG_JA,
         [](TCAddProblemController &w) {
             someCategories();
             w.reloadFiles();
             selectNew(w);
             w.widgets().nameField->setText(QStringLiteral("ことわざ"));
             w.widgets().problemField->setText(QStringLiteral("いそがばまわれ"));
             w.widgets().noteField->setText(QStringLiteral("急がば回れ"));
             w.widgets().addButton->click();
             // A kanji exercise with the reading romaji practice types.
             w.widgets().problemField->setText(QStringLiteral("塵も積もれば山となる"));
             w.widgets().readingField->setText(QStringLiteral("ちりもつもればやまとなる"));
             w.widgets().noteField->setText(QStringLiteral("小さなことも積み重なれば大きくなる"));
         }},
        {"add-refused-en", TC_LANG_EN,
         [](TCAddProblemController &w) {
             someCategories();
             w.reloadFiles();
             select(w, QStringLiteral("Git commands"));
             w.widgets().problemField->setText(QStringLiteral(" git status "));
             w.widgets().addButton->click();
         }},
        {"add-import-ja", TC_LANG_JA,
         [](TCAddProblemController &w) {
             someCategories();
             w.reloadFiles();
             select(w, QStringLiteral("シェルコマンド"));
             // Shift_JIS: "cd" TAB "フォルダを移動する", "ls -l" again, "mkdir".
             importFile(w, importable(QStringLiteral("commands.txt"),
                                      QByteArray("cd\t\x83\x74\x83\x48\x83\x8B\x83\x5F\x82\xF0"
                                                 "\x88\xDA\x93\xAE\x82\xB7\x82\xE9\r\n"
                                                 "ls -l\r\nmkdir\r\n")));
         }},
        {"add-import-en", TC_LANG_EN,
         [](TCAddProblemController &w) {
             someCategories();
             w.reloadFiles();
             selectNew(w);
             importFile(w, importable(QStringLiteral("Common phrases.txt"),
                                      "Thank you very much.\nSee you tomorrow.\n\n"
                                      "See you tomorrow.\nHave a nice day.\n"));
         }},
        {"add-import-failed-ja", TC_LANG_JA,
         [](TCAddProblemController &w) {
             someCategories();
             w.reloadFiles();
             select(w, QStringLiteral("四字熟語"));
             importFile(w, importable(QStringLiteral("same.txt"),
                                      QStringLiteral("いっせきにちょう\n").toUtf8()));
         }},
    };
}

bool render(const Shot &shot, const QString &dir)
{
    const TCShotFolder data;
    g_data = data.filePath("data");
    tc_lang_set(shot.lang);
    TCUseQtTranslations(shot.lang); // dates and Qt's own texts as the program shows them
    TCController owner;
    TCAddProblemController w;
    owner.listenTo(&w);
    w.showWindow();
    shot.act(w);
    return TCGrabShot(w.widgets().window, dir, shot.name);
}

} // namespace

int main(int argc, char **argv)
{
    return TCRunShots(argc, argv, shots, render, [] {
        TCSetArgumentDomain({QStringLiteral("tappora")});
        TCSetAlertHandler([](const QString &, const QString &, const QStringList &) { return 0; });
        TCSetFileBrowserHandler([](const QString &) { return true; });
    });
}
