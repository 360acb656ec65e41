#pragma once

#include "monitor/echo/ipv6.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class EchoBatch;
class IcmpSocket;

// The record of the last echo, field for field as the monitor reads it.
struct EchoReply
{
    quint32 Address = 0;   // replying IPv4 address (or the reporter of an error), network byte order
    quint32 Status = 0;   // 0, or the IP status code of an ICMP error that came instead (11002, ...)
    quint32 RoundTripTime = 0;   // milliseconds; a reply that took any time counts at least 1
    quint16 DataSize = 0;   // data bytes in the reply
    quint16 Reserved = 0;
    quint8 Ttl = 0;   // time-to-live of the reply as it arrived (0 when unknown)
    quint8 Tos = 0;
    quint8 Flags = 0;
    quint8 OptionsSize = 0;
};

// The ICMP part of the echo component: the echo settings, the target and one echo at a time.
// Used from the main thread only. Nothing here waits: an echo is started and its answer (or its
// time-out after Timeout milliseconds) is handed over later by the thread's event loop.
class Icmp
{
public:
    enum class SocketKind {
        None,
        Datagram,
        Raw
    };

    static constexpr quint32 NoAddress = 0xFFFFFFFFu;   // TargetIP's "no address"

    Icmp();
    ~Icmp();
    Icmp(const Icmp &) = delete;
    Icmp &operator=(const Icmp &) = delete;

    QString Address() const { return m_address; }
    void setAddress(const QString &address);   // a different text forgets the resolved target
    int Size() const { return m_size; }
    void setSize(int size) { m_size = size; }
    int Timeout() const { return m_timeout; }
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    int TTL() const { return m_ttl; }
    void setTTL(int ttl) { m_ttl = ttl; }
    int Flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    // Off (the default): IPv4 only, as ever. On: an IPv6 address is a target too, and a name
    // goes to its first address of either family in the system's order.
    bool ipv6() const { return m_ipv6; }
    void setIpv6(bool on);

    quint32 TargetIP() const { return m_targetIp; }
    bool TargetResolved() const { return m_targetResolved; }
    QString TargetName() const { return m_targetName; }
    QString TargetAddress() const { return m_targetAddress; }
    EchoReply LastReply() const { return m_lastReply; }
    quint32 LastErrorCode() const { return m_lastErrorCode; }
    QString ErrorText() const { return errorText(m_lastErrorCode); }

    // Sends one echo request to Address: OnEchoRequest at once, OnEchoReply with the number of
    // replies (0 or 1) later from the event loop. False when the target is refused: then neither
    // event comes.
    bool startEcho();
    // The echo started is forgotten: no OnEchoReply for it.
    void cancelEcho();
    bool echoPending() const;

    // Echoes started from now on go out through batch, among many others on its socket, and
    // this part opens no socket of its own for them. Not owned; it outlives this part.
    void setBatch(EchoBatch *batch);

    // Which ICMP socket the part got for its target's family; None means every echo ends
    // without reply.
    SocketKind socketKind() const;
    // Empty when an ICMP socket of the target's family could be opened; otherwise what the user
    // must change.
    QString socketProblem() const;

    static QString errorText(quint32 code);
    // Size bytes of blanks with our identification text over the start.
    static QByteArray requestData(int size);
    static const char IdentificationText[46];

    std::function<void(Icmp *, const QString &)> OnDisplay;
    std::function<void(Icmp *)> OnEchoRequest;
    std::function<void(Icmp *, qint32)> OnEchoReply;

private:
    void ResolveTarget();
    void display(const QString &message);
    bool prepareEcho();
    int finishEcho(int replies, quint32 code, const EchoReply &reply);

    IcmpSocket &socket() const;
    EchoBatch &batch() const;
    const IcmpSocket &targetSocket() const;
    EchoTarget target() const;

    mutable std::unique_ptr<IcmpSocket> m_socket;   // opened at the first need
    mutable std::unique_ptr<EchoBatch> m_ownBatch;   // this part's echoes, on its own socket
    mutable EchoBatch *m_batch = nullptr;   // where startEcho sends: its own or a walk's
    quint64 m_batchTicket = 0;   // the echo under way there
    QString m_address;
    int m_size = 56;
    int m_timeout = 4000;
    int m_ttl = 64;
    int m_flags = 0;
    bool m_ipv6 = false;
    quint32 m_targetIp = NoAddress;
    std::optional<Ipv6::Address> m_target6;   // an IPv6 target instead of m_targetIp
    bool m_targetResolved = false;
    QString m_targetName;
    QString m_targetAddress;
    EchoReply m_lastReply;
    quint32 m_lastErrorCode = 0;
};
