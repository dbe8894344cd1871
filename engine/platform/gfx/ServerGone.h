// Whether the server of a display connection has gone, told by the connection's socket alone.
#pragma once

namespace qx::gfx {

// True when the X server of `display` (a Display*) has closed the connection: it ended, or it disconnected
// this client; or an engine call found the connection lost. One poll of the socket, no request sent, so the
// answer costs no round trip and cannot itself put the connection in error. False for nullptr (offscreen).
// Mesa's software present splits a frame by the connection's largest request, which an errored connection
// reports as 0: it then sends some 2^32 empty requests before it returns. Nothing may present on a
// connection this answers true for.
bool serverGone(void* display);

} // namespace qx::gfx
