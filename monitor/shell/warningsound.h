#pragma once

#include "monitor/alerts/alertsound.h"

#include <memory>

class QSoundEffect;

// The warning sound through Qt Multimedia, played in the background (the sound module). Each start cuts off the
// sound still playing. The player is made at the first sound, not at start-up. Without a sound device, or with a
// file the player cannot read, the one who started the sound is told why.
class WarningSound final : public AlertSound
{
public:
    WarningSound();
    ~WarningSound() override;

    void play(const QString &path, Failed failed) override;

    static QString noDeviceText();
    static QString unreadableText();

private:
    void makeEffect();

    std::unique_ptr<QSoundEffect> m_effect;
    Failed m_failed;   // of the sound last started
};
