#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// The report of the server being checked: its file on disk followed by the lines added since
// the last load or save. A save appends just those lines, so saving costs what was added, not
// what the day has gathered. The bytes on disk are always what writing the whole report anew
// would give: a file that is not in that form yet (bare LF, no final line end, another program's
// edit) is rewritten whole once, then appended to.
class ReportBuffer
{
public:
    // Starts the report of path, creating an empty file when there is none. Throws ReportError.
    void load(const QString &path);
    void append(const QString &line) { m_added.append(line); }
    // Adds the new lines to the file. An append cut short is cut back to the old length, so the
    // file keeps what it had. Throws ReportError.
    void save();

    QString path() const { return m_path; }
    const QStringList &added() const { return m_added; }   // not saved yet

private:
    // A file as our last save left it, in the form a whole write gives.
    struct Known
    {
        qint64 size = -1;
        QDateTime modified;
    };

    void rewriteWhole(const QByteArray &onDisk);
    void remember(qint64 size, const QDateTime &modified);

    QString m_path;
    QStringList m_added;
    QString m_knownFolder;   // m_known covers the files of one folder: the day's
    QHash<QString, Known> m_known;
};
