#include "monitor/alerts/alertdispatch.h"

#include "common/appfolder.h"
#include "common/descriptorshortage.h"
#include "monitor/alerts/alertmail.h"
#include "monitor/alerts/alertsound.h"
#include "monitor/alerts/channelsettings.h"
#include "monitor/alerts/desktopnotices.h"
#include "monitor/alerts/recoverymail.h"
#include "monitor/alerts/smtptransfer.h"
#include "monitor/alerts/warningmail.h"
#include "monitor/reports/reportlines.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>

#include <utility>

AlertDispatch::AlertDispatch(ChannelSettings &settings, AlertSound *sound, TimeSource now)
    : m_settings(settings)
    , m_sound(sound)
    , m_now(std::move(now))
    , m_folder(AppFolder::path())
    , m_start([](const QString &program, const QStringList &arguments, const Environment &added) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        if (!added.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (auto it = added.cbegin(); it != added.cend(); ++it)
                environment.insert(it.key(), it.value());
            process.setProcessEnvironment(environment);
        }
        return process.startDetached();
    })
    , m_mails(std::make_unique<QObject>())
{}

AlertDispatch::~AlertDispatch() = default;

void AlertDispatch::setMailSettled(std::function<void()> settled)
{
    m_settled = settled ? std::move(settled) : [] {};
}

void AlertDispatch::setSkipFailedMailServers(bool on)
{
    m_skipFailed = on;
    if (!on)
        forgetFailedMailServers();
}

void AlertDispatch::abandonMail()
{
    // Each alert's transfer is told through a child of its own: gone with it, it tells nobody.
    m_waiting.clear();
    m_onTheWire = false;
    const QObjectList alerts = m_mails->children();
    qDeleteAll(alerts);
    m_unsettled = 0;
}

void AlertDispatch::setProcessStarter(ProcessStarter starter)
{
    setProcessStarter([starter = std::move(starter)](const QString &program, const QStringList &arguments,
                                                     const Environment &) { starter(program, arguments); });
}

void AlertDispatch::setProcessStarter(EnvironmentStarter starter)
{
    m_start = [starter = std::move(starter)](const QString &program, const QStringList &arguments,
                                             const Environment &added) {
        starter(program, arguments, added);
        return true;
    };
}

QString AlertDispatch::recoveryLine(const QString &check, qint64 outageSeconds)
{
    return QStringLiteral("%1 - opäť dostupný, výpadok trval %2").arg(check, RecoveryMail::outageText(outageSeconds));
}

QString AlertDispatch::recoveryWindowText(const QString &check)
{
    return check + QStringLiteral(" opäť dostupný");
}

QString AlertDispatch::mailFailedShort()
{
    return QStringLiteral("Mail upozornenia nebol odoslany - nepodarilo sa spojit s SMTP serverom !!!");
}

QString AlertDispatch::mailFailedLong()
{
    return QStringLiteral(
        "Mail upozornenia nebol odoslany - nepodarilo sa spojit s SMTP serverom, alebo adresa neexistuje !!!");
}

void AlertDispatch::setSubject(const QString &server, const QString &check)
{
    m_subjectServer = server;
    m_subjectCheck = check;
}

void AlertDispatch::setDesktopOptions(bool acknowledge, bool notifications)
{
    m_acknowledge = acknowledge;
    m_notifications = notifications;
    if (m_notifications && m_desktop)
        m_desktop->prepare();   // connected before the first alert needs it
}

void AlertDispatch::acknowledged(const QString &server)
{
    if (m_desktop)
        m_desktop->close(server);
}

QString AlertDispatch::noNoticesNotice()
{
    return QStringLiteral("Upozornenia pracovnej plochy sa nedajú zobraziť: %1");
}

QString AlertDispatch::windowNotStartedNotice()
{
    return QStringLiteral("Výstražné okno sa nespustilo: %1.");
}

QString AlertDispatch::programNotStartedNotice()
{
    return QStringLiteral("Externý program %1 sa nespustil: %2.");
}

QString AlertDispatch::noSoundNotice()
{
    return QStringLiteral("Zvuk výstrahy sa nedá prehrať: %1.");
}

