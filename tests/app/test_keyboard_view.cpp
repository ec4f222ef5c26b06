// Tests of the keyboard view: geometry at the practice and weak-spot window
// sizes, fill colours in idle, guide and heat mode read back from rendered
// images, the highlighted keys and captions, corner texts, the legend, and
// that unchanged calls do not redraw, and that partial repaints paint only
// the keys that changed and leave the screen as a full paint would.
#include "tc_keyboard_view.h"

#include "qt_print.h"
#include "tappora.h"
#include "tc_colours.h"
#include "tc_toolkit.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <gtest/gtest.h>

namespace
{

constexpr uint64_t NoKey = TCKeyboardView::NoKey;

struct English {
    English() { tc_lang_set(TC_LANG_EN); }
    ~English() { tc_lang_set(TC_LANG_JA); }
};

// The index of the first key whose label is `label` (and of `kind`, when
// given).
uint64_t key_labelled(const tc_keyboard *kb, const char *label, int kind = -1)
{
    for (uint64_t i = 0; i < kb->count; i++)
        if (std::strcmp(kb->keys[i].label, label) == 0 && (kind < 0 || kb->keys[i].kind == kind))
            return i;
    ADD_FAILURE() << "no key labelled " << label;
    return 0;
}

uint64_t key_of_kind(const tc_keyboard *kb, int kind)
{
    for (uint64_t i = 0; i < kb->count; i++)
        if (kb->keys[i].kind == kind)
            return i;
    ADD_FAILURE() << "no key of kind " << kind;
    return 0;
}

QImage render(TCKeyboardView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white); // white is what the view did not paint
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pixel under a point given in the view's bottom-left coordinates.
QColor pixel(const QImage &image, double x, double y)
{
    return image.pixelColor(int(x), int(image.height() - y));
}

// A point inside a key, left of its labels and clear of its outline.
QPointF fill_point(const TCKeyboardView &view, uint64_t key)
{
    const QRectF r = view.keyRect(key);
    return QPointF(r.x() + 5, r.y() + r.height() / 2);
}

::testing::AssertionResult near_color(const QColor &actual, const QColor &expected)
{
    const int tolerance = 2;
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour (" << actual.red() << ", " << actual.green() << ", " << actual.blue()
           << "), expected (" << expected.red() << ", " << expected.green() << ", "
           << expected.blue() << ")";
}

QColor fill_of(const QImage &image, const TCKeyboardView &view, uint64_t key)
{
    return pixel(image, fill_point(view, key).x(), fill_point(view, key).y());
}

// The darkest grey level in a rectangle given in bottom-left coordinates.
int darkest(const QImage &image, const QRectF &r)
{
    int best = 255;
    for (int y = int(image.height() - r.y() - r.height()); y < int(image.height() - r.y()); y++)
        for (int x = int(r.x()); x < int(r.x() + r.width()); x++)
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
                best = std::min(best, qGray(image.pixel(x, y)));
    return best;
}

const QColor kFinger0 = TCRGB(0.93, 0.58, 0.38); // left pinky
const QColor kFinger1 = TCRGB(0.13, 0.66, 0.70); // left ring
const QColor kFinger4 = TCRGB(0.82, 0.82, 0.82); // thumb
const QColor kFinger5 = TCRGB(1.00, 0.39, 0.00); // right index
const QColor kFinger8 = TCRGB(0.30, 0.63, 0.97); // right pinky

} // namespace

TEST(KeyboardViewGeometry, PracticeAndWeakSpotWindowSizes)
{
    struct Case {
        int w, h;
        double s, ox, captionY, legendX;
    } cases[] = {
        {760, 206, 35.6, 113, 7, 347},
        {580, 232, 578.0 / 15, 1, 231 - 5 * 578.0 / 15 - 20, 279},
        {2000, 206, 35.6, 733, 7, 967}, // wide and flat: the height limits
        {300, 600, 298.0 / 15, 1, 599 - 5 * 298.0 / 15 - 20, -1}, // tall and narrow
    };
    for (unsigned layout : {0u, 1u})
        for (const Case &c : cases) {
            TCKeyboardView view;
            view.setKeyboard(tc_keyboard_get(layout));
            view.resize(c.w, c.h);
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " layout " << layout);
            EXPECT_NEAR(view.scale(), c.s, 1e-4);
            EXPECT_NEAR(view.originX(), c.ox, 1e-4);
            EXPECT_NEAR(view.captionOrigin().x(), c.ox + 2, 1e-4);
            EXPECT_NEAR(view.captionOrigin().y(), c.captionY, 1e-4);
            EXPECT_NEAR(view.legendOrigin().x(), c.legendX, 1e-4);
            EXPECT_NEAR(view.keyRect(0).height(), c.s - 4, 1e-4);
        }
    EXPECT_NEAR(578.0 / 15, 38.53, 0.01);
    EXPECT_NEAR(231 - 5 * 578.0 / 15 - 20, 18.33, 0.01);
}

