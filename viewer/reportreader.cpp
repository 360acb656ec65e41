/*
 * Feeds a file's bytes into a ReportLines: the constructor takes the first piece, then the owner
 * calls next() until atEnd(), which asks the lines and not the file.
 */
#include "viewer/reportreader.h"

#include "viewer/reportlines.h"
#include "viewer/rtfreader.h"
#include "viewer/viewererror.h"

#include <QDir>

ReportReader::ReportReader(const QString &path, ReportLines &lines) : m_file(path), m_lines(lines)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw ViewerError(QStringLiteral("Súbor \"%1\" sa nedá otvoriť. %2")
                              .arg(QDir::toNativeSeparators(path), m_file.errorString()));
    m_lines.clear();
    QByteArray first = readBytes(PieceBytes);
    if (RtfReader::isRichText(first)) {
        // The converter needs the whole document, so everything up to the end of the file is
        // added.
        first += readBytes(-1);
        m_lines.setText(RtfReader::read(first));
        return;
    }
    m_lines.reserve(m_file.size());
    m_lines.append(first);
    // A file that fits in one piece ends here and needs no next().
    if (m_file.atEnd())
        m_lines.finish();
}

QByteArray ReportReader::readBytes(qint64 count)
{
    const QByteArray bytes = count < 0 ? m_file.readAll() : m_file.read(count);
    // A short result alone does not tell a failure from the end of the file.
    if (m_file.error() != QFileDevice::NoError)
        throw ViewerError(QStringLiteral("Súbor \"%1\" sa nedá čítať. %2")
                              .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    return bytes;
}

bool ReportReader::atEnd() const
{
    return m_lines.isFinished();
}

void ReportReader::next()
{
    if (atEnd())
        return;
    m_lines.append(readBytes(PieceBytes));
    if (m_file.atEnd())
        m_lines.finish();
}
