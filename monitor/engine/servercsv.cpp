#include "servercsv.h"

#include "codepage.h"
#include "ipv4.h"
#include "ipv6.h"
#include "recordrules.h"
#include "safefilewrite.h"
#include "servertable.h"
#include "walksettings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

namespace {

using Member = QString ServerRecord::*;
// In the order of ServerTable::fieldNames().
constexpr Member members[] = {&ServerRecord::IP,      &ServerRecord::STAV, &ServerRecord::HTTP, &ServerRecord::FTP,
                              &ServerRecord::FTPNAME, &ServerRecord::FTPPASS, &ServerRecord::SMTP, &ServerRecord::POP,
                              &ServerRecord::POPNAME, &ServerRecord::POPPASS};
constexpr int fieldCount = int(std::size(members));
constexpr int maxListedLines = 20;

bool isSwitch(int field) { return ServerTable::fieldWidth(ServerTable::fieldNames().at(field)) == 1; }
bool isPassword(Member m) { return m == &ServerRecord::FTPPASS || m == &ServerRecord::POPPASS; }

// The fields a file holds, as indexes into members.
QList<int> columns(bool withPasswords)
{
    QList<int> fields;
    for (int i = 0; i < fieldCount; ++i) {
        if (withPasswords || !isPassword(members[i]))
            fields << i;
    }
    return fields;
}

QStringList headerNames(bool withPasswords)
{
    QStringList names;
    for (int i : columns(withPasswords))
        names << ServerTable::fieldNames().at(i);
    return names;
}

// A spreadsheet runs a cell beginning with one of these as a formula; a leading ' makes it text.
// A value that begins with ' gets one more, so that reading strips exactly one.
QString neutralised(const QString &value)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r'");
    return !value.isEmpty() && formulaStarts.contains(value.front()) ? QStringLiteral("'") + value : value;
}

QString withoutNeutraliser(const QString &cell)
{
    return cell.startsWith(u'\'') ? cell.mid(1) : cell;
}

