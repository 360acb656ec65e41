/*
 * Carries a failure or a recovery out to the alert window, the sound, the external program and the
 * e-mail. Each channel tests its own condition, so one that is switched off or lacks its file does
 * not stop the next. The e-mail comes last because its outcome is waited for and decides whether a
 * failure line is written to the worker. Both kinds of mail share one sendMail, which is handed a
 * function that composes the message once recipients and server are known. Channels that went out
 * are reported to m_count.
 */
#include "alertdispatch.h"

#include "alertmail.h"
#include "alertsound.h"
#include "appfolder.h"
#include "reportlines.h"
#include "globa.h"
#include "livesettings.h"
#include "recoverymail.h"
#include "smtptransfer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

AlertDispatch::AlertDispatch(LiveSettings &settings, AlertSound *sound, TimeSource now)
    : m_settings(settings)
    , m_sound(sound)
    , m_now(std::move(now))
    , m_folder(AppFolder::path())
    , m_start([](const QString &program, const QStringList &arguments, const Environment &added) {
        // startDetached lets the program run on after this local QProcess is gone.
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        if (!added.isEmpty()) {
            // A process environment that is set replaces the inherited one, so the system's
            // variables are copied first. An added variable wins over one of the same name.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (auto it = added.cbegin(); it != added.cend(); ++it)
                environment.insert(it.key(), it.value());
            process.setProcessEnvironment(environment);
        }
        process.startDetached();
    })
{
}

// Wraps a starter that takes no environment: the added variables are dropped, and m_start keeps
// one signature for both kinds.
void AlertDispatch::setProcessStarter(ProcessStarter starter)
{
    m_start = [starter = std::move(starter)](const QString &program, const QStringList &arguments,
                                             const Environment &) { starter(program, arguments); };
}

QString AlertDispatch::recoveryLine(const QString &check, qint64 outageSeconds)
{
    // Both values go in with one arg call, so a percent sign inside the first is not taken for a
    // place marker.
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
    return QStringLiteral("Mail upozornenia nebol odoslany - nepodarilo sa spojit s SMTP serverom, alebo adresa neexistuje !!!");
}

// Only MailFailed writes lines. MailSent also covers having nothing to send, and MailCutShort has
// no outcome to report.
void AlertDispatch::raise(ReportLines &worker, const QString &address, const QString &errorText)
{
    startAlertWindow(address, errorText);
    playSound();
    if (!m_settings.externalProgram().isEmpty())
        RunExternalProgram();
    if (sendMail(&worker, address, errorText) == MailFailed) {
        // The report keeps the short text, the screen shows the long one.
        worker.appendToBuffer(mailFailedShort());
        worker.appendToRpt(mailFailedLong());
    }
}

void AlertDispatch::RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service)
{
    startAlertWindow(host, service + QStringLiteral(" nedostupný !!!"));
    playSound();
    if (!m_settings.externalProgram().isEmpty())
        RunExternalProgram();
    // Unlike raise, this writes the short text alone, through WriteLine.
    if (sendMail(&worker, host, service + QStringLiteral(" nedostupná !!!")) == MailFailed)
        worker.WriteLine(mailFailedShort());
}

// The report line is written before the channels start, so it stands ahead of a mail failure line.
// No sound is played for good news.
void AlertDispatch::RaiseRecovery(ReportLines &worker, const QString &server, const QString &check, qint64 outageSeconds)
{
    worker.WriteLine(recoveryLine(check, outageSeconds));
    startAlertWindow(server, recoveryWindowText(check), QStringLiteral("back"));
    if (!m_settings.externalProgram().isEmpty())
        RunExternalProgram();
    // Capturing by reference holds because sendMail calls this function before it returns.
    const int sent = sendMail(&worker, [&](const QString &sender, const QStringList &listed) {
        return std::make_unique<RecoveryMail>(sender, listed, server, check, outageSeconds, m_now());
    });
    if (sent == MailFailed)
        worker.WriteLine(mailFailedShort());
}

