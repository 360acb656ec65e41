#pragma once

#include "monitor/reports/reportlines.h"
#include "monitor/walk/checkalert.h"

#include <QString>

#include <functional>
#include <vector>

// The lines, saves and alerts of one step of a server's check (its ping, or one service check),
// held while the step runs, and written when the walk writes that server: the lines to the
// report and the report box, the saves and the alerts then, all in the order they came. So the
// report gets the same lines in the same order however many servers are checked at once, and
// the alerts go out in the order of the table. A server being written has its steps written as
// they come.
class HeldLines final : public ReportLines, public CheckAlert
{
public:
    // The alert raised when the lines are written; may be nullptr (none). Not owned.
    HeldLines(const QString &server, CheckAlert *alert);

    QString HostEdit() const override { return m_server; }
    void appendToBuffer(const QString &line) override;
    void appendToRpt(const QString &line) override;
    // Held too: the file is saved at the same point of the step when it is written out.
    void SaveReport() override;
    bool hasUnsavedLines() const override { return false; }

    // Called whenever something more is held. Not called after the step is complete.
    void setOnHeld(std::function<void()> onHeld) { m_onHeld = std::move(onHeld); }
    // Nothing more comes: once all is written, the next step may be written.
    void complete() { m_complete = true; }
    bool isComplete() const { return m_complete; }
    bool allWritten() const { return m_written == m_held.size(); }

    void raise(ReportLines &worker, const QString &address, const QString &errorText) override;
    void answered(ReportLines &worker, const QString &address) override;
    void unresolved(ReportLines &worker, const QString &host) override;
    void echoTimed(ReportLines &worker, const QString &address, int roundTripMs, int limitMs) override;
    // The server's own limit of a slow answer, given to echoTimed() in place of the echo's; 0: none.
    void setSlowLimit(int limitMs) { m_slowLimit = limitMs; }
    void RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service) override;
    void serviceAnswered(ReportLines &worker, const QString &host, const QString &service) override;
    void certificateSeen(ReportLines &worker, const QString &host, const QString &service,
                         const QByteArray &fingerprint, const QDateTime &expiry) override;

    // Writes what is held to out, from where the last call stopped. After each alert it asks
    // mustWait (an e-mail under way) and stops there when it says so: false. True when all is
    // written.
    bool writeTo(ReportLines &out, const std::function<bool()> &mustWait);

private:
    using Step = std::function<void(ReportLines &out)>;
    struct Held
    {
        Step step;
        bool alert;
    };

    void hold(Step step, bool alert);

    QString m_server;
    CheckAlert *m_alert;
    std::vector<Held> m_held;
    std::size_t m_written = 0;
    std::function<void()> m_onHeld;
    bool m_complete = false;
    int m_slowLimit = 0;
};
