// The global helper object's lookups over the engine tables, decals, texture dumps and mesh release.
#include "GlobalsTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/core/InputEngine8.h"
#include "engine/mesh/MeshTable.h"
#include "engine/overlay/ErrorHandler8.h"
#include "engine/scene/MaterialFactory8.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <fstream>

namespace globalstest {
namespace {

// Adds error-report capture to the shared fixture, keeping every report raised while the handler
// is registered.
class Globals8Lookups : public GlobalsTest {
protected:
    void TearDown() override
    {
        // The handler is unregistered before the base tear-down because its callback captures this
        // fixture.
        if (handler_) handler_->Unregister();
        GlobalsTest::TearDown();
    }

    // Catches the error reports (and keeps the engine from drawing its box).
    void catchReports()
    {
        handler_ = std::make_shared<ErrorHandler8>();
        // The lambda captures this, so the registration must end in TearDown before the fixture is
        // destroyed.
        handler_->OnError = [this](int32_t& number, std::string& place, std::string& description, bool& cancel) {
            reports.push_back({number, place, description});
            cancel = true;
        };
        handler_->Register();
    }

    struct Report {
        int32_t number;
        std::string place, description;
    };
    // catchReports' handler fills this in the order the reports arrive.
    std::vector<Report> reports;

private:
    std::shared_ptr<ErrorHandler8> handler_;
};

TEST_F(Globals8Lookups, TexturesAreFoundByNameWithoutRegardToCase)
{
    nameTextures({"Grass", "Rock", "ROCK"});
    ASSERT_TRUE(globals().GetTex("rOcK").has_value());
    // "ROCK" in slot 3 would also match, but the lookup returns slot 2.
    EXPECT_EQ(globals().GetTex("rOcK")->GetIndex(), 2) << "the first match wins";
    EXPECT_EQ(globals().GetTexIndex("GRASS"), 1);
    // A miss from GetTexIndex gives 0, a number no named slot has.
    EXPECT_EQ(globals().GetTexIndex("Sand"), 0);
    EXPECT_TRUE(logLines().empty()) << "a hit and GetTexIndex log nothing";
}

TEST_F(Globals8Lookups, ATextureMissIsLoggedAndInDebugModeReported)
{
    catchReports();
    nameTextures({"Grass"});
    // A miss always writes a log line, but with DebugMode 0 it raises no report.
    EXPECT_FALSE(globals().GetTex("Sand").has_value());
    EXPECT_TRUE(reports.empty());
    engineState().core.DebugMode = 1;
    // With DebugMode 1 a miss both logs and reports, so the log holds two lines while reports
    // holds only one.
    EXPECT_FALSE(globals().GetTex("Mud").has_value());
    EXPECT_EQ(logLines(), (std::vector<std::string>{"TEXTURE MANAGER : 'Sand' texture not found in library.",
                                                    "TEXTURE MANAGER : 'Mud' texture not found in library."}));
    ASSERT_EQ(reports.size(), 1u);
    // These are the exact number, place and text that the texture lookup passes to the handler.
    EXPECT_EQ(reports[0].number, 15);
    EXPECT_EQ(reports[0].place, "TEXTURE MANAGER");
    EXPECT_EQ(reports[0].description, "'Mud' texture not found in texture library. \r\n"
                                      "TODO : Check the GetTex() macro in your code and doublecheck the texture names");
}

TEST_F(Globals8Lookups, EmptyTablesFindNothing)
{
    EXPECT_FALSE(globals().GetTex("Grass").has_value());
    EXPECT_EQ(globals().GetTexIndex("Grass"), 0);
    EXPECT_EQ(globals().GetMesh("Mesh1"), Mesh8());
    EXPECT_EQ(globals().GetSprite("Sprite 1"), 0);
    EXPECT_EQ(globals().GetShader("water"), nullptr);
    EXPECT_EQ(globals().GetActorQXM("soldier"), nullptr);
    EXPECT_EQ(globals().GetSound("bang"), 0);
    EXPECT_EQ(globals().GetTerrain("hills"), 0);
    // Of all these lookups, only the name-by-number one raises an error instead of returning an
    // empty value.
    EXPECT_EQ(errorCode([] { (void)globals().GetTexNameFromId(1); }), QX_ERR_SUBSCRIPT);
}

TEST_F(Globals8Lookups, TextureNamesByNumberAndHandle)
{
    nameTextures({"Grass", "Rock"});
    // The number indexes the table directly, so 2 gives "Rock". Slot 0 exists but has no name, so
    // it gives an empty name rather than an error.
    EXPECT_EQ(globals().GetTexNameFromId(2), "Rock");
    EXPECT_EQ(globals().GetTexNameFromId(0), "");
    EXPECT_EQ(globals().GetTexNameFromObject(Texture8{1}), "Grass");
    // With two names the table has slots 0 to 2, so 3 and -1 are out of range, and so is a handle
    // with index 9.
    EXPECT_EQ(errorCode([] { (void)globals().GetTexNameFromId(3); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([] { (void)globals().GetTexNameFromId(-1); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([] { (void)globals().GetTexNameFromObject(Texture8{9}); }), QX_ERR_SUBSCRIPT);
}

TEST_F(Globals8Lookups, MaterialsByNameAndTheirMissReport)
{
    catchReports();
    MaterialFactory8 materials;
    // CreateMaterial returns the new material's number, and GetMat must return it for any casing
    // of the name.
    const int16_t stone = materials.CreateMaterial("Stone");
    EXPECT_EQ(globals().GetMat("sTONE"), stone);
    engineState().core.DebugMode = 1;
    // A material miss returns 0 and, in DebugMode, logs and reports just as a texture miss does,
    // with its own wording.
    EXPECT_EQ(globals().GetMat("Glass"), 0);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"MATERIAL MANAGER : 'Glass' material not found in library."}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].place, "MATERIAL MANAGER");
    EXPECT_EQ(reports[0].description,
              "'Glass' material not found in material library. \r\n"
              "TODO : Check the GetMat() macro in your code and doublecheck the material names");
}

TEST_F(Globals8Lookups, MeshesByNameFollowTheSlotsContents)
{
    Mesh8 tree = createMeshInTable("tree");
    Mesh8 rock = createMeshInTable("rock");
    EXPECT_EQ(globals().GetMesh("TREE"), tree);
    EXPECT_EQ(globals().GetMesh("Rock"), rock);
    // DestroyMesh empties slot 1, so the name "tree" no longer matches.
    globals().DestroyMesh(tree);
    EXPECT_EQ(globals().GetMesh("tree"), Mesh8());
    Mesh8 bush = createMeshInTable("bush");
    EXPECT_EQ(bush.GetIndex(), 1) << "the freed slot is reused";
    EXPECT_EQ(globals().GetMesh("BUSH"), bush);
    // The reused slot now holds "bush", so the old name still finds nothing.
    EXPECT_EQ(globals().GetMesh("tree"), Mesh8());
}

TEST_F(Globals8Lookups, MeshesByNumber)
{
    Mesh8 tree = createMeshInTable("tree");
    // GetMesh2 indexes the table by slot number. With one mesh only slot 1 is valid, and 2 and -1
    // raise the subscript error.
    EXPECT_EQ(globals().GetMesh2(1), tree);
    EXPECT_EQ(errorCode([] { (void)globals().GetMesh2(2); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([] { (void)globals().GetMesh2(-1); }), QX_ERR_SUBSCRIPT);
    globals().DestroyMesh(tree);
    EXPECT_EQ(globals().GetMesh2(1), Mesh8()) << "a destroyed mesh gives nothing";
}

TEST_F(Globals8Lookups, DestroyMeshDropsTheTablesReferenceAndClearsTheVariable)
{
    Mesh8 tree = createMeshInTable("tree");
    Mesh8 kept = tree;
    globals().DestroyMesh(tree);
    // DestroyMesh also resets the caller's variable through its reference parameter.
    EXPECT_TRUE(tree.isNothing());
    EXPECT_NE(engineState().mesh.MeshTable[1].InUse, 0) << "another reference keeps the slot";
    // After the destroy the table no longer holds a reference, so the copy kept here is the only
    // holder.
    EXPECT_EQ(kept.referenceCount(), 1);
    kept = Mesh8();
    // Dropping that last reference frees the slot.
    EXPECT_EQ(engineState().mesh.MeshTable[1].InUse, 0);
    Mesh8 nothing;
    // Destroying an empty handle is accepted, and the handle stays empty.
    globals().DestroyMesh(nothing);
    EXPECT_TRUE(nothing.isNothing());
}

TEST_F(Globals8Lookups, SpritesByName)
{
    OverlayState& o = engineState().overlay;
    o.SpriteTable.resize(3);
    o.SpriteTable[1].Name = "Sprite 1";
    o.SpriteTable[2].Name = "Coin";
    // SpriteCount bounds the search to slots 1 and 2. Slot 0 stays unnamed, and its number 0 is
    // the not-found answer.
    o.SpriteCount = 2;
    EXPECT_EQ(globals().GetSprite("COIN"), 2);
    EXPECT_EQ(globals().GetSprite("sprite 1"), 1);
    EXPECT_EQ(globals().GetSprite("Gem"), 0);
}

// A locale whose upper-case i is no I (Turkish) changes no lookup: every table folds names by ASCII alone.
TEST_F(Globals8Lookups, EveryTableFindsItsNamesByAsciiCaseWhateverTheLocale)
{
    nameTextures({"skin"});
    // Each table gets one name containing an i or I, so if a lookup folded case with the locale,
    // the Turkish rules would break the match.
    const int16_t mist = MaterialFactory8().CreateMaterial("mist");
    const Mesh8 pine = createMeshInTable("PINE");
    OverlayState& o = engineState().overlay;
    o.SpriteTable.resize(2);
    o.SpriteTable[1].Name = "iris";
    o.SpriteCount = 1;
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The locale is restored before skipping because GTEST_SKIP returns from the test, and the
    // process-wide locale would otherwise stay Turkish for later tests.
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr || std::toupper('i') == 'I') {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale where toupper('i') is not 'I'";
    }
    // All four lookups run while the Turkish locale is active, and only their results are kept.
    const std::pair<const char*, bool> rows[] = {
        {"texture SKIN", globals().GetTexIndex("SKIN") == 1},
        {"material MIST", globals().GetMat("MIST") == mist},
        {"mesh pine", globals().GetMesh("pine") == pine},
        {"sprite IRIS", globals().GetSprite("IRIS") == 1},
    };
    // The locale is restored before the checks, so nothing after this line runs under the Turkish
    // one.
    std::setlocale(LC_ALL, saved.c_str());
    for (const auto& [what, found] : rows) EXPECT_TRUE(found) << what;
}

TEST_F(Globals8Lookups, ActorPickingNeedsAnInputEngineAndAnActor)
{
    engineState().core.CurrentInputEngine.reset();
    std::string bone = "kept";
    // With no input engine the call fails before it writes the bone name, so that name keeps its
    // old text.
    EXPECT_EQ(errorCode([&] { (void)globals().ActorPicking(nullptr, bone); }), QX_ERR_OBJECT_MISSING);
    EXPECT_EQ(bone, "kept");
}

TEST_F(Globals8Lookups, ADecalIsATexturedSquareOffTheSurface)
{
    useRecordingDevice();
    // Corners come out at plus and minus 1, so the fourth argument is the square's full width. The
    // last argument, 500, is stored as the record's death time.
    Mesh8 decal = globals().CreateDecal({0, 0, 0}, {0, 1, 0}, Texture8{3}, 2, 500);
    ASSERT_FALSE(decal.isNothing());
    const MeshRecord& rec = engineState().mesh.MeshTable.at(static_cast<size_t>(decal.GetIndex()));
    EXPECT_EQ(rec.Name, "Decal");
    // The decal sits one unit along the normal from the given point, which gives (0, 1, 0) here.
    expectVector(decal.GetPosition(), 0, 1, 0);
    EXPECT_EQ(rec.DeathTime, 500);
    EXPECT_EQ(rec.Geometry.PrimitiveType, 5);
    EXPECT_EQ(rec.Geometry.VertexType, 706);
    ASSERT_GE(rec.Geometry.Vertices.size(), 4u);
    // Corners are stored relative to the decal's position, in this order, and all of them lie
    // across the normal.
    const QX_VECTOR3 corners[] = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const NormalVertex& v = rec.Geometry.Vertices[i];
        expectVector({v.x, v.y, v.z}, corners[i].x, corners[i].y, corners[i].z);
    }
    EXPECT_NE(engineState().core.CurrentScene, nullptr) << "the scene is made on first use";
}

TEST_F(Globals8Lookups, ADecalOnASlopeLiesAcrossItsNormal)
{
    useRecordingDevice();
    const float s = std::sqrt(0.5f);
    // A width of 4 puts each corner 2 along each of two directions across the normal, so its
    // distance from the centre is sqrt(2^2 + 2^2) = sqrt(8). The death time is left at its
    // default.
    Mesh8 decal = globals().CreateDecal({5, 0, 0}, {s, s, 0}, Texture8{}, 4);
    const MeshRecord& rec = engineState().mesh.MeshTable.at(static_cast<size_t>(decal.GetIndex()));
    // Again the position is one unit along the unit normal: 5 + s, s, 0.
    expectVector(decal.GetPosition(), 5 + s, s, 0);
    for (size_t i = 0; i < 4; ++i) {
        const NormalVertex& v = rec.Geometry.Vertices[i];
        EXPECT_NEAR(v.x * s + v.y * s, 0, 1e-5f) << "corner " << i << " lies in the surface";
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), std::sqrt(8.0f), 1e-4f);
    }
}

TEST_F(Globals8Lookups, SaveTextureWritesA24BitBmp)
{
    auto dev = useRecordingDevice();
    nameTextures({"Grass"});
    // Slot 1 gets a 2 x 2 device texture so SaveTexture has pixels to write.
    engineState().scene.TextureTable[1].Texture = dev->CreateTexture(2, 2, 1, gfx::FMT_X8R8G8B8);
    const std::string file = folder() + "/grass.bmp";
    globals().SaveTexture(Texture8{1}, file);
    const std::string bytes = coretest::readText(file);
    ASSERT_GE(bytes.size(), 30u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // Byte 28 of a BMP file holds the bits per pixel, here 24.
    EXPECT_EQ(static_cast<int>(bytes[28]), 24);
    // Handle 7 lies outside the one-name table, so the save fails with an error.
    EXPECT_NE(errorCode([] { globals().SaveTexture(Texture8{7}, "x.bmp"); }), 0);
}

} // namespace
} // namespace globalstest
