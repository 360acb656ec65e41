#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// Decides whether a certificate's coming expiry is told now, and at which of the warning days.
// Only the smallest threshold already crossed is told, and each at most once per certificate:
// one expiring in 10 days with 21, 14 and 7 is told once at 14 (not at 21 too, nor at every
// walk), and once more at 7. Keeps no clock and no state: both are handed in.
class CertificateExpiry
{
public:
    // days: the warning days in any order; repeats and values below 1 are dropped.
    explicit CertificateExpiry(const QList<int> &days);

    // The threshold to tell now, or 0: nothing. alerted: the smallest threshold already told
    // for this certificate, 0 when none.
    int alertAt(const QDateTime &now, const QDateTime &expiry, int alerted) const;

    // Whole days from now to expiry, rounded down; negative once it has expired.
    static qint64 daysLeft(const QDateTime &now, const QDateTime &expiry);
    // "1 deň", "3 dni", "10 dní".
    static QString daysText(qint64 days);

private:
    QList<int> m_days;   // smallest first
};
