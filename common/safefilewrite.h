#pragma once

#include <QByteArray>
#include <QString>

// Puts the whole content of a file in place through a temporary file and a rename, and says
// whether it got there. QSaveFile alone does not (Qt 6.4): write() counts bytes it has only
// buffered, and commit() drops the error of the last write and renames a short or empty file
// over the old one when the disk is full. Here every byte is flushed and checked before the
// rename; on any failure the old file stays as it was.
class SafeFileWrite
{
public:
    explicit SafeFileWrite(QString path) : m_path(std::move(path)) {}

    // The file is made readable and writable by its owner only, before any byte is in it.
    SafeFileWrite &ownerOnly();
    // A symbolic link in the file's place is replaced by the file, not written through
    // (a replaced link leaves a file of the owner only).
    SafeFileWrite &replacingLink();

    bool write(const QByteArray &bytes);
    // Why the last write failed.
    QString errorString() const { return m_error; }
    // Whether it failed already at making the file, before any byte was written.
    bool failedToCreate() const { return m_failedToCreate; }

private:
    bool writeSaveFile(const QByteArray &bytes);
    bool replaceLink(const QByteArray &bytes);

    QString m_path;
    bool m_ownerOnly = false;
    bool m_replaceLink = false;
    QString m_error;
    bool m_failedToCreate = false;
};
