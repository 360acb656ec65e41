#include "warningsound.h"

#include <QSoundEffect>
#include <QUrl>

WarningSound::WarningSound() = default;
WarningSound::~WarningSound() = default;

void WarningSound::play(const QString &path)
{
    if (!m_effect)
        m_effect = std::make_unique<QSoundEffect>();
    m_effect->stop();
    const QUrl source = QUrl::fromLocalFile(path);
    if (m_effect->source() != source)
        m_effect->setSource(source);
    m_effect->play();   // a sound still loading starts when it is ready
}

// The sound module's entry (sentinex-sound.so); the caller owns the player.
extern "C" AlertSound *sentinexWarningSound()
{
    return new WarningSound;
}
