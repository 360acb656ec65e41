/*
 * Turns server records into CSV text and back, with one column list serving both directions. An
 * import decodes the bytes, splits them into rows, recognises the layout from the header and
 * converts row after row, collecting failures as it goes. The table is touched only after the
 * whole text has passed, so a bad row leaves it as it was. Export runs the other way: it picks the
 * layout from the records, marks cells a spreadsheet would take for formulas, then quotes them.
 */
#include "servercsv.h"

#include "certificatepin.h"
#include "checktable.h"
#include "codepage.h"
#include "recordrules.h"
#include "safefilewrite.h"
#include "serveraddress.h"
#include "servertable.h"
#include "walksettings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int maxListedLines = 20;

// What a file's header says it holds.
struct Layout
{
    bool withPasswords = false;
    bool withTls = false;
};

bool isSwitch(const RecordField &f) { return f.width == 1; }

// A field that belongs to no check.
RecordField fieldOf(QString ServerRecord::*member)
{
    // The base fields are searched first, then the option fields. The last result is dereferenced
    // without a test, so the member has to be in one of the two lists.
    const auto holds = [member](const RecordField &f) { return f.member == member; };
    const auto base = std::find_if(BaseFields.begin(), BaseFields.end(), holds);
    return base != BaseFields.end() ? *base : *std::find_if(OptionFields.begin(), OptionFields.end(), holds);
}

// The fields a file holds, in its column order: the address and the ping, each check's switch
// and login; with the options each check's TLS mode, then each check's pin, then the slow limit.
QList<RecordField> columns(Layout layout)
{
    // Export writes by this list, and import matches headers and assigns values by position with
    // it. Changing the order therefore makes files exported earlier fail at the header.
    QList<RecordField> fields{fieldOf(&ServerRecord::IP), fieldOf(&ServerRecord::STAV)};
    for (const ServiceCheck *check : CheckTable::all()) {
        fields << check->fields.onSwitch.stored;
        if (check->fields.hasLogin())
            fields << check->fields.account.stored;
        if (check->fields.hasLogin() && layout.withPasswords)
            fields << check->fields.password.stored;
    }
    // Without options the list ends here, which is why the option columns have to stay behind the
    // login columns: both layouts share the same beginning.
    if (!layout.withTls)
        return fields;
    for (const ServiceCheck *check : CheckTable::all())
        fields << check->fields.tls.stored;
    for (const ServiceCheck *check : CheckTable::all())
        fields << check->fields.pin.stored;
    return fields << fieldOf(&ServerRecord::SLOWMS);
}

QStringList headerNames(Layout layout)
{
    QStringList names;
    for (const RecordField &f : columns(layout))
        names << QString::fromLatin1(f.name);
    return names;
}

// A spreadsheet runs a cell beginning with one of these as a formula; a leading ' makes it text.
// A value that begins with ' gets one more, so that reading strips exactly one.
QString neutralised(const QString &value)
{
    // The apostrophe is in the set so that the mark can be undone: =A1 is written as '=A1, and 'x
    // as ''x, and dropping one leading apostrophe gives back the original in both cases.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r'");
    return !value.isEmpty() && formulaStarts.contains(value.front()) ? QStringLiteral("'") + value : value;
}

// This applies to cells from other programs as well: a value typed there with a single leading
// apostrophe loses it, and has to be written with two to keep one.
QString withoutNeutraliser(const QString &cell)
{
    return cell.startsWith(u'\'') ? cell.mid(1) : cell;
}

