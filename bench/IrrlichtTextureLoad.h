// IrrlichtTextureLoad: one image file made into a texture by Irrlicht 1.8's OpenGL driver on a window of its
// own, behind a plain interface (Irrlicht's headers do not compile as C++20).
#pragma once

#include <string>

namespace qxbench {

class IrrlichtTextureLoad {
public:
    // An OpenGL device on a small window; started() is false when it failed.
    IrrlichtTextureLoad();
    ~IrrlichtTextureLoad();
    IrrlichtTextureLoad(const IrrlichtTextureLoad&) = delete;
    IrrlichtTextureLoad& operator=(const IrrlichtTextureLoad&) = delete;

    bool started() const { return device_ != nullptr; }
    // The driver's texture of the file, with its mip maps as the driver makes them by default, and the GL
    // pipeline finished; the width of its top level, 0 when it did not load.
    unsigned load(const std::string& path);

private:
    void* device_ = nullptr; // irr::IrrlichtDevice
};

} // namespace qxbench
