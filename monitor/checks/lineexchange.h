#pragma once

#include "monitor/checks/checkexchange.h"
#include "monitor/checks/dialogue.h"
#include "monitor/checks/linebuffer.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// A dialogue of commands and replies over one connection, as events, then the close: a step
// is sent, its reply read by the step's reader, the next one sent; after the last step the
// connection is closed. Replies may arrive split over many packets or several in one; a line is
// at most MaxLineBytes long, so a peer that never ends its line costs no more memory than that.
// With TLS the handshake is one more bounded wait, at the start (implicit) or where a step says.
class LineExchange : public CheckExchange
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLineBytes = LineBuffer::MaxLineBytes;

    LineExchange(std::chrono::milliseconds waitEach, std::chrono::milliseconds wholeExchange,
                 QObject *parent = nullptr);
    LineExchange(const Dialogue &dialogue, std::chrono::milliseconds waitEach, std::chrono::milliseconds wholeExchange,
                 QObject *parent = nullptr);

    void start(const QString &host, quint16 port) override;
    void start(const QString &host, quint16 port, const Dialogue &dialogue);

private:
    enum class State {
        Idle,
        Connecting,
        Securing,
        Talking,
        Closing,
        Finished
    };

    void onEstablished();
    void onSecured();
    void onReadable();
    void onDropped();
    void timedOut() override;
    void startTls();
    void takeLines();
    void readLine(const QByteArray &line);
    void stepPassed(int code);
    void goOtherwise(const QString &why, bool offerMissing = false);
    void sendStep();
    void closeConnection();
    void closed();
    void fail(const QString &why);

    Dialogue m_dialogue;
    bool m_stepSaysConnected = false;   // a step marksConnected: connected() waits for it
    qsizetype m_step = 0;
    State m_state = State::Idle;
    LineBuffer m_lines;
    QByteArray m_replyState;   // the reader's own, for the reply awaited
    bool m_offered = false;   // a line of the reply awaited offered what the step looks for
};
