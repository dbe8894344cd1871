// Irrlicht 1.8's Half-Life model loader on its null driver, the peer of the actor bench. Its headers
// predate C++20, so they stay inside IrrlichtPeer.cpp, which is compiled as C++17.
#pragma once

namespace irrpeer {

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return device_ != nullptr; }
    // Loads the file through the scene manager, builds the mesh of frame 1 and empties the mesh cache;
    // the mesh buffers of the posed mesh, or -1 when the file did not load.
    int loadAndPose(const char* path);

private:
    void* device_ = nullptr;
};

} // namespace irrpeer
