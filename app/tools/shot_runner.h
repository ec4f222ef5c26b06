// What every renderer of app/tools/ shares: its main() and the grabbing of a
// window into a PNG file (scripts/screenshots.sh).
//
//   tappora_NAME [OPTION...] OUTDIR [NAME...]   renders all shots, or those named
//   tappora_NAME --list                         prints the shot names
//
// Options give the learner's screen and desktop font:
//   --screen=WxH   a screen of that size (default 1920x1080); a window larger
//                  than the screen's room says so on stderr
//   --scale=F      the desktop's scale factor (QT_SCALE_FACTOR)
//   --font=PT      the desktop font's size in points
//
// A renderer keeps its own list of shots (a struct with a `name` member and
// what it needs to build the state to show) and its own render function, and
// hands both to TCRunShots from main(). The renderers are separate programs,
// one per window or view, so everything here is inline.
//
// Exit status: 0 when every shot asked for was written, 1 when one could not
// be written, OUTDIR could not be created or no shot matches the names, 2
// for a usage error.
#ifndef TC_SHOT_RUNNER_H
#define TC_SHOT_RUNNER_H

#include "tc_toolkit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <vector>

// A fresh folder for one shot: the program's data (data/) and settings
// (config/) are looked for in it, so a shot neither sees nor changes the
// learner's own. Removed with everything in it when it goes out of scope.
struct TCShotFolder : QTemporaryDir {
    TCShotFolder()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(filePath("config")));
    }
};

// Saves `picture` (a QPixmap or QImage) as DIR/NAME.png and prints the path;
// says on stderr when the file could not be written.
template <class Picture>
inline bool TCSaveShot(const Picture &picture, const QString &dir, const char *name)
{
    const QString path = dir + QLatin1Char('/') + QLatin1String(name) + ".png";
    if (!picture.save(path)) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Grabs `window` once the events waiting for it (layout, painting) are
// handled, and saves it as DIR/NAME.png.
inline bool TCGrabShot(QWidget *window, const QString &dir, const char *name)
{
    QApplication::processEvents();
    // The offscreen platform's window frame is 2 points wide; the end-to-end
    // tests under a window manager check the real title bar.
    if (const QScreen *screen = window->isWindow() ? window->screen() : nullptr) {
        const QRect room = screen->availableGeometry();
        const QRect frame = window->frameGeometry();
        if (!room.contains(frame))
            std::fprintf(stderr,
                         "screenshots: %s: the window (%dx%d at %d,%d with its frame) "
                         "leaves the %dx%d screen\n",
                         name, frame.width(), frame.height(), frame.x(), frame.y(), room.width(),
                         room.height());
    }
    return TCSaveShot(window->grab(), dir, name);
}

// Takes --screen=, --scale= and --font= out of the arguments; the screen and
// scale are given to the offscreen platform before the application exists.
struct TCShotDesktop {
    double fontPoints = 0;
    QTemporaryDir config;

    TCShotDesktop(int &argc, char **argv)
    {
        int width = 1920, height = 1080, kept = 1;
        for (int i = 1; i < argc; i++) {
            const QByteArray arg(argv[i]);
            if (arg.startsWith("--screen=")) {
                const QList<QByteArray> wh = arg.mid(9).split('x');
                if (wh.size() == 2)
                    width = wh[0].toInt(), height = wh[1].toInt();
            } else if (arg.startsWith("--scale=")) {
                qputenv("QT_SCALE_FACTOR", arg.mid(8));
            } else if (arg.startsWith("--font=")) {
                fontPoints = arg.mid(7).toDouble();
            } else {
                argv[kept++] = argv[i];
            }
        }
        argc = kept;
        QFile file(config.filePath(QStringLiteral("screen.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("{\"screens\": [{\"name\": \"shot\", \"x\": 0, \"y\": 0, "
                                      "\"width\": %1, \"height\": %2, \"logicalDpi\": 96}]}")
                           .arg(width)
                           .arg(height)
                           .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(file.fileName()));
    }

    void applyFont() const
    {
        if (fontPoints <= 0)
            return;
        QFont font = QApplication::font();
        font.setPointSizeF(fontPoints);
        QApplication::setFont(font);
    }
};

// The whole main() of a renderer: an offscreen application with the C
// numeric locale, then `setUp` (the renderer's own handlers, clock and
// argument domain), then the listing or the rendering of the shots named on
// the command line. Returns the exit status.
template <class Shot>
inline int TCRunShots(int &argc, char **argv, std::vector<Shot> (*shots)(),
                      bool (*render)(const Shot &, const QString &dir),
                      const std::function<void()> &setUp = {})
{
    const TCShotDesktop desktop(argc, argv);
    QApplication app(argc, argv);
    desktop.applyFont();
    TCUseCNumericLocale();
    if (setUp)
        setUp();
    const std::vector<Shot> all = shots();
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--list")) {
        for (const Shot &s : all)
            std::printf("%s\n", s.name);
        return 0;
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: %s OUTDIR [NAME...] | --list\n",
                     qPrintable(QCoreApplication::applicationName()));
        return 2;
    }
    const QString dir = args.first();
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "screenshots: could not create %s\n", qPrintable(dir));
        return 1;
    }
    const QStringList wanted = args.mid(1);
    int failures = 0, done = 0;
    for (const Shot &s : all) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(s.name)))
            continue;
        failures += render(s, dir) ? 0 : 1;
        done++;
    }
    if (done == 0) {
        std::fprintf(stderr, "screenshots: no shot matches\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

#endif // TC_SHOT_RUNNER_H
