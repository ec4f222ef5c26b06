// Tests of the colours that carry meaning, read from what the keyboard view
// actually draws: the heat levels (also the result keyboard's right and
// wrong keys and the speed levels) stay apart under simulated colour-vision
// deficiencies and carry a mark each; what is written on a key reads on its
// fill; the high-contrast scheme and its stored setting; wrong characters'
// colour.
//
// Colour-vision deficiencies are simulated with the matrices of Machado,
// Oliveira and Fernandes (2009, severity 1.0) applied to linear sRGB; the
// distance between colours is CIE 1976 delta E in L*a*b* (D65).
#include "practice_fixture.h"
#include "tc_colours.h"
#include "tc_keyboard_view.h"
#include "tc_toolkit.h"

#include <QImage>

#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace
{

using Matrix = std::array<std::array<double, 3>, 3>;

struct Vision {
    const char *name;
    Matrix m;
};

const Vision kVisions[] = {
    {"normal vision", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868},
       {0.114503, 0.786281, 0.099216},
       {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968},
       {0.280085, 0.672501, 0.047413},
       {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779},
       {-0.078411, 0.930809, 0.147602},
       {0.004733, 0.691367, 0.303900}}}},
};

double linear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double encoded(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// `c` as seen with `vision`.
QColor seen(const QColor &c, const Vision &vision)
{
    const double in[3] = {linear(c.redF()), linear(c.greenF()), linear(c.blueF())};
    double out[3];
    for (int i = 0; i < 3; i++)
        out[i] = vision.m[i][0] * in[0] + vision.m[i][1] * in[1] + vision.m[i][2] * in[2];
    return TCRGB(encoded(out[0]), encoded(out[1]), encoded(out[2]));
}

std::array<double, 3> lab(const QColor &c)
{
    const double r = linear(c.redF()), g = linear(c.greenF()), b = linear(c.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double deltaE(const QColor &a, const QColor &b)
{
    const auto p = lab(a), q = lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// Restores the normal scheme however a test ends.
struct SchemeGuard {
    ~SchemeGuard() { TCSetColourScheme(TCColourScheme::Normal); }
};

// A keyboard in heat mode with four letter keys at levels 0 to 3.
struct HeatKeys {
    TCKeyboardView view;
    uint64_t key[4] = {};

    HeatKeys()
    {
        view.resize(580, 232);
        const tc_keyboard *kb = view.keyboard();
        std::vector<uint8_t> levels(kb->count, 0);
        const char letters[4] = {'a', 's', 'd', 'f'};
        for (unsigned level = 0; level < 4; level++) {
            int shift = 0;
            EXPECT_TRUE(tc_keyboard_lookup(kb, uint32_t(letters[level]), &key[level], &shift));
            levels[key[level]] = uint8_t(level);
        }
        view.showLevels(levels.data(), {}, true);
    }
};

} // namespace

// The simulation gives the figures measured on the earlier heat-map green
// and red, which looked alike to a deuteranope.
TEST(ColourVision, SimulationGivesTheMeasuredFiguresOfTheOldPalette)
{
    const QColor green = TCRGB(0.56, 0.82, 0.56), red = TCRGB(0.94, 0.47, 0.43);
    EXPECT_NEAR(deltaE(green, red), 80.4, 0.5);
    EXPECT_NEAR(deltaE(seen(green, kVisions[2]), seen(red, kVisions[2])), 12.4, 0.5);
    EXPECT_NEAR(TCContrastRatio(seen(green, kVisions[2]), seen(red, kVisions[2])), 1.33, 0.02);
    for (const Vision &v : kVisions) // white stays white
        EXPECT_LT(deltaE(seen(TCGrey(1.0), v), TCGrey(1.0)), 1.0) << v.name;
}

// Every two levels (no data, strong, needs practice, weak) as the view
// fills them stay at least 20 apart in every vision, in both schemes; the
// result keyboard's right (1) and wrong (3) keys differ in lightness too;
// labels, marks and counts read on every fill.
TEST(ColourVision, LevelsStayApartInEveryVision)
{
    SchemeGuard guard;
    const struct {
        TCColourScheme scheme;
        const char *name;
        double rightWrongContrast;
    } schemes[] = {{TCColourScheme::Normal, "normal scheme", 2.5},
                   {TCColourScheme::HighContrast, "high-contrast scheme", 5.0}};
    for (const auto &scheme : schemes) {
        TCSetColourScheme(scheme.scheme);
        HeatKeys heat;
        for (const Vision &v : kVisions) {
            SCOPED_TRACE(std::string(scheme.name) + ", " + v.name);
            QColor fill[4], label[4];
            for (int level = 0; level < 4; level++) {
                const TCKeyboardView::KeyLook look = heat.view.lookOf(heat.key[level]);
                fill[level] = seen(look.fill, v);
                label[level] = seen(look.label, v);
                EXPECT_GE(TCContrastRatio(fill[level], label[level]), 4.5) << "level " << level;
            }
            for (int a = 0; a < 4; a++)
                for (int b = a + 1; b < 4; b++)
                    EXPECT_GE(deltaE(fill[a], fill[b]), 20.0) << "levels " << a << " and " << b;
            EXPECT_GE(TCContrastRatio(fill[1], fill[3]), scheme.rightWrongContrast);
        }
    }
}

// The idle keyboard tells the fingers by colour: keys of neighbouring
// fingers (the two index fingers meet in the middle, the thumb's Space is
// below both) stay at least 20 apart in every vision, every two fingers in
// normal vision; the labels read on each finger's fill, idle and as the
// next key.
TEST(ColourVision, FingersStayApartInEveryVision)
{
    TCKeyboardView view;
    view.resize(580, 232);
    const tc_keyboard *kb = view.keyboard();
    constexpr unsigned kFingers = 9; // left pinky 0 .. thumb 4 .. right pinky 8
    uint64_t keyOf[kFingers];
    bool found[kFingers] = {};
    for (uint64_t i = 0; i < kb->count; i++) {
        // A key that types its character (the thumb's: Space).
        const unsigned f = kb->keys[i].finger;
        uint64_t typing = 0;
        int shift = 0;
        if (f < kFingers && !found[f] && kb->keys[i].normal != 0 &&
            tc_keyboard_lookup(kb, kb->keys[i].normal, &typing, &shift) && typing == i) {
            keyOf[f] = i;
            found[f] = true;
        }
    }
    for (unsigned f = 0; f < kFingers; f++)
        ASSERT_TRUE(found[f]) << "no key for finger " << f;
    QColor idle[kFingers];
    for (unsigned f = 0; f < kFingers; f++) {
        const TCKeyboardView::KeyLook look = view.lookOf(keyOf[f]);
        idle[f] = look.fill;
        EXPECT_GE(TCContrastRatio(look.fill, look.label), 4.5) << "finger " << f;
    }
    const std::pair<unsigned, unsigned> neighbours[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5},
                                                        {5, 6}, {6, 7}, {7, 8}, {3, 5}};
    for (const Vision &v : kVisions) {
        SCOPED_TRACE(v.name);
        for (const auto &[a, b] : neighbours)
            EXPECT_GE(deltaE(seen(idle[a], v), seen(idle[b], v)), 20.0)
                << "fingers " << a << " and " << b;
    }
    for (unsigned a = 0; a < kFingers; a++)
        for (unsigned b = a + 1; b < kFingers; b++)
            EXPECT_GE(deltaE(idle[a], idle[b]), 20.0) << "fingers " << a << " and " << b;
    // Each finger's key as the next key: its full colour under dark labels.
    for (unsigned f = 0; f < kFingers; f++) {
        view.showGuideForChar(kb->keys[keyOf[f]].normal);
        const TCKeyboardView::KeyLook look = view.lookOf(keyOf[f]);
        EXPECT_GE(TCContrastRatio(look.fill, look.label), 4.5) << "finger " << f << " as next";
    }
}

// Each level carries its own mark, drawn in the colour of the key's labels
// inside the face's mark box, and the legend's swatches carry them too.
TEST(ColourVision, EveryLevelIsMarkedAsWellAsColoured)
{
    HeatKeys heat;
    const TCLevelMark expected[4] = {TCLevelMark::None, TCLevelMark::Tick, TCLevelMark::Triangle,
                                     TCLevelMark::Cross};
    QImage image(heat.view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    heat.view.render(&image);
    // Which pixels of each mark's box are near the label colour: the marks
    // as shapes, whatever their colours.
    std::vector<bool> shape[4];
    for (int level = 0; level < 4; level++) {
        SCOPED_TRACE(level);
        const TCKeyboardView::KeyLook look = heat.view.lookOf(heat.key[level]);
        EXPECT_EQ(look.mark, expected[level]);
        const auto box = heat.view.keyFace(heat.key[level]).mark;
        ASSERT_TRUE(box.has_value());
        // The same number of pixels for every box.
        const QRectF f = TCFlipRect(*box, heat.view.height());
        const QRect r(qRound(f.x()), qRound(f.y()), int(f.width()), int(f.height()));
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); y++)
            for (int x = r.left(); x <= r.right(); x++) {
                const bool on = deltaE(image.pixelColor(x, y), look.label) < 25.0;
                shape[level].push_back(on);
                ink += on;
            }
        if (level == 0)
            EXPECT_EQ(ink, 0);
        else
            EXPECT_GE(ink, 6);
    }
    // The three marks differ in shape, not only in colour.
    for (int a = 1; a < 4; a++)
        for (int b = a + 1; b < 4; b++) {
            ASSERT_EQ(shape[a].size(), shape[b].size());
            int differ = 0;
            for (size_t i = 0; i < shape[a].size(); i++)
                differ += shape[a][i] != shape[b][i];
            EXPECT_GE(differ, 6) << "marks of levels " << a << " and " << b;
        }
}

// The setting switches the whole application to the black-on-white palette
// and the keyboard to its high-contrast fills; it is stored, so the next
// start has it; switching back gives the desktop's palette again.
TEST_F(PracticeTest, HighContrastIsASettingOfTheLearner)
{
    SchemeGuard guard;
    writeBuiltin("01_Alpha_x.txt", "abc\n");
    const QPalette desktop = QApplication::palette();
    make();
    ASSERT_EQ(TCCurrentColourScheme(), TCColourScheme::Normal);
    TCKeyboardView *view = ctrl->widgets().keyboardView;
    const tc_keyboard *kb = view->keyboard();
    std::vector<uint8_t> levels(kb->count, 3);
    view->showLevels(levels.data(), {}, false);
    const QColor normalFill = view->lookOf(0).fill;

    ctrl->toggleHighContrast();
    QApplication::processEvents(); // the palette reaches the widgets
    EXPECT_TRUE(ctrl->validateMenuItem(TCMenuCommand::ToggleHighContrast));
    EXPECT_EQ(TCCurrentColourScheme(), TCColourScheme::HighContrast);
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), TCGrey(0.0));
    EXPECT_EQ(view->palette().color(QPalette::Window), TCGrey(1.0));
    EXPECT_EQ(view->lookOf(0).fill, TCLevelColoursOf(3, TCColourScheme::HighContrast).fill);
    EXPECT_NE(view->lookOf(0).fill, normalFill);
    EXPECT_GE(TCContrastRatio(TCSecondaryTextColor(view), TCGrey(1.0)), 4.5);

    // The next start reads it back.
    ctrl.reset();
    TCSetColourScheme(TCColourScheme::Normal);
    make();
    EXPECT_EQ(TCCurrentColourScheme(), TCColourScheme::HighContrast);
    EXPECT_TRUE(ctrl->validateMenuItem(TCMenuCommand::ToggleHighContrast));

    ctrl->toggleHighContrast();
    EXPECT_EQ(TCCurrentColourScheme(), TCColourScheme::Normal);
    EXPECT_EQ(QApplication::palette(), desktop);
    ctrl.reset();
    make();
    EXPECT_EQ(TCCurrentColourScheme(), TCColourScheme::Normal);
}

// Wrong characters read at 4.5:1 on light and dark typing boxes.
TEST(ColourVision, WrongCharactersReadOnLightAndDarkBoxes)
{
    for (const QColor &base : {TCGrey(1.0), TCGrey(0.93), TCGrey(0.12), TCRGB(0.1, 0.12, 0.2)})
        EXPECT_GE(TCContrastRatio(TCWrongTextColour(base), base), 4.5) << base.name().toStdString();
}