QByteArray csvValue(const QString &value)
{
    static const QRegularExpression needsQuotes(QStringLiteral("[\",\\r\\n]|^\\s|\\s$"));
    if (!value.contains(needsQuotes))
        return value.toUtf8();
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

struct Row
{
    int line;
    QStringList values;
};

// RFC 4180 with LF accepted for CRLF; blank lines are skipped. Quote errors stop at once.
class Reader
{
public:
    explicit Reader(const QString &text) : m_text(text) {}

    QList<Row> rows()
    {
        for (m_at = 0; m_at < m_text.size(); ++m_at) {
            const QChar c = m_text.at(m_at);
            if (m_inQuotes)
                quotedChar(c);
            else
                plainChar(c);
        }
        if (m_inQuotes)
            throw CsvError(m_quoteLine, QStringLiteral("hodnota v úvodzovkách nemá zatváraciu úvodzovku"));
        if (!m_values.isEmpty() || !m_value.isEmpty() || m_wasQuoted)
            endRow();
        return m_rows;
    }

private:
    QChar peek() const { return m_at + 1 < m_text.size() ? m_text.at(m_at + 1) : QChar(); }

    void quotedChar(QChar c)
    {
        if (c == QLatin1Char('"')) {
            if (peek() == QLatin1Char('"')) {
                m_value += c;
                ++m_at;
            } else {
                m_inQuotes = false;
                m_afterQuote = true;
            }
            return;
        }
        if (c == QLatin1Char('\n'))
            ++m_line;
        m_value += c;
    }

    void plainChar(QChar c)
    {
        if (c == QLatin1Char(',')) {
            endValue();
        } else if (c == QLatin1Char('\r') && peek() == QLatin1Char('\n')) {
            // the LF ends the row
        } else if (c == QLatin1Char('\n')) {
            endRow();
            m_rowLine = ++m_line;
        } else if (m_afterQuote) {
            throw CsvError(m_line, QStringLiteral("za zatváracou úvodzovkou smie byť len čiarka alebo koniec riadku"));
        } else if (c == QLatin1Char('"')) {
            if (!m_value.isEmpty())
                throw CsvError(m_line, QStringLiteral("úvodzovka vnútri hodnoty, ktorá nie je v úvodzovkách"));
            m_inQuotes = m_wasQuoted = true;
            m_quoteLine = m_line;
        } else {
            m_value += c;
        }
    }

    void endValue()
    {
        m_values << m_value;
        m_value.clear();
        m_afterQuote = false;
    }

    void endRow()
    {
        const bool blank = m_values.isEmpty() && m_value.isEmpty() && !m_wasQuoted;
        endValue();
        if (!blank)
            m_rows.append({m_rowLine, m_values});
        m_values.clear();
        m_wasQuoted = false;
    }

    const QString &m_text;
    qsizetype m_at = 0;
    int m_line = 1;
    int m_rowLine = 1;
    int m_quoteLine = 1;
    bool m_inQuotes = false;
    bool m_wasQuoted = false;    // the row so far had a quoted value: not blank
    bool m_afterQuote = false;
    QString m_value;
    QStringList m_values;
    QList<Row> m_rows;
};

QString decodeUtf8(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (!decoder.hasError())
        return text;
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QStringDecoder line(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = line(lines.at(i));
        if (line.hasError())
            throw CsvError(i + 1, QStringLiteral("text nie je v kódovaní UTF-8"));
    }
    throw CsvError(1, QStringLiteral("text nie je v kódovaní UTF-8"));
}

// Whether the file holds the passwords.
bool checkHeader(const QList<Row> &rows)
{
    if (rows.isEmpty())
        throw CsvError(1, QStringLiteral("súbor je prázdny, chýba riadok s názvami polí"));
    QStringList names;
    for (const QString &name : rows.first().values)
        names << name.trimmed().toUpper();
    if (names == headerNames(true))
        return true;
    if (names == headerNames(false))
        return false;
    throw CsvError(rows.first().line, QStringLiteral("prvý riadok musí byť %1 (bez hesiel %2)")
                                          .arg(headerNames(true).join(QLatin1Char(',')),
                                               headerNames(false).join(QLatin1Char(','))));
}

// A dotted IPv4 address in any form the resolver takes, or a host name. Nothing may follow
// the address: the resolver stops at a blank and takes "10.0.0.1 x" for 10.0.0.1.
bool isAddress(const QString &text)
{
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (text.contains(blank))
        return false;
    static const QRegularExpression hostName(
        QStringLiteral("^(?=.{1,253}\\.?$)([A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)"
                       "(?:\\.[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*\\.?$"));
    if (Ipv4::fromText(text))
        return true;
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    if (text.contains(digitsAndDots))
        return false; // looks like an address but is none, e.g. 10.0.0.300
    return text.contains(hostName);
}

// Why an address is refused once IPv6 servers are allowed: an IPv6 literal without the zone it
// needs, or no address at all.
QString ipv6AddressProblem(const QString &address)
{
    const QString refusal = Ipv6::refusal(address);
    return refusal.isEmpty() ? QStringLiteral("IP: „%1“ nie je adresa IPv4, IPv6 ani názov počítača").arg(address)
                             : QStringLiteral("IP: ") + refusal;
}

QString checkValue(const QString &field, const QString &value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("%1: hodnota obsahuje riadiaci znak").arg(field);
        const qsizetype length = c.isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QString letter = value.mid(i, length);
        if (!CodePage::oemCanHold(letter))
            return QStringLiteral("%1: znak „%2“ sa nedá uložiť do tabuľky (kódová stránka 852)").arg(field, letter);
        i += length - 1;
    }
    const int width = ServerTable::fieldWidth(field);
    const qsizetype bytes = CodePage::toOem(value).size();
    if (bytes > width)
        return QStringLiteral("%1: hodnota má %2 znakov, pole ich pojme najviac %3").arg(field).arg(bytes).arg(width);
    return {};
}

