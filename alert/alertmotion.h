#pragma once

#include <functional>

// Where the alert bar stands and where it goes: one pixel up or down per step, turning at the
// upper edge of the screen (top 0) and where its lower edge meets the screen's lower edge.
class AlertMotion
{
public:
    static constexpr int WindowHeight = 61;
    static constexpr int StartMargin = 10;

    // Returns a number from 0 to bound - 1.
    using Random = std::function<int(int bound)>;

    AlertMotion(int screenHeight, int top);

    // A top from 10 to screenHeight - 11.
    static int startTop(int screenHeight, const Random &random);

    int top() const { return m_top; }
    bool movingDown() const { return m_down; }
    int lowerTurn() const { return m_screenHeight - WindowHeight; }

    void step();

private:
    int m_screenHeight;
    int m_top;
    bool m_down = true;
};
