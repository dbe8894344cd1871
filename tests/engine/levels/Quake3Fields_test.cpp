// Quake 3 fixtures whose every field differs: what the reader keeps where, the statistics lines, the world
// vertices, the texture and lightmap passes as device calls, and the winding that culling shows on screen.
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"

#include "engine/core/EngineClock.h"
#include "engine/core/Math3D.h"
#include "tests/support/NamedFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace leveltest {
namespace {

class Quake3Fields : public LevelTest {
protected:
    void TearDown() override
    {
        if (!oldFolder_.empty()) std::filesystem::current_path(oldFolder_);
        LevelTest::TearDown();
    }

    // Loads the fixture from the test folder, which is also the current folder while the test runs (the
    // level's image files are named relative to it).
    std::shared_ptr<BSPTree8> load(const Q3Fixture& f, int16_t curvePrecision = 0)
    {
        if (oldFolder_.empty()) {
            oldFolder_ = std::filesystem::current_path().string();
            std::filesystem::current_path(folder());
        }
        writeFile(folder() + "/level.bsp", f.bytes());
        auto level = BSPTree8::create();
        level->SetCurvePrecision(curvePrecision);
        std::string name = folder() + "/level.bsp";
        level->Load(name);
        return level;
    }

    std::vector<std::string> logLines() const
    {
        std::vector<std::string> out;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }

    // Two faces: the floor (shader 0, lightmap page 0) and a 3 x 3 patch (shader 1, no lightmap).
    static Q3Fixture floorAndPatch()
    {
        Q3Fixture f = Q3Fixture::floor();
        f.Shaders = {"textures/fixture/floor", "textures/fixture/curve"};
        f.addPatch();
        f.Faces[1].Shader = 1;
        f.LeafFaces = {0, 1};
        f.Leafs[1].LeafFaceCount = 2;
        return f;
    }

private:
    std::string oldFolder_;
};

TEST_F(Quake3Fields, TheReaderKeepsEveryFieldWhereTheFormatPutsIt)
{
    Q3Fixture f;
    f.Entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    f.Shaders = {"textures/a/one", "textures/a/two"};
    f.Planes = {{{0.25f, 0.5f, 0.75f}, 3.5f}, {{-1, 0, 0}, -2}};
    f.Nodes = {Q3Node{1, {-3, 7}, {-11, -12, -13}, {14, 15, 16}}};
    f.Leafs = {Q3Leaf{21, 22, {-23, -24, -25}, {26, 27, 28}, 29, 30, 31, 32}};
    f.LeafFaces = {41, 42, 43};
    f.Models = {Q3Model{{1.5f, 2.5f, 3.5f}, {4.5f, 5.5f, 6.5f}, 51, 52, 53, 54}};
    Q3Vertex v;
    v.Position = {1, 2, 3};
    v.Surface = {4, 5};
    v.Lightmap = {6, 7};
    v.Normal = {8, 9, 10};
    v.Colour = {11, 12, 13, 14};
    f.Vertexes = {v};
    f.MeshVerts = {61, 62, 63, 64};
    Q3Face face;
    face.Shader = 71;
    face.Effect = 72;
    face.Type = 73;
    face.FirstVertex = 74;
    face.VertexCount = 75;
    face.FirstMeshVert = 76;
    face.MeshVertCount = 77;
    face.Lightmap = 78;
    face.LightmapStart = {79, 80};
    face.LightmapSize = {81, 82};
    face.LightmapOrigin = {83, 84, 85};
    face.LightmapS = {86, 87, 88};
    face.LightmapT = {89, 90, 91};
    face.Normal = {92, 93, 94};
    face.PatchSize = {95, 96};
    f.Faces = {face};
    f.Lighting.assign(kQ3LightmapPageBytes + 5, 7);
    f.Vis = Q3Fixture::visLump(3, 2, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6});
    const std::vector<uint8_t> bytes = f.bytes();
    const Quake3Level L = readQuake3Level(bytes);

