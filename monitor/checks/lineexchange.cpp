#include "monitor/checks/lineexchange.h"

#include "common/codepage.h"

#include <QTcpSocket>

#include <algorithm>

namespace {

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

}   // namespace

LineExchange::LineExchange(std::chrono::milliseconds waitEach, std::chrono::milliseconds wholeExchange, QObject *parent)
    : LineExchange(Dialogue{}, waitEach, wholeExchange, parent)
{}

LineExchange::LineExchange(const Dialogue &dialogue, std::chrono::milliseconds waitEach,
                           std::chrono::milliseconds wholeExchange, QObject *parent)
    : CheckExchange(waitEach, wholeExchange, parent)
    , m_dialogue(dialogue)
{
    ServiceConnection &link = connection();
    connect(&link, &ServiceConnection::securing, this, [this] { armWait(); });
    connect(&link, &ServiceConnection::established, this, &LineExchange::onEstablished);
    connect(&link, &ServiceConnection::secured, this, &LineExchange::onSecured);
    connect(&link, &ServiceConnection::readable, this, &LineExchange::onReadable);
    connect(&link, &ServiceConnection::dropped, this, &LineExchange::onDropped);
    connect(&link, &ServiceConnection::failed, this, &LineExchange::fail);
}

void LineExchange::start(const QString &host, quint16 port, const Dialogue &dialogue)
{
    m_dialogue = dialogue;
    start(host, port);
}

void LineExchange::start(const QString &host, quint16 port)
{
    // Connected once the connection stands, unless a step of the dialogue says when.
    m_stepSaysConnected = std::any_of(m_dialogue.cbegin(), m_dialogue.cend(),
                                      [](const DialogueStep &step) { return step.marksConnected; });
    m_state = State::Connecting;
    startWhole();
    armWait();
    connection().open(host, port);
}

// A switch a step asked for: the handshake is one wait of its own; nothing of the plain talk
// before it is kept.
void LineExchange::startTls()
{
    m_state = State::Securing;
    m_lines.clear();
    if (!connection().startTls())
        fail(QStringLiteral("TLS was not asked for"));
}

void LineExchange::onEstablished()
{
    if (m_state != State::Connecting)
        return;
    m_state = State::Talking;
    if (!m_stepSaysConnected)
        emit connected();
    sendStep();
}

// The step that asked for the switch was accepted before it.
void LineExchange::onSecured()
{
    if (m_state != State::Securing)
        return;
    m_state = State::Talking;
    ++m_step;
    sendStep();
}

// Sends the commands of the steps from m_step on up to one whose reply is to be waited for.
void LineExchange::sendStep()
{
    QTcpSocket &socket = connection().socket();
    for (; m_step < m_dialogue.size(); ++m_step) {
        const DialogueStep &step = m_dialogue.at(m_step);
        if (!step.command.isEmpty()) {
            // A command holding a control character could smuggle a second one onto the wire.
            if (holdsControlCharacter(step.command))
                return fail(QStringLiteral("control character in a command"));
            if (socket.state() != QAbstractSocket::ConnectedState)
                return fail(QStringLiteral("not connected"));
            const QByteArray bytes = CodePage::toAnsi(step.command) + "\r\n";
            if (socket.write(bytes) != bytes.size())
                return fail(socket.errorString());
            socket.flush();
        }
        if (step.reply) {
            m_replyState.clear();
            m_offered = false;
            armWait();
            takeLines();   // a reply may be here already
            return;
        }
    }
    closeConnection();
}

void LineExchange::onReadable()
{
    if (m_state == State::Talking)
        takeLines();
}

// Judges the lines received while a reply is awaited; a line longer than MaxLineBytes fails.
void LineExchange::takeLines()
{
    const qsizetype step = m_step;
    QByteArray line;
    while (m_state == State::Talking && m_step == step) {
        switch (m_lines.take(connection().socket(), line)) {
        case LineBuffer::Taken::Line:
            armWait();   // every line gets the full bound of a reply
            readLine(line);
            continue;
        case LineBuffer::Taken::TooLong:
            return fail(QStringLiteral("reply line too long"));
        case LineBuffer::Taken::Waiting:
            return;
        }
    }
    // The next step waits for a reply of its own and took what was here already.
}

void LineExchange::readLine(const QByteArray &line)
{
    const DialogueStep &step = m_dialogue.at(m_step);
    const ReplyVerdict verdict = step.reply(line, m_replyState);
    if (step.offers && verdict.kind != ReplyVerdict::Refused && step.offers(line))
        m_offered = true;
    switch (verdict.kind) {
    case ReplyVerdict::More:
        return;
    case ReplyVerdict::Passed:
        return stepPassed(verdict.code);
    case ReplyVerdict::Refused:
        return goOtherwise(verdict.why);
    }
}

// A step that was not accepted ends the check, unless the dialogue says where to go on. A
// reply that lists offers goes on there only when the offer is missing, never when refused.
void LineExchange::goOtherwise(const QString &why, bool offerMissing)
{
    const DialogueStep &step = m_dialogue.at(m_step);
    const int next = step.otherwise;
    if (next < 0 || (step.offers && !offerMissing))
        return fail(why);
    m_step = next;
    sendStep();
}

void LineExchange::stepPassed(int code)
{
    const DialogueStep &step = m_dialogue.at(m_step);
    const bool skip = code == step.skipsNextOn;
    if (!skip && step.accepts && !step.accepts(code))
        return goOtherwise(QStringLiteral("refused with %1").arg(code));
    if (step.marksConnected)
        emit connected();
    if (step.offers && !m_offered)
        return goOtherwise(QStringLiteral("not offered"), true);
    if (step.startsTls && !skip) {
        // Whatever came after the reply was sent before the switch: it must not count after it.
        if (!m_lines.isEmpty() || connection().socket().bytesAvailable() > 0)
            return fail(QStringLiteral("bytes received before TLS started"));
        return startTls();
    }
    m_step += skip ? 2 : 1;
    sendStep();
}

void LineExchange::closeConnection()
{
    QTcpSocket &socket = connection().socket();
    m_state = State::Closing;
    armWait();
    socket.flush();
    socket.disconnectFromHost();   // closes at once unless something is still to be written
    if (m_state == State::Closing && socket.state() == QAbstractSocket::UnconnectedState)
        closed();   // unless its disconnected() did already
}

void LineExchange::onDropped()
{
    switch (m_state) {
    case State::Talking:
        takeLines();   // what came before the close still counts
        if (m_state == State::Talking && connection().socket().state() != QAbstractSocket::ConnectedState)
            fail(QStringLiteral("connection closed by the peer"));
        return;
    case State::Closing:
        if (connection().socket().state() == QAbstractSocket::UnconnectedState)
            closed();
        return;
    case State::Idle:
    case State::Connecting:
    case State::Securing:
    case State::Finished:
        return;
    }
}

void LineExchange::timedOut()
{
    switch (m_state) {
    case State::Connecting:
    case State::Securing:
        return fail(connection().overdueText());
    case State::Talking:
        return fail(QStringLiteral("no reply in time"));
    case State::Closing:
        return fail(QStringLiteral("connection not closed in time"));
    case State::Idle:
    case State::Finished:
        return;
    }
}

void LineExchange::closed()
{
    m_state = State::Finished;
    succeed();
}

void LineExchange::fail(const QString &why)
{
    m_state = State::Finished;
    CheckExchange::fail(why);
}
