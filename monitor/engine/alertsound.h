#pragma once

#include <QString>

// The warning sound: starts playing a sound file and returns at once; a new start cuts off
// the sound still playing. No sound device: nothing happens.
class AlertSound
{
public:
    virtual ~AlertSound() = default;
    virtual void play(const QString &path) = 0;
    // Why no sound can be played at all (the player is missing), empty when one can.
    virtual QString problem() { return {}; }
};
