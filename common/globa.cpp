/*
 * Keeps program settings in .ini files and turns them into checked values with defaults; it also
 * converts file names and maintains the autostart entry. The typed functions go through
 * ReadSetting or readListSetting to SettingsStore, which answers from a live OneReading of the
 * same file when there is one and otherwise opens the file. Live readings form a stack through the
 * shared pointer currentReading, so they must end in the reverse order of their creation. A
 * successful write also updates the live readings of its file.
 */
#include "common/globa.h"

#include "common/appfolder.h"
#include "common/safefilewrite.h"
#include "common/xdgenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <limits>

#include <arpa/inet.h>

namespace {

// A value is written only when there is something to write and somewhere to put it.
bool complete(const QString &a, const QString &b, const QString &c)
{
    return !a.isEmpty() && !b.isEmpty() && !c.isEmpty();
}

QString storeFailure(const QString &path, const QString &why)
{
    return QStringLiteral("Nastavenia sa nedajú zapísať do súboru %1: %2").arg(QDir::toNativeSeparators(path), why);
}

QString statusText(QSettings::Status status)
{
    return status == QSettings::FormatError ? QStringLiteral("súbor nemá platný formát")
                                            : QStringLiteral("prístup odmietnutý");
}

} // namespace

SettingsStore::SettingsStore(const QString &keyName)
    : m_keyName(keyName.isEmpty() ? ownKeyName() : keyName)
{
}

QString SettingsStore::ownKeyName()
{
    // Only the last suffix is dropped: a program file "monitor.v2.bin" gives the key name
    // "monitor.v2".
    return QFileInfo(AppFolder::executable()).completeBaseName();
}

QString SettingsStore::filePath() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The name is lowered, so the key names "Monitor" and "monitor" share the file monitor.ini.
    return QDir(folder).filePath(m_keyName.toLower() + QStringLiteral(".ini"));
}

