#pragma once

#include "monitor/checks/checkexchange.h"
#include "monitor/checks/checktransport.h"
#include "monitor/checks/linebuffer.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

// One request over one connection (TLS first when asked for) and its answer: the status line,
// the header lines up to the empty one, and the body up to the close, the Content-Length or
// BoundedAnswer::MaxBodyBytes, whichever comes first; then the check's judge says whether it
// passed. A header line is at most LineBuffer::MaxLineBytes long, the head at most
// BoundedAnswer::MaxHeadBytes, so no peer makes it hold more than about those bounds; the body
// is taken as it comes, framing and all. TLS is implicit or none: no command switches to it.
class RequestExchange : public CheckExchange
{
    Q_OBJECT

public:
    using Judge = std::function<QString(const BoundedAnswer &answer)>;

    RequestExchange(const QByteArray &request, Judge judge, std::chrono::milliseconds waitEach,
                    std::chrono::milliseconds wholeExchange, QObject *parent = nullptr);

    void start(const QString &host, quint16 port) override;
    // What was read of the answer (all of it once finished).
    const BoundedAnswer &answer() const { return m_answer; }

private:
    enum class State {
        Idle,
        Connecting,
        Head,
        Body,
        Finished
    };

    void onEstablished();
    void onReadable();
    void onDropped();
    void timedOut() override;
    void takeHead();
    bool headLine(const QByteArray &line);   // false: the head is over or the exchange failed
    void beginBody();
    void takeBody();
    void answered();
    void fail(const QString &why);

    QByteArray m_request;
    Judge m_judge;
    State m_state = State::Idle;
    LineBuffer m_lines;
    bool m_statusTaken = false;
    qsizetype m_headBytes = 0;
    qint64 m_contentLength = -1;   // -1: none said; the body runs to the close or the bound
    BoundedAnswer m_answer;
};
