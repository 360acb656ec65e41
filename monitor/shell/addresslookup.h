#pragma once

#include "common/widgets/busycursor.h"

#include <QObject>

#include <optional>

class Ping;
class QWidget;
class ServerPage;
class ServerTable;

// The "IP" button of the server page: looks up the host name of the current entry with its
// own echo component and, when the user agrees, puts the address found into the record in
// editing. The record is not saved; the user saves it.
//
// The walk shares the table's cursor and moves it while the look-up runs and while the
// question is open; an answer that finds the cursor on another record is dropped.
class AddressLookup : public QObject
{
    Q_OBJECT

public:
    AddressLookup(ServerTable &table, ServerPage &page, QWidget *window);
    ~AddressLookup() override;

    ::Ping &Ping() { return *m_ping; }

    static QString failureMessage();
    static QString question(const QString &address);
    static QString recordChangedMessage();

public slots:
    void lookUpAddress();
    void PingDnsLookupDone(::Ping *Sender, quint16 Error);

private:
    void rememberRecord();
    bool stillOnRecord() const;
    void answered(const QString &address, bool yes);
    void showHourglass();
    void showDefaultCursor();

    ServerTable &m_table;
    ServerPage &m_page;
    QWidget *m_window;
    ::Ping *m_ping;
    std::optional<BusyCursor> m_hourglass;
    int m_record = -1;   // current at the click; -1 for a record being added
    bool m_adding = false;
};
