#include "alert/alertmotion.h"

#include <algorithm>

AlertMotion::AlertMotion(int screenHeight, int top) : m_screenHeight(screenHeight), m_top(top)
{}

int AlertMotion::startTop(int screenHeight, const Random &random)
{
    // A screen lower than the margins still gets a valid draw.
    const int bound = std::max(1, screenHeight - 2 * StartMargin);
    return random(bound) + StartMargin;
}

void AlertMotion::step()
{
    if (m_top <= 0)
        m_down = true;
    // Tested second: at a screen no higher than the bar both hold, and up wins.
    if (m_top >= lowerTurn())
        m_down = false;
    m_top += m_down ? 1 : -1;
}
