#pragma once

#include "monitor/data/serverrecord.h"
#include "monitor/data/tableerror.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class DbfFile;

// The list of servers in "tabip.dbf" with its one cursor, shared by the server page and
// the walk. Records are read from the file on demand; only the numbers of the live
// records are kept in memory.
class ServerTable : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Inactive,
        Browse,
        Edit,
        Insert
    };
    Q_ENUM(State)

    // layout: the fields a new table is made with and those appended on first use.
    explicit ServerTable(TableLayout layout, QObject *parent = nullptr);
    ~ServerTable() override;

    const TableLayout &layout() const { return m_layout; }
    // The names of the file's fields in file order, those this version does not know included;
    // empty when closed.
    QStringList fieldsOfFile() const;
    int fileFieldWidth(const QString &name) const;   // in bytes; 0 when the file has no such field

    void setFolder(const QString &folder);
    void setFileName(const QString &name);   // "tabip.dbf"
    QString filePath() const;

    // Date written into the header on creation and close; the local date by default.
    void setDateSource(std::function<QDate()> today);

    enum class Access {
        ReadWrite,
        ReadOnly
    };
    // Creates the file when missing, then opens it; throws TableError. ReadOnly: for those who
    // only read (an export, the monitor without a window): nothing is ever written, not even
    // the header on close.
    void open(Access access = Access::ReadWrite);
    // Abandons an edit, rewrites the header (date, count) and the 0x1A mark; writes nothing when
    // another program changed the file since our last write.
    void close();
    // Closes without writing the header or the end mark: for a one-off change that failed, so
    // that the file stays as it was.
    void abandon();
    bool isOpen() const;
    // When another program changed the file (copied a table over it, imported into it), reads it
    // again without writing into it. A new record being added stays on the page, unsaved; the
    // changes of a record being edited are dropped, since its place in the new file may hold
    // another server; the notice says which. True when it was read again.
    bool reloadIfChanged();
    State state() const;
    int recordCount() const;   // records in the file, deleted included; throws when closed

    // Cursor over the live records; these throw TableError when the table is closed.
    // Every move first leaves the record being edited or added: saved when changed, else dropped.
    void first();
    void next();
    bool eof() const;
    bool moveToRecord(int recNo);   // physical record number (0-based); false when not live
    int currentRecord() const;   // physical number of the current record, -1 when none or adding

    // For the list: never throw; 0, -1 or empty when closed or out of range.
    int liveCount() const;
    int recordAt(int row) const;
    int rowOf(int recNo) const;
    QString storedValue(int recNo, const QString &field) const;   // as in the file

    // For a walk that keeps its own place, whatever the cursor does. The live record after
    // recNo in file order (-1: the first one), -1 when there is none; throws when closed.
    int nextRecord(int recNo) const;
    // A live record as stored, all fields read at once (an edit under way is not in it);
    // throws TableError when closed, not live or unreadable.
    ServerRecord storedRecord(int recNo) const;

    QString value(const QString &field) const;   // current record buffer, trimmed; empty when null
    bool isEmpty(const QString &field) const;
    void setValue(const QString &field, const QString &v);   // buffer; marks modified only while Edit/Insert

    void edit();   // Browse -> Edit, keeping the buffer as shown; on an empty table: insert()
    void insert();   // leaves the current record, new empty buffer, State Insert, emits afterInsert()
    // Insert: appended over 0x1A; Edit: rewritten in place. A value set in a field of the layout
    // the table lacks brings that field's group first (as addFieldsFor(); the notice names
    // the copy); value() and setValue() take such fields before.
    void post();
    void cancel();   // drops changes and reloads the current record
    void deleteCurrent();   // flag '*' on disk at once; a neighbouring live record becomes current
    // Adds whole records at the end of the file, one write each, without moving the cursor or
    // touching a record being edited; values go in as given (longer ones are cut to the width).
    // A value in a field the table lacks throws TableError (addFieldsFor() first), nothing added.
    void appendRecords(const QList<ServerRecord> &records);

    // Whether the table has the server options, the layout's first option group (the TLS modes,
    // the pins, the slow limit); a table made here has them only once they were added.
    bool hasOptionFields() const;
    // The option groups of the layout that any of the records sets a value in and the table
    // lacks a field of: added as addOptionFields() does, each group whole. Nothing happens
    // when the table has them all. Throws TableError, the table as it was, also when a record
    // sets a field that neither the table has nor the layout knows.
    QString addFieldsFor(const QList<ServerRecord> &records);
    // The server options, when the table lacks a field of them; as addFieldsFor() a record
    // setting one of them.
    QString addOptionFields();
    bool isModified() const;

signals:
    void afterInsert();   // the new record is current
    void currentChanged();   // another record became current, or its buffer was reloaded
    void stateChanged(ServerTable::State state);
    void recordsChanged();   // rows were added or removed
    void notice(const QString &text);   // header messages shown while opening, and a widening on a save

private:
    void checkOpen() const;
    int fieldIndex(const QString &field) const;
    void leaveRecord();
    void setState(State s);
    void loadCurrent();
    void setCurrent(int recNo);
    QString readChangedFile();
    void checkUnchanged();   // before a write: read again and throw when changed
    QString keepCopy();   // a byte-for-byte copy beside the table; its path
    void reopen();
    QString addGroups(const std::set<int> &groups);   // by number in the layout, in order
    QMap<QString, QString> bufferValues() const;   // the record being shown, by field name
    void fillBuffer(const QMap<QString, QString> &values);
    void addPendingFields();
    QString missingFieldOf(const ServerRecord &record) const;

    TableLayout m_layout;
    QString m_folder;
    QString m_fileName;
    std::function<QDate()> m_today;
    std::unique_ptr<DbfFile> m_file;
    Access m_access = Access::ReadWrite;
    std::vector<int> m_live;   // physical numbers of live records, ascending
    State m_state = State::Inactive;
    int m_current = -1;   // physical number; kept while adding, for cancel
    bool m_eof = true;
    bool m_modified = false;
    QByteArray m_buffer;   // the current record as it would be written
    QMap<QString, QString> m_pending;   // typed into fields of the layout the file lacks yet
};
