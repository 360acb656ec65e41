/*
 * Saves a server's report by appending the new lines when the bytes on disk already have the form
 * ReportLog::encode() gives. save() first compares size and modification time with what remember()
 * noted after the previous save; a match skips reading the file, a mismatch costs one full read,
 * which ends in an append or in rewriteWhole(). m_added is emptied after a successful write, so
 * lines of a failed save go out with the next one unless load() comes first.
 */
#include "monitor/reports/reportbuffer.h"

#include "common/fullwrite.h"
#include "monitor/reports/reporterror.h"
#include "monitor/reports/reportlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void ReportBuffer::load(const QString &path)
{
    m_added.clear();
    // Set before ensureExists() can throw: a later save() then aims at this path, and its
    // ReadWrite open creates a missing file.
    m_path = path;
    ReportLog::ensureExists(path);
}

void ReportBuffer::save()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))   // a failed write can be cut back
        throw ReportError::ofFile("Súbor \"%1\" sa nedá otvoriť.", m_path, file);
    const qint64 oldSize = file.size();
    // A path not in m_known gives size -1, which no file has, so it goes through the full look.
    const Known known = m_known.value(m_path);
    if (known.size != oldSize || known.modified != file.fileTime(QFileDevice::FileModificationTime)) {
        // Not as we left it: unknown so far, or changed by someone else. One look decides.
        const QByteArray onDisk = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw ReportError::ofFile("Súbor \"%1\" sa nedá čítať.", m_path, file);
        if (ReportLog::encode(ReportLog::parse(onDisk)) != onDisk) {
            // The rewrite renames a new file over this path; the open handle would still belong to
            // the old one.
            file.close();
            rewriteWhole(onDisk);
            return;
        }
    }
    const QByteArray bytes = ReportLog::encode(m_added);
    if (const int error = FullWrite::at(file.handle(), oldSize, bytes)) {
        file.resize(oldSize);
        throw ReportError::ofSystem("Do súboru \"%1\" sa nedá zapísať.", m_path, error);
    }
    // The time is asked after the append, because the append itself changes it.
    remember(oldSize + bytes.size(), file.fileTime(QFileDevice::FileModificationTime));
    m_added.clear();
}

void ReportBuffer::rewriteWhole(const QByteArray &onDisk)
{
    const QStringList lines = ReportLog::parse(onDisk) + m_added;
    ReportLog::write(m_path, lines);
    const QFileInfo written(m_path);
    remember(written.size(), written.lastModified());
    m_added.clear();
}

void ReportBuffer::remember(qint64 size, const QDateTime &modified)
{
    const QString folder = QFileInfo(m_path).path();
    if (folder != m_knownFolder) {
        m_known.clear();   // a new day: yesterday's files are not saved to again
        m_knownFolder = folder;
    }
    m_known.insert(m_path, Known{size, modified});
}
