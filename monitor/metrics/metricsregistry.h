#pragma once

#include "monitor/walk/checkoutcome.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <utility>

class Monitor;

// The figures the metrics endpoint serves, kept from the walk's outcomes on the main thread
// and read as a copy from any thread. Nothing here waits for the network or the reader.
class MetricsRegistry : public QObject
{
    Q_OBJECT

public:
    struct CheckState
    {
        bool up = false;
        double lastTimestampSeconds = 0;
        double durationSeconds = 0;
        quint64 failuresInRow = 0;
    };
    using Key = std::pair<QString, QString>;   // server, check (channel, outcome for alerts)

    struct Snapshot
    {
        std::map<Key, CheckState> checks;
        std::map<QString, double> echoRoundTripSeconds;   // per server, of its last answered echo
        std::map<Key, double> certificateExpirySeconds;   // checks over TLS: Unix time
        double lastWalkSeconds = 0;
        quint64 walks = 0;   // walks that ran to their end
        std::map<Key, quint64> alerts;
        // The end of the mute of alerts, Unix time; 0 when not muted; none until a mute is set.
        std::optional<double> alertsMutedUntilSeconds;
    };

    explicit MetricsRegistry(QObject *parent = nullptr);

    // Follows the walk, its ping worker and its service checks.
    void watch(Monitor &monitor);

    Snapshot snapshot() const;

public slots:
    void checkDone(const CheckOutcome &outcome);
    void walkStarted();
    void walkEnded();
    // channel: "window", "sound", "program" or "email"; outcome: "started", "sent", "failed"...
    void alertRaised(const QString &channel, const QString &outcome);
    // invalid: alerts are not muted (any more).
    void alertsMutedUntil(const QDateTime &until);

private:
    mutable QMutex m_mutex;
    Snapshot m_data;
    QElapsedTimer m_walk;
};
