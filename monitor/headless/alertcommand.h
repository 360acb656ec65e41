#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// "sentinex --mute SPAN" and "sentinex --unmute": tell the monitor that runs on this table
// (with or without its window) through its local socket, and say what it answered.
namespace AlertCommand {

constexpr int NotRunning = 1;
constexpr int BadValue = 2;

// arguments without the program name; the exit status.
int run(const QStringList &arguments, const QString &tableFolder, QTextStream &out, QTextStream &err);
int runFromMain(int argc, char *argv[]);

}   // namespace AlertCommand
