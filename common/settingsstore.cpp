/*
 * Reads and writes settings through a QSettings object made for each call, unless a OneReading of
 * the same file is alive. Those readings form a stack linked through m_outer, with currentReading
 * at its top; reads search it from the top by path before turning to the file, and a successful
 * write updates each matching reading on it. The stack and the counter are plain globals without a
 * lock, so they belong to one thread. Problems while reading give empty values, while those in a
 * write are thrown as StoreError.
 */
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
    // Callers pass only a status other than NoError, so what is no format error is told as refused
    // access.
    return status == QSettings::FormatError ? QStringLiteral("súbor nemá platný formát")
                                            : QStringLiteral("prístup odmietnutý");
}

}   // namespace

SettingsStore::SettingsStore(const QString &keyName) : m_keyName(keyName.isEmpty() ? ownKeyName() : keyName)
{}

QString SettingsStore::ownKeyName()
{
    // Only the last extension goes: a program file "sentinex-2.1" gives "sentinex-2".
    return QFileInfo(AppFolder::executable()).completeBaseName();
}

QString SettingsStore::filePath() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(m_keyName.toLower() + QStringLiteral(".ini"));
}

namespace {

// Top of the stack of living readings, null when there is none.
SettingsStore::OneReading *currentReading = nullptr;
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

}   // namespace

SettingsStore::OneReading::OneReading(const QString &keyName)
    : m_path(SettingsStore(keyName).filePath())
    , m_outer(currentReading)
{
    // Copying from the nearest reading of this file keeps both in step with earlier writes and
    // costs no new reading of the file.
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
    // A file that cannot be read leaves both maps empty, and reads are then answered as empty
    // while this object lives, without trying the file again.
    if (settings.status() == QSettings::NoError) {
        for (const QString &key : settings.allKeys()) {
            const QVariant value = settings.value(key);
            // An unquoted 5, 3 is stored as empty text here and as "5,3" in m_lists, so read()
            // gives nothing for it and readList() gives "5,3".
            m_values.insert(key, plainText(value));
            if (const QString list = listText(value); !list.isEmpty())
                m_lists.insert(key, list);
        }
    }
    currentReading = this;
}

SettingsStore::OneReading::OneReading(const Kept &kept)
    : m_path(kept.path)
    , m_values(kept.values)
    , m_lists(kept.lists)
    , m_outer(currentReading)
{
    // The kept values go on top of the stack, so they win over any outer reading of the same file.
    currentReading = this;
}

SettingsStore::OneReading::~OneReading()
{
    // Readings must end in the reverse order of their making, as objects in nested scopes do. One
    // ended earlier would leave an inner reading's m_outer pointing at a dead object.
    currentReading = m_outer;
}

const SettingsStore::OneReading *SettingsStore::reading() const
{
    for (const OneReading *reading = currentReading; reading; reading = reading->m_outer) {
        // Compared by path, not key name, so "SENTINEX" and "sentinex" share a reading.
        if (reading->m_path == filePath())
            return reading;
    }
    return nullptr;
}

QString SettingsStore::read(const QString &section, const QString &ident) const
{
    if (section.isEmpty() || ident.isEmpty())
        return QString();
    // A value missing from the reading is answered as empty; the file is not asked.
    if (const OneReading *one = reading())
        return one->m_values.value(section + QLatin1Char('/') + ident);
    return plainText(readFile(section, ident));
}

QString SettingsStore::readList(const QString &section, const QString &ident) const
{
    if (section.isEmpty() || ident.isEmpty())
        return QString();
    const QString key = section + QLatin1Char('/') + ident;
    if (const OneReading *one = reading())
        return one->m_lists.value(key, one->m_values.value(key));
    const QVariant value = readFile(section, ident);
    const QString text = plainText(value);
    // Quoted text comes back as typed, "5, 3" with its blank; only an unquoted list is joined
    // anew.
    return text.isEmpty() ? listText(value) : text;
}

quint64 SettingsStore::fileReadings()
{
    return readings;
}

QVariant SettingsStore::readFile(const QString &section, const QString &ident) const
{
    // Counted before the file is opened, so a failed attempt counts too.
    ++readings;
    QSettings settings(filePath(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return {};
    settings.beginGroup(section);
    return settings.value(ident);
}

void SettingsStore::write(const QString &value, const QString &section, const QString &ident) const
{
    // An empty value is not stored, so this cannot clear a setting: the old value stays.
    if (!complete(value, section, ident))
        return;
    const QString path = filePath();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw StoreError(storeFailure(path, QStringLiteral("na mieste súboru je priečinok")));
    // The folder must exist before the check below, which asks whether it is writable.
    if (!QDir().mkpath(info.absolutePath()))
        throw StoreError(storeFailure(path, QStringLiteral("priečinok sa nedá vytvoriť")));
    // QSettings keeps a value it failed to write in a process-wide cache and hands it to the
    // next reader of the same file; so refuse what it would fail at before it starts.
    if (!QFileInfo(info.absolutePath()).isWritable() || (info.exists() && !info.isWritable()))
        throw StoreError(storeFailure(path, QStringLiteral("prístup odmietnutý")));

    QSettings settings(path, QSettings::IniFormat);
    // The file has been parsed by now; a malformed one is refused here and keeps its content.
    if (settings.status() != QSettings::NoError)
        throw StoreError(storeFailure(path, statusText(settings.status())));
    settings.beginGroup(section);
    settings.setValue(ident, value);
    settings.endGroup();
    // Writes now, so that the status below tells the outcome; left to the destructor, a failure
    // would go unreported.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw StoreError(storeFailure(path, statusText(settings.status())));
    // A reading that is still being answered from sees what was just written.
    for (OneReading *reading = currentReading; reading; reading = reading->m_outer) {
        // All matching readings are updated, not just the nearest, since an outer one answers
        // again once the inner ends.
        if (reading->m_path == path) {
            reading->m_values.insert(section + QLatin1Char('/') + ident, value);
            // readList() prefers m_lists, so a list left there would hide the new text.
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
    // NewOnly makes the open fail if another process has made the file since the check, so its
    // content is not cut to nothing.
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