    EXPECT_EQ(L.Version, 46);
    EXPECT_EQ(L.EntityText, f.Entities + std::string(1, '\0')) << "the whole lump, its NUL included";
    ASSERT_EQ(L.Shaders.size(), 2u);
    EXPECT_EQ(L.Shaders[1].Name.substr(0, 14), "textures/a/two");
    EXPECT_EQ(L.Shaders[1].SurfaceFlags, 0);
    EXPECT_EQ(L.Shaders[1].ContentFlags, 1);
    ASSERT_EQ(L.Planes.size(), 2u);
    EXPECT_EQ(L.Planes[0].Normal.x, 0.25f) << "planes keep the file's X";
    EXPECT_EQ(L.Planes[0].Normal.y, 0.5f);
    EXPECT_EQ(L.Planes[0].Normal.z, 0.75f);
    EXPECT_EQ(L.Planes[0].Distance, 3.5f);
    EXPECT_EQ(L.Planes[1].Distance, -2.0f);
    ASSERT_EQ(L.Nodes.size(), 1u);
    EXPECT_EQ(L.Nodes[0].Plane, 1);
    EXPECT_EQ(L.Nodes[0].Children, (std::array<int32_t, 2>{-3, 7}));
    EXPECT_EQ(L.Nodes[0].Mins, (std::array<int32_t, 3>{-11, -12, -13}));
    EXPECT_EQ(L.Nodes[0].Maxs, (std::array<int32_t, 3>{14, 15, 16}));
    ASSERT_EQ(L.Leafs.size(), 1u);
    const Q3Leaf& leaf = L.Leafs[0];
    EXPECT_EQ(leaf.Cluster, 21);
    EXPECT_EQ(leaf.Area, 22);
    EXPECT_EQ(leaf.Mins, (std::array<int32_t, 3>{-23, -24, -25}));
    EXPECT_EQ(leaf.Maxs, (std::array<int32_t, 3>{26, 27, 28}));
    EXPECT_EQ(leaf.FirstLeafFace, 29);
    EXPECT_EQ(leaf.LeafFaceCount, 30);
    EXPECT_EQ(leaf.FirstLeafBrush, 31);
    EXPECT_EQ(leaf.LeafBrushCount, 32);
    EXPECT_EQ(L.LeafFaces, (std::vector<int32_t>{41, 42, 43}));
    ASSERT_EQ(L.Models.size(), 1u);
    EXPECT_EQ(L.Models[0].Mins.x, 1.5f) << "model boxes keep the file's X";
    EXPECT_EQ(L.Models[0].Maxs.z, 6.5f);
    EXPECT_EQ(L.Models[0].FirstFace, 51);
    EXPECT_EQ(L.Models[0].FaceCount, 52);
    EXPECT_EQ(L.Models[0].FirstBrush, 53);
    EXPECT_EQ(L.Models[0].BrushCount, 54);
    ASSERT_EQ(L.Vertexes.size(), 1u);
    const Q3Vertex& r = L.Vertexes[0];
    EXPECT_EQ(r.Position.x, -1.0f) << "the position alone is mirrored";
    EXPECT_EQ(r.Position.y, 2.0f);
    EXPECT_EQ(r.Position.z, 3.0f);
    EXPECT_EQ(r.Surface, (std::array<float, 2>{4, 5}));
    EXPECT_EQ(r.Lightmap, (std::array<float, 2>{6, 7}));
    EXPECT_EQ(r.Normal.x, 8.0f);
    EXPECT_EQ(r.Normal.y, 9.0f);
    EXPECT_EQ(r.Normal.z, 10.0f);
    EXPECT_EQ(r.Colour, (std::array<uint8_t, 4>{11, 12, 13, 14}));
    EXPECT_EQ(L.MeshVerts, (std::vector<int32_t>{61, 62, 63, 64}));
    ASSERT_EQ(L.Faces.size(), 1u);
    const Q3Face& g = L.Faces[0];
    EXPECT_EQ((std::array<int32_t, 8>{g.Shader, g.Effect, g.Type, g.FirstVertex, g.VertexCount, g.FirstMeshVert,
                                      g.MeshVertCount, g.Lightmap}),
              (std::array<int32_t, 8>{71, 72, 73, 74, 75, 76, 77, 78}));
    EXPECT_EQ(g.LightmapStart, (std::array<int32_t, 2>{79, 80}));
    EXPECT_EQ(g.LightmapSize, (std::array<int32_t, 2>{81, 82}));
    EXPECT_EQ((std::array<float, 12>{g.LightmapOrigin.x, g.LightmapOrigin.y, g.LightmapOrigin.z, g.LightmapS.x,
                                     g.LightmapS.y, g.LightmapS.z, g.LightmapT.x, g.LightmapT.y, g.LightmapT.z,
                                     g.Normal.x, g.Normal.y, g.Normal.z}),
              (std::array<float, 12>{83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94}));
    EXPECT_EQ(g.PatchSize, (std::array<int32_t, 2>{95, 96}));
    EXPECT_EQ(L.Lighting.size(), size_t(kQ3LightmapPageBytes + 5));
    EXPECT_EQ(L.ClusterCount, 3);
    EXPECT_EQ(L.ClusterRowSize, 2);
    EXPECT_EQ(L.VisBytes, (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}));
}