TEST(KeyboardViewGeometry, DrawnWhereTheGeometrySays)
{
    TCKeyboardView view;
    view.resize(760, 206);
    const QImage image = render(view);
    // The JIS blank key before "1" starts at 113 + 2 and the row's top at
    // 205 - 2; the space bar's bottom is at 205 - 5 * 35.6 + 2 = 29.
    const QColor blank = TCBlendWhite(kFinger0, 0.75);
    EXPECT_TRUE(near_color(pixel(image, 117, 190), blank));
    EXPECT_TRUE(near_color(pixel(image, 112, 190), Qt::white));
    EXPECT_TRUE(near_color(pixel(image, 130, 205.5), Qt::white));
    const uint64_t space = key_of_kind(view.keyboard(), TC_KEY_SPACE);
    const QRectF sr = view.keyRect(space);
    EXPECT_NEAR(sr.y(), 29, 1e-4);
    EXPECT_NEAR(sr.x(), 113 + 4.5 * 35.6 + 2, 1e-4);
    EXPECT_TRUE(near_color(pixel(image, sr.center().x(), 32), TCBlendWhite(kFinger4, 0.75)));
    EXPECT_TRUE(near_color(pixel(image, sr.center().x(), 27.5), Qt::white));
    // The 4-point gap between two neighbouring keys is not painted.
    const QRectF a = view.keyRect(key_labelled(view.keyboard(), "A"));
    EXPECT_TRUE(near_color(pixel(image, a.right() + 2, a.center().y()), Qt::white));
}

TEST(KeyboardViewColours, IdleKeysBlendTowardsWhite)
{
    TCKeyboardView view;
    view.resize(760, 206);
    const tc_keyboard *kb = view.keyboard();
    const QImage image = render(view);
    EXPECT_TRUE(
        near_color(fill_of(image, view, key_labelled(kb, "A")), TCBlendWhite(kFinger0, 0.45)));
    EXPECT_TRUE(
        near_color(fill_of(image, view, key_labelled(kb, "J")), TCBlendWhite(kFinger5, 0.45)));
    EXPECT_TRUE(
        near_color(fill_of(image, view, key_labelled(kb, "Tab")), TCBlendWhite(kFinger0, 0.75)));
    EXPECT_TRUE(near_color(fill_of(image, view, key_of_kind(kb, TC_KEY_RIGHT_SHIFT)),
                           TCBlendWhite(kFinger8, 0.75)));

    // Home marks on F and J, in the label colour, at the bottom centre.
    const auto mark = [&](const char *label) {
        const QRectF r = view.keyRect(key_labelled(kb, label));
        const double w = 0.24 * view.scale();
        return darkest(image, QRectF(r.center().x() - w / 2, r.y() + 0.10 * view.scale(), w, 1.5));
    };
    EXPECT_LT(mark("F"), 80);
    EXPECT_LT(mark("J"), 80);
    EXPECT_GT(mark("D"), 150);
}