// The record a row becomes, or the reason it cannot. A row without passwords keeps them empty
// and is not held to the checks of passwords.
QString rowToRecord(const QStringList &values, bool withPasswords, const QString &anonymousPassword, bool ipv6,
                    ServerRecord &record)
{
    const QList<int> fields = columns(withPasswords);
    if (values.size() != fields.size())
        return QStringLiteral("riadok má %1 hodnôt, treba %2").arg(values.size()).arg(fields.size());
    for (qsizetype at = 0; at < fields.size(); ++at) {
        const int i = fields.at(at);
        const QString &field = ServerTable::fieldNames().at(i);
        const QString value = withoutNeutraliser(values.at(at));
        if (const QString problem = checkValue(field, value); !problem.isEmpty())
            return problem;
        if (isSwitch(i) && value.compare(QLatin1String("Y"), Qt::CaseInsensitive) != 0
            && value.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0)
            return QStringLiteral("%1: hodnota musí byť Y alebo N").arg(field);
        record.*members[i] = value;
    }
    const QString address = record.IP.trimmed();
    if (!address.isEmpty() && !isAddress(address) && !(ipv6 && Ipv6::fromText(address)))
        return ipv6 ? ipv6AddressProblem(address) : QStringLiteral("IP: „%1“ nie je adresa IPv4 ani názov počítača").arg(address);
    RecordRules::applySwitchRules(record, anonymousPassword);
    if (!withPasswords) {
        record.POPPASS.clear();
        // The anonymous login's password is the program's own setting, not a secret of the list.
        if (!RecordRules::checked(record.FTP) || record.FTPNAME != QLatin1String("anonymous"))
            record.FTPPASS.clear();
    }
    if (const RecordRules::SaveCheck *failed = RecordRules::firstFailedCheck(record, withPasswords))
        return QString::fromUtf8(failed->message);
    return {};
}

} // namespace

CsvError::CsvError(int line, const QString &reason)
    : ProgramError(QStringLiteral("Riadok %1: %2").arg(line).arg(reason))
    , m_line(line)
{
}

QByteArray ServerCsv::exportText(const QList<ServerRecord> &records, bool withPasswords)
{
    const QList<int> fields = columns(withPasswords);
    QByteArray text = headerNames(withPasswords).join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (const ServerRecord &record : records) {
        for (qsizetype at = 0; at < fields.size(); ++at) {
            if (at > 0)
                text += ',';
            text += csvValue(neutralised(record.*members[fields.at(at)]));
        }
        text += "\r\n";
    }
    return text;
}

QList<ServerRecord> ServerCsv::liveRecords(const ServerTable &table)
{
    QList<ServerRecord> records;
    const int count = table.liveCount();
    records.reserve(count);
    for (int row = 0; row < count; ++row)
        records.append(table.storedRecord(table.recordAt(row)));
    return records;
}

void ServerCsv::exportFile(const ServerTable &table, const QString &path, bool withPasswords)
{
    const QByteArray text = exportText(liveRecords(table), withPasswords);
    SafeFileWrite file(path);
    if (withPasswords)
        file.ownerOnly();
    if (!file.write(text))
        throw ProgramError(QStringLiteral("Súbor %1 sa nedá zapísať: %2").arg(path, file.errorString()));
}

