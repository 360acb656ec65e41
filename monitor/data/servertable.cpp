/*
 * Presents a dBASE file as a dataset with one current record, a buffer that is typed into, and the
 * states Inactive, Browse, Edit and Insert. m_live lists the live record numbers in ascending
 * order, and navigation works on it. open() has to come first: moving, editing and saving throw on
 * a closed table. Leaving a record being typed goes through post() or cancel(). Before a save the
 * file is compared with the disk; when another program changed it, it is read again and the save
 * is refused. Values for fields the file lacks wait in m_pending until post() widens the file.
 */
#include "monitor/data/servertable.h"

#include "common/safefilewrite.h"
#include "monitor/data/dbffile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <set>

namespace {

const QString ClosedDataset = QStringLiteral("Cannot perform this operation on a closed dataset");

QList<DbfField> dbfFields(const std::vector<RecordField> &fields)
{
    QList<DbfField> dbf;
    for (const RecordField &f : fields)
        dbf.append(DbfField{f.name, 'C', f.width, 0});
    return dbf;
}

// A name beside the table's that no file has: "tabip-pred-volbami.dbf", then "-2", "-3", ...
QString freeCopyName(const QFileInfo &table)
{
    const QString stem = table.dir().filePath(table.completeBaseName() + QStringLiteral("-pred-volbami"));
    const QString suffix = QLatin1Char('.') + table.suffix();
    QString name = stem + suffix;
    // exists() follows links and is false for a dangling one, whose name is taken all the same,
    // hence the second test. With the plain name and "-2" taken, the loop ends at "-3".
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = stem + QStringLiteral("-%1").arg(n) + suffix;
    return name;
}

}   // namespace

ServerTable::ServerTable(TableLayout layout, QObject *parent)
    : QObject(parent)
    , m_layout(std::move(layout))
    , m_today([] { return QDate::currentDate(); })
{}

ServerTable::~ServerTable()
{
    // An owner that forgets to close still leaves a correct header behind; nobody is told.
    blockSignals(true);
    // close() rethrows a failed header write, and an exception leaving a destructor would end the
    // program.
    try {
        close();
    } catch (const TableError &) {}
}

QStringList ServerTable::fieldsOfFile() const
{
    QStringList names;
    if (isOpen())
        for (const DbfField &field : m_file->fields())
            names << QString::fromLatin1(field.name);
    return names;
}

int ServerTable::fileFieldWidth(const QString &name) const
{
    const int index = isOpen() ? m_file->fieldIndex(name.toLatin1()) : -1;
    return index < 0 ? 0 : m_file->fields().at(index).width;
}

void ServerTable::setFolder(const QString &folder)
{
    m_folder = folder;
}
void ServerTable::setFileName(const QString &name)
{
    m_fileName = name;
}
// The date is passed to the file when it is created, appended to, widened and closed.
void ServerTable::setDateSource(std::function<QDate()> today)
{
    m_today = std::move(today);
}

QString ServerTable::filePath() const
{
    // An empty folder leaves the bare file name, which is relative to the working directory.
    if (m_folder.isEmpty() || m_folder.endsWith(QLatin1Char('/')))
        return m_folder + m_fileName;
    return m_folder + QLatin1Char('/') + m_fileName;
}

void ServerTable::open(Access access)
{
    if (isOpen())
        return;
    const QString path = filePath();
    // A new file gets the base fields only; the option groups are appended once a value needs
    // them.
    if (!QFile::exists(path))
        DbfFile::create(path, dbfFields(m_layout.base), m_today());

    // Held in a local until the base fields are checked: an exception before that leaves m_file
    // null and the table closed.
    auto file = std::make_unique<DbfFile>();
    const QStringList notices = file->open(path, access == Access::ReadOnly);
    m_access = access;
    for (const QString &text : notices)
        emit notice(text);

    for (const RecordField &field : m_layout.base)
        if (file->fieldIndex(field.name) < 0)
            throw TableError(QStringLiteral("Field %1 not found").arg(QLatin1StringView(field.name)));
    m_live = file->liveRecords();
    m_file = std::move(file);
    m_modified = false;
    m_current = m_live.empty() ? -1 : m_live.front();
    m_eof = m_live.empty();
    loadCurrent();
    setState(State::Browse);
    emit recordsChanged();
    emit currentChanged();
}