TEST(KeyboardViewGuide, HighlightedKeysAndCaptions)
{
    English en;
    struct Case {
        unsigned layout;
        uint32_t cp;
        const char *keyLabel; // null: the space bar
        int shiftKind;        // -1: no Shift
        const char *caption;
        QColor targetColour;
    } cases[] = {
        {0, 'A', "A", TC_KEY_RIGHT_SHIFT, "Next key: Right Shift + A   (left pinky + right pinky)",
         kFinger0},
        {0, '_', "\\", TC_KEY_LEFT_SHIFT, "Next key: Left Shift + \\   (right pinky + left pinky)",
         kFinger8},
        {0, '!', "1", TC_KEY_RIGHT_SHIFT, "Next key: Right Shift + 1   (left pinky + right pinky)",
         kFinger0},
        {0, ' ', nullptr, -1, "Next key: Space   (thumb)", kFinger4},
        {0, 0xA5, "\xC2\xA5", -1, "Next key: \xC2\xA5   (right pinky)", kFinger8},
        {1, 'A', "A", TC_KEY_RIGHT_SHIFT, "Next key: Right Shift + A   (left pinky + right pinky)",
         kFinger0},
        {1, '_', "-", TC_KEY_LEFT_SHIFT, "Next key: Left Shift + -   (right pinky + left pinky)",
         kFinger8},
        {1, '!', "1", TC_KEY_RIGHT_SHIFT, "Next key: Right Shift + 1   (left pinky + right pinky)",
         kFinger0},
        {1, ' ', nullptr, -1, "Next key: Space   (thumb)", kFinger4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " char " << c.cp);
        TCKeyboardView view;
        view.resize(760, 206);
        view.setKeyboard(tc_keyboard_get(c.layout));
        const tc_keyboard *kb = view.keyboard();
        view.showGuideForChar(c.cp);

        const uint64_t want =
            c.keyLabel ? key_labelled(kb, c.keyLabel, TC_KEY_CHAR) : key_of_kind(kb, TC_KEY_SPACE);
        EXPECT_EQ(view.targetKey(), want);
        EXPECT_EQ(view.caption(), QString::fromUtf8(c.caption));
        const uint64_t wantShift = c.shiftKind < 0 ? NoKey : key_of_kind(kb, c.shiftKind);
        EXPECT_EQ(view.shiftKey(), wantShift);

        const QImage image = render(view);
        EXPECT_TRUE(near_color(fill_of(image, view, want), c.targetColour));
        if (c.shiftKind >= 0) {
            EXPECT_TRUE(near_color(fill_of(image, view, view.shiftKey()),
                                   c.shiftKind == TC_KEY_LEFT_SHIFT ? kFinger0 : kFinger8));
        }
        // Plain keys fade further while a key is targeted.
        EXPECT_TRUE(
            near_color(fill_of(image, view, key_labelled(kb, "S")), TCBlendWhite(kFinger1, 0.70)));
        EXPECT_TRUE(near_color(fill_of(image, view, key_labelled(kb, "Tab")),
                               TCBlendWhite(kFinger0, 0.85)));
        // The highlighted outline is dark and 2.5 wide; the plain one is light.
        const auto edge = [&](uint64_t key) {
            const QRectF r = view.keyRect(key);
            return darkest(image, QRectF(r.x() + 6, r.bottom() - 1.25, 4, 2.5));
        };
        EXPECT_LT(edge(want), 45);
        EXPECT_GT(edge(key_labelled(kb, "Tab")), 120);
    }
}

TEST(KeyboardViewGuide, PlainLabelsFadeWhileAKeyIsTargeted)
{
    TCKeyboardView view;
    view.resize(760, 206);
    const QRectF q = view.keyRect(key_labelled(view.keyboard(), "Q"));
    EXPECT_LT(darkest(render(view), q.adjusted(3, 3, -3, -3)), 80); // grey 0.15
    view.showGuideForChar('a');
    const int faded = darkest(render(view), q.adjusted(3, 3, -3, -3)); // grey 0.45
    EXPECT_GT(faded, 95);
    EXPECT_LT(faded, 140);
}

TEST(KeyboardViewGuide, NothingToShowClearsTheHighlight)
{
    English en;
    TCKeyboardView view;
    view.resize(760, 206);
    for (uint32_t cp : {0x3042u, uint32_t('\t'), uint32_t('\n'), 0u}) {
        view.showGuideForChar('A');
        ASSERT_NE(view.targetKey(), NoKey);
        view.showGuideForChar(cp);
        EXPECT_EQ(view.targetKey(), NoKey) << cp;
        EXPECT_EQ(view.shiftKey(), NoKey) << cp;
        EXPECT_EQ(view.caption(), QString()) << cp;
    }
    // Back to the idle colours, and no caption is drawn.
    const QImage image = render(view);
    EXPECT_TRUE(near_color(fill_of(image, view, key_labelled(view.keyboard(), "A")),
                           TCBlendWhite(kFinger0, 0.45)));
    EXPECT_EQ(darkest(image, QRectF(0, 0, 760, 26)), 255);
}

