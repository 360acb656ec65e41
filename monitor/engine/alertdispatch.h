#pragma once

#include "pingalert.h"
#include "servicealert.h"
#include "timesource.h"

#include <QString>
#include <QStringList>

#include <functional>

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

    static constexpr int MailSent = 0;
    static constexpr int MailFailed = -3;

    // sound may be nullptr (no sound channel); not owned.
    AlertDispatch(LiveSettings &settings, AlertSound *sound, TimeSource now = SystemNow);

    // Seams: where the programs and the sound are found (the monitor's folder), how programs
    // start, which settings store holds the mail settings (empty: this program's) and the
    // mail server's port.
    void setProgramFolder(const QString &folder) { m_folder = folder; }
    void setProcessStarter(ProcessStarter starter) { m_start = std::move(starter); }
    void setStoreKey(const QString &key) { m_storeKey = key; }
    void setMailPort(int port) { m_mailPort = port; }
    // Told of every channel that went out ("window", "sound", "program": "started"; "email":
    // "sent" or "failed"), for figures only.
    using AlertCounter = std::function<void(const QString &channel, const QString &outcome)>;
    void setAlertCounter(AlertCounter counter) { m_count = std::move(counter); }

    // After a ping without reply, with the address pinged and the echo's error text.
    void raise(FPing &worker, const QString &address, const QString &errorText) override;
    void RaiseServiceAlert(FPing &worker, const QString &host, const QString &service) override;

    // The external program of the settings page, without arguments, when the file exists.
    void RunExternalProgram();
    // 0: sent, or nothing to send (no recipients, no mail server saved); -3: sending failed.
    int SendAlertMail(const QString &serverText, const QString &detail);

    static QString mailFailedShort();
    static QString mailFailedLong();

private:
    void startAlertWindow(const QString &server, const QString &message);
    void playSound();

    LiveSettings &m_settings;
    AlertSound *m_sound;
    TimeSource m_now;
    QString m_folder;
    ProcessStarter m_start;
    QString m_storeKey;
    int m_mailPort = 25;
    AlertCounter m_count = [](const QString &, const QString &) {};
};