void AlertDispatch::raise(ReportLines &worker, const QString &address, const QString &errorText)
{
    startAlertWindow(worker, address, errorText);
    notify(worker, address, errorText, Kind::Failure);
    playSound(worker);
    if (!m_settings.externalProgram().isEmpty())
        RunExternalProgram(worker);
    mailChannel(worker, alertMail(address, errorText), [&worker] {
        // The report keeps the short text, the screen shows the long one.
        worker.appendToBuffer(mailFailedShort());
        worker.appendToRpt(mailFailedLong());
    });
}

void AlertDispatch::RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service)
{
    raiseChannels(worker, host, service + QStringLiteral(" nedostupný !!!"),
                  alertMail(host, service + QStringLiteral(" nedostupná !!!")), Kind::Failure);
}

void AlertDispatch::raiseWarning(ReportLines &worker, const QString &host, const QString &text)
{
    raiseChannels(worker, host, text, warningMail(host, text), Kind::Warning);
}

// Good news of its own text (an echo fast again): the green bar, the external program and the
// e-mail, as a recovery.
void AlertDispatch::raiseNotice(ReportLines &worker, const QString &host, const QString &text)
{
    startAlertWindow(worker, host, text, Kind::Recovery);
    notify(worker, host, text, Kind::Recovery);
    if (!m_settings.externalProgram().isEmpty())
        RunExternalProgram(worker);
    mailChannel(worker, warningMail(host, text), [&worker] { worker.writeLine(mailFailedShort()); });
}

// The four channels of an alert about host; a mail that failed leaves its short line.
void AlertDispatch::raiseChannels(ReportLines &worker, const QString &host, const QString &windowText,
                                  const ComposeMail &mail, Kind kind)
{
    startAlertWindow(worker, host, windowText, kind);
    notify(worker, host, windowText, kind);
    playSound(worker);
    if (!m_settings.externalProgram().isEmpty())
        RunExternalProgram(worker);
    mailChannel(worker, mail, [&worker] { worker.writeLine(mailFailedShort()); });
}

void AlertDispatch::raiseRecovery(ReportLines &worker, const QString &server, const QString &check,
                                  qint64 outageSeconds)
{
    worker.writeLine(recoveryLine(check, outageSeconds));
    startAlertWindow(worker, server, recoveryWindowText(check), Kind::Recovery);
    notify(worker, server, recoveryWindowText(check), Kind::Recovery);
    if (!m_settings.externalProgram().isEmpty())
        RunExternalProgram(worker);
    const auto compose = [&](const QString &sender, const QStringList &listed) {
        return std::make_unique<RecoveryMail>(sender, listed, server, check, outageSeconds, m_now());
    };
    mailChannel(worker, compose, [&worker] { worker.writeLine(mailFailedShort()); });
}

void AlertDispatch::startAlertWindow(ReportLines &worker, const QString &server, const QString &message, Kind kind)
{
    const QString program = QDir(m_folder).filePath(QStringLiteral("alarmbox"));
    QStringList arguments{server, message};
    if (kind == Kind::Recovery)
        arguments << QStringLiteral("back");
    // The bar's click reaches the monitor only through what its environment names: its
    // arguments stay as they are.
    Environment added;
    if (kind == Kind::Failure && m_acknowledge && !m_acknowledgeSocket.isEmpty() && !m_subjectServer.isEmpty())
        added = {{QStringLiteral("SENTINEX_ACKNOWLEDGE"), m_acknowledgeSocket},
                 {QStringLiteral("SENTINEX_SERVER"), m_subjectServer}};
    if (m_settings.warningWindows() && QFileInfo(program).isFile())
        startProgram(worker, QStringLiteral("window"), program, arguments, added,
                     [](const QString &why) { return windowNotStartedNotice().arg(why); });
}

void AlertDispatch::startProgram(ReportLines &worker, const QString &channel, const QString &program,
                                 const QStringList &arguments, const Environment &added,
                                 const std::function<QString(const QString &why)> &notStarted)
{
    if (m_start(program, arguments, added)) {
        m_count(channel, QStringLiteral("started"));
        return;
    }
    const QString cause = DescriptorShortage::cause();
    worker.appendToRpt(notStarted(cause.isEmpty() ? QStringLiteral("systém ho odmietol spustiť") : cause));
    m_count(channel, QStringLiteral("failed"));
}

