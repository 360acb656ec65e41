/*
 * Holds a copy of the saved settings for the getters and tells when the files behind it have
 * changed. load() fills the copy and then notes a stamp of both files; changedOnDisk() builds the
 * stamp anew and compares, without reading the settings.
 */
#include "monitor/settings/storedsettings.h"

#include "common/recipientsfile.h"
#include "common/settingsstore.h"

#include <QFileInfo>

namespace {

QString setting(const char *ident)
{
    return ReadSetting(setsSection(), QString::fromLatin1(ident));
}

QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("-");
    // Size stands beside the time so that two edits within one time step still differ when the
    // length does. A missing file is "-", so creating or deleting it changes the stamp as well.
    return QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/') + QString::number(info.size());
}

}   // namespace

StoredSettings::StoredSettings(const QString &recipientsPath) : m_recipientsPath(recipientsPath)
{}

QString StoredSettings::intervalFromStore(const QString &stored)
{
    bool whole = false;
    const int minutes = stored.toInt(&whole);
    if (stored.isEmpty() || !whole)
        return QString::number(DefaultInterval);
    // "0" becomes 1 and "1000" becomes 720, while "abc" has already left with 60.
    return QString::number(qBound(MinInterval, minutes, MaxInterval));
}

bool StoredSettings::displayPresent()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool StoredSettings::warningWindows() const
{
    return m_warningWindows && displayPresent();
}

void StoredSettings::load()
{
    SettingsStore().ensureExists();
    m_warningWindows = setting("alert") == u"1";
    m_externalProgram = setting("ExtProgram");
    m_reportRoot = setting("Dir");
    m_interval = intervalFromStore(setting("Interval"));
    if (QFileInfo::exists(m_recipientsPath))
        m_recipients = RecipientsFile::load(m_recipientsPath);
    else {
        m_recipients.clear();
        RecipientsFile::save(m_recipientsPath, {});
    }
    // Taken last, so files created above do not count as a change. If loading the recipients
    // throws, the old stamp stays and a changed file is still reported as changed.
    m_loadedStamp = stamp();
}

QString StoredSettings::stamp() const
{
    return fileStamp(SettingsStore().filePath()) + QLatin1Char('|') + fileStamp(m_recipientsPath);
}

bool StoredSettings::changedOnDisk() const
{
    return stamp() != m_loadedStamp;
}
