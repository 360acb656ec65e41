#pragma once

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
};
