// IrrlichtLevelView: Irrlicht 1.8's Quake 3 level loader and OpenGL driver on a window, as its own example
// program draws a level (the geometry mesh in an octree node, lightmapped).
#include "IrrlichtLevelView.h"

#include <GL/gl.h>
#include <irrlicht.h>

#include <cstring>

namespace qxbench {

namespace {

irr::IrrlichtDevice* deviceOf(void* p)
{
    return static_cast<irr::IrrlichtDevice*>(p);
}

// Irrlicht's loader stores a file point (x, y, z) as (x, z, y).
irr::core::vector3df irrlichtPoint(const std::array<float, 3>& p)
{
    return {p[0], p[2], p[1]};
}

} // namespace

// When createDeviceEx fails, device_ stays null and nothing else is set up, so started() answers
// false and the destructor does nothing.
IrrlichtLevelView::IrrlichtLevelView(int32_t width, int32_t height, const std::string& level, const std::string& folder)
    : width_(width), height_(height)
{
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize = irr::core::dimension2d<irr::u32>(irr::u32(width), irr::u32(height));
    p.Bits = 24;
    p.ZBufferBits = 24;
    p.Vsync = false;
    p.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* device = irr::createDeviceEx(p);
    if (device == nullptr) return;
    device_ = device;
    // The folder is mounted as an archive (ignoring case, keeping paths) so the texture names
    // inside the level resolve against it.
    device->getFileSystem()->addFileArchive(folder.c_str(), true, false, irr::io::EFAT_FOLDER);
    irr::scene::ISceneManager* scene = device->getSceneManager();
    irr::scene::IAnimatedMesh* mesh = scene->getMesh(level.c_str());
    // device_ is already kept at this point, so a level that fails to load still leaves a device
    // for the destructor to close, while level_ stays null and started() answers false.
    if (mesh == nullptr || mesh->getMesh(0) == nullptr) return;
    // 1024 is the fewest polygons an octree node holds before it is split further.
    level_ = scene->addOctreeSceneNode(mesh->getMesh(0), nullptr, -1, 1024);
    camera_ = scene->addCameraSceneNode();
    // The aspect ratio comes from the window, e.g. 800 / 600 gives 1.333.
    static_cast<irr::scene::ICameraSceneNode*>(camera_)->setAspectRatio(float(width) / float(height));
}

IrrlichtLevelView::~IrrlichtLevelView()
{
    if (device_ != nullptr) {
        // closeDevice only asks the window to close; the run() after it handles that request
        // before drop releases the device.
        deviceOf(device_)->closeDevice();
        deviceOf(device_)->run();
        deviceOf(device_)->drop();
    }
}

void IrrlichtLevelView::setLens(float fieldOfView, float nearPlane, float farPlane)
{
    auto* camera = static_cast<irr::scene::ICameraSceneNode*>(camera_);
    camera->setFOV(fieldOfView);
    camera->setNearValue(nearPlane);
    camera->setFarValue(farPlane);
}

void IrrlichtLevelView::look(const std::array<float, 3>& eye, const std::array<float, 3>& target)
{
    auto* camera = static_cast<irr::scene::ICameraSceneNode*>(camera_);
    camera->setPosition(irrlichtPoint(eye));
    // Irrlicht computes the camera's rotation in setTarget from its absolute position, so that
    // position is refreshed first to aim from the new eye.
    camera->updateAbsolutePosition();
    camera->setTarget(irrlichtPoint(target));
}

uint32_t IrrlichtLevelView::frame(std::vector<uint32_t>* picture)
{
    irr::IrrlichtDevice* device = deviceOf(device_);
    // run() pumps the window's events for this frame.
    device->run();
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
    device->getSceneManager()->drawAll();
    if (picture != nullptr) {
        std::vector<uint32_t> bottomUp(size_t(width_) * size_t(height_));
        // The back buffer is read after drawAll and before endScene swaps it.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, bottomUp.data());
        picture->resize(bottomUp.size());
        // GL's row 0 is the bottom, so picture row y takes GL row height - 1 - y (at 600 rows, row
        // 0 takes row 599), and the mask drops the alpha byte.
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                (*picture)[size_t(y) * size_t(width_) + size_t(x)] =
                    bottomUp[size_t(height_ - 1 - y) * size_t(width_) + size_t(x)] & 0xFFFFFFu;
    }
    driver->endScene();
    return driver->getPrimitiveCountDrawn();
}

} // namespace qxbench
