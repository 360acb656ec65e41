#include "reportreader.h"

#include "reporttext.h"
#include "rtfreader.h"
#include "viewererror.h"

#include <QDir>

ReportReader::ReportReader(const QString &path) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw ViewerError(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), m_file.errorString()));
    m_carry = readBytes(PieceBytes);
    m_rich = RtfReader::isRichText(m_carry);
    if (m_rich) {
        m_carry += readBytes(-1);
        m_richText = RtfReader::read(m_carry);
        m_carry.clear();
    }
}

QByteArray ReportReader::readBytes(qint64 count)
{
    const QByteArray bytes = count < 0 ? m_file.readAll() : m_file.read(count);
    if (m_file.error() != QFileDevice::NoError)
        throw ViewerError(QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(m_file.fileName()),
                                                                              m_file.errorString()));
    return bytes;
}

bool ReportReader::atEnd() const
{
    if (m_rich)
        return m_richAt >= m_richText.size();
    return m_carry.isEmpty() && m_file.atEnd();
}

QString ReportReader::next()
{
    if (m_rich) {
        qsizetype end = m_richText.indexOf(u'\n', m_richAt + PieceBytes);
        end = end < 0 ? m_richText.size() : end + 1;
        const QString piece = m_richText.mid(m_richAt, end - m_richAt);
        m_richAt = end;
        return piece;
    }
    QByteArray bytes = m_carry;
    if (bytes.size() < PieceBytes)
        bytes += readBytes(PieceBytes - bytes.size());
    const bool last = m_file.atEnd();
    // Up to the last line end; a CR at the very end may be the first half of a CR LF.
    qsizetype cut = bytes.size();
    if (!last) {
        qsizetype end = bytes.size() - 1;
        if (end >= 0 && bytes.at(end) == '\r')
            --end;
        while (end >= 0 && bytes.at(end) != '\n' && bytes.at(end) != '\r')
            --end;
        // A line longer than a piece is cut where the piece ends (never inside a CR LF).
        cut = end >= 0 ? end + 1 : (bytes.endsWith('\r') ? bytes.size() - 1 : bytes.size());
    }
    m_carry = bytes.mid(cut);
    bytes.truncate(cut);
    return ReportText::linesFromAnsi(bytes);
}