// The window program gets server and message as separate arguments, plus a third only when a
// colour is given: "back" for a recovery, none for a failure.
void AlertDispatch::startAlertWindow(const QString &server, const QString &message, const QString &colour)
{
    const QString program = QDir(m_folder).filePath(QStringLiteral("alarmbox"));
    QStringList arguments{server, message};
    if (!colour.isEmpty())
        arguments << colour;
    if (m_settings.warningWindows() && QFileInfo(program).isFile()) {
        m_start(program, arguments, {});
        m_count(QStringLiteral("window"), QStringLiteral("started"));
    }
}

void AlertDispatch::playSound()
{
    const QString sound = QDir(m_folder).filePath(QStringLiteral("warning.wav"));
    // Without a sound object or without the file the channel is passed over and not counted.
    if (m_sound && QFileInfo(sound).isFile()) {
        m_sound->play(sound);
        m_count(QStringLiteral("sound"), QStringLiteral("started"));
    }
}

// The program gets no arguments; what it learns of the alert comes through m_programEnvironment.
// The setting is tested here again because this method is public and can be called directly.
void AlertDispatch::RunExternalProgram()
{
    const QString program = m_settings.externalProgram();
    if (!program.isEmpty() && QFileInfo(program).isFile()) {
        m_start(program, {}, m_programEnvironment);
        m_count(QStringLiteral("program"), QStringLiteral("started"));
    }
}

// Only to the report box: a mistake in the settings is no event of the server.
void AlertDispatch::tellOnce(ReportLines *worker, const QString &notice)
{
    // The worker is tested first, so a mail sent without one does not touch the record of notices
    // already told.
    if (worker && m_notices.first(notice))
        worker->appendToRpt(notice);
}

int AlertDispatch::sendMail(ReportLines *worker, const QString &serverText, const QString &detail)
{
    return sendMail(worker, [&](const QString &sender, const QStringList &listed) {
        return std::make_unique<AlertMail>(sender, listed, serverText, detail, m_now());
    });
}

int AlertDispatch::sendMail(ReportLines *worker, const ComposeMail &compose)
{
    // A copy, so that dropping blank lines leaves the saved settings as they are.
    QStringList listed = m_settings.recipients();
    // An empty line of the list is nobody: no "RCPT TO:<>", no empty name in the To field.
    listed.removeIf([](const QString &recipient) { return recipient.trimmed().isEmpty(); });
    // Nobody to write to, or no server further down, counts as MailSent: a user without mail set
    // up gets no failure line.
    if (listed.isEmpty())
        return MailSent;
    const MailServerSetting server = MailServer(m_storeKey);
    tellOnce(worker, server.notice);
    if (server.host.isEmpty())
        return MailSent;

    const QString sender = AlertSenderAddress(m_storeKey);
    // The recipients used from here on are those of the composed mail, which may be fewer than the
    // listed ones.
    const std::unique_ptr<AlertMail> mail = compose(sender, listed);
    // A sender or every recipient unusable on the wire: nothing can go out, which is a failure.
    if (AlertMail::hasControls(sender) || mail->recipients().isEmpty()) {
        m_count(QStringLiteral("email"), QStringLiteral("failed"));
        return MailFailed;
    }
    // The wait is set in seconds and handed over in milliseconds: 30 becomes 30000.
    const SecondsSetting wait = MailWait(m_storeKey);
    tellOnce(worker, wait.notice);
    const SmtpTransfer::Outcome outcome = SmtpTransfer::send(server.host, m_mailPort, sender, mail->recipients(),
                                                             mail->message(), wait.seconds * 1000);
    // Returned before the count, so a mail cut short shows up neither as sent nor as failed.
    if (outcome.abandoned)
        return MailCutShort;
    m_count(QStringLiteral("email"), outcome.sent ? QStringLiteral("sent") : QStringLiteral("failed"));
    return outcome.sent ? MailSent : MailFailed;
}