// Second in the order: as the bar, a thing to see; nothing waits for it. Why the desktop shows
// no notice (no notification service, a service that answers with an error, a bus that does
// not answer) is said once per run, and the other channels go on.
void AlertDispatch::notify(ReportLines &worker, const QString &host, const QString &text, Kind kind)
{
    if (!m_notifications || !m_desktop)
        return;
    if (const QString problem = m_desktop->problem(); !problem.isEmpty()) {
        tellOnce(worker, noNoticesNotice().arg(problem));
        m_count(QStringLiteral("notification"), QStringLiteral("failed"));
        return;
    }
    const QString server = m_subjectServer.isEmpty() ? host : m_subjectServer;
    m_desktop->show(server, m_subjectCheck, noticeSummary(server, host), text, kind == Kind::Failure,
                    kind == Kind::Failure && m_acknowledge && !m_subjectServer.isEmpty(),
                    [this, &worker](const QString &why) { tellOnce(worker, noNoticesNotice().arg(why)); });
    m_count(QStringLiteral("notification"), QStringLiteral("sent"));
}

// The entry as the user typed it, and the address checked where that is another text.
QString AlertDispatch::noticeSummary(const QString &server, const QString &address)
{
    return server == address ? QStringLiteral("Server IP: ") + address
                             : QStringLiteral("Server: %1 (%2)").arg(server, address);
}

void AlertDispatch::playSound(ReportLines &worker)
{
    const QString sound = QDir(m_folder).filePath(QStringLiteral("warning.wav"));
    if (m_sound && QFileInfo(sound).isFile()) {
        if (const QString problem = m_sound->problem(); !problem.isEmpty()) {
            tellOnce(worker, noSoundNotice().arg(problem));
            m_count(QStringLiteral("sound"), QStringLiteral("failed"));
            return;
        }
        m_sound->play(sound);
        m_count(QStringLiteral("sound"), QStringLiteral("started"));
    }
}

void AlertDispatch::RunExternalProgram(ReportLines &worker)
{
    const QString program = m_settings.externalProgram();
    if (!program.isEmpty() && QFileInfo(program).isFile())
        startProgram(worker, QStringLiteral("program"), program, {}, m_programEnvironment,
                     [&program](const QString &why) { return programNotStartedNotice().arg(program, why); });
}

// Only to the report box: a mistake in the settings is no event of the server.
void AlertDispatch::tellOnce(ReportLines &worker, const QString &notice)
{
    if (m_notices.first(notice))
        worker.appendToRpt(notice);
}

AlertDispatch::ComposeMail AlertDispatch::warningMail(const QString &serverText, const QString &text) const
{
    return [this, serverText, text](const QString &sender, const QStringList &listed) {
        return std::make_unique<WarningMail>(sender, listed, serverText, text, m_now());
    };
}

AlertDispatch::ComposeMail AlertDispatch::alertMail(const QString &serverText, const QString &detail) const
{
    return [this, serverText, detail](const QString &sender, const QStringList &listed) {
        return std::make_unique<AlertMail>(sender, listed, serverText, detail, m_now());
    };
}

AlertDispatch::PreparedMail AlertDispatch::prepareMail(const ComposeMail &compose) const
{
    QStringList listed = m_settings.recipients();
    // An empty line of the list is nobody: no "RCPT TO:<>", no empty name in the To field.
    listed.removeIf([](const QString &recipient) { return recipient.trimmed().isEmpty(); });
    if (listed.isEmpty())
        return {};
    const MailServerSetting server = m_settings.mailServer();
    if (server.host.isEmpty())
        return {std::nullopt, false, server.notice};

    const std::unique_ptr<AlertMail> mail = compose(m_values.sender, listed);
    // A sender or every recipient unusable on the wire: nothing can go out, which is a failure.
    if (AlertMail::hasControls(m_values.sender) || mail->recipients().isEmpty())
        return {std::nullopt, true, {}};
    SmtpTransfer::Access access = m_values.access;
    access.authorities = m_mailAuthorities;
    QStringList notices{m_values.wait.notice, m_values.notice};
    notices.removeAll(QString());
    return {Outgoing{server.host, m_mailPort.value_or(m_values.port), access, m_values.sender, mail->recipients(),
                     mail->message(), m_values.wait.seconds * 1000},
            false, notices.join(u' ')};
}