// The file is told first, then the ordinary close() resets the state and sends the signals.
void ServerTable::abandon()
{
    if (!isOpen())
        return;
    m_file->abandon();
    close();
}

void ServerTable::close()
{
    if (!isOpen())
        return;
    // Moving the file out makes isOpen() false at once, so a slot that runs during the signals
    // below finds a closed table, and a nested close() returns immediately.
    std::unique_ptr<DbfFile> file = std::move(m_file);
    m_live.clear();
    m_live.shrink_to_fit();
    m_current = -1;
    m_eof = true;
    m_modified = false;
    m_buffer.clear();
    // The header is written before anyone hears of the close, and the table ends up
    // closed even when that write fails.
    std::exception_ptr failure;
    try {
        file->close(m_today());
    } catch (const TableError &) {
        failure = std::current_exception();
    }
    file.reset();
    setState(State::Inactive);
    emit recordsChanged();
    emit currentChanged();
    if (failure)
        std::rethrow_exception(failure);
}

bool ServerTable::isOpen() const
{
    return m_file != nullptr;
}

bool ServerTable::reloadIfChanged()
{
    // The notice goes out after the table is read again, so a listener already sees the new
    // records.
    const QString said = readChangedFile();
    if (said.isEmpty())
        return false;
    emit notice(said);
    return true;
}

// The text that says what happened, empty when the file is as we left it.
QString ServerTable::readChangedFile()
{
    if (!isOpen() || !m_file->changedOnDisk())
        return {};
    const State was = m_state;
    // Taken before m_file is reset, because bufferValues() needs the field list of the old file.
    const QMap<QString, QString> typed = bufferValues();
    const bool modified = m_modified;
    const bool editDropped = was == State::Edit && modified;
    // The record as the user sees it: what is stored in its place may be the other program's.
    const QString edited = editDropped ? value(QStringLiteral("IP")) : QString();
    m_file.reset();   // closed without a write
    m_live.clear();
    m_current = -1;
    m_eof = true;
    m_modified = false;
    // open() does nothing on an open table, which is why m_file was reset above. If it fails,
    // m_file stays null, so the state and the listeners are brought in line before the error goes
    // on.
    try {
        open(m_access);
    } catch (const TableError &) {
        setState(State::Inactive);
        emit recordsChanged();
        emit currentChanged();
        throw;
    }
    QString text = QStringLiteral("Tabuľku %1 medzitým zmenil iný program; bola načítaná znova.").arg(filePath());
    // A new record has no place in the file yet, so it survives the reload. An edited one is tied
    // to a record number that may now mean another record, so its changes are dropped and named in
    // the text.
    if (was == State::Insert) {
        fillBuffer(typed);   // by name: the other program may have changed the fields
        m_modified = modified;
        // open() sets m_eof on an empty table, but a record being inserted is one to stand on.
        m_eof = false;
        setState(State::Insert);
        emit currentChanged();
        text += QStringLiteral(" Nový záznam zostal rozpísaný a ešte nie je uložený.");
    } else if (editDropped) {
        text += QStringLiteral(" Zmeny záznamu „%1“ sa neuložili.").arg(edited);
    }
    return text;
}

// Called ahead of writes. After a reload it throws, so that record numbers and lengths from the
// old file are not used on the new one. A new record stays typed in, so a second post() can save
// it.
void ServerTable::checkUnchanged()
{
    const QString said = readChangedFile();
    if (!said.isEmpty())
        throw TableError(said + QStringLiteral(" Nič sa do nej nezapísalo."));
}

ServerTable::State ServerTable::state() const
{
    return m_state;
}

int ServerTable::recordCount() const
{
    checkOpen();
    return m_file->recordCount();
}

void ServerTable::first()
{
    checkOpen();
    leaveRecord();
    // m_live is read only after leaveRecord(), because saving a new record adds its number there;
    // in an empty table that record would otherwise be missed.
    setCurrent(m_live.empty() ? -1 : m_live.front());
    m_eof = m_live.empty();
}

