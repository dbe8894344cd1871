// IrrlichtPeer: Irrlicht 1.8's mesh loading behind a plain interface (its headers do not compile as C++20).
#include "IrrlichtPeer.h"

#include <irrlicht.h>

#include <cstddef>
#include <cstring>

namespace qxbench {

IrrlichtPeer::IrrlichtPeer()
{
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_NULL;
    p.LoggingLevel = irr::ELL_NONE; // also keeps the start-up banner out of the report
    device_ = irr::createDeviceEx(p);
}

IrrlichtPeer::~IrrlichtPeer()
{
    if (device_ != nullptr) static_cast<irr::IrrlichtDevice*>(device_)->drop();
}

uint32_t IrrlichtPeer::load(const std::string& path)
{
    if (device_ == nullptr) return 0;
    irr::scene::ISceneManager* scene = static_cast<irr::IrrlichtDevice*>(device_)->getSceneManager();
    irr::scene::IAnimatedMesh* mesh = scene->getMesh(path.c_str());
    if (mesh == nullptr) return 0;
    const uint32_t buffers = mesh->getMeshBufferCount();
    scene->getMeshCache()->removeMesh(mesh);
    return buffers;
}

uint32_t IrrlichtPeer::loadLevel(const std::string& path)
{
    if (device_ == nullptr) return 0;
    irr::scene::ISceneManager* scene = static_cast<irr::IrrlichtDevice*>(device_)->getSceneManager();
    irr::scene::IAnimatedMesh* mesh = scene->getMesh(path.c_str());
    if (mesh == nullptr) return 0;
    // Irrlicht drops the geometry buffers whose textures it cannot find (the maps' textures are in another
    // archive), so the level counts as one loaded mesh plus the buffers it kept.
    irr::scene::IMesh* geometry = mesh->getMesh(0);
    const uint32_t buffers = 1 + (geometry != nullptr ? geometry->getMeshBufferCount() : 0);
    scene->getMeshCache()->removeMesh(mesh);
    return buffers;
}

bool IrrlichtPeer::setLevelTessellation(int32_t segments)
{
    if (device_ == nullptr) return false;
    irr::scene::ISceneManager* scene = static_cast<irr::IrrlichtDevice*>(device_)->getSceneManager();
    // Irrlicht 1.8 has no setter for it: its level loader holds a Q3LevelLoadParameter (a public record),
    // found inside the loader by the values it starts with.
    const irr::scene::quake3::Q3LevelLoadParameter defaults;
    const size_t compared = offsetof(irr::scene::quake3::Q3LevelLoadParameter, scriptDir) + 8;
    for (irr::u32 i = 0; i < scene->getMeshLoaderCount(); ++i) {
        irr::scene::IMeshLoader* loader = scene->getMeshLoader(i);
        if (!loader->isALoadableFileExtension("level.bsp")) continue;
        auto* bytes = reinterpret_cast<unsigned char*>(loader);
        for (size_t at = sizeof(void*); at < 128; at += alignof(irr::scene::quake3::Q3LevelLoadParameter)) {
            auto* p = reinterpret_cast<irr::scene::quake3::Q3LevelLoadParameter*>(bytes + at);
            irr::scene::quake3::Q3LevelLoadParameter probe = defaults;
            probe.patchTesselation = p->patchTesselation;
            if (std::memcmp(bytes + at, &probe, compared) != 0) continue;
            p->patchTesselation = segments;
            return true;
        }
    }
    return false;
}

int IrrlichtPeer::loadAndPose(const std::string& path)
{
    if (device_ == nullptr) return -1;
    irr::scene::ISceneManager* scene = static_cast<irr::IrrlichtDevice*>(device_)->getSceneManager();
    irr::scene::IAnimatedMesh* mesh = scene->getMesh(path.c_str());
    if (mesh == nullptr) return -1;
    irr::scene::IMesh* posed = mesh->getMesh(1);
    const int buffers = posed != nullptr ? static_cast<int>(posed->getMeshBufferCount()) : 0;
    scene->getMeshCache()->removeMesh(mesh);
    return buffers;
}

int64_t IrrlichtPeer::loadFaces(const std::string& path)
{
    if (device_ == nullptr) return 0;
    auto* device = static_cast<irr::IrrlichtDevice*>(device_);
    irr::scene::ISceneManager* scene = device->getSceneManager();
    irr::scene::IAnimatedMesh* mesh = scene->getMesh(path.c_str());
    if (mesh == nullptr) return 0;
    int64_t faces = 0;
    irr::scene::IMesh* frame = mesh->getMesh(0);
    for (irr::u32 b = 0; frame != nullptr && b < frame->getMeshBufferCount(); ++b)
        faces += frame->getMeshBuffer(b)->getIndexCount() / 3;
    scene->getMeshCache()->removeMesh(mesh);
    device->getVideoDriver()->removeAllTextures();
    return faces;
}

} // namespace qxbench