QByteArray csvValue(const QString &value)
{
    // Besides the characters that CSV itself requires to be quoted, a space at either end brings
    // quotes, because some programs trim bare cells. A value a"b is written as "a""b".
    static const QRegularExpression needsQuotes(QStringLiteral("[\",\\r\\n]|^\\s|\\s$"));
    if (!value.contains(needsQuotes))
        return value.toUtf8();
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

// The line is where the row begins in the file. It can differ from the row's position in the list,
// since blank lines are skipped and a quoted value may span several lines.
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

    // Goes through the text once, one character at a time, with the flags deciding how each is
    // read. The position is a member because quotedChar moves it on over the second half of a
    // doubled quote.
    QList<Row> rows()
    {
        for (m_at = 0; m_at < m_text.size(); ++m_at) {
            const QChar c = m_text.at(m_at);
            if (m_inQuotes)
                quotedChar(c);
            else
                plainChar(c);
        }
        // The line reported is that of the opening quote, since by now the reader has run to the
        // end of the text and its current line would not help to find the mistake.
        if (m_inQuotes)
            throw CsvError(m_quoteLine, QStringLiteral("hodnota v úvodzovkách nemá zatváraciu úvodzovku"));
        // A last row without a line end is still open here. The third test catches a row that
        // consists of "" alone, where both the list and the value are empty.
        if (!m_values.isEmpty() || !m_value.isEmpty() || m_wasQuoted)
            endRow();
        return m_rows;
    }

private:
    QChar peek() const { return m_at + 1 < m_text.size() ? m_text.at(m_at + 1) : QChar(); }

    // A quote followed by another stands for one quote in the value; a single one closes it.
    // Reading "a""b" takes a, then one quote for the pair, then b, and the last quote ends the
    // value as a"b.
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
        // Only the current line advances here. The row's own line stays at its start, so an error
        // found later in the row's values points to where the row begins.
        if (c == QLatin1Char('\n'))
            ++m_line;
        m_value += c;
    }

    // The order of the tests carries the rule: comma, CRLF and LF come before the test for a
    // closed quote, so just these may follow one. A CR without LF is not a line end; in an
    // unquoted value it is kept as a character.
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
            // A quote may open a value only as its first character: ab"c is refused, and so is a
            // space before the opening quote.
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
        // Decided before endValue, which appends the open value even when it is empty and would
        // make a blank line look like a row with one value. A row of commas alone is not blank, as
        // its values are already in the list.
        const bool blank = m_values.isEmpty() && m_value.isEmpty() && !m_wasQuoted;
        endValue();
        if (!blank)
            m_rows.append({m_rowLine, m_values});
        m_values.clear();
        m_wasQuoted = false;
    }

    // A reference, not a copy: the text has to outlive the reader, as the local variable in parse
    // does.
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
    // The whole text has failed, so the lines are decoded one by one just to find the number to
    // report. Splitting at LF is sound because that byte does not occur inside a multi-byte UTF-8
    // character.
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QStringDecoder line(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = line(lines.at(i));
        if (line.hasError())
            throw CsvError(i + 1, QStringLiteral("text nie je v kódovaní UTF-8"));
    }
    throw CsvError(1, QStringLiteral("text nie je v kódovaní UTF-8"));
}

// What the file holds, from its header row.
Layout checkHeader(const QList<Row> &rows)
{
    if (rows.isEmpty())
        throw CsvError(1, QStringLiteral("súbor je prázdny, chýba riadok s názvami polí"));
    // Spaces around a name and its letter case are forgiven, but the names, their number and their
    // order have to match one of the four layouts exactly.
    QStringList names;
    for (const QString &name : rows.first().values)
        names << name.trimmed().toUpper();
    for (const Layout layout : {Layout{true, false}, Layout{false, false}, Layout{true, true}, Layout{false, true}})
        if (names == headerNames(layout))
            return layout;
    throw CsvError(rows.first().line,
                   QStringLiteral("prvý riadok musí byť %1 (bez hesiel %2), prípadne s poľami volieb %3 na konci")
                       .arg(headerNames({true, false}).join(QLatin1Char(',')),
                            headerNames({false, false}).join(QLatin1Char(',')),
                            ServerTable::optionFieldNames().join(QLatin1Char(','))));
}

// An empty result means that the value fits. Tab, CR and LF count as control characters, so a line
// break that the reader accepts inside quotes is refused here.
QString checkValue(const QString &field, const QString &value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("%1: hodnota obsahuje riadiaci znak").arg(field);
        // A character outside the basic plane takes two QChars. Both are tested and shown in the
        // message as one letter, and the index then skips the second half.
        const qsizetype length = c.isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QString letter = value.mid(i, length);
        if (!CodePage::oemCanHold(letter))
            return QStringLiteral("%1: znak „%2“ sa nedá uložiť do tabuľky (kódová stránka 852)").arg(field, letter);
        i += length - 1;
    }
    const int width = ServerTable::fieldWidth(field);
    // The width is compared with the bytes in the table's code page, not with the UTF-8 bytes of
    // the file or the length of the QString.
    const qsizetype bytes = CodePage::toOem(value).size();
    if (bytes > width)
        return QStringLiteral("%1: hodnota má %2 znakov, pole ich pojme najviac %3").arg(field).arg(bytes).arg(width);
    return {};
}

