#pragma once

#include "common/programmodule.h"
#include "monitor/alerts/alertsound.h"

#include <memory>

// The warning sound played by the sound module (sentinex-sound.so, Qt Multimedia), loaded at
// the first sound: a window that never sounds an alert never loads the sound libraries.
class ModuleSound final : public AlertSound
{
public:
    ModuleSound();
    ~ModuleSound() override;

    void play(const QString &path, Failed failed) override;
    QString problem() override;

private:
    AlertSound *player();   // null when the module cannot be had

    ProgramModule m_module;
    std::unique_ptr<AlertSound> m_player;
    bool m_tried = false;
};
