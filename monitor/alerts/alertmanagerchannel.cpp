/*
 * Keeps the alerts now firing, keyed by server and check, and posts them as one JSON array to an
 * Alertmanager when a walk ends. During a walk, firing() opens or refreshes entries and answered()
 * marks them ended; walkEnded() then builds the request from the map and drops the ended ones.
 * Entries still firing stay in the map, so later walks repeat them. The reply is handled
 * afterwards from the event loop, which counts the outcome and writes a failure to the report box.
 */
#include "monitor/alerts/alertmanagerchannel.h"

#include "monitor/reports/reportlines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {

// Converting to UTC first gives the text a Z suffix instead of a bare local time: 10:00 at +02:00
// becomes 08:00:00.000Z.
QString rfc3339(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

}   // namespace

AlertmanagerChannel::AlertmanagerChannel(TimeSource now, QObject *parent) : QObject(parent), m_now(std::move(now))
{}

AlertmanagerChannel::~AlertmanagerChannel() = default;

// Switching the channel off sends no closing request: alerts posted earlier run out at the endsAt
// they were last given.
void AlertmanagerChannel::setTarget(const Target &target)
{
    m_target = target;
    if (m_target.base.isEmpty())
        m_alerts.clear();   // off: nothing is kept for a later walk
}

void AlertmanagerChannel::firing(const QString &server, const QString &check, const QString &summary,
                                 const QDateTime &since)
{
    if (m_target.base.isEmpty())
        return;
    // For a new key the index operator inserts a blank Alert; its invalid since is what the next
    // test takes as a new outage.
    Alert &alert = m_alerts[{server, check}];
    // An entry that ended but has not been posted yet also starts afresh, with a new start.
    // Otherwise since is kept, so a reminder does not move startsAt.
    if (!alert.since.isValid() || alert.ended.isValid())
        alert = Alert{summary, since.isValid() ? since : m_now(), {}};
    alert.summary = summary;
}

// Looks up with find, so a check that was not firing gets no entry. The first answer sets the end;
// further ones before the post leave it alone.
void AlertmanagerChannel::answered(const QString &server, const QString &check)
{
    const auto it = m_alerts.find({server, check});
    if (it != m_alerts.end() && !it->ended.isValid())
        it->ended = m_now();
}

// Changes nothing in the map: ended alerts appear here until walkEnded() removes them.
QByteArray AlertmanagerChannel::payload(const QDateTime &now) const
{
    QJsonArray alerts;
    for (auto it = m_alerts.begin(); it != m_alerts.end(); ++it) {
        const QString &server = it.key().first;
        const QString &check = it.key().second;
        const bool ping = check == QLatin1String("PING");
        // Alertmanager identifies an alert by its labels, so the firing and the ended request must
        // carry the same set. Text that may change between walks, such as the summary, belongs in
        // the annotations.
        const QJsonObject labels{
            {QStringLiteral("alertname"),
             ping ? QStringLiteral("SentinexServerDown") : QStringLiteral("SentinexServiceDown")},
            {QStringLiteral("server"), server},
            {QStringLiteral("check"), check.toLower()},
            {QStringLiteral("severity"), ping ? QStringLiteral("critical") : QStringLiteral("warning")},
            {QStringLiteral("monitor"), m_target.monitor},
        };
        const QJsonObject annotations{
            {QStringLiteral("summary"), it->summary},
            {QStringLiteral("description"), QStringLiteral("IP: %1 je nedostupna !!!").arg(server)},
        };
        // With an interval of 60 seconds a firing alert ends 180 seconds from now, so one late
        // walk does not resolve it. One that answered carries its real end.
        const QDateTime ends = it->ended.isValid() ? it->ended : now.addSecs(3 * m_target.intervalSeconds);
        alerts.append(QJsonObject{{QStringLiteral("labels"), labels},
                                  {QStringLiteral("annotations"), annotations},
                                  {QStringLiteral("startsAt"), rfc3339(it->since)},
                                  {QStringLiteral("endsAt"), rfc3339(ends)}});
    }
    return QJsonDocument(alerts).toJson(QJsonDocument::Compact);
}

