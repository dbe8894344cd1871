// IrrlichtPeer: Irrlicht 1.8's mesh loader on a null device, for the load benches. Its headers need C++17,
// so only this pair includes them.
#pragma once

#include <cstdint>
#include <string>

namespace qxbench {

class IrrlichtPeer {
public:
    IrrlichtPeer();
    ~IrrlichtPeer();
    IrrlichtPeer(const IrrlichtPeer&) = delete;
    IrrlichtPeer& operator=(const IrrlichtPeer&) = delete;

    bool ready() const { return device_ != nullptr; }
    // Loads the file (never from the cache) and returns its triangles, 0 when it did not load.
    int64_t loadFaces(const std::string& file);

private:
    void* device_ = nullptr;
};

} // namespace qxbench
