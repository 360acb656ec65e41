#include "tfndsrv.h"

#include "globa.h"
#include "checkrun.h"
#include "checktable.h"
#include "reportlines.h"
#include "servicealert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>

// What a check writes and reports: the same for every end, waited for or not.
struct TFndSrv::CheckEnd
{
    ReportLines &lines;
    ServiceAlert *alert;
    QString host;
    QString entry;     // the label of the figures
    QString label;     // in the lines
    QString service;   // passed to the alert
    bool answered;
    qint64 elapsedMs;
};

// One check under way: its lines go to `lines` as it says them.
class TFndSrv::RunningCheck : public QObject
{
public:
    RunningCheck(TFndSrv &owner, const CheckRequest &request, quint16 port, ReportLines &lines, ServiceAlert *alert);

    // Says the start line; exchangeEnded is called from an event of the check.
    void start(std::function<void()> exchangeEnded);
    // HTTP, FTP and POP3 hold keyboard and mouse back while they wait, as a blocking client
    // would; SMTP lets them through, as its client always did. Painting goes on in both.
    LocalWait::Input input() const
    {
        return m_request.service == Service::Smtp ? LocalWait::Input::LetThrough : LocalWait::Input::Held;
    }
    // Past the check's own bounds: a wait for its end never needs this long.
    QDeadlineTimer backstop() const
    {
        return QDeadlineTimer(std::chrono::seconds(m_wholeSeconds + 1), Qt::PreciseTimer);
    }

    CheckEnd end() const;

private:
    static const ServiceCheck &checkOf(Service service);

    CheckRequest m_request;
    ReportLines &m_lines;
    ServiceAlert *m_alert;
    int m_wholeSeconds;
    CheckRun m_run;
};

const ServiceCheck &TFndSrv::RunningCheck::checkOf(Service service)
{
    const char *name = "POP3";
    switch (service) {
    case Service::Http: name = "HTTP"; break;
    case Service::Ftp: name = "FTP"; break;
    case Service::Smtp: name = "SMTP"; break;
    case Service::Pop: break;
    }
    return *CheckTable::find(QLatin1StringView(name));
}

namespace {

::CheckRequest boundedRequest(const TFndSrv::CheckRequest &request, quint16 port, int waitSeconds, int wholeSeconds)
{
    ::CheckRequest bounded;
    bounded.host = request.host;
    bounded.port = port;
    bounded.user = request.user;
    bounded.password = request.password;
    if (request.service == TFndSrv::Service::Smtp)
        bounded.heloName = HeloIdentity();
    bounded.waitEach = std::chrono::seconds(waitSeconds);
    bounded.whole = std::chrono::seconds(wholeSeconds);
    return bounded;
}

} // namespace

TFndSrv::RunningCheck::RunningCheck(TFndSrv &owner, const CheckRequest &request, quint16 port, ReportLines &lines,
                                    ServiceAlert *alert)
    : m_request(request), m_lines(lines), m_alert(alert), m_wholeSeconds(0),
      m_run(checkOf(request.service), [&] {
          const SecondsSetting waitEach = NetworkWait();
          const SecondsSetting whole = NetworkCheck();
          owner.tellOnce(lines, waitEach.notice);
          owner.tellOnce(lines, whole.notice);
          m_wholeSeconds = whole.seconds;
          return boundedRequest(request, port, waitEach.seconds, whole.seconds);
      }())
{
    connect(&m_run, &CheckRun::line, this, [this](const QString &text) { writeLine(m_lines, text); });
}

void TFndSrv::RunningCheck::start(std::function<void()> exchangeEnded)
{
    connect(&m_run, &CheckRun::finished, this, [exchangeEnded] { exchangeEnded(); });
    m_run.start();
}

TFndSrv::CheckEnd TFndSrv::RunningCheck::end() const
{
    const CheckResult &result = m_run.result();
    return {m_lines, m_alert, m_request.host, m_request.entry.isEmpty() ? m_request.host : m_request.entry,
            QString(m_run.check().label), QString(m_run.check().alertName), result.answered, result.elapsedMs};
}