// Every statistics line names its own count: no two of them are equal in this fixture.
TEST_F(Quake3Fields, TheStatisticsLinesNameTheirOwnCounts)
{
    useRecordingDevice();
    Q3Fixture f = floorAndPatch();           // 13 vertexes, 2 faces, 6 meshverts
    f.Shaders.push_back("textures/fixture/x"); // 3 shaders
    f.LeafFaces = {0, 1, 0, 1, 0};           // 5 leaffaces
    f.Nodes.push_back(f.Nodes[0]);           // 2 nodes
    f.Leafs.push_back(f.Leafs[0]);
    f.Leafs.push_back(f.Leafs[0]);
    f.Leafs.push_back(f.Leafs[0]); // 5 leafs
    f.Vis = Q3Fixture::visLump(4, 1, {1, 2, 4, 8}); // 4 clusters, 12 bytes
    f.Lighting.assign(7 * kQ3LightmapPageBytes, 9); // 7 pages
    f.Entities = std::string(20, 'e');               // 21 bytes with its NUL
    load(f);
    const std::vector<std::string> expected = {
        "---------------------------------",
        " QUAKE BSP 3 Loading Stats       ",
        "---------------------------------",
        " num  Shader        : 3",
        " size Entities      : 21",
        " num  Vertex        : 13",
        " num  Face          : 2",
        " num  Vertex elem   : 6",
        " num  Indexed faces : 5",
        " size PVS Info      : 12",
        " num  Cluster       : 4",
        " num  Leafs         : 5",
        "-------------------------------------------",
        "Load Lightmaps : 7",
    };
    const std::vector<std::string> lines = logLines();
    const auto start = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.find("QUAKE BSP 3 Loading Stats") != std::string::npos; });
    ASSERT_NE(start, lines.end()) << log();
    ASSERT_GE(start - lines.begin(), 1);
    ASSERT_GE(lines.end() - start, std::ptrdiff_t(expected.size() - 1));
    const std::vector<std::string> got(start - 1, start - 1 + std::ptrdiff_t(expected.size()));
    // A log line may carry a prefix of its own (time); each must end with the expected text.
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_TRUE(got[k].size() >= expected[k].size() &&
                    got[k].compare(got[k].size() - expected[k].size(), expected[k].size(), expected[k]) == 0)
            << "line " << k << ": '" << got[k] << "' should end with '" << expected[k] << "'";
}

// The world vertices of the floor follow its meshverts (0, 1, 2, 0, 2, 3): level position (file X mirrored),
// opaque white, no specular, surface coordinates first, lightmap coordinates second.
TEST_F(Quake3Fields, WorldVerticesCarryPositionAndBothCoordinatePairsInTheirOwnFields)
{
    useRecordingDevice();
    Q3Fixture f = Q3Fixture::floor();
    for (size_t k = 0; k < 4; ++k) {
        f.Vertexes[k].Surface = {0.1f * float(k + 1), 0.2f * float(k + 1)};
        f.Vertexes[k].Lightmap = {0.3f + 0.01f * float(k), 0.6f + 0.02f * float(k)};
    }
    auto level = load(f);
    ASSERT_EQ(level->LevelVertexBufferCount, 6);
    std::vector<gfx::ColorVertex> v(6);
    const auto bytes = level->LevelVertexBuffer->Lock(0, 6 * int32_t(sizeof(gfx::ColorVertex)));
    std::memcpy(v.data(), bytes.data(), 6 * sizeof(gfx::ColorVertex));
    level->LevelVertexBuffer->Unlock();
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (size_t i = 0; i < 6; ++i) {
        const Q3Vertex& src = f.Vertexes[size_t(order[i])];
        EXPECT_EQ(v[i].x, -src.Position.x) << i;
        EXPECT_EQ(v[i].y, src.Position.y) << i;
        EXPECT_EQ(v[i].z, src.Position.z) << i;
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu) << i;
        EXPECT_EQ(v[i].specular, 0u) << i;
        EXPECT_EQ(v[i].tu1, src.Surface[0]) << i;
        EXPECT_EQ(v[i].tv1, src.Surface[1]) << i;
        EXPECT_EQ(v[i].tu2, src.Lightmap[0]) << i;
        EXPECT_EQ(v[i].tv2, src.Lightmap[1]) << i;
    }
}

