#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

// Types a key every 700 ms into a line edit of its own; remembers the longest way to it.
class KeyProbe
{
public:
    KeyProbe()
    {
        m_edit.setGeometry(0, 0, 200, 30);
        m_edit.show();
        QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "20", "15"});
        m_edit.activateWindow();
        m_edit.setFocus();
        QObject::connect(&m_edit, &QLineEdit::textChanged, [this] {
            if (m_typed.isValid())
                m_longestMs = std::max(m_longestMs, m_typed.elapsed());
            m_typed.invalidate();
            ++m_received;
        });
        m_timer.setInterval(700);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_typed.isValid())
                return;   // the last key is still on its way
            m_typed.start();
            ++m_sent;
            QProcess::startDetached(QStringLiteral("xdotool"), {"type", "k"});
        });
        m_timer.start();
    }
    // After the walk: the keys still on their way are waited for, a second at the most.
    void finish()
    {
        m_timer.stop();
        QElapsedTimer grace;
        grace.start();
        while (m_typed.isValid() && grace.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (m_typed.isValid())
            m_longestMs = std::max(m_longestMs, m_typed.elapsed());
    }
    void print() const
    {
        std::printf("keys: %d typed, %d handled, longest wait for the window %lld ms\n", m_sent, m_received,
                    m_longestMs);
    }

private:
    QLineEdit m_edit;
    QTimer m_timer;
    QElapsedTimer m_typed;
    qint64 m_longestMs = 0;
    int m_sent = 0;
    int m_received = 0;
};

// A widget application where keys can be typed (a display and xdotool), else a core one.
inline std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv, bool *keysPossible)
{
    *keysPossible = qEnvironmentVariableIsSet("DISPLAY")
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    if (*keysPossible)
        return std::make_unique<QApplication>(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}
