#pragma once

#include "common/timesource.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class ReportLines;

// The alerts of this monitor in an Alertmanager (POST /api/v2/alerts), for administrators who
// run one. Every alert that went to the channels stays firing there: it is sent again at the
// end of every walk with an end three intervals ahead (Alertmanager would resolve it after five
// minutes otherwise, long before the next walk), and once more, ended, when its check answers.
// One request a walk, never waited for; one that fails is said in the report box.
class AlertmanagerChannel : public QObject
{
    Q_OBJECT

public:
    explicit AlertmanagerChannel(TimeSource now = systemNow, QObject *parent = nullptr);
    ~AlertmanagerChannel() override;

    struct Target
    {
        QUrl base;   // e.g. http://127.0.0.1:9093; empty: the channel is off
        QString monitor;   // the label "monitor": this monitor's name
        qint64 intervalSeconds = 60;
        int waitMs = 10'000;   // the bound of the request
    };
    // Once per walk, before its alerts.
    void setTarget(const Target &target);

    // A check alerted as down (first alert or reminder): check as the alert names it (PING, HTTP).
    void firing(const QString &server, const QString &check, const QString &summary, const QDateTime &since);
    // A check answered: when it was firing, it is sent ended at the walk's end.
    void answered(const QString &server, const QString &check);
    // Sends what is firing and what ended; the outcome comes later, from the event loop.
    void walkEnded(ReportLines &worker);

    // Told "sent" or "failed" for every request, for the figures.
    void setCounter(std::function<void(const QString &outcome)> counter) { m_count = std::move(counter); }

    // The body of the request as things stand at now.
    QByteArray payload(const QDateTime &now) const;

    // How much of an answer is read; the rest is cut.
    static constexpr qint64 AnswerKept = 64 * 1024;

private:
    static QString statusFailure(int status, const QString &reason);
    static QString failureOf(QNetworkReply &reply);

    struct Alert
    {
        QString summary;
        QDateTime since;
        QDateTime ended;   // valid once it answered
    };
    using Key = QPair<QString, QString>;   // server, check

    TimeSource m_now;
    Target m_target;
    QMap<Key, Alert> m_alerts;
    QNetworkAccessManager *m_network = nullptr;
    std::function<void(const QString &)> m_count = [](const QString &) {};
};
