// The scene's triangle count after drawing a Quake 3 level: the triangles of the faces drawn, not the faces.
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"
#include "SampleMaps.h"

#include "engine/scene/ShaderState.h"

#include <filesystem>
#include <map>
#include <sstream>

namespace leveltest::q3triangles {

class Quake3TriangleCount : public LevelTest {
protected:
    // A folder holding every shader script of OpenArena's pak0.pk3.
    static std::string gameScripts()
    {
        const std::string pak = qxtest::sampleFile("games/openarena/baseoa/pak0.pk3");
        int error = 0;
        zip_t* archive = zip_open(pak.c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) return {};
        std::string folder;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            const std::string name = zip_get_name(archive, zip_uint64_t(i), 0);
            if (name.rfind("scripts/", 0) != 0 || name.size() < 7 || name.substr(name.size() - 7) != ".shader") continue;
            folder = std::filesystem::path(qxtest::zipMember(pak, name)).parent_path().string();
        }
        zip_close(archive);
        return folder;
    }
    // Draws the level once from a fresh count; what GetTriangleNumber then answers.
    int32_t drawnCount(BSPTree8& level, Scene8& scene)
    {
        engineState().core.TriangleCount = 0; // the engine's Clear starts every frame so
        level.Render();
        return scene.GetTriangleNumber();
    }
    // Triangles of the distinct faces the recording device saw drawn as triangle lists (first vertex, count).
    static int64_t recordedTriangles(const gfx::RecordingDevice& dev)
    {
        std::map<int32_t, int32_t> faces;
        for (const std::string& c : dev.callsStartingWith("DrawPrimitive(4, ")) {
            std::istringstream in(c.substr(std::string("DrawPrimitive(4, ").size()));
            int32_t start = 0, count = 0;
            char comma = 0;
            in >> start >> comma >> count;
            faces[start] = count;
        }
        int64_t n = 0;
        for (const auto& [start, count] : faces)
            n += count;
        return n;
    }
};

TEST_F(Quake3TriangleCount, TheFloorAndA3x3PatchCountTheirTriangles)
{
    useRecordingDevice();
    Q3Fixture f = Q3Fixture::floor();
    f.addPatch(); // face 1, tessellated at the lowest precision into 8 triangles
    f.LeafFaces = {0, 1};
    f.Leafs[1].LeafFaceCount = 2;
    const std::string path = folder() + "/patch.bsp";
    writeFile(path, f.bytes());
    auto level = BSPTree8::create();
    std::string name = path;
    level->Load(name);
    ASSERT_EQ(level->RenderFaces.size(), 2u);
    ASSERT_EQ(level->RenderFaces[0].PointCount, 2);
    ASSERT_EQ(level->RenderFaces[1].PointCount, 8);
    auto scene = Scene8::create();
    scene->SetCamera(0, 64, 0, 0, 0, 10);
    for (const bool pvs : {true, false}) {
        level->SetParameters(true, pvs, QX_DOUBLESIDED, false);
        EXPECT_EQ(drawnCount(*level, *scene), 10) << (pvs ? "listed by the visible leaf" : "every face listed");
        EXPECT_EQ(level->SortedFaceCount, 2);
    }
    // Two frames add up, as two frames of meshes do until the engine's Clear.
    level->Render();
    EXPECT_EQ(scene->GetTriangleNumber(), 20);
}

TEST_F(Quake3TriangleCount, AViewOfQ3dm6ishCountsTheTrianglesItDraws)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    // With the game's shader scripts some faces draw through shader stages and the sky's faces not at all.
    for (const bool scripts : {false, true}) {
        auto level = BSPTree8::create();
        if (scripts) {
            std::string folder = gameScripts();
            level->LoadShaderDirectory(folder);
        }
        std::string path = qxtest::zipMember(qxtest::sampleFile(kSampleMaps), "maps/q3dm6ish.bsp");
        level->Load(path);
        scene->SetViewFrustum(60, 50000);
        const QX_VECTOR3 s = level->GetStartPlayerPosition();
        scene->SetCamera(s.x, s.y + 40, s.z, s.x + 100, s.y + 140, s.z + 30);
        dev->clearCalls();
        const int32_t triangles = drawnCount(*level, *scene);
        EXPECT_EQ(triangles, recordedTriangles(*dev)) << "scripts " << scripts;
        EXPECT_GT(triangles, 2 * level->SortedFaceCount) << "faces hold several triangles: " << level->SortedFaceCount;
        if (!scripts) continue;
        int32_t sky = 0;
        for (int32_t k = 1; k <= level->SortedFaceCount; ++k) {
            const int16_t shader = level->RenderFaces[size_t(level->SortedFaces[size_t(k)])].ShaderIndex;
            sky += shader > 0 && (engineState().shader.ShaderTable.at(size_t(shader)).Flags & kShaderSky) != 0;
        }
        EXPECT_GT(sky, 0) << "the view lists sky faces, which are not drawn";
    }
}

} // namespace leveltest::q3triangles
