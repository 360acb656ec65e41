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
        QHash<QString, QString> lists;   // "section/ident" -> a list's items, joined by commas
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
        QHash<QString, QString> m_lists;   // "section/ident" -> a list's items, joined by commas
        OneReading *m_outer;
    };

private:
    QVariant readFile(const QString &section, const QString &ident) const;
    const OneReading *reading() const;

    QString m_keyName;
};

// The key name the viewer uses to reach the monitor's store.
inline QString viewerStoreKey()
{
    return QStringLiteral("SENTINEX");
}
// The one section all values live in.
inline QString setsSection()
{
    return QStringLiteral("Sets");
}

// keyName empty: the store of this program.
QString ReadSetting(const QString &section, const QString &ident, const QString &keyName = QString());
// The same for a setting whose value is a list, also when it was written without quotes.
QString readListSetting(const QString &section, const QString &ident, const QString &keyName = QString());
void WriteSetting(const QString &value, const QString &section, const QString &ident,
                  const QString &keyName = QString());   // throws StoreError
