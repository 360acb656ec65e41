/*
 * Asks the kernel for the peer's credentials and compares effective user ids; a query that fails
 * counts as another user.
 */
#include "common/localpeer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace LocalPeer {

bool isThisUser(qintptr descriptor)
{
    struct ucred peer
    {};
    socklen_t size = sizeof peer;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::geteuid();
}

}   // namespace LocalPeer
