#include "monitor/shell/warningsound.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <utility>

WarningSound::WarningSound() = default;
WarningSound::~WarningSound() = default;

QString WarningSound::noDeviceText()
{
    return QStringLiteral("počítač nemá žiadne zvukové zariadenie");
}

QString WarningSound::unreadableText()
{
    return QStringLiteral("súbor zvuku sa nedá prečítať");
}

void WarningSound::makeEffect()
{
    m_effect = std::make_unique<QSoundEffect>();
    // The file is read in the background: a file that cannot be read is known only later.
    QObject::connect(m_effect.get(), &QSoundEffect::statusChanged, m_effect.get(), [this] {
        if (m_effect->status() == QSoundEffect::Error && m_failed)
            std::exchange(m_failed, {})(unreadableText());
    });
}

void WarningSound::play(const QString &path, Failed failed)
{
    m_failed = std::move(failed);
    // Without a device the player starts, plays into nothing and says so only on standard error.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        if (m_failed)
            std::exchange(m_failed, {})(noDeviceText());
        return;
    }
    if (!m_effect)
        makeEffect();
    m_effect->stop();
    const QUrl source = QUrl::fromLocalFile(path);
    if (m_effect->source() != source) {
        m_effect->setSource(source);
    } else if (m_effect->status() == QSoundEffect::Error) {
        if (m_failed)
            std::exchange(m_failed, {})(unreadableText());
        return;
    }
    m_effect->play();   // a sound still loading starts when it is ready
}

// The sound module's entry (sentinex-sound.so); the caller owns the player.
extern "C" AlertSound *sentinexWarningSound()
{
    return new WarningSound;
}
