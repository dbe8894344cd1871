// IrrlichtLevelView: a Quake 3 level drawn by Irrlicht 1.8's OpenGL driver on a window of its own, behind a
// plain interface (Irrlicht's headers do not compile as C++20).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qxbench {

class IrrlichtLevelView {
public:
    // An OpenGL device on a window of width x height (24-bit depth buffer, no vertical sync) with the level's
    // geometry in an octree node, its textures looked up in `folder`. started() is false when either failed.
    IrrlichtLevelView(int32_t width, int32_t height, const std::string& level, const std::string& folder);
    ~IrrlichtLevelView();
    IrrlichtLevelView(const IrrlichtLevelView&) = delete;
    IrrlichtLevelView& operator=(const IrrlichtLevelView&) = delete;

    bool started() const { return device_ != nullptr && level_ != nullptr; }
    // The camera: vertical field of view in radians, near and far planes; the points in the level file's
    // coordinates (z up), which Irrlicht's loader turns into its own (x, z, y).
    void setLens(float fieldOfView, float nearPlane, float farPlane);
    void look(const std::array<float, 3>& eye, const std::array<float, 3>& target);
    // One frame: cleared to black, drawn, swapped to the window. Answers the triangles drawn. With a
    // picture, the back buffer is read into it before the swap (packed 0xRRGGBB pixels, rows from the top).
    uint32_t frame(std::vector<uint32_t>* picture = nullptr);

private:
    void* device_ = nullptr; // irr::IrrlichtDevice
    void* camera_ = nullptr; // irr::scene::ICameraSceneNode
    void* level_ = nullptr;  // irr::scene::IMeshSceneNode
    int32_t width_ = 0, height_ = 0;
};

} // namespace qxbench
