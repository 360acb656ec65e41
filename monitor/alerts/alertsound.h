#pragma once

#include <QString>

#include <functional>

// The warning sound: starts playing a sound file and returns at once; a new start cuts off
// the sound still playing. No sound device: nothing is heard.
class AlertSound
{
public:
    // Why the sound just started cannot be heard; it may come after play has returned.
    using Failed = std::function<void(const QString &why)>;

    virtual ~AlertSound() = default;
    // failed is told at most once, unless another sound has been started before.
    virtual void play(const QString &path, Failed failed = {}) = 0;
    // Why no sound can be played at all (the player is missing), empty when one can.
    virtual QString problem() { return {}; }
};