void AlertmanagerChannel::walkEnded(ReportLines &worker)
{
    if (m_target.base.isEmpty() || m_alerts.isEmpty())
        return;
    // Created at the first send, so a channel that is off needs none; this object owns it as
    // parent.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QUrl url = m_target.base;
    // A trailing slash of the base is cut so that none is doubled: "/am/" becomes
    // "/am/api/v2/alerts", and "/" becomes "/api/v2/alerts".
    url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + QStringLiteral("/api/v2/alerts"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(m_target.waitMs);
    // A redirect could carry the alerts (and the login) to whoever the answer names.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The body must be built before the removal below, or the ended alerts would never be sent as
    // ended.
    QNetworkReply *reply = m_network->post(request, payload(m_now()));
    // Ended alerts go once; should that request fail, Alertmanager ends them at their own time.
    m_alerts.removeIf([](const auto &entry) { return entry.value().ended.isValid(); });
    // Nothing of the answer but its status is needed: at most AnswerKept bytes are read, and an
    // answer that goes on is cut there.
    reply->setReadBufferSize(AnswerKept);
    // Shared pointers, because the handlers run after this method has returned and both need
    // cutStatus.
    auto kept = std::make_shared<qint64>(0);
    auto cutStatus = std::make_shared<int>(0);
    // Bytes are discarded up to the limit. With 60 KiB already counted and 10 KiB waiting, 4 KiB
    // are skipped and the 6 KiB left over lead to the abort; an answer of exactly 64 KiB is not
    // cut.
    connect(reply, &QNetworkReply::readyRead, this, [reply, kept, cutStatus] {
        *kept += reply->skip(qMax<qint64>(0, AnswerKept - *kept));
        // The status is saved before abort(), which itself leads to finished. A long 200 answer
        // thus still counts as sent and not as a cancelled request.
        if (*kept >= AnswerKept && reply->bytesAvailable() > 0) {
            *cutStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->abort();
        }
    });
    // With this as context the handler is dropped once the channel is destroyed. Until then worker
    // is held by reference and must outlive the request.
    connect(reply, &QNetworkReply::finished, this, [this, reply, &worker, url, cutStatus] {
        reply->deleteLater();
        const QString failure = *cutStatus ? statusFailure(*cutStatus, QString()) : failureOf(*reply);
        m_count(failure.isEmpty() ? QStringLiteral("sent") : QStringLiteral("failed"));
        if (!failure.isEmpty())
            worker.appendToRpt(QStringLiteral("Alertmanager %1 upozornenia neprijal: %2")
                                   .arg(url.toString(QUrl::RemoveUserInfo), failure));
    });
}

// Empty for a 2xx answer, else the status for the report box.
QString AlertmanagerChannel::statusFailure(int status, const QString &reason)
{
    // Redirects are not followed, so a 302 arrives here as it is and counts as a failure.
    if (status >= 200 && status < 300)
        return {};
    return reason.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                            : QStringLiteral("HTTP %1 %2").arg(status).arg(reason);
}

// Why the request failed, empty when it did not. Never Qt's errorString() of an HTTP answer, which
// names the whole address, a password in it too.
QString AlertmanagerChannel::failureOf(QNetworkReply &reply)
{
    // A status exists only when an HTTP answer came; it then decides alone, and errorString() is
    // not touched.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        return statusFailure(status.toInt(), reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    if (reply.error() == QNetworkReply::NoError)
        return {};
    // Left here are failures without an HTTP status, such as a refused connection. The address may
    // stand in the text decoded or encoded, so both forms are replaced by the one without the
    // login; a password standing by itself is masked afterwards.
    QString why = reply.errorString();
    const QUrl url = reply.url();
    for (const QUrl::FormattingOptions form :
         {QUrl::FormattingOptions(QUrl::PrettyDecoded), QUrl::FormattingOptions(QUrl::FullyEncoded)})
        why.replace(url.toString(form), url.toString(form | QUrl::RemoveUserInfo));
    if (!url.password().isEmpty())
        why.replace(url.password(), QStringLiteral("***"));
    return why;
}