// Each check's TLS mode one it takes, its pin 64 hex digits (stored in upper case) or empty;
// the slow-answer limit empty or whole milliseconds 1 to 60000.
QString checkOptions(ServerRecord &record)
{
    // The fields are changed in place, so what is stored is the trimmed and normalised form. An
    // empty limit passes, while 0, 60001 and 2.5 are refused.
    record.SLOWMS = record.SLOWMS.trimmed();
    bool whole = false;
    const int limit = record.SLOWMS.toInt(&whole);
    if (!record.SLOWMS.isEmpty() && (!whole || limit < 1 || limit > 60000))
        return QStringLiteral("SLOWMS: hodnota musí byť prázdna alebo celé číslo 1 až 60000 (ms)");
    for (const ServiceCheck *check : CheckTable::all()) {
        QString &mode = record.*check->tlsField;
        mode = mode.trimmed().toUpper();
        // The accepted codes are single letters in one string; splitting at the empty string
        // separates them for the message, so a string XY would be listed as X, Y.
        if (!check->tlsModeOf(mode))
            return QStringLiteral("%1TLS: hodnota musí byť prázdna alebo jedna z %2")
                .arg(check->alertName, QString(check->tlsCodes).split(QString(), Qt::SkipEmptyParts).join(QStringLiteral(", ")));
        QString &pin = record.*check->trustedField;
        // No value means that the pin was refused; otherwise the form returned replaces what the
        // file held.
        const std::optional<QString> stored = CertificatePin::stored(pin);
        if (!stored)
            return QStringLiteral("%1CERT: odtlačok SHA-256 musí mať 64 šestnástkových číslic").arg(check->alertName);
        pin = *stored;
    }
    return {};
}

// The record a row becomes, or the reason it cannot. A row without passwords keeps them empty
// and is not held to the checks of passwords.
QString rowToRecord(const QStringList &values, Layout layout, const QString &anonymousPassword, bool ipv6,
                    ServerRecord &record)
{
    // The count is compared first because the loop reads values by column position. Once a problem
    // is returned the record is only partly filled, and the caller has to discard it.
    const QList<RecordField> fields = columns(layout);
    if (values.size() != fields.size())
        return QStringLiteral("riadok má %1 hodnôt, treba %2").arg(values.size()).arg(fields.size());
    for (qsizetype at = 0; at < fields.size(); ++at) {
        const RecordField &f = fields.at(at);
        const QString field = QString::fromLatin1(f.name);
        // The mark comes off before the checks, so the added apostrophe does not count towards the
        // width of the field.
        const QString value = withoutNeutraliser(values.at(at));
        record.*f.member = value;
        if (!ServerTable::fieldNames().contains(field))
            continue;   // the option fields are checked as a whole below
        if (const QString problem = checkValue(field, value); !problem.isEmpty())
            return problem;
        if (isSwitch(f) && value.compare(QLatin1String("Y"), Qt::CaseInsensitive) != 0
            && value.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0)
            return QStringLiteral("%1: hodnota musí byť Y alebo N").arg(field);
    }
    if (const QString problem = checkOptions(record); !problem.isEmpty())
        return problem;
    if (const QString problem = ServerAddress::problem(record.IP, ipv6); !problem.isEmpty())
        return problem;
    // Runs after the single values have passed, and before the last check, which therefore sees
    // the record as the rules leave it.
    RecordRules::applySwitchRules(record, CheckTable::fields(), anonymousPassword);
    // Placed after the switch rules, which are given the anonymous password, so that a password
    // they may set does not stay in a record from a file that had none.
    if (!layout.withPasswords)
        RecordRules::dropPasswords(record, CheckTable::fields());
    if (const auto failed = RecordRules::firstFailedCheck(record, CheckTable::fields(), layout.withPasswords))
        return QString::fromUtf8(failed->message);
    return {};
}

} // namespace

// The message already begins with the line number, as in "Riadok 7: …"; the number is also kept by
// itself for callers that need it.
CsvError::CsvError(int line, const QString &reason)
    : ProgramError(QStringLiteral("Riadok %1: %2").arg(line).arg(reason))
    , m_line(line)
{
}

