// A level object the client drops gives back what it held (sky mesh, table slots, textures, buffers), and
// one dropped after the engine object or its thread's engine state leaves the device alone.
#include "LevelTestSupport.h"
#include "QspFixture.h"
#include "Quake3Fixture.h"

#include "engine/core/Quillmaren8.h"
#include "engine/mesh/MeshTable.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/platform/text/Font.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <ostream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (its header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace leveltest::release {

// Bytes the process has allocated and not yet freed (the sanitizer's allocator keeps its own count).
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// What the engine holds: table sizes and slots in use; and the heap, which on the recording device holds
// the level's textures and buffers too.
struct Held {
    size_t meshSlots = 0, meshesInUse = 0, textureSlots = 0, texturesInUse = 0;
    size_t heap = 0;
};

std::ostream& operator<<(std::ostream& out, const Held& h)
{
    return out << "meshes " << h.meshesInUse << "/" << h.meshSlots << ", textures " << h.texturesInUse << "/"
               << h.textureSlots << ", heap " << h.heap;
}

Held held()
{
    const EngineState& es = engineState();
    Held h;
    h.meshSlots = es.mesh.MeshTable.size();
    h.meshesInUse = meshesInUse();
    h.textureSlots = es.scene.TextureTable.size();
    h.texturesInUse = size_t(std::count_if(es.scene.TextureTable.begin(), es.scene.TextureTable.end(),
                                           [](const TextureRecord& r) { return r.InUse != 0; }));
    h.heap = heapInUse();
    return h;
}

// Heap growth allowed over the 59 loads after the first: what the allocator's bookkeeping moves, far below
// one leaked 16 x 16 pack texture per load (about 45 KB in all) or one sky sphere (about 1.2 MB).
constexpr size_t kHeapNoise = 16 * 1024;

class LevelRelease : public LevelTest {
protected:
    // A level of each kind, written once: loading it into a new object is what a client does per map.
    struct Kind {
        const char* what;
        std::function<void(BSPTree8&)> load;
    };

    std::vector<Kind> kinds()
    {
        const std::string room = folder() + "/room.bsp", roomWad = folder() + "/room.wad";
        writeFile(room, roomFixture().bytes());
        writeFile(roomWad, wadPack({{"FLOOR", {255, 0, 0}}, {"WALL", {0, 255, 0}}}));
        // A Quake 3 floor under a sky shader: the level makes its sky mesh.
        const std::string scripts = folder() + "/scripts", sky = folder() + "/sky.bsp";
        std::filesystem::create_directory(scripts);
        const std::string shader = "textures/fixture/sky\n{\nsurfaceparm sky\n{\nmap none.tga\n}\n}\n";
        writeFile(scripts + "/sky.shader", std::vector<uint8_t>(shader.begin(), shader.end()));
        Q3Fixture q3 = Q3Fixture::floor();
        q3.Shaders = {"textures/fixture/sky"};
        writeFile(sky, q3.bytes());
        // A compiled level whose texture comes from a pack: the level fills a texture table slot.
        const std::string qsp = folder() + "/level.qsp", qspWad = folder() + "/level.wad";
        writeFile(qsp, QspFixture::floor().bytes());
        writeFile(qspWad, wadPack({{"FIXTURE_WALL", {0, 0, 255}}}));
        const auto open = [](BSPTree8& level, const std::string& path) {
            std::string name = path;
            level.Load(name);
        };
        return {
            {"Half-Life room",
             [=](BSPTree8& level) {
                 level.OpenPackWAD(roomWad);
                 open(level, room);
                 ASSERT_EQ(level.LightmapPageCount, 6);
             }},
            {"Quake 3 floor under a sky",
             [=](BSPTree8& level) {
                 std::string dir = scripts;
                 level.LoadShaderDirectory(dir);
                 open(level, sky);
                 ASSERT_GT(level.SkyMeshIndex, 0);
             }},
            {"QSP floor with a pack texture",
             [=](BSPTree8& level) {
                 level.OpenPackWAD(qspWad);
                 open(level, qsp);
                 ASSERT_EQ(level.PackTextureSlots.size(), 1u);
             }},
        };
    }
};

