#pragma once

#include "monitor/alerts/alertsound.h"

#include <QFileInfo>
#include <QStringList>

// Notes each sound played as "sound <file name>" in the test's shared list of events.
struct RecordingSound : AlertSound
{
    QStringList *log;
    explicit RecordingSound(QStringList *events) : log(events) {}
    void play(const QString &path, Failed failed) override
    {
        *log << QStringLiteral("sound ") + QFileInfo(path).fileName();
        if (!unheard.isEmpty() && failed)
            failed(unheard);
    }
    QString problem() override { return missing; }
    QString missing;   // why no player can be had; empty: there is one
    QString unheard;   // why a sound started is not heard; empty: it is
};
