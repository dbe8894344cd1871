// OwnXErrors: the X errors of the engine's own display connections, caught around its calls on them.
#pragma once

#include "engine/platform/gfx/PipeSignalHold.h"

struct _XDisplay;

namespace qx::gfx {

// While one of these lives, the X errors of its connection (a window gone, a segment a remote server refuses)
// are counted and go no further; those of any other connection go on to the handler the process had, so a
// client's handler keeps getting its own errors and none of the engine's, and an error never ends the process.
// The same holds for the loss of the connection (its client killed, the server gone): the connection is
// marked lost, Xlib makes every later call on it do nothing, and the process goes on; a client's connections
// keep the I/O error handling the client gave them.
// Xlib reports an error only inside a call on the connection it came on, those of requests the driver sent on
// it included, so every engine call on its own connections runs under one of these, closing them too. They
// nest, for one connection or several.
class OwnXErrors {
public:
    explicit OwnXErrors(_XDisplay* display);
    ~OwnXErrors();
    OwnXErrors(const OwnXErrors&) = delete;
    OwnXErrors& operator=(const OwnXErrors&) = delete;

    // Errors of the connection seen so far in this scope.
    int count() const { return count_; }

    // Opens a connection of the engine's own to the display DISPLAY names; nullptr where none opens. A server
    // that drops the connection while it is set up (Xvfb drops the ones that come as it resets after its last
    // client left) fails the open: libxcb's first write to it would raise SIGPIPE and end the process.
    static _XDisplay* open();
    // True once an engine call found the connection lost.
    static bool lost(_XDisplay* display);
    // Closes one of the engine's connections; a lost one only frees its memory. Past the exit gate it does
    // nothing: the connection goes with the process.
    static void close(_XDisplay* display);

private:
    friend struct OwnXErrorsHandler;

    _XDisplay* display_;
    OwnXErrors* outer_;
    int count_ = 0;
    PipeSignalHold pipeHold_; // a write to an ended server fails instead of ending the process
};

} // namespace qx::gfx
