// Toolkit layer, windows on the screen: resizable windows, keeping a window
// inside its screen's available geometry, and each window's size and
// position remembered per screen.
//
// A placement is kept in the user's settings file (QSettings "Tappora",
// "Tappora") under placement/NAME/SCREEN, SCREEN being the screen's name and
// geometry: a laptop that is sometimes on a large monitor keeps one
// placement for each.
#include "tc_toolkit.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace
{

// The title bar's height when the window system has not told it yet (the
// window was never shown): openbox and most others draw it under 30 points.
constexpr int ASSUMED_TITLE_BAR = 30;

QScreen *screen_of(const QWidget *window)
{
    QScreen *screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The window system's frame around the window's content: known once it was
// shown, else a title bar of ASSUMED_TITLE_BAR above it.
QMargins frame_margins(const QWidget *window)
{
    const QRect frame = window->frameGeometry(), content = window->geometry();
    if (window->isVisible() && frame != content)
        return QMargins(content.left() - frame.left(), content.top() - frame.top(),
                        frame.right() - content.right(), frame.bottom() - content.bottom());
    return QMargins(0, ASSUMED_TITLE_BAR, 0, 0);
}

QString settings_key(const QString &name, const QScreen *screen)
{
    return QStringLiteral("placement/%1/%2").arg(name, TCScreenKey(screen));
}

// Where a window whose height follows its content keeps the height its
// content asks for (TCSetAskedHeight), and where its placement keeps the
// one asked for when it was stored.
constexpr char ASKED_HEIGHT[] = "tcAskedHeight";
QString asked_key(const QString &name, const QScreen *screen)
{
    return QStringLiteral("asked-height/%1/%2").arg(name, TCScreenKey(screen));
}

// Keeps a window's placement for its screen and brings it back when the
// window is shown on that screen again.
class PlacementKeeper : public QObject
{
  public:
    PlacementKeeper(QWidget *window, QString name) : QObject(window), name(std::move(name))
    {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWidget *>(watched);
        if (!window || watched != parent())
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Not when the window system gives back a minimised window.
            if (!event->spontaneous()) {
                restore(window);
                // Once the window manager has framed it, the title bar it
                // added is kept on the screen too.
                // Without a window manager no frame ever comes: then it is
                // fitted as it is after a while.
                framePending = true;
                settling.start();
                // The toolkit may learn the frame's size without a move to
                // tell it: looked at a few times while the window settles.
                for (const int ms : {250, 500, 1000, 2000})
                    QTimer::singleShot(ms, this, [this, window] {
                        if (window->isVisible() && window->frameGeometry() != window->geometry())
                            frameKnown(window);
                    });
                QTimer::singleShot(SETTLE_MS, this, [this, window] {
                    if (framePending)
                        frameKnown(window);
                });
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (window->isVisible()) {
                store(window);
                // Until the window has settled, every framed move is fitted
                // again: a move made before the toolkit knew the frame's
                // size places the content where the frame was meant to go
                // (under load the frame comes late), and leaves the title bar
                // above the screen.
                const bool settlingNow = settling.isValid() && settling.elapsed() < SETTLE_MS;
                if ((framePending || settlingNow) && window->frameGeometry() != window->geometry())
                    QTimer::singleShot(0, this, [this, window] { frameKnown(window); });
            }
            break;
        default:
            break;
        }
        return false;
    }

  private:
    void restore(QWidget *window) const
    {
        const QSettings settings(QStringLiteral("Tappora"), QStringLiteral("Tappora"));
        const QScreen *screen = screen_of(window);
        const QRect saved = settings.value(settings_key(name, screen)).toRect();
        if (saved.isValid()) {
            QSize size = saved.size();
            // A height that follows the content comes back as what the
            // learner added to it, on top of what the content asks for now.
            const QVariant askedNow = window->property(ASKED_HEIGHT);
            const QVariant askedThen = settings.value(asked_key(name, screen));
            if (askedNow.isValid() && askedThen.isValid())
                size.setHeight(askedNow.toInt() + std::max(0, size.height() - askedThen.toInt()));
            window->resize(size.expandedTo(window->minimumSize()));
            window->move(saved.topLeft());
        }
        TCKeepOnScreen(window);
    }

    void store(const QWidget *window) const
    {
        if (window->isMinimized() || window->isMaximized() || window->isFullScreen())
            return;
        QSettings settings(QStringLiteral("Tappora"), QStringLiteral("Tappora"));
        const QScreen *screen = screen_of(window);
        settings.setValue(settings_key(name, screen),
                          QRect(window->frameGeometry().topLeft(), window->size()));
        const QVariant asked = window->property(ASKED_HEIGHT);
        if (asked.isValid())
            settings.setValue(asked_key(name, screen), asked);
    }

    void frameKnown(QWidget *window)
    {
        if (!window->isVisible())
            return;
        if (framePending) {
            framePending = false;
            TCKeepOnScreen(window);
            return;
        }
        // While it settles: only a title bar that went off the screen is
        // brought back (a size the learner chose stays).
        const QScreen *screen = screen_of(window);
        if (settling.isValid() && settling.elapsed() < SETTLE_MS && screen &&
            !screen->availableGeometry().contains(window->frameGeometry().topLeft()))
            TCKeepOnScreen(window);
    }

    // How long after a show the window manager's moves are fitted again.
    static constexpr int SETTLE_MS = 3000;
    QString name;
    bool framePending = false;
    QElapsedTimer settling; // since the last show
};

} // namespace

QString TCScreenKey(const QScreen *screen)
{
    if (!screen)
        return QStringLiteral("none");
    const QRect g = screen->geometry();
    QString name = screen->name();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("%1 %2,%3 %4x%5")
        .arg(name.isEmpty() ? QStringLiteral("screen") : name)
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

QRect TCFitFrameInside(const QRect &frame, const QMargins &margins, const QSize &minimum,
                       const QRect &available)
{
    if (!available.isValid())
        return frame;
    // The content shrinks to what the screen leaves, never below its
    // minimum; the frame then moves inside, its top-left corner first, so a
    // window larger than the screen still shows its title bar.
    const QSize room(available.width() - margins.left() - margins.right(),
                     available.height() - margins.top() - margins.bottom());
    const QSize content = QSize(frame.width() - margins.left() - margins.right(),
                                frame.height() - margins.top() - margins.bottom())
                              .boundedTo(room)
                              .expandedTo(minimum);
    const QSize outer = content.grownBy(margins);
    const int x =
        std::max(available.left(), std::min(frame.left(), available.right() + 1 - outer.width()));
    const int y =
        std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - outer.height()));
    return QRect(QPoint(x, y), outer);
}