TFndSrv::TFndSrv(ReportLines &worker, QObject *parent)
    : QObject(parent), m_worker(worker)
{
}

TFndSrv::~TFndSrv() = default;

void TFndSrv::ftp(const QString &user, const QString &password)
{
    FtpUser = user;
    FtpPassword = password;
    btnftpClick(m_ports.ftp);
}

void TFndSrv::pop(const QString &user, const QString &password)
{
    PopUserId = user;
    PopPassword = password;
    btnpopClick(m_ports.pop);
}

void TFndSrv::btnhttpClick(quint16 port) { runWaiting({Service::Http, Edit1, {}, {}, m_entry}, port); }
void TFndSrv::btnftpClick(quint16 port) { runWaiting({Service::Ftp, Edit1, FtpUser, FtpPassword, m_entry}, port); }
void TFndSrv::btnsmtpClick(quint16 port) { runWaiting({Service::Smtp, Edit1, {}, {}, m_entry}, port); }
void TFndSrv::btnpopClick(quint16 port) { runWaiting({Service::Pop, Edit1, PopUserId, PopPassword, m_entry}, port); }

quint16 TFndSrv::portOf(Service service) const
{
    switch (service) {
    case Service::Http: return m_ports.http;
    case Service::Ftp: return m_ports.ftp;
    case Service::Smtp: return m_ports.smtp;
    case Service::Pop: break;
    }
    return m_ports.pop;
}

void TFndSrv::writeLine(ReportLines &lines, const QString &line)
{
    lines.appendToRpt(line);
    lines.appendToBuffer(line);
}

// Only to the report box: a mistake in the settings is no event of the server.
void TFndSrv::tellOnce(ReportLines &lines, const QString &notice)
{
    if (m_notices.first(notice))
        lines.appendToRpt(notice);
}

// Runs one check to its end in one wait, then writes its end; a failed save reaches the caller.
void TFndSrv::runWaiting(const CheckRequest &request, quint16 port)
{
    if (m_programEnding)
        return;   // nothing of a walk runs once the program ends
    RunningCheck check(*this, request, port, m_worker, m_alert);
    LocalWait wait(check.input());
    check.start([&wait] { wait.finish(); });
    QCoreApplication::processEvents();
    if (!wait.wait(check.backstop()) && wait.programEnding()) {
        m_programEnding = true;   // cut short by the program's end: not a failure of the service
        return;
    }
    checkEnded(check.end());
}

std::unique_ptr<QObject> TFndSrv::startCheck(const CheckRequest &request, ReportLines &lines, ServiceAlert *alert,
                                             std::function<void()> done)
{
    auto check = std::make_unique<RunningCheck>(*this, request, portOf(request.service), lines, alert);
    const QPointer<RunningCheck> running(check.get());
    check->start([owner = QPointer<TFndSrv>(this), running, done = std::move(done)] {
        if (!owner)
            return;
        // Out of the exchange's own event, so that `done` may drop the check.
        QTimer::singleShot(0, owner, [self = owner.data(), running, done] {
            if (!running)
                return;
            try {
                self->checkEnded(running->end());
            } catch (const std::exception &error) {
                emit self->errorRaised(QString::fromUtf8(error.what()));
            }
            if (running)   // not dropped while the alert ran
                done();
        });
    });
    return check;
}

// The end of a check, waited for or not. A report that cannot be saved is no failure of the
// service: its error goes to the caller.
void TFndSrv::checkEnded(const CheckEnd &end)
{
    emit checkDone({end.entry, end.label.toLower(), end.answered, end.elapsedMs, -1, QDateTime::currentDateTime()});
    ReportLines &lines = end.lines;
    if (end.answered) {
        if (end.alert)
            end.alert->ServiceAnswered(lines, end.host, end.service);
        lines.SaveReport();
        return;
    }
    lines.SaveReport();   // after the check's failure line
    if (!end.alert)
        return;
    end.alert->RaiseServiceAlert(lines, end.host, end.service);
    if (lines.hasUnsavedLines())
        lines.SaveReport();   // the alert's line (an e-mail not sent) is kept too
}
