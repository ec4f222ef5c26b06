// TCColours: see tc_colours.h.
//
// Invariant: while the scheme is HighContrast the application palette is
// TCHighContrastPalette() and `desktopPalette` holds the one it replaced.
#include "tc_colours.h"

#include "tc_toolkit.h"

#include <QApplication>

#include <optional>

// Holds the colour scheme in use and supplies the palettes and colours that go with it.
// TCSetColourScheme() is the one place that changes this state, swapping the application palette
// and putting the earlier one back. The level and wrong-text functions work from their arguments
// alone, so they can answer for a scheme that is not in use.
static TCColourScheme current = TCColourScheme::Normal;
static std::optional<QPalette> desktopPalette;

TCColourScheme TCCurrentColourScheme()
{
    return current;
}

QPalette TCHighContrastPalette()
{
    const QColor black = TCGrey(0.0), white = TCGrey(1.0);
    QPalette p(black, white); // button text, window
    // Both groups get the same colours, so a window keeps its contrast when it loses the focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, white);
        p.setColor(group, QPalette::WindowText, black);
        p.setColor(group, QPalette::Base, white);
        p.setColor(group, QPalette::AlternateBase, TCGrey(0.93));
        p.setColor(group, QPalette::Text, black);
        p.setColor(group, QPalette::Button, TCGrey(0.93));
        p.setColor(group, QPalette::ButtonText, black);
        p.setColor(group, QPalette::Highlight, TCRGB(0.0, 0.0, 0.55));
        p.setColor(group, QPalette::HighlightedText, white);
        p.setColor(group, QPalette::Mid, TCGrey(0.3));
        p.setColor(group, QPalette::Dark, TCGrey(0.2));
        p.setColor(group, QPalette::Shadow, black);
        p.setColor(group, QPalette::PlaceholderText, TCGrey(0.3));
        p.setColor(group, QPalette::ToolTipBase, white);
        p.setColor(group, QPalette::ToolTipText, black);
        p.setColor(group, QPalette::Link, TCRGB(0.0, 0.0, 0.65));
    }
    // Disabled controls stay readable (7:1 on white), told apart by tone.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, TCGrey(0.35));
    p.setColor(QPalette::Disabled, QPalette::Window, white);
    p.setColor(QPalette::Disabled, QPalette::Base, white);
    p.setColor(QPalette::Disabled, QPalette::Button, TCGrey(0.93));
    return p;
}

void TCSetColourScheme(TCColourScheme scheme)
{
    // Without this return, choosing high contrast twice would save the black-on-white palette as
    // the desktop's, and the real one would be lost.
    if (scheme == current)
        return;
    // Set before the palette, so that widgets answering the palette change already read the new
    // scheme.
    current = scheme;
    if (scheme == TCColourScheme::HighContrast) {
        desktopPalette = QApplication::palette();
        QApplication::setPalette(TCHighContrastPalette());
    } else {
        // Reached only when leaving high contrast, so a saved palette is there; the default one is
        // just a fallback.
        QApplication::setPalette(desktopPalette.value_or(QPalette()));
        desktopPalette.reset();
    }
}

TCLevelMark TCLevelMarkOf(unsigned level)
{
    switch (level) {
    case 1:
        return TCLevelMark::Tick;
    case 2:
        return TCLevelMark::Triangle;
    case 3:
        return TCLevelMark::Cross;
    // Level 0 and anything above 3 count as no data, as in TCLevelColoursOf().
    default:
        return TCLevelMark::None;
    }
}

// Light blue, yellow, dark vermilion: apart in lightness and along the
// blue-yellow axis, which protanopia and deuteranopia keep; the dark
// vermilion also stays apart from the yellow under tritanopia.
TCLevelColours TCLevelColoursOf(unsigned level, TCColourScheme scheme)
{
    const bool high = scheme == TCColourScheme::HighContrast;
    const QColor dark = high ? TCGrey(0.0) : TCGrey(0.15), light = TCGrey(1.0);
    switch (level) {
    case 1:
        return {high ? TCRGB(0.65, 0.83, 1.0) : TCRGB(0.60, 0.80, 1.0), dark};
    case 2:
        return {high ? TCRGB(1.0, 0.85, 0.0) : TCRGB(0.98, 0.84, 0.30), dark};
    case 3:
        // The one dark fill, hence the one white label; the other levels are light and take the
        // dark label.
        return {high ? TCRGB(0.55, 0.0, 0.0) : TCRGB(0.75, 0.25, 0.10), light};
    default:
        return {high ? TCGrey(1.0) : TCGrey(0.9), dark};
    }
}

QColor TCWrongTextColour(const QColor &background)
{
    const QColor onLight = TCRGB(0.75, 0.0, 0.0), onDark = TCRGB(1.0, 0.55, 0.55);
    // The dark red is tried first. By the usual WCAG formula it has about 6.5:1 on white and is
    // kept, but only about 3.2:1 on black, where the light red gives about 9:1.
    return TCContrastRatio(onLight, background) >= TC_SECONDARY_CONTRAST ? onLight : onDark;
}
