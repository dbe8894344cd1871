// Quake 3 fixtures: what the reader keeps, the world build, lightmap page files, collision, malformed files.
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"

#include "engine/scene/ShaderScript.h"

#include <filesystem>
#include <functional>

namespace leveltest {
namespace {

// Each load writes the fixture to a file in the test folder and loads it into a new BSPTree8. The
// tests read the result from the returned level and from the log.
class Quake3Fixtures : public LevelTest {
protected:
    std::shared_ptr<BSPTree8> load(const Q3Fixture& f, const std::string& file = "level.bsp")
    {
        const std::string path = folder() + "/" + file;
        writeFile(path, f.bytes());
        auto level = BSPTree8::create();
        std::string name = path;
        level->Load(name);
        return level;
    }
};

// The floor's 6 meshverts give 2 triangles in vertices 0 to 5. The patch follows from vertex 6: at
// the default precision a 3 x 3 patch becomes 8 triangles, or 24 vertices, so the buffer holds 30.
TEST_F(Quake3Fixtures, TheFloorBecomesOneFaceOfTwoTrianglesInLevelSpace)
{
    useRecordingDevice();
    Q3Fixture f = Q3Fixture::floor();
    f.addPatch();
    auto level = load(f);
    ASSERT_EQ(level->RenderFaces.size(), 2u);
    const LevelFace& floor = level->RenderFaces[0];
    EXPECT_EQ(floor.PointCount, 2);
    EXPECT_EQ(floor.FirstVertex, 0);
    // Points[1] comes from meshvert 1, file vertex (64, -64, 0), whose X mirrored gives -64.
    EXPECT_FLOAT_EQ(floor.Points[1].x, -64.0f) << "vertex X is mirrored";
    EXPECT_EQ(level->RenderFaces[1].FirstVertex, 6);
    EXPECT_EQ(level->RenderFaces[1].PointCount, 8) << "a 3 x 3 patch at the lowest precision";
    EXPECT_EQ(level->LevelVertexBufferCount, 6 + 24);
    EXPECT_FLOAT_EQ(level->Q3Level.Planes[0].Normal.z, 1.0f) << "planes keep the file's axes";
    EXPECT_EQ(level->Q3Level.ClusterCount, 1);
    EXPECT_NE(log().find(" num  Shader        : 1"), std::string::npos);
    EXPECT_NE(log().find("Transform faces for Quillmaren"), std::string::npos);
}

// Precision 9 is cut to 4, and the single Bezier piece of a 3 x 3 patch becomes 32 x 32 quads on a
// 33-point grid. That makes 2048 triangles.
TEST_F(Quake3Fixtures, ACurvePrecisionAboveFourIsCappedAndLogged)
{
    useRecordingDevice();
    Q3Fixture f = Q3Fixture::floor();
    f.addPatch();
    const std::string path = folder() + "/patch.bsp";
    writeFile(path, f.bytes());
    auto level = BSPTree8::create();
    level->SetCurvePrecision(9);
    std::string name = path;
    level->Load(name);
    ASSERT_EQ(level->Quake3Patches.size(), 1u);
    EXPECT_EQ(level->Quake3Patches[0].GridWidth, 33);
    EXPECT_EQ(level->RenderFaces.at(1).PointCount, 2 * 32 * 32);
    EXPECT_NE(log().find("QUAKE 3 MESH CURVES MAKER : curve precision 9 capped at 4"), std::string::npos);
}

// Versions 45, 46 and 47 each yield the floor's two triangles.
TEST_F(Quake3Fixtures, AnyVersionLoadsAlike)
{
    useRecordingDevice();
    for (int32_t version : {45, 46, 47}) {
        Q3Fixture f = Q3Fixture::floor();
        f.Version = version;
        EXPECT_EQ(load(f)->RenderFaces.at(0).PointCount, 2) << version;
    }
}

// Three pages of lighting give three pages. Page files are written only while DebugMode is set,
// each a 54-byte BMP header plus 128 x 128 x 3 pixel bytes (49152). DebugMode is cleared right
// after the load so that later loads write nothing.
TEST_F(Quake3Fixtures, LightmapPagesAreWrittenBesideTheLogOnlyInDebugMode)
{
    useRecordingDevice();
    Q3Fixture f = Q3Fixture::floor();
    f.Lighting.resize(3 * kQ3LightmapPageBytes, 64);
    auto level = load(f);
    EXPECT_EQ(level->LightmapPages.size(), 3u);
    EXPECT_NE(log().find("Load Lightmaps : 3"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder() + "/lm0.bmp"));
    engineState().core.DebugMode = 1;
    load(f);
    engineState().core.DebugMode = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::filesystem::file_size(folder() + "/lm" + std::to_string(i) + ".bmp"), 54u + 49152u) << i;
    EXPECT_FALSE(std::filesystem::exists("c:\\lm0.bmp"));
}

TEST_F(Quake3Fixtures, AnUnwritableLightmapFileIsLoggedAndThePagesStillLoad)
{
    useRecordingDevice();
    // A directory at the page file's path makes the write fail.
    std::filesystem::create_directory(folder() + "/lm0.bmp"); // a folder where the file would go
    engineState().core.DebugMode = 1;
    auto level = load(Q3Fixture::floor());
    engineState().core.DebugMode = 0;
    EXPECT_EQ(level->LightmapPages.size(), 1u);
    EXPECT_NE(log().find("Cannot write lightmap page"), std::string::npos);
}

// Render runs first so that VisibleFaces is filled, and that list is what the collision test
// consults. The segments at world x -32, z 32 cross inside the floor's square; the two opposite
// directions must give different answers because the triangles are one-sided.
TEST_F(Quake3Fixtures, SegmentsHitTheTrianglesOfVisibleFaces)
{
    auto dev = useRecordingDevice();
    auto level = load(Q3Fixture::floor());
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 5000);
    scene->SetCamera(0, 64, 0, 0, 0, 10);
    level->Render();
    ASSERT_EQ(level->VisibleFaces.at(0), 1);
    // World = (-x, z, -y) of the file: the floor lies at world Y 0.
    // One-sided triangles: the mirrored floor faces down, so a segment from below meets it within
    // CollisionPrecision (30).
    QX_VECTOR3 a{-32, -20, 32}, b{-32, 20, 32};
    QX_VECTOR3 up{-32, 20, 32}, down{-32, -20, 32};
    EXPECT_NE(level->DetectCollision(a, b), level->DetectCollision(up, down));
    // At world x -100 the segment passes outside the floor's ±64 square, so it misses in either
    // direction.
    QX_VECTOR3 c{-100, -20, 0}, d{-100, 20, 0};
    EXPECT_FALSE(level->DetectCollision(c, d)) << "outside the floor";
    QX_VECTOR3 e{-100, 20, 0}, g{-100, -20, 0};
    EXPECT_FALSE(level->DetectCollision(e, g));
}

