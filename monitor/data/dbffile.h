#pragma once

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// One field as the header describes it; offset counts from the record's flag byte.
struct DbfField
{
    QByteArray name;    // upper case, without the zero padding
    char type = 'C';
    int width = 0;
    int offset = 0;
};

// The byte layout of a dBase III table without memo and index: header and field
// descriptors, fixed-length records with a flag byte, 0x1A after the last record.
// Every change is one write in place, so a process that dies mid-way leaves either the
// old or the new bytes of one record, and the record count is worked out from the file
// length anyway.
class DbfFile
{
public:
    static constexpr char LiveFlag = ' ';
    static constexpr char DeletedFlag = '*';

    // Writes a new, empty table (header, descriptors, 0x0D, 0x1A) with all fields of type C.
    static void create(const QString &path, const QList<DbfField> &fields, QDate date);

    DbfFile();
    ~DbfFile();                                  // closes without touching the file
    DbfFile(const DbfFile &) = delete;
    DbfFile &operator=(const DbfFile &) = delete;

    // Opens read-write, without locks. The header is checked before anything is written;
    // a file we cannot use throws TableError and stays as it was. Returns the header
    // mismatches that were worked around, as texts for a message box.
    QStringList open(const QString &path);
    // Writes 0x1A after the last record, then the header with this date and the count.
    void close(QDate date);
    bool isOpen() const;

    const QList<DbfField> &fields() const { return m_fields; }
    int fieldIndex(const QByteArray &upperName) const;   // -1 when missing
    int headerLength() const { return m_headerLength; }
    int recordLength() const { return m_recordLength; }
    int recordCount() const { return m_recordCount; }

    std::vector<int> liveRecords() const;        // numbers of records with a blank flag
    QByteArray readRecord(int recNo) const;
    void writeRecord(int recNo, const QByteArray &record);
    void writeFlag(int recNo, char flag);
    int append(const QByteArray &record);        // over the 0x1A mark; the header is left alone

    QByteArray blankRecord() const;
    QString text(const QByteArray &record, int field) const;
    void setText(QByteArray &record, int field, const QString &text) const;

private:
    QByteArray readAt(qint64 pos, qint64 size) const;
    void writeAt(qint64 pos, const QByteArray &bytes);
    qint64 recordPos(int recNo) const;
    void checkRecNo(int recNo) const;
    QString fail(const QString &what) const;

    mutable QFile m_file;
    QByteArray m_head;                           // the 32 header bytes as read
    QList<DbfField> m_fields;
    int m_headerLength = 0;
    int m_recordLength = 0;
    int m_recordCount = 0;
};
