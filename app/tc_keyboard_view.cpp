// TCKeyboardView: drawing one keyboard layout with finger colours, the next
// key and its Shift key, or heat levels with corner texts and a legend.
//
// Relies on the core's layouts (tc_keyboard_get, tc_keyboard_lookup,
// tc_keyboard_shift_key, tc_finger_name) and messages, and on the toolkit's
// canvas, colours and fonts.
//
// Invariants:
//  1. `levelBytes` is null or holds exactly kb->count bytes of the layout it
//     was copied for; setKeyboard drops it with the layout.
//  2. In heat mode `target` and `shift` are NoKey; `levelBytes` and
//     `keyTexts` outlive a return to guide mode but are drawn only in heat
//     mode.
//  3. requestRedraw is called only when something drawn changed, with the
//     part of the view that changed.
//  4. `shownLooks` is empty or holds kb->count looks: the looks last
//     invalidated, so refreshKeys invalidates exactly the keys whose
//     lookOf differs. `faces` and `drawn` are empty or sized kb->count and
//     hold what the current layout, size, mode and corner texts give;
//     dropFaces empties all three and asks for the whole view.
//
// Geometry (W x H bounds, bottom-left): s = min((W - 2) / width,
// (H - 28) / height) points per key unit, the keyboard centred at
// ox = (W - width * s) / 2 with its top at H - 1; the 26 points under it hold
// the caption at (ox + 2, cy), cy = max(2, top - height * s - 20), and the
// legend, which ends near the keyboard's right edge.
#include "tc_keyboard_view.h"

#include "tc_accessibility.h"
#include "tc_colours.h"
#include "tc_toolkit.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

// Fill colours by finger, 0 (left pinky) to 8 (right pinky); 9 or more use
// the thumb's (4). Chosen so that, as the idle keyboard blends them with
// white, neighbouring fingers stay apart under protanopia, deuteranopia and
// tritanopia too, and every two fingers in normal vision (tests/app/
// test_colours.cpp); dark labels read on each at 4.5:1.
static const double TCFingerColor[9][3] = {
    {0.93, 0.58, 0.38}, {0.13, 0.66, 0.70}, {0.96, 0.97, 0.57},
    {0.83, 0.44, 0.89}, {0.82, 0.82, 0.82}, {1.00, 0.39, 0.00},
    {0.19, 0.97, 0.63}, {0.87, 0.92, 0.17}, {0.30, 0.63, 0.97},
};

static QColor finger_color(unsigned finger)
{
    const double *rgb = TCFingerColor[finger < 9 ? finger : 4];
    return TCRGB(rgb[0], rgb[1], rgb[2]);
}

// The idle and faded fills of a finger's keys: a character key or another
// key, blended towards white. Built once: every key's look is computed on
// each keystroke.
enum FingerFill { IdleChar, IdleOther, FadedChar, FadedOther, FingerFills };
static const QColor &finger_fill(unsigned finger, FingerFill kind)
{
    static const auto fills = [] {
        static const double blend[FingerFills] = {0.45, 0.75, 0.70, 0.85};
        std::array<std::array<QColor, FingerFills>, 9> table;
        for (unsigned f = 0; f < 9; f++)
            for (int k = 0; k < FingerFills; k++)
                table[f][k] = TCBlendWhite(finger_color(f), blend[k]);
        return table;
    }();
    return fills[finger < 9 ? finger : 4][kind];
}

// Whether heat mode gives the key a level (the Shift keys and the keys that
// type no character stay grey).
static bool levelKey(const tc_key &key)
{
    return key.kind != TC_KEY_LEFT_SHIFT && key.kind != TC_KEY_RIGHT_SHIFT &&
           key.kind != TC_KEY_OTHER;
}

// A level's mark (TCLevelMark) centred on `c`, `size` across, in `colour`.
static void draw_mark(TCCanvas &canvas, TCLevelMark mark, const QPointF &c, double size,
                      const QColor &colour)
{
    const double h = size / 2.0, w = std::max(1.5, size / 6.0);
    switch (mark) {
    case TCLevelMark::Tick:
        canvas.strokePolyline(
            {c + QPointF(-h, 0.0), c + QPointF(-h / 3.0, -h * 0.8), c + QPointF(h, h * 0.8)},
            colour, w);
        break;
    case TCLevelMark::Triangle:
        canvas.strokePolyline({c + QPointF(-h, -h * 0.8), c + QPointF(h, -h * 0.8),
                               c + QPointF(0.0, h * 0.9), c + QPointF(-h, -h * 0.8)},
                              colour, w);
        break;
    case TCLevelMark::Cross:
        canvas.strokeLine(c + QPointF(-h, -h), c + QPointF(h, h), colour, w);
        canvas.strokeLine(c + QPointF(-h, h), c + QPointF(h, -h), colour, w);
        break;
    case TCLevelMark::None:
        break;
    }
}

