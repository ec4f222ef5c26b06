// Geometry, colours, fonts, drawing, windows and dialogs of the toolkit layer.
//
// Invariants:
//  1. Bottom-left frames become Qt geometry only in TCFlipRect (widgets) and
//     TCCanvas (drawing); both use y_qt = height - y - h.
//  2. Font sizes are points = device-independent pixels: a size s is applied
//     as s * 72 / logical DPI, so a 13-point font is 13 pixels high at 1x on
//     every platform (Qt itself would scale points by 96 / 72 on Linux).
//  3. The dialog replacements (alert, open, save) are consulted before any
//     dialog is built, so offscreen tests never block.
#include "tc_toolkit.h"

#include "tc_file_panel.h"
#include "tc_message.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// ---------------------------------------------------------------------------
// Geometry

QRectF TCFlipRect(const QRectF &frame, double contentHeight)
{
    // The bottom edge of the frame becomes its top edge: at contentHeight 100, a frame with y 10
    // and height 20 gets y 100 - 10 - 20 = 70. Flipping again with the same height gives the first
    // frame back.
    return QRectF(frame.x(), contentHeight - frame.y() - frame.height(), frame.width(),
                  frame.height());
}

// ---------------------------------------------------------------------------
// Colours

QColor TCRGB(double r, double g, double b, double a)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

QColor TCGrey(double w, double a)
{
    return TCRGB(w, w, w, a);
}

QColor TCBlendWhite(const QColor &c, double f)
{
    // Moves a channel the fraction `f` of its way to 1: at f 0.5, a channel of 0.2 becomes 0.2 +
    // 0.8 * 0.5 = 0.6. An f of 0 keeps the colour and 1 gives white; the alpha is left alone.
    const auto mix = [f](float v) { return v + (1.0 - v) * f; };
    return TCRGB(mix(c.redF()), mix(c.greenF()), mix(c.blueF()), c.alphaF());
}

static QPalette palette_of(const QWidget *w)
{
    // Without a widget the application's palette answers, so the colour functions below accept
    // null.
    return w ? w->palette() : QApplication::palette();
}

QColor TCControlTextColor(const QWidget *w)
{
    // The Active group is named outright, so the colour does not change when the window loses the
    // focus or the widget is disabled.
    return palette_of(w).color(QPalette::Active, QPalette::WindowText);
}