// A login and TLS are the user's own settings: a failure of theirs is named, since the line of
// any failed send speaks of the connection only.
QString AlertDispatch::mailFailureReason(SmtpTransfer::Outcome::Failure failure, const QString &user)
{
    using Failure = SmtpTransfer::Outcome::Failure;
    if (failure == Failure::Login)
        return QStringLiteral("Dôvod: poštový server odmietol prihlásenie používateľa „%1“ (SMTPUser a jeho heslo).")
            .arg(user);
    if (failure == Failure::Tls)
        return QStringLiteral("Dôvod: šifrované spojenie s poštovým serverom sa nenadviazalo (SMTPTls): server ho "
                              "neponúka alebo jeho certifikát neprešiel overením.");
    return {};
}

QString AlertDispatch::mailServerKey(const QString &host, int port)
{
    return host.toLower() + QLatin1Char(':') + QString::number(port);
}

void AlertDispatch::mailChannel(ReportLines &worker, const ComposeMail &compose,
                                const std::function<void()> &failedLines)
{
    // Everything of this alert's mail hangs on this object: abandonMail() ends it with it.
    auto *alert = new QObject(m_mails.get());
    ++m_unsettled;
    const auto settle = [this, alert, settled = m_settled] {
        --m_unsettled;
        alert->setParent(nullptr);
        alert->deleteLater();
        settled();
    };
    // Composed now, as things stand at the alert; told and sent in its turn, after the mails of
    // the earlier alerts, so that its lines never come before theirs.
    m_waiting.push_back([this, &worker, alert, prepared = prepareMail(compose), failedLines, settle] {
        takeTurn(worker, alert, prepared, failedLines, settle);
    });
    sendNext();
}

void AlertDispatch::takeTurn(ReportLines &worker, QObject *alert, const PreparedMail &prepared,
                             const std::function<void()> &failedLines, const std::function<void()> &settle)
{
    tellOnce(worker, prepared.notice);
    const auto settleLater = [alert, settle] { QMetaObject::invokeMethod(alert, settle, Qt::QueuedConnection); };
    const std::optional<Outgoing> &mail = prepared.mail;
    // Failed once in this walk, when so asked: a second try would cost the whole wait again.
    const QString server = mail ? mailServerKey(mail->host, mail->port) : QString();
    if (!mail || (m_skipFailed && m_failedServers.contains(server))) {
        if (mail || prepared.failed) {
            m_count(QStringLiteral("email"), QStringLiteral("failed"));
            failedLines();
        }
        settleLater();
        return;
    }
    m_onTheWire = true;
    SmtpTransfer::start(
        mail->host, mail->port, mail->access, mail->sender, mail->recipients, mail->message, mail->waitMs, alert,
        [this, &worker, user = mail->access.user, server, failedLines, settle](SmtpTransfer::Outcome outcome) {
            m_onTheWire = false;
            m_count(QStringLiteral("email"), outcome.sent ? QStringLiteral("sent") : QStringLiteral("failed"));
            if (!outcome.sent) {
                if (m_skipFailed)
                    m_failedServers.insert(server);
                failedLines();
                if (const QString reason = mailFailureReason(outcome.failure, user); !reason.isEmpty())
                    worker.writeLine(reason);
            }
            // Posted first: settled may end this dispatch, and the next mail with it.
            QMetaObject::invokeMethod(
                m_mails.get(), [this] { sendNext(); }, Qt::QueuedConnection);
            settle();
        });
}

void AlertDispatch::sendNext()
{
    while (!m_onTheWire && !m_waiting.empty()) {
        const std::function<void()> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        next();
    }
}
