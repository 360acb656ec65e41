/*
 * Puts a player loaded on demand behind the AlertSound interface: play() and problem() both go
 * through player().
 */
#include "monitor/shell/modulesound.h"

#include <utility>

ModuleSound::ModuleSound() : m_module(QStringLiteral("sentinex-sound.so"))
{}

ModuleSound::~ModuleSound() = default;

AlertSound *ModuleSound::player()
{
    // exchange() returns the old flag, so the module is tried once and a failed load is not
    // repeated.
    if (!std::exchange(m_tried, true)) {
        if (const auto make = reinterpret_cast<AlertSound *(*)()>(m_module.entry("sentinexWarningSound")))
            m_player.reset(make());
    }
    return m_player.get();
}

void ModuleSound::play(const QString &path, Failed failed)
{
    // Without a player nothing sounds and failed is not called; problem() tells the reason.
    if (AlertSound *sound = player())
        sound->play(path, std::move(failed));
}

QString ModuleSound::problem()
{
    return player() ? QString() : m_module.problem();
}