TEST(KeyboardViewGuide, CaptionIsDrawnOnItsLine)
{
    English en;
    TCKeyboardView view;
    view.resize(760, 206);
    view.showGuideForChar('A');
    const QImage image = render(view);
    const double line = TCTextSize(view.caption(), TCSystemFont(13)).height();
    // Ink only in the caption's line box, which starts at (115, 7).
    EXPECT_LT(darkest(image, QRectF(115, 7, 300, line)), 80);
    EXPECT_EQ(darkest(image, QRectF(0, 0, 760, 6)), 255);
    EXPECT_EQ(darkest(image, QRectF(0, 0, 114, 26)), 255);
}

TEST(KeyboardViewGuide, LongCaptionIsSetSmallerNotCut)
{
    English en;
    TCKeyboardView view;
    view.resize(760, 206);
    view.setCaption(
        QString::fromUtf8(tc_str(TC_MSG_CAPTION_FINGERS))); // the idle caption, the longest
    const QImage image = render(view);
    const double line = TCTextSize(view.caption(), TCSystemFont(13)).height();
    EXPECT_LT(darkest(image, QRectF(115, 7, 300, line)), 80);
    // Nothing reaches the last two columns: the text ends inside the view.
    EXPECT_EQ(darkest(image, QRectF(758, 0, 2, 40)), 255);
}

TEST(KeyboardViewHeat, LevelsTextsAndLegend)
{
    English en;
    TCKeyboardView view;
    view.resize(580, 232);
    const tc_keyboard *kb = view.keyboard();
    const uint64_t a = key_labelled(kb, "A"), s = key_labelled(kb, "S"), d = key_labelled(kb, "D"),
                   f = key_labelled(kb, "F"), g = key_labelled(kb, "G"),
                   space = key_of_kind(kb, TC_KEY_SPACE);
    const uint64_t shift = key_of_kind(kb, TC_KEY_LEFT_SHIFT), tab = key_labelled(kb, "Tab");

    // Without levels: character keys and the space bar 0.9, the others 0.8.
    view.showLevels(nullptr, {}, false);
    EXPECT_TRUE(view.isHeatMode());
    EXPECT_EQ(view.levels(), nullptr);
    QImage image = render(view);
    for (uint64_t k : {a, space})
        EXPECT_TRUE(near_color(fill_of(image, view, k), TCGrey(0.9))) << k;
    for (uint64_t k : {shift, tab})
        EXPECT_TRUE(near_color(fill_of(image, view, k), TCGrey(0.8))) << k;
    EXPECT_TRUE(near_color(pixel(image, view.legendOrigin().x() + 6, view.legendOrigin().y() + 8),
                           Qt::white)); // no legend

    // Levels 1, 2, 3, 0 and an unknown 7; texts shorter than the key count,
    // with null entries: only "S" has one.
    std::vector<uint8_t> levels(kb->count, 0);
    levels[a] = 1, levels[s] = 2, levels[d] = 3, levels[g] = 7, levels[space] = 3;
    QStringList texts;
    for (uint64_t i = 0; i < s; i++)
        texts << QString();
    texts << QStringLiteral("12");
    view.showLevels(levels.data(), texts, true);
    levels[a] = 3; // the view keeps its own copy
    image = render(view);
    const QColor strong = TCLevelColoursOf(1).fill, practice = TCLevelColoursOf(2).fill,
                 weak = TCLevelColoursOf(3).fill;
    EXPECT_TRUE(near_color(fill_of(image, view, a), strong));
    EXPECT_TRUE(near_color(fill_of(image, view, s), practice));
    EXPECT_TRUE(near_color(fill_of(image, view, d), weak));
    EXPECT_TRUE(near_color(fill_of(image, view, f), TCGrey(0.9)));
    EXPECT_TRUE(near_color(fill_of(image, view, g), TCGrey(0.9)));
    EXPECT_TRUE(near_color(fill_of(image, view, space), weak));
    EXPECT_TRUE(near_color(fill_of(image, view, shift), TCGrey(0.8)));

    // How much darker than the key's fill the corner gets (the text is white
    // level 0.2).
    const auto corner_ink = [&](uint64_t k) {
        const QRectF r = view.keyRect(k);
        const int fill = qGray(fill_of(image, view, k).rgb());
        return fill - darkest(image, QRectF(r.right() - 12, r.y() + 1.5, 10, 0.2 * view.scale()));
    };
    EXPECT_GT(corner_ink(s), 80);
    EXPECT_LT(corner_ink(a), 20); // a null entry
    EXPECT_LT(corner_ink(d), 20); // beyond the list

    // The legend starts at x = 279 on the caption's line, or further left
    // when its English labels would run past the view's edge: blue, then
    // yellow after "Strong", each swatch framed in grey.
    const QPointF p = view.legendOrigin();
    EXPECT_LE(p.x(), 279 + 1e-4);
    EXPECT_EQ(darkest(image, QRectF(578, p.y() - 2, 2, 18)), 255);
    EXPECT_TRUE(near_color(pixel(image, p.x() + 2, p.y() + 3), strong));
    EXPECT_TRUE(near_color(pixel(image, p.x() + 0.5, p.y() + 8), TCGrey(0.5)));
    const double second =
        p.x() + TCTextSize(QStringLiteral("Strong"), TCSystemFont(11)).width() + 32;
    EXPECT_TRUE(near_color(pixel(image, second + 2, p.y() + 3), practice));

    // Guide mode again: levels are kept but not drawn.
    view.showGuideForChar(0);
    EXPECT_FALSE(view.isHeatMode());
    ASSERT_NE(view.levels(), nullptr);
    EXPECT_EQ(view.levels()[a], 1);
    image = render(view);
    EXPECT_TRUE(near_color(fill_of(image, view, a), TCBlendWhite(kFinger0, 0.45)));
}

