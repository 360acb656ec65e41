/*
 * Gives the alert e-mail its recovery subject and body; the addresses, server text and time go to
 * the AlertMail base, while the check's name and the outage length are kept here for bodyLines().
 */
#include "monitor/alerts/recoverymail.h"

#include "common/regionaltime.h"

RecoveryMail::RecoveryMail(const QString &sender, const QStringList &recipients, const QString &serverText,
                           const QString &check, qint64 outageSeconds, const QDateTime &now)
    : AlertMail(sender, recipients, serverText, check, now)
    , m_check(withoutControls(check))
    , m_outage(outageSeconds)
{}

QString RecoveryMail::outageText(qint64 seconds)
{
    // A negative length counts as zero. Hours are neither padded nor turned into days: 3725
    // seconds give 1:02:05 and 90061 give 25:01:01.
    seconds = qMax<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString RecoveryMail::subject() const
{
    return QStringLiteral("IP: ") + m_serverText + QStringLiteral(" je opat dostupna");
}

QStringList RecoveryMail::bodyLines() const
{
    return {QStringLiteral("Oznamenie programu Sentinex:"), QStringLiteral("server:"),
            m_serverText + QStringLiteral(" -  ") + m_check + QStringLiteral(" opat dostupna"),
            QStringLiteral("je opat dostupny, vypadok trval ") + outageText(m_outage),
            QStringLiteral("====== cas: ") + RegionalTime::shortDate(m_now) + QLatin1Char(' ')
                + RegionalTime::longTime(m_now) + QStringLiteral(" ======")};
}