// All faces drawn (no visibility): the texture pass binds the floor's image and then nothing for the patch,
// whose shader has no image; the lightmap pass multiplies the floor alone, the patch having no page.
TEST_F(Quake3Fields, TextureAndLightmapPassesDrawEachFaceWithItsOwnTextureAndPage)
{
    auto dev = useRecordingDevice();
    std::filesystem::create_directories(folder() + "/textures/fixture");
    const std::string image = writeBmp("textures/fixture/floor.jpg", 8, 4, 0x3060C0);
    ASSERT_FALSE(image.empty());
    auto level = load(floorAndPatch());
    ASSERT_NE(level->LevelTextures.at(0), nullptr);
    ASSERT_EQ(level->LevelTextures.at(1), nullptr);
    level->SetParameters(true, false, QX_BACK_CULL, false);
    dev->clearCalls();
    level->Render();
    std::vector<std::string> calls;
    for (const std::string& c : dev->calls())
        if (c.rfind("SetTexture(0", 0) == 0 || c.rfind("DrawPrimitive", 0) == 0 || c.rfind("SetRenderState(19", 0) == 0 ||
            c.rfind("SetRenderState(20", 0) == 0 || c.rfind("SetRenderState(22", 0) == 0 ||
            c.rfind("SetRenderState(27", 0) == 0 || c.rfind("SetTextureStageState(0, 11", 0) == 0)
            calls.push_back(c);
    const std::vector<std::string> expected = {
        "SetRenderState(22, 2)",              // the level's cull mode
        "SetRenderState(27, 0)",
        "SetTextureStageState(0, 11, 0)",
        "SetTexture(0, texture)",             // shader 0: the floor's image
        "DrawPrimitive(4, 0, 2)",             // the floor: vertices 0.., two triangles
        "SetTexture(0, none)",                // shader 1: no image
        "DrawPrimitive(4, 6, 8)",             // the patch: vertices 6.., eight triangles
        "SetTextureStageState(0, 11, 1)",     // lightmap coordinates
        "SetRenderState(19, 9)",              // destination colour
        "SetRenderState(20, 1)",              // times zero
        "SetRenderState(27, 1)",
        "SetTexture(0, texture)",             // page 0
        "DrawPrimitive(4, 0, 2)",             // the floor only
        "SetRenderState(27, 0)",
        "SetTextureStageState(0, 11, 0)",
        "SetRenderState(19, 5)",
        "SetRenderState(20, 6)",
    };
    EXPECT_EQ(calls, expected);
}

// SetParameters left short: lightmaps and visibility on, clockwise faces culled, no sky.
TEST_F(Quake3Fields, SetParametersLeftShortTakesItsDefaults)
{
    auto level = BSPTree8::create();
    level->SetParameters(false, false, QX_FRONT_CULL, true);
    level->SetParameters();
    EXPECT_TRUE(level->UseLightMaps);
    EXPECT_TRUE(level->UsePVSInfo);
    EXPECT_EQ(level->Culling, QX_BACK_CULL);
    EXPECT_FALSE(level->DisplaySky);
}