// Corner texts as both windows write them ("×12" errors, "-7%" and "100%"
// rates) on every key of both layouts (the JIS one with and without kana
// legends), at the practice and the weak-spot window's sizes: their glyphs
// and the level's mark keep a space of 0.08 * s from every label's, from
// the home mark and from each other, and stay on the key.
TEST(KeyboardViewHeat, CornerTextsAndMarksNeverTouchALabel)
{
    struct Size {
        const char *name;
        int w, h;
    } sizes[] = {{"practice window", 760, 206}, {"weak-spot window", 580, 232}};
    for (const Size &size : sizes) {
        for (unsigned layout : {0u, 1u, 2u}) {
            for (const char *text : {"\u00d71", "\u00d712", "-7%", ".0%", "100%"}) {
                const bool kana = layout == 2;
                SCOPED_TRACE(std::string(size.name) + (layout == 1 ? " US " : " JIS ") +
                             (kana ? "kana " : "") + text);
                TCKeyboardView view;
                view.resize(size.w, size.h);
                view.setKeyboard(tc_keyboard_get(kana ? 0u : layout));
                view.setKanaLegends(kana);
                const tc_keyboard *kb = view.keyboard();
                view.showLevels(nullptr, QStringList(qsizetype(kb->count), QString::fromUtf8(text)),
                                true);
                for (uint64_t i = 0; i < kb->count; i++) {
                    const TCKeyboardView::KeyFace face = view.keyFace(i);
                    ASSERT_TRUE(face.corner.has_value()) << kb->keys[i].label;
                    const QRectF key = view.keyRect(i);
                    const QRectF ink =
                        TCTextInkRect(face.corner->text, face.corner->font, face.corner->at);
                    EXPECT_TRUE(key.contains(ink)) << kb->keys[i].label;
                    const double gap = 0.08 * view.scale() - 1e-6;
                    const QRectF corner = ink.adjusted(-gap, -gap, gap, gap);
                    const int kind = kb->keys[i].kind;
                    const bool levelled = kind != TC_KEY_OTHER && kind != TC_KEY_LEFT_SHIFT &&
                                          kind != TC_KEY_RIGHT_SHIFT;
                    ASSERT_EQ(face.mark.has_value(), levelled) << kb->keys[i].label;
                    const QRectF mark =
                        face.mark ? face.mark->adjusted(-gap, -gap, gap, gap) : QRectF();
                    if (face.mark) {
                        EXPECT_TRUE(key.contains(*face.mark)) << kb->keys[i].label;
                        EXPECT_FALSE(mark.intersects(ink)) << kb->keys[i].label;
                    }
                    EXPECT_EQ(face.homeMark.has_value(), kb->keys[i].home != 0);
                    if (face.homeMark) {
                        EXPECT_FALSE(corner.intersects(*face.homeMark)) << kb->keys[i].label;
                        EXPECT_FALSE(mark.intersects(*face.homeMark)) << kb->keys[i].label;
                    }
                    for (const TCKeyboardView::KeyText &l : face.labels) {
                        const QRectF label = TCTextInkRect(l.text, l.font, l.at);
                        EXPECT_FALSE(corner.intersects(label))
                            << "key " << kb->keys[i].label << ": " << testing::PrintToString(corner)
                            << " meets " << testing::PrintToString(label);
                        EXPECT_FALSE(mark.intersects(label))
                            << "key " << kb->keys[i].label << ": mark meets "
                            << l.text.toStdString();
                        EXPECT_TRUE(key.contains(label)) << kb->keys[i].label;
                    }
                }
            }
        }
    }
}