// A screen reader reads the keyboard as a picture named "Keyboard" whose
// description is its caption: the next key and finger, or what the keys'
// colours and marks mean.
TCKeyboardView::TCKeyboardView(QWidget *parent)
    : QWidget(parent), kb(tc_keyboard_get(TC_LAYOUT_JIS))
{
    TCSetAccessibleRole(this, QAccessible::Graphic);
    setAccessibleName(TCStr(TC_MSG_A11Y_KEYBOARD));
}

TCKeyboardView::~TCKeyboardView() = default;

void TCKeyboardView::requestRedraw(const QRegion &region)
{
    redraws++;
    update(region);
}

void TCKeyboardView::dropFaces()
{
    for (auto &f : faces)
        f.clear();
    drawn.clear();
    shownLooks.clear();
}

// Invalidates the keys whose look changed since the last refresh (all of
// them after dropFaces).
void TCKeyboardView::refreshKeys()
{
    if (!kb)
        return;
    if (shownLooks.size() != kb->count) {
        shownLooks.resize(kb->count);
        for (uint64_t i = 0; i < kb->count; i++)
            shownLooks[i] = lookOf(i);
        requestRedraw(rect());
        return;
    }
    QRegion changed;
    for (uint64_t i = 0; i < kb->count; i++) {
        KeyLook look = lookOf(i);
        if (look == shownLooks[i])
            continue;
        shownLooks[i] = std::move(look);
        changed += keyCell(i);
    }
    if (!changed.isEmpty())
        requestRedraw(changed);
}

void TCKeyboardView::resizeEvent(QResizeEvent *)
{
    dropFaces(); // the toolkit repaints the whole view
}

// A new palette comes with the colour scheme (TCSetColourScheme): every
// key's look may change.
void TCKeyboardView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        dropFaces();
        refreshKeys();
    }
    QWidget::changeEvent(event);
}

void TCKeyboardView::setKeyboard(const tc_keyboard *newKb)
{
    if (!newKb || newKb == kb)
        return;
    kb = newKb;
    levelBytes.reset();
    keyTexts.clear();
    heatMode = false;
    target = shift = NoKey;
    dropFaces();
    refreshKeys();
}

// Only where the old and the new caption are drawn.
void TCKeyboardView::setCaption(const QString &caption)
{
    if (caption == captionText)
        return;
    QRegion changed = captionRect(captionText);
    captionText = caption;
    TCAnnounceDescription(this, caption);
    changed += captionRect(captionText);
    requestRedraw(changed);
}

void TCKeyboardView::showGuideForChar(uint32_t cp)
{
    uint64_t index = NoKey;
    int needsShift = 0;
    if (cp == 0 || !kb || !tc_keyboard_lookup(kb, cp, &index, &needsShift) || index >= kb->count)
        index = NoKey;
    showGuideForKey(index, needsShift != 0);
}

void TCKeyboardView::showGuideForKey(uint64_t index, bool needsShift, const QString &name)
{
    uint64_t newTarget = NoKey, newShift = NoKey;
    QString caption = QLatin1String("");
    if (kb && index < kb->count) {
        const tc_key &key = kb->keys[index];
        newTarget = index;
        // Letters show as their capital label, the JIS backslash key as "¥".
        const QByteArray keyName = !name.isEmpty()            ? name.toUtf8()
                                   : key.kind == TC_KEY_SPACE ? QByteArray(tc_str(TC_MSG_SPACE))
                                                              : QByteArray(key.label);
        if (needsShift) {
            const int64_t s = tc_keyboard_shift_key(kb, key.finger);
            const bool left =
                s >= 0 && uint64_t(s) < kb->count && kb->keys[s].kind == TC_KEY_LEFT_SHIFT;
            if (s >= 0 && uint64_t(s) < kb->count)
                newShift = uint64_t(s);
            caption =
                TCSF(TC_MSG_NEXT_KEY_SHIFTED, tc_str(left ? TC_MSG_LEFT_SHIFT : TC_MSG_RIGHT_SHIFT),
                     keyName.constData(), tc_finger_name(key.finger),
                     tc_str(left ? TC_MSG_FINGER_LEFT_PINKY : TC_MSG_FINGER_RIGHT_PINKY));
        } else {
            caption = TCSF(TC_MSG_NEXT_KEY, keyName.constData(), tc_finger_name(key.finger));
        }
    }
    if (heatMode) {
        // The corner texts and the legend go: everything is drawn anew.
        heatMode = false;
        target = newTarget;
        shift = newShift;
        dropFaces();
        refreshKeys();
    } else if (newTarget != target || newShift != shift) {
        target = newTarget;
        shift = newShift;
        refreshKeys();
    }
    setCaption(caption);
}

