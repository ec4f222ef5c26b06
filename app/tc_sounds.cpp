#include "tc_sounds.h"

#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace
{

// Longer than the longest sound of the set: a played effect is kept this
// long, then let go.
constexpr int kPlayedLifeMs = 1000;

QUrl source_of(TCSound sound)
{
    return QUrl(sound == TCSound::Error ? QStringLiteral("qrc:/sounds/error.wav")
                                        : QStringLiteral("qrc:/sounds/click.wav"));
}

} // namespace

TCSounds::TCSounds(QObject *parent) : QObject(parent)
{
    Q_INIT_RESOURCE(sounds);
}

TCSounds::~TCSounds() = default;

std::unique_ptr<QSoundEffect> &TCSounds::effect(TCSound sound)
{
    return sound == TCSound::Error ? error : click;
}

const std::unique_ptr<QSoundEffect> &TCSounds::effect(TCSound sound) const
{
    return sound == TCSound::Error ? error : click;
}

// The next effect of `sound`, loaded now (the decoded sample is shared by
// every effect of the same source), not at the key.
void TCSounds::prepare(TCSound sound)
{
    std::unique_ptr<QSoundEffect> &e = effect(sound);
    e = std::make_unique<QSoundEffect>();
    e->setSource(source_of(sound));
}

void TCSounds::setOn(TCSound sound, bool on)
{
    if (sound == TCSound::None || on == isOn(sound))
        return;
    if (on)
        prepare(sound);
    else
        effect(sound).reset(); // no sound stream is held while the switch is off
}

bool TCSounds::isOn(TCSound sound) const
{
    return sound != TCSound::None && effect(sound) != nullptr;
}

TCSound TCSounds::choose(bool miss) const
{
    if (miss && isOn(TCSound::Error))
        return TCSound::Error;
    return isOn(TCSound::Click) ? TCSound::Click : TCSound::None;
}

// Each key plays an effect of its own: an effect played again and again
// (Qt 6.4 through PulseAudio) falls silent after a few plays, and a sound
// still playing is not cut short by the next key.
TCSound TCSounds::keyJudged(bool miss, const QWidget *window)
{
    const TCSound sound = choose(miss);
    if (sound == TCSound::None || !window || !window->isActiveWindow())
        return TCSound::None;
    QSoundEffect *played = effect(sound).release();
    played->setParent(this); // let go with this object at the latest
    played->play();
    QTimer::singleShot(kPlayedLifeMs, played, &QObject::deleteLater);
    prepare(sound);
    (sound == TCSound::Error ? errors : clicks)++;
    return sound;
}

int TCSounds::playCount(TCSound sound) const
{
    return sound == TCSound::Error ? errors : sound == TCSound::Click ? clicks : 0;
}

bool TCSounds::isReady(TCSound sound) const
{
    return isOn(sound) && effect(sound)->status() == QSoundEffect::Ready;
}