// Source blend DESTCOLOR and destination ZERO stand in for a multiplying pass left set. After
// Render the usual alpha blend must be restored.
TEST_F(Quake3Fixtures, AFrameLeavesTheUsualBlendingForWhatIsDrawnAfterTheLevel)
{
    auto dev = useRecordingDevice();
    auto level = load(Q3Fixture::floor());
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 5000);
    scene->SetCamera(0, 64, 0, 0, 0, 10);
    // What a lightmap pass or a shader's filter stage sets.
    dev->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_DESTCOLOR);
    dev->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ZERO);
    level->Render();
    EXPECT_EQ(dev->GetRenderState(gfx::RS_SRCBLEND), uint32_t(gfx::BLEND_SRCALPHA));
    EXPECT_EQ(dev->GetRenderState(gfx::RS_DESTBLEND), uint32_t(gfx::BLEND_INVSRCALPHA));
}

// File point (0, 0, 10) lies in front of the z = 0 plane and reaches the room, cluster 0; (0, 0,
// -10) reaches the solid leaf. With both children pointing back at node 0 the walk must stop and
// give -1.
TEST_F(Quake3Fixtures, TheCameraClusterComesFromTheNodeWalk)
{
    useRecordingDevice();
    auto level = load(Q3Fixture::floor());
    EXPECT_EQ(level->FindCameraCluster({0, 0, 10}), 0);
    EXPECT_EQ(level->FindCameraCluster({0, 0, -10}), -1) << "the solid leaf is outside every cluster";
    Q3Fixture loop = Q3Fixture::floor();
    loop.Nodes[0].Children = {0, 0};
    EXPECT_EQ(load(loop)->FindCameraCluster({0, 0, 10}), -1) << "a looping tree ends the walk";
}

