#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

// The lines other programs send to the running monitor's local socket about its alerts (the
// monitor answers each with one line: "ok ..." or "no ..."). alarmbox sends the first.
namespace AlertRequests {

inline QByteArray acknowledge(const QString &server)
{
    return "acknowledge " + server.toUtf8() + '\n';
}
inline QByteArray muteFor(qint64 seconds)
{
    return "mute " + QByteArray::number(seconds) + '\n';
}
inline QByteArray muteUntil(const QTime &time)
{
    return "mute-until " + time.toString(u"HH:mm").toLatin1() + '\n';
}
inline QByteArray unmute()
{
    return QByteArrayLiteral("unmute\n");
}

}   // namespace AlertRequests