void TCKeyboardView::showGuideForKey(uint64_t index)
{
    const uint64_t newTarget = kb && index < kb->count ? index : NoKey;
    if (heatMode) {
        heatMode = false;
        target = newTarget;
        shift = NoKey;
        dropFaces();
        refreshKeys();
    } else if (newTarget != target || shift != NoKey) {
        target = newTarget;
        shift = NoKey;
        refreshKeys();
    }
}

uint64_t TCKeyboardView::keyLabelled(const char *label) const
{
    if (!kb || !label)
        return NoKey;
    const bool space = std::strcmp(label, "Space") == 0;
    for (uint64_t i = 0; i < kb->count; i++) {
        const tc_key &key = kb->keys[i];
        if (space ? key.kind == TC_KEY_SPACE
                  : key.kind == TC_KEY_OTHER && std::strcmp(key.label, label) == 0)
            return i;
    }
    return NoKey;
}

void TCKeyboardView::flashWrongKey(uint64_t index)
{
    const uint64_t key = kb && index < kb->count ? index : NoKey;
    if (!flashTimer) {
        flashTimer = new QTimer(this);
        flashTimer->setSingleShot(true);
        connect(flashTimer, &QTimer::timeout, this, [this] { flashWrongKey(NoKey); });
    }
    if (key == NoKey)
        flashTimer->stop();
    else
        flashTimer->start(FlashMs);
    if (key != wrong) {
        wrong = key;
        refreshKeys();
    }
}

void TCKeyboardView::setKanaLegends(bool on)
{
    if (on == kanaLegends)
        return;
    kanaLegends = on;
    dropFaces();
    requestRedraw(rect());
}

void TCKeyboardView::showLevels(const uint8_t *levels, const QStringList &texts, bool legend)
{
    levelBytes.reset();
    if (levels && kb) {
        levelBytes.reset(new (std::nothrow) uint8_t[size_t(kb->count) + 1]);
        if (levelBytes)
            std::memcpy(levelBytes.get(), levels, size_t(kb->count));
    }
    // Other corner texts move labels and a change of mode brings them in:
    // then every key is drawn anew; new levels alone repaint the keys whose
    // colour changed.
    if (!heatMode || texts != keyTexts)
        dropFaces();
    if (legend != showLegend)
        requestRedraw(captionLine());
    keyTexts = texts;
    heatMode = true;
    showLegend = legend;
    target = shift = NoKey;
    refreshKeys();
}

void TCKeyboardView::setLegendMessages(unsigned good, unsigned middle, unsigned bad, unsigned none)
{
    const unsigned ids[4] = {none, good, middle, bad};
    if (std::equal(ids, ids + 4, legendIds))
        return;
    std::copy(ids, ids + 4, legendIds);
    requestRedraw(captionLine());
}

QString TCKeyboardView::legendLabel(int level) const
{
    return TCStr(legendIds[level >= 0 && level < 4 ? level : 0]);
}

double TCKeyboardView::scale() const
{
    if (!kb || kb->width <= 0 || kb->height <= 0)
        return 0.0;
    return std::min((width() - 2.0) / kb->width, (height() - 26.0 - 2.0) / kb->height);
}

double TCKeyboardView::heightAtPitch(double pitch) const
{
    return kb ? kb->height * pitch + 26.0 + 2.0 : 0.0;
}

double TCKeyboardView::originX() const
{
    return kb ? (width() - kb->width * scale()) / 2.0 : 0.0;
}

