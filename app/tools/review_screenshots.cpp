// Renders the session review window offscreen in its main states into PNG
// files (scripts/screenshots.sh): the exercises with notes of a Japanese and
// of an English session, a long list with its scroller, and the window at
// its smallest size.
//
//   tappora_review_screenshots OUTDIR [NAME...]   all shots, or those named
//   tappora_review_screenshots --list             the shot names
//
// Each shot runs the real practice controller on the built-in exercises with
// a fresh data folder and the test clock, completes exercises through the
// real typing box, then shows the controller's review list in the window
// and grabs it.
#include "shot_runner.h"
#include "tc_controller.h"
#include "tc_review_controller.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>

#include <cstdio>
#include <vector>

namespace
{

uint64_t g_now = 1000;

struct Shot {
    const char *name;
    int lang;
    const char *setId;
    int exercises; // how many to complete
    QSize size;    // the window's size, or empty for the first one
};

std::vector<Shot> shots()
{
    return {
        {"review-ja-shell", TC_LANG_JA, "11_シェルコマンド_shell", 8, {}},
        {"review-ja-phrases", TC_LANG_JA, "10_日常のフレーズ_phrases", 6, {}},
        {"review-en-shell", TC_LANG_EN, "en:08_Shell commands_cli", 7, {}},
        {"review-en-many", TC_LANG_EN, "en:09_Git commands_git", 40, {}},
        {"review-en-smallest", TC_LANG_EN, "en:08_Shell commands_cli", 12, {400, 200}},
    };
}

// Completes the current exercise with one input-method commit.
void completeOne(TCController &c)
{
    g_now += 3000;
    QInputMethodEvent e;
    e.setCommitString(c.problemText());
    QApplication::sendEvent(c.widgets().inputView, &e);
}

bool render(const Shot &shot, const QString &dir)
{
    const TCShotFolder data;
    g_now = 1000;
    tc_lang_set(shot.lang);

    TCController c;
    const qsizetype i = c.genres().setIds.indexOf(QString::fromUtf8(shot.setId));
    if (i < 0) {
        std::fprintf(stderr, "screenshots: no category %s\n", shot.setId);
        return false;
    }
    c.widgets().genrePopup->setCurrentIndex(int(i));
    c.genreChanged();
    c.start();
    for (int n = 0; n < shot.exercises && c.isRunning(); n++)
        completeOne(c);
    c.stop();

    TCReviewController review;
    review.showItems(c.sessionReviewItems(), c.genres().names.at(i));
    if (!shot.size.isEmpty())
        review.window()->resize(shot.size);
    return TCGrabShot(review.window(), dir, shot.name);
}

} // namespace

int main(int argc, char **argv)
{
    return TCRunShots(argc, argv, shots, render, [] {
        TCSetClock([] { return g_now; });
        TCSetArgumentDomain({QStringLiteral("tappora")});
        TCSetAlertHandler([](const QString &, const QString &, const QStringList &) { return 0; });
    });
}
