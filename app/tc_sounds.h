// TCSounds: the key click and the error sound of practice, each with its own
// switch (both off by default; stored as "sound_click" and "sound_error").
//
// The sounds are the program's own (app/sounds/, made by
// scripts/make_sounds.py), compiled in and played through Qt Multimedia's
// QSoundEffect, which keeps the decoded sample in memory: a sound is loaded
// when its switch is turned on, so a key only starts it. Without a sound
// device (or a sound server) everything works and nothing is heard.
#ifndef TC_SOUNDS_H
#define TC_SOUNDS_H

#include <QObject>

#include <memory>

class QSoundEffect;
class QWidget;

enum class TCSound { None, Click, Error };

class TCSounds : public QObject
{
    Q_OBJECT
  public:
    explicit TCSounds(QObject *parent = nullptr);
    ~TCSounds() override;

    void setOn(TCSound sound, bool on);
    bool isOn(TCSound sound) const;
    // The sound of a judged key: the error sound for a miss while it is on,
    // otherwise the click while it is on.
    TCSound choose(bool miss) const;
    // Plays the sound of a judged key, only while `window` is the active
    // window; returns what was started.
    TCSound keyJudged(bool miss, const QWidget *window);
    // How many times a sound was started (what a learner would have heard).
    int playCount(TCSound sound) const;
    // Whether a switched-on sound is loaded and would play at once.
    bool isReady(TCSound sound) const;

  private:
    std::unique_ptr<QSoundEffect> &effect(TCSound sound);
    const std::unique_ptr<QSoundEffect> &effect(TCSound sound) const;
    void prepare(TCSound sound);

    // The effect the next key plays; present while switched on.
    std::unique_ptr<QSoundEffect> click, error;
    int clicks = 0, errors = 0;
};

#endif
