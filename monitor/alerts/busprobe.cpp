/*
 * Works out which local socket the session bus listens on and puts one question to the daemon
 * behind it. start() connects and writes the opening of the handshake; a full line in reply, a
 * socket error or the timer then ends the question, whichever comes first. They all end in
 * finish(), which lets only the first through and leaves the probe ready for another start().
 */
#include "monitor/alerts/busprobe.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

std::optional<BusProbe::Socket> BusProbe::socketOf(const QString &address)
{
    for (const QString &entry : address.split(u';', Qt::SkipEmptyParts)) {
        if (!entry.startsWith(QLatin1String("unix:")))
            continue;
        // "unix:abstract=/tmp/x,guid=1" loses its first five characters, and the pair
        // abstract=/tmp/x gives the name /tmp/x.
        for (const QString &pair : entry.mid(5).split(u',')) {
            const QString key = pair.section(u'=', 0, 0);
            // Values are escaped as in URLs.
            const QString value = QUrl::fromPercentEncoding(pair.section(u'=', 1).toUtf8());
            if (key == QLatin1String("path") && !value.isEmpty())
                return Socket{value, false};
            if (key == QLatin1String("abstract") && !value.isEmpty())
                return Socket{value, true};
        }
    }
    return std::nullopt;
}

std::optional<BusProbe::Socket> BusProbe::sessionSocket()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // An address that is set decides alone: if it names no local socket, the runtime folder is not
    // tried.
    if (!address.isEmpty())
        return socketOf(address);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return Socket{runtime + QStringLiteral("/bus"), false};
    return std::nullopt;
}

BusProbe::BusProbe(QObject *parent) : QObject(parent)
{}

void BusProbe::start(const Socket &socket, int boundMs)
{
    if (m_socket)
        return;
    m_socket = new QLocalSocket(this);
    QLocalSocket *asking = m_socket;
    if (socket.abstract)
        asking->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    connect(asking, &QLocalSocket::connected, this, [asking] {
        // The handshake opens with a zero byte; AUTH without a mechanism is answered with the
        // mechanisms the daemon offers.
        asking->write(QByteArray("\0AUTH\r\n", 7));
    });
    connect(asking, &QLocalSocket::readyRead, this, [this, asking] {
        if (asking->canReadLine())
            finish(true);
    });
    connect(asking, &QLocalSocket::errorOccurred, this, [this] { finish(false); });
    // The socket is the timer's context, so a leftover timer goes away with it.
    QTimer::singleShot(boundMs, asking, [this] { finish(false); });
    asking->connectToServer(socket.name);
}

void BusProbe::finish(bool answered)
{
    if (!m_socket)
        return;
    // Cleared before the signal, so that a slot of finished() can call start() again.
    QLocalSocket *asked = std::exchange(m_socket, nullptr);
    asked->disconnect(this);
    asked->abort();
    asked->deleteLater();
    emit finished(answered);
}
