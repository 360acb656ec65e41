#include "common/commandline.h"
#include "monitor/checks/servicecheck.h"
#include "monitor/checks/statuscodes.h"
#include "monitor/data/serverrecord.h"

namespace {

constexpr const char *DefaultCodes = "200-399";

// A path of the request line: from "/" on, printable ASCII without blanks, so that nothing
// typed can end the request line or add a header.
QString pathProblem(QString &value)
{
    value = value.trimmed();
    const bool printable = std::all_of(value.begin(), value.end(), [](QChar c) { return c > u' ' && c < u'\x7f'; });
    if (value.isEmpty() || (value.startsWith(u'/') && printable))
        return {};
    return QStringLiteral("„%1“ nie je cesta na serveri: začína „/“, bez medzier a diakritiky").arg(value);
}

QString codesProblem(QString &value)
{
    if (value.trimmed().isEmpty()) {
        value.clear();
        return {};
    }
    const std::optional<StatusCodes> codes = StatusCodes::parse(value);
    if (!codes)
        return QStringLiteral("„%1“ nie je zoznam stavových kódov 100 až 599 (napríklad 200-399,404)").arg(value);
    value = codes->text();
    return {};
}

constexpr CheckField Options[] = {
    {{"HTTPPATH", 254}, "Cesta HTTP", nullptr, &pathProblem, "/"},
    {{"HTTPCODES", 60}, "Stavové kódy HTTP", nullptr, &codesProblem, DefaultCodes},
    {{"HTTPTEXT", 254}, "Text v odpovedi HTTP", nullptr, nullptr, nullptr},
};

constexpr CheckFields Fields{
    .placement = CheckFields::Placement::FirstTable,
    .onSwitch = {{"HTTP", 1}, "Protokol HTTP"},
    .tls = {{"HTTPTLS", 1}},
    .pin = {{"HTTPCERT", 64}},
    .options = Options,
};

QString option(const CheckRequest &request, const char *name)
{
    return request.options.value(QString::fromLatin1(name));
}

// The request's Host: the entry's name (an IPv6 address in brackets), with the port unless it
// is the scheme's own.
QByteArray hostHeader(const CheckRequest &request)
{
    QString host = request.serverName.isEmpty() ? request.host : request.serverName;
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const quint16 schemePort = request.tls == CheckRequest::Tls::Implicit ? 443 : 80;
    if (request.port != schemePort)
        host += u':' + QString::number(request.port);
    return host.toUtf8();
}

// With no option of the request set, nothing is asked: the check connects and closes.
QByteArray httpRequest(const CheckRequest &request)
{
    const QString path = option(request, "HTTPPATH");
    if (path.isEmpty() && option(request, "HTTPCODES").isEmpty() && option(request, "HTTPTEXT").isEmpty())
        return {};
    return "GET " + (path.isEmpty() ? QByteArray("/") : path.toLatin1()) + " HTTP/1.1\r\nHost: " + hostHeader(request)
        + "\r\nUser-Agent: Sentinex/" + CommandLine::version().toLatin1() + "\r\nConnection: close\r\n\r\n";
}

// What a peer sent, fit for a report line: printable, and not longer than a line.
QString shown(const QByteArray &bytes)
{
    QString text = QString::fromLatin1(bytes.left(80));
    for (QChar &c : text)
        if (c < u' ' || c == u'\x7f')
            c = u'?';
    return text;
}

QString judgeHttp(const CheckRequest &request, const BoundedAnswer &answer)
{
    const QList<QByteArray> parts = answer.statusLine.split(' ');
    bool number = false;
    const int status = parts.size() >= 2 && parts.at(1).size() == 3 ? parts.at(1).toInt(&number) : 0;
    if (!parts.first().startsWith("HTTP/") || !number)
        return QStringLiteral("odpoveď nie je HTTP: „%1“").arg(shown(answer.statusLine));
    const QString stored = option(request, "HTTPCODES");
    const std::optional<StatusCodes> codes = StatusCodes::parse(stored.isEmpty() ? DefaultCodes : stored);
    if (!codes)
        return QStringLiteral("HTTPCODES: neznáma hodnota „%1“").arg(stored);
    if (!codes->contains(status))
        return QStringLiteral("stav %1, očakávaný %2").arg(status).arg(codes->text());
    const QString text = option(request, "HTTPTEXT");
    if (!text.isEmpty() && !answer.body.contains(text.toUtf8()))
        return QStringLiteral("text „%1“ sa v odpovedi nenašiel").arg(text);
    return {};
}

}   // namespace

// Without options: connect and close (with HTTPS, after the handshake), no request sent. With
// a path, codes or a text: GET, and the status and the body judged.
const ServiceCheck &httpCheck()
{
    static constexpr ServiceCheck check{
        .label = QLatin1StringView("HTTP"),
        .alertName = QLatin1StringView("HTTP"),
        .port = 80,
        .wanted = &switchedOn<Fields>,
        .credentials = nullptr,
        .dialogue = [](const CheckRequest &) { return Dialogue{}; },
        .transport = RequestTransport{&httpRequest, &judgeHttp},
        .implicitTlsPort = 443,
        .tlsCodes = QLatin1StringView("I"),
        .tlsCommand = {},
        .fields = Fields,
    };
    return check;
}
