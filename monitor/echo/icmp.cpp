/*
 * Resolves the target, sends one echo at a time through an EchoBatch and reports its result by
 * events. startEcho() calls prepareEcho(), which resolves the address if needed and fires
 * OnEchoRequest, then leaves the echo to the batch; the batch later calls back into finishEcho().
 * m_batchTicket links the two: it is nonzero exactly while an echo is pending. Changing the
 * address or the IPv6 setting clears m_targetResolved, so the next echo resolves again.
 */
#include "monitor/echo/icmp.h"

#include "monitor/echo/echobatch.h"
#include "monitor/echo/icmpsocket.h"
#include "monitor/echo/ipv4.h"
#include "monitor/echo/ipv6.h"
#include "monitor/echo/namelookup.h"

#include <cstring>
#include <utility>

namespace {

constexpr quint32 BadDestination = 11018;

struct StatusText
{
    quint32 code;
    const char *text;
};

constexpr StatusText StatusTexts[] = {
    {0, "No error"},
    {11001, "Buffer too small"},
    {11002, "Destination network unreachable"},
    {11003, "Destination host unreachable"},
    {11004, "Destination protocol unreachable"},
    {11005, "Destination port unreachable"},
    {11006, "No resources"},
    {11007, "Bad option"},
    {11008, "Hardware error"},
    {11009, "Packet too big"},
    {11010, "Request timed out"},
    {11011, "Bad request"},
    {11012, "Bad route"},
    {11013, "TTL expired in transit"},
    {11014, "TTL expired in reassembly"},
    {11015, "Parameter problem"},
    {11016, "Source quench"},
    {11017, "Option too big"},
    {11018, "Bad Destination"},
    {11019, "Address deleted"},
    {11020, "Specified MTU change"},
    {11021, "MTU change"},
    {11050, "General failure"},
    {11255, "Pending"},
};

}   // namespace

// Exactly 45 characters: it marks our requests in a capture of the wire.
const char Icmp::IdentificationText[46] = "Sentinex 1.20 server monitor, ICMP echo data.";
// The 46th byte is the terminating zero, which requestData() leaves out of the packet.
static_assert(sizeof Icmp::IdentificationText == 46, "the identification text is 45 characters");

Icmp::Icmp() = default;

Icmp::~Icmp()
{
    // The batch may be a walk's and live on, and its handler holds a pointer to this object.
    cancelEcho();
}

IcmpSocket &Icmp::socket() const
{
    if (!m_socket)
        m_socket = std::make_unique<IcmpSocket>();
    return *m_socket;
}

void Icmp::setBatch(EchoBatch *batch)
{
    // Must come before the switch: the ticket means something only to the batch that issued it.
    cancelEcho();
    m_batch = batch;
}

void Icmp::setIpv6(bool on)
{
    if (on == m_ipv6)
        return;
    m_ipv6 = on;
    m_targetResolved = false;
}

void Icmp::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    m_targetResolved = false;
}

// Until an IPv6 target has been resolved, this is the IPv4 socket. The IPv6 socket belongs to the
// batch, so asking for it may create the part's own batch.
const IcmpSocket &Icmp::targetSocket() const
{
    if (!m_target6)
        return m_batch ? m_batch->socket() : socket();
    return batch().socket(IcmpSocket::Family::V6);
}

// Where the echoes go: a walk's batch, or one of the part's own on its own socket (which opens
// the ICMPv6 socket beside it when an IPv6 target needs one).
EchoBatch &Icmp::batch() const
{
    if (!m_batch) {
        m_ownBatch = std::make_unique<EchoBatch>(socket(), std::chrono::milliseconds(0));
        m_batch = m_ownBatch.get();
    }
    return *m_batch;
}

Icmp::SocketKind Icmp::socketKind() const
{
    return targetSocket().kind();
}

QString Icmp::socketProblem() const
{
    return targetSocket().problem();
}

EchoTarget Icmp::target() const
{
    return {m_target6 ? 0 : m_targetIp, m_target6};
}

