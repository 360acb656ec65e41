#pragma once

#include "pingalert.h"
#include "reportlines.h"
#include "servicealert.h"

#include <QString>

#include <functional>
#include <vector>

// The lines and alerts of one step of a server's check (its ping, or one service check), held
// while the step runs beside other servers' steps, and written later, when the walk writes that
// server: the lines to the report and the report box, the alerts raised then, all in the order
// they came. So the report gets the same lines in the same order as if the server had been
// checked alone, and the alerts go out in the order of the table.
class HeldLines final : public ReportLines, public PingAlert, public ServiceAlert
{
public:
    // The alerts raised when the lines are written; either may be nullptr (none). Not owned.
    HeldLines(const QString &server, PingAlert *pingAlert, ServiceAlert *serviceAlert);

    QString HostEdit() const override { return m_server; }
    void appendToBuffer(const QString &line) override;
    void appendToRpt(const QString &line) override;
    void SaveReport() override {}   // the lines go to the file when they are written out
    bool hasUnsavedLines() const override { return false; }

    void raise(ReportLines &worker, const QString &address, const QString &errorText) override;
    void answered(ReportLines &worker, const QString &address) override;
    void unresolved(ReportLines &worker, const QString &host) override;
    void RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service) override;
    void ServiceAnswered(ReportLines &worker, const QString &host, const QString &service) override;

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

    void hold(Step step, bool alert) { m_held.push_back({std::move(step), alert}); }

    QString m_server;
    PingAlert *m_pingAlert;
    ServiceAlert *m_serviceAlert;
    std::vector<Held> m_held;
    std::size_t m_written = 0;
};