// The face list is kept while at most 500 ms have passed and the view has turned by no more than a cosine
// of 0.8; each limit itself still keeps it. A kept list is seen by emptying it between frames: a frame
// that keeps it then draws nothing.
TEST_F(Quake3Fields, TheFaceListIsKeptUpToHalfASecondAndACosineOfFourFifths)
{
    auto dev = useRecordingDevice();
    uint32_t now = 10000;
    const auto previous = EngineClock::setTickSource([&now] { return now; });
    auto level = load(Q3Fixture::floor());
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 5000);
    const auto frame = [&](uint32_t at, float dx, float dz) {
        now = at;
        scene->SetCamera(0, 64, 0, dx, 64, dz);
        level->SortedFaceCount = 0;
        dev->clearCalls();
        level->Render();
        return dev->callsStartingWith("DrawPrimitive").empty() ? "kept" : "rebuilt";
    };
    const struct {
        uint32_t at;
        float dx, dz;
        const char* expected;
        const char* what;
    } frames[] = {
        {10000, 0, 10, "rebuilt", "the first frame"},
        {10500, 0, 10, "kept", "500 ms later"},
        {10501, 0, 10, "rebuilt", "501 ms after the last build"},
        {10600, 3, 4, "kept", "turned to a cosine of exactly 0.8"},
        {10700, -3.01f, 4, "rebuilt", "turned a little further"},
        {10800, 3.01f, -4, "kept", "turned around all but the same: the cosine's size counts"},
    };
    for (const auto& f : frames) EXPECT_STREQ(frame(f.at, f.dx, f.dz), f.expected) << f.what;
    EngineClock::setTickSource(previous);
}

// Offscreen, looking straight down at the floor (world Y 0) and from below: the floor's triangles, mirrored
// with the file's X, wind counter-clockwise seen from above. Cull mode 2 (clockwise culled) shows them from
// above, 3 from below, 1 from both sides. Without an image the faces are white times the lightmap.
TEST_F(Quake3Fields, CullingShowsTheFloorFromTheSideItsWindingFaces)
{
    const gfx::DevicePtr dev = useGlDevice(64, 64);
    auto level = load(Q3Fixture::floor());
    const auto centre = [&](float eyeY, int16_t culling) {
        level->SetParameters(true, false, culling, false);
        dev->SetTransform(gfx::TS_VIEW, Math3D::MatrixLookAtLH({0, eyeY, 0}, {0, 0, 0}, {0, 0, 1}));
        dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixPerspectiveFovLH(1.0f, 1.0f, 1, 1000));
        dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->BeginScene();
        level->Render();
        dev->EndScene();
        return scenetest::pixel(dev->ReadBackBuffer(), 32, 32);
    };
    const struct {
        float eyeY;
        int16_t culling;
        bool shown;
    } cases[] = {{100, QX_BACK_CULL, true},   {100, QX_FRONT_CULL, false}, {100, QX_DOUBLESIDED, true},
                 {-100, QX_BACK_CULL, false}, {-100, QX_FRONT_CULL, true}, {-100, QX_DOUBLESIDED, true}};
    for (const auto& c : cases) {
        const uint32_t p = centre(c.eyeY, c.culling);
        EXPECT_EQ((p & 0xF0F0F0u) != 0, c.shown) << c.eyeY << " cull " << c.culling << " " << std::hex << p;
    }
}

TEST_F(Quake3Fields, ShadersNamingOneImageShareOneTextureAndAFifoIsNeverOpened)
{
    useRecordingDevice();
    std::filesystem::create_directories(folder() + "/textures");
    writeBmp("textures/i.tga", 4, 2, 0x102030); // the loader reads by content
    qxtest::FifoWatch fifo(folder() + "/textures/fifo.TGA");
    Q3Fixture f = Q3Fixture::floor();
    f.Shaders = {"textures/i", "textures//i", "./textures/i", "TEXTURES/I", "textures\\i", "textures/fifo",
                 "./textures/fifo"};
    const auto level = load(f);
    ASSERT_EQ(level->LevelTextures.size(), f.Shaders.size());
    ASSERT_TRUE(level->LevelTextures[0]);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(level->LevelTextures[i], level->LevelTextures[0]) << f.Shaders[i];
    EXPECT_FALSE(level->LevelTextures[5]);
    EXPECT_FALSE(level->LevelTextures[6]);
    EXPECT_EQ(fifo.readsClosed(), 0);
    const std::vector<std::string> lines = logLines();
    const auto refused = [&](const std::string& name) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("FILE NAMES : " + name + ".tga is not a regular file; not opened") != std::string::npos;
        });
    };
    EXPECT_EQ(refused("textures/fifo"), 1);
    EXPECT_EQ(refused("./textures/fifo"), 1);
}

} // namespace
} // namespace leveltest
