/*
 * Turns a host into one address: a literal at once, a name through an asynchronous look-up. The id
 * of the look-up under way is the only state; -1 means none, and starting a new one cancels the
 * one before.
 */
#include "monitor/checks/servicelookup.h"

#include <algorithm>
#include <utility>

ServiceLookup::ServiceLookup(QObject *parent) : QObject(parent)
{}

ServiceLookup::~ServiceLookup()
{
    abort();
}

std::optional<QHostAddress> ServiceLookup::start(const QString &host)
{
    abort();
    const QHostAddress address(host);
    if (!address.isNull())
        return address;
    m_lookup = QHostInfo::lookupHost(host, this, SLOT(lookedUp(QHostInfo)));
    return std::nullopt;
}

void ServiceLookup::abort()
{
    if (m_lookup >= 0)
        QHostInfo::abortHostLookup(std::exchange(m_lookup, -1));
}

void ServiceLookup::lookedUp(const QHostInfo &info)
{
    // A result with another id belongs to an abandoned look-up and must not answer for the current
    // one.
    if (info.lookupId() != m_lookup)
        return;
    m_lookup = -1;
    const QList<QHostAddress> addresses = info.addresses();
    if (addresses.isEmpty()) {
        emit failed(info.errorString());
        return;
    }
    const auto v4 = std::find_if(addresses.cbegin(), addresses.cend(), [](const QHostAddress &address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    emit found(v4 != addresses.cend() ? *v4 : addresses.constFirst());
}
