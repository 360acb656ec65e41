#pragma once

#include "oncenotices.h"
#include "pingalert.h"
#include "servicealert.h"
#include "timesource.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AlertMail;
class AlertSound;
class LiveSettings;
class QObject;

// The four alert channels of a failure, always in this order, each under its own condition:
// the alert window program, the warning sound, the user's external program and the e-mail.
// Windows and programs are started and left running, the sound plays on; only the e-mail is
// waited for, with the windows kept alive, unless the caller asks not to wait for it.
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
    ~AlertDispatch() override;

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

    // While on, an alert e-mail does not hold the caller: raise(), RaiseServiceAlert() and
    // RaiseRecovery() start the mail and return; when it has ended, the failure line(s) they
    // write otherwise are written to the same worker (which must outlive the mail), then
    // settled is called. Every such call gets exactly one settled, always from the event loop,
    // never from inside the call, also when no mail went out (nothing to send, or failed at
    // once); mailUnderWay() is true from the call until its settled. A mail server (host and
    // port) whose mail failed is not tried again until forgetFailedMailServers(): its next mails
    // fail at once, their lines written inside the call. Turning it off forgets those servers.
    void setMailWithoutWaiting(bool on, std::function<void()> settled);
    bool mailUnderWay() const { return m_unsettled > 0; }
    void forgetFailedMailServers() { m_failedServers.clear(); }
    // Drops the mails under way: no line, no settled (the program is quitting).
    void abandonMail();

    // The external program of the settings page, without arguments, when the file exists.
    void RunExternalProgram();
    // 0: sent, or nothing to send (no recipients, no mail server saved); -3: sending failed;
    // MailCutShort: the program ended meanwhile. Blank recipients are passed over.
    int SendAlertMail(const QString &serverText, const QString &detail) { return sendMail(nullptr, alertMail(serverText, detail)); }

    static QString recoveryLine(const QString &check, qint64 outageSeconds);
    static QString recoveryWindowText(const QString &check);
    static QString mailFailedShort();
    static QString mailFailedLong();

private:
    void startAlertWindow(const QString &server, const QString &message, const QString &colour = QString());
    void playSound();
    using ComposeMail = std::function<std::unique_ptr<AlertMail>(const QString &sender, const QStringList &listed)>;
    ComposeMail alertMail(const QString &serverText, const QString &detail) const;
    // worker: where mistakes in the mail settings are told, once per run; nullptr: nowhere.
    int sendMail(ReportLines *worker, const ComposeMail &compose);
    // The e-mail of an alert, then failedLines when it failed: waited for, or not (see above).
    void mailChannel(ReportLines &worker, const ComposeMail &compose, const std::function<void()> &failedLines);
    void mailWithoutWaiting(ReportLines &worker, const ComposeMail &compose, const std::function<void()> &failedLines);
    struct Outgoing
    {
        QString host;
        QString sender;
        QStringList recipients;
        QByteArray message;
        int waitMs = 0;
    };
    // The mail ready for the wire; none with result MailSent (nothing to send) or MailFailed
    // (nothing can go out).
    std::optional<Outgoing> composeMail(ReportLines *worker, const ComposeMail &compose, int &result);
    QString mailServerKey(const QString &host) const;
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
    bool m_withoutWaiting = false;
    std::function<void()> m_settled;
    std::unique_ptr<QObject> m_mails;   // one child per alert not settled yet
    int m_unsettled = 0;
    QSet<QString> m_failedServers;
};