QRectF TCKeyboardView::keyRect(uint64_t index) const
{
    if (!kb || index >= kb->count)
        return QRectF();
    const tc_key &key = kb->keys[index];
    const double s = scale(), top = height() - 1.0;
    return QRectF(originX() + key.x * s + 2.0, top - (key.y + 1.0) * s + 2.0, key.width * s - 4.0,
                  s - 4.0);
}

// Kept per layout and size: every paint and refresh asks for many cells.
QRect TCKeyboardView::keyCell(uint64_t index) const
{
    const auto cell = [this](uint64_t i) {
        return TCFlipRect(keyRect(i).adjusted(-2.0, -2.0, 2.0, 2.0), height()).toAlignedRect();
    };
    if (!kb || index >= kb->count)
        return cell(index);
    if (cellsOf != kb || cellsSize != size() || cells.size() != kb->count) {
        cells.resize(kb->count);
        for (uint64_t i = 0; i < kb->count; i++)
            cells[i] = cell(i);
        cellsOf = kb;
        cellsSize = size();
    }
    return cells[index];
}

// The strip under the keyboard that holds the caption and the legend.
QRect TCKeyboardView::captionLine() const
{
    const double bottom = height() - 1.0 - (kb ? kb->height : 0.0) * scale();
    return TCFlipRect(QRectF(0, 0, width(), std::max(0.0, bottom) + 1.0), height()).toAlignedRect();
}

QPointF TCKeyboardView::captionOrigin() const
{
    const double top = height() - 1.0;
    const double cy = std::max(2.0, top - (kb ? kb->height : 0.0) * scale() - 26.0 + 6.0);
    return QPointF(originX() + 2.0, cy);
}

// The caption is set at 13 points; a text that would run past its space
// (long English captions with wide fallback fonts) is set smaller rather than
// cut, down to 9 points.
QFont TCKeyboardView::captionFont(double available) const
{
    return TCSystemFont(TCFittingFontSize(captionText, 13, 9, available));
}

// The caption's width: to the legend when there is one, else to the view's
// right edge.
double TCKeyboardView::captionRoom() const
{
    const double end = heatMode && showLegend ? legendOrigin().x() - 8.0 : width() - 2.0;
    return end - captionOrigin().x();
}

// Captions repeat (one per key of the layout): each is fitted and drawn into
// its pixmap once per place, width, colour and pixel ratio. The pixmap
// starts on a whole pixel and reaches CaptionOverhang past the line box on
// every side, for glyphs that stand out of it.
const TCKeyboardView::FittedCaption &TCKeyboardView::fittedCaption(const QString &text) const
{
    constexpr double CaptionOverhang = 3.0;
    const CaptionPlace place{captionOrigin(), captionRoom(), TCControlTextColor(this),
                             devicePixelRatioF()};
    if (!(place == fittedPlace) || fittedCaptions.size() > 512) {
        fittedCaptions.clear();
        fittedPlace = place;
    }
    auto it = fittedCaptions.constFind(text);
    if (it != fittedCaptions.constEnd())
        return *it;
    FittedCaption fitted;
    const QFont font = TCSystemFont(TCFittingFontSize(text, 13, 9, place.room));
    const QFontMetricsF fm(font);
    // The line box's lower left corner at the caption's origin.
    const QPointF lineTop(place.origin.x(), height() - place.origin.y() - fm.height());
    const QPoint corner(int(std::floor(lineTop.x() - CaptionOverhang)),
                        int(std::floor(lineTop.y() - CaptionOverhang)));
    const QSizeF size(fm.horizontalAdvance(text) + 2 * CaptionOverhang + 1.0,
                      fm.height() + 2 * CaptionOverhang + 1.0);
    fitted.rect = QRect(corner, QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))));
    fitted.pixmap = QPixmap(fitted.rect.size() * place.ratio);
    fitted.pixmap.setDevicePixelRatio(place.ratio);
    fitted.pixmap.fill(Qt::transparent);
    QPainter painter(&fitted.pixmap);
    painter.setFont(font);
    painter.setPen(place.colour);
    painter.drawText(lineTop - QPointF(corner) + QPointF(0, fm.ascent()), text);
    painter.end();
    return *fittedCaptions.insert(text, std::move(fitted));
}

QRect TCKeyboardView::captionRect(const QString &text) const
{
    return text.isEmpty() ? QRect() : fittedCaption(text).rect;
}

