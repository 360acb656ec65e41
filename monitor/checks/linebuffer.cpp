/*
 * Cuts a byte stream into lines, reading from the device only when no whole line is held.
 */
#include "monitor/checks/linebuffer.h"

#include <QIODevice>

#include <utility>

LineBuffer::Taken LineBuffer::take(QIODevice &from, QByteArray &line)
{
    for (;;) {
        if (takeHeld(line))
            return Taken::Line;
        if (m_pending.size() > MaxLineBytes)
            return Taken::TooLong;
        // At most MaxLineBytes are held here, so the read below asks for at least two bytes.
        if (from.bytesAvailable() <= 0)
            return Taken::Waiting;
        // Only so much that a line one byte over the limit shows.
        m_pending += from.read(MaxLineBytes + 2 - m_pending.size());
    }
}

bool LineBuffer::takeHeld(QByteArray &line)
{
    const qsizetype end = m_pending.indexOf('\n');
    if (end < 0)
        return false;
    line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    // Only one CR goes; any before it stays part of the line.
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

QByteArray LineBuffer::takeRest()
{
    return std::exchange(m_pending, {});
}
