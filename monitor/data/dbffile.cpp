/*
 * Reads and changes a DBF table in place: a 32-byte header, a 32-byte descriptor per field, an end
 * mark, then records of fixed width that each start with a flag byte. Opening works out the record
 * length and count from the descriptors and the file size, not from the header's own figures, and
 * record positions follow from them. Before a write the file is compared with the stamp last
 * taken, and the stamp is renewed after it, so changes by other programs are told from its own.
 * Failures are thrown as TableError.
 */
#include "monitor/data/dbffile.h"

#include "common/codepage.h"
#include "common/fullwrite.h"
#include "common/safefilewrite.h"
#include "common/systemerrortext.h"
#include "monitor/data/tableerror.h"

#include <QFileInfo>
#include <QtEndian>

#include <limits>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MainHeaderSize = 32;
constexpr int DescriptorSize = 32;
// Ten characters and a closing zero.
constexpr int NameSize = 11;
constexpr int MaxFieldCount = 4095;
constexpr int MaxRecordLength = 0xFFFF;
constexpr char HeaderEnd = 0x0D;
constexpr char FileEnd = 0x1A;
// Scans read this many records at a time: few reads, without loading the whole table for them.
constexpr int ScanChunkRecords = 512;

quint16 u16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

void putU16(QByteArray &b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void putU32(QByteArray &b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

void putDate(QByteArray &head, QDate date)
{
    // One byte holds the years since 1900, modulo 256: 2025 is stored as 125.
    head[1] = char((date.year() - 1900) & 0xFF);
    head[2] = char(date.month());
    head[3] = char(date.day());
}

QByteArray descriptor(const DbfField &field)
{
    QByteArray d(DescriptorSize, '\0');
    // At most ten bytes go into the zeroed descriptor, so the eleventh stays zero and ends the
    // name.
    const QByteArray name = field.name.toUpper().left(NameSize - 1);
    std::copy(name.begin(), name.end(), d.begin());
    d[11] = field.type;
    d[16] = char(field.width);
    return d;
}

DbfField parseDescriptor(const QByteArray &d)
{
    DbfField f;
    QByteArray name = d.left(NameSize);
    const int zero = name.indexOf('\0');
    if (zero >= 0)
        name.truncate(zero);
    f.name = name.toUpper();
    f.type = d[11];
    // Read as unsigned, so a width of 200 does not turn negative where char is signed.
    f.width = quint8(d[16]);
    return f;
}

bool isBlankOrControl(char c)
{
    // Where char is signed, OEM letters from 0x80 up would be negative and pass for blanks; the
    // cast prevents that.
    return quint8(c) <= 0x20;
}

}   // namespace

namespace {

// Header, descriptors and the header's end mark of a table with these fields and records.
QByteArray headerBytes(const QList<DbfField> &fields, QDate date, int recordCount)
{
    // The last 1 is the end mark, and the record length below starts at 1 for the flag byte. Two
    // fields of 10 and 5 bytes give a header of 32 + 2 * 32 + 1 = 97 bytes and records of 16.
    const int headerLength = MainHeaderSize + DescriptorSize * int(fields.size()) + 1;
    int recordLength = 1;
    for (const DbfField &f : fields)
        recordLength += f.width;

    QByteArray bytes(MainHeaderSize, '\0');
    bytes[0] = 0x03;
    putDate(bytes, date);
    putU32(bytes, 4, quint32(recordCount));
    putU16(bytes, 8, quint16(headerLength));
    putU16(bytes, 10, quint16(recordLength));
    for (DbfField f : fields) {
        // Changes the loop's copy, not the caller's list: each field goes out as character type,
        // also those widened() takes over from the open table.
        f.type = 'C';
        bytes += descriptor(f);
    }
    bytes += HeaderEnd;
    return bytes;
}

}   // namespace

void DbfFile::create(const QString &path, const QList<DbfField> &fields, QDate date)
{
    const QByteArray bytes = headerBytes(fields, date, 0) + FileEnd;
    // Written aside and renamed into place: a half-written table never appears.
    SafeFileWrite out(path);
    if (!out.ownerOnly().write(bytes))   // its records will hold passwords
        throw TableError(QStringLiteral("Súbor %1 sa nedá vytvoriť: %2").arg(path, out.errorString()));
}

QByteArray DbfFile::wholeFile() const
{
    if (!m_file.isOpen())
        throw TableError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return readAt(0, m_file.size());
}

// Builds a table with the extra fields behind the present ones in memory and leaves the open file
// as it is. Deleted records come along with their flag, so record numbers stay the same.
QByteArray DbfFile::widened(const QList<DbfField> &extra, QDate date) const
{
    int extraWidth = 0;
    for (const DbfField &f : extra)
        extraWidth += f.width;
    if (m_recordLength + extraWidth > MaxRecordLength)
        throw TableError(fail(QStringLiteral("no room for %1 more bytes in a record").arg(extraWidth)));
    QList<DbfField> fields = m_fields;
    fields += extra;
    QByteArray bytes = headerBytes(fields, date, m_recordCount);
    // Multiplied as qsizetype, since the count times the length can pass the range of int; the 1
    // is for the end mark.
    bytes.reserve(bytes.size() + qsizetype(m_recordCount) * (m_recordLength + extraWidth) + 1);
    const QByteArray blanks(extraWidth, ' ');
    for (int first = 0; first < m_recordCount; first += ScanChunkRecords) {
        const int n = std::min(ScanChunkRecords, m_recordCount - first);
        const QByteArray chunk = readAt(recordPos(first), qint64(n) * m_recordLength);
        // The blanks go behind the old bytes, so the old fields keep their offsets and the new
        // ones read as empty.
        for (int i = 0; i < n; ++i)
            bytes += chunk.mid(qsizetype(i) * m_recordLength, m_recordLength) + blanks;
    }
    bytes += FileEnd;
    return bytes;
}

DbfFile::DbfFile() = default;
DbfFile::~DbfFile() = default;

// Only builds the message; throwing it is up to the caller.
QString DbfFile::fail(const QString &what) const
{
    return QStringLiteral("Invalid table %1: %2").arg(QFileInfo(m_file.fileName()).fileName(), what);
}

// A layout that cannot be read is thrown as an error. A wrong record length or count in the header
// is only returned as a notice, because both are worked out anew.
QStringList DbfFile::open(const QString &path, bool readOnly)
{
    m_file.close();
    m_file.setFileName(path);
    m_readOnly = readOnly;
    const QIODevice::OpenMode mode = readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite;
    // ExistingOnly keeps ReadWrite from creating a missing table. Unbuffered matters because
    // writes go to the descriptor past QFile, whose buffer could then give back old bytes.
    if (!m_file.open(mode | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        throw TableError(QStringLiteral("Súbor %1 sa nedá otvoriť: %2").arg(path, m_file.errorString()));
    // Taken before the first read, so a change another program makes while the header is being
    // read shows up at the next check.
    takeStamp();
    try {
        const qint64 size = m_file.size();
        if (size < MainHeaderSize)
            throw TableError(fail(QStringLiteral("the file is %1 bytes long, shorter than a header").arg(size)));
        m_head = readAt(0, MainHeaderSize);
        m_headerLength = u16(m_head, 8);
        const quint32 countInHeader = u32(m_head, 4);
        const int recordLengthInHeader = u16(m_head, 10);

        // The division drops the end mark: (97 - 32) / 32 is 2 fields. A header length below 64
        // gives less than one field and is refused.
        const int fieldCount = (m_headerLength - MainHeaderSize) / DescriptorSize;
        if (fieldCount < 1 || fieldCount > MaxFieldCount)
            throw TableError(QStringLiteral("Invalid field count : %1 (must be between 1 and %2)")
                                 .arg(fieldCount)
                                 .arg(MaxFieldCount));
        // Has to come before the descriptors are read: they lie within the header length, so they
        // are then known to be in the file.
        if (m_headerLength > size)
            throw TableError(fail(QStringLiteral("the header length %1 runs past the end of the file (%2 bytes)")
                                      .arg(m_headerLength)
                                      .arg(size)));

        const QByteArray descriptors = readAt(MainHeaderSize, qint64(fieldCount) * DescriptorSize);
        m_fields.clear();
        // Byte 0 of a record is its flag, so the first field starts at 1; after the loop the
        // offset is the length of a whole record.
        int offset = 1;
        for (int i = 0; i < fieldCount; ++i) {
            DbfField f = parseDescriptor(descriptors.mid(i * DescriptorSize, DescriptorSize));
            f.offset = offset;
            offset += f.width;
            m_fields.append(f);
        }
        m_recordLength = offset;
        if (m_recordLength > MaxRecordLength)
            throw TableError(
                fail(QStringLiteral("the fields add up to %1 bytes, more than a record can hold").arg(m_recordLength)));

        QStringList notices;
        if (recordLengthInHeader != m_recordLength)
            notices << QStringLiteral("Invalid Record Size,\nRecord Size in Hdr : %1\nExpected : %2")
                           .arg(recordLengthInHeader)
                           .arg(m_recordLength);
        // The length is at least 1, so this never divides by zero. The end mark or a torn last
        // record falls away: 130 bytes with a header of 97 and records of 16 give 33 / 16 = 2
        // records.
        const qint64 count = (size - m_headerLength) / m_recordLength;
        if (count > std::numeric_limits<int>::max())
            throw TableError(fail(QStringLiteral("%1 records are more than a table can hold").arg(count)));
        m_recordCount = int(count);
        if (countInHeader != quint32(m_recordCount))
            notices << QStringLiteral("Invalid Record Count,\nRecordCount in Hdr : %1\nexpected : %2")
                           .arg(countInHeader)
                           .arg(m_recordCount);
        return notices;
    } catch (...) {
        m_file.close();
        m_fields.clear();
        throw;
    }
}

void DbfFile::close(QDate date)
{
    if (!m_file.isOpen())
        return;
    // Writing this count over a table that another program has changed would spoil it, so such a
    // file is closed untouched and without an error.
    if (m_readOnly || changedOnDisk()) {
        m_file.close();
        return;
    }
    try {
        // The end mark first: should the process die between the two writes, the header
        // still holds the old count, which the next open corrects from the file length.
        writeAt(recordPos(m_recordCount), QByteArray(1, FileEnd));
        const QByteArray head = headerWith(date, m_recordCount);
        writeAt(0, head);
        m_head = head;
    } catch (...) {
        m_file.close();
        throw;
    }
    m_file.close();
}

// The header as close() and an append write it: the date, the count and both lengths as
// worked out when opening.
QByteArray DbfFile::headerWith(QDate date, int recordCount) const
{
    // Starts from the header as it was read, so the bytes not set here are kept.
    QByteArray head = m_head;
    putDate(head, date);
    putU32(head, 4, quint32(recordCount));
    putU16(head, 8, quint16(m_headerLength));
    putU16(head, 10, quint16(m_recordLength));
    return head;
}

void DbfFile::abandon()
{
    // Unlike close(), this writes neither the end mark nor the header.
    m_file.close();
}

bool DbfFile::isOpen() const
{
    return m_file.isOpen();
}

DbfFile::Stamp DbfFile::stampOf(const struct stat &info)
{
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // The change time is kept as well, because tools can set the modification time back to an
    // older value.
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
}

void DbfFile::takeStamp()
{
    struct stat info = {};
    // When the file cannot be examined the stamp is left empty, so a later comparison reports a
    // change instead of missing one.
    m_stamp = ::fstat(m_file.handle(), &info) == 0 ? stampOf(info) : Stamp{};
}

// cp over the table keeps its inode and changes size and times; a table renamed into place
// is another inode at the path.
bool DbfFile::changedOnDisk() const
{
    if (!m_file.isOpen())
        return false;
    struct stat held = {};
    struct stat named = {};
    // Not being able to look counts as changed, for example when the table was deleted from its
    // path.
    if (::fstat(m_file.handle(), &held) != 0 || ::stat(QFile::encodeName(m_file.fileName()).constData(), &named) != 0)
        return true;
    return !(stampOf(held) == m_stamp) || named.st_dev != held.st_dev || named.st_ino != held.st_ino;
}

int DbfFile::fieldIndex(const QByteArray &upperName) const
{
    // Names were put in upper case on reading, so one given in lower case is never found. Of two
    // fields with the same name the first wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == upperName)
            return i;
    return -1;
}

std::vector<int> DbfFile::liveRecords() const
{
    std::vector<int> live;
    for (int first = 0; first < m_recordCount; first += ScanChunkRecords) {
        const int n = std::min(ScanChunkRecords, m_recordCount - first);
        const QByteArray chunk = readAt(recordPos(first), qint64(n) * m_recordLength);
        // The first byte of a record decides. In the second batch first is 512, so i = 1 is record
        // 513, counted from 0.
        for (int i = 0; i < n; ++i)
            if (chunk[qsizetype(i) * m_recordLength] == LiveFlag)
                live.push_back(first + i);
    }
    return live;
}

QByteArray DbfFile::readRecord(int recNo) const
{
    checkRecNo(recNo);
    return readAt(recordPos(recNo), m_recordLength);
}

void DbfFile::writeRecord(int recNo, const QByteArray &record)
{
    checkRecNo(recNo);
    // A longer record would run into the next one, a shorter one would leave old bytes at its end.
    Q_ASSERT(record.size() == m_recordLength);
    writeAt(recordPos(recNo), record);
}

void DbfFile::writeFlag(int recNo, char flag)
{
    checkRecNo(recNo);
    writeAt(recordPos(recNo), QByteArray(1, flag));
}

int DbfFile::append(const QByteArray &record, QDate date)
{
    Q_ASSERT(record.size() == m_recordLength);
    return appendAll(record, date);
}

// Adds whole records in one write and returns the number of the first. On failure the file is put
// back as it was, if it can be.
int DbfFile::appendAll(const QByteArray &records, QDate date)
{
    Q_ASSERT(records.size() % m_recordLength == 0);
    const qint64 count = records.size() / m_recordLength;
    // Tested by subtraction, because the sum itself could overflow.
    if (m_recordCount > std::numeric_limits<int>::max() - count)
        throw TableError(fail(QStringLiteral("no room for another record")));
    // What follows the last record (the 0x1A mark, perhaps a torn record) is put back on failure.
    const qint64 end = recordPos(m_recordCount);
    const qint64 oldSize = m_file.size();
    const QByteArray tail = oldSize > end ? readAt(end, oldSize - end) : QByteArray();
    checkWritable();   // outside the rollback: a file that is not ours to write is not put back either
    const QByteArray head = headerWith(date, m_recordCount + int(count));
    try {
        // The records before the header: a process that dies between the two leaves a header
        // one append behind, never one that counts records the file does not hold.
        writeChecked(end, records + FileEnd);
        writeChecked(0, head);
    } catch (const TableError &) {
        // Copied first, since a write that fails during the rollback replaces m_writeError.
        const QString why = m_writeError;
        // Stops at the first step that fails: the old size, what lay behind the last record, then
        // the old header, which m_head still holds because it is replaced only after success.
        const bool restored = m_file.resize(oldSize) && (tail.isEmpty() || writeRaw(end, tail)) && writeRaw(0, m_head);
        // The rollback changed the file's times too; with the old stamp the next write would be
        // refused as if another program had been there.
        takeStamp();
        if (!restored)
            throw TableError(QStringLiteral("Do tabuľky %1 sa nedá zapísať (%2) a nedá sa vrátiť, ako bola.")
                                 .arg(m_file.fileName(), why));
        throw TableError(QStringLiteral("Do tabuľky %1 sa nedá zapísať: %2. Tabuľka zostala, ako bola.")
                             .arg(m_file.fileName(), why));
    }
    // Header and count in memory follow only once both writes are through, so a failed append
    // leaves them matching the restored file.
    m_head = head;
    const int first = m_recordCount;
    m_recordCount += int(count);
    return first;
}

QByteArray DbfFile::blankRecord() const
{
    return QByteArray(m_recordLength, ' ');
}

QString DbfFile::text(const QByteArray &record, int field) const
{
    const DbfField &f = m_fields.at(field);
    const char *begin = record.constData() + f.offset;
    const char *end = begin + f.width;
    // Zeros and other control bytes are trimmed like blanks, at both ends; a field holding nothing
    // else comes back empty, as the two pointers meet.
    while (begin < end && isBlankOrControl(*begin))
        ++begin;
    while (end > begin && isBlankOrControl(end[-1]))
        --end;
    return CodePage::fromOem(QByteArray(begin, end - begin));
}

void DbfFile::setText(QByteArray &record, int field, const QString &text) const
{
    const DbfField &f = m_fields.at(field);
    // Cut after the conversion, because the width counts stored bytes. The rest is filled with
    // blanks, so "abc" in a field of 5 leaves nothing of a longer old value and the record keeps
    // its length.
    const QByteArray bytes = CodePage::toOem(text).left(f.width);
    record.replace(f.offset, f.width, bytes + QByteArray(f.width - bytes.size(), ' '));
}

QByteArray DbfFile::readAt(qint64 pos, qint64 size) const
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A short read is an error as well: callers index into the result without checking its length.
    if (!m_file.seek(pos) || m_file.read(bytes.data(), size) != size)
        throw TableError(QStringLiteral("Súbor %1 sa nedá čítať: %2").arg(m_file.fileName(), m_file.errorString()));
    return bytes;
}

void DbfFile::checkWritable() const
{
    if (m_readOnly)
        throw TableError(QStringLiteral("Tabuľka %1 je otvorená len na čítanie.").arg(m_file.fileName()));
    if (changedOnDisk())
        throw TableError(
            QStringLiteral("Tabuľku %1 medzitým zmenil iný program; nič sa do nej nezapísalo.").arg(m_file.fileName()));
}

void DbfFile::writeAt(qint64 pos, const QByteArray &bytes)
{
    checkWritable();
    writeChecked(pos, bytes);
}

void DbfFile::writeChecked(qint64 pos, const QByteArray &bytes)
{
    const bool written = writeRaw(pos, bytes);
    // Renewed even after a failure, since some of the bytes may have reached the file and would
    // look like another program's change.
    takeStamp();
    if (!written)
        throw TableError(QStringLiteral("Do súboru %1 sa nedá zapísať: %2").arg(m_file.fileName(), m_writeError));
}

bool DbfFile::writeRaw(qint64 pos, const QByteArray &bytes)
{
    // Zero means that all went well; any other value is the system's error code, whose text is
    // kept for the caller's message.
    if (const int error = FullWrite::at(m_file.handle(), pos, bytes)) {
        m_writeError = SystemErrorText::of(error);
        return false;
    }
    return true;
}

qint64 DbfFile::recordPos(int recNo) const
{
    // Multiplied in 64 bits, so tables past 2 GB do not overflow. With a header of 97 and records
    // of 16, record 2 starts at 97 + 32 = 129.
    return m_headerLength + qint64(recNo) * m_recordLength;
}

void DbfFile::checkRecNo(int recNo) const
{
    if (!m_file.isOpen())
        throw TableError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // Numbers run from 0, so m_recordCount itself is the place of the next append and not a
    // record.
    if (recNo < 0 || recNo >= m_recordCount)
        throw TableError(QStringLiteral("Record %1 is outside the table (%2 records)").arg(recNo).arg(m_recordCount));
}
