#pragma once

#include <QString>

#include <functional>

// The desktop's own notifications, as one more alert channel: a notice per server and check,
// each new one taking the place of the one before.
class DesktopNotices
{
public:
    virtual ~DesktopNotices() = default;

    // Why a notice that went out was not shown; told later, from the event loop.
    using Refused = std::function<void(const QString &why)>;

    // Gets ready to show notices (connects to what shows them) without waiting for anything.
    virtual void prepare() {}
    // Why no notice can be shown now (no session bus, no notification service); empty when one
    // can, as far as is known. Answers at once.
    virtual QString problem() = 0;
    // A failure is critical (the desktop shows it in do-not-disturb and keeps it until it is
    // dismissed); acknowledge: it offers the action "Potvrdiť". Returns at once; refused is
    // called when the notice did not make it (the service answered with an error, or nothing
    // answered within the bound).
    virtual void show(const QString &server, const QString &check, const QString &summary, const QString &body,
                      bool critical, bool acknowledge, Refused refused) = 0;
    // Takes the server's notices off the desktop.
    virtual void close(const QString &server) = 0;
};
