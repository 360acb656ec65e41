#pragma once

#include "common/storeerror.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

// The settings store shared by the monitor and the viewer: string values in one section of
// an INI file <generic config folder>/<key, lower case>.ini. The key is the monitor's program
// file name without folder and extension; file names are folded to lower case the way
// registry key names compare, so the viewer's fixed name "SENTINEX" meets the monitor's
// "sentinex". Every call opens the file, acts and closes it; nothing is cached.
class SettingsStore
{
public:
    // keyName empty: the running program's own file name (ownKeyName()).
    explicit SettingsStore(const QString &keyName = QString());

    // Empty when section or ident is empty or the value is missing.
    QString read(const QString &section, const QString &ident) const;
    // The same for a setting that is a list: also one written without quotes ("5, 3"), which
    // QSettings reads as a list, comes back as its items joined by commas.
    QString readList(const QString &section, const QString &ident) const;
    // Nothing happens when value, section or ident is empty. Throws StoreError when the
    // file cannot be written.
    void write(const QString &value, const QString &section, const QString &ident) const;

    // Makes the store's file (empty) when there is none; the store exists from the first
    // start on. A file that cannot be made is left to the first write to report.
    void ensureExists() const;

    QString filePath() const;
    static QString ownKeyName();
    // How often any store's file has been consulted in this process (each time at least a look
    // at its time stamp, and a read when it changed): what a caller costs the disk.
    static quint64 fileReadings();

    // What one reading of the file held, kept to be answered again later.
    struct Kept
    {
        QString path;
        QHash<QString, QString> values;   // "section/ident" -> text
        QHash<QString, QString> lists;    // "section/ident" -> a list's items, joined by commas
    };

    // While one is alive, every read of this store's file is answered from one reading of it,
    // with what this process writes meanwhile: a caller that needs many values opens the file
    // once. One made while another of the same file is alive takes its values. Main thread only.
    class OneReading
    {
    public:
        explicit OneReading(const QString &keyName = QString());
        // Answers as the file was when `kept` was taken.
        explicit OneReading(const Kept &kept);
        ~OneReading();
        OneReading(const OneReading &) = delete;
        OneReading &operator=(const OneReading &) = delete;

        Kept kept() const { return {m_path, m_values, m_lists}; }

    private:
        friend class SettingsStore;
        QString m_path;
        QHash<QString, QString> m_values;   // "section/ident" -> text
        QHash<QString, QString> m_lists;    // "section/ident" -> a list's items, joined by commas
        OneReading *m_outer;
    };

private:
    QVariant readFile(const QString &section, const QString &ident) const;
    const OneReading *reading() const;

    QString m_keyName;
};

// The key name the viewer uses to reach the monitor's store.
inline QString viewerStoreKey() { return QStringLiteral("SENTINEX"); }
// The one section all values live in.
inline QString setsSection() { return QStringLiteral("Sets"); }

// keyName empty: the store of this program.
QString ReadSetting(const QString &section, const QString &ident, const QString &keyName = QString());
// The same for a setting whose value is a list, also when it was written without quotes.
QString readListSetting(const QString &section, const QString &ident, const QString &keyName = QString());
void WriteSetting(const QString &value, const QString &section, const QString &ident,
                  const QString &keyName = QString());   // throws StoreError

// Every "," "." and ":" becomes "_" (a host or date made into a file name), and the display
// inverse: every "_" becomes ".", except in a name that is an IPv6 address made into a file
// name ("2001_db8__1"), which is shown as that address ("2001:db8::1"), a file's extension kept.
QString ToFileName(const QString &text);
QString FromFileName(const QString &text);

// Adds or removes the system-wide XDG autostart entry SentinexMMS.desktop whose Exec runs
// programPath. Silent when the autostart folder cannot be written.
void SetAutostart(bool enable, const QString &programPath);
// <first absolute entry of $XDG_CONFIG_DIRS, default /etc/xdg>/autostart/SentinexMMS.desktop
QString autostartEntryPath();

// Settings in section "Sets" with built-in defaults, read from the store of this program
// (keyName empty) or of the given key. Idents are listed in README.md under "Settings".
QString anonymousLoginPassword(const QString &keyName = QString());   // "AnonFtpPassword", default "sentinex@localhost"
QString alertSenderAddress(const QString &keyName = QString());     // "MailFrom", default "sentinex@localhost"
QString heloIdentity(const QString &keyName = QString());           // "HeloName", default "localhost"
int networkWaitSeconds(const QString &keyName = QString());         // "NetWaitSec", default 10
int networkCheckSeconds(const QString &keyName = QString());        // "NetCheckSec", default 4 x NetWaitSec
int mailWaitSeconds(const QString &keyName = QString());            // "MailWaitSec", default 30
QString supportAddress(const QString &keyName = QString());          // "SupportMail", default empty
QString authorName(const QString &keyName = QString());              // "Author", default empty

// A time setting in whole seconds, kept within its range: a stored number outside the range
// is brought to the nearer bound, a text that is no whole number gives the default. notice
// says so in words for the report box; it is empty when the stored value was fine or missing.
struct SecondsSetting
{
    int seconds = 0;
    QString notice;
};
SecondsSetting networkWait(const QString &keyName = QString());    // "NetWaitSec", 1 to 600
SecondsSetting networkCheck(const QString &keyName = QString());   // "NetCheckSec", 1 to 3600
SecondsSetting mailWait(const QString &keyName = QString());       // "MailWaitSec", 1 to 3600

// The mail server saved as "SMTPMeno" without blanks around it; empty when none is saved.
// notice is set when the saved name holds nothing but blanks: a mistake in the settings,
// not the choice to send no mail.
struct MailServerSetting
{
    QString host;
    QString notice;
};
MailServerSetting MailServer(const QString &keyName = QString());

// Days before a certificate's expiry at which it is told, largest first, each once: "CertWarnDays",
// whole days 1 to 3650 parted by commas, default "21, 14, 7". A list with any other item, or
// none, gives the default; notice then says so (empty when the stored list was fine or missing).
struct DaysListSetting
{
    QList<int> days;
    QString notice;
};
DaysListSetting CertificateWarnDays(const QString &keyName = QString());
// Such a list as typed: the days largest first, or none and a notice that says why.
DaysListSetting daysList(const QString &text);
QString daysListText(const QList<int> &days);   // "21, 14, 7"

// How the alert mail reaches its server: "SMTPPort" 1 to 65535 (default 25), "SMTPTls" empty
// (plain, default), O (STARTTLS when offered), R (STARTTLS required) or I (SMTPS), and the
// login "SMTPUser" (default none). A value out of range gives its default; notice says so.
struct MailConnectionSetting
{
    int port = 25;
    QString tls;
    QString user;
    QString notice;
};
MailConnectionSetting mailConnection(const QString &keyName = QString());

// Echo round trips above "SlowEchoMs" milliseconds (0 to 60000; 0, the default: off) at
// "SlowEchoWalks" walks in a row (1 to 100, default 3) are told as a slow answer.
struct SlowEchoSetting
{
    int limitMs = 0;
    int walks = 3;
    QString notice;
};
SlowEchoSetting slowEchoLimit(const QString &keyName = QString());

QString AlertmanagerUrl(const QString &keyName = QString());   // "AlertmanagerUrl", default empty: no Alertmanager
QString MonitorName(const QString &keyName = QString());       // "MonitorName", default the host name

int metricsPort(const QString &keyName = QString());                 // "MetricsPort", default 0: no metrics endpoint
QString metricsAddress(const QString &keyName = QString());          // "MetricsAddress", default "127.0.0.1"
