/*
 * Turns the texts stored in the settings section into values ready for use. Plain texts come back
 * as stored or replaced by a default; getters that return a struct pair the value in force with a
 * Slovak notice on what was wrong with the stored one. No getter keeps anything between calls, so
 * a changed setting counts from the next call on, unless a SettingsStore::OneReading is alive and
 * answers from its own copy. keyName goes through to the store unchanged.
 */
#include "common/storedvalues.h"

#include "common/settingsstore.h"

#include "common/appfolder.h"
#include "common/safefilewrite.h"
#include "common/xdgenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <functional>
#include <limits>

#include <arpa/inet.h>

namespace {

// Only an empty text gives way to the fallback; one made of blanks counts as stored.
QString textOr(const QString &ident, const QString &fallback, const QString &keyName)
{
    const QString value = ReadSetting(setsSection(), ident, keyName);
    return value.isEmpty() ? fallback : value;
}

// A stored text as a notice may show it: on one line, nothing unprintable.
QString shown(const QString &stored)
{
    // simplified() turns line breaks and tabs into single blanks first, so that only other
    // unprintable characters become question marks.
    QString text = stored.simplified();
    for (QChar &c : text)
        if (!c.isPrint())
            c = u'?';
    return text;
}

// With the bounds 1 to 600 and the fallback 10, a stored "900" gives 600 and a notice, "10s" gives
// 10 and a notice, and a missing value gives 10 without one.
SecondsSetting secondsIn(const QString &ident, int lowest, int highest, int fallback, const QString &keyName)
{
    const QString stored = ReadSetting(setsSection(), ident, keyName).trimmed();
    if (stored.isEmpty())
        return {fallback, QString()};
    // The pattern has to come before the conversion: toLongLong() fails both on words and on
    // numbers that are too long. Past this check a failure can only mean too many digits, which is
    // treated as out of range and not as a wrong text.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(stored).hasMatch())
        return {fallback,
                QStringLiteral("Nastavenie %1 = %2 nie je celé číslo, platí %3 s.")
                    .arg(ident, shown(stored))
                    .arg(fallback)};
    bool ok = false;
    qlonglong value = stored.toLongLong(&ok);
    if (!ok)   // more digits than any machine number: far outside on its side
        value = stored.startsWith(u'-') ? std::numeric_limits<qlonglong>::min() : std::numeric_limits<qlonglong>::max();
    // Clamped while still 64 bits wide: cast to int first, 4294967297 would wrap to 1 and pass as
    // a value in range. After clamping, the cast always fits, as both bounds are ints.
    const int seconds = int(std::clamp<qlonglong>(value, lowest, highest));
    if (seconds == value)
        return {seconds, QString()};
    return {seconds,
            QStringLiteral("Nastavenie %1 = %2 je mimo rozsahu %3 až %4, platí %5 s.")
                .arg(ident, shown(stored))
                .arg(lowest)
                .arg(highest)
                .arg(seconds)};
}

}   // namespace

QString anonymousLoginPassword(const QString &keyName)
{
    return textOr(QStringLiteral("AnonFtpPassword"), QStringLiteral("sentinex@localhost"), keyName);
}

QString alertSenderAddress(const QString &keyName)
{
    return textOr(QStringLiteral("MailFrom"), QStringLiteral("sentinex@localhost"), keyName);
}

QString heloIdentity(const QString &keyName)
{
    return textOr(QStringLiteral("HeloName"), QStringLiteral("localhost"), keyName);
}

SecondsSetting networkWait(const QString &keyName)
{
    return secondsIn(QStringLiteral("NetWaitSec"), 1, 600, 10, keyName);
}

// Four waits' worth by default: a slow server answers every step within its own bound, while
// a peer that answers drop by drop still ends within this one.
SecondsSetting networkCheck(const QString &keyName)
{
    // The default follows the wait in force, already clamped: NetWaitSec = 600 gives 2400, still
    // below the upper bound of 3600. A notice about NetWaitSec itself is not passed on here;
    // networkWait() returns it.
    return secondsIn(QStringLiteral("NetCheckSec"), 1, 3600, 4 * networkWait(keyName).seconds, keyName);
}

SecondsSetting mailWait(const QString &keyName)
{
    return secondsIn(QStringLiteral("MailWaitSec"), 1, 3600, 30, keyName);
}

// One bad item refuses the whole list. "7, 21,7" gives 21, 7; "21,14," is refused for the empty
// item after the last comma, and an empty text is refused the same way, so callers for whom empty
// means "not set" must check that first.
DaysListSetting daysList(const QString &text)
{
    // toInt() alone would also take a signed number such as "+7"; the pattern allows digits only.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,4}$"));
    QList<int> days;
    for (const QString &item : text.split(u',')) {
        const QString day = item.trimmed();
        const int value = day.toInt();
        if (!whole.match(day).hasMatch() || value < 1 || value > 3650)
            return {{}, QStringLiteral("„%1“ nie je zoznam celých dní 1 až 3650").arg(shown(text))};
        if (!days.contains(value))
            days << value;
    }
    std::sort(days.begin(), days.end(), std::greater<int>());
    return {days, QString()};
}

// Writes the form daysList() reads back to the same days. An empty list gives an empty text, which
// daysList() refuses.
QString daysListText(const QList<int> &days)
{
    QStringList items;
    for (int day : days)
        items << QString::number(day);
    return items.join(QStringLiteral(", "));
}

