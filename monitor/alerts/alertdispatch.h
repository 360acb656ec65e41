#pragma once

#include "common/timesource.h"
#include "monitor/alerts/alertmailvalues.h"
#include "monitor/alerts/smtptransfer.h"
#include "monitor/reports/oncenotices.h"
#include "monitor/walk/alertmailpace.h"
#include "monitor/walk/checkalert.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AlertMail;
class AlertSound;
class DesktopNotices;
class ChannelSettings;
class QObject;

// The alert channels of a failure, always in this order, each under its own condition: the
// alert window program, the desktop's notification (when turned on), the warning sound, the
// user's external program and the e-mail.
// Windows and programs are started and left running, the sound plays on; nothing is waited
// for, not even the e-mail: it goes out after the call, one mail after another in the order
// of the alerts.
class AlertDispatch final : public CheckAlert, public AlertMailPace
{
public:
    // Starts a program detached with an argument list (never through a shell).
    using ProcessStarter = std::function<void(const QString &program, const QStringList &arguments)>;
    // The same, with variables added to the program's own environment.
    using Environment = QHash<QString, QString>;
    using EnvironmentStarter =
        std::function<void(const QString &program, const QStringList &arguments, const Environment &added)>;

    // sound may be nullptr (no sound channel); not owned.
    AlertDispatch(ChannelSettings &settings, AlertSound *sound, TimeSource now = systemNow);
    ~AlertDispatch() override;

    // Seams: where the programs and the sound are found (the monitor's folder), how programs
    // start and the mail server's port.
    void setProgramFolder(const QString &folder) { m_folder = folder; }
    void setProcessStarter(ProcessStarter starter);
    void setProcessStarter(EnvironmentStarter starter);
    // What the external program is told of the alert under way; empty: nothing added.
    void setProgramEnvironment(Environment added) { m_programEnvironment = std::move(added); }
    void setMailPort(int port) { m_mailPort = port; }   // in place of the stored port
    // A PEM file of authorities the mail server's certificate may come from, beside the system's.
    void setMailAuthorities(const QString &pemFile) { m_mailAuthorities = pemFile; }
    // The sender and the bound of a send, for the mails of the alerts from now on (once per
    // walk). A bound out of range is said once, at the first mail that goes out with it.
    void setMailValues(const AlertMailValues &values) { m_values = values; }
    // What the alerts from now on are about: the server's entry text and the check (empty:
    // the address alerted stands for the server).
    void setSubject(const QString &server, const QString &check);
    // acknowledge: a failure's bar and notice can acknowledge its outage; notifications: the
    // desktop's notices are a channel. Both off by default.
    void setDesktopOptions(bool acknowledge, bool notifications);
    // Where a bar tells its click, to acknowledge (the running monitor's local socket).
    void setAcknowledgeSocket(const QString &path) { m_acknowledgeSocket = path; }
    // The desktop's notification service; not owned, nullptr: none. Why a notice was refused
    // is told later to the worker of its alert, so the workers outlive it.
    void setDesktopNotices(DesktopNotices *notices) { m_desktop = notices; }
    // The server's outage was acknowledged: its notices go.
    void acknowledged(const QString &server);
    static QString noNoticesNotice();   // %1 why
    static QString noSoundNotice();   // %1 why

    // Told of every channel that went out ("window", "sound", "program": "started"; "email",
    // "notification": "sent" or "failed"), for figures only.
    using AlertCounter = std::function<void(const QString &channel, const QString &outcome)>;
    void setAlertCounter(AlertCounter counter) { m_count = std::move(counter); }

    // After a ping without reply, with the address pinged and the echo's error text.
    void raise(ReportLines &worker, const QString &address, const QString &errorText) override;
    void RaiseServiceAlert(ReportLines &worker, const QString &host, const QString &service) override;
    // A warning of its own text (a certificate soon to expire): window, sound, external program
    // and e-mail, as a failure.
    void raiseWarning(ReportLines &worker, const QString &host, const QString &text);
    // A warning's good news (an echo within its limit again): the green alert bar, the external
    // program and the e-mail of that text; no sound.
    void raiseNotice(ReportLines &worker, const QString &host, const QString &text);
    // A check alerted as down answers again: the report line, the green alert bar, the
    // external program and the e-mail; no sound. check: PING or a service check's label.
    void raiseRecovery(ReportLines &worker, const QString &server, const QString &check, qint64 outageSeconds);