namespace {

// The innermost live reading, linked to the others through m_outer; null when none is live, and
// then each read opens the file.
SettingsStore::OneReading *currentReading = nullptr;
// Counts the times a settings file was opened for reading; a reading copied from an outer or a
// kept one adds nothing.
quint64 readings = 0;

// A foreign file may hold lists or other types under our names: only plain text counts.
QString plainText(const QVariant &value)
{
    return value.isValid() && value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A list written by hand without quotes ("5, 3") is no text to QSettings but a list: only a
// setting that is a list itself takes it, its items joined by commas.
QString listText(const QVariant &value)
{
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : QString();
}

} // namespace

// When a reading of the same file is already live, its values are copied, so nested readings agree
// even if the file changes in between. Otherwise the whole file is read once. A file that
// QSettings reports an error for leaves both maps empty, and its settings then count as unset.
SettingsStore::OneReading::OneReading(const QString &keyName)
    : m_path(SettingsStore(keyName).filePath()), m_outer(currentReading)
{
    for (const OneReading *reading = m_outer; reading; reading = reading->m_outer) {
        if (reading->m_path == m_path) {
            m_values = reading->m_values;
            m_lists = reading->m_lists;
            currentReading = this;
            return;
        }
    }
    ++readings;
    QSettings settings(m_path, QSettings::IniFormat);
    if (settings.status() == QSettings::NoError) {
        for (const QString &key : settings.allKeys()) {
            const QVariant value = settings.value(key);
            // Every key gets an entry here, an empty one when its value is a list; m_lists holds
            // only the keys with a list. readList depends on this split.
            m_values.insert(key, plainText(value));
            if (const QString list = listText(value); !list.isEmpty())
                m_lists.insert(key, list);
        }
    }
    currentReading = this;
}

// Makes values kept earlier current again without opening the file, so reads get them even if the
// file has changed since.
SettingsStore::OneReading::OneReading(const Kept &kept)
    : m_path(kept.path), m_values(kept.values), m_lists(kept.lists), m_outer(currentReading)
{
    currentReading = this;
}

SettingsStore::OneReading::~OneReading()
{
    // This pops the stack correctly only while this reading is the innermost one. Were an outer
    // reading destroyed first, the inner one would later restore a pointer to a dead object.
    currentReading = m_outer;
}

const SettingsStore::OneReading *SettingsStore::reading() const
{
    // Readings of other files are passed over, so stores with different key names can be used
    // while one reading is live.
    for (const OneReading *reading = currentReading; reading; reading = reading->m_outer) {
        if (reading->m_path == filePath())
            return reading;
    }
    return nullptr;
}

QString SettingsStore::read(const QString &section, const QString &ident) const
{
    if (section.isEmpty() || ident.isEmpty())
        return QString();
    // A live reading settles the answer: a key it lacks gives an empty text, with no second look
    // into the file.
    if (const OneReading *one = reading())
        return one->m_values.value(section + QLatin1Char('/') + ident);
    return plainText(readFile(section, ident));
}

// Takes both spellings of a list: a quoted "5, 3" comes back as it stands, an unquoted one as its
// items joined, "5,3".
QString SettingsStore::readList(const QString &section, const QString &ident) const
{
    if (section.isEmpty() || ident.isEmpty())
        return QString();
    const QString key = section + QLatin1Char('/') + ident;
    if (const OneReading *one = reading())
        return one->m_lists.value(key, one->m_values.value(key));
    const QVariant value = readFile(section, ident);
    const QString text = plainText(value);
    return text.isEmpty() ? listText(value) : text;
}

quint64 SettingsStore::fileReadings()
{
    return readings;
}

QVariant SettingsStore::readFile(const QString &section, const QString &ident) const
{
    ++readings;
    QSettings settings(filePath(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return {};
    settings.beginGroup(section);
    return settings.value(ident);
}

// Throws StoreError, naming the file and the reason, when the value cannot be stored. The live
// readings are touched only after the file has been written, so after a failure they still hold
// the old value.
void SettingsStore::write(const QString &value, const QString &section, const QString &ident) const
{
    // Nothing is thrown here, so an empty value cannot clear a setting: the stored one stays.
    if (!complete(value, section, ident))
        return;
    const QString path = filePath();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw StoreError(storeFailure(path, QStringLiteral("na mieste súboru je priečinok")));
    if (!QDir().mkpath(info.absolutePath()))
        throw StoreError(storeFailure(path, QStringLiteral("priečinok sa nedá vytvoriť")));
    // QSettings keeps a value it failed to write in a process-wide cache and hands it to the
    // next reader of the same file; so refuse what it would fail at before it starts.
    if (!QFileInfo(info.absolutePath()).isWritable() || (info.exists() && !info.isWritable()))
        throw StoreError(storeFailure(path, QStringLiteral("prístup odmietnutý")));

    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw StoreError(storeFailure(path, statusText(settings.status())));
    settings.beginGroup(section);
    settings.setValue(ident, value);
    settings.endGroup();
    // Forces the write now, so that status() can tell its outcome. Left to the destructor, a
    // failure would come after the last check.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw StoreError(storeFailure(path, statusText(settings.status())));
    // A reading that is still being answered from sees what was just written.
    for (OneReading *reading = currentReading; reading; reading = reading->m_outer) {
        if (reading->m_path == path) {
            reading->m_values.insert(section + QLatin1Char('/') + ident, value);
            // The new value is plain text, and readList looks into m_lists first, so a list left
            // there would hide it.
            reading->m_lists.remove(section + QLatin1Char('/') + ident);
        }
    }
}

void SettingsStore::ensureExists() const
{
    const QString path = filePath();
    if (QFileInfo::exists(path) || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QFile file(path);
    // With NewOnly the open fails if another process has created the file since the check above,
    // so its contents are not truncated.
    file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

QString ReadSetting(const QString &section, const QString &ident, const QString &keyName)
{
    return SettingsStore(keyName).read(section, ident);
}

QString readListSetting(const QString &section, const QString &ident, const QString &keyName)
{
    return SettingsStore(keyName).readList(section, ident);
}

void WriteSetting(const QString &value, const QString &section, const QString &ident, const QString &keyName)
{
    SettingsStore(keyName).write(value, section, ident);
}

// Several characters fall together: "a.b", "a,b" and "a:b" all become "a_b", so two texts may
// share one file name.
QString ToFileName(const QString &text)
{
    QString name = text;
    for (QChar &c : name) {
        if (c == u',' || c == u'.' || c == u':')
            c = u'_';
    }
    return name;
}

namespace {

bool parsesAsIpv6(const QString &text, bool *mapped = nullptr)
{
    unsigned char bytes[16];
    // inet_pton knows no zone, so the text from "%" on is left out of the test: "fe80::1%eth0" is
    // tested as "fe80::1".
    if (::inet_pton(AF_INET6, text.section(u'%', 0, 0).toLatin1().constData(), bytes) != 1)
        return false;
    if (mapped) {
        // Ten zero bytes and two of FF begin every IPv4-mapped address, such as ::ffff:10.0.0.1.
        static constexpr unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        *mapped = std::equal(std::begin(prefix), std::end(prefix), bytes);
    }
    return true;
}

// The IPv6 address a file name was made from: its "_" were ":", or, for an IPv4-mapped
// address, the last three were ".". None for the names of anything else (a name or an IPv4
// address never has "::" nor eight groups).
QString ipv6FromFileName(const QString &name)
{
    QString colons = name;
    colons.replace(u'_', u':');
    QString mappedForm = colons;
    for (int dots = 0, at = int(mappedForm.size()) - 1; dots < 3 && at >= 0; --at) {
        if (mappedForm.at(at) == u':')
            mappedForm[at] = u'.', ++dots;
    }
    bool mapped = false;
    // The dotted form must be tried first, since "::ffff:10:0:0:1" is a valid IPv6 address too and
    // would be returned instead.
    if (parsesAsIpv6(mappedForm, &mapped) && mapped)
        return mappedForm;
    // An ordinary address ends here: "2001_db8__1" gives the dotted form "2001.db8..1", which does
    // not parse, while "2001:db8::1" does.
    return parsesAsIpv6(colons) ? colons : QString();
}

} // namespace

// The part before the last dot is tested as an IPv6 address, and the rest is put back unchanged:
// "2001_db8__1.TXT" gives "2001:db8::1.TXT". "10_0_0_5.TXT" fails that test and gives
// "10.0.0.5.TXT" by plain replacement.
QString FromFileName(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    const QString base = dot < 0 ? text : text.left(dot);
    if (base.contains(u'_') && !base.contains(u':')) {
        if (const QString address = ipv6FromFileName(base); !address.isEmpty())
            return address + text.mid(base.size());
    }
    QString shown = text;
    shown.replace(u'_', u'.');
    return shown;
}

namespace {

// Quoting of one Exec argument, then the general escapes of a desktop-entry string value,
// so that a path with blanks, quotes, backslashes or "%" still runs as one program path.
QString execValue(const QString &programPath)
{
    QString quoted;
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // A single "%" starts a field code in an Exec value; doubled, it stands for itself.
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';

    // This pass must come second, since it also has to double the backslashes added by the first:
    // a$b becomes a\$b, then a\\$b.
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\': value += QStringLiteral("\\\\"); break;
        case '\n': value += QStringLiteral("\\n"); break;
        case '\r': value += QStringLiteral("\\r"); break;
        case '\t': value += QStringLiteral("\\t"); break;
        default: value += c;
        }
    }
    return value;
}

QString autostartFolder()
{
    // Only the first folder of the list is used, with /etc/xdg when the list comes back empty.
    // Enabling and disabling must see the same variable, or the entry is looked for elsewhere.
    const QByteArrayList dirs = XdgEnvironment::absoluteEntries(qgetenv("XDG_CONFIG_DIRS"));
    const QString first = dirs.isEmpty() ? QStringLiteral("/etc/xdg") : QFile::decodeName(dirs.first());
    return QDir(first).filePath(QStringLiteral("autostart"));
}

} // namespace

QString autostartEntryPath()
{
    return QDir(autostartFolder()).filePath(QStringLiteral("SentinexMMS.desktop"));
}

// Enabling builds the whole entry anew, so changes made in it by hand are not kept.
void SetAutostart(bool enable, const QString &programPath)
{
    const QString path = autostartEntryPath();
    if (!enable) {
        QFile::remove(path);   // a missing entry is no error
        return;
    }
    if (!QDir().mkpath(autostartFolder()))
        return;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=SentinexMMS\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n").arg(execValue(programPath));
    // Not writable or full: the entry stays as it was, and nothing is reported.
    SafeFileWrite(path).write(entry.toUtf8());
}

namespace {

QString textOr(const QString &ident, const QString &fallback, const QString &keyName)
{
    // A missing setting, an empty one and one holding a list all read as empty text here, so each
    // takes the fallback.
    const QString value = ReadSetting(setsSection(), ident, keyName);
    return value.isEmpty() ? fallback : value;
}

// A stored text as a notice may show it: on one line, nothing unprintable.
QString shown(const QString &stored)
{
    // Line breaks become single blanks here; replaced by the loop below, they would show as "?".
    QString text = stored.simplified();
    for (QChar &c : text)
        if (!c.isPrint())
            c = u'?';
    return text;
}

// Text that is no whole number gives the fallback, a number out of range the nearer bound, both
// with a notice. For NetWaitSec (1 to 600, fallback 10) "abc" gives 10, "900" gives 600 and "0"
// gives 1. An unset value gives the fallback without a notice. The fallback itself is not checked,
// so callers must pass one within the range.
SecondsSetting secondsIn(const QString &ident, int lowest, int highest, int fallback, const QString &keyName)
{
    const QString stored = ReadSetting(setsSection(), ident, keyName).trimmed();
    if (stored.isEmpty())
        return {fallback, QString()};
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(stored).hasMatch())
        return {fallback, QStringLiteral("Nastavenie %1 = %2 nie je celé číslo, platí %3 s.")
                              .arg(ident, shown(stored)).arg(fallback)};
    bool ok = false;
    qlonglong value = stored.toLongLong(&ok);
    if (!ok)   // more digits than any machine number: far outside on its side
        value = stored.startsWith(u'-') ? std::numeric_limits<qlonglong>::min() : std::numeric_limits<qlonglong>::max();
    // Clamped as a 64-bit number before it is narrowed to int: 4294967297 becomes the highest
    // value, where narrowing first would leave 1.
    const int seconds = int(std::clamp<qlonglong>(value, lowest, highest));
    if (seconds == value)
        return {seconds, QString()};
    return {seconds, QStringLiteral("Nastavenie %1 = %2 je mimo rozsahu %3 až %4, platí %5 s.")
                         .arg(ident, shown(stored)).arg(lowest).arg(highest).arg(seconds)};
}

} // namespace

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
    // The default follows the wait: 10 s gives 40 s, and the longest wait of 600 s gives 2400 s,
    // still below the bound of 3600.
    return secondsIn(QStringLiteral("NetCheckSec"), 1, 3600, 4 * networkWait(keyName).seconds, keyName);
}

SecondsSetting mailWait(const QString &keyName)
{
    return secondsIn(QStringLiteral("MailWaitSec"), 1, 3600, 30, keyName);
}

// One bad item refuses the whole list, and an empty item is a bad one, so "7," gives no days and a
// notice. A good list comes back without repeats, largest first: "7, 21, 7" gives 21, 7.
DaysListSetting daysList(const QString &text)
{
    // Digits only, so "+7" is refused; at most four of them, so the number cannot overflow. The
    // range is checked separately: "0" and "9999" match here and still fail.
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

// Writes the form that daysList reads back: 21, 14 and 7 give "21, 14, 7". No days give an empty
// text, which daysList refuses.
QString daysListText(const QList<int> &days)
{
    QStringList items;
    for (int day : days)
        items << QString::number(day);
    return items.join(QStringLiteral(", "));
}

DaysListSetting CertificateWarnDays(const QString &keyName)
{
    const QList<int> fallback{21, 14, 7};
    const QString ident = QStringLiteral("CertWarnDays");
    // Read as a list because 21, 14 written without quotes is no plain text to QSettings;
    // ReadSetting would return it empty and the fallback would apply unnoticed.
    const QString stored = readListSetting(setsSection(), ident, keyName).trimmed();
    if (stored.isEmpty())
        return {fallback, QString()};
    const DaysListSetting read = daysList(stored);
    if (!read.notice.isEmpty())
        return {fallback, QStringLiteral("Nastavenie %1 = %2 nie je zoznam celých dní 1 až 3650, platí 21, 14, 7.")
                              .arg(ident, shown(stored))};
    return read;
}

// Each part is judged on its own: a refused port leaves the field at its initial value and adds a
// notice, while the TLS letter and the user are still taken. The notices are joined into one text.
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
    const QString tls = ReadSetting(setsSection(), QStringLiteral("SMTPTls"), keyName).trimmed().toUpper();
    // Compared after upper-casing, so "r" is accepted as "R". An unset value is accepted as empty,
    // without a notice.
    if (tls.isEmpty() || tls == u"O" || tls == u"R" || tls == u"I")
        setting.tls = tls;
    else
        notices << QStringLiteral("Nastavenie SMTPTls = %1 nie je O, R ani I; e-mail ide bez šifrovania.").arg(shown(tls));
    setting.user = ReadSetting(setsSection(), QStringLiteral("SMTPUser"), keyName).trimmed();
    setting.notice = notices.join(u' ');
    return setting;
}

SlowEchoSetting slowEchoLimit(const QString &keyName)
{
    // Unlike secondsIn, a number out of range gives the fallback and not the nearer bound:
    // SlowEchoWalks = 500 gives 3, not 100. Complaints are appended to the notice, so both
    // settings can report in one text.
    const auto whole = [&keyName](const char *ident, int lowest, int highest, int fallback, QString &notice) {
        const QString stored = ReadSetting(setsSection(), QLatin1String(ident), keyName).trimmed();
        if (stored.isEmpty())
            return fallback;
        bool ok = false;
        const int value = stored.toInt(&ok);
        if (ok && value >= lowest && value <= highest)
            return value;
        notice += QStringLiteral("Nastavenie %1 = %2 nie je celé číslo %3 až %4, platí %5. ")
                      .arg(QLatin1String(ident), shown(stored)).arg(lowest).arg(highest).arg(fallback);
        return fallback;
    };
    SlowEchoSetting setting;
    setting.limitMs = whole("SlowEchoMs", 0, 60000, 0, setting.notice);
    setting.walks = whole("SlowEchoWalks", 1, 100, 3, setting.notice);
    // Each complaint ends in a blank to part it from the next; the last one is cut off here.
    setting.notice = setting.notice.trimmed();
    return setting;
}

QString AlertmanagerUrl(const QString &keyName)
{
    return ReadSetting(setsSection(), QStringLiteral("AlertmanagerUrl"), keyName).trimmed();
}

QString MonitorName(const QString &keyName)
{
    return textOr(QStringLiteral("MonitorName"), QSysInfo::machineHostName(), keyName).trimmed();
}

// These three return the seconds alone and drop the notice; to show it, call the function that
// returns the whole setting.
int networkWaitSeconds(const QString &keyName) { return networkWait(keyName).seconds; }
int networkCheckSeconds(const QString &keyName) { return networkCheck(keyName).seconds; }
int mailWaitSeconds(const QString &keyName) { return mailWait(keyName).seconds; }

MailServerSetting MailServer(const QString &keyName)
{
    const QString stored = ReadSetting(setsSection(), QStringLiteral("SMTPMeno"), keyName);
    const QString host = stored.trimmed();
    // Tells a value of blanks from an unset one: both give an empty host, but only the blanks give
    // a notice.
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

int metricsPort(const QString &keyName)
{
    bool ok = false;
    const int port = ReadSetting(setsSection(), QStringLiteral("MetricsPort"), keyName).trimmed().toInt(&ok);
    // 0 stands for no usable port, whether the setting is unset, no number or out of range
    // ("70000"), and no notice tells these apart.
    return ok && port > 0 && port <= 65535 ? port : 0;
}

QString metricsAddress(const QString &keyName)
{
    return textOr(QStringLiteral("MetricsAddress"), QStringLiteral("127.0.0.1"), keyName).trimmed();
}
