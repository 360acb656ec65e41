#pragma once

#include <QString>

// Where the programs keep what they write. A program folder the user can write keeps
// everything beside the programs (the table in DATA, the recipient list, reports under an
// empty "Dir"); a program installed below /usr, or in any folder the user cannot write, keeps
// it in the user's own data folder, $XDG_DATA_HOME/sentinex, so nothing of it lands beside
// the programs.
class DataLocation
{
public:
    // Decides from the folder of the running program once per run.
    static const DataLocation &current();
    // For tests: the decision for a given program folder and its writability.
    DataLocation(const QString &programFolder, bool programFolderWritable);

    static DataLocation forProgramFolder(const QString &programFolder);
    static bool isWritableFolder(const QString &folder);
    static QString userDataFolder();   // $XDG_DATA_HOME/sentinex

    bool besideProgram() const { return m_beside; }
    QString folder() const { return m_folder; }   // no trailing slash
    QString tableFolder() const;   // <folder>/DATA
    // Makes a table folder (and what leads to it) when missing: a new one is its owner's
    // only, since its table holds passwords; one that exists keeps its mode.
    static bool makeTableFolder(const QString &folder);
    QString recipientsPath() const;   // <folder>/sentimail.txt
    // What an empty "Dir" means: the program folder beside the programs, else <folder>/reports.
    QString defaultReportRoot() const;
    // The report root that a "Dir" value means, ending in "/": the value, or the default when
    // it is empty. The monitor writes there and the viewer reads there.
    QString reportRoot(const QString &dir) const;
    // Said once per run in the report box.
    QString notice() const;

private:
    bool m_beside;
    QString m_folder;
};
