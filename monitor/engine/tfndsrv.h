#pragma once

#include "checkoutcome.h"
#include "localwait.h"
#include "oncenotices.h"
#include "servicechecks.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ReportLines;
class ServiceAlert;

// The service-check worker: tries the HTTP, FTP, SMTP and POP3 service of the host in Edit1,
// one short exchange each, and writes what happened as lines into the ping worker's report
// buffer and to the report box. A check that fails writes its failure line, saves and raises
// the service alert.
//
// Each check runs as events (CheckRun). The button handlers wait for its end before they
// return: they let waiting events run once before connecting and keep the windows painting while
// they wait; the SMTP check also lets keyboard and mouse through meanwhile. startCheck() runs the
// same exchange without waiting, for a walk that checks many servers at once. Every wait (the
// connect, each reply, the close) is bounded by the "NetWaitSec" setting, the exchange as a whole
// by "NetCheckSec".
class TFndSrv : public QObject, public ServiceChecks
{
    Q_OBJECT

public:
    static constexpr quint16 HttpPort = 80;
    static constexpr quint16 FtpPort = 21;
    static constexpr quint16 SmtpPort = 25;
    static constexpr quint16 PopPort = 110;

    enum class Service { Http, Ftp, Smtp, Pop };
    struct CheckRequest
    {
        Service service;
        QString host;
        QString user;       // FTP and POP3 only
        QString password;
        QString entry = {};   // the table entry's text, for figures; empty: the host
    };
    // The ports of the four services; tests use free loopback ports.
    struct Ports
    {
        quint16 http = HttpPort, ftp = FtpPort, smtp = SmtpPort, pop = PopPort;
    };

    explicit TFndSrv(ReportLines &worker, QObject *parent = nullptr);
    ~TFndSrv() override;

    // nullptr: a failed check raises nothing. Not owned.
    void setServiceAlert(ServiceAlert *alert) { m_alert = alert; }
    void setPorts(const Ports &ports) { m_ports = ports; }

    QString Edit1;          // the host checked
    QString FtpUser;        // filled by the walk before each FTP check
    QString FtpPassword;
    QString PopUserId;      // filled by the walk before each POP3 check
    QString PopPassword;

    void setHost(const QString &address) override
    {
        Edit1 = address;
        m_entry.clear();
    }
    void setEntry(const QString &entryText) override { m_entry = entryText; }
    void http() override { btnhttpClick(m_ports.http); }
    void ftp(const QString &user, const QString &password) override;
    void smtp() override { btnsmtpClick(m_ports.smtp); }
    void pop(const QString &user, const QString &password) override;

    // The checks; the port is a parameter only so that tests can use free ports.
    void btnhttpClick(quint16 port = HttpPort);
    void btnftpClick(quint16 port = FtpPort);
    void btnsmtpClick(quint16 port = SmtpPort);
    void btnpopClick(quint16 port = PopPort);

    // Starts one check and returns at once. Its lines (the start line, the connected line, the
    // failure line), its saves and its alert go to `lines` and `alert` as a waiting check writes
    // them to the worker and the service alert; `done` is called from the event loop once the
    // check has ended (never from inside startCheck). Destroying the returned object drops the
    // check: no further line, no alert, no done; so does destroying this worker. `lines` and
    // `alert` must outlive it.
    // An error of `lines` or `alert` at the end (a report that cannot be saved) goes to
    // errorRaised, and `done` follows.
    std::unique_ptr<QObject> startCheck(const CheckRequest &request, ReportLines &lines, ServiceAlert *alert,
                                        std::function<void()> done);

signals:
    // After each check that ran to its end, for figures only.
    void checkDone(const CheckOutcome &outcome);
    // A check started by startCheck could not write its end.
    void errorRaised(const QString &message);

private:
    class RunningCheck;
    struct CheckEnd;

    void runWaiting(const CheckRequest &request, quint16 port);
    quint16 portOf(Service service) const;
    void tellOnce(ReportLines &lines, const QString &notice);
    void checkEnded(const CheckEnd &end);

    static void writeLine(ReportLines &lines, const QString &line);

    ReportLines &m_worker;
    ServiceAlert *m_alert = nullptr;
    Ports m_ports;
    QString m_entry;   // of Edit1, for figures
    bool m_programEnding = false;
    OnceNotices m_notices;
};