// The shader scripts are loaded before the level, so the face whose shader is marked sky is built
// through its shader. The same BSPTree8 is then reused for a level without a sky, which shows that
// a new load resets SkyMeshIndex.
TEST_F(Quake3Fixtures, ASkyShaderMakesTheSkyMeshAndTheNextLevelDropsIt)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    const std::string scripts = folder() + "/scripts";
    std::filesystem::create_directory(scripts);
    writeFile(scripts + "/sky.shader", [] {
        const std::string t = "textures/fixture/sky\n{\nsurfaceparm sky\n{\nmap none.tga\n}\n}\n";
        return std::vector<uint8_t>(t.begin(), t.end());
    }());
    Q3Fixture f = Q3Fixture::floor();
    f.Shaders = {"textures/fixture/sky"};
    auto level = BSPTree8::create();
    std::string dir = scripts;
    level->LoadShaderDirectory(dir);
    std::string name = folder() + "/sky.bsp";
    writeFile(name, f.bytes());
    level->Load(name);
    EXPECT_GT(level->SkyMeshIndex, 0);
    EXPECT_EQ(level->RenderFaces.at(0).TextureIndex, -1) << "drawn through its shader";
    // The sky is the level's to draw: the client's meshes drawn alone leave it out.
    dev->clearCalls();
    scene->RenderAllMeshes();
    EXPECT_TRUE(dev->callsStartingWith("Draw").empty()) << dev->callsStartingWith("Draw").front();
    name = folder() + "/plain.bsp";
    writeFile(name, Q3Fixture::floor().bytes());
    level->Load(name);
    EXPECT_EQ(level->SkyMeshIndex, 0) << "a level without a sky shader draws no sky";
}

