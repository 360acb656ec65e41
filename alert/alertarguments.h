#pragma once

#include <QString>
#include <QStringList>

// The two arguments of alarmbox: the server and the message. A missing one is empty.
// A third argument "back" makes the bar say that a server answers again; further ones are ignored.
struct AlertArguments
{
    QString server;
    QString message;
    bool back = false;

    // arguments as QCoreApplication::arguments() gives them, the program first.
    static AlertArguments fromCommandLine(const QStringList &arguments);
};
