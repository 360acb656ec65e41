#include "tfndsrv.h"

#include "globa.h"
#include "lineexchange.h"
#include "reportlines.h"
#include "servicealert.h"
#include "servicedialogues.h"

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

// One check under way: made, it has written its start line; started, its exchange runs as events.
class TFndSrv::RunningCheck : public QObject
{
public:
    RunningCheck(TFndSrv &owner, const CheckRequest &request, ReportLines &lines, ServiceAlert *alert);

    // exchangeEnded is called from an event of the exchange.
    void start(quint16 port, std::function<void()> exchangeEnded);
    LocalWait::Input input() const { return m_kind.input; }
    // Past the exchange's own bounds: a wait for its end never needs this long.
    QDeadlineTimer backstop() const { return QDeadlineTimer(std::chrono::seconds(m_wholeSeconds + 1), Qt::PreciseTimer); }

    CheckEnd end() const;

private:
    struct Kind
    {
        const char *label;
        const char *service;
        LocalWait::Input input;   // while a check waits for its end
        void (*status)(ReportLines &lines, const QString &statusText);   // writes the connected line
        void (*dialogueConnected)(ReportLines &lines);
    };
    static Kind kindOf(Service service);
    Dialogue dialogue() const;

    Kind m_kind;
    CheckRequest m_request;
    ReportLines &m_lines;
    ServiceAlert *m_alert;
    int m_waitSeconds;
    int m_wholeSeconds;
    QElapsedTimer m_started;
    std::unique_ptr<LineExchange> m_exchange;
    bool m_answered = false;
};

// HTTP, FTP and POP3 hold keyboard and mouse back while they wait, as a blocking client
// would; SMTP lets them through, as its client always did. Painting goes on in both.
TFndSrv::RunningCheck::Kind TFndSrv::RunningCheck::kindOf(Service service)
{
    switch (service) {
    case Service::Http:
        return {"HTTP", "HTTP", LocalWait::Input::Held, &TFndSrv::HTTPStatus, nullptr};
    case Service::Ftp:
        return {"FTP", "FTP", LocalWait::Input::Held, &TFndSrv::FTPStatus, nullptr};
    case Service::Smtp:
        return {"SMTP", "SMTP", LocalWait::Input::LetThrough, nullptr, &TFndSrv::SMTPConnect};
    case Service::Pop:
        break;
    }
    return {"POP3", "POP", LocalWait::Input::Held, &TFndSrv::POPStatus, nullptr};
}

TFndSrv::RunningCheck::RunningCheck(TFndSrv &owner, const CheckRequest &request, ReportLines &lines,
                                    ServiceAlert *alert)
    : m_kind(kindOf(request.service)), m_request(request), m_lines(lines), m_alert(alert)
{
    const SecondsSetting waitEach = NetworkWait();
    const SecondsSetting whole = NetworkCheck();
    m_waitSeconds = waitEach.seconds;
    m_wholeSeconds = whole.seconds;
    owner.tellOnce(lines, waitEach.notice);
    owner.tellOnce(lines, whole.notice);
    m_started.start();
    writeLine(lines, QStringLiteral("++++++++++%1++++++++++").arg(QLatin1String(m_kind.label)));
}

Dialogue TFndSrv::RunningCheck::dialogue() const
{
    switch (m_request.service) {
    case Service::Http:
        return ServiceDialogues::http();
    case Service::Ftp:
        return ServiceDialogues::ftp(m_request.user, m_request.password);
    case Service::Smtp:
        return ServiceDialogues::smtp(HeloIdentity());
    case Service::Pop:
        break;
    }
    return ServiceDialogues::pop(m_request.user, m_request.password);
}

void TFndSrv::RunningCheck::start(quint16 port, std::function<void()> exchangeEnded)
{
    m_exchange = std::make_unique<LineExchange>(std::chrono::seconds(m_waitSeconds), std::chrono::seconds(m_wholeSeconds));
    if (m_kind.status)
        connect(m_exchange.get(), &LineExchange::status, this, [this](const QString &text) { m_kind.status(m_lines, text); });
    if (m_kind.dialogueConnected)
        connect(m_exchange.get(), &LineExchange::dialogueConnected, this, [this] { m_kind.dialogueConnected(m_lines); });
    connect(m_exchange.get(), &LineExchange::finished, this, [this, exchangeEnded](bool answered) {
        m_answered = answered;
        exchangeEnded();
    });
    m_exchange->start(m_request.host, port, dialogue());
}

TFndSrv::CheckEnd TFndSrv::RunningCheck::end() const
{
    return {m_lines, m_alert, m_request.host, m_request.entry.isEmpty() ? m_request.host : m_request.entry,
            QLatin1String(m_kind.label), QLatin1String(m_kind.service), m_answered,
            m_started.elapsed()};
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
    RunningCheck check(*this, request, m_worker, m_alert);
    QCoreApplication::processEvents();
    LocalWait wait(check.input());
    check.start(port, [&wait] { wait.finish(); });
    if (!wait.wait(check.backstop()) && wait.programEnding()) {
        m_programEnding = true;   // cut short by the program's end: not a failure of the service
        return;
    }
    checkEnded(check.end());
}

std::unique_ptr<QObject> TFndSrv::startCheck(const CheckRequest &request, ReportLines &lines, ServiceAlert *alert,
                                             std::function<void()> done)
{
    auto check = std::make_unique<RunningCheck>(*this, request, lines, alert);
    const QPointer<RunningCheck> running(check.get());
    check->start(portOf(request.service), [owner = QPointer<TFndSrv>(this), running, done = std::move(done)] {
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
    writeLine(lines, QStringLiteral("%1 - nie je odpoved !!!").arg(end.label));
    lines.SaveReport();
    if (!end.alert)
        return;
    end.alert->RaiseServiceAlert(lines, end.host, end.service);
    if (lines.hasUnsavedLines())
        lines.SaveReport();   // the alert's line (an e-mail not sent) is kept too
}

// The connected line comes from the exchange's status texts: only "Connected." passes, once,
// as soon as the connection to the port stands.
void TFndSrv::writeConnectedOnStatus(ReportLines &lines, const QString &statusText, const char *label)
{
    if (statusText.contains(QLatin1String("Connected")) && !statusText.contains(QLatin1String("Connecting to"))
        && !statusText.contains(QLatin1String("Disconnecting from")) && !statusText.contains(QLatin1String("Not connected")))
        writeLine(lines, QStringLiteral("%1 - pripojenie OK").arg(QLatin1String(label)));
}

void TFndSrv::HTTPStatus(ReportLines &lines, const QString &statusText) { writeConnectedOnStatus(lines, statusText, "HTTP"); }
void TFndSrv::FTPStatus(ReportLines &lines, const QString &statusText) { writeConnectedOnStatus(lines, statusText, "FTP"); }
void TFndSrv::POPStatus(ReportLines &lines, const QString &statusText) { writeConnectedOnStatus(lines, statusText, "POP3"); }

// SMTP is connected only once its greeting and HELO were accepted.
void TFndSrv::SMTPConnect(ReportLines &lines) { writeLine(lines, QStringLiteral("SMTP - pripojenie OK")); }
