// Shared fixture of the landscape tests: fresh tables, a recording device, the area links and height-map files.
#pragma once

#include "tests/engine/mesh/MeshDeviceTestSupport.h"

#include "engine/core/AreaLinks.h"
#include "engine/core/Math3D.h"
#include "engine/landscape/Landscape8.h"
#include "engine/scene/LightEngine8.h"
#include "engine/scene/CollisionResult8.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace landtest {

using namespace qx;

class LandscapeTest : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        linkAreas();
        engineState().core.CurrentLandscape.reset();
        engineState().core.ConsoleEnabled = false;
        engineState().core.TriangleCount = 0;
        engineState().core.WorldMatrix = QX_MATRIX{};
        engineState().mesh.CollisionPrecision = 30.0f;
        recorder = useRecordingDevice();
    }
    void TearDown() override
    {
        land.reset();
        engineState().core.CurrentLandscape.reset();
        engineState().core.TextureLoadStep.clear();
        recorder.reset();
        MeshDeviceTest::TearDown();
    }

    // A new landscape, also kept by the fixture.
    Landscape8& newLandscape()
    {
        land = Landscape8::create();
        return *land;
    }

    // A grey height map whose every byte at (x, y) is value(x, y).
    std::string greyMap(const std::string& name, int32_t w, int32_t h, const std::function<int(int, int)>& value)
    {
        return writeBmp(name, w, h, [&value](int x, int y) {
            const uint32_t v = static_cast<uint32_t>(value(x, y)) & 255u;
            return (v << 16) | (v << 8) | v;
        });
    }

    // A file of the given bytes in the test's folder.
    std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static std::vector<uint8_t> readBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Every chunk counts as drawn in the last frame, as picking needs.
    static void showAll(Landscape8& l)
    {
        for (int i = 1; i <= l.state().ChunkCount; ++i) l.state().Chunks[static_cast<size_t>(i)].Visible = 1;
    }

    static const LandscapeChunk& chunkOf(const Landscape8& l, int i) { return l.state().Chunks.at(static_cast<size_t>(i)); }

    static float vertexY(const Landscape8& l, int chunk, int col, int row)
    {
        const LandscapeChunk& c = chunkOf(l, chunk);
        return c.Vertices.at(static_cast<size_t>(row * c.VertsX + col)).y;
    }

    bool logHas(const std::string& start) const
    {
        const auto lines = logLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }

    std::shared_ptr<gfx::RecordingDevice> recorder;
    std::shared_ptr<Landscape8> land;
};

// Drawing with every sphere inside the frustum, depth on and the camera at the origin looking along +z.
class LandscapeViewTest : public LandscapeTest {
protected:
    void SetUp() override
    {
        LandscapeTest::SetUp();
        engineState().device.DepthBufferMode = 1;
        engineState().core.FrustumPlanes = {};
        engineState().device.CameraPosition = {};
        engineState().device.CameraLookAt = {0, 0, 1};
        engineState().core.TimeElapsed = 0;
        engineState().core.FogEnabled = false;
    }
    void TearDown() override
    {
        engineState().core.TimeElapsed = 0;
        LandscapeTest::TearDown();
    }
};

// One frame of the landscape on a 128 x 96 device, seen from 300 units above the centre of the chunk at the origin.
inline gfx::SurfaceData frameFromAbove(const gfx::DevicePtr& dev, Landscape8& l)
{
    dev->SetTransform(gfx::TS_VIEW, Math3D::MatrixLookAtLH({128, 300, 128}, {128, 0, 129}, {0, 1, 0}));
    dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixPerspectiveFovLH(1.0f, 128.0f / 96.0f, 1, 1000));
    dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    dev->BeginScene();
    l.Render();
    dev->EndScene();
    return dev->ReadBackBuffer();
}

// Every chunk gets the texture and a material lit by its diffuse colour alone, and light 1 shines upwards:
// the chunk normals point down, so the light meets them head on.
inline void lightGround(Landscape8& l, Texture8 texture, LightEngine8& lights)
{
    l.SetTexture(texture);
    MaterialFactory8 materials;
    const int16_t mat = materials.CreateMaterial("Ground");
    materials.SetEmissive(mat, 0, 0, 0, 1);
    materials.SetAmbient(mat, 0, 0, 0, 1);
    l.SetMaterial(mat);
    lights.CreateDirectionalLight({0, 1, 0}, 1, 1, 1, 1);
}

// The ground height of a landscape point found by its own plane through the three corners of the triangle
// holding it: triangle A (v, v + 1, v + n) on the side of vertex v, B on the other.
inline float expectedHeight(const Landscape8& l, int chunk, float x, float z)
{
    const LandscapeChunk& c = l.state().Chunks.at(static_cast<size_t>(chunk));
    const float fx = (x - c.Origin.x) / c.CellSize, fz = (z - c.Origin.z) / c.CellSize;
    const int a = std::min(int(fx), c.VertsX - 2), b = std::min(int(fz), c.VertsX - 2);
    const float dx = fx - float(a), dz = fz - float(b);
    const auto y = [&](int col, int row) { return c.Vertices.at(static_cast<size_t>(row * c.VertsX + col)).y; };
    if (dx + dz <= 1.0f) return y(a, b) + dx * (y(a + 1, b) - y(a, b)) + dz * (y(a, b + 1) - y(a, b));
    return y(a + 1, b + 1) + (1 - dx) * (y(a, b + 1) - y(a + 1, b + 1)) + (1 - dz) * (y(a + 1, b) - y(a + 1, b + 1));
}

} // namespace landtest
