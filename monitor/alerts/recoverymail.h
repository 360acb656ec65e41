#pragma once

#include "monitor/alerts/alertmail.h"

// The notice that a check alerted as down answers again: the alert e-mail's form, with its
// own subject and body and the length of the outage.
class RecoveryMail final : public AlertMail
{
public:
    RecoveryMail(const QString &sender, const QStringList &recipients, const QString &serverText, const QString &check,
                 qint64 outageSeconds, const QDateTime &now);

    QString subject() const override;
    QStringList bodyLines() const override;

    // Hours, minutes and seconds: 0:03:00, 26:00:05.
    static QString outageText(qint64 seconds);

private:
    QString m_check;
    qint64 m_outage;
};
