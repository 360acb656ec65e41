/*
 * Builds the subject and body of a warning mail from the server text, the detail and the time that
 * the base class holds; both texts join server and detail.
 */
#include "monitor/alerts/warningmail.h"

#include "common/regionaltime.h"

QString WarningMail::subject() const
{
    return QStringLiteral("IP: ") + m_serverText + QStringLiteral(" - ") + m_detail;
}

QStringList WarningMail::bodyLines() const
{
    return {QStringLiteral("Oznamenie programu Sentinex:"), QStringLiteral("server:"),
            m_serverText + QStringLiteral(" -  ") + m_detail,
            QStringLiteral("====== cas: ") + RegionalTime::shortDate(m_now) + QLatin1Char(' ')
                + RegionalTime::longTime(m_now) + QStringLiteral(" ======")};
}
