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
//  3. requestRedraw is called only when something drawn changed.
//
// Geometry (W x H bounds, bottom-left): s = min((W - 2) / width,
// (H - 28) / height) points per key unit, the keyboard centred at
// ox = (W - width * s) / 2 with its top at H - 1; the 26 points under it hold
// the caption at (ox + 2, cy), cy = max(2, top - height * s - 20), and the
// legend, which ends near the keyboard's right edge.
#include "tc_keyboard_view.h"

#include "tc_toolkit.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <new>

// Fill colours by finger, 0 (left pinky) to 8 (right pinky); 9 or more use
// the thumb's (4).
static const double TCFingerColor[9][3] = {
    {0.96, 0.62, 0.62}, {0.98, 0.78, 0.50}, {0.97, 0.92, 0.52},
    {0.64, 0.87, 0.58}, {0.82, 0.82, 0.82}, {0.55, 0.82, 0.96},
    {0.70, 0.72, 0.98}, {0.86, 0.68, 0.95}, {0.96, 0.66, 0.86},
};

static QColor finger_color(unsigned finger)
{
    const double *rgb = TCFingerColor[finger < 9 ? finger : 4];
    return TCRGB(rgb[0], rgb[1], rgb[2]);
}

// Heat level colours: 1 strong, 2 needs practice, 3 weak; 0 and any other
// value grey 0.9.
static QColor level_color(unsigned level)
{
    switch (level) {
    case 1:
        return TCRGB(0.56, 0.82, 0.56);
    case 2:
        return TCRGB(0.98, 0.84, 0.40);
    case 3:
        return TCRGB(0.94, 0.47, 0.43);
    default:
        return TCGrey(0.9);
    }
}

TCKeyboardView::TCKeyboardView(QWidget *parent)
    : QWidget(parent), kb(tc_keyboard_get(TC_LAYOUT_JIS))
{
}

TCKeyboardView::~TCKeyboardView() = default;

void TCKeyboardView::requestRedraw()
{
    redraws++;
    update();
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
    requestRedraw();
}

void TCKeyboardView::setCaption(const QString &caption)
{
    if (caption == captionText)
        return;
    captionText = caption;
    requestRedraw();
}

