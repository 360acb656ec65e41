#pragma once

#include "common/settingvalues.h"

#include <QString>
#include <QStringList>

// What the alert channels take from the settings at each alert, as they stand then.
class ChannelSettings
{
public:
    virtual ~ChannelSettings() = default;
    virtual bool warningWindows() const = 0;
    virtual QString externalProgram() const = 0;
    virtual QStringList recipients() const = 0;
    // "SMTPMeno", read at the moment of each alert.
    virtual MailServerSetting mailServer() const = 0;
};
