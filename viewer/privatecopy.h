#pragma once

#include <QString>

// The viewer never shows a report file itself: it shows a copy of it taken in one call,
// made in its own program folder (or, when that folder cannot be written, as in an install
// owned by root, in the user's cache folder) and removed again when the report window
// closes. A report that already is the copy's own file (the report lies in that folder) is
// shown directly and never deleted.
class PrivateCopy
{
public:
    PrivateCopy(const QString &programFolder, const QString &fallbackFolder);
    ~PrivateCopy();   // removes the copy it made

    PrivateCopy(const PrivateCopy &) = delete;
    PrivateCopy &operator=(const PrivateCopy &) = delete;

    // Copies report to <folder>/<its file name>, deleting an earlier file of that name
    // first. False when the copy could not be made; path() is then empty.
    bool make(const QString &report);
    // Deletes the copy (never the report itself); nothing when there is none.
    void remove();

    QString path() const { return m_path; }
    // The folder the copy of a report goes to now.
    QString folder() const;

    // Fallback when nothing else is given: the user's cache folder for the viewer.
    static QString defaultFallbackFolder();

private:
    QString m_programFolder;
    QString m_fallbackFolder;
    QString m_path;
    bool m_owned = false;
};