void TCKeyboardView::showGuideForChar(uint32_t cp)
{
    uint64_t newTarget = NoKey, newShift = NoKey;
    QString caption = QLatin1String("");
    uint64_t index = 0;
    int needsShift = 0;
    if (cp != 0 && kb && tc_keyboard_lookup(kb, cp, &index, &needsShift) && index < kb->count) {
        const tc_key &key = kb->keys[index];
        newTarget = index;
        // Letters show as their capital label, the JIS backslash key as "¥".
        const QByteArray keyName =
            key.kind == TC_KEY_SPACE ? QByteArray(tc_str(TC_MSG_SPACE)) : QByteArray(key.label);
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
    if (heatMode || newTarget != target || newShift != shift) {
        heatMode = false;
        target = newTarget;
        shift = newShift;
        requestRedraw();
    }
    setCaption(caption);
}

void TCKeyboardView::showLevels(const uint8_t *levels, const QStringList &texts, bool legend)
{
    levelBytes.reset();
    if (levels && kb) {
        levelBytes.reset(new (std::nothrow) uint8_t[size_t(kb->count) + 1]);
        if (levelBytes)
            std::memcpy(levelBytes.get(), levels, size_t(kb->count));
    }
    keyTexts = texts;
    heatMode = true;
    showLegend = legend;
    target = shift = NoKey;
    requestRedraw();
}

void TCKeyboardView::setLegendMessages(unsigned good, unsigned middle, unsigned bad, unsigned none)
{
    const unsigned ids[4] = {none, good, middle, bad};
    if (std::equal(ids, ids + 4, legendIds))
        return;
    std::copy(ids, ids + 4, legendIds);
    requestRedraw();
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
        w += TCTextSize(legendLabel(level), font).width() + 16.0 + 14.0;
    return w - 14.0;
}

TCKeyboardView::KeyFace TCKeyboardView::keyFace(uint64_t i) const
{
    KeyFace face;
    if (!kb || i >= kb->count)
        return face;
    const tc_key &key = kb->keys[i];
    const QRectF r = keyRect(i);
    const double s = scale();
    const bool highlighted = i == target || i == shift;

    struct Line {
        QString text;
        QFont font;
        double centreY;
    };
    QList<Line> lines;
    const QFont font = TCSystemFont((key.kind == TC_KEY_CHAR ? 0.36 : 0.26) * s, highlighted);
    const QString label = QString::fromUtf8(key.label);
    if (key.shift_label[0] != '\0') {
        QFont small = font;
        small.setPointSizeF(TCSystemFont(0.28 * s).pointSizeF());
        lines.append({QString::fromUtf8(key.shift_label), small, r.y() + 0.75 * (s - 4.0)});
        lines.append({label, small, r.y() + 0.25 * (s - 4.0)});
    } else if (!label.isEmpty()) {
        lines.append({label, font, r.y() + r.height() / 2.0});
    }
    // Labels centred, on their measured size, and the home mark centred in
    // the part of the key from `left`, `width` wide.
    const auto centreLabels = [&](double left, double width) {
        face.labels.clear();
        for (const Line &l : lines) {
            const QSizeF size = TCTextSize(l.text, l.font);
            face.labels.append(
                {l.text, l.font,
                 QPointF(left + (width - size.width()) / 2.0, l.centreY - size.height() / 2.0)});
        }
        if (key.home) {
            const double w = 0.24 * s;
            face.homeMark = QRectF(left + (width - w) / 2.0, r.y() + 0.10 * s, w, 1.5);
        }
    };
    centreLabels(r.x(), r.width());

    if (!heatMode || i >= uint64_t(keyTexts.size()) || keyTexts.at(qsizetype(i)).isNull())
        return face;
    const QString &text = keyTexts.at(qsizetype(i));
    const auto cornerAt = [&](double size) {
        const QFont f = TCSystemFont(size);
        const double w = TCTextSize(text, f).width();
        return KeyText{text, f, QPointF(r.x() + r.width() - 2.0 - w, r.y() + 1.0)};
    };
    // Some space between the corner text's glyphs and a label's or the mark,
    // and every label still on the key.
    const double gap = 0.08 * s;
    const auto fits = [&](const KeyText &corner) {
        const QRectF ink =
            TCTextInkRect(corner.text, corner.font, corner.at).adjusted(-gap, -gap, gap, gap);
        if (face.homeMark && ink.intersects(*face.homeMark))
            return false;
        return std::none_of(face.labels.cbegin(), face.labels.cend(), [&](const KeyText &l) {
            const QRectF label = TCTextInkRect(l.text, l.font, l.at);
            return ink.intersects(label) || label.left() < r.x() + 1.0;
        });
    };
    constexpr double MIN_CORNER_SIZE = 4.0;
    KeyText corner = cornerAt(0.20 * s);
    for (double size = 0.20 * s; !fits(corner) && size > MIN_CORNER_SIZE; size -= 0.5) {
        corner = cornerAt(std::max(size, MIN_CORNER_SIZE));
        const double inkLeft = TCTextInkRect(corner.text, corner.font, corner.at).left();
        centreLabels(r.x(), inkLeft - gap - r.x());
    }
    face.corner = corner;
    return face;
}

void TCKeyboardView::drawKey(TCCanvas &canvas, uint64_t i, double s) const
{
    const tc_key &key = kb->keys[i];
    const QRectF r = keyRect(i);
    const bool isChar = key.kind == TC_KEY_CHAR;
    const bool highlighted = i == target || i == shift;

    QColor fill;
    QColor labelColor = TCGrey(0.15);
    if (heatMode) {
        if (key.kind == TC_KEY_LEFT_SHIFT || key.kind == TC_KEY_RIGHT_SHIFT ||
            key.kind == TC_KEY_OTHER)
            fill = TCGrey(0.8);
        else
            fill = levelBytes ? level_color(levelBytes[i]) : TCGrey(0.9);
    } else if (target == NoKey) {
        fill = TCBlendWhite(finger_color(key.finger), isChar ? 0.45 : 0.75);
    } else if (!highlighted) {
        fill = TCBlendWhite(finger_color(key.finger), isChar ? 0.70 : 0.85);
        labelColor = TCGrey(0.45);
    } else if (key.kind == TC_KEY_LEFT_SHIFT) {
        fill = TCRGB(0.96, 0.62, 0.62);
    } else if (key.kind == TC_KEY_RIGHT_SHIFT) {
        fill = TCRGB(0.96, 0.66, 0.86);
    } else {
        fill = finger_color(key.finger);
    }

    const double radius = 0.12 * s;
    canvas.fillRoundedRect(r, radius, fill);
    if (highlighted)
        canvas.strokeRoundedRect(r, radius, TCGrey(0.10), 2.5);
    else
        canvas.strokeRoundedRect(r, radius, TCGrey(0.55), 1.0);

    const KeyFace face = keyFace(i);
    for (const KeyText &l : face.labels)
        canvas.drawText(l.text, l.at, l.font, labelColor);

    if (face.homeMark)
        canvas.fillRect(*face.homeMark, labelColor);

    if (face.corner)
        canvas.drawText(face.corner->text, face.corner->at, face.corner->font, TCGrey(0.2));
}

void TCKeyboardView::drawLegendAt(TCCanvas &canvas, const QPointF &p) const
{
    static const unsigned order[4] = {TC_LEVEL_STRONG, TC_LEVEL_PRACTICE, TC_LEVEL_WEAK,
                                      TC_LEVEL_NO_DATA};
    const QFont font = TCSystemFont(11);
    const QColor textColor = TCControlTextColor(this);
    double x = p.x();
    for (unsigned level : order) {
        const QRectF swatch(x, p.y() + 2.0, 12.0, 12.0);
        canvas.fillRect(swatch, level_color(level));
        canvas.frameRect(swatch, TCGreyColor());
        const QString label = legendLabel(int(level));
        canvas.drawText(label, QPointF(x + 16.0, p.y()), font, textColor);
        x += TCTextSize(label, font).width() + 16.0 + 14.0;
    }
}

void TCKeyboardView::paintEvent(QPaintEvent *)
{
    if (!kb)
        return;
    QPainter painter(this);
    TCCanvas canvas(painter, height());
    const double s = scale();
    for (uint64_t i = 0; i < kb->count; i++)
        drawKey(canvas, i, s);
    if (!captionText.isEmpty()) {
        const QPointF at = captionOrigin();
        const double end = heatMode && showLegend ? legendOrigin().x() - 8.0 : width() - 2.0;
        canvas.drawText(captionText, at, captionFont(end - at.x()), TCControlTextColor(this));
    }
    if (heatMode && showLegend)
        drawLegendAt(canvas, legendOrigin());
}
