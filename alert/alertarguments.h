#pragma once

#include <QString>
#include <QStringList>

// The two arguments of alarmbox: the server and the message. A missing one is empty;
// further ones are ignored.
struct AlertArguments
{
    QString server;
    QString message;

    // arguments as QCoreApplication::arguments() gives them, the program first.
    static AlertArguments fromCommandLine(const QStringList &arguments);
};