// Where a corner text leaves the labels room, everything stays where the
// key's geometry puts it: labels centred, the text in its corner at 0.26 * s.
TEST(KeyboardViewHeat, ACornerTextWithRoomKeepsItsPlace)
{
    TCKeyboardView view;
    view.resize(580, 232);
    const tc_keyboard *kb = view.keyboard();
    const uint64_t tab = key_labelled(kb, "Tab");
    QStringList texts(qsizetype(kb->count));
    texts[qsizetype(tab)] = QStringLiteral("x1");
    view.showLevels(nullptr, texts, false);
    const TCKeyboardView::KeyFace face = view.keyFace(tab);
    const QRectF r = view.keyRect(tab);
    const double s = view.scale();
    ASSERT_TRUE(face.corner.has_value());
    const QFont font = TCSystemFont(0.26 * s);
    EXPECT_EQ(face.corner->font, font);
    EXPECT_NEAR(face.corner->at.x(), r.right() - 2 - TCTextSize("x1", font).width(), 1e-6);
    EXPECT_NEAR(face.corner->at.y(), r.y() + 1, 1e-6);
    ASSERT_EQ(face.labels.size(), 1);
    const QSizeF label = TCTextSize("Tab", face.labels[0].font);
    EXPECT_NEAR(face.labels[0].at.x(), r.x() + (r.width() - label.width()) / 2, 1e-6);
    EXPECT_FALSE(view.keyFace(key_labelled(kb, "Q")).corner.has_value());
}

TEST(KeyboardViewRedraw, OnlyWhenSomethingChanged)
{
    English en;
    TCKeyboardView view;
    view.resize(760, 206);
    EXPECT_EQ(view.redrawRequests(), 0);

    view.showGuideForChar('A');
    const int afterFirst = view.redrawRequests();
    EXPECT_GT(afterFirst, 0);
    view.showGuideForChar('A'); // the same key, an equal caption
    EXPECT_EQ(view.redrawRequests(), afterFirst);
    view.setCaption(QStringLiteral("Next key: Right Shift + A   (left pinky + right pinky)"));
    EXPECT_EQ(view.redrawRequests(), afterFirst);

    // 'a' has the same key without Shift: the Shift key and caption change.
    view.showGuideForChar('a');
    EXPECT_GT(view.redrawRequests(), afterFirst);

    int n = view.redrawRequests();
    view.setKeyboard(nullptr);
    view.setKeyboard(tc_keyboard_get(0)); // the layout shown
    EXPECT_EQ(view.redrawRequests(), n);

    // An unchanged guide call after heat mode redraws: the mode changes.
    view.showLevels(nullptr, {}, true);
    n = view.redrawRequests();
    view.showGuideForChar('a');
    EXPECT_EQ(view.redrawRequests(), n + 1);
    EXPECT_FALSE(view.isHeatMode());
}

TEST(KeyboardViewLayout, SwitchingLayoutDropsHeatDataButKeepsTheCaption)
{
    TCKeyboardView view;
    view.resize(760, 206);
    EXPECT_EQ(view.keyboard(), tc_keyboard_get(0));
    std::vector<uint8_t> levels(view.keyboard()->count, 3);
    view.showLevels(levels.data(), {QStringLiteral("1")}, true);
    view.setCaption(QStringLiteral("caption"));
    const int n = view.redrawRequests();

    view.setKeyboard(tc_keyboard_get(1));
    EXPECT_EQ(view.keyboard(), tc_keyboard_get(1));
    EXPECT_EQ(view.redrawRequests(), n + 1);
    EXPECT_FALSE(view.isHeatMode());
    EXPECT_EQ(view.levels(), nullptr);
    EXPECT_EQ(view.targetKey(), NoKey);
    EXPECT_EQ(view.caption(), QStringLiteral("caption"));

    // Guide on the new layout: US has the backslash key at the end of row 1.
    view.showGuideForChar('\\');
    EXPECT_EQ(view.targetKey(), key_labelled(view.keyboard(), "\\", TC_KEY_CHAR));
    EXPECT_EQ(view.keyboard()->keys[view.targetKey()].x, 13.5f);
}

