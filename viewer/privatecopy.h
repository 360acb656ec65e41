#pragma once

#include <QString>

// The viewer never shows a report file itself: it shows a copy of it taken in one call. The
// copy goes into a folder the viewer makes for it afresh each time, below its program folder
// (or, when that folder cannot be written, as in an install owned by root, below the user's
// cache folder), so that it never meets a file it did not make: a report named like a file
// that lives beside the programs leaves that file alone. When the window closes, the copy and
// its folder go again; anything else found in that folder by then stays.
class PrivateCopy
{
public:
    PrivateCopy(const QString &programFolder, const QString &fallbackFolder);
    ~PrivateCopy();   // removes what it made

    PrivateCopy(const PrivateCopy &) = delete;
    PrivateCopy &operator=(const PrivateCopy &) = delete;

    // Copies report (a path as the lists keep it, see nativename.h) to <new folder>/<its file
    // name>. False when the copy could not be made; path() is then empty.
    bool make(const QString &report);
    // Deletes the copy and its folder (never the report itself); nothing when there is none.
    void remove();

    QString path() const { return m_path; }

    // Fallback when nothing else is given: the user's cache folder for the viewer.
    static QString defaultFallbackFolder();

private:
    QString makeFolder() const;

    QString m_programFolder;
    QString m_fallbackFolder;
    QString m_folder;   // made by make(); empty when none
    QString m_path;
};
