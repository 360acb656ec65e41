#pragma once

#include <QtGlobal>

// Who is at the other end of a connected local socket, as the kernel tells it: nothing is
// sent to, or believed from, a process of another user.
namespace LocalPeer {

// True when the process at the other end of the connected local socket runs as this user.
bool isThisUser(qintptr descriptor);

}   // namespace LocalPeer