QSize TCRoomOnScreen(const QWidget *window)
{
    const QScreen *screen = screen_of(window);
    if (!window || !screen)
        return QSize();
    const QMargins margins = frame_margins(window);
    return screen->availableGeometry().size().shrunkBy(margins);
}

void TCKeepOnScreen(QWidget *window)
{
    if (!window)
        return;
    const QScreen *screen = screen_of(window);
    if (!screen)
        return;
    if (QLayout *layout = window->layout())
        layout->activate(); // its minimum size is the window's
    const QMargins margins = frame_margins(window);
    const QRect frame(window->frameGeometry().topLeft(), window->size().grownBy(margins));
    const QRect fitted =
        TCFitFrameInside(frame, margins, window->minimumSize(), screen->availableGeometry());
    if (fitted == frame)
        return;
    window->resize(fitted.size().shrunkBy(margins));
    window->move(fitted.topLeft());
}

void TCSetAskedHeight(QWidget *window, int height)
{
    if (window)
        window->setProperty(ASKED_HEIGHT, height);
}

void TCSetupWindow(QWidget *window, const QString &title, const QString &placementName)
{
    if (!window)
        return;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(title);
    // The layout's own minimum (what shows every control at the current
    // font) is the window's; it can grow as far as the screen allows.
    if (QLayout *layout = window->layout())
        layout->setSizeConstraint(QLayout::SetMinimumSize);
    TCKeepPlacement(window, placementName);
}

void TCKeepPlacement(QWidget *window, const QString &placementName)
{
    if (window && !placementName.isEmpty())
        new PlacementKeeper(window, placementName);
}
