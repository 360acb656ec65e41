#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QString>

#include <optional>

// The address a check's host leads to: an address as it is, a name through a look-up that
// never blocks (its answer comes on this thread). The servers are pinged over IPv4, so their
// services are checked there too where they can be: the first IPv4 address, else the first.
class ServiceLookup : public QObject
{
    Q_OBJECT

public:
    explicit ServiceLookup(QObject *parent = nullptr);
    ~ServiceLookup() override;   // abandons a look-up under way

    // An address is handed back at once; a name is looked up, its end coming from the event
    // loop as found() or failed().
    std::optional<QHostAddress> start(const QString &host);
    void abort();   // no signal follows

signals:
    void found(const QHostAddress &address);
    void failed(const QString &reason);

private slots:
    void lookedUp(const QHostInfo &info);

private:
    int m_lookup = -1;
};