void ServerTable::next()
{
    checkOpen();
    leaveRecord();
    // Finds the first live number above the current one, which skips deleted records. With 0, 2, 5
    // live, 2 leads to 5; from 5 there is nothing further, so m_eof is set and 5 stays current.
    const auto after = std::upper_bound(m_live.begin(), m_live.end(), m_current);
    if (m_current < 0 || after == m_live.end()) {
        m_eof = true;
        return;
    }
    setCurrent(*after);
    m_eof = false;
}

bool ServerTable::eof() const
{
    checkOpen();
    return m_eof;
}

bool ServerTable::moveToRecord(int recNo)
{
    checkOpen();
    // Tested before leaving, so a number that is not live changes nothing and a record being typed
    // stays open.
    if (rowOf(recNo) < 0)
        return false;
    leaveRecord();
    setCurrent(recNo);
    m_eof = false;
    return true;
}

// During an insert m_current still names the record left behind, for cancel() to load again. The
// new record has no number yet, hence -1.
int ServerTable::currentRecord() const
{
    return m_state == State::Insert ? -1 : m_current;
}

int ServerTable::liveCount() const
{
    return int(m_live.size());
}

int ServerTable::recordAt(int row) const
{
    return row >= 0 && row < liveCount() ? m_live[size_t(row)] : -1;
}

// The inverse of recordAt(), by binary search, so m_live must stay ascending. With 0, 2, 5 live,
// number 5 gives row 2; number 3 lands on 5, which differs, and gives -1.
int ServerTable::rowOf(int recNo) const
{
    const auto it = std::lower_bound(m_live.begin(), m_live.end(), recNo);
    return it != m_live.end() && *it == recNo ? int(it - m_live.begin()) : -1;
}

// Reads the file, not the buffer, so changes still being typed do not show. A failed read gives an
// empty text here, where storedRecord() throws.
QString ServerTable::storedValue(int recNo, const QString &field) const
{
    if (!isOpen() || rowOf(recNo) < 0)
        return {};
    const int index = m_file->fieldIndex(field.toUpper().toLatin1());
    if (index < 0)
        return {};
    try {
        return m_file->text(m_file->readRecord(recNo), index);
    } catch (const TableError &) {
        return {};
    }
}

// The given number need not be live, so a walk can go on after its record was deleted; -1 gives
// the first live record.
int ServerTable::nextRecord(int recNo) const
{
    checkOpen();
    const auto it = std::upper_bound(m_live.begin(), m_live.end(), recNo);
    return it != m_live.end() ? *it : -1;
}

ServerRecord ServerTable::storedRecord(int recNo) const
{
    checkOpen();
    if (rowOf(recNo) < 0)
        throw TableError(QStringLiteral("Record %1 is not in the table").arg(recNo));
    const QByteArray raw = m_file->readRecord(recNo);
    ServerRecord record;
    const QList<DbfField> &fields = m_file->fields();
    // Blank fields leave no value in the record, so they later do not ask another table for a
    // field it lacks.
    for (int index = 0; index < fields.size(); ++index)
        record.setValue(QString::fromLatin1(fields.at(index).name), m_file->text(raw, index));
    return record;
}

// Asks about the first group only, the one addOptionFields() adds; a layout without groups lacks
// nothing.
bool ServerTable::hasOptionFields() const
{
    if (!isOpen())
        return false;
    if (m_layout.optionGroups.empty())
        return true;
    for (const RecordField &f : m_layout.optionGroups.front())
        if (m_file->fieldIndex(f.name) < 0)
            return false;
    return true;
}

QString ServerTable::addOptionFields()
{
    checkOpen();
    if (m_layout.optionGroups.empty())
        return {};
    return addGroups({0});
}

