#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Removal of one day folder of reports, done with the folder opened by descriptor so that
// nothing is followed out of the report root: a link named like a day is never entered, and a
// folder swapped for a link meanwhile is not removed.
namespace DayFolder {

enum class Kind {
    Missing,
    Folder,
    Link,
    Other
};

// What the entry name in root is, not following a link.
Kind kindOf(const QString &root, const QString &name);

// What a day folder holds: the report files the monitor writes there (regular files whose names
// end in ".TXT" and do not begin with a full stop) and anything else, by their bytes.
struct Contents
{
    QList<QByteArray> reports;
    QList<QByteArray> others;
    QString error;   // why the folder could not be read (a link, gone, no right); empty when read
};

// Reads root/name when it is a real folder, never through a link.
Contents contentsOf(const QString &root, const QString &name);

// Removes root/name when it is a real folder holding only report files. Returns an empty
// text when the folder went, else why it stayed, for the user.
QString removeReports(const QString &root, const QString &name);

// "„notes.log“, „x“": the entries named for the user.
QString quotedNames(const QList<QByteArray> &names);

}   // namespace DayFolder
