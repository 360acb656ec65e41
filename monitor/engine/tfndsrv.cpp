#include "tfndsrv.h"

#include "reportlines.h"
#include "globa.h"
#include "lineclient.h"
#include "servicealert.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>

namespace {

void expect(bool condition, const char *what)
{
    if (!condition)
        throw ExchangeError(what);
}

} // namespace

TFndSrv::TFndSrv(ReportLines &worker, QObject *parent)
    : QObject(parent), m_worker(worker)
{
}

void TFndSrv::ftp(const QString &user, const QString &password)
{
    FtpUser = user;
    FtpPassword = password;
    btnftpClick();
}

void TFndSrv::pop(const QString &user, const QString &password)
{
    PopUserId = user;
    PopPassword = password;
    btnpopClick();
}

void TFndSrv::writeLine(const QString &line)
{
    m_worker.appendToRpt(line);
    m_worker.appendToBuffer(line);
}

// Only to the report box: a mistake in the settings is no event of the server.
void TFndSrv::tellOnce(const QString &notice)
{
    if (m_notices.first(notice))
        m_worker.appendToRpt(notice);
}

void TFndSrv::run(const Check &check, quint16 port, const Exchange &exchange)
{
    if (m_programEnding)
        return;   // nothing of a walk runs once the program ends
    const SecondsSetting waitEach = NetworkWait();
    const SecondsSetting whole = NetworkCheck();
    tellOnce(waitEach.notice);
    tellOnce(whole.notice);
    const QString label = QLatin1String(check.label);
    writeLine(QStringLiteral("++++++++++%1++++++++++").arg(label));
    const QString host = Edit1;
    bool answered = false;
    QElapsedTimer started;
    started.start();
    try {
        QCoreApplication::processEvents();
        LineClient client(std::chrono::seconds(waitEach.seconds), std::chrono::seconds(whole.seconds), check.input);
        if (check.statusHandler)
            connect(&client, &LineClient::status, this, check.statusHandler);
        client.connectTo(host, port);
        exchange(client);
        client.close();
        answered = true;
    } catch (const ExchangeAbandoned &) {
        m_programEnding = true;   // cut short by the program's end: not a failure of the service
        return;
    } catch (...) {
        // The failure line is the whole record of what went wrong.
    }
    emit checkDone({host, QString::fromLatin1(check.label).toLower(), answered, started.elapsed(), -1,
                    QDateTime::currentDateTime()});
    // A report that cannot be saved is no failure of the service: its error goes to the walk.
    if (answered) {
        if (m_alert)
            m_alert->ServiceAnswered(m_worker, host, QLatin1String(check.service));
        m_worker.SaveReport();
        return;
    }
    writeLine(QStringLiteral("%1 - nie je odpoved !!!").arg(label));
    m_worker.SaveReport();
    if (!m_alert)
        return;
    m_alert->RaiseServiceAlert(m_worker, host, QLatin1String(check.service));
    if (m_worker.hasUnsavedLines())
        m_worker.SaveReport();   // the alert's line (an e-mail not sent) is kept too
}

// HTTP, FTP and POP3 hold keyboard and mouse back while they wait, as a blocking client
// would; SMTP lets them through, as its client always did. Painting goes on in both.

void TFndSrv::btnhttpClick(quint16 port)
{
    // Connect and close: no request, so a server that would answer it with an error counts too.
    run({"HTTP", "HTTP", LocalWait::Input::Held, &TFndSrv::HTTPStatus}, port, [](LineClient &) {});
}

void TFndSrv::btnftpClick(quint16 port)
{
    run({"FTP", "FTP", LocalWait::Input::Held, &TFndSrv::FTPStatus}, port, [this](LineClient &ftp) {
        expect(ftp.readReply() == 220, "no FTP greeting");
        ftp.sendLine(QStringLiteral("user ") + FtpUser);
        int reply = ftp.readReply();
        if (reply == 331) {
            ftp.sendLine(QStringLiteral("pass ") + FtpPassword);
            reply = ftp.readReply();
        }
        expect(reply == 230, "FTP login refused");
        ftp.sendLine(QStringLiteral("type I"));
        expect(ftp.readReply() == 200, "FTP binary type refused");
        ftp.sendLine(QStringLiteral("syst"));
        reply = ftp.readReply();
        expect(reply == 200 || reply == 215 || reply == 500, "FTP system type refused");
        // Left without QUIT.
    });
}

void TFndSrv::btnsmtpClick(quint16 port)
{
    const QString heloName = HeloIdentity();
    run({"SMTP", "SMTP", LocalWait::Input::LetThrough, nullptr}, port, [this, &heloName](LineClient &smtp) {
        expect(smtp.readReply() < 400, "SMTP greeting refused");
        smtp.sendLine(QStringLiteral("HELO ") + heloName);
        expect(smtp.readReply() < 300, "Authentication failed");
        SMTPConnect();
        smtp.sendLine(QStringLiteral("QUIT"));
        expect(smtp.readReply() < 340, "SMTP QUIT refused");
    });
}

void TFndSrv::btnpopClick(quint16 port)
{
    run({"POP3", "POP", LocalWait::Input::Held, &TFndSrv::POPStatus}, port, [this](LineClient &pop) {
        const auto ok = [&pop] { return pop.readLine().startsWith("+OK"); };
        expect(ok(), "no POP3 greeting");
        pop.sendLine(QStringLiteral("USER ") + PopUserId);
        expect(ok(), "POP3 user refused");
        pop.sendLine(QStringLiteral("PASS ") + PopPassword);
        expect(ok(), "POP3 password refused");
        pop.sendLine(QStringLiteral("Quit"));   // its answer is not waited for
    });
}

// The connected line comes from the client's status texts: only "Connected." passes, once,
// as soon as the connection to the port stands.
void TFndSrv::writeConnectedOnStatus(const QString &statusText, const char *label)
{
    if (statusText.contains(QLatin1String("Connected")) && !statusText.contains(QLatin1String("Connecting to"))
        && !statusText.contains(QLatin1String("Disconnecting from")) && !statusText.contains(QLatin1String("Not connected")))
        writeLine(QStringLiteral("%1 - pripojenie OK").arg(QLatin1String(label)));
}

void TFndSrv::HTTPStatus(const QString &statusText) { writeConnectedOnStatus(statusText, "HTTP"); }
void TFndSrv::FTPStatus(const QString &statusText) { writeConnectedOnStatus(statusText, "FTP"); }
void TFndSrv::POPStatus(const QString &statusText) { writeConnectedOnStatus(statusText, "POP3"); }

// SMTP is connected only once its greeting and HELO were accepted.
void TFndSrv::SMTPConnect() { writeLine(QStringLiteral("SMTP - pripojenie OK")); }
