// TCStatusLine: see tc_status_line.h.
//
// Invariant: `parts` are the parts of `shown` laid out in `fitted`, each at
// the sum of the widths of the parts before it, and every layout they point
// to is held by `kept`.
#include "tc_status_line.h"

#include "tc_accessibility.h"
#include "tc_toolkit.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

static bool blank(QChar c)
{
    return c == QChar(u' ') || c == QChar(0x3000);
}

TCStatusLine::TCStatusLine(QWidget *parent) : QWidget(parent), fitted(TCSystemFont(Size))
{
    TCSetAccessibleRole(this, QAccessible::StaticText);
}

TCStatusLine::~TCStatusLine() = default;

QSize TCStatusLine::sizeHint() const
{
    return QSize(0, int(std::ceil(QFontMetricsF(TCSystemFont(Size)).height())));
}

QSize TCStatusLine::minimumSizeHint() const
{
    return sizeHint();
}

std::vector<TCStatusLine::Part> TCStatusLine::partsOf(const QString &text, const QFont &font)
{
    auto keep =
        std::find_if(kept.begin(), kept.end(), [&](const Kept &k) { return k.font == font; });
    if (keep == kept.end()) {
        if (kept.size() >= 16)
            kept.erase(kept.begin());
        kept.push_back({font, {}});
        keep = kept.end() - 1;
    }
    // The parts that changed pile up (a time per key): start afresh, but
    // keep those shown.
    if (keep->layouts.size() > 256) {
        QHash<QString, std::shared_ptr<QTextLayout>> shownLayouts;
        for (const Part &p : parts)
            for (auto it = keep->layouts.cbegin(); it != keep->layouts.cend(); ++it)
                if (it->get() == p.layout)
                    shownLayouts.insert(it.key(), *it);
        keep->layouts = std::move(shownLayouts);
    }
    std::vector<Part> out;
    double x = 0;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); i++) {
        if (i < text.size() && !(blank(text[i - 1]) && blank(text[i])))
            continue;
        const QString piece = text.mid(start, i - start);
        auto it = keep->layouts.constFind(piece);
        if (it == keep->layouts.constEnd()) {
            auto layout = std::make_shared<QTextLayout>(piece, font);
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            option.setFlags(QTextOption::IncludeTrailingSpaces);
            layout->setTextOption(option);
            layout->setCacheEnabled(true);
            layout->beginLayout();
            QTextLine line = layout->createLine();
            line.setPosition(QPointF(0, 0));
            layout->endLayout();
            it = keep->layouts.insert(piece, std::move(layout));
        }
        const QTextLine line = (*it)->lineAt(0);
        const double width = line.isValid() ? line.naturalTextWidth() : 0.0;
        out.push_back({it->get(), x, width});
        x += width;
        start = i;
    }
    return out;
}

void TCStatusLine::setText(const QString &text)
{
    if (text == shown)
        return;
    shown = text;
    setAccessibleName(text);
    const std::vector<Part> before = std::move(parts);
    const QFont fontBefore = fitted;
    refit();
    // What changed or moved: the parts not shown at the same place before.
    QRegion changed;
    if (fitted != fontBefore) {
        changed = rect();
    } else {
        const auto same = [](const Part &a, const Part &b) {
            return a.layout == b.layout && a.x == b.x;
        };
        for (size_t i = 0; i < std::max(before.size(), parts.size()); i++) {
            const bool inBefore = i < before.size(), inNow = i < parts.size();
            if (inBefore && inNow && same(before[i], parts[i]))
                continue;
            if (inBefore)
                changed += partRect(before[i]);
            if (inNow)
                changed += partRect(parts[i]);
        }
    }
    update(changed);
}

// The largest size that fits the width; parts' widths are summed, and a
// line within a point of the width is measured whole.
void TCStatusLine::refit()
{
    double size = Size;
    for (;; size -= 0.5) {
        const QFont font = TCSystemFont(size);
        parts = partsOf(shown, font);
        fitted = font;
        if (size - 0.5 < MinSize)
            break;
        const double sum = parts.empty() ? 0.0 : parts.back().x + parts.back().width;
        const bool wider = std::abs(sum - width()) <= 1.0
                               ? QFontMetricsF(font).horizontalAdvance(shown) > width()
                               : sum > width();
        if (!wider)
            break;
    }
}

QRect TCStatusLine::partRect(const Part &part) const
{
    // A few pixels either side for glyphs that stand out of their advance.
    return QRectF(part.x - 3.0, 0, part.width + 6.0, height()).toAlignedRect();
}

void TCStatusLine::resizeEvent(QResizeEvent *)
{
    refit();
}

// A new palette (the colour scheme) or desktop font: drawn anew.
void TCStatusLine::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        refit();
        update();
    } else if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

// Vertically centred, as a label shows one line; only the parts in the
// region asked for are drawn.
void TCStatusLine::paintEvent(QPaintEvent *event)
{
    if (parts.empty())
        return;
    QPainter painter(this);
    painter.setPen(TCControlTextColor(this));
    const double lineHeight = QFontMetricsF(fitted).height();
    const double y = std::floor((height() - lineHeight) / 2.0);
    for (const Part &part : parts)
        if (event->region().intersects(partRect(part)))
            part.layout->draw(&painter, QPointF(part.x, y));
}
