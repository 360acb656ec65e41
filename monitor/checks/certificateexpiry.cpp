/*
 * Measures the time left to a certificate's expiry in seconds and compares it with day thresholds,
 * which the constructor sorts so that alertAt() can stop at the first match.
 */
#include "monitor/checks/certificateexpiry.h"

#include <algorithm>

namespace {
constexpr qint64 SecondsPerDay = 24 * 60 * 60;
}

CertificateExpiry::CertificateExpiry(const QList<int> &days)
{
    for (const int day : days) {
        if (day > 0 && !m_days.contains(day))
            m_days << day;
    }
    std::sort(m_days.begin(), m_days.end());
}

int CertificateExpiry::alertAt(const QDateTime &now, const QDateTime &expiry, int alerted) const
{
    if (!now.isValid() || !expiry.isValid())
        return 0;
    const qint64 left = now.secsTo(expiry);
    for (const int day : m_days) {
        // With 7, 14 and 21 and 10 days left, 14 matches first: told when alerted is 0 or 21, not
        // when it is 14 or 7.
        if (left <= day * SecondsPerDay)
            return alerted == 0 || day < alerted ? day : 0;
    }
    return 0;
}

qint64 CertificateExpiry::daysLeft(const QDateTime &now, const QDateTime &expiry)
{
    const qint64 left = now.secsTo(expiry);
    // Division truncates toward zero, so the expired side is rounded by hand: one second past
    // expiry gives -1, not 0.
    return left >= 0 ? left / SecondsPerDay : -((-left + SecondsPerDay - 1) / SecondsPerDay);
}

QString CertificateExpiry::daysText(qint64 days)
{
    if (days == 1)
        return QStringLiteral("1 deň");
    if (days >= 2 && days <= 4)
        return QStringLiteral("%1 dni").arg(days);
    return QStringLiteral("%1 dní").arg(days);
}
