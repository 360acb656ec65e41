/*
 * Turns server records into CSV text and CSV text back into checked records, which it adds to a
 * table. Export settles the columns first, then writes a header and one row per record. Import
 * runs through readFile(), parse() and append(): the bytes are decoded, Reader cuts them into rows
 * with line numbers, checkHeader() settles the columns, and rowToRecord() checks and completes
 * each row. One bad row makes parse() throw before the table is touched, so the good rows are not
 * added without it. append() then checks widths, adds missing fields and appends the records, in
 * that order.
 */
#include "monitor/data/servercsv.h"

#include "common/codepage.h"
#include "common/safefilewrite.h"
#include "monitor/checks/certificatepin.h"
#include "monitor/checks/checktable.h"
#include "monitor/data/recordrules.h"
#include "monitor/data/servertable.h"
#include "monitor/echo/serveraddress.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace {

// Limits both the line numbers in an import error and the servers named in the summary; a longer
// list is cut here and ends with "…".
constexpr int maxListedLines = 20;

// What a file holds, from its header row: the fields every table has (without the passwords in
// a list without them), then option fields by name, those this version does not know included.
struct Columns
{
    bool withPasswords = true;
    QStringList names;
};

bool isPassword(const QString &field)
{
    for (const CheckFields *check : CheckTable::fields())
        if (check->password.exists() && field == QLatin1StringView(check->password.stored.name))
            return true;
    return false;
}

// The order is that of the layout, and checkHeader() compares a file's first columns with this
// same list. Export and import therefore agree only as long as both take their base columns from
// here.
QStringList baseNames(bool withPasswords)
{
    QStringList names;
    for (const RecordField &f : CheckTable::layout().base)
        if (withPasswords || !isPassword(QString::fromLatin1(f.name)))
            names << QString::fromLatin1(f.name);
    return names;
}

QString valueOf(const ServerRecord &record, const QString &field)
{
    return record.value(field);
}

// The columns of a list of these records: the option fields only when one of them holds a value.
Columns columnsOf(const QList<ServerRecord> &records, bool withPasswords, const QStringList &optionFields)
{
    // Password fields are filtered out before the values are looked at, so in a list without
    // passwords a stored password alone does not bring in the option columns.
    Columns columns{withPasswords, baseNames(withPasswords)};
    QStringList options;
    for (const QString &name : optionFields)
        if (withPasswords || !isPassword(name))
            options << name;
    const bool anyOption = std::any_of(records.begin(), records.end(), [&options](const ServerRecord &record) {
        return std::any_of(options.begin(), options.end(),
                           [&record](const QString &name) { return !valueOf(record, name).isEmpty(); });
    });
    // All or none: one value in one record adds every option column, and the other records get
    // empty cells there.
    if (anyOption)
        columns.names += options;
    return columns;
}

// The option fields of the layout, then any other field the records hold, by name.
QStringList optionFieldsOf(const QList<ServerRecord> &records)
{
    // Each option group a record holds a value in, whole, as a table gets them.
    QStringList names;
    for (const std::vector<RecordField> &group : CheckTable::layout().optionGroups) {
        const bool held = std::any_of(group.begin(), group.end(), [&records](const RecordField &f) {
            return std::any_of(records.begin(), records.end(), [&f](const ServerRecord &record) {
                return !record.value(QString::fromLatin1(f.name)).isEmpty();
            });
        });
        if (held)
            for (const RecordField &f : group)
                names << QString::fromLatin1(f.name);
    }
    QStringList others;
    for (const ServerRecord &record : records)
        for (const QString &name : record.namesWithValues())
            if (!CheckTable::layout().find(name) && !others.contains(name))
                others << name;
    // Sorted so that the column order does not depend on which record happens to hold a field
    // first.
    others.sort();
    return names + others;
}

