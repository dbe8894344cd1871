// Shared fixture of the scene tests: fresh tables, a device where the engine keeps it, image files made here.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"
#include "engine/platform/gfx/BmpImage.h"
#include "engine/platform/gfx/Platform.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/scene/LightEngine8.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/Paths.h"
#include "tests/support/SurfacePixels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace scenetest {

using namespace qx;

inline gfx::PlatformPtr offscreenPlatform()
{
    static gfx::PlatformPtr p = gfx::Platform::create(true);
    return p;
}

inline gfx::DevicePtr glDevice(int32_t w = 128, int32_t h = 96)
{
    gfx::PresentParameters p;
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = gfx::FMT_X8R8G8B8;
    p.Windowed = 1;
    p.AutoDepthStencilFormat = gfx::FMT_D24S8;
    return offscreenPlatform()->CreateDevice(0, gfx::DEVTYPE_HAL, 0, gfx::CREATE_SOFTWARE_VERTEXPROCESSING, p);
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAll();
        const char* tmp = std::getenv("TMPDIR");
        folder_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qxscene-XXXXXX";
        if (::mkdtemp(folder_.data()) == nullptr) FAIL() << "no temporary folder";
    }
    void TearDown() override
    {
        resetAll();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    static void resetAll()
    {
        EngineState& es = engineState();
        resetMeshTable();
        releaseLightTable();
        releaseTextureTable();
        releaseMaterialTable();
        resetMaterialTable();
        es.scene = SceneState{};
        resetMaterialTable();
        releaseTextureTable();
        es.core.CurrentScene.reset();
        es.core.CurrentTextureFactory.reset();
        es.core.FrustumPlanes = {};
        es.device.Device3D.reset();
        es.device.Direct3D.reset();
        es.device.SystemFont.reset();
        es.device.CameraPosition = {};
        es.device.CameraLookAt = {};
        es.device.CameraRoll = 0;
        es.device.BillboardMatrix = QX_MATRIX{};
        es.core.ViewMatrix = QX_MATRIX{};
        es.core.BackgroundColor = 0; // a scene's background outlives it
        es.core.TriangleCount = 0;   // renderFrame draws without the engine's frame start, which clears it
    }

    // A recording device (no GL) placed where the engine keeps its device.
    std::shared_ptr<gfx::RecordingDevice> useRecordingDevice()
    {
        auto dev = std::make_shared<gfx::RecordingDevice>();
        engineState().device.Device3D = dev;
        return dev;
    }

    // An offscreen GL device (and its platform) placed where the engine keeps them.
    gfx::DevicePtr useGlDevice(int32_t w = 128, int32_t h = 96)
    {
        auto dev = glDevice(w, h);
        engineState().device.Direct3D = offscreenPlatform();
        engineState().device.Device3D = dev;
        engineState().device.DeviceCaps = dev->GetDeviceCaps();
        return dev;
    }

    // Writes a 24-bit BMP of w x h pixels filled with one colour (or by a function of x and y).
    std::string writeBmp(const std::string& name, int32_t w, int32_t h, const std::function<uint32_t(int, int)>& colour)
    {
        gfx::SurfaceData s;
        s.width = w;
        s.height = h;
        s.format = gfx::FMT_X8R8G8B8;
        s.pitch = w * 4;
        s.bytes.resize(static_cast<size_t>(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = colour(x, y);
                uint8_t* p = s.bytes.data() + (y * w + x) * 4;
                p[0] = uint8_t(c);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c >> 16);
                p[3] = 255;
            }
        // Written as spelt (case twins included), not by the writers' names rule.
        const std::string path = folder_ + "/" + name;
        if (!rt::writeFileAtomically(path, gfx::BmpImage::encode(s))) ADD_FAILURE() << "cannot write " << path;
        return path;
    }

    std::string writeBmp(const std::string& name, int32_t w, int32_t h, uint32_t colour)
    {
        return writeBmp(name, w, h, [colour](int, int) { return colour; });
    }

    const std::string& folder() const { return folder_; }

    // Writes bytes or text as a file of the test's folder; its path.
    std::string writeInFolder(const std::string& name, std::string_view bytes) const
    {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    std::string writeInFolder(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        return writeInFolder(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    static int32_t errorCode(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Error& e) {
            return e.code();
        }
        return 0;
    }

private:
    std::string folder_;
};

// A scene test whose engine log goes to debug.txt in its folder.
class LoggedSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        engineState().core.DebugFileName = folder() + "/debug.txt";
    }
    void TearDown() override
    {
        engineState().core.DebugFileName.clear();
        SceneTest::TearDown();
    }
};

// The pixel at (x, y) from the top of an X8R8G8B8 or A8R8G8B8 surface as 0xRRGGBB.
inline uint32_t pixel(const gfx::SurfaceData& s, int x, int y) { return qxtest::rgb32(s, x, y); }

inline bool near(uint32_t a, uint32_t b, int tol = 12)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tol) return false;
    return true;
}

// Pixels of every step-th row and column that differ by more than 8 in a channel between two pictures of one size.
inline int differingPixels(const gfx::SurfaceData& a, const gfx::SurfaceData& b, int step = 1)
{
    int n = 0;
    for (int y = 0; y < a.height; y += step)
        for (int x = 0; x < a.width; x += step)
            n += !near(qxtest::rgb32(a, x, y), qxtest::rgb32(b, x, y), 8);
    return n;
}

// One frame of every mesh of the scene on a cleared back buffer, read back.
inline gfx::SurfaceData renderFrame(Scene8& scene, gfx::Device& dev)
{
    dev.Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, static_cast<uint32_t>(engineState().core.BackgroundColor), 1.0f, 0);
    dev.BeginScene();
    scene.RenderAllMeshes();
    dev.EndScene();
    return dev.ReadBackBuffer();
}

// A terrain block: one quad from (x, 0, z) to (x + 64, 0, z + 64).
inline Mesh8 blockMesh(Texture8 texture, float x = 0, float z = 0, int16_t vertexType = QX_NORMAL_VERTEX)
{
    Mesh8 m = createMeshInTable("");
    m.SetVertexType(vertexType);
    m.AddFaceFromPoint(texture, x, 0, z, x, 0, z + 64, x + 64, 0, z, x + 64, 0, z + 64, 1, 1, true, false);
    return m;
}

} // namespace scenetest
