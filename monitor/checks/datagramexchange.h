#pragma once

#include "monitor/checks/checkexchange.h"
#include "monitor/checks/checktransport.h"
#include "monitor/checks/servicelookup.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <functional>

// A query in a UDP datagram and the reply the check's judge takes for its own. Datagrams get
// lost: while nothing answers the query goes again, MaxSends times in all, spaced evenly within
// one wait. Replies from elsewhere or judged not the query's are passed over; one judged
// truncated makes the same query go over TCP, its length in two bytes in front (as DNS does),
// and the answer, read up to the length it gives (so at most 64 KiB), is judged the same way.
// The service counts as connected once a reply is judged the query's.
class DatagramExchange : public CheckExchange
{
    Q_OBJECT

public:
    static constexpr int MaxSends = 3;
    static constexpr qint64 MaxDatagramBytes = 64 * 1024;

    using Judge = std::function<DatagramVerdict(const QByteArray &query, const QByteArray &reply)>;

    DatagramExchange(const QByteArray &query, Judge judge, std::chrono::milliseconds waitEach,
                     std::chrono::milliseconds wholeExchange, QObject *parent = nullptr);

    void start(const QString &host, quint16 port) override;
    int datagramsSent() const { return m_sends; }

private:
    enum class State {
        Idle,
        LookingUp,
        Waiting,
        Connecting,
        Reading,
        Finished
    };

    void onFound(const QHostAddress &address);
    void send();
    void onDatagrams();
    void take(const DatagramVerdict &verdict, bool overTcp);
    void askOverTcp();
    void onEstablished();
    void onTcpReadable();
    qsizetype tcpAnswerEnd() const;
    void onDropped();
    void timedOut() override;
    void endDatagrams();
    void fail(const QString &why);

    QByteArray m_query;
    Judge m_judge;
    State m_state = State::Idle;
    ServiceLookup m_lookup;
    QUdpSocket m_udp;
    QTimer m_resend;
    QHostAddress m_address;
    quint16 m_port = 0;
    int m_sends = 0;
    bool m_connectedSaid = false;
    QByteArray m_tcpAnswer;   // the length's two bytes, then the answer as far as it came
};
