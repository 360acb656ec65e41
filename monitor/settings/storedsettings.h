#pragma once

#include "monitor/settings/storebackedsettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The monitor's settings as saved (the store and the recipient list), for the monitor that
// runs without a window. The alert window is asked for only where a display is there.
class StoredSettings final : public StoreBackedSettings
{
public:
    // The interval in minutes: missing or unreadable, the default; others brought into the range.
    static constexpr int DefaultInterval = 60;
    static constexpr int MinInterval = 1;
    static constexpr int MaxInterval = 720;

    explicit StoredSettings(const QString &recipientsPath);

    // Reads the store and the recipient list again. Throws StoreError when the list exists
    // but cannot be read.
    void load();
    // True when the store's file or the recipient list changed since the last load().
    bool changedOnDisk() const;

    QString intervalText() const override { return m_interval; }
    bool warningWindows() const override;
    // "alert" as saved, whether or not a display is there.
    bool savedWarningWindows() const { return m_warningWindows; }
    QString externalProgram() const override { return m_externalProgram; }
    QStringList recipients() const override { return m_recipients; }
    QString reportRootText() const override { return m_reportRoot; }

    // The interval as the settings page shows it: a missing or unreadable value is 60 minutes,
    // others are brought into 1..720.
    static QString intervalFromStore(const QString &stored);
    static bool displayPresent();

private:
    QString stamp() const;

    QString m_recipientsPath;
    QString m_interval;
    bool m_warningWindows = false;
    QString m_externalProgram;
    QStringList m_recipients;
    QString m_reportRoot;
    QString m_loadedStamp;
};
