// IrrlichtPeer: Irrlicht 1.8's mesh loading behind a plain interface (its headers do not compile as C++20).
#pragma once

#include <cstdint>
#include <string>

namespace qxbench {

// An Irrlicht device on the null driver: no display, no drawing.
class IrrlichtPeer {
public:
    IrrlichtPeer();
    ~IrrlichtPeer();
    IrrlichtPeer(const IrrlichtPeer&) = delete;
    IrrlichtPeer& operator=(const IrrlichtPeer&) = delete;

    bool started() const { return device_ != nullptr; }
    // Reads the file through Irrlicht's loaders, then drops the mesh from its cache so the next call reads the
    // file again. Returns the mesh buffers loaded, 0 when the load failed.
    uint32_t load(const std::string& path);
    // The same for a Quake 3 level: 1 plus the buffers its geometry mesh kept, 0 when the load failed.
    uint32_t loadLevel(const std::string& path);
    // The points a Quake 3 curve takes along each of its Bezier patches' sides, less one (Irrlicht's
    // default is 8), for the loads after it; false when the level loader's settings were not found.
    bool setLevelTessellation(int32_t segments);
    // The same for an animated model, posed at frame 1: the posed mesh's buffers, -1 when the load failed.
    int loadAndPose(const std::string& path);
    // The triangles of the file's first frame (never from the cache, its textures dropped after), 0 when
    // it did not load.
    int64_t loadFaces(const std::string& path);

private:
    void* device_ = nullptr;
};

} // namespace qxbench
