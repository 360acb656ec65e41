#pragma once

#include "monitor/walk/checkrunner.h"

#include <QHash>
#include <QString>

// The service-check worker: runs each check of the table over the network, on the protocol's
// own port unless told another.
class NetworkCheckRunner final : public CheckRunner
{
public:
    // A port other than the protocol's own for the check of this label (tests use free ports).
    void setPort(const QString &label, quint16 port) { m_ports.insert(label, port); }

    std::unique_ptr<QObject> start(const ServiceCheck &check, const CheckRequest &request, Line line,
                                   Done done) override;

private:
    QHash<QString, quint16> m_ports;
};