DaysListSetting certificateWarnDays(const QString &keyName)
{
    const QList<int> fallback{21, 14, 7};
    const QString ident = QStringLiteral("CertWarnDays");
    // readListSetting() and not ReadSetting(), because a list written in the file without quotes
    // reaches QSettings as several items and not as one text.
    const QString stored = readListSetting(setsSection(), ident, keyName).trimmed();
    if (stored.isEmpty())
        return {fallback, QString()};
    const DaysListSetting read = daysList(stored);
    // The notice of daysList() serves only as the sign of failure; the one returned instead names
    // the setting and the default that applies.
    if (!read.notice.isEmpty())
        return {fallback,
                QStringLiteral("Nastavenie %1 = %2 nie je zoznam celých dní 1 až 3650, platí 21, 14, 7.")
                    .arg(ident, shown(stored))};
    return read;
}

// Each of the values is judged by itself: a wrong port leaves the encryption and the login as
// stored. Fields not assigned keep the defaults of the struct, and the notices are joined into one
// line.
MailConnectionSetting mailConnection(const QString &keyName)
{
    MailConnectionSetting setting;
    QStringList notices;
    const QString port = ReadSetting(setsSection(), QStringLiteral("SMTPPort"), keyName).trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        const int value = port.toInt(&ok);
        if (ok && value >= 1 && value <= 65535)
            setting.port = value;
        else
            notices << QStringLiteral("Nastavenie SMTPPort = %1 nie je port 1 až 65535, platí 25.").arg(shown(port));
    }
    // Folded to upper case, so a stored "r" counts as R; a notice shows the folded text too.
    const QString tls = ReadSetting(setsSection(), QStringLiteral("SMTPTls"), keyName).trimmed().toUpper();
    if (tls.isEmpty() || tls == u"O" || tls == u"R" || tls == u"I")
        setting.tls = tls;
    else
        notices
            << QStringLiteral("Nastavenie SMTPTls = %1 nie je O, R ani I; e-mail ide bez šifrovania.").arg(shown(tls));
    setting.user = ReadSetting(setsSection(), QStringLiteral("SMTPUser"), keyName).trimmed();
    setting.notice = notices.join(u' ');
    return setting;
}

// Unlike in secondsIn(), a number out of range gives the default and not the nearer bound:
// SlowEchoMs = 70000 gives 0, which switches the check off, and not 60000.
SlowEchoSetting slowEchoLimit(const QString &keyName)
{
    const auto whole = [&keyName](const char *ident, int lowest, int highest, int fallback, QString &notice) {
        const QString stored = ReadSetting(setsSection(), QLatin1String(ident), keyName).trimmed();
        if (stored.isEmpty())
            return fallback;
        bool ok = false;
        const int value = stored.toInt(&ok);
        if (ok && value >= lowest && value <= highest)
            return value;
        // Appended, since both settings share one notice; the blank at the end parts the sentences
        // and the last one is trimmed off below.
        notice += QStringLiteral("Nastavenie %1 = %2 nie je celé číslo %3 až %4, platí %5. ")
                      .arg(QLatin1String(ident), shown(stored))
                      .arg(lowest)
                      .arg(highest)
                      .arg(fallback);
        return fallback;
    };
    SlowEchoSetting setting;
    setting.limitMs = whole("SlowEchoMs", 0, 60000, 0, setting.notice);
    setting.walks = whole("SlowEchoWalks", 1, 100, 3, setting.notice);
    setting.notice = setting.notice.trimmed();
    return setting;
}

QString alertmanagerUrl(const QString &keyName)
{
    return ReadSetting(setsSection(), QStringLiteral("AlertmanagerUrl"), keyName).trimmed();
}

QString monitorName(const QString &keyName)
{
    return textOr(QStringLiteral("MonitorName"), QSysInfo::machineHostName(), keyName).trimmed();
}

// The short forms below drop the notice, for callers that need just the number.
int networkWaitSeconds(const QString &keyName)
{
    return networkWait(keyName).seconds;
}
int networkCheckSeconds(const QString &keyName)
{
    return networkCheck(keyName).seconds;
}
int mailWaitSeconds(const QString &keyName)
{
    return mailWait(keyName).seconds;
}

MailServerSetting storedMailServer(const QString &keyName)
{
    return mailServerFrom(ReadSetting(setsSection(), QStringLiteral("SMTPMeno"), keyName));
}

// Takes the text untrimmed: were the blanks removed by the caller, a name of blanks only would
// look like none saved and give no notice.
MailServerSetting mailServerFrom(const QString &stored)
{
    const QString host = stored.trimmed();
    if (!stored.isEmpty() && host.isEmpty())
        return {host, QStringLiteral("Nastavenie SMTPMeno obsahuje len medzery: e-mail upozornenia sa neposiela.")};
    return {host, QString()};
}

QString supportAddress(const QString &keyName)
{
    return ReadSetting(setsSection(), QStringLiteral("SupportMail"), keyName);
}

QString authorName(const QString &keyName)
{
    return ReadSetting(setsSection(), QStringLiteral("Author"), keyName);
}

// A missing value, a text that is no number and a number out of range all give 0 without a notice:
// "70000" counts the same as no setting.
int metricsPort(const QString &keyName)
{
    bool ok = false;
    const int port = ReadSetting(setsSection(), QStringLiteral("MetricsPort"), keyName).trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : 0;
}

QString metricsAddress(const QString &keyName)
{
    return textOr(QStringLiteral("MetricsAddress"), QStringLiteral("127.0.0.1"), keyName).trimmed();
}
