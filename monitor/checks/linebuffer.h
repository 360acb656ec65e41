#pragma once

#include <QByteArray>

class QIODevice;

// The lines coming in over a connection, taken one at a time: it never holds more than one line
// of MaxLineBytes and its line end, however much the peer sends without ending a line.
class LineBuffer
{
public:
    static constexpr qsizetype MaxLineBytes = 4096;

    enum class Taken {
        Line,
        Waiting,
        TooLong
    };
    // The next whole line (without its CR LF or LF) from what is held and what the device has;
    // Waiting when no line is whole yet; TooLong when a line runs beyond MaxLineBytes.
    Taken take(QIODevice &from, QByteArray &line);
    bool isEmpty() const { return m_pending.isEmpty(); }
    qsizetype size() const { return m_pending.size(); }
    // What is held beyond the lines taken, handed over.
    QByteArray takeRest();
    void clear() { m_pending.clear(); }

private:
    bool takeHeld(QByteArray &line);

    QByteArray m_pending;   // received, not yet taken; never holds a whole line when read into
};