// The legend starts 300 points left of the keyboard's right edge; a legend
// wider than that (English labels in wide fonts) moves left so that it ends
// inside the view instead of being cut.
QPointF TCKeyboardView::legendOrigin() const
{
    const double x = originX() + (kb ? kb->width : 0.0) * scale() - 300.0;
    return QPointF(std::min(x, width() - 2.0 - legendWidth()), captionOrigin().y());
}

double TCKeyboardView::legendWidth() const
{
    const QFont font = TCSystemFont(11);
    double w = 0;
    for (int level = 0; level < 4; level++)
        w += TCTextSize(legendLabel(level), font).width() + 18.0 + 14.0;
    return w - 14.0;
}

TCKeyboardView::KeyFace TCKeyboardView::keyFace(uint64_t i) const
{
    if (!kb || i >= kb->count)
        return KeyFace();
    return faceOf(i, i == target || i == shift);
}

// The measured face of key `i` with plain or bold labels, from the cache.
const TCKeyboardView::KeyFace &TCKeyboardView::faceOf(uint64_t i, bool bold) const
{
    std::vector<std::optional<KeyFace>> &cache = faces[bold ? 1 : 0];
    if (cache.size() != kb->count)
        cache.assign(kb->count, std::nullopt);
    if (!cache[i])
        cache[i] = measureFace(i, bold);
    return *cache[i];
}

