#pragma once

#include "common/storedvalues.h"
#include "monitor/engine/livesettings.h"
#include "monitor/settings/storedsnapshot.h"

#include <QString>
#include <QStringList>

#include <optional>

// The live settings of the page, as a test sets them.
struct FakeSettings : LiveSettings
{
    QString interval = QStringLiteral("60");
    bool warning = false;
    QString external;
    QStringList mailTo;
    QString root;

    QString intervalText() const override { return interval; }
    bool warningWindows() const override { return warning; }
    QString externalProgram() const override { return external; }
    QStringList recipients() const override { return mailTo; }
    QString reportRootText() const override { return root; }
    // Unset: the store's values, as the monitor reads them.
    std::optional<WalkSnapshot> snapshot;
    // The store's defaults but service checks bounded to seconds a wait, four of them a check.
    void boundChecks(int seconds)
    {
        snapshot = snapshot.value_or(WalkSnapshot());
        snapshot->netWait = {seconds, {}};
        snapshot->netCheck = {4 * seconds, {}};
    }
    WalkSnapshot walkSnapshot() const override { return snapshot ? *snapshot : StoredSnapshot::walkSnapshot(); }
    // "SMTPMeno" as a test sets it; unset: the store's.
    std::optional<QString> mailServerText;
    MailServerSetting mailServer() const override
    {
        return mailServerText ? mailServerFrom(*mailServerText) : storedMailServer();
    }
};
