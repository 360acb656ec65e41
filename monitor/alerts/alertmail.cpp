#include "monitor/alerts/alertmail.h"

#include "common/regionaltime.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace {

const QByteArray CrLf("\r\n");

// Quoted-printable (RFC 2045) of one line without its line end; long lines get soft breaks.
QByteArray quotedPrintable(const QByteArray &line)
{
    static const char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    int column = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        const bool last = i == line.size() - 1;
        QByteArray piece;
        // A blank at the end of a line would be lost on the way: encode it.
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
            piece = QByteArray(1, char(c));
        else
            piece = QByteArray("=") + Hex[c >> 4] + Hex[c & 15];
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += int(piece.size());
    }
    return out;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 126)
            return false;
    return true;
}

// An encoded word (RFC 2047) for text beyond ASCII, in pieces that keep header lines short.
QByteArray headerText(const QString &text)
{
    if (isAscii(text))
        return text.toLatin1();
    QByteArray out;
    QString piece;
    const auto flush = [&] {
        if (piece.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + piece.toUtf8().toBase64() + "?=";
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Never split a surrogate pair between two words.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        if (piece.toUtf8().size() + text.mid(i, n).toUtf8().size() > 45)
            flush();
        piece += text.mid(i, n);
        i += n - 1;
    }
    flush();
    return out;
}

QByteArray rfc5322Date(const QDateTime &when)
{
    // Day and month names of the mail standard, whatever the user's language.
    const int offset = when.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return QLocale::c().toString(when, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")).toLatin1()
        + (offset < 0 ? '-' : '+') + QByteArray::number(magnitude / 60).rightJustified(2, '0')
        + QByteArray::number(magnitude % 60).rightJustified(2, '0');
}

// The right side of a message id: the sender's domain when it is a plain host name.
QByteArray idDomain(const QString &sender)
{
    const QString domain = sender.section(QLatin1Char('@'), -1);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.-]+$"));
    return sender.contains(QLatin1Char('@')) && plain.match(domain).hasMatch() ? domain.toLatin1()
                                                                               : QByteArray("localhost");
}

}   // namespace

AlertMail::AlertMail(const QString &sender, const QStringList &recipients, const QString &serverText,
                     const QString &detail, const QDateTime &now)
    : m_sender(sender)
    , m_serverText(withoutControls(serverText))
    , m_detail(withoutControls(detail))
    , m_now(now)
{
    for (const QString &recipient : recipients)
        if (!hasControls(recipient))
            m_recipients << recipient;
}

bool AlertMail::hasControls(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

QString AlertMail::withoutControls(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return clean;
}

QString AlertMail::subject() const
{
    return QStringLiteral("IP: ") + m_serverText + QStringLiteral(" je nedostupna !!!");
}

QStringList AlertMail::bodyLines() const
{
    return {QStringLiteral("Oznamenie programu Sentinex:"), QStringLiteral("server:"),
            m_serverText + QStringLiteral(" -  ") + m_detail, QStringLiteral("je nedostupny !!!"),
            QStringLiteral("====== cas: ") + RegionalTime::shortDate(m_now) + QLatin1Char(' ')
                + RegionalTime::longTime(m_now) + QStringLiteral(" ======")};
}

QByteArray AlertMail::message() const
{
    QByteArray out;
    out += "Date: " + rfc5322Date(m_now) + CrLf;
    out += "From: " + headerText(m_sender) + CrLf;
    // One field, one recipient a line: a message may carry only one To field.
    for (qsizetype i = 0; i < m_recipients.size(); ++i)
        out += (i == 0 ? "To: " : " ") + headerText(m_recipients[i]) + (i + 1 < m_recipients.size() ? "," : "") + CrLf;
    out += "Subject: " + headerText(subject()) + CrLf;
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' + idDomain(m_sender)
        + '>' + CrLf;
    out += "MIME-Version: 1.0" + CrLf;
    out += "Content-Type: text/plain; charset=UTF-8" + CrLf;
    out += "Content-Transfer-Encoding: quoted-printable" + CrLf;
    out += CrLf;
    for (const QString &line : bodyLines())
        out += quotedPrintable(line.toUtf8()) + CrLf;
    return out;
}
