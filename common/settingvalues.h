#pragma once

#include <QList>
#include <QString>

// The values of settings as read from the store, each with the notice that says, for the report
// box, what was wrong with what was stored (empty when it was fine or missing).

// A time setting in whole seconds, kept within its range: a stored number outside the range
// is brought to the nearer bound, a text that is no whole number gives the default. notice
// says so in words for the report box; it is empty when the stored value was fine or missing.
struct SecondsSetting
{
    int seconds = 0;
    QString notice;
};

// The mail server saved as "SMTPMeno" without blanks around it; empty when none is saved.
// notice is set when the saved name holds nothing but blanks: a mistake in the settings,
// not the choice to send no mail.
struct MailServerSetting
{
    QString host;
    QString notice;
};

// Days before a certificate's expiry at which it is told, largest first, each once: "CertWarnDays",
// whole days 1 to 3650 parted by commas, default "21, 14, 7". A list with any other item, or
// none, gives the default; notice then says so (empty when the stored list was fine or missing).
struct DaysListSetting
{
    QList<int> days;
    QString notice;
};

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

// Echo round trips above "SlowEchoMs" milliseconds (0 to 60000; 0, the default: off) at
// "SlowEchoWalks" walks in a row (1 to 100, default 3) are told as a slow answer.
struct SlowEchoSetting
{
    int limitMs = 0;
    int walks = 3;
    QString notice;
};
