#pragma once

#include <QAbstractTableModel>

class ServerTable;

// The list of live records for the grid of the server page. Rows are read from the table
// on demand, so a large table costs no copy here.
class ServerListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ServerListModel(ServerTable &table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static int columnWidth(int column);

    void reload();
    void refreshCurrentRow();

private:
    ServerTable &m_table;
    int m_rows = 0;
};
