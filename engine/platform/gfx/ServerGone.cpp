// The hang-up of a display connection's socket.
#include "engine/platform/gfx/ServerGone.h"

#include "engine/platform/gfx/OwnXErrors.h"

#include <X11/Xlib.h>
#include <poll.h>

namespace qx::gfx {

bool serverGone(void* display)
{
    auto* d = static_cast<Display*>(display);
    if (d == nullptr) return false;
    if (OwnXErrors::lost(d)) return true;
    // A closed peer reads as a hang-up on a local socket and as the end of its input on a TCP one; the
    // server never closes only half of a connection it keeps.
    pollfd p{ConnectionNumber(d), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace qx::gfx