// Each case breaks one field of a fresh floor and then checks the load. It then renders and tests
// a collision, so that each broken level can still be drawn and queried. The refused check means
// the load kept no faces.
TEST_F(Quake3Fixtures, MalformedFilesFailClearlyOrLoseOnlyTheirBrokenParts)
{
    useRecordingDevice();
    struct Case {
        const char* what;
        std::function<void(Q3Fixture&)> breakIt;
        std::function<void(const BSPTree8&)> check;
    };
    const auto refused = [](const BSPTree8& l) { EXPECT_TRUE(l.RenderFaces.empty()); };
    const std::vector<Case> cases{
        {"lump past the end", [](Q3Fixture& f) { f.Overridden[13] = true; f.Override[13] = {200, 1 << 30}; }, refused},
        {"negative offset", [](Q3Fixture& f) { f.Overridden[10] = true; f.Override[10] = {-8, 44}; }, refused},
        {"empty visibility pointing at the entities",
         [](Q3Fixture& f) { f.Vis.clear(); f.Overridden[16] = true; f.Override[16] = {144, 0}; },
         [](const BSPTree8& l) { EXPECT_EQ(l.Q3Level.ClusterCount, 0); EXPECT_EQ(l.RenderFaces.size(), 1u); }},
        {"visibility rows larger than the lump", [](Q3Fixture& f) { f.Vis = Q3Fixture::visLump(100000, 100000, {1}); },
         [](const BSPTree8& l) { EXPECT_EQ(l.Q3Level.ClusterCount, 0); EXPECT_TRUE(l.Q3Level.VisBytes.empty()); }},
        {"negative cluster count", [](Q3Fixture& f) { f.Vis = Q3Fixture::visLump(-1, 8, {1, 2, 3, 4, 5, 6, 7, 8}); },
         [](const BSPTree8& l) { EXPECT_EQ(l.Q3Level.ClusterCount, 0); }},
        {"meshvert past its lump", [](Q3Fixture& f) { f.Faces[0].FirstMeshVert = 5; },
         [](const BSPTree8& l) { EXPECT_EQ(l.RenderFaces.at(0).PointCount, 0); }},
        {"meshvert naming no vertex", [](Q3Fixture& f) { f.MeshVerts[2] = 1000000; },
         [](const BSPTree8& l) { EXPECT_EQ(l.RenderFaces.at(0).PointCount, 0); EXPECT_EQ(l.LevelVertexBufferCount, 0); }},
        {"huge meshvert count", [](Q3Fixture& f) { f.Faces[0].MeshVertCount = INT32_MAX; },
         [](const BSPTree8& l) { EXPECT_EQ(l.RenderFaces.at(0).PointCount, 0); }},
        {"patch of even width", [](Q3Fixture& f) { f.addPatch(); f.Faces[1].PatchSize = {4, 3}; },
         [](const BSPTree8& l) { EXPECT_EQ(l.RenderFaces.at(1).PointCount, 0); EXPECT_TRUE(l.Quake3Patches.empty()); }},
        {"lightmap number naming no page", [](Q3Fixture& f) { f.Faces[0].Lightmap = 99; },
         [](const BSPTree8& l) { EXPECT_EQ(l.RenderFaces.at(0).PointCount, 2); }},
        {"shader number naming no shader", [](Q3Fixture& f) { f.Faces[0].Shader = -7; },
         [](const BSPTree8& l) { EXPECT_EQ(l.RenderFaces.at(0).TextureIndex, -1); }},
        {"partial lightmap page", [](Q3Fixture& f) { f.Lighting.resize(kQ3LightmapPageBytes + 100); },
         [](const BSPTree8& l) { EXPECT_EQ(l.LightmapPages.size(), 1u); }},
        {"shader name without NUL", [](Q3Fixture& f) { f.Shaders = {std::string(64, 'a')}; },
         [](const BSPTree8& l) { EXPECT_EQ(l.RenderFaces.size(), 1u); }},
        {"shader name leaving the folder", [](Q3Fixture& f) { f.Shaders = {"../../etc/passwd"}; },
         [](const BSPTree8& l) { EXPECT_EQ(l.LevelTextures.at(0), nullptr); }},
        {"leaf naming leaffaces past their lump", [](Q3Fixture& f) { f.Leafs[1].FirstLeafFace = INT32_MAX; },
         [](const BSPTree8& l) { EXPECT_EQ(l.RenderFaces.size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Q3Fixture f = Q3Fixture::floor();
        c.breakIt(f);
        auto level = load(f);
        c.check(*level);
        auto scene = Scene8::create();
        scene->SetViewFrustum(60, 5000);
        scene->SetCamera(0, 64, 0, 0, 0, 10);
        level->Render();
        QX_VECTOR3 a{-32, 50, 32}, b{-32, -50, 32};
        level->DetectCollision(a, b);
    }
    // A cut to 0 bytes is replaced by the bare magic "IBSP". A cut to 4 bytes keeps only the
    // magic, 100 ends inside the directory, and 143 is one byte short of the 144-byte header. Each
    // must throw.
    for (size_t cut : {size_t(0), size_t(4), size_t(100), size_t(143)}) {
        std::vector<uint8_t> bytes = Q3Fixture::floor().bytes();
        bytes.resize(cut);
        if (cut < 4) bytes = {'I', 'B', 'S', 'P'};
        EXPECT_THROW(readQuake3Level(bytes), Error) << cut;
    }
    // The log keeps at least one line from the refused loads above.
    EXPECT_NE(log().find("BSP TREE : Error during loading"), std::string::npos);
}

} // namespace
} // namespace leveltest