TCKeyboardView::KeyFace TCKeyboardView::measureFace(uint64_t i, bool highlighted) const
{
    KeyFace face;
    const tc_key &key = kb->keys[i];
    const QRectF r = keyRect(i);
    const double s = scale();

    struct Line {
        QString text;
        QFont font;
        double centreY;
        int side; // 0 the whole key, 1 its left half, 2 its right half
    };
    QList<Line> lines;
    const QString label = QString::fromUtf8(key.label);
    const QFont font = TCSystemFont((key.kind == TC_KEY_CHAR ? 0.36 : 0.26) * s,
                                    highlighted && !TCUsesCJKFont(label));
    // With kana legends the letters take the key's left half, the kana its
    // right half (`side` 1 and 2; 0 the whole key).
    uint32_t kana = 0, kanaShifted = 0;
    const bool withKana = kanaLegends && tc_kana_legends(kb, i, &kana, &kanaShifted);
    const int letterSide = withKana ? 1 : 0;
    if (key.shift_label[0] != '\0') {
        QFont small = font;
        small.setPointSizeF(TCSystemFont(0.28 * s).pointSizeF());
        lines.append(
            {QString::fromUtf8(key.shift_label), small, r.y() + 0.75 * (s - 4.0), letterSide});
        lines.append({label, small, r.y() + 0.25 * (s - 4.0), letterSide});
    } else if (!label.isEmpty()) {
        QFont letters = font;
        if (withKana)
            letters.setPointSizeF(TCSystemFont(0.30 * s).pointSizeF());
        lines.append({label, letters, r.y() + r.height() / 2.0, letterSide});
    }
    if (withKana) {
        // Kana stay in the regular weight (TCUsesCJKFont).
        const QFont kanaFont = TCSystemFont(0.30 * s);
        const auto text = [](uint32_t cp) {
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
        };
        if (kanaShifted != 0)
            lines.append({text(kanaShifted), kanaFont, r.y() + 0.75 * (s - 4.0), 2});
        lines.append({text(kana), kanaFont,
                      kanaShifted != 0 ? r.y() + 0.25 * (s - 4.0) : r.y() + r.height() / 2.0, 2});
    }
    // Labels centred (in their half of the key), on their measured size,
    // and the home mark centred in the part of the key from `left`, `width`
    // wide.
    const auto centreLabels = [&](double left, double width) {
        face.labels.clear();
        for (const Line &l : lines) {
            const QSizeF size = TCTextSize(l.text, l.font);
            const double w = l.side == 0 ? width : width / 2.0;
            const double x = l.side == 2 ? left + width / 2.0 : left;
            face.labels.append(
                {l.text, l.font,
                 QPointF(x + (w - size.width()) / 2.0, l.centreY - size.height() / 2.0)});
        }
        if (key.home) {
            const double w = 0.24 * s;
            face.homeMark = QRectF(left + (width - w) / 2.0, r.y() + 0.10 * s, w, 1.5);
        }
    };
    centreLabels(r.x(), r.width());

    // Some space between the corner text's or the mark's ink and a label's
    // or the home mark.
    const double gap = 0.08 * s;
    const auto touches = [&](const QRectF &ink) {
        if (face.homeMark && ink.intersects(*face.homeMark))
            return true;
        return std::any_of(face.labels.cbegin(), face.labels.cend(), [&](const KeyText &l) {
            const QRectF label = TCTextInkRect(l.text, l.font, l.at);
            return ink.intersects(label) || label.left() < r.x() + 1.0;
        });
    };
    // In heat mode a key that can carry a level keeps the upper right corner
    // for its mark (whatever its level, so new levels keep the face). Labels
    // that would meet it are centred in a narrower part of the key, down to
    // half of it, and then set smaller (four kana and letters on one key).
    double labelsRight = r.right();
    // Where the labels keep out of for the mark (nothing without one).
    QRectF clear;
    const auto shrinkLabels = [&] {
        for (Line &l : lines)
            l.font.setPointSizeF(l.font.pointSizeF() * 0.92);
    };
    if (heatMode && levelKey(key)) {
        const double m = MarkSize * s;
        face.mark = QRectF(r.right() - 0.08 * s - m, r.bottom() - 0.08 * s - m, m, m);
        clear = face.mark->adjusted(-gap, -gap, gap, gap);
        for (int step = 0; touches(clear) && step < 60; step++) {
            if (labelsRight - 1.0 >= r.x() + r.width() / 2.0) {
                labelsRight -= 1.0;
            } else {
                shrinkLabels();
                labelsRight = r.right();
            }
            centreLabels(r.x(), labelsRight - r.x());
        }
    }

    if (!heatMode || i >= uint64_t(keyTexts.size()) || keyTexts.at(qsizetype(i)).isNull())
        return face;
    const QString &text = keyTexts.at(qsizetype(i));
    const auto cornerAt = [&](double size) {
        const QFont f = TCSystemFont(size);
        const double w = TCTextSize(text, f).width();
        return KeyText{text, f, QPointF(r.x() + r.width() - 2.0 - w, r.y() + 1.0)};
    };
    // Clear of the labels and the mark, and every label still on the key
    // and clear of the mark.
    const auto fits = [&](const KeyText &corner) {
        const QRectF ink =
            TCTextInkRect(corner.text, corner.font, corner.at).adjusted(-gap, -gap, gap, gap);
        return !touches(ink) && !(face.mark && ink.intersects(*face.mark)) &&
               !(face.mark && touches(clear));
    };
    // Counts and rates are a second cue beside the colour: set as large as
    // the key leaves room for, and not below 0.20 * s while smaller labels
    // can make room instead.
    constexpr double MIN_CORNER_SIZE = 4.0;
    const double readable = std::max(0.20 * s, MIN_CORNER_SIZE);
    double size = 0.26 * s;
    int labelShrinks = 0;
    KeyText corner = cornerAt(size);
    for (int step = 0; !fits(corner) && step < 80; step++) {
        if (step > 0) {
            if (size - 0.5 >= readable || labelShrinks >= 8) {
                size = std::max(size - 0.5, MIN_CORNER_SIZE);
            } else {
                shrinkLabels();
                labelShrinks++;
            }
        }
        corner = cornerAt(size);
        const double inkLeft = TCTextInkRect(corner.text, corner.font, corner.at).left();
        centreLabels(r.x(), std::min(inkLeft - gap, labelsRight) - r.x());
    }
    face.corner = corner;
    return face;
}