QString ServerTable::addFieldsFor(const QList<ServerRecord> &records)
{
    checkOpen();
    // Every record is checked before addGroups() runs, so a field that cannot be placed stops the
    // call with the file untouched. The set holds a group once, however many records use it.
    std::set<int> groups;
    for (const ServerRecord &record : records) {
        if (const QString missing = missingFieldOf(record); !missing.isEmpty())
            throw TableError(QStringLiteral("Tabuľka %1 nemá pole %2 a tento program ho nepozná; nič sa nezmenilo.")
                                 .arg(filePath(), missing));
        for (const QString &name : record.namesWithValues())
            groups.insert(m_layout.groupOf(name));
    }
    groups.erase(-1);   // base fields and those the table has without the layout knowing them
    return addGroups(groups);
}

// A field the record sets that the table lacks and no group of the layout would bring.
QString ServerTable::missingFieldOf(const ServerRecord &record) const
{
    for (const QString &name : record.namesWithValues()) {
        if (m_file->fieldIndex(name.toLatin1()) < 0 && !m_layout.find(name))
            return name;
    }
    return {};
}

// Saves a record being edited, keeps a byte-for-byte copy of a file with records beside it, then
// replaces the table by one with the groups' missing fields appended (every record in its
// place, the new fields blank). Returns the copy's path; empty when none was made.
QString ServerTable::addGroups(const std::set<int> &groups)
{
    // A group that is partly in the file gets only the fields it lacks. With nothing missing the
    // method ends before the read-only test, so a read-only table that has the fields passes.
    QList<DbfField> missing;
    for (int group : groups)
        for (const DbfField &f : dbfFields(m_layout.optionGroups[size_t(group)]))
            if (m_file->fieldIndex(f.name) < 0)
                missing.append(f);
    if (missing.isEmpty())
        return {};
    if (m_access == Access::ReadOnly)
        throw TableError(QStringLiteral("Tabuľka %1 je otvorená len na čítanie.").arg(filePath()));
    leaveRecord();
    checkUnchanged();
    const QByteArray widened = m_file->widened(missing, m_today());
    const QString copy = m_file->recordCount() > 0 ? keepCopy() : QString();   // an empty table holds nothing to lose
    // Checked again because another program may have written while the copy was made, and
    // replacing the file would wipe out its change.
    checkUnchanged();
    SafeFileWrite tableWrite(filePath());
    if (!tableWrite.ownerOnly().write(widened))
        throw TableError(QStringLiteral("Tabuľka %1 sa nedá rozšíriť: %2; zostala, ako bola.")
                             .arg(filePath(), tableWrite.errorString()));
    reopen();
    return copy;
}

// The copy has to be on disk before the table is replaced; a failure throws here, while the old
// file is still in place.
QString ServerTable::keepCopy()
{
    const QString copy = freeCopyName(QFileInfo(filePath()));
    SafeFileWrite copyWrite(copy);
    if (!copyWrite.ownerOnly().write(m_file->wholeFile()))
        throw TableError(QStringLiteral("Kópia tabuľky %1 sa nedá zapísať: %2; tabuľka zostala, ako bola.")
                             .arg(copy, copyWrite.errorString()));
    return copy;
}

// Reads the table again after our own replacement of the file, keeping the current record.
void ServerTable::reopen()
{
    // Widening leaves every record in its place, so the number still names the same record; open()
    // alone would end on the first one.
    const int current = m_current;
    m_file.reset();   // the old file is gone: nothing is written into it
    m_live.clear();
    m_current = -1;
    m_eof = true;
    open(m_access);
    if (current >= 0 && rowOf(current) >= 0) {
        setCurrent(current);
        m_eof = false;
    }
}

QString ServerTable::value(const QString &field) const
{
    checkOpen();
    // A field the layout knows but the file lacks is read from m_pending, empty until typed. A
    // name neither of them knows reaches fieldIndex(), which throws.
    if (const QString upper = field.toUpper(); m_file->fieldIndex(upper.toLatin1()) < 0 && m_layout.find(upper))
        return m_pending.value(upper);
    return m_file->text(m_buffer, fieldIndex(field));
}

bool ServerTable::isEmpty(const QString &field) const
{
    return value(field).isEmpty();
}

