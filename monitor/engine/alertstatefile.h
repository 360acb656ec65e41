#pragma once

#include "alertpolicy.h"

#include <QHash>
#include <QString>

// The alert state of every server and check, kept across restarts in a small JSON file.
// Written whole through a temporary file and a rename, so a crash or a full disk leaves the
// last good file in place.
class AlertStateFile
{
public:
    using States = QHash<QString, AlertPolicy::ServerStates>;

    enum class Loaded { Fine, Missing, Unreadable };

    explicit AlertStateFile(QString path) : m_path(std::move(path)) {}
    const QString &path() const { return m_path; }

    // Unreadable: a half-written or foreign file; states is then empty (every check up).
    Loaded load(States *states) const;
    // False when the old file stays as it was; error then says why.
    bool save(const States &states, QString *error = nullptr) const;

    static QByteArray encode(const States &states);
    static bool decode(const QByteArray &bytes, States *states);

private:
    QString m_path;
};