// WCAG 2 relative luminance and contrast ratio.
static double luminance(const QColor &c)
{
    // Channels are stored gamma-encoded, so they are made linear before they are weighted. The
    // weights add up to 1: black has luminance 0 and white 1.
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double TCContrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The ratio
    // runs from 1 (equal luminance) to 1.05 / 0.05 = 21 (black on white), and the 0.05 also keeps
    // the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The palette's disabled text tone, moved towards its text colour just far
// enough to read at TC_SECONDARY_CONTRAST on both backgrounds (a palette
// whose text colour itself reads worse gives that colour).
static QColor secondary_text(const QColor &dim, const QColor &text, const QColor &window,
                             const QColor &base)
{
    // Steps of 5 percent, from the unchanged `dim` at step 0 to `text` itself at step 20. The
    // first mix that passes on both backgrounds wins, so the tone stays as dim as the contrast
    // allows.
    for (int step = 0; step <= 20; step++) {
        const double t = step / 20.0;
        const auto mix = [t](double a, double b) { return a + (b - a) * t; };
        const QColor c = TCRGB(mix(dim.redF(), text.redF()), mix(dim.greenF(), text.greenF()),
                               mix(dim.blueF(), text.blueF()));
        if (TCContrastRatio(c, window) >= TC_SECONDARY_CONTRAST &&
            TCContrastRatio(c, base) >= TC_SECONDARY_CONTRAST)
            return c;
    }
    return text;
}

// The answer for the last palette asked about is kept: views ask on every
// paint (main thread only, as every widget).
QColor TCSecondaryTextColor(const QWidget *w)
{
    const QPalette p = palette_of(w);
    // The four colours the answer depends on are the key of the cache, rather than the widget:
    // widgets with equal palettes share the answer, and a theme change is noticed at the next
    // call.
    const std::array<QColor, 4> colours{p.color(QPalette::Disabled, QPalette::WindowText),
                                        p.color(QPalette::Active, QPalette::WindowText),
                                        p.color(QPalette::Active, QPalette::Window),
                                        p.color(QPalette::Active, QPalette::Base)};
    static std::array<QColor, 4> asked;
    static QColor answer;
    // `answer` is invalid until the first call has filled it, so that call computes whatever
    // `asked` holds.
    if (!answer.isValid() || colours != asked) {
        asked = colours;
        answer = secondary_text(colours[0], colours[1], colours[2], colours[3]);
    }
    return answer;
}

QColor TCControlBackgroundColor(const QWidget *w)
{
    return palette_of(w).color(QPalette::Active, QPalette::Base);
}

QColor TCOrangeColor()
{
    return TCRGB(1.0, 0.5, 0.0);
}

QColor TCGreyColor()
{
    return TCGrey(0.5);
}

QColor TCGreenColor()
{
    return TCRGB(0.0, 0.5, 0.0);
}

QColor TCFailureLineColor()
{
    return TCRGB(0.85, 0.15, 0.15);
}

// ---------------------------------------------------------------------------
// Fonts

static double logical_dpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Falls back to 96 without a screen or with a useless value, because callers divide by this
    // number.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

double TCFontScale()
{
    // The application font is the desktop's unless the program set one.
    const QFont desktop = QGuiApplication::font();
    // A QFont carries either a pixel size or a point size, and pixelSize() is -1 when points were
    // set. Points are converted here: 10 points at 96 DPI are 10 * 96 / 72 = 13.3 pixels.
    const double px =
        desktop.pixelSize() > 0 ? desktop.pixelSize() : desktop.pointSizeF() * logical_dpi() / 72.0;
    return px > 0 ? px / TC_DESIGN_FONT_SIZE : 1.0;
}

// Applies a size in device-independent pixels for the design's desktop font,
// scaled to the learner's.
static void set_size(QFont &font, double size)
{
    // At scale 1 and 96 DPI, a size of 13 is set as 13 * 72 / 96 = 9.75 points, which Qt draws 13
    // pixels high. The floor of 0.5 keeps the size positive, as QFont refuses point sizes of zero
    // or less.
    font.setPointSizeF(std::max(size * TCFontScale(), 0.5) * 72.0 / logical_dpi());
}

QFont TCSystemFont(double size, bool bold)
{
    // Starts from the application font, so its family and other attributes carry over; only size
    // and weight are replaced.
    QFont font = QGuiApplication::font();
    set_size(font, size);
    font.setBold(bold);
    return font;
}

bool TCUsesCJKFont(const QString &text)
{
    // U+2E80 is where the CJK radicals begin. Every UTF-16 unit from there up counts, so kana,
    // ideographs, Hangul and full-width forms do, and so do the surrogate halves of characters
    // beyond the BMP, emoji among them. Empty text gives false.
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x2E80 || c.isSurrogate(); });
}

double TCSmallSystemFontSize()
{
    // A size of the design, like the arguments of TCSystemFont: the learner's scale is applied
    // when the font is made, so it must not be multiplied in here.
    return 11.0;
}

