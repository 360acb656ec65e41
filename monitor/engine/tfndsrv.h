#pragma once

#include "checkoutcome.h"
#include "localwait.h"
#include "oncenotices.h"
#include "servicechecks.h"

#include <QObject>
#include <QString>

#include <functional>

class ReportLines;
class LineClient;
class ServiceAlert;

// The service-check worker: tries the HTTP, FTP, SMTP and POP3 service of the host in Edit1,
// one short exchange each, and writes what happened as lines into the ping worker's report
// buffer and to the report box. A check that fails writes its failure line, saves and raises
// the service alert.
//
// Each check runs to its end before it returns. It lets waiting events run once before it
// connects and keeps the windows painting while it waits; the SMTP check also lets keyboard
// and mouse through meanwhile. Every wait (the connect, each reply, the close) is bounded by
// the "NetWaitSec" setting, the exchange as a whole by "NetCheckSec".
class TFndSrv : public QObject, public ServiceChecks
{
    Q_OBJECT

public:
    static constexpr quint16 HttpPort = 80;
    static constexpr quint16 FtpPort = 21;
    static constexpr quint16 SmtpPort = 25;
    static constexpr quint16 PopPort = 110;

    explicit TFndSrv(ReportLines &worker, QObject *parent = nullptr);

    // nullptr: a failed check raises nothing. Not owned.
    void setServiceAlert(ServiceAlert *alert) { m_alert = alert; }

    QString Edit1;          // the host checked
    QString FtpUser;        // filled by the walk before each FTP check
    QString FtpPassword;
    QString PopUserId;      // filled by the walk before each POP3 check
    QString PopPassword;

    void setHost(const QString &address) override { Edit1 = address; }
    void http() override { btnhttpClick(); }
    void ftp(const QString &user, const QString &password) override;
    void smtp() override { btnsmtpClick(); }
    void pop(const QString &user, const QString &password) override;

    // The checks; the port is a parameter only so that tests can use free ports.
    void btnhttpClick(quint16 port = HttpPort);
    void btnftpClick(quint16 port = FtpPort);
    void btnsmtpClick(quint16 port = SmtpPort);
    void btnpopClick(quint16 port = PopPort);

signals:
    // After each check that ran to its end, for figures only.
    void checkDone(const CheckOutcome &outcome);

private:
    struct Check
    {
        const char *label;       // in the lines
        const char *service;     // passed to the alert
        LocalWait::Input input;  // while waiting
        void (TFndSrv::*statusHandler)(const QString &statusText);
    };
    using Exchange = std::function<void(LineClient &)>;

    void run(const Check &check, quint16 port, const Exchange &exchange);
    void writeLine(const QString &line);
    void tellOnce(const QString &notice);

    void HTTPStatus(const QString &statusText);
    void FTPStatus(const QString &statusText);
    void POPStatus(const QString &statusText);
    void SMTPConnect();
    void writeConnectedOnStatus(const QString &statusText, const char *label);

    ReportLines &m_worker;
    ServiceAlert *m_alert = nullptr;
    bool m_programEnding = false;
    OnceNotices m_notices;
};
