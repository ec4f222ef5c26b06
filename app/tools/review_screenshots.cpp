// Renders the session review window offscreen in its main states into PNG
// files (scripts/screenshots.sh): the exercises with notes of a Japanese and
// of an English session, a long list with its scroller, the window at its
// smallest size, and phrases typed as romaji with the spelling each was
// typed in (in English on a learner's own category of phrases).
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
#include "tc_guide_line_view.h"
#include "tc_review_controller.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPushButton>

#include <cstdio>
#include <utility>
#include <vector>

namespace
{

uint64_t g_now = 1000;

struct Shot {
    const char *name;
    int lang;
    const char *setId;
    int exercises;       // how many to complete
    QSize size;          // the window's size, or empty for the first one
    bool romaji = false; // typed as romaji keys, some in another spelling
};

std::vector<Shot> shots()
{
    return {
        {"review-ja-shell", TC_LANG_JA, "11_シェルコマンド_shell", 8, {}},
        {"review-ja-phrases", TC_LANG_JA, "10_日常のフレーズ_phrases", 6, {}},
        {"review-en-shell", TC_LANG_EN, "en:08_Shell commands_cli", 7, {}},
        {"review-en-many", TC_LANG_EN, "en:09_Git commands_git", 40, {}},
        {"review-en-smallest", TC_LANG_EN, "en:08_Shell commands_cli", 12, {400, 200}},
        {"review-ja-romaji", TC_LANG_JA, "10_日常のフレーズ_phrases", 4, {}, true},
        {"review-en-romaji", TC_LANG_EN, "my:phrases", 4, {}, true},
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

// Completes the current romaji exercise key by key along its guide; every
// other exercise takes "si", "tu" or "ti" where the guide has shi, tsu, chi.
void typeRomaji(TCController &c, bool otherSpelling)
{
    for (int guard = 0; guard < 400 && c.isRunning(); guard++) {
        const TCGuideLine line = c.guideLine();
        if (line.typed >= line.letters.size())
            break;
        QString next = line.letters.mid(line.typed, 1);
        if (otherSpelling && line.letters.mid(line.typed, 3) == QLatin1String("tsu"))
            next = QStringLiteral("tu");
        else if (otherSpelling && (line.letters.mid(line.typed, 3) == QLatin1String("shi") ||
                                   line.letters.mid(line.typed, 3) == QLatin1String("chi")))
            next = line.letters.mid(line.typed, 1) == QLatin1String("s") ? QStringLiteral("si")
                                                                         : QStringLiteral("ti");
        for (const QChar ch : next) {
            g_now += 180;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(c.widgets().inputView, &press);
        }
        const TCGuideLine &after = c.guideLine();
        if (after.typed == 0 || after.typed <= line.typed)
            break; // complete (the next exercise shows), or refused
    }
}

// A learner's own category of phrases with their readings as notes, for
// the English shot (the English lists have no Japanese category).
void writeOwnPhrases(const TCShotFolder &data)
{
    const QString dir = data.filePath(QStringLiteral("data/Wordloom/problems"));
    QDir().mkpath(dir);
    const QByteArray phrases = QStringLiteral("靴下を買いました。\tくつしたをかいました。\n"
                                              "地下鉄で行きます。\tちかてつでいきます。\n"
                                              "少し待ってください。\tすこしまってください。\n")
                                   .toUtf8();
    const QByteArray readings = QStringLiteral("靴下を買いました。\tくつしたをかいました。\n"
                                               "地下鉄で行きます。\tちかてつでいきます。\n"
                                               "少し待ってください。\tすこしまってください。\n")
                                    .toUtf8();
    for (const auto &[name, bytes] :
         {std::pair{"phrases.txt", phrases}, std::pair{"phrases.readings.tsv", readings}}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
}

bool render(const Shot &shot, const QString &dir)
{
    const TCShotFolder data;
    g_now = 1000;
    tc_lang_set(shot.lang);
    TCUseQtTranslations(shot.lang); // dates and Qt's own texts as the program shows them
    if (shot.romaji)
        writeOwnPhrases(data);

    TCController c;
    if (shot.romaji)
        c.useJapaneseRomaji();
    const qsizetype i = c.genres().setIds.indexOf(QString::fromUtf8(shot.setId));
    if (i < 0) {
        std::fprintf(stderr, "screenshots: no category %s\n", shot.setId);
        return false;
    }
    c.widgets().genrePopup->setCurrentIndex(int(i));
    c.genreChanged();
    c.start();
    for (int n = 0; n < shot.exercises && c.isRunning(); n++) {
        if (shot.romaji)
            typeRomaji(c, n % 2 == 0);
        else
            completeOne(c);
    }
    c.stop();
    if (shot.romaji) {
        // The practice window's own review, with the spellings taken.
        c.widgets().reviewButton->click();
        if (!c.reviewWindow())
            return false;
        return TCGrabShot(c.reviewWindow()->window(), dir, shot.name);
    }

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
