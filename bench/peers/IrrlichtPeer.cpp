// Irrlicht's loader on a null device, silent.
#include "bench/peers/IrrlichtPeer.h"

#include <irrlicht.h>

namespace qxbench {

namespace {

// Turns the opaque `device_` back into Irrlicht's device type; the header keeps it as `void*` so
// that only this file needs Irrlicht's headers.
irr::IrrlichtDevice* irrlicht(void* device)
{
    return static_cast<irr::IrrlichtDevice*>(device);
}

} // namespace

IrrlichtPeer::IrrlichtPeer()
{
    // When the null device cannot be made, `device_` stays null, `ready()` is false and every
    // `loadFaces` returns 0.
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    if (device != nullptr) device->getLogger()->setLogLevel(irr::ELL_NONE);
    device_ = device;
}

IrrlichtPeer::~IrrlichtPeer()
{
    if (device_ != nullptr) irrlicht(device_)->drop();
}

int64_t IrrlichtPeer::loadFaces(const std::string& file)
{
    if (device_ == nullptr) return 0;
    irr::scene::ISceneManager* scene = irrlicht(device_)->getSceneManager();
    // Loads through the scene manager's mesh cache; the removal further down keeps a repeated call
    // from finding it there.
    irr::scene::IAnimatedMesh* mesh = scene->getMesh(file.c_str());
    if (mesh == nullptr) return 0;
    int64_t faces = 0;
    irr::scene::IMesh* frame = mesh->getMesh(0);
    // Triangles of the first frame, summed over its buffers: buffers of 300 and 6 indices give 100
    // + 2 = 102.
    for (irr::u32 b = 0; frame != nullptr && b < frame->getMeshBufferCount(); ++b)
        faces += frame->getMeshBuffer(b)->getIndexCount() / 3;
    scene->getMeshCache()->removeMesh(mesh);
    // Textures the load brought in are dropped too, so each load reads them again.
    irrlicht(device_)->getVideoDriver()->removeAllTextures();
    return faces;
}

} // namespace qxbench