void ServerTable::setValue(const QString &field, const QString &v)
{
    checkOpen();
    if (const QString upper = field.toUpper(); m_file->fieldIndex(upper.toLatin1()) < 0 && m_layout.find(upper)) {
        // Clearing a value takes it out of m_pending, so a field typed into and emptied again does
        // not widen the file.
        if (v.isEmpty())
            m_pending.remove(upper);
        else
            m_pending.insert(upper, v);
    } else {
        m_file->setText(m_buffer, fieldIndex(field), v);
    }
    // leaveRecord() uses this flag to choose between saving and dropping the record.
    if (m_state != State::Browse)
        m_modified = true;
}

QMap<QString, QString> ServerTable::bufferValues() const
{
    // m_pending holds only fields the file lacks, so the two sources do not overlap. Keys are
    // names because the file may have other fields, or another order, when fillBuffer() puts the
    // values back.
    QMap<QString, QString> values = m_pending;
    const QList<DbfField> &fields = m_file->fields();
    for (int index = 0; index < fields.size(); ++index)
        values.insert(QString::fromLatin1(fields.at(index).name), m_file->text(m_buffer, index));
    return values;
}

void ServerTable::fillBuffer(const QMap<QString, QString> &values)
{
    m_buffer = m_file->blankRecord();
    m_pending.clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Each value finds its place anew: in the buffer if the file has the field, in m_pending
        // if only the layout knows it, otherwise it is dropped. After a widening this moves the
        // pending values into the record itself.
        if (const int index = m_file->fieldIndex(it.key().toLatin1()); index >= 0)
            m_file->setText(m_buffer, index, it.value());
        else if (m_layout.find(it.key()) && !it.value().isEmpty())
            m_pending.insert(it.key(), it.value());
    }
}

// A value typed into a field of a group the table lacks: the group comes before the record is
// written, the record being saved keeping every value typed.
void ServerTable::addPendingFields()
{
    if (m_pending.isEmpty())
        return;
    std::set<int> groups;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        groups.insert(m_layout.groupOf(it.key()));   // the layout knows every pending field
    const State state = m_state;
    const bool modified = m_modified;
    const QMap<QString, QString> typed = bufferValues();
    // Set directly so that no stateChanged goes out, and so that leaveRecord() inside addGroups()
    // returns instead of calling post() again.
    m_state = State::Browse;   // nothing to leave: the record is written after the widening
    QString copy;
    try {
        copy = addGroups(groups);
    } catch (const TableError &) {
        m_state = state;
        throw;
    }
    // Reopening the widened file loaded the stored record into the buffer, so the typed values,
    // their flag and the state are put back for post() to write.
    fillBuffer(typed);
    m_modified = modified;
    setState(state);
    emit currentChanged();
    if (!copy.isEmpty())
        emit notice(QStringLiteral("Tabuľka serverov dostala nové polia; jej pôvodná podoba je v súbore %1").arg(copy));
}

void ServerTable::edit()
{
    checkOpen();
    // A call during Edit or Insert changes nothing, so what was typed so far and its flag are
    // kept.
    if (m_state != State::Browse)
        return;
    if (m_current < 0) {
        insert();   // nothing to edit: typing into an empty table starts a new record
        return;
    }
    m_modified = false;
    setState(State::Edit);
}

// m_current is left alone so that cancel() can go back to it. afterInsert comes last, with the
// state already Insert: values a slot sets through setValue() then count as changes.
void ServerTable::insert()
{
    checkOpen();
    leaveRecord();
    m_buffer = m_file->blankRecord();
    m_pending.clear();
    m_modified = false;
    m_eof = false;
    setState(State::Insert);
    emit currentChanged();
    emit afterInsert();
}

void ServerTable::post()
{
    checkOpen();
    // The order matters: a changed file must stop the save before anything is written, and the
    // widening must come before the write because it changes the record length and rebuilds the
    // buffer.
    checkUnchanged();
    if (m_state == State::Insert || m_state == State::Edit)
        addPendingFields();
    switch (m_state) {
    case State::Insert: {
        m_buffer[0] = DbfFile::LiveFlag;
        const int recNo = m_file->append(m_buffer, m_today());
        // An appended record has the highest number, so adding it at the back keeps m_live
        // ascending.
        m_live.push_back(recNo);
        m_current = recNo;
        m_modified = false;
        setState(State::Browse);
        emit recordsChanged();
        emit currentChanged();
        break;
    }
    case State::Edit:
        // Written in place: the list of live numbers stays the same, so recordsChanged is not
        // sent.
        m_file->writeRecord(m_current, m_buffer);
        m_modified = false;
        setState(State::Browse);
        break;
    default:
        throw TableError(QStringLiteral("Dataset not in edit or insert mode"));
    }
}

