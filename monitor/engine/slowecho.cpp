/*
 * Counts each server's slow echoes in a row and gives one Alert per slow spell, then one Back when
 * an echo is within the limit again.
 */
#include "slowecho.h"

void SlowEcho::setSettings(const Settings &settings)
{
    m_settings = settings;
    if (!on())
        m_servers.clear();
}

SlowEcho::Verdict SlowEcho::echoed(const QString &server, int roundTripMs)
{
    if (!on())
        return Verdict::Within;
    State &state = m_servers[server];
    if (roundTripMs <= m_settings.limitMs) {
        state.inRow = 0;
        return std::exchange(state.told, false) ? Verdict::Back : Verdict::Within;
    }
    // With walks at 3, slow echoes give Over, Over, Alert, Over.
    ++state.inRow;
    if (state.told || state.inRow < m_settings.walks)
        return Verdict::Over;
    state.told = true;
    return Verdict::Alert;
}
