/*
 * Presents the table's live records as rows and reads a cell from ServerTable when the view asks
 * for it. The row count is the one thing kept from the table, so reload() has to follow when
 * records come or go or the table is opened or closed. For changed values in the current record,
 * refreshCurrentRow() is enough and leaves the view's selection alone.
 */
#include "monitor/shell/serverlistmodel.h"

#include "monitor/checks/checktable.h"
#include "monitor/data/servertable.h"

namespace {

struct Column
{
    QString field;
    QString title;
    int width;
};

constexpr int switchWidth = 35;

// The address, the ping, then each check's switch titled by its field.
const QList<Column> &columns()
{
    // Built at the first call and kept until the program ends, so references into the list stay
    // valid. Two fixed columns come first: three checks would make five columns.
    static const QList<Column> list = [] {
        QList<Column> made{{QStringLiteral("IP"), QStringLiteral("IP"), 125},
                           {QStringLiteral("STAV"), QStringLiteral("PING"), switchWidth}};
        for (const ServiceCheck *check : CheckTable::all()) {
            const QString name = QString::fromLatin1(check->fields.onSwitch.stored.name);
            made.append({name, name, switchWidth});
        }
        return made;
    }();
    return list;
}

int columnCountValue()
{
    return int(columns().size());
}

}   // namespace

ServerListModel::ServerListModel(ServerTable &table, QObject *parent) : QAbstractTableModel(parent), m_table(table)
{
    reload();
}

int ServerListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : m_rows;
}

int ServerListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCountValue();
}

int ServerListModel::columnWidth(int column)
{
    // The column must lie within the list, since at() does not accept an index outside it.
    return columns().at(column).width;
}

QVariant ServerListModel::data(const QModelIndex &index, int role) const
{
    // The view may still ask for cells after the table has been closed; it gets empty values then.
    if (!index.isValid() || index.row() >= m_rows || !m_table.isOpen())
        return {};
    if (role == Qt::TextAlignmentRole && index.column() > 0)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const QString &field = columns().at(index.column()).field;
    // A grid row counts live records only, so it has to be turned into a record number before the
    // table is read.
    const int recNo = m_table.recordAt(index.row());
    // The current record shows what is being edited, the others what the file holds.
    if (recNo == m_table.currentRecord())
        return m_table.value(field);
    return m_table.storedValue(recNo, field);
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCountValue())
        return {};
    if (role == Qt::DisplayRole)
        return columns().at(section).title;
    // Matches the alignment in data(): the address column keeps the default, and the others are
    // centred.
    if (role == Qt::TextAlignmentRole && section > 0)
        return int(Qt::AlignCenter);
    return {};
}

void ServerListModel::reload()
{
    beginResetModel();
    // A closed table shows as an empty list.
    m_rows = m_table.isOpen() ? m_table.liveCount() : 0;
    endResetModel();
}

void ServerListModel::refreshCurrentRow()
{
    // Stays -1 for a closed table. A row outside the count taken by the last reload() is not
    // announced, since the view does not know it yet.
    const int row = m_table.isOpen() ? m_table.rowOf(m_table.currentRecord()) : -1;
    if (row >= 0 && row < m_rows)
        emit dataChanged(index(row, 0), index(row, columnCountValue() - 1));
}
