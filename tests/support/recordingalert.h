#pragma once

#include "monitor/walk/checkalert.h"

#include <QStringList>

// Notes each alert raised: a ping's as "address | error text", a service's as "host service".
struct RecordingAlert : CheckAlert
{
    QStringList pings;
    QStringList services;

    void raise(ReportLines &, const QString &address, const QString &errorText) override
    {
        pings << address + QStringLiteral(" | ") + errorText;
    }
    void RaiseServiceAlert(ReportLines &, const QString &host, const QString &service) override
    {
        services << host + QLatin1Char(' ') + service;
    }
};