// Families that stand in for a named font on this platform, best first.
static QStringList equivalents(const QString &name)
{
    // The order matters, since resolved_family takes the first family that is installed. The
    // system's fixed font comes last, as the fallback for when none of the listed ones is there.
    if (name == QLatin1String("Monaco"))
        return {QStringLiteral("Menlo"),
                QStringLiteral("DejaVu Sans Mono"),
                QStringLiteral("Noto Sans Mono"),
                QStringLiteral("Liberation Mono"),
                QStringLiteral("Consolas"),
                QStringLiteral("Courier New"),
                QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
    if (name == QLatin1String("HiraKakuPro-W3"))
        return {QStringLiteral("Hiragino Kaku Gothic Pro"),
                QStringLiteral("Hiragino Kaku Gothic ProN"),
                QStringLiteral("Noto Sans CJK JP"),
                QStringLiteral("Noto Sans JP"),
                QStringLiteral("IPAGothic"),
                QStringLiteral("IPAexGothic"),
                QStringLiteral("TakaoGothic"),
                QStringLiteral("VL Gothic"),
                QStringLiteral("Yu Gothic"),
                QStringLiteral("Meiryo"),
                QStringLiteral("MS Gothic")};
    return {};
}

// The installed family that stands for a named font, or the empty string.
// Each look-up asks fontconfig about every candidate, so it is made once per
// name for the run.
static QString resolved_family(const QString &name)
{
    static QHash<QString, QString> cache;
    const auto found = cache.constFind(name);
    // A stored empty string counts as found too, so a font that is not installed is searched for
    // only once. A font installed later in the run goes unnoticed for a name already asked about.
    if (found != cache.constEnd())
        return *found;
    QString chosen;
    QStringList candidates{name};
    candidates += equivalents(name);
    for (const QString &family : candidates) {
        if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
            chosen = family;
            break;
        }
    }
    cache.insert(name, chosen);
    return chosen;
}

std::optional<QFont> TCNamedFont(const QString &name, double size)
{
    const QString family = resolved_family(name);
    if (family.isEmpty())
        return std::nullopt;
    QFont font(family);
    set_size(font, size);
    if (name == QLatin1String("Monaco"))
        font.setStyleHint(QFont::Monospace);
    return font;
}

QFont TCNamedFontOr(const QString &name, double size, double fallbackSize)
{
    if (std::optional<QFont> font = TCNamedFont(name, size))
        return *font;
    // The fallback takes its own size, `fallbackSize`, and not `size`. Both are sizes of the
    // design and are scaled alike.
    return TCSystemFont(fallbackSize);
}

QSizeF TCTextSize(const QString &text, const QFont &font)
{
    const QFontMetricsF fm(font);
    // The width is the advance, which can differ from the inked width. The height is ascent plus
    // descent, the same for any text in the font, empty text included.
    return QSizeF(fm.horizontalAdvance(text), fm.height());
}

QRectF TCTextInkRect(const QString &text, const QFont &font, const QPointF &lowerLeft)
{
    const QFontMetricsF fm(font);
    const QRectF ink = fm.tightBoundingRect(text); // y grows downwards from the baseline
    // With lowerLeft.y 10 and a descent of 3 the baseline is at 13, just where drawText puts it.
    // Text without descenders has an ink bottom of about 0, so its ink starts at 13; ink reaching
    // 3 below the baseline starts at 10.
    const double baseline = lowerLeft.y() + fm.descent();
    return QRectF(lowerLeft.x() + ink.left(), baseline - ink.bottom(), ink.width(), ink.height());
}

double TCFittingFontSize(const QString &text, double size, double minSize, double width)
{
    // Goes down in half steps until the text fits. The last step may pass the minimum (10.5 to 10
    // with a minimum of 10.2), which the max below corrects. At the minimum the text can still be
    // wider than `width`, so callers must cope with that.
    while (size > minSize && TCTextSize(text, TCSystemFont(size)).width() > width)
        size -= 0.5;
    return std::max(size, minSize);
}

double TCWrappedTextHeight(const QString &text, const QFont &font, double width)
{
    // The same measurement a plain-text, word-wrapping QLabel makes.
    const QFontMetricsF fm(font);
    return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignLeft | Qt::TextWordWrap, text)
        .height();
}

// ---------------------------------------------------------------------------
// Drawing

