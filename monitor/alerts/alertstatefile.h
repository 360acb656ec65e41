#pragma once

#include "monitor/alerts/alertpolicy.h"

#include <QDateTime>
#include <QHash>
#include <QString>

// The alert state of every server and check, kept across restarts in a small JSON file.
// Written whole through a temporary file and a rename, so a crash or a full disk leaves the
// last good file in place; a symbolic link in its place is replaced, never written through.
class AlertStateFile
{
public:
    using States = QHash<QString, AlertPolicy::ServerStates>;

    enum class Loaded {
        Fine,
        Missing,
        Unreadable
    };

    // Far beyond what a table of servers makes (about 1,100 bytes for a server with all five
    // checks, so some 3,700 of them): a larger file is not read at all.
    static constexpr qint64 MaxSize = 4 * 1024 * 1024;

    explicit AlertStateFile(QString path) : m_path(std::move(path)) {}
    const QString &path() const { return m_path; }

    // Unreadable: a half-written or foreign file, a link, a file beyond MaxSize; states is
    // then empty (every check up).
    // mutedUntil, when given: the end of a mute kept with the states (invalid: none).
    Loaded load(States *states, QDateTime *mutedUntil = nullptr) const;
    // False when the old file stays as it was; error then says why.
    bool save(const States &states, QString *error = nullptr, const QDateTime &mutedUntil = {}) const;

    // A mute is written only while there is one: without it the file is as it always was.
    static QByteArray encode(const States &states, const QDateTime &mutedUntil = {});
    static bool decode(const QByteArray &bytes, States *states, QDateTime *mutedUntil = nullptr);

private:
    QString m_path;
};
