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
    if (SendAlertMail(address, errorText) == MailFailed) {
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
    if (SendAlertMail(host, service + QStringLiteral(" nedostupná !!!")) == MailFailed)
        worker.WriteLine(mailFailedShort());
}

void AlertDispatch::startAlertWindow(const QString &server, const QString &message)
{
    const QString program = QDir(m_folder).filePath(QStringLiteral("alarmbox"));
    if (m_settings.warningWindows() && QFileInfo(program).isFile()) {
        m_start(program, {server, message});
        m_count(QStringLiteral("window"), QStringLiteral("started"));
    }
}

void AlertDispatch::playSound()
{
    const QString sound = QDir(m_folder).filePath(QStringLiteral("warning.wav"));
    if (m_sound && QFileInfo(sound).isFile()) {
        m_sound->play(sound);
        m_count(QStringLiteral("sound"), QStringLiteral("started"));
    }
}

void AlertDispatch::RunExternalProgram()
{
    const QString program = m_settings.externalProgram();
    if (!program.isEmpty() && QFileInfo(program).isFile()) {
        m_start(program, {});
        m_count(QStringLiteral("program"), QStringLiteral("started"));
    }
}

int AlertDispatch::SendAlertMail(const QString &serverText, const QString &detail)
{
    const QStringList listed = m_settings.recipients();
    if (listed.isEmpty())
        return MailSent;
    const QString server = ReadSetting(SetsSection(), QStringLiteral("SMTPMeno"), m_storeKey).trimmed();
    if (server.isEmpty())
        return MailSent;

    const QString sender = AlertSenderAddress(m_storeKey);
    const AlertMail mail(sender, listed, serverText, detail, m_now());
    // A sender or every recipient unusable on the wire: nothing can go out, which is a failure.
    const bool sent = !AlertMail::hasControls(sender) && !mail.recipients().isEmpty()
                      && SmtpTransfer::send(server, m_mailPort, sender, mail.recipients(), mail.message(),
                                            MailWaitSeconds(m_storeKey) * 1000)
                             .sent;
    m_count(QStringLiteral("email"), sent ? QStringLiteral("sent") : QStringLiteral("failed"));
    return sent ? MailSent : MailFailed;
}
