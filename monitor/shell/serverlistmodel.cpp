#include "serverlistmodel.h"

#include "servertable.h"

namespace {

struct Column
{
    const char *field;
    const char *title;
    int width;
};

constexpr Column columns[] = {
    {"IP", "IP", 125},
    {"STAV", "PING", 35},
    {"HTTP", "HTTP", 35},
    {"FTP", "FTP", 35},
    {"SMTP", "SMTP", 35},
    {"POP", "POP", 35},
};
constexpr int columnCountValue = int(std::size(columns));

} // namespace

ServerListModel::ServerListModel(ServerTable &table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
{
    reload();
}

int ServerListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int ServerListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : columnCountValue; }

int ServerListModel::columnWidth(int column) { return columns[column].width; }

QVariant ServerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || !m_table.isOpen())
        return {};
    if (role == Qt::TextAlignmentRole && index.column() > 0)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const QString field = QString::fromLatin1(columns[index.column()].field);
    const int recNo = m_table.recordAt(index.row());
    // The current record shows what is being edited, the others what the file holds.
    if (recNo == m_table.currentRecord())
        return m_table.value(field);
    return m_table.storedValue(recNo, field);
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCountValue)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(columns[section].title);
    if (role == Qt::TextAlignmentRole && section > 0)
        return int(Qt::AlignCenter);
    return {};
}

void ServerListModel::reload()
{
    beginResetModel();
    m_rows = m_table.isOpen() ? m_table.liveCount() : 0;
    endResetModel();
}

void ServerListModel::refreshCurrentRow()
{
    const int row = m_table.isOpen() ? m_table.rowOf(m_table.currentRecord()) : -1;
    if (row >= 0 && row < m_rows)
        emit dataChanged(index(row, 0), index(row, columnCountValue - 1));
}
