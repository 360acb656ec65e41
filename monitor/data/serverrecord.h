#pragma once

#include <QString>

// One server's entry as it was stored when it was read: what a walk checks, whatever the page
// does to the table meanwhile.
struct ServerRecord
{
    QString IP, STAV, HTTP, FTP, FTPNAME, FTPPASS, SMTP, POP, POPNAME, POPPASS;

    // A switch is off only when it holds exactly "N".
    static bool on(const QString &field) { return field != QLatin1String("N"); }
};