TCCanvas::TCCanvas(QPainter &painter, double height) : p(painter), h(height)
{
    // Both hints are set on the caller's painter and stay on after the canvas is gone.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

QPointF TCCanvas::toQt(const QPointF &pt) const
{
    // A point has no height to subtract, so it is only mirrored; a rectangle also changes its
    // origin from the lower to the upper corner, which TCFlipRect accounts for.
    return QPointF(pt.x(), h - pt.y());
}

QRectF TCCanvas::toQt(const QRectF &r) const
{
    return TCFlipRect(r, h);
}

// A pen of `width` points; the dash pattern, in points, is converted to Qt's
// units of the pen width.
static QPen make_pen(const QColor &c, double width, const QList<qreal> &dash = {})
{
    // Qt treats a pen of width 0 as a hairline that ignores scaling, so a width of zero or less
    // becomes 1. This also keeps the dash division below defined.
    const double w = width > 0 ? width : 1.0;
    QPen pen(c, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (!dash.isEmpty()) {
        QList<qreal> pattern;
        // A dash of 4 points with a pen 2 points wide becomes 2 pen widths. The floor keeps a
        // zero-length entry positive.
        for (qreal d : dash)
            pattern << std::max<qreal>(d / w, 0.001);
        // Qt wants dashes and gaps in pairs, so a pattern of odd length is repeated: {3} becomes
        // {3, 3}.
        if (pattern.size() % 2 != 0)
            pattern += pattern;
        pen.setDashPattern(pattern);
    }
    return pen;
}

void TCCanvas::fillRect(const QRectF &r, const QColor &c)
{
    p.fillRect(toQt(r), c);
}

void TCCanvas::frameRect(const QRectF &r, const QColor &c, double lineWidth)
{
    // The border lies wholly inside `r` and is at most half of the shorter side: for a 10 by 4
    // rectangle and a line width of 3 it is 2, and the two horizontal strips fill the rectangle.
    // An empty rectangle gives 0 and draws nothing.
    const double t = std::min({lineWidth, r.width() / 2, r.height() / 2});
    if (t <= 0)
        return;
    fillRect(QRectF(r.x(), r.y(), r.width(), t), c);
    fillRect(QRectF(r.x(), r.y() + r.height() - t, r.width(), t), c);
    // The side strips leave out the corners the horizontal strips have painted, so a translucent
    // colour is not laid on twice there.
    fillRect(QRectF(r.x(), r.y() + t, t, r.height() - 2 * t), c);
    fillRect(QRectF(r.x() + r.width() - t, r.y() + t, t, r.height() - 2 * t), c);
}

void TCCanvas::fillRoundedRect(const QRectF &r, double radius, const QColor &c)
{
    QPainterPath path;
    path.addRoundedRect(toQt(r), radius, radius);
    p.fillPath(path, c);
}

void TCCanvas::strokeRoundedRect(const QRectF &r, double radius, const QColor &c, double lineWidth)
{
    QPainterPath path;
    path.addRoundedRect(toQt(r), radius, radius);
    // The stroke is centred on the outline, so half of its width falls outside `r`, unlike the
    // border of frameRect.
    p.strokePath(path, make_pen(c, lineWidth));
}

void TCCanvas::strokeLine(const QPointF &a, const QPointF &b, const QColor &c, double lineWidth,
                          const QList<qreal> &dash)
{
    // setPen changes the painter's state, so it is saved and restored for the caller. The
    // path-based methods pass their pen or brush as an argument and need no such care.
    p.save();
    p.setPen(make_pen(c, lineWidth, dash));
    p.drawLine(toQt(a), toQt(b));
    p.restore();
}

void TCCanvas::strokePolyline(const QList<QPointF> &points, const QColor &c, double lineWidth,
                              const QList<qreal> &dash)
{
    if (points.size() < 2)
        return;
    // One path for all points, rather than separate lines, gives proper joins at the corners and
    // lets a dash pattern run on across them.
    QPainterPath path(toQt(points.first()));
    for (qsizetype i = 1; i < points.size(); i++)
        path.lineTo(toQt(points.at(i)));
    p.strokePath(path, make_pen(c, lineWidth, dash));
}

void TCCanvas::strokeBars(const QList<QLineF> &bars, const QColor &c, double lineWidth)
{
    const double half = (lineWidth > 0 ? lineWidth : 1.0) / 2;
    QList<QRectF> rects;
    rects.reserve(bars.size());
    for (const QLineF &b : bars) {
        // Only x1 is used, and the two y values may come in either order. Each end is extended by
        // half the line width. At canvas height 100 and width 2, a bar at x 10 from y 5 to 20
        // covers Qt's y 79 to 96 and x 9 to 11. A bar of no length is still a visible square.
        const QPointF top = toQt(QPointF(b.x1(), std::max(b.y1(), b.y2()) + half));
        const QPointF bottom = toQt(QPointF(b.x1(), std::min(b.y1(), b.y2()) - half));
        rects << QRectF(top.x() - half, top.y(), 2 * half, bottom.y() - top.y());
    }
    // Bars stand a pixel column apart and overlap, so soft edges would only
    // blur them; without antialiasing they fill fifty times faster.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Without this, drawRects would also outline each bar with the painter's current pen and make
    // it wider.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRects(rects);
    p.restore();
}

void TCCanvas::fillCircle(const QPointF &centre, double radius, const QColor &c)
{
    QPainterPath path;
    path.addEllipse(toQt(centre), radius, radius);
    p.fillPath(path, c);
}

void TCCanvas::strokeCircle(const QPointF &centre, double radius, const QColor &c, double lineWidth)
{
    QPainterPath path;
    path.addEllipse(toQt(centre), radius, radius);
    p.strokePath(path, make_pen(c, lineWidth));
}

void TCCanvas::drawText(const QString &text, const QPointF &lowerLeft, const QFont &font,
                        const QColor &c)
{
    if (text.isEmpty())
        return;
    // Uses the same metrics as TCTextSize and TCTextInkRect, so a text measured with `font` lands
    // where those say.
    const QFontMetricsF fm(font);
    p.save();
    p.setFont(font);
    p.setPen(c);
    // The line box's lower edge is `descent` below the baseline.
    p.drawText(toQt(QPointF(lowerLeft.x(), lowerLeft.y() + fm.descent())), text);
    p.restore();
}

// ---------------------------------------------------------------------------
// Controls and windows

QPushButton *TCMakeButton(QWidget *parent, const QString &title)
{
    // The parent owns the button, as it owns the other controls made here; with a null parent the
    // caller does.
    auto *button = new QPushButton(title, parent);
    button->setFont(TCSystemFont(13));
    return button;
}

QLineEdit *TCMakeField(QWidget *parent, int characters, double fontSize)
{
    auto *field = new QLineEdit(parent);
    field->setFont(TCSystemFont(fontSize));
    // The frame and margins of the style around that many characters.
    const QFontMetrics fm(field->font());
    // The width of a digit stands for one character, so wider characters such as kana fit in
    // smaller numbers. It is measured in the scaled font and thus grows with the learner's font
    // size.
    field->setFixedWidth(fm.horizontalAdvance(QString(characters, QLatin1Char('0'))) + 16);
    return field;
}

QComboBox *TCMakePopup(QWidget *parent)
{
    auto *popup = new QComboBox(parent);
    popup->setFont(TCSystemFont(13));
    return popup;
}

void TCUseWrappedHeightAt(QLabel *label, int width)
{
    QSizePolicy policy = label->sizePolicy();
    // With height-for-width on, a layout would work out its own height for the label. It is
    // switched off so that the fixed minimum below counts. Text and font must be set before this
    // call, and a later change of either needs another call.
    policy.setHeightForWidth(false);
    label->setSizePolicy(policy);
    label->setMinimumHeight(
        int(std::ceil(TCWrappedTextHeight(label->text(), label->font(), width))) + 2);
}

QLabel *TCMakeLineLabel(QWidget *parent, const QString &text, Qt::Alignment h)
{
    QLabel *label = TCMakeLabel(parent, text, TCSystemFont(13));
    // Replaces the top alignment TCMakeLabel sets, so the line sits in the middle of whatever
    // height it is given.
    label->setAlignment(h | Qt::AlignVCenter);
    return label;
}

QLabel *TCMakeLabel(QWidget *parent, const QString &text, const QFont &font, bool wrap)
{
    auto *label = new QLabel(parent);
    // Plain text always: a label shows exercise texts and file names as they
    // are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAutoFillBackground(false);
    label->setFrameShape(QFrame::NoFrame);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(font);
    label->setText(text);
    return label;
}

double TCCompactRowHeight(const QFont &font)
{
    return std::ceil(QFontMetricsF(font).height()) + 4.0;
}

void TCUseCompactRows(QTableView *table)
{
    // Measured from the table's current font, so set the font first. The height is already a whole
    // number, and the cast loses nothing.
    const int h = int(TCCompactRowHeight(table->font()));
    QHeaderView *rows = table->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum is lowered as well, since the style's own minimum could be larger than `h` and
    // keep the rows taller.
    rows->setMinimumSectionSize(h);
    rows->setDefaultSectionSize(h);
}

namespace
{

class TCNoFocusFrameDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Cleared after the base class has filled in the option, or it would be set again. The
        // selection has its own flag and is still painted.
        option->state &= ~QStyle::State_HasFocus;
    }
};

} // namespace