    // raise(), RaiseServiceAlert() and raiseRecovery() start the alert's mail and return;
    // when it has ended, the failure line(s) are written to the same worker (which must
    // outlive the mail), then settled is called. Every call gets exactly one settled, always
    // from the event loop, never from inside the call, also when no mail went out (nothing to
    // send, or failed at once); mailUnderWay() is true from the call until its settled.
    void setMailSettled(std::function<void()> settled) override;
    // On: a mail server (host and port) whose mail failed is not tried again until
    // forgetFailedMailServers(); its next mails fail at once. Off (the default): every
    // alert's mail is tried. Turning it off forgets those servers.
    void setSkipFailedMailServers(bool on) override;
    bool mailUnderWay() const override { return m_unsettled > 0; }
    void forgetFailedMailServers() override { m_failedServers.clear(); }
    // Drops the mails under way and waiting: no line, no settled (the program is quitting).
    void abandonMail() override;

    // The external program of the settings page, without arguments, when the file exists; a
    // start that failed is said in the worker's report box.
    void RunExternalProgram(ReportLines &worker);

    static QString recoveryLine(const QString &check, qint64 outageSeconds);
    static QString recoveryWindowText(const QString &check);
    static QString mailFailedShort();
    static QString mailFailedLong();
    static QString noticeSummary(const QString &server, const QString &address);
    // What the failure line of a send adds when the login or TLS failed; empty otherwise.
    static QString mailFailureReason(SmtpTransfer::Outcome::Failure failure, const QString &user);
    static QString windowNotStartedNotice();   // %1 why
    static QString programNotStartedNotice();   // %1 the program, %2 why

private:
    enum class Kind {
        Failure,
        Warning,
        Recovery
    };
    using ComposeMail = std::function<std::unique_ptr<AlertMail>(const QString &sender, const QStringList &listed)>;
    void raiseChannels(ReportLines &worker, const QString &host, const QString &windowText, const ComposeMail &mail,
                       Kind kind);
    void startAlertWindow(ReportLines &worker, const QString &server, const QString &message,
                          Kind kind = Kind::Failure);
    // Starts a channel's program; one that does not start is said, with why, and counted.
    void startProgram(ReportLines &worker, const QString &channel, const QString &program, const QStringList &arguments,
                      const Environment &added, const std::function<QString(const QString &why)> &notStarted);
    void notify(ReportLines &worker, const QString &host, const QString &text, Kind kind);
    void playSound(ReportLines &worker);
    ComposeMail alertMail(const QString &serverText, const QString &detail) const;
    ComposeMail warningMail(const QString &serverText, const QString &text) const;
    struct Outgoing
    {
        QString host;
        int port = 25;
        SmtpTransfer::Access access;
        QString sender;
        QStringList recipients;
        QByteArray message;
        int waitMs = 0;
    };
    // What an alert's mail comes to, fixed at the alert: the mail for the wire, or none (nothing
    // to send; failed: nothing can go out), and a mistake in the settings to tell, if any.
    struct PreparedMail
    {
        std::optional<Outgoing> mail;
        bool failed = false;
        QString notice;
    };
    PreparedMail prepareMail(const ComposeMail &compose) const;
    // A mail server as the skipped ones are known: host and port.
    static QString mailServerKey(const QString &host, int port);
    // The e-mail of an alert, then failedLines when it failed, then settled.
    void mailChannel(ReportLines &worker, const ComposeMail &compose, const std::function<void()> &failedLines);
    // The alert's turn: its notice told once per run (report box only), then the mail sent, or
    // its outcome at once.
    void takeTurn(ReportLines &worker, QObject *alert, const PreparedMail &prepared,
                  const std::function<void()> &failedLines, const std::function<void()> &settle);
    // Starts the next mail waiting, unless one is on the wire; those known to fail end at once.
    void sendNext();
    void tellOnce(ReportLines &worker, const QString &notice);

    ChannelSettings &m_settings;
    AlertSound *m_sound;
    TimeSource m_now;
    QString m_folder;
    // False when the program could not be started.
    using StartProgram =
        std::function<bool(const QString &program, const QStringList &arguments, const Environment &added)>;
    StartProgram m_start;
    Environment m_programEnvironment;
    std::optional<int> m_mailPort;
    QString m_mailAuthorities;
    OnceNotices m_notices;
    AlertCounter m_count = [](const QString &, const QString &) {};
    AlertMailValues m_values;
    std::function<void()> m_settled = [] {};
    bool m_skipFailed = false;
    std::unique_ptr<QObject> m_mails;   // one child per alert not settled yet
    int m_unsettled = 0;
    // The mails after the one on the wire, in the order of their alerts: the lines of an
    // alert never come before those of an earlier one.
    std::deque<std::function<void()>> m_waiting;
    bool m_onTheWire = false;
    QSet<QString> m_failedServers;
    QString m_subjectServer, m_subjectCheck;
    bool m_acknowledge = false;
    bool m_notifications = false;
    QString m_acknowledgeSocket;
    DesktopNotices *m_desktop = nullptr;
};
