/*
 * Holds a conversation of text lines with a service over TCP: connect, exchange commands and
 * replies, close. The methods read like blocking calls, but waitForSocket() runs events until the
 * socket reports something or the deadline passes. Received bytes gather in m_pending, from which
 * takeLine() cuts the lines for readLine() and readReply(). Failures are thrown as ExchangeError,
 * the end of the program as ExchangeAbandoned. The limit for the whole exchange starts at
 * construction, not at connectTo().
 */
#include "lineclient.h"

#include "codepage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTimer>

#include <algorithm>

namespace {

// Qt's own buffer stops taking from the kernel at this size until we read.
constexpr qint64 SocketBufferBytes = 16 * 1024;

// The code of a numbered reply line ("220 ..." or "220-..."), or -1.
int replyCode(const QByteArray &line)
{
    // "220 ready", "220-ready" and a bare "220" all give 220; "22" and "2200" give -1.
    if (line.size() < 3 || !std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return -1;
    return line.left(3).toInt();
}

// A line break inside a user name or password would otherwise split one command into two.
bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

LineClient::LineClient(std::chrono::milliseconds waitEach, std::chrono::milliseconds wholeExchange,
                       LocalWait::Input input, QObject *parent)
    : QObject(parent), m_waitEach(waitEach), m_exchangeDeadline(wholeExchange, Qt::PreciseTimer), m_input(input)
{
    m_socket.setProxy(QNetworkProxy::NoProxy);   // the service itself is checked, not a proxy
    m_socket.setReadBufferSize(SocketBufferBytes);
}

LineClient::~LineClient()
{
    // Drops the connection at once, without waiting for unsent data.
    m_socket.abort();
}

QDeadlineTimer LineClient::stepDeadline() const
{
    const QDeadlineTimer step(m_waitEach, Qt::PreciseTimer);
    // The earlier limit wins: with 10 seconds per step and 3 left for the exchange, the step gets
    // 3.
    return step.deadlineNSecs() < m_exchangeDeadline.deadlineNSecs() ? step : m_exchangeDeadline;
}

// Runs events until the socket has news (connected, data, closed, error) or the deadline.
bool LineClient::waitForSocket(QDeadlineTimer deadline, bool forConnect)
{
    // The connections below end with this local object, so each wait starts with fresh ones.
    LocalWait wait(m_input);
    if (forConnect)
        connect(&m_socket, &QTcpSocket::connected, &wait, &LocalWait::finish);
    else
        connect(&m_socket, &QTcpSocket::readyRead, &wait, &LocalWait::finish);
    connect(&m_socket, &QTcpSocket::disconnected, &wait, &LocalWait::finish);
    connect(&m_socket, &QTcpSocket::errorOccurred, &wait, &LocalWait::finish);
    if (wait.wait(deadline))
        return true;
    // Cut short because the program is ending: no outcome of the service.
    if (wait.programEnding())
        throw ExchangeAbandoned("the program is ending");
    return false;
}

void LineClient::connectTo(const QString &host, quint16 port)
{
    m_host = host;
    emit status(QStringLiteral("Connecting to %1.").arg(host));
    m_socket.connectToHost(host, port);
    // Taken once before the loop, so repeated wake-ups do not extend the time.
    const QDeadlineTimer deadline = stepDeadline();
    // A wake-up says only that something happened; the state decides whether to go on waiting.
    while (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.state() != QAbstractSocket::UnconnectedState) {
        if (!waitForSocket(deadline, true))
            break;
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        // UnknownSocketError is what a socket holds before any error, so here it means that the
        // time ran out.
        const QString why = m_socket.error() == QAbstractSocket::UnknownSocketError ? QStringLiteral("no connection in time")
                                                                                      : m_socket.errorString();
        m_socket.abort();
        throw ExchangeError(why.toStdString());
    }
    emit status(QStringLiteral("Connected."));
}

bool LineClient::takeLine(QByteArray &line)
{
    const qsizetype end = m_pending.indexOf('\n');
    if (end < 0)
        return false;
    // With "+OK\r\nabc" pending, the line becomes "+OK" and "abc" stays for the next call. A line
    // ended by a bare line feed is accepted too.
    line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

QByteArray LineClient::readLine()
{
    // One deadline covers the whole line, so a peer sending single bytes cannot stretch it.
    const QDeadlineTimer deadline = stepDeadline();
    QByteArray line;
    while (!takeLine(line)) {
        // Reached only when m_pending holds no complete line. It also keeps the read size below
        // positive, at two bytes or more.
        if (m_pending.size() > MaxLineBytes)
            throw ExchangeError("reply line too long");
        if (m_socket.bytesAvailable() > 0) {
            // Only so much that a line one byte over the limit shows.
            m_pending += m_socket.read(MaxLineBytes + 2 - m_pending.size());
            continue;
        }
        // Checked after the buffered bytes, so a line sent just before the peer closed is still
        // delivered.
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            throw ExchangeError("connection closed by the peer");
        if (!waitForSocket(deadline, false))
            throw ExchangeError("no reply in time");
    }
    return line;
}

int LineClient::readReply()
{
    const QByteArray first = readLine();
    const int code = replyCode(first);
    if (code < 0)
        throw ExchangeError("not a numbered reply");
    if (first.size() > 3 && first[3] == '-') {
        // Lines up to the one that starts with the same code and a blank (or is only the code).
        const QByteArray last = first.left(3);
        // For "250-a", "250-b", "250 c" the loop reads two more lines and the result is 250. Each
        // line gets its own step limit, while the limit for the whole exchange bounds an endless
        // reply.
        for (;;) {
            const QByteArray line = readLine();
            if (line.startsWith(last) && (line.size() == 3 || line[3] == ' '))
                break;
        }
    }
    return code;
}

void LineClient::sendLine(const QString &text)
{
    // Checked before anything is written, so a refused command leaves nothing on the wire.
    if (holdsControlCharacter(text))
        throw ExchangeError("control character in a command");
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        throw ExchangeError("not connected");
    const QByteArray bytes = CodePage::toAnsi(text) + "\r\n";
    if (m_socket.write(bytes) != bytes.size())
        throw ExchangeError(m_socket.errorString().toStdString());
    // Sends what the system takes now without waiting; any rest leaves while events run in a later
    // wait.
    m_socket.flush();
}

void LineClient::close()
{
    emit status(QStringLiteral("Disconnecting from %1.").arg(m_host));
    m_socket.flush();
    m_socket.disconnectFromHost();   // closes at once unless something is still to be written
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        const QDeadlineTimer deadline = stepDeadline();
        // Incoming data also ends a wait, so the state is tested again each time under the same
        // deadline.
        while (m_socket.state() != QAbstractSocket::UnconnectedState && waitForSocket(deadline, false)) {
        }
        if (m_socket.state() != QAbstractSocket::UnconnectedState) {
            // A peer that does not finish the close in time is cut off and counts as a failed
            // exchange.
            m_socket.abort();
            throw ExchangeError("connection not closed in time");
        }
    }
    emit status(QStringLiteral("Not connected."));
}
