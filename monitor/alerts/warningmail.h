#pragma once

#include "monitor/alerts/alertmail.h"

// A warning about a server that still answers (a certificate near its end): the alert
// e-mail's form with the warning as subject and body, never the words of an outage.
class WarningMail final : public AlertMail
{
public:
    using AlertMail::AlertMail;   // detail: the warning, e.g. "HTTP certifikát vyprší o 10 dní !!!"

    QString subject() const override;
    QStringList bodyLines() const override;
};