void TCHideCellFocusFrame(QAbstractItemView *view)
{
    // A view does not take ownership of its delegate, so the view is made its parent to have it
    // freed. Any delegate set before is replaced.
    view->setItemDelegate(new TCNoFocusFrameDelegate(view));
}

void TCSetTextColor(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    QPalette pal = w->palette();
    // Labels paint with WindowText, entry fields and item views with Text, so both are set.
    // Without a colour group, setColor covers them all: the text keeps this colour when disabled
    // too.
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

QRectF TCScreenVisibleFrame(const QWidget *window)
{
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // In Qt's top-left coordinates, not flipped. The rectangle is empty when there is no screen at
    // all, which TCCentreWindow checks.
    return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

void TCCentreWindow(QWidget *window)
{
    if (!window)
        return;
    const QRectF avail = TCScreenVisibleFrame(window);
    if (avail.isEmpty())
        return;
    // The frame includes the title bar, and move() places the frame's corner too, so the window is
    // centred with its decoration.
    QRect frame = window->frameGeometry();
    frame.moveCenter(avail.center().toPoint());
    window->move(frame.topLeft());
}

void TCCloseOnEscape(QWidget *window)
{
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto *shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        // close() goes through the window's close event, so handlers from TCOnWindowClose run for
        // these keys as well, and the window can still refuse.
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

void TCShowAndActivate(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

namespace
{
// Calls a function on each event of one type of the watched window.
class ActivateFilter : public QObject
{
  public:
    ActivateFilter(QObject *parent, std::function<void()> handler,
                   QEvent::Type type = QEvent::WindowActivate)
        : QObject(parent), handler(std::move(handler)), type(type)
    {
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter acts only on its parent, so it must be installed on the object it was built
        // with. The handler runs before the window sees the event, and the event then goes on: for
        // Close this means it runs even if the window goes on to refuse.
        if (watched == parent() && event->type() == type && handler)
            handler();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> handler;
    QEvent::Type type;
};

// Calls a function on each hide of the watched window that the program
// asked for; the window system's own hides (minimising) are spontaneous.
class HiddenFilter : public QObject
{
  public:
    HiddenFilter(QObject *parent, std::function<void()> handler)
        : QObject(parent), handler(std::move(handler))
    {
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Closing a window hides it without a spontaneous event, so the handler runs after a close
        // that went through as well as after hide().
        if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous() &&
            handler)
            handler();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> handler;
};
} // namespace

void TCOnWindowActivate(QWidget *window, std::function<void()> handler)
{
    if (!window)
        return;
    // The filter is a child of the window and goes with it. Calling this again adds a further
    // handler and does not replace the first.
    window->installEventFilter(new ActivateFilter(window, std::move(handler)));
}

void TCOnWindowClose(QWidget *window, std::function<void()> handler)
{
    if (!window)
        return;
    window->installEventFilter(new ActivateFilter(window, std::move(handler), QEvent::Close));
}

void TCQuitApplication()
{
    QCoreApplication::quit();
}

void TCOnWindowHidden(QWidget *window, std::function<void()> handler)
{
    if (!window)
        return;
    window->installEventFilter(new HiddenFilter(window, std::move(handler)));
}

void TCReturnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

namespace
{
// QWidget::destroy is protected: the member pointer is taken through a
// subclass, which is allowed, and applied to any widget.
struct WindowReleaser : QWidget {
    // `destroy` is QWidget's own member, so this pointer has a QWidget type and applies to widgets
    // of any class; no WindowReleaser is ever created.
    static auto destroyer() { return &WindowReleaser::destroy; }
};
} // namespace

void TCReleaseHiddenWindow(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    // Waits for the event loop, so the hide or close in progress can finish first. With `window`
    // as context the call is dropped if the window is deleted meanwhile.
    QTimer::singleShot(0, window, [window] {
        // Checked again because the window may have been shown since, or its native window may
        // already be gone. Only the native window is destroyed: the widget and its children live
        // on, and Qt makes a new one at the next show.
        if (window->isVisible() || !window->testAttribute(Qt::WA_WState_Created))
            return;
        (window->*WindowReleaser::destroyer())(true, true);
        TCReturnFreedMemory();
    });
}

QTimer *TCRepeatingTimer(QObject *parent, std::function<void()> tick)
{
    // Returned stopped, with a period of 100 ms: the caller starts it. The parent owns it.
    auto *timer = new QTimer(parent);
    timer->setInterval(100);
    timer->setSingleShot(false);
    QObject::connect(timer, &QTimer::timeout, timer, [tick = std::move(tick)] {
        if (tick)
            tick();
    });
    return timer;
}

// ---------------------------------------------------------------------------
// Message boxes and file dialogs

static std::function<int(const QString &, const QString &, const QStringList &)> g_alert;
// Serves both TCOpenTextFilePanel and TCOpenCertificatePanel; the handler is not told which of
// them asked.
static std::function<QString()> g_open_panel;
static std::function<QString(const QString &)> g_save_panel;

int TCRunAlert(QWidget *parent, const QString &message, const QString &informative,
               const QStringList &buttons)
{
    if (g_alert)
        return g_alert(message, informative, buttons);
    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(informative);
    QList<QPushButton *> made;
    // There is at least one button, so made.first() below is valid.
    const QStringList titles = buttons.isEmpty() ? QStringList{TCStr(TC_MSG_OK)} : buttons;
    for (qsizetype i = 0; i < titles.size(); i++)
        made << box.addButton(titles.at(i),
                              i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    // Return takes the first button and Escape the last: with three buttons they give 0 and 2.
    box.setDefaultButton(made.first());
    if (made.size() > 1)
        box.setEscapeButton(made.last());
    box.exec();
    // The result is the index in `buttons`, and a handler set by TCSetAlertHandler should count
    // the same way. If no button of the list was clicked, indexOf gives -1.
    return int(made.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
}

void TCSetAlertHandler(
    std::function<int(const QString &, const QString &, const QStringList &)> handler)
{
    g_alert = std::move(handler);
}

std::function<std::optional<QString>(const QString &, const QString &)> g_ask_text;

std::optional<QString> TCAskText(QWidget *parent, const QString &prompt, const QString &initial)
{
    if (g_ask_text)
        return g_ask_text(prompt, initial);
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QStringLiteral("Tappora"), prompt,
                                               QLineEdit::Normal, initial, &ok);
    // Cancelling gives nullopt, while confirming an empty field gives an empty string, so callers
    // can tell the two apart.
    if (!ok)
        return std::nullopt;
    return text;
}

void TCSetAskTextHandler(
    std::function<std::optional<QString>(const QString &, const QString &)> handler)
{
    g_ask_text = std::move(handler);
}

QString TCOpenTextFilePanel(QWidget *parent)
{
    if (g_open_panel)
        return g_open_panel();
    return TCRunFilePanel(
        TCMakeFilePanel(parent, QFileDialog::AcceptOpen, QString(), QStringLiteral("*.txt *.TXT")));
}

QString TCOpenCertificatePanel(QWidget *parent)
{
    if (g_open_panel)
        return g_open_panel();
    // Two filters, divided by Qt's `;;`: the usual certificate endings first, then any file.
    return TCRunFilePanel(TCMakeFilePanel(parent, QFileDialog::AcceptOpen, QString(),
                                          QStringLiteral("*.crt *.pem *.cer;;*")));
}

void TCSetOpenPanelHandler(std::function<QString()> handler)
{
    // An empty function brings the real dialog back, as the callers test the handler before using
    // it. The other setters work the same way.
    g_open_panel = std::move(handler);
}

QString TCSavePanel(QWidget *parent, const QString &proposedName)
{
    if (g_save_panel)
        return g_save_panel(proposedName);
    // An absolute path is kept, and a bare name such as notes.txt starts in the home directory. A
    // handler gets the name as it was passed, without this step.
    const QString start = QFileInfo(proposedName).isAbsolute()
                              ? proposedName
                              : TCPathJoin(QDir::homePath(), proposedName);
    return TCRunFilePanel(TCMakeFilePanel(parent, QFileDialog::AcceptSave, start, QString()));
}

void TCSetSavePanelHandler(std::function<QString(const QString &)> handler)
{
    g_save_panel = std::move(handler);
}

void TCShowAboutPanel(QWidget *parent, const QString &name, const QString &version,
                      const QString &authorLine, const QString &licenceLine)
{
    // One panel is kept and shown again, so the texts and parent of later calls have no effect
    // while it exists. Deleting the parent deletes the panel and clears the QPointer, and the next
    // call builds a new one.
    static QPointer<QDialog> panel;
    if (!panel) {
        panel = new QDialog(parent);
        panel->setWindowTitle(name);
        auto *layout = new QVBoxLayout(panel);
        layout->setSpacing(8);
        layout->setContentsMargins(24, 20, 24, 20);
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) {
            auto *iconLabel = new QLabel(panel);
            iconLabel->setPixmap(icon.pixmap(64, 64));
            iconLabel->setAlignment(Qt::AlignHCenter);
            layout->addWidget(iconLabel);
        }
        QLabel *title = TCMakeLabel(panel, name, TCSystemFont(14, true));
        title->setAlignment(Qt::AlignHCenter);
        layout->addWidget(title);
        QLabel *ver = TCMakeLabel(panel, version, TCSystemFont(11));
        ver->setAlignment(Qt::AlignHCenter);
        layout->addWidget(ver);
        // The author line, then the licence.
        auto *credits = new QLabel(panel);
        credits->setFont(TCSystemFont(11));
        credits->setAlignment(Qt::AlignHCenter);
        credits->setText(authorLine.trimmed() + QLatin1Char('\n') + licenceLine);
        layout->addWidget(credits);
        // Taken once all labels are in the layout, so the hint covers them. The width is at least
        // 260; the 0 leaves the height to the content.
        panel->setFixedSize(panel->sizeHint().expandedTo(QSize(260, 0)));
    }
    TCShowAndActivate(panel);
}