bool isFieldName(const QString &name)
{
    // At most ten characters, the longest name a dBase field descriptor can hold.
    static const QRegularExpression valid(QStringLiteral("^[A-Z][A-Z0-9_]{0,9}$"));
    return valid.match(name).hasMatch();
}

// A spreadsheet runs a cell beginning with one of these as a formula; a leading ' makes it text.
// A value that begins with ' gets one more, so that reading strips exactly one.
QString neutralised(const QString &value)
{
    // The apostrophe is in this set as well, because reading strips one from any cell that starts
    // with it. "-5" is written as "'-5" and "'x" as "''x", and both come back unchanged.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r'");
    return !value.isEmpty() && formulaStarts.contains(value.front()) ? QStringLiteral("'") + value : value;
}

QString withoutNeutraliser(const QString &cell)
{
    return cell.startsWith(u'\'') ? cell.mid(1) : cell;
}

QByteArray csvValue(const QString &value)
{
    // Besides the characters that CSV requires quotes for, a blank at either end is quoted too, so
    // that it is visibly part of the value. For example, a"b becomes "a""b" with its outer quotes.
    static const QRegularExpression needsQuotes(QStringLiteral("[\",\\r\\n]|^\\s|\\s$"));
    if (!value.contains(needsQuotes))
        return value.toUtf8();
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

struct Row
{
    // The line the row starts on, counted from 1. It differs from the row's number once blank
    // lines or line breaks inside quotes occur.
    int line;
    QStringList values;
};

// RFC 4180 with LF accepted for CRLF; blank lines are skipped. Quote errors stop at once.
class Reader
{
public:
    // Only a reference to the text is kept, so the text must outlive the reader.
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
        // An unclosed quote swallows the rest of the file, so the error names the line where the
        // quote opened and not the last line.
        if (m_inQuotes)
            throw CsvError(m_quoteLine, QStringLiteral("hodnota v úvodzovkách nemá zatváraciu úvodzovku"));
        // The last row may lack its line end. After a final LF all three are empty and no extra
        // row appears, while "a," at the very end still gives two values, the second one empty.
        if (!m_values.isEmpty() || !m_value.isEmpty() || m_wasQuoted)
            endRow();
        return m_rows;
    }

private:
    // At the end of the text this is a null character, which equals neither a quote nor LF, so a
    // closing quote may be the very last character.
    QChar peek() const { return m_at + 1 < m_text.size() ? m_text.at(m_at + 1) : QChar(); }

    void quotedChar(QChar c)
    {
        if (c == QLatin1Char('"')) {
            // A doubled quote stands for one: the first is added and the second stepped over here,
            // before the loop in rows() advances once more. Any other quote closes the value.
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
        // The order of the branches is the rule: comma, CRLF and LF are handled before the
        // m_afterQuote test, so they are all that may follow a closing quote. A CR without LF is
        // not a row end and falls through to the later branches.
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
            // m_inQuotes ends with the closing quote, but m_wasQuoted stays set until the row
            // ends.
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
        // Worked out before endValue(), which appends a value even for an empty line. A line
        // holding just "" is not blank and becomes a row with one empty value.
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
    bool m_wasQuoted = false;   // the row so far had a quoted value: not blank
    bool m_afterQuote = false;
    QString m_value;
    QStringList m_values;
    QList<Row> m_rows;
};

QString decodeUtf8(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the input an error instead of leaving the
    // decoder waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (!decoder.hasError())
        return text;
    // The whole text has failed by now, so each line is decoded again only to find the number to
    // report. Splitting the bytes at LF cannot cut a character, since that byte does not occur
    // inside a multi-byte UTF-8 sequence.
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
Columns checkHeader(const QList<Row> &rows)
{
    if (rows.isEmpty())
        throw CsvError(1, QStringLiteral("súbor je prázdny, chýba riadok s názvami polí"));
    QStringList names;
    for (const QString &name : rows.first().values)
        names << name.trimmed().toUpper();
    // The header decides whether the file carries passwords: the full base list is tried first,
    // then the one without password columns. The base columns must match in name and order; case
    // and surrounding blanks were evened out above.
    for (const bool withPasswords : {true, false}) {
        const QStringList base = baseNames(withPasswords);
        if (names.mid(0, base.size()) != base)
            continue;
        const QStringList options = names.mid(base.size());
        for (const QString &name : options) {
            if (!isFieldName(name))
                throw CsvError(
                    rows.first().line,
                    QStringLiteral("„%1“ nie je názov poľa tabuľky (písmeno a najviac 9 písmen, číslic alebo _)")
                        .arg(name));
            // Counted over all names, so an option that repeats a base column is refused too.
            // Otherwise the later column would overwrite the earlier one in rowToRecord().
            if (names.count(name) > 1)
                throw CsvError(rows.first().line, QStringLiteral("pole %1 je v prvom riadku viac ako raz").arg(name));
        }
        return {withPasswords, names};
    }
    QStringList optionNames;
    for (const RecordField &f : CheckTable::layout().optionFields())
        optionNames << QString::fromLatin1(f.name);
    throw CsvError(rows.first().line,
                   QStringLiteral("prvý riadok musí byť %1 (bez hesiel %2), prípadne s poľami volieb %3 na konci")
                       .arg(baseNames(true).join(QLatin1Char(',')), baseNames(false).join(QLatin1Char(',')),
                            optionNames.join(QLatin1Char(','))));
}

QString checkValue(const QString &field, const QString &value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("%1: hodnota obsahuje riadiaci znak").arg(field);
        // A character outside the basic plane takes two QChars. Both are tested and quoted in the
        // message as one letter, and the loop then skips the second half.
        const qsizetype length = c.isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QString letter = value.mid(i, length);
        if (!CodePage::oemCanHold(letter))
            return QStringLiteral("%1: znak „%2“ sa nedá uložiť do tabuľky (kódová stránka 852)").arg(field, letter);
        i += length - 1;
    }
    // A field this version does not know is held to the width the table gives it when added.
    const RecordField *known = CheckTable::layout().find(field);
    // The width is compared with the encoded bytes, because bytes are what the table's field
    // holds. A field missing from the layout passes here and is measured later by checkWidths().
    const qsizetype bytes = CodePage::toOem(value).size();
    const int width = known ? known->width : 0;
    if (known && bytes > width)
        return QStringLiteral("%1: hodnota má %2 znakov, pole ich pojme najviac %3").arg(field).arg(bytes).arg(width);
    return {};
}

bool isYesNo(const QString &value)
{
    return value.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0
        || value.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0;
}

// A check's TLS mode one it takes, its pin 64 hex digits (stored in upper case) or empty, a
// switch in a group of its own Y, N or empty, an option of its own as the check says.
QString checkFieldsOf(const ServiceCheck &check, ServerRecord &record)
{
    // Values are normalised and written back as the checks go, so a failure leaves the record
    // partly changed. parse() drops such a record.
    const CheckFields &fields = check.fields;
    if (fields.tls.exists()) {
        const QString mode = check.tlsCode(record).trimmed().toUpper();
        record.setValue(QLatin1StringView(fields.tls.stored.name), mode);
        // An empty split separator takes the codes apart into single characters, so codes "AB"
        // would be listed in the message as "A, B".
        if (!check.tlsModeOf(mode))
            return QStringLiteral("%1: hodnota musí byť prázdna alebo jedna z %2")
                .arg(check.tlsFieldName(),
                     QString(check.tlsCodes).split(QString(), Qt::SkipEmptyParts).join(QStringLiteral(", ")));
    }
    if (fields.pin.exists()) {
        const std::optional<QString> stored = CertificatePin::stored(check.pinOf(record));
        if (!stored)
            return QStringLiteral("%1: odtlačok SHA-256 musí mať 64 šestnástkových číslic")
                .arg(QLatin1StringView(fields.pin.stored.name));
        record.setValue(QLatin1StringView(fields.pin.stored.name), *stored);
    }
    const QLatin1StringView onSwitch(fields.onSwitch.stored.name);
    if (fields.placement == CheckFields::Placement::OwnGroup && !record.value(onSwitch).isEmpty()
        && !isYesNo(record.value(onSwitch)))
        return QStringLiteral("%1: hodnota musí byť Y, N alebo prázdna").arg(onSwitch);
    for (const CheckField &option : fields.options) {
        QString value = record.value(QLatin1StringView(option.stored.name));
        // Whatever value holds after the check is what gets stored below, and the first problem
        // found ends the checks.
        if (const QString problem = option.problem ? option.problem(value) : QString(); !problem.isEmpty())
            return QStringLiteral("%1: %2").arg(QLatin1StringView(option.stored.name), problem);
        record.setValue(QLatin1StringView(option.stored.name), value);
    }
    return {};
}

// Each check's fields as checkFieldsOf() says; the slow-answer limit empty or whole
// milliseconds 1 to 60000.
QString checkOptions(ServerRecord &record)
{
    record.SLOWMS = record.SLOWMS.trimmed();
    bool whole = false;
    const int limit = record.SLOWMS.toInt(&whole);
    // The empty text has to be let through explicitly, since toInt() fails on it as it does on
    // "abc". 1 and 60000 are accepted, 0 and 60001 are not.
    if (!record.SLOWMS.isEmpty() && (!whole || limit < 1 || limit > 60000))
        return QStringLiteral("SLOWMS: hodnota musí byť prázdna alebo celé číslo 1 až 60000 (ms)");
    for (const ServiceCheck *check : CheckTable::all())
        if (const QString problem = checkFieldsOf(*check, record); !problem.isEmpty())
            return problem;
    return {};
}

// The record a row becomes, or the reason it cannot. A row without passwords keeps them empty
// and is not held to the checks of passwords.
QString rowToRecord(const QStringList &values, const Columns &columns, const QString &anonymousPassword, bool ipv6,
                    ServerRecord &record)
{
    // Must come first: the loop below reads values by column number, and a short row would run
    // past its end.
    if (values.size() != columns.names.size())
        return QStringLiteral("riadok má %1 hodnôt, treba %2").arg(values.size()).arg(columns.names.size());
    const TableLayout &layout = CheckTable::layout();
    for (qsizetype at = 0; at < columns.names.size(); ++at) {
        const QString &field = columns.names.at(at);
        // The reader has already removed the CSV quotes, so this apostrophe is the first character
        // of the cell itself, the reverse order of exportText().
        const QString value = withoutNeutraliser(values.at(at));
        record.setValue(field, value);
        if (!layout.isBase(field))
            continue;   // the option fields are checked when the record is whole
        if (const QString problem = checkValue(field, value); !problem.isEmpty())
            return problem;
        // Base fields one character wide are taken as switches. An empty cell is refused, unlike
        // the switches checkFieldsOf() looks at, which may be empty.
        if (layout.find(field)->width == 1 && !isYesNo(value))
            return QStringLiteral("%1: hodnota musí byť Y alebo N").arg(field);
    }
    if (const QString problem = checkOptions(record); !problem.isEmpty())
        return problem;
    // The option columns are measured only now, after checkOptions() has trimmed or upper-cased
    // some of them, so that the checks see the values that will be stored.
    for (const QString &field : columns.names.mid(baseNames(columns.withPasswords).size()))
        if (const QString problem = checkValue(field, valueOf(record, field)); !problem.isEmpty())
            return problem;
    if (const QString problem = ServerAddress::problem(record.IP, ipv6); !problem.isEmpty())
        return problem;
    // The order matters. The switch rules first supply the anonymous login and empty the logins
    // that are off, then dropPasswords() can tell which passwords to keep, and the required values
    // are tested last, on the record as it will be saved.
    RecordRules::applySwitchRules(record, CheckTable::fields(), anonymousPassword);
    if (!columns.withPasswords)
        RecordRules::dropPasswords(record, CheckTable::fields());
    if (const auto failed = RecordRules::firstFailedCheck(record, CheckTable::fields(), columns.withPasswords))
        return QString::fromUtf8(failed->message);
    return {};
}

// A value of a field this version does not know must fit the width the table gives that field
// (one the table lacks is refused when the fields are added).
void checkWidths(const ServerTable &table, const QList<ServerRecord> &records)
{
    for (const ServerRecord &record : records)
        for (const QString &name : record.namesWithValues()) {
            // Fields of the layout were already measured in checkValue(); what remains are the
            // fields known only from the table file.
            if (table.layout().find(name))
                continue;
            const qsizetype bytes = CodePage::toOem(record.value(name)).size();
            if (const int width = table.fileFieldWidth(name); width > 0 && bytes > width)
                throw TableError(QStringLiteral("Server %1: hodnota poľa %2 má %3 znakov, pole tabuľky %4 ich pojme "
                                                "najviac %5; nič sa nepridalo.")
                                     .arg(record.IP.trimmed(), name)
                                     .arg(bytes)
                                     .arg(table.filePath())
                                     .arg(width));
        }
}

}   // namespace

CsvError::CsvError(int line, const QString &reason)
    : ProgramError(QStringLiteral("Riadok %1: %2").arg(line).arg(reason))
    , m_line(line)
{}

QByteArray ServerCsv::exportText(const QList<ServerRecord> &records, bool withPasswords,
                                 const QStringList &optionFields)
{
    // An empty optionFields means "work them out from the records". This is also what happens when
    // exportFile() finds nothing but base fields in the table.
    const Columns columns = columnsOf(records, withPasswords,
                                      optionFields.isEmpty() ? optionFieldsOf(records) : optionFields);
    QByteArray text = columns.names.join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (const ServerRecord &record : records) {
        for (qsizetype at = 0; at < columns.names.size(); ++at) {
            if (at > 0)
                text += ',';
            // The apostrophe goes in before the quoting, so it ends up inside the quotes: =1,2 is
            // written as "'=1,2" with its quotes.
            text += csvValue(neutralised(valueOf(record, columns.names.at(at))));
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
    QStringList optionFields = table.fieldsOfFile();
    // The base fields are taken out because columnsOf() puts them in front itself; left in, they
    // would appear twice in the header.
    optionFields.erase(std::remove_if(optionFields.begin(), optionFields.end(),
                                      [&table](const QString &name) { return table.layout().isBase(name); }),
                       optionFields.end());
    const QByteArray text = exportText(liveRecords(table), withPasswords, optionFields);
    SafeFileWrite file(path);
    // Requested before write(), since this text includes the password columns.
    if (withPasswords)
        file.ownerOnly();
    if (!file.write(text))
        throw ProgramError(QStringLiteral("Súbor %1 sa nedá zapísať: %2").arg(path, file.errorString()));
}

QList<ServerRecord> ServerCsv::parse(const QByteArray &bytes, const ImportRules &rules, QStringList *withoutPasswords)
{
    const QString text = decodeUtf8(bytes);
    const QList<Row> rows = Reader(text).rows();
    const Columns columns = checkHeader(rows);
    const bool withPasswords = columns.withPasswords;
    QList<ServerRecord> records;
    // checkHeader() has thrown if there were no rows at all, so this is at least 0.
    records.reserve(rows.size() - 1);
    // 0 means no bad row so far, which works because line numbers start at 1.
    int firstLine = 0;
    QString firstReason;
    QList<int> otherLines;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        ServerRecord record;
        const QString reason = rowToRecord(rows.at(i).values, columns, rules.anonymousPassword, rules.ipv6, record);
        if (reason.isEmpty()) {
            records.append(record);
            // The record is accepted all the same; its address is only noted for the summary. The
            // caller may pass null when it does not need this list.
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

ServerCsv::ImportSummary ServerCsv::importText(ServerTable &table, const QByteArray &bytes, const ImportRules &rules)
{
    QStringList withoutPasswords;
    const QList<ServerRecord> records = parse(bytes, rules, &withoutPasswords);
    return append(table, records, withoutPasswords);
}

ServerCsv::ImportSummary ServerCsv::append(ServerTable &table, const QList<ServerRecord> &records,
                                           const QStringList &withoutPasswords)
{
    // Addresses are compared in lower case, so host names differing only in case count as the
    // same.
    QSet<QString> known;
    for (int row = 0, count = table.liveCount(); row < count; ++row)
        known.insert(table.storedValue(table.recordAt(row), QStringLiteral("IP")).toLower());
    ImportSummary summary;
    for (const ServerRecord &record : records) {
        const QString address = record.IP.trimmed().toLower();
        // A repeated address is counted, not refused. Imported addresses join the set as well:
        // with "a" in the table and a, b, b in the file, three records are added and two are
        // counted as already present.
        if (known.contains(address))
            ++summary.alreadyPresent;
        known.insert(address);
    }
    // Comes before anything is written, so a value that is too long leaves the table as it was.
    // The fields have to exist before the records that use them are appended.
    checkWidths(table, records);
    summary.tableCopy = table.addFieldsFor(records);
    table.appendRecords(records);
    summary.imported = int(records.size());
    summary.withoutPasswords = withoutPasswords;
    return summary;
}

ServerCsv::ImportSummary ServerCsv::importFile(ServerTable &table, const QString &path, const ImportRules &rules)
{
    return importText(table, readFile(path), rules);
}

QByteArray ServerCsv::readFile(const QString &path)
{
    // A device or a pipe has no size to check, may never end (/dev/zero) or block the open.
    const QFileInfo info(path);
    // A path that does not exist passes this test and gets its message from the failed open below.
    if (info.exists() && !info.isFile())
        throw ProgramError(
            QStringLiteral("%1 nie je obyčajný súbor; zoznam serverov sa číta len zo súboru.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ProgramError(QStringLiteral("Súbor %1 sa nedá čítať: %2").arg(path, file.errorString()));
    // Asking for one byte above the limit tells a file of exactly the allowed size from a larger
    // one, without relying on a size read earlier and without loading a huge file.
    const QByteArray bytes = file.read(MaxImportBytes + 1);
    if (bytes.size() > MaxImportBytes)
        throw ProgramError(
            QStringLiteral("Súbor %1 je väčší ako %2 MB, taký zoznam serverov sa nenačíta; nič sa nepridalo.")
                .arg(path)
                .arg(MaxImportBytes / (1024 * 1024)));
    // A failed read may return few bytes or none, which would otherwise be taken for a short or
    // empty list.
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
        text += QStringLiteral("\nTabuľka dostala polia pre voľby serverov; jej pôvodná podoba je v súbore %1")
                    .arg(summary.tableCopy);
    // The list holds only servers with a check that is on and has no password, so an import
    // without passwords may still end without this paragraph.
    if (!summary.withoutPasswords.isEmpty()) {
        QStringList listed = summary.withoutPasswords.mid(0, maxListedLines);
        if (summary.withoutPasswords.size() > maxListedLines)
            listed << QStringLiteral("…");
        QStringList withLogin;
        for (const ServiceCheck *check : CheckTable::all())
            if (check->fields.hasLogin())
                withLogin << QString(check->label);
        text += QStringLiteral("\nSúbor bol bez hesiel; doplňte heslo %1 serverom: %2")
                    .arg(withLogin.join(QStringLiteral(" alebo ")), listed.join(QStringLiteral(", ")));
    }
    return text;
}
