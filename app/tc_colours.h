// TCColours: the colours that carry meaning (heat and speed levels, the
// result keyboard's right and wrong keys, wrong typed characters), in the
// normal and the high-contrast scheme.
//
// Meaning never rests on colour alone: every level also has a mark
// (TCLevelMark) that the keyboard view draws on the key and in the legend,
// and wrong characters are underlined. The colours are chosen so that the
// levels stay apart under protanopia, deuteranopia and tritanopia as well
// (light blue, yellow and dark vermilion differ in lightness and in the
// blue-yellow axis that those visions keep); the tests simulate them.
//
// The high-contrast scheme (a setting of the practice window) also gives
// the application a black-on-white palette; the normal one gives back the
// palette the desktop set. Main thread only.
#ifndef TC_COLOURS_H
#define TC_COLOURS_H

#include <QColor>
#include <QPalette>

enum class TCColourScheme { Normal, HighContrast };

// The scheme in use (Normal at start).
TCColourScheme TCCurrentColourScheme();
// Switches the scheme: the application palette changes with it, so every
// widget gets a palette change and repaints. The same scheme does nothing.
void TCSetColourScheme(TCColourScheme scheme);

// The black-on-white palette of the high-contrast scheme.
QPalette TCHighContrastPalette();

// The mark drawn on a key of each level: 1 (strong, right, fast) a tick,
// 2 (needs practice, medium) a triangle, 3 (weak, wrong, slow) a cross;
// 0 (no data) none.
enum class TCLevelMark { None, Tick, Triangle, Cross };
TCLevelMark TCLevelMarkOf(unsigned level);

// A level's key fill and the colour of what is written on it (labels,
// marks, the corner count), which reads at 4.5:1 or more on the fill.
struct TCLevelColours {
    QColor fill;
    QColor label;
};
TCLevelColours TCLevelColoursOf(unsigned level, TCColourScheme scheme);
inline TCLevelColours TCLevelColoursOf(unsigned level)
{
    return TCLevelColoursOf(level, TCCurrentColourScheme());
}

// Wrong typed characters: a red that reads at 4.5:1 or more on `background`
// (dark on a light one, light on a dark one); they are underlined too.
QColor TCWrongTextColour(const QColor &background);

#endif