QList<ServerRecord> ServerCsv::parse(const QByteArray &bytes, const QString &anonymousPassword,
                                     QStringList *withoutPasswords)
{
    const QString text = decodeUtf8(bytes);
    const QList<Row> rows = Reader(text).rows();
    const bool withPasswords = checkHeader(rows);
    const bool ipv6 = Ipv6Setting();
    QList<ServerRecord> records;
    records.reserve(rows.size() - 1);
    int firstLine = 0;
    QString firstReason;
    QList<int> otherLines;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        ServerRecord record;
        const QString reason = rowToRecord(rows.at(i).values, withPasswords, anonymousPassword, ipv6, record);
        if (reason.isEmpty()) {
            records.append(record);
            const bool needsOne = (RecordRules::checked(record.FTP) && record.FTPPASS.isEmpty())
                                  || (RecordRules::checked(record.POP) && record.POPPASS.isEmpty());
            if (!withPasswords && needsOne && withoutPasswords)
                withoutPasswords->append(record.IP.trimmed());
        } else if (firstLine == 0) {
            firstLine = rows.at(i).line;
            firstReason = reason;
        } else {
            otherLines << rows.at(i).line;
        }
    }
    if (firstLine == 0)
        return records;
    if (!otherLines.isEmpty()) {
        QStringList listed;
        for (int line : otherLines.mid(0, maxListedLines))
            listed << QString::number(line);
        if (otherLines.size() > maxListedLines)
            listed << QStringLiteral("…");
        firstReason += QStringLiteral("\nChybné sú aj riadky %1.").arg(listed.join(QStringLiteral(", ")));
    }
    throw CsvError(firstLine, firstReason);
}

ServerCsv::ImportSummary ServerCsv::importText(ServerTable &table, const QByteArray &bytes, const QString &anonymousPassword)
{
    QStringList withoutPasswords;
    const QList<ServerRecord> records = parse(bytes, anonymousPassword, &withoutPasswords);
    return append(table, records, withoutPasswords);
}

ServerCsv::ImportSummary ServerCsv::append(ServerTable &table, const QList<ServerRecord> &records,
                                           const QStringList &withoutPasswords)
{
    QSet<QString> known;
    for (int row = 0, count = table.liveCount(); row < count; ++row)
        known.insert(table.storedValue(table.recordAt(row), QStringLiteral("IP")).toLower());
    ImportSummary summary;
    for (const ServerRecord &record : records) {
        const QString address = record.IP.trimmed().toLower();
        if (known.contains(address))
            ++summary.alreadyPresent;
        known.insert(address);
    }
    table.appendRecords(records);
    summary.imported = int(records.size());
    summary.withoutPasswords = withoutPasswords;
    return summary;
}

ServerCsv::ImportSummary ServerCsv::importFile(ServerTable &table, const QString &path, const QString &anonymousPassword)
{
    return importText(table, readFile(path), anonymousPassword);
}

QByteArray ServerCsv::readFile(const QString &path)
{
    // A device or a pipe has no size to check, may never end (/dev/zero) or block the open.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw ProgramError(QStringLiteral("%1 nie je obyčajný súbor; zoznam serverov sa číta len zo súboru.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ProgramError(QStringLiteral("Súbor %1 sa nedá čítať: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.read(MaxImportBytes + 1);
    if (bytes.size() > MaxImportBytes)
        throw ProgramError(QStringLiteral("Súbor %1 je väčší ako %2 MB, taký zoznam serverov sa nenačíta; nič sa nepridalo.")
                               .arg(path).arg(MaxImportBytes / (1024 * 1024)));
    if (file.error() != QFileDevice::NoError)
        throw ProgramError(QStringLiteral("Súbor %1 sa nedá čítať: %2").arg(path, file.errorString()));
    return bytes;
}

QString ServerCsv::summaryText(const ImportSummary &summary)
{
    QString text = QStringLiteral("Pridané záznamy: %1, z toho s adresou, ktorá už v tabuľke bola: %2")
                       .arg(summary.imported)
                       .arg(summary.alreadyPresent);
    if (!summary.withoutPasswords.isEmpty()) {
        QStringList listed = summary.withoutPasswords.mid(0, maxListedLines);
        if (summary.withoutPasswords.size() > maxListedLines)
            listed << QStringLiteral("…");
        text += QStringLiteral("\nSúbor bol bez hesiel; doplňte heslo FTP alebo POP3 serverom: %1")
                    .arg(listed.join(QStringLiteral(", ")));
    }
    return text;
}
