#pragma once

#include <QString>

// The desktop's own notifications, as one more alert channel: a notice per server and check,
// each new one taking the place of the one before.
class DesktopNotices
{
public:
    virtual ~DesktopNotices() = default;

    // Why no notice can be shown now (no session bus, no notification service); empty when one can.
    virtual QString problem() = 0;
    // A failure is critical (the desktop shows it in do-not-disturb and keeps it until it is
    // dismissed); acknowledge: it offers the action "Potvrdiť".
    virtual void show(const QString &server, const QString &check, const QString &summary, const QString &body,
                      bool critical, bool acknowledge) = 0;
    // Takes the server's notices off the desktop.
    virtual void close(const QString &server) = 0;
};
