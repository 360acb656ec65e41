#pragma once

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

struct stat;

// One field as the header describes it; offset counts from the record's flag byte.
struct DbfField
{
    QByteArray name;   // upper case, without the zero padding
    char type = 'C';
    int width = 0;
    int offset = 0;
};

// The byte layout of a dBase III table without memo and index: header and field
// descriptors, fixed-length records with a flag byte, 0x1A after the last record.
// Every change is a write in place, so a process that dies mid-way leaves either the old or
// the new bytes of one record. An append writes its records first and the header after them,
// so other readers see every record, and one that dies in between leaves a header one
// append behind, which open() works out from the file length. Nothing is written into a file
// that changed since our own last write or since opening (copied over, replaced, grown by
// another program).
class DbfFile
{
public:
    static constexpr char LiveFlag = ' ';
    static constexpr char DeletedFlag = '*';

    // Writes a new, empty table (header, descriptors, 0x0D, 0x1A) with all fields of type C.
    static void create(const QString &path, const QList<DbfField> &fields, QDate date);

    DbfFile();
    ~DbfFile();   // closes without touching the file
    DbfFile(const DbfFile &) = delete;
    DbfFile &operator=(const DbfFile &) = delete;

    // Opens read-write (or only for reading), without locks. The header is checked before
    // anything is written; a file we cannot use throws TableError and stays as it was.
    // Returns the header mismatches that were worked around, as texts for a message box.
    QStringList open(const QString &path, bool readOnly = false);
    // Writes 0x1A after the last record, then the header with this date and the count; writes
    // nothing when opened for reading or when the file changed under us.
    void close(QDate date);
    // Lets the file go without writing anything: after a failed change, the file stays byte
    // for byte as the failed write's rollback left it.
    void abandon();
    bool isOpen() const;
    // The file at the path is no longer what we opened or last wrote: another inode, another
    // size, another modification or change time.
    bool changedOnDisk() const;

    // The file's bytes as they are now.
    QByteArray wholeFile() const;
    // The bytes of this table with more fields after its own: every record, deleted ones
    // included, keeps its place and its values and has the new fields blank.
    QByteArray widened(const QList<DbfField> &extra, QDate date) const;

    const QList<DbfField> &fields() const { return m_fields; }
    int fieldIndex(const QByteArray &upperName) const;   // -1 when missing
    int headerLength() const { return m_headerLength; }
    int recordLength() const { return m_recordLength; }
    int recordCount() const { return m_recordCount; }

    std::vector<int> liveRecords() const;   // numbers of records with a blank flag
    QByteArray readRecord(int recNo) const;
    void writeRecord(int recNo, const QByteArray &record);
    void writeFlag(int recNo, char flag);
    int append(const QByteArray &record, QDate date);   // as appendAll() with one record
    // Whole records back to back, in one write over the 0x1A mark, then the header with the new
    // count and this date: all of them or, when any write fails, none (the file as it was).
    // The number of the first.
    int appendAll(const QByteArray &records, QDate date);

    QByteArray blankRecord() const;
    QString text(const QByteArray &record, int field) const;
    void setText(QByteArray &record, int field, const QString &text) const;

private:
    QByteArray readAt(qint64 pos, qint64 size) const;
    void writeAt(qint64 pos, const QByteArray &bytes);   // checkWritable(), then writeChecked()
    void checkWritable() const;   // throws when read-only or changed on disk
    void writeChecked(qint64 pos, const QByteArray &bytes);
    bool writeRaw(qint64 pos, const QByteArray &bytes);
    void takeStamp();
    QByteArray headerWith(QDate date, int recordCount) const;
    qint64 recordPos(int recNo) const;
    void checkRecNo(int recNo) const;
    QString fail(const QString &what) const;

    struct Stamp
    {
        quint64 device = 0, inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0, changedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const struct stat &info);

    mutable QFile m_file;
    bool m_readOnly = false;
    Stamp m_stamp;   // the file as we opened it or last wrote it
    QString m_writeError;   // why the last raw write failed
    QByteArray m_head;   // the 32 header bytes as read or last written
    QList<DbfField> m_fields;
    int m_headerLength = 0;
    int m_recordLength = 0;
    int m_recordCount = 0;
};