TEST_F(LevelRelease, SixtyLoadsEachWithANewLevelObjectEndWhereOneEnds)
{
    auto dev = useRecordingDevice();
    Scene8::create();
    engineState().device.SystemFont = std::make_shared<text::Font>(engineState().device.Device3D, text::FontDesc{});
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.what);
        const Held before = held();
        Held one, sixty;
        {
            std::shared_ptr<BSPTree8> level;
            for (int i = 1; i <= 60; ++i) {
                // As a client changes maps: the new object replaces the old, which nothing holds any more.
                level = BSPTree8::create();
                kind.load(*level);
                dev->clearCalls(); // the recorder's own list is no part of what the engine holds
                if (i == 1) one = held();
            }
            sixty = held();
            engineState().core.CurrentLevelTree.reset();
        }
        const Held none = held();
        EXPECT_EQ(sixty.meshSlots, one.meshSlots) << "one " << one << "; sixty " << sixty;
        EXPECT_EQ(sixty.meshesInUse, one.meshesInUse) << "one " << one << "; sixty " << sixty;
        EXPECT_EQ(sixty.textureSlots, one.textureSlots) << "one " << one << "; sixty " << sixty;
        EXPECT_EQ(sixty.texturesInUse, one.texturesInUse) << "one " << one << "; sixty " << sixty;
        EXPECT_LT(sixty.heap, one.heap + kHeapNoise) << "one " << one << "; sixty " << sixty;
        // Dropping the last one gives its slots back.
        EXPECT_EQ(none.meshesInUse, before.meshesInUse) << "before " << before << "; after " << none;
        EXPECT_EQ(none.texturesInUse, before.texturesInUse) << "before " << before << "; after " << none;
    }
}

TEST_F(LevelRelease, TheEngineObjectAndTheLevelMayGoInEitherOrder)
{
    for (const bool engineFirst : {true, false}) {
        SCOPED_TRACE(engineFirst ? "engine object released first" : "level dropped first");
        auto engine = std::make_unique<Quillmaren8>();
        engine->SetDebugFile(folder() + "/debug8.txt");
        auto dev = useRecordingDevice();
        Scene8::create();
        ASSERT_TRUE(engineState().core.ConsoleEnabled) << "the engine's default: release messages are drawn";
        auto level = BSPTree8::create();
        kinds()[1].load(*level); // the level with a sky mesh
        ASSERT_EQ(meshesInUse(), 1u);
        if (engineFirst) {
            engine.reset();
            ASSERT_EQ(engineState().device.Device3D, nullptr);
            dev->clearCalls();
            level.reset();
            EXPECT_TRUE(dev->calls().empty()) << "a level dropped after the engine draws nothing: " << dev->calls().front();
        } else {
            level.reset(); // the engine's current level keeps it
            ASSERT_EQ(meshesInUse(), 1u);
            engine.reset();
        }
        EXPECT_EQ(meshesInUse(), 0u) << "the sky mesh's slot is given back";
        EXPECT_FALSE(engineState().core.CurrentScreen) << "no screen outlives the engine's teardown";
        EXPECT_EQ(dev.use_count(), 1) << "nothing of the engine holds the released device";
    }
}

TEST_F(LevelRelease, ALevelOutlivingItsThreadsEngineStateLeavesThisThreadsDeviceAlone)
{
    const std::vector<Kind> all = kinds();
    std::shared_ptr<BSPTree8> level;
    std::thread maker([&] {
        engineState().device.Device3D = std::make_shared<gfx::RecordingDevice>();
        engineState().core.DebugFileName = folder() + "/debug8.txt";
        Scene8::create();
        level = BSPTree8::create();
        all[1].load(*level);
    });
    maker.join();
    ASSERT_NE(level, nullptr);
    ASSERT_GT(level->SkyMeshIndex, 0);
    auto dev = useRecordingDevice();
    Mesh8 mine = Scene8::create()->CreateMeshBuilder("mine");
    ASSERT_EQ(mine.GetIndex(), level->SkyMeshIndex) << "this thread's table has a mesh in the slot the sky had there";
    dev->clearCalls();
    level.reset();
    EXPECT_TRUE(dev->calls().empty()) << dev->calls().front();
    EXPECT_EQ(engineState().mesh.MeshTable.at(size_t(mine.GetIndex())).Owner, mine);
}

TEST_F(LevelRelease, AClientsMeshInTheSkysFormerSlotStaysOnScreenWhenTheLevelIsLoadedAgain)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    const std::vector<Kind> all = kinds();
    auto level = BSPTree8::create();
    all[1].load(*level);
    const int32_t skySlot = level->SkyMeshIndex;
    // The scene starts again: every mesh slot is free, and the client's first mesh takes the sky's.
    resetMeshTable();
    MaterialFactory8 materials;
    Mesh8 mine = scenetest::blockMesh(Texture8{});
    mine.SetMaterial(materials.CreateMaterialQuick(0.75f, 0.5f, 0.25f, 1));
    ASSERT_EQ(mine.GetIndex(), skySlot);
    all[1].load(*level);
    // Seen from above its middle.
    scene->SetViewFrustum(60, 1000);
    scene->SetCamera(32, 90, 20, 32, 0, 32);
    const gfx::SurfaceData s = scenetest::renderFrame(*scene, *dev);
    const uint32_t shown = qxtest::rgb32(s, s.width / 2, s.height / 2);
    EXPECT_TRUE(scenetest::near(shown, 0xBF8040)) << std::hex << shown;
}

} // namespace leveltest::release
