#pragma once

#include "alertsound.h"

#include <memory>

class QSoundEffect;

// The warning sound through Qt Multimedia, played in the background (the sound module). Each start cuts off the
// sound still playing. The player is made at the first sound, not at start-up.
class WarningSound final : public AlertSound
{
public:
    WarningSound();
    ~WarningSound() override;

    void play(const QString &path) override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
};
