#include "alertdispatch.h"

#include "alertmail.h"
#include "alertsound.h"
#include "appfolder.h"
#include "fping.h"
#include "globa.h"
#include "livesettings.h"
#include "smtptransfer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

AlertDispatch::AlertDispatch(LiveSettings &settings, AlertSound *sound, TimeSource now)
    : m_settings(settings)
    , m_sound(sound)
    , m_now(std::move(now))
    , m_folder(AppFolder::path())
    , m_start([](const QString &program, const QStringList &arguments) { QProcess::startDetached(program, arguments); })
{
}

QString AlertDispatch::mailFailedShort()
{
    return QStringLiteral("Mail upozornenia nebol odoslany - nepodarilo sa spojit s SMTP serverom !!!");
}

QString AlertDispatch::mailFailedLong()
{
    return QStringLiteral("Mail upozornenia nebol odoslany - nepodarilo sa spojit s SMTP serverom, alebo adresa neexistuje !!!");
}

void AlertDispatch::raise(FPing &worker, const QString &address, const QString &errorText)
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

void AlertDispatch::RaiseServiceAlert(FPing &worker, const QString &host, const QString &service)
{
    startAlertWindow(host, service + QStringLiteral(" nedostupný !!!"));
    playSound();
    if (!m_settings.externalProgram().isEmpty())
        RunExternalProgram();
    if (sendMail(&worker, host, service + QStringLiteral(" nedostupná !!!")) == MailFailed)
        worker.WriteLine(mailFailedShort());
}

void AlertDispatch::startAlertWindow(const QString &server, const QString &message)
{
    const QString program = QDir(m_folder).filePath(QStringLiteral("alarmbox"));
    if (m_settings.warningWindows() && QFileInfo(program).isFile())
        m_start(program, {server, message});
}

void AlertDispatch::playSound()
{
    const QString sound = QDir(m_folder).filePath(QStringLiteral("warning.wav"));
    if (m_sound && QFileInfo(sound).isFile())
        m_sound->play(sound);
}

void AlertDispatch::RunExternalProgram()
{
    const QString program = m_settings.externalProgram();
    if (!program.isEmpty() && QFileInfo(program).isFile())
        m_start(program, {});
}

// Only to the report box: a mistake in the settings is no event of the server.
void AlertDispatch::tellOnce(FPing *worker, const QString &notice)
{
    if (worker && m_notices.first(notice))
        worker->appendToRpt(notice);
}

int AlertDispatch::sendMail(FPing *worker, const QString &serverText, const QString &detail)
{
    QStringList listed = m_settings.recipients();
    // An empty line of the list is nobody: no "RCPT TO:<>", no empty name in the To field.
    listed.removeIf([](const QString &recipient) { return recipient.trimmed().isEmpty(); });
    if (listed.isEmpty())
        return MailSent;
    const MailServerSetting server = MailServer(m_storeKey);
    tellOnce(worker, server.notice);
    if (server.host.isEmpty())
        return MailSent;

    const QString sender = AlertSenderAddress(m_storeKey);
    const AlertMail mail(sender, listed, serverText, detail, m_now());
    // A sender or every recipient unusable on the wire: nothing can go out, which is a failure.
    if (AlertMail::hasControls(sender) || mail.recipients().isEmpty())
        return MailFailed;
    const SecondsSetting wait = MailWait(m_storeKey);
    tellOnce(worker, wait.notice);
    const SmtpTransfer::Outcome outcome = SmtpTransfer::send(server.host, m_mailPort, sender, mail.recipients(),
                                                             mail.message(), wait.seconds * 1000);
    if (outcome.abandoned)
        return MailCutShort;
    return outcome.sent ? MailSent : MailFailed;
}
