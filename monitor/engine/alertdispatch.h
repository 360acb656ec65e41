#pragma once

#include "oncenotices.h"
#include "pingalert.h"
#include "servicealert.h"
#include "timesource.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AlertMail;
class AlertSound;
class LiveSettings;

// The four alert channels of a failure, always in this order, each under its own condition:
// the alert window program, the warning sound, the user's external program and the e-mail.
// Windows and programs are started and left running, the sound plays on; only the e-mail is
// waited for, with the windows kept alive.
class AlertDispatch final : public PingAlert, public ServiceAlert
{
public:
    // Starts a program detached with an argument list (never through a shell).
    using ProcessStarter = std::function<void(const QString &program, const QStringList &arguments)>;
    // The same, with variables added to the program's own environment.
    using Environment = QHash<QString, QString>;
    using EnvironmentStarter =
        std::function<void(const QString &program, const QStringList &arguments, const Environment &added)>;

    static constexpr int MailSent = 0;
    static constexpr int MailFailed = -3;
    // The program began to end while the mail was under way: no outcome, and no line for it.
    static constexpr int MailCutShort = -4;

    // sound may be nullptr (no sound channel); not owned.
    AlertDispatch(LiveSettings &settings, AlertSound *sound, TimeSource now = SystemNow);

    // Seams: where the programs and the sound are found (the monitor's folder), how programs
    // start, which settings store holds the mail settings (empty: this program's) and the
    // mail server's port.
    void setProgramFolder(const QString &folder) { m_folder = folder; }
    void setProcessStarter(ProcessStarter starter);
    void setProcessStarter(EnvironmentStarter starter) { m_start = std::move(starter); }
    // What the external program is told of the alert under way; empty: nothing added.
    void setProgramEnvironment(Environment added) { m_programEnvironment = std::move(added); }
    void setStoreKey(const QString &key) { m_storeKey = key; }
    void setMailPort(int port) { m_mailPort = port; }
    // Told of every channel that went out ("window", "sound", "program": "started"; "email":
    // "sent" or "failed"), for figures only.
    using AlertCounter = std::function<void(const QString &channel, const QString &outcome)>;
    void setAlertCounter(AlertCounter counter) { m_count = std::move(counter); }

    // After a ping without reply, with the address pinged and the echo's error text.
    void raise(ReportLines &worker, const QString &address, const QString &errorText) override;
    void RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service) override;
    // A check alerted as down answers again: the report line, the green alert bar, the
    // external program and the e-mail; no sound. check: PING, HTTP, FTP, SMTP or POP3.
    void RaiseRecovery(ReportLines &worker, const QString &server, const QString &check, qint64 outageSeconds);

    // The external program of the settings page, without arguments, when the file exists.
    void RunExternalProgram();
    // 0: sent, or nothing to send (no recipients, no mail server saved); -3: sending failed;
    // MailCutShort: the program ended meanwhile. Blank recipients are passed over.
    int SendAlertMail(const QString &serverText, const QString &detail) { return sendMail(nullptr, serverText, detail); }

    static QString recoveryLine(const QString &check, qint64 outageSeconds);
    static QString recoveryWindowText(const QString &check);
    static QString mailFailedShort();
    static QString mailFailedLong();

private:
    void startAlertWindow(const QString &server, const QString &message, const QString &colour = QString());
    void playSound();
    // worker: where mistakes in the mail settings are told, once per run; nullptr: nowhere.
    int sendMail(ReportLines *worker, const QString &serverText, const QString &detail);
    using ComposeMail = std::function<std::unique_ptr<AlertMail>(const QString &sender, const QStringList &listed)>;
    int sendMail(ReportLines *worker, const ComposeMail &compose);
    void tellOnce(ReportLines *worker, const QString &notice);

    LiveSettings &m_settings;
    AlertSound *m_sound;
    TimeSource m_now;
    QString m_folder;
    EnvironmentStarter m_start;
    Environment m_programEnvironment;
    QString m_storeKey;
    int m_mailPort = 25;
    OnceNotices m_notices;
    AlertCounter m_count = [](const QString &, const QString &) {};
};