// A code not in the table is shown by number, such as "ICMP error #11030".
QString Icmp::errorText(quint32 code)
{
    for (const StatusText &entry : StatusTexts) {
        if (entry.code == code)
            return QString::fromLatin1(entry.text);
    }
    return QStringLiteral("ICMP error #") + QString::number(code);
}

// A size of 56 gives the 45 characters and 11 blanks, a size of 20 only the first 20 characters.
// Larger sizes wrap: 70000 becomes 4464.
QByteArray Icmp::requestData(int size)
{
    const int length = size & 0xFFFF;   // the size travels as 16 bits
    QByteArray data(length, ' ');
    std::memcpy(data.data(), IdentificationText, size_t(std::min<int>(length, sizeof IdentificationText - 1)));
    return data;
}

void Icmp::display(const QString &message)
{
    if (OnDisplay)
        OnDisplay(this, message);
}

// Tries a numeric IPv4 address, then a numeric IPv6 one if allowed, and only then a name lookup. A
// failed lookup leaves m_targetResolved false, so the next echo tries again.
void Icmp::ResolveTarget()
{
    const std::optional<quint32> numeric = Ipv4::fromText(m_address);
    m_targetIp = numeric.value_or(NoAddress);
    // Cleared first, or an earlier IPv6 address would still count as the target after the lookup
    // fails.
    m_target6.reset();
    const std::optional<EchoTarget> v6 = m_ipv6 && !numeric ? NameLookup::numericV6(m_address) : std::nullopt;
    if (m_targetIp != NoAddress || v6) {
        m_targetName = m_address;
        if (v6) {
            m_targetIp = v6->v4;
            m_target6 = v6->v6;
        }
    } else {
        const Ipv4::HostEntry entry = m_ipv6 ? NameLookup::lookupEither(m_address, &m_target6)
                                             : Ipv4::lookup(m_address);
        if (entry.error != 0) {
            // Readable while the message is displayed; prepareEcho() then puts BadDestination in
            // its place when no address was found.
            m_lastErrorCode = entry.error;
            display(QStringLiteral("Unable to resolve ") + m_address);
            return;
        }
        m_targetIp = m_target6 ? 0 : entry.address;
        m_targetName = entry.officialName;
    }
    // target() reads m_targetIp and m_target6, so both must be settled by now.
    m_targetAddress = target().text();
    m_targetResolved = true;
}

// Resolves the target and announces the request; false when there is none to send to.
bool Icmp::prepareEcho()
{
    m_lastErrorCode = 0;
    if (!m_targetResolved)
        ResolveTarget();
    if (!m_target6 && m_targetIp == NoAddress) {
        m_lastErrorCode = BadDestination;
        display(QStringLiteral("Invalid host address"));
        return false;
    }
    if (OnEchoRequest)
        OnEchoRequest(this);
    return true;
}

// Code and reply are stored before the event, so that its handler can read them.
int Icmp::finishEcho(int replies, quint32 code, const EchoReply &reply)
{
    m_lastErrorCode = code;
    m_lastReply = reply;
    if (OnEchoReply)
        OnEchoReply(this, replies);
    return replies;
}

bool Icmp::startEcho()
{
    cancelEcho();
    if (!prepareEcho())
        return false;
    const auto finish = [this](const IcmpSocket::Outcome &outcome) {
        // Cleared before OnEchoReply fires: its handler then sees no echo pending and can start
        // the next one.
        m_batchTicket = 0;
        finishEcho(outcome.replies, outcome.code, outcome.reply);
    };
    // The batch does not call finish from inside start(), so the ticket is stored before finish
    // clears it. Size, TTL, flags and time-out are copied here; later changes apply to the next
    // echo.
    m_batchTicket = batch().start(target(), requestData(m_size), m_ttl, m_flags, m_timeout, finish);
    return true;
}

void Icmp::cancelEcho()
{
    // Tickets start at 1, so 0 can stand for no echo.
    if (m_batch && m_batchTicket)
        m_batch->cancel(std::exchange(m_batchTicket, 0));
}

bool Icmp::echoPending() const
{
    return m_batchTicket != 0;
}
