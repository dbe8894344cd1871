// Irrlicht 1.8's terrain scene node on the landscape benches' height map (level of detail off, 16 x 16 patches
// of 17 x 17 vertices, 4096 units across): creation and one frame read back, to set against bench_landscape.
// Needs a display; scripts/bench runs it under xvfb-run.
#include "BenchHeightMap.h"

#include <benchmark/benchmark.h>
#include <irrlicht.h>

namespace {

irr::IrrlichtDevice* irrDevice()
{
    static irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_OPENGL, irr::core::dimension2d<irr::u32>(800, 600), 32);
    return device;
}

irr::scene::ITerrainSceneNode* addTerrain(irr::scene::ISceneManager* smgr)
{
    // One level of detail: every patch at its full grid, as the landscape draws its chunks.
    return smgr->addTerrainSceneNode(qxbench::heightMapFile().c_str(), nullptr, -1, irr::core::vector3df(0, 0, 0),
                                     irr::core::vector3df(0, 0, 0), irr::core::vector3df(16, 1, 16),
                                     irr::video::SColor(255, 255, 255, 255), 1, irr::scene::ETPS_17, 0);
}

void BM_IrrlichtCreateTerrain(benchmark::State& state)
{
    irr::IrrlichtDevice* device = irrDevice();
    if (device == nullptr) {
        state.SkipWithError("no OpenGL device (no display?)");
        return;
    }
    irr::scene::ISceneManager* smgr = device->getSceneManager();
    for (auto _ : state) {
        irr::scene::ITerrainSceneNode* node = addTerrain(smgr);
        if (node == nullptr || node->getMesh()->getMeshBufferCount() == 0) state.SkipWithError("no terrain");
        if (node != nullptr) node->remove();
        // The height map is read again next time, as each landscape creation reads it.
        device->getVideoDriver()->removeAllTextures();
        smgr->getMeshCache()->clear();
    }
}
BENCHMARK(BM_IrrlichtCreateTerrain)->Unit(benchmark::kMillisecond);

void BM_IrrlichtDrawTerrain(benchmark::State& state)
{
    irr::IrrlichtDevice* device = irrDevice();
    if (device == nullptr) {
        state.SkipWithError("no OpenGL device (no display?)");
        return;
    }
    irr::scene::ISceneManager* smgr = device->getSceneManager();
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    irr::scene::ITerrainSceneNode* node = addTerrain(smgr);
    node->setMaterialFlag(irr::video::EMF_LIGHTING, true);
    smgr->addLightSceneNode(nullptr, irr::core::vector3df(2048, 3000, 2048));
    irr::scene::ICameraSceneNode* camera = smgr->addCameraSceneNode(nullptr, irr::core::vector3df(2048, 3000, -600),
                                                                    irr::core::vector3df(2048, 0, 1800));
    camera->setFarValue(20000);
    camera->setFOV(1.0f);
    for (auto _ : state) {
        driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
        smgr->drawAll();
        driver->endScene();
        irr::video::IImage* shot = driver->createScreenShot();
        if (shot == nullptr) state.SkipWithError("no picture read back");
        else shot->drop();
        if (driver->getPrimitiveCountDrawn() == 0) state.SkipWithError("nothing drawn");
    }
    node->remove();
}
BENCHMARK(BM_IrrlichtDrawTerrain)->Unit(benchmark::kMillisecond);

} // namespace
