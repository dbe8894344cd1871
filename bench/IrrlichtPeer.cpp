// Irrlicht 1.8's Half-Life model loader on its null driver, the peer of the actor bench.
#include "IrrlichtPeer.h"

#include <irrlicht/irrlicht.h>

namespace irrpeer {

namespace {

irr::IrrlichtDevice* irrDevice(void* device)
{
    return static_cast<irr::IrrlichtDevice*>(device);
}

} // namespace

Session::Session()
{
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    if (device) device->getLogger()->setLogLevel(irr::ELL_NONE);
    device_ = device;
}

Session::~Session()
{
    if (device_) irrDevice(device_)->drop();
}

int Session::loadAndPose(const char* path)
{
    irr::scene::ISceneManager* scene = irrDevice(device_)->getSceneManager();
    irr::scene::IAnimatedMesh* mesh = scene->getMesh(path);
    if (!mesh) return -1;
    irr::scene::IMesh* posed = mesh->getMesh(1);
    const int buffers = posed ? static_cast<int>(posed->getMeshBufferCount()) : 0;
    scene->getMeshCache()->removeMesh(mesh);
    return buffers;
}

} // namespace irrpeer