TCKeyboardView::KeyLook TCKeyboardView::lookOf(uint64_t i) const
{
    KeyLook look;
    if (!kb || i >= kb->count)
        return look;
    const tc_key &key = kb->keys[i];
    const bool isChar = key.kind == TC_KEY_CHAR;
    const bool highlighted = i == target || i == shift;

    // The fixed colours, made once.
    static const QColor black = TCGrey(0.0), dark = TCGrey(0.10), label = TCGrey(0.15),
                        faded = TCGrey(0.45), outline = TCGrey(0.55), other = TCGrey(0.8),
                        notYet = TCGrey(0.86), plain = TCGrey(0.96), white = TCGrey(1.0),
                        learned = TCRGB(0.80, 0.93, 0.80), learning = TCRGB(0.99, 0.91, 0.72),
                        focus = TCRGB(0.10, 0.30, 0.85), wrongKey = TCRGB(0.55, 0.22, 0.62);
    const bool highContrast = TCCurrentColourScheme() == TCColourScheme::HighContrast;
    QColor &fill = look.fill;
    QColor &labelColor = look.label;
    labelColor = highContrast ? black : label;
    if (heatMode) {
        if (!levelKey(key)) {
            fill = other;
        } else {
            // The level by colour and by its mark.
            const unsigned level = levelBytes ? levelBytes[i] : 0;
            const TCLevelColours colours = TCLevelColoursOf(level);
            fill = colours.fill;
            labelColor = colours.label;
            look.mark = TCLevelMarkOf(level);
        }
    } else if (target == NoKey) {
        fill = finger_fill(key.finger, isChar ? IdleChar : IdleOther);
    } else if (!highlighted) {
        fill = finger_fill(key.finger, isChar ? FadedChar : FadedOther);
        if (!highContrast)
            labelColor = faded;
    } else if (key.kind == TC_KEY_LEFT_SHIFT) {
        fill = finger_color(0);
    } else if (key.kind == TC_KEY_RIGHT_SHIFT) {
        fill = finger_color(8);
    } else {
        fill = finger_color(key.finger);
    }
    look.outline = highContrast ? black : highlighted ? dark : outline;
    look.outlineWidth = highlighted ? (highContrast ? 3.5 : 2.5) : (highContrast ? 1.5 : 1.0);
    look.bold = highlighted;
    if (!heatMode && i < course.size() && course[i].state == CourseState::None && !highlighted) {
        // Not a key of the course: plain, so the states' colours stand out.
        fill = plain;
        labelColor = faded;
    }
    if (!heatMode && i < course.size() && course[i].state != CourseState::None) {
        const CourseMark &m = course[i];
        look.course = m.state;
        if (m.state == CourseState::NotYet) {
            fill = notYet;
            look.labels = false;
        } else if (!highlighted) {
            fill = m.state == CourseState::Learned ? learned : learning;
            labelColor = label;
        }
        look.progress = m.state == CourseState::Learning
                            ? int(std::lround(std::clamp(m.progress, 0.0, 1.0) * 10))
                            : 0;
        if (m.focus) {
            look.outline = focus;
            look.outlineWidth = 3.5;
        }
    }
    look.corner = heatMode && i < uint64_t(keyTexts.size()) && !keyTexts.at(qsizetype(i)).isNull();
    if (i == wrong) {
        // Its own colour, unlike the red of the heat map and the guide.
        look.fill = wrongKey;
        look.outline = dark;
        look.outlineWidth = 2.5;
        look.label = white;
        look.bold = true;
        look.crossed = true;
    }
    return look;
}

void TCKeyboardView::showCourse(const std::vector<CourseMark> &byKey)
{
    course = byKey;
    refreshKeys();
}

void TCKeyboardView::paintKey(TCCanvas &canvas, uint64_t i, const KeyLook &look) const
{
    const QRectF r = keyRect(i);
    const double radius = 0.12 * scale();
    canvas.fillRoundedRect(r, radius, look.fill);
    canvas.strokeRoundedRect(r, radius, look.outline, look.outlineWidth);

    const KeyFace &face = faceOf(i, look.bold);
    if (look.labels) {
        for (const KeyText &l : face.labels)
            canvas.drawText(l.text, l.at, l.font, look.label);
        if (face.homeMark)
            canvas.fillRect(*face.homeMark, look.label);
    }

    // A course's marks: a bar along the bottom while learning, a tick in the
    // upper right corner once learned.
    const double s = scale();
    if (look.course == CourseState::Learning) {
        const QRectF track(r.left() + 0.12 * s, r.top() + 0.08 * s, r.width() - 0.24 * s, 0.09 * s);
        canvas.fillRect(track, TCGrey(0.75));
        canvas.fillRect(
            QRectF(track.left(), track.top(), track.width() * look.progress / 10.0, track.height()),
            TCRGB(0.85, 0.45, 0.05));
    } else if (look.course == CourseState::Learned) {
        const QPointF a(r.right() - 0.30 * s, r.bottom() - 0.22 * s);
        canvas.strokePolyline(
            {a, a + QPointF(0.07 * s, -0.08 * s), a + QPointF(0.20 * s, 0.09 * s)},
            TCRGB(0.10, 0.50, 0.15), std::max(1.5, 0.06 * s));
    }

    if (look.corner && face.corner)
        canvas.drawText(face.corner->text, face.corner->at, face.corner->font, look.label);
    // The level's mark in its corner.
    if (look.mark != TCLevelMark::None && face.mark)
        draw_mark(canvas, look.mark, face.mark->center(), face.mark->width(), look.label);

    if (look.crossed) {
        // A cross in the upper right corner marks the key pressed by mistake.
        const double s = 0.16 * scale();
        const QPointF c(r.right() - s * 1.1, r.bottom() - s * 1.1);
        canvas.strokeLine(QPointF(c.x() - s / 2, c.y() - s / 2),
                          QPointF(c.x() + s / 2, c.y() + s / 2), look.label, 2.0);
        canvas.strokeLine(QPointF(c.x() - s / 2, c.y() + s / 2),
                          QPointF(c.x() + s / 2, c.y() - s / 2), look.label, 2.0);
    }
}

