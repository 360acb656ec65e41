/*
 * Counts slow echoes in a row per server and turns each echo into a verdict. With a limit of 100
 * and 3 walks, 120, 130, 140, 150, 90 give Over, Over, Alert, Over, Back.
 */
#include "monitor/alerts/slowecho.h"

void SlowEcho::setSettings(const Settings &settings)
{
    m_settings = settings;
}

SlowEcho::Verdict SlowEcho::echoed(const QString &server, int roundTripMs, int ownMs)
{
    const int limit = limitOf(ownMs);
    if (limit <= 0) {
        m_servers.remove(server);   // off for this server: an episode ends without a word
        return Verdict::Within;
    }
    State &state = m_servers[server];
    if (roundTripMs <= limit) {
        state.inRow = 0;
        return std::exchange(state.told, false) ? Verdict::Back : Verdict::Within;
    }
    ++state.inRow;
    if (state.told || state.inRow < m_settings.walks)
        return Verdict::Over;
    state.told = true;
    return Verdict::Alert;
}