void ServerTable::cancel()
{
    checkOpen();
    if (m_state == State::Browse)
        return;
    m_modified = false;
    // Reads the stored record again, or a blank one if there is none, and drops the pending values
    // with it.
    loadCurrent();
    setState(State::Browse);
    emit currentChanged();
}

// Deleting sets the record's flag and leaves the record in the file, so the other numbers do not
// shift. A record still being inserted is only cancelled.
void ServerTable::deleteCurrent()
{
    checkOpen();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_current < 0)
        throw TableError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    checkUnchanged();
    m_file->writeFlag(m_current, DbfFile::DeletedFlag);

    // The record after the deleted one becomes current, or the last one if none follows. With 0,
    // 2, 5 live, deleting 2 leads to 5 and deleting 5 leads to 2.
    const auto it = std::lower_bound(m_live.begin(), m_live.end(), m_current);
    const auto after = m_live.erase(it);
    int neighbour = -1;
    if (after != m_live.end())
        neighbour = *after;
    else if (!m_live.empty())
        neighbour = m_live.back();
    // Changes typed into the deleted record go with it; with the flag cleared nothing tries to
    // save them.
    m_modified = false;
    setState(State::Browse);
    emit recordsChanged();
    m_eof = m_live.empty();
    setCurrent(neighbour);
}

bool ServerTable::isModified() const
{
    return m_modified;
}

void ServerTable::checkOpen() const
{
    if (!isOpen())
        throw TableError(ClosedDataset);
}

int ServerTable::fieldIndex(const QString &field) const
{
    const int index = m_file->fieldIndex(field.toUpper().toLatin1());
    if (index < 0)
        throw TableError(QStringLiteral("Field %1 not found").arg(field));
    return index;
}

// Leaving a record that is being added or edited saves it when any field was changed
// and drops it otherwise.
void ServerTable::leaveRecord()
{
    if (m_state == State::Browse)
        return;
    // If post() throws, the caller's move is not carried out.
    if (m_modified)
        post();
    else
        cancel();
}

void ServerTable::setState(State s)
{
    // Setting the same state again is silent, so a reload while browsing sends no stateChanged.
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

// With no current record the buffer is blank, so value() also works on an empty table. Pending
// values belong to the record left and must not pass to the next.
void ServerTable::loadCurrent()
{
    m_buffer = m_current >= 0 ? m_file->readRecord(m_current) : m_file->blankRecord();
    m_pending.clear();
}

void ServerTable::setCurrent(int recNo)
{
    m_current = recNo;
    loadCurrent();
    emit currentChanged();
}

// All records are built in memory before the file is touched, so a missing field throws with
// nothing added. The fields must exist by then; addFieldsFor() brings them. The current record and
// the buffer stay as they are.
void ServerTable::appendRecords(const QList<ServerRecord> &records)
{
    checkOpen();
    if (records.isEmpty())
        return;
    checkUnchanged();
    QByteArray all;
    all.reserve(records.size() * m_file->recordLength());
    for (const ServerRecord &record : records) {
        QByteArray raw = m_file->blankRecord();
        for (const QString &name : record.namesWithValues()) {
            const int index = m_file->fieldIndex(name.toLatin1());
            if (index < 0)
                throw TableError(QStringLiteral("Tabuľka %1 nemá pole %2; nič sa nepridalo.").arg(filePath(), name));
            m_file->setText(raw, index, record.value(name));
        }
        all += raw;
    }
    // The new numbers run from the returned one up to the new count: if three records are added
    // and the first is 10, then 10, 11 and 12 join m_live, still ascending.
    const int first = m_file->appendAll(all, m_today());
    for (int recNo = first; recNo < m_file->recordCount(); ++recNo)
        m_live.push_back(recNo);
    emit recordsChanged();
}