namespace
{

// The regions of the paint events a widget receives.
struct PaintRecorder : QObject {
    QList<QRegion> regions;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(e)->region());
        return false;
    }
};

// A view shown in its own exposed window, painted.
struct ShownView {
    TCKeyboardView view;
    PaintRecorder paints;
    explicit ShownView(int w = 760, int h = 206)
    {
        view.resize(w, h);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
        view.installEventFilter(&paints);
    }
    // The pending updates painted, as the event loop paints them.
    QRegion paintPending()
    {
        paints.regions.clear();
        QApplication::processEvents();
        QRegion all;
        for (const QRegion &r : paints.regions)
            all += r;
        return all;
    }
    // What the window shows now.
    QImage onScreen() const
    {
        return view.screen()
            ->grabWindow(view.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace

// One key after another paints the old and the new next key, the Shift key
// that comes or goes and the caption line, and no other key.
TEST(KeyboardViewRedraw, AKeystrokePaintsOnlyTheKeysThatChanged)
{
    English en;
    ShownView shown;
    TCKeyboardView &view = shown.view;
    const tc_keyboard *kb = view.keyboard();
    const uint64_t a = key_labelled(kb, "A"), s = key_labelled(kb, "S"),
                   rightShift = key_of_kind(kb, TC_KEY_RIGHT_SHIFT);
    view.showGuideForChar('a');
    shown.paintPending(); // from idle: every key fades

    struct Step {
        uint32_t cp;
        std::vector<uint64_t> changed; // the keys whose look changes
    } steps[] = {
        {'s', {a, s}},
        {'S', {rightShift}}, // the same key, now with Shift
        {'a', {a, s, rightShift}},
        {'a', {}}, // nothing changes
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << "char " << char(step.cp));
        const QString captionBefore = view.caption();
        view.showGuideForChar(step.cp);
        const QRegion painted = shown.paintPending();
        for (uint64_t i = 0; i < kb->count; i++) {
            const bool changed =
                std::find(step.changed.begin(), step.changed.end(), i) != step.changed.end();
            // A key is painted when it changed; its cell may be touched at
            // the edge shared with a neighbour, but no more.
            const QRect inner = view.keyCell(i).adjusted(2, 2, -2, -2);
            EXPECT_EQ(painted.intersects(inner), changed) << kb->keys[i].label;
        }
        const QRect caption =
            TCFlipRect(QRectF(view.captionOrigin(), QSizeF(200, 10)), view.height()).toRect();
        EXPECT_EQ(painted.intersects(caption), captionBefore != view.caption());
    }
}

// After a run of partial repaints (guide keys, heat levels changing under the
// same corner texts, back to guide mode) the window shows exactly what a full
// paint of the same state gives.
TEST(KeyboardViewRedraw, PartialRepaintsLeaveWhatAFullPaintDraws)
{
    English en;
    ShownView shown(580, 232);
    TCKeyboardView &view = shown.view;
    const tc_keyboard *kb = view.keyboard();
    const auto same_as_full_paint = [&] {
        QImage full(view.size(), QImage::Format_RGB32);
        full.fill(view.palette().color(QPalette::Window));
        view.render(&full, QPoint(), QRegion(), QWidget::DrawChildren);
        return shown.onScreen() == full;
    };
    for (uint32_t cp : {'a', 's', 'S', ' ', '_', 'q'}) {
        view.showGuideForChar(cp);
        shown.paintPending();
        EXPECT_TRUE(same_as_full_paint()) << "guide " << char(cp);
    }
    std::vector<uint8_t> levels(kb->count, 1);
    const QStringList texts(qsizetype(kb->count), QStringLiteral("x2"));
    for (uint8_t level : {1, 2, 3}) {
        levels[key_labelled(kb, "F")] = level;
        levels[key_labelled(kb, "J")] = uint8_t(3 - level);
        view.showLevels(levels.data(), texts, level != 2);
        shown.paintPending();
        EXPECT_TRUE(same_as_full_paint()) << "level " << int(level);
    }
    view.showGuideForChar('j');
    shown.paintPending();
    EXPECT_TRUE(same_as_full_paint()) << "guide after heat";
}
