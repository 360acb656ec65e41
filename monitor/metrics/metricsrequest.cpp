#include "monitor/metrics/metricsrequest.h"

#include <QList>

namespace MetricsRequest {

namespace {

// The head's lines without their line ends; a lone LF ends a line too.
QList<QByteArray> headLines(const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

bool isToken(const QByteArray &name)
{
    static const QByteArray others = "!#$%&'*+-.^_`|~";
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !others.contains(c))
            return false;
    }
    return true;
}

// The header fields, each checked; a body (a length other than 0, any transfer coding) or a
// field that is no "name: value" makes the request bad.
bool headersAllowScrape(const QList<QByteArray> &fields, bool needsHost)
{
    bool host = false;
    for (const QByteArray &field : fields) {
        const qsizetype colon = field.indexOf(':');
        if (colon <= 0 || !isToken(field.left(colon)) || field.contains('\0') || field.contains('\r'))
            return false;   // also a folded line, which begins with a blank
        const QByteArray name = field.left(colon).toLower();
        const QByteArray value = field.mid(colon + 1).trimmed();
        if (name == "transfer-encoding")
            return false;
        if (name == "content-length" && value != "0")
            return false;
        if (name == "host")
            host = true;
    }
    return host || !needsHost;
}

}   // namespace

Verdict verdict(const QByteArray &received)
{
    qsizetype end = received.indexOf("\r\n\r\n");
    qsizetype endLength = 4;
    if (const qsizetype bare = received.indexOf("\n\n"); bare >= 0 && (end < 0 || bare < end)) {
        end = bare;
        endLength = 2;
    }
    if (end < 0)
        return received.size() > MaxHeadBytes ? Verdict::TooLarge : Verdict::Incomplete;
    if (end + endLength > MaxHeadBytes)
        return Verdict::TooLarge;

    QList<QByteArray> lines = headLines(received.left(end));
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    if (requestLine.size() != 3)
        return Verdict::BadRequest;
    const QByteArray &version = requestLine[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Verdict::BadRequest;
    if (requestLine[0] != "GET" || requestLine[1] != "/metrics")
        return Verdict::NotFound;
    if (!headersAllowScrape(lines, version == "HTTP/1.1"))
        return Verdict::BadRequest;
    // Whatever follows the head is a body no scrape has.
    return received.size() > end + endLength ? Verdict::BadRequest : Verdict::Metrics;
}

}   // namespace MetricsRequest
