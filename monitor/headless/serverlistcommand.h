#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

// The server list on the command line: `--export-servers FILE [--with-passwords]` and
// `--import-servers FILE` work on the table in dataFolder and end without a window. An export
// only reads the table. An import is refused while a monitor of the same table runs: it holds
// the lock beside the table.
namespace ServerListCommand {

// None when the arguments (program name first) ask for no server list command; else the exit code.
std::optional<int> run(const QStringList &arguments, const QString &dataFolder, QTextStream &out, QTextStream &err);

// For the program entry, before any window exists, when argv names a server list option: the
// command's exit code, run on the table the monitor uses (DataLocation).
int runFromMain(int argc, char *argv[]);

}   // namespace ServerListCommand
