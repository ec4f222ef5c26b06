// Renders the application's windows and views offscreen into PNG files, so a
// person can look at them (scripts/screenshots.sh).
//
//   tappora_screenshots OUTDIR [NAME...]   renders all shots, or those named
//   tappora_screenshots --list             prints the shot names
//
// Each shot is one entry of shots() below: a name and a function that builds
// the widget in the state to show and returns it; the renderer grabs it into
// OUTDIR/NAME.png. Add a window by adding entries.
#include "shot_runner.h"
#include "tappora.h"
#include "tc_keyboard_view.h"
#include "tc_toolkit.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace
{

struct Shot {
    const char *name;
    int lang; // display language while building and rendering
    std::function<std::unique_ptr<QWidget>()> build;
};

// A keyboard view of the given size on a white panel, as a window shows it.
std::unique_ptr<TCKeyboardView> keyboard(int w, int h, unsigned layout)
{
    auto view = std::make_unique<TCKeyboardView>();
    view->resize(w, h);
    view->setKeyboard(tc_keyboard_get(layout));
    return view;
}

std::unique_ptr<QWidget> guide(unsigned layout, uint32_t cp)
{
    auto view = keyboard(760, 206, layout);
    view->showGuideForChar(cp);
    return view;
}

std::unique_ptr<QWidget> idle(unsigned layout)
{
    auto view = keyboard(760, 206, layout);
    view->showGuideForChar(0);
    view->setCaption(TCStr(TC_MSG_CAPTION_FINGERS));
    return view;
}

// Heat mode as the weak-spot window shows it: levels per key, the error
// rate in the corner of the keys that have data, and the legend.
std::unique_ptr<QWidget> heat(unsigned layout)
{
    auto view = keyboard(580, 232, layout);
    const tc_keyboard *kb = view->keyboard();
    std::vector<uint8_t> levels(kb->count, 0);
    QStringList texts;
    for (uint64_t i = 0; i < kb->count; i++) {
        const tc_key &k = kb->keys[i];
        QString text;
        if (k.kind == TC_KEY_CHAR && k.y >= 1 && k.y <= 3) {
            levels[i] = uint8_t(1 + (i * 7) % 3);
            text = TCFormat("%u%%", unsigned((i * 13) % 40));
        }
        texts << text;
    }
    view->showLevels(levels.data(), texts, true);
    view->setCaption(TCStr(TC_MSG_CAPTION_KEY_RATES));
    return view;
}

std::vector<Shot> shots()
{
    return {
        {"keyboard-jis-idle", TC_LANG_EN, [] { return idle(0); }},
        {"keyboard-jis-guide-A", TC_LANG_EN, [] { return guide(0, 'A'); }},
        {"keyboard-jis-guide-underscore", TC_LANG_EN, [] { return guide(0, '_'); }},
        {"keyboard-jis-guide-space-ja", TC_LANG_JA, [] { return guide(0, ' '); }},
        {"keyboard-us-guide-exclamation", TC_LANG_EN, [] { return guide(1, '!'); }},
        {"keyboard-us-guide-j", TC_LANG_EN, [] { return guide(1, 'j'); }},
        {"keyboard-jis-heat-legend", TC_LANG_EN, [] { return heat(0); }},
        {"keyboard-us-heat-legend-ja", TC_LANG_JA, [] { return heat(1); }},
    };
}

bool render(const Shot &shot, const QString &dir)
{
    tc_lang_set(shot.lang);
    std::unique_ptr<QWidget> widget = shot.build();
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image);
    tc_lang_set(TC_LANG_JA);
    return TCSaveShot(image, dir, shot.name);
}

} // namespace

int main(int argc, char **argv)
{
    return TCRunShots(argc, argv, shots, render);
}