QByteArray ServerCsv::exportText(const QList<ServerRecord> &records, bool withPasswords)
{
    // A single record with options gives the whole file the option columns. If none has them, the
    // file keeps the shorter layout.
    const bool withTls = std::any_of(records.begin(), records.end(), [](const ServerRecord &r) { return r.hasOptions(); });
    const QList<RecordField> fields = columns({withPasswords, withTls});
    QByteArray text = headerNames({withPasswords, withTls}).join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (const ServerRecord &record : records) {
        for (qsizetype at = 0; at < fields.size(); ++at) {
            if (at > 0)
                text += ',';
            // The mark goes on before the quotes, because reading undoes them in reverse: the
            // reader removes the quotes, then rowToRecord removes the mark.
            text += csvValue(neutralised(record.*fields.at(at).member));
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
    // The row counts live records only; recordAt turns it into the record's number in the table,
    // which storedRecord takes.
    for (int row = 0; row < count; ++row)
        records.append(table.storedRecord(table.recordAt(row)));
    return records;
}

void ServerCsv::exportFile(const ServerTable &table, const QString &path, bool withPasswords)
{
    const QByteArray text = exportText(liveRecords(table), withPasswords);
    SafeFileWrite file(path);
    // Asked for before the write, so that the restriction is in place when the passwords reach the
    // disk.
    if (withPasswords)
        file.ownerOnly();
    if (!file.write(text))
        throw ProgramError(QStringLiteral("Súbor %1 sa nedá zapísať: %2").arg(path, file.errorString()));
}

// A failing row does not stop the loop, so one run reports the rest of the failing rows too. The
// exception then discards the records that passed. withoutPasswords may be null; otherwise it
// receives the addresses of records that still need a password.
QList<ServerRecord> ServerCsv::parse(const QByteArray &bytes, const QString &anonymousPassword,
                                     QStringList *withoutPasswords)
{
    const QString text = decodeUtf8(bytes);
    const QList<Row> rows = Reader(text).rows();
    const Layout layout = checkHeader(rows);
    const bool withPasswords = layout.withPasswords;
    const bool ipv6 = Ipv6Setting();
    QList<ServerRecord> records;
    records.reserve(rows.size() - 1);
    // Lines are counted from 1, so 0 means that no row has failed yet.
    int firstLine = 0;
    QString firstReason;
    QList<int> otherLines;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        ServerRecord record;
        const QString reason = rowToRecord(rows.at(i).values, layout, anonymousPassword, ipv6, record);
        if (reason.isEmpty()) {
            records.append(record);
            if (!withPasswords && RecordRules::lacksPassword(record, CheckTable::fields()) && withoutPasswords)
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

// Repeated addresses are counted but still added. An address new to the table that stands on two
// rows gives alreadyPresent 1 and imported 2, because each row's address joins the known ones. The
// comparison ignores letter case.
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
    // The option fields have to exist before the records are appended, or their options would have
    // no place in the table. The table is extended only if a record needs it, and the returned
    // name of the copy goes into the summary.
    if (!table.hasOptionFields()
        && std::any_of(records.begin(), records.end(), [](const ServerRecord &r) { return r.hasOptions(); }))
        summary.tableCopy = table.addOptionFields();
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
    // A path that does not exist passes this test on purpose: opening it fails below and gives the
    // system's own reason.
    if (info.exists() && !info.isFile())
        throw ProgramError(QStringLiteral("%1 nie je obyčajný súbor; zoznam serverov sa číta len zo súboru.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ProgramError(QStringLiteral("Súbor %1 sa nedá čítať: %2").arg(path, file.errorString()));
    // One byte more than the limit is requested: getting it proves that the file is too large,
    // without relying on a reported size and without reading the rest.
    const QByteArray bytes = file.read(MaxImportBytes + 1);
    if (bytes.size() > MaxImportBytes)
        throw ProgramError(QStringLiteral("Súbor %1 je väčší ako %2 MB, taký zoznam serverov sa nenačíta; nič sa nepridalo.")
                               .arg(path).arg(MaxImportBytes / (1024 * 1024)));
    // A read that breaks off can return fewer bytes with no other sign, so the error state is
    // checked before they are taken for the whole list.
    if (file.error() != QFileDevice::NoError)
        throw ProgramError(QStringLiteral("Súbor %1 sa nedá čítať: %2").arg(path, file.errorString()));
    return bytes;
}

QString ServerCsv::summaryText(const ImportSummary &summary)
{
    QString text = QStringLiteral("Pridané záznamy: %1, z toho s adresou, ktorá už v tabuľke bola: %2")
                       .arg(summary.imported)
                       .arg(summary.alreadyPresent);
    if (!summary.tableCopy.isEmpty())
        text += QStringLiteral("\nTabuľka dostala polia pre voľby serverov; jej pôvodná podoba je v súbore %1").arg(summary.tableCopy);
    // The list is cut after 20 addresses, with an ellipsis showing that there are more.
    if (!summary.withoutPasswords.isEmpty()) {
        QStringList listed = summary.withoutPasswords.mid(0, maxListedLines);
        if (summary.withoutPasswords.size() > maxListedLines)
            listed << QStringLiteral("…");
        text += QStringLiteral("\nSúbor bol bez hesiel; doplňte heslo FTP alebo POP3 serverom: %1")
                    .arg(listed.join(QStringLiteral(", ")));
    }
    return text;
}
