#pragma once

#include "common/timesource.h"
#include "monitor/alerts/alertgate.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class AlertGate;

// The user's say over the alerts, from the menus, a bar's click, a notice's action and the
// command line: acknowledge a server's outage, mute every alert channel for a while or until a
// time of day, end the mute. Requests from other programs come as one line each on the
// monitor's local socket (request()).
class AlertControl : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxMuteSeconds = AlertGate::MaxMuteSeconds;

    explicit AlertControl(AlertGate &gate, TimeSource now = systemNow, QObject *parent = nullptr);

    // A mute kept from before a restart: told, and its end watched.
    void resume();
    QDateTime mutedUntil() const;

    // False when the mute could not be kept in the state file (it holds all the same until
    // the program ends).
    bool muteFor(qint64 seconds);
    // Until the next time it is this time of day.
    bool muteUntil(const QTime &time);
    bool unmute();
    // The checks of the server's outage acknowledged now.
    QStringList acknowledge(const QString &server);

    // One line of the local socket, without its LF (a CR before it is taken off here); the
    // answer to send back.
    QByteArray request(const QByteArray &line);

    // The request line of "1h", "90m", "2d" or "22:30" (AlertRequests), empty for anything else.
    static QByteArray muteRequest(const QString &text);
    static QByteArray unmuteRequest();
    // Whether an answer says the request was done.
    static bool done(const QByteArray &answer) { return answer.startsWith("ok"); }

    static QString mutedLine(const QDateTime &until);
    static QString unmutedLine();
    static QString cutMuteLine(const QDateTime &kept);
    static QString acknowledgedLine(const QString &server, const QStringList &checks);

signals:
    void reportLine(const QString &line);
    // The end of the mute in force; invalid: alerts are not muted.
    void muteChanged(const QDateTime &until);

private:
    bool muteTill(const QDateTime &until);
    void watchEnd();
    void endIfOver();

    AlertGate &m_gate;
    TimeSource m_now;
    QTimer m_end;
};
