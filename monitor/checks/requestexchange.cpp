/*
 * Sends one request once the connection stands, gathers the answer piece by piece and gives it to
 * the judge. The state moves from Connecting through Head and Body to Finished, and what arrives
 * is handled by the state it finds. The head is read as lines through the line buffer, the body as
 * raw bytes from the socket, so the buffer's remainder has to be handed over between the two. An
 * object serves one start: what it gathered is not reset.
 */
#include "monitor/checks/requestexchange.h"

#include <QTcpSocket>

#include <algorithm>

RequestExchange::RequestExchange(const QByteArray &request, Judge judge, std::chrono::milliseconds waitEach,
                                 std::chrono::milliseconds wholeExchange, QObject *parent)
    : CheckExchange(waitEach, wholeExchange, parent)
    , m_request(request)
    , m_judge(judge)
{
    ServiceConnection &link = connection();
    // The handshake gets a full wait of its own instead of what the connect left over.
    connect(&link, &ServiceConnection::securing, this, [this] { armWait(); });
    connect(&link, &ServiceConnection::established, this, &RequestExchange::onEstablished);
    connect(&link, &ServiceConnection::readable, this, &RequestExchange::onReadable);
    connect(&link, &ServiceConnection::dropped, this, &RequestExchange::onDropped);
    connect(&link, &ServiceConnection::failed, this, &RequestExchange::fail);
}

void RequestExchange::start(const QString &host, quint16 port)
{
    m_state = State::Connecting;
    startWhole();
    armWait();
    connection().open(host, port);
}

void RequestExchange::onEstablished()
{
    if (m_state != State::Connecting)
        return;
    QTcpSocket &socket = connection().socket();
    m_state = State::Head;
    emit connected();
    // write() gives -1 on an error, so one comparison catches both a failure and a request taken
    // only in part.
    if (socket.write(m_request) != m_request.size())
        return fail(socket.errorString());
    socket.flush();
    armWait();
    takeHead();   // an answer may be here already
}

void RequestExchange::onReadable()
{
    if (m_state == State::Head)
        takeHead();
    else if (m_state == State::Body)
        takeBody();
}

void RequestExchange::takeHead()
{
    QByteArray line;
    // One packet may hold several lines, so lines are taken until the buffer has to wait or the
    // head is over.
    while (m_state == State::Head) {
        switch (m_lines.take(connection().socket(), line)) {
        case LineBuffer::Taken::Line:
            armWait();   // every line gets the full bound of a wait
            if (!headLine(line))
                return;
            continue;
        case LineBuffer::Taken::TooLong:
            return fail(QStringLiteral("header line too long"));
        case LineBuffer::Taken::Waiting:
            return;
        }
    }
}

bool RequestExchange::headLine(const QByteArray &line)
{
    // The two added bytes stand for the line end, so a line of 15 characters counts 17 and empty
    // ones count too.
    m_headBytes += line.size() + 2;
    if (m_headBytes > BoundedAnswer::MaxHeadBytes) {
        fail(QStringLiteral("header section too long"));
        return false;
    }
    // The first line is the status line even when empty; only a later empty line ends the head.
    if (!m_statusTaken) {
        m_statusTaken = true;
        m_answer.statusLine = line;
        return true;
    }
    if (!line.isEmpty()) {
        m_answer.headers << line;
        return true;
    }
    beginBody();
    return false;
}

void RequestExchange::beginBody()
{
    bool known = false;
    // A missing, unreadable or negative length becomes -1, the same as none said. A length of 0 is
    // kept and finishes the answer at once in takeBody().
    const qint64 length = m_answer.header("Content-Length").toLongLong(&known);
    m_contentLength = known && length >= 0 ? length : -1;
    m_state = State::Body;
    // What came with the last header line is where the body starts.
    m_answer.body = m_lines.takeRest();
    // The rest just taken may already be the whole body, and then no further readable signal need
    // come.
    takeBody();
}

// Reads no more than the body may be: up to its length, or up to the bound.
void RequestExchange::takeBody()
{
    const qint64 limit = m_contentLength < 0 ? BoundedAnswer::MaxBodyBytes
                                             : std::min<qint64>(m_contentLength, BoundedAnswer::MaxBodyBytes);
    QTcpSocket &socket = connection().socket();
    if (m_answer.body.size() < limit && socket.bytesAvailable() > 0) {
        m_answer.body += socket.read(limit - m_answer.body.size());
        armWait();
    }
    if (m_answer.body.size() < limit)
        return;
    // The remainder from the line buffer was not measured against the limit, so it may be longer.
    m_answer.body.truncate(limit);
    // Without a length, reaching the bound counts as cut, since the end was not seen; with one,
    // only a length above the bound does.
    m_answer.bodyCut = m_contentLength < 0 || m_contentLength > limit;
    answered();
}

// Closed by the peer: what came before the close still counts. Without a length the body ends
// here; short of its length or inside the head, the answer was cut off.
void RequestExchange::onDropped()
{
    // These are separate tests, not else branches: takeHead() may move on to Body and takeBody()
    // may finish, and the last two look at whatever state is left.
    if (m_state == State::Head)
        takeHead();
    if (m_state == State::Body)
        takeBody();
    if (m_state == State::Body && m_contentLength < 0)
        return answered();
    if (m_state == State::Head || m_state == State::Body)
        fail(QStringLiteral("connection closed by the peer"));
}

void RequestExchange::timedOut()
{
    switch (m_state) {
    case State::Connecting:
        return fail(connection().overdueText());
    case State::Head:
    case State::Body:
        return fail(QStringLiteral("no reply in time"));
    case State::Idle:
    case State::Finished:
        return;
    }
}

void RequestExchange::answered()
{
    // Finished is set before abort(), so a drop reported because of it finds nothing left to do.
    m_state = State::Finished;
    connection().abort();   // nothing more is read
    // The judge returns the reason for failing; an empty text means the check passed.
    const QString judgement = m_judge(m_answer);
    if (judgement.isEmpty())
        succeed();
    else
        failJudged(judgement);
}

void RequestExchange::fail(const QString &why)
{
    // Set before the base class reports the failure, so a late timeout or drop does not report
    // again.
    m_state = State::Finished;
    CheckExchange::fail(why);
}
