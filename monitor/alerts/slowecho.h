#pragma once

#include <QHash>
#include <QString>

// Echo round trips above a limit: a server whose echo is slower than the limit at so many
// walks in a row is told once for that episode, and once more when an echo is within the limit
// again. Kept per server entry while the monitor runs.
class SlowEcho
{
public:
    struct Settings
    {
        int limitMs = 0;   // "SlowEchoMs": 0, off
        int walks = 3;   // "SlowEchoWalks": in a row before it is told
    };
    void setSettings(const Settings &settings);
    // The limit in force: the server's own (ownMs > 0) or the one of all servers (0: off).
    int limitOf(int ownMs) const { return ownMs > 0 ? ownMs : m_settings.limitMs; }

    enum class Verdict {
        Within,
        Over,
        Alert,
        Back
    };
    // One answered echo of the server's walk; ownMs: the server's own limit, 0 for none.
    Verdict echoed(const QString &server, int roundTripMs, int ownMs = 0);

private:
    struct State
    {
        int inRow = 0;
        bool told = false;
    };
    Settings m_settings;
    QHash<QString, State> m_servers;
};
