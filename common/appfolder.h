#pragma once

#include <QString>

// Files the programs use beside themselves are found next to the running executable,
// never in the working folder.
namespace AppFolder {

QString path();   // folder of the executable, no trailing slash
QString beside(const QString &fileName);   // that folder joined with fileName
QString executable();   // full path of the running program file

}   // namespace AppFolder
