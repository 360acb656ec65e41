#include "alert/alertacknowledgement.h"

#include "common/alertrequests.h"
#include "common/localpeer.h"

#include <QLocalSocket>

namespace {

constexpr int StepWaitMs = 1000;

}   // namespace

AlertAcknowledgement AlertAcknowledgement::fromEnvironment(const QProcessEnvironment &environment)
{
    return {environment.value(QStringLiteral("SENTINEX_ACKNOWLEDGE")),
            environment.value(QStringLiteral("SENTINEX_SERVER"))};
}

bool AlertAcknowledgement::send() const
{
    QLocalSocket socket;
    socket.connectToServer(this->socket);
    if (!socket.waitForConnected(StepWaitMs) || !LocalPeer::isThisUser(socket.socketDescriptor()))
        return false;
    socket.write(AlertRequests::acknowledge(server));
    const bool written = socket.waitForBytesWritten(StepWaitMs);
    // The answer is the monitor's to give; the bar waits for it only so that the monitor has
    // the whole line before the connection goes.
    socket.waitForReadyRead(StepWaitMs);
    socket.disconnectFromServer();
    return written;
}