// Key `i` drawn in `look` on a transparent pixmap covering its cell, at
// `dpr` device pixels per point: the newest of its two kept looks, drawn
// anew only for a look not kept.
const QPixmap &TCKeyboardView::keyPixmap(uint64_t i, const KeyLook &look, double dpr)
{
    if (dpr != pixmapRatio) {
        drawn.clear();
        pixmapRatio = dpr;
    }
    if (drawn.size() != kb->count)
        drawn.assign(kb->count, {});
    std::array<DrawnKey, 2> &kept = drawn[i];
    if (!kept[0].pixmap.isNull() && kept[0].look == look)
        return kept[0].pixmap;
    std::swap(kept[0], kept[1]);
    if (!kept[0].pixmap.isNull() && kept[0].look == look)
        return kept[0].pixmap;

    const QRect cell = keyCell(i);
    QPixmap pixmap(cell.size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.translate(-cell.topLeft());
        TCCanvas canvas(painter, height());
        paintKey(canvas, i, look);
    }
    kept[0] = {look, std::move(pixmap)};
    return kept[0].pixmap;
}

void TCKeyboardView::drawLegendAt(TCCanvas &canvas, const QPointF &p) const
{
    static const unsigned order[4] = {TC_LEVEL_STRONG, TC_LEVEL_PRACTICE, TC_LEVEL_WEAK,
                                      TC_LEVEL_NO_DATA};
    const QFont font = TCSystemFont(11);
    const QColor textColor = TCControlTextColor(this);
    double x = p.x();
    for (unsigned level : order) {
        // The swatch carries the level's mark as the keys do.
        const QRectF swatch(x, p.y() + 1.0, 14.0, 14.0);
        const TCLevelColours colours = TCLevelColoursOf(level);
        canvas.fillRect(swatch, colours.fill);
        canvas.frameRect(swatch, TCGreyColor());
        draw_mark(canvas, TCLevelMarkOf(level), swatch.center(), 8.0, colours.label);
        const QString label = legendLabel(int(level));
        canvas.drawText(label, QPointF(x + 18.0, p.y()), font, textColor);
        x += TCTextSize(label, font).width() + 18.0 + 14.0;
    }
}

// Only the keys whose cells meet the region asked for are drawn, each from
// its pixmap.
void TCKeyboardView::paintEvent(QPaintEvent *event)
{
    if (!kb)
        return;
    QPainter painter(this);
    const double dpr = painter.device()->devicePixelRatioF();
    const QRegion &region = event->region();
    if (shownLooks.size() != kb->count)
        shownLooks.resize(kb->count);
    for (uint64_t i = 0; i < kb->count; i++) {
        const QRect cell = keyCell(i);
        if (!region.intersects(cell))
            continue;
        shownLooks[i] = lookOf(i);
        painter.drawPixmap(cell.topLeft(), keyPixmap(i, shownLooks[i], dpr));
    }
    if (!region.intersects(captionLine()))
        return;
    if (!captionText.isEmpty()) {
        const FittedCaption &caption = fittedCaption(captionText);
        painter.drawPixmap(caption.rect.topLeft(), caption.pixmap);
    }
    TCCanvas canvas(painter, height());
    if (heatMode && showLegend)
        drawLegendAt(canvas, legendOrigin());
}
