#pragma once

#include <QProcessEnvironment>
#include <QString>

// What a click on the bar acknowledges: the server's outage, told to the running monitor
// through its local socket. The monitor names both in the bar's environment when it wants
// acknowledgements; without them a click only closes the bar.
struct AlertAcknowledgement
{
    QString socket;   // SENTINEX_ACKNOWLEDGE
    QString server;   // SENTINEX_SERVER: the entry text of the server

    static AlertAcknowledgement fromEnvironment(const QProcessEnvironment &environment);
    bool wanted() const { return !socket.isEmpty() && !server.isEmpty(); }
    // Waits at most a second for each step; false when the monitor could not be told (it no
    // longer runs, or a process of another user answers on its socket and is told nothing).
    bool send() const;
};
