#pragma once

#include <QHostAddress>
#include <QString>

// The address the metrics endpoint listens on, as the user writes it: an IPv4 address of four
// decimal parts (0 to 255, no leading zeros), an IPv6 address (in brackets or not), or
// "localhost", taken as 127.0.0.1. Anything else is refused: a name would need a look-up, and a
// short or octal form is read differently by different programs.
struct ListenAddress
{
    QHostAddress address;   // null when refused
    QString problem;   // why it is refused, in Slovak; empty when not

    static ListenAddress parse(const QString &text);

    // Whether clients beyond this machine can reach it.
    bool beyondLoopback() const { return !address.isLoopback(); }
};
