#pragma once

#include <QDateTime>
#include <QString>

// How one check of one server ended, for figures kept outside the walk.
struct CheckOutcome
{
    QString server;   // the address text of the table entry
    QString check;   // "ping", or a service check's label in lower case
    bool up = false;
    qint64 elapsedMs = 0;
    int roundTripMs = -1;   // ping only: the answered echo's round trip
    QDateTime at;   // when it ended
    QDateTime certificateExpiry;   // a check over TLS: its server's certificate's; invalid otherwise
};
