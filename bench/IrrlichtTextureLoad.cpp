// IrrlichtTextureLoad: Irrlicht 1.8's OpenGL driver reading an image file into a texture.
#include "IrrlichtTextureLoad.h"

#include <GL/gl.h>
#include <irrlicht.h>

namespace qxbench {

IrrlichtTextureLoad::IrrlichtTextureLoad()
{
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    // The 64 x 48 window only gives the driver a GL context to upload into.
    p.WindowSize = irr::core::dimension2d<irr::u32>(64, 48);
    p.Bits = 24;
    p.Vsync = false;
    p.LoggingLevel = irr::ELL_NONE;
    device_ = irr::createDeviceEx(p);
}

IrrlichtTextureLoad::~IrrlichtTextureLoad()
{
    if (device_ == nullptr) return;
    auto* device = static_cast<irr::IrrlichtDevice*>(device_);
    // The device closes in the same order as IrrlichtLevelView's: close, run once, drop.
    device->closeDevice();
    device->run();
    device->drop();
}

unsigned IrrlichtTextureLoad::load(const std::string& path)
{
    auto* driver = static_cast<irr::IrrlichtDevice*>(device_)->getVideoDriver();
    irr::video::ITexture* texture = driver->getTexture(path.c_str());
    // glFinish waits until GL has done the upload, so a load's time includes the driver's work.
    glFinish();
    return texture != nullptr ? texture->getSize().Width : 0;
}

} // namespace qxbench
