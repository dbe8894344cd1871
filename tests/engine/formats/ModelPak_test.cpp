// Tests of the model readers on entries of an open PAK archive: each entry read in memory under the caller's
// own name, nothing written on disk, and the names the model gives looked up beside it in the archive.
#include "ModelTestSupport.h"

#include "engine/core/Quillmaren8.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/names/PakArchive.h"
#include "engine/overlay/ErrorHandler8.h"
#include "engine/formats/Mesh3DS.h"
#include "engine/formats/MeshX.h"
#include "engine/formats/MilkshapeText.h"
#include "engine/formats/ModelQXM.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/PakBytes.h"
#include "tests/support/QxmWriter.h"
#include "tests/support/XFileFixtures.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

using namespace qx;
using namespace qxotest;

namespace {

// An archive of one entry: header, the data, then the 64-byte directory record.
Bytes onePak(const std::string& name, const Bytes& data)
{
    Bytes out(12, 0);
    std::memcpy(out.data(), "PACK", 4);
    for (uint8_t b : data) out.push_back(b);
    const uint32_t directory = uint32_t(out.size());
    Bytes record(64, 0);
    std::memcpy(record.data(), name.data(), name.size());
    const auto put = [](Bytes& b, size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k)
            b[at + k] = uint8_t(v >> (8 * k));
    };
    put(record, 56, 12);
    put(record, 60, uint32_t(data.size()));
    for (uint8_t b : record) out.push_back(b);
    put(out, 4, directory);
    put(out, 8, 64);
    return out;
}

class ModelPakTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // A temporary folder of the test's own, which must stay empty.
        const char* tmp = std::getenv("TMPDIR");
        if (tmp != nullptr) tmpdir_ = tmp;
        std::filesystem::create_directories(file("tmp"));
        ::setenv("TMPDIR", file("tmp").c_str(), 1);
    }
    void TearDown() override
    {
        PakArchive::close();
        if (tmpdir_) {
            ::setenv("TMPDIR", tmpdir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        ModelTest::TearDown();
    }

    // Loads the entry through the reader; returns the name the reader left in the caller's variable.
    std::string loadFromPak(const Bytes& data, const std::function<void(std::string&)>& load, bool fails)
    {
        writeBytes(file("models.pak"), onePak("inside.bin", data));
        PakArchive::open(file("models.pak"));
        std::string name = "inside.bin";
        EXPECT_EQ(errorCode([&] { load(name); }) != 0, fails);
        return name;
    }

    std::optional<std::string> tmpdir_;
};

TEST_F(ModelPakTest, EachReaderReadsTheEntryInMemoryUnderTheCallersNameAndWritesNothing)
{
    qxtest::QxmModel model;
    model.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    model.indices = {0, 1, 2};
    model.groups = {{-1, 0, 1, "g"}};
    model.materials = {qxtest::QxmMaterial{}};
    const Bytes qxm = qxtest::writeQxm(model);
    const std::string text =
        "Meshes: 1\n\"m\" 0 0\n3\n0 0 0 0 0 0 -1\n0 1 0 0 0 0 -1\n0 0 0 1 0 0 -1\n0\n1\n0 0 1 2 0 0 0 1\n";
    struct Case {
        const char* what;
        Bytes data;
        std::function<void(std::string&, Mesh8)> load;
        bool fails;
        int32_t vertices;
    };
    const std::vector<Case> cases = {
        {"native model", qxm, [](std::string& n, Mesh8 m) { ModelQXM::LoadQXModel(n, m, false, false); }, false, 3},
        {"malformed native model", Bytes(qxm.begin(), qxm.begin() + 90),
         [](std::string& n, Mesh8 m) { ModelQXM::LoadQXModel(n, m); }, true, 0},
        {"3D Studio", Bytes{0x4D, 0x4D, 6, 0, 0, 0}, [](std::string& n, Mesh8 m) { Mesh3DS::Load3DsMesh(n, m); }, false,
         0},
        {"malformed 3D Studio", Bytes{0x4D, 0x4D, 2, 0, 0, 0},
         [](std::string& n, Mesh8 m) { Mesh3DS::Load3DsMesh(n, m); }, true, 0},
        {"MilkShape text", Bytes(text.begin(), text.end()),
         [](std::string& n, Mesh8 m) { MilkshapeText::LoadMilkshape3DAsciiFile(n, m); }, false, 3},
    };
    for (const Case& c : cases) {
        Mesh8 mesh = createMeshInTable("pak");
        const std::string name = loadFromPak(
            c.data, [&](std::string& n) { c.load(n, mesh); }, c.fails);
        EXPECT_EQ(name, "inside.bin") << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(file("tmp"))) << c.what << ": a file or folder expanded on disk";
        EXPECT_EQ(mesh.record().Geometry.VertexCount, c.vertices) << c.what;
        PakArchive::close();
    }
}

TEST_F(ModelPakTest, NamesFindingOneEntryOfTheArchiveLoadOneTexture)
{
    // The model on disk names an image that only the archive holds, in two cases and twice each.
    const Bytes image = readBytes(writeBmp("made.bmp"));
    std::filesystem::remove(file("made.bmp"));
    writeBytes(file("skins.pak"), onePak("textures\\skin.bmp", image));
    PakArchive::open(file("skins.pak"));
    qxtest::QxmModel model;
    model.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    model.indices = {0, 1, 2};
    model.groups = {{0, 0, 1, "g"}};
    for (const char* name : {"textures\\skin.bmp", "TEXTURES\\SKIN.BMP", "textures\\skin.bmp", "Textures\\skin.BMP"}) {
        qxtest::QxmMaterial material;
        material.texture = name;
        model.materials.push_back(material);
    }
    writeBytes(file("named.qxm"), qxtest::writeQxm(model));
    std::string name = "named.qxm";
    ModelQXM::LoadQXModel(name, createMeshInTable("named"));
    EXPECT_EQ(qxtest::texturesInUse(), 1);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u);
}

TEST_F(ModelPakTest, AnXModelInAnArchivesFolderFindsItsTextureBesideIt)
{
    const Bytes image = readBytes(writeBmp("made.bmp"));
    std::filesystem::remove(file("made.bmp"));
    const std::string x = qxtest::kBodyArmText;
    const std::string pak = qxtest::pakBytes({{"models/body.x", x}, {"models/red.bmp", std::string(image.begin(), image.end())}});
    writeBytes(file("models.pak"), Bytes(pak.begin(), pak.end()));
    PakArchive::open(file("models.pak"));
    std::string name = "models/body.x";
    Mesh8 mesh = createMeshInTable("body");
    MeshX::LoadXFile(name, mesh);
    const MeshGeometry& g = mesh.record().Geometry;
    ASSERT_EQ(g.GroupCount, 2) << "Red, then the arm's own";
    EXPECT_GT(g.Groups[1].TextureSlot, 0) << "red.bmp beside the model in the archive";
    EXPECT_EQ(name, "models/body.x");
    EXPECT_TRUE(std::filesystem::is_empty(file("tmp")));
}

} // namespace

namespace {

// A 24-bit BMP of w x h pixels as bytes.
std::string bmpBytes(const std::string& scratch, int32_t w, int32_t h)
{
    qx::gfx::SurfaceData s;
    s.width = w;
    s.height = h;
    s.format = qx::gfx::FMT_X8R8G8B8;
    s.pitch = w * 4;
    s.bytes.assign(size_t(w * h * 4), 0x60);
    qx::gfx::BmpImage::write(scratch, s);
    const Bytes bytes = fileBytes(scratch);
    std::filesystem::remove(scratch);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// An error handler that opens or closes an archive while a model loads: the load keeps reading the archive it
// began with (its folders there are that archive's, never another's of the same number); later loads see the
// archive open then.
TEST_F(ModelPakTest, AnArchiveOpenedOrClosedWhileAModelLoadsIsTheArchiveOfLaterLoadsOnly)
{
    const std::string tall = bmpBytes(file("tall.bmp"), 4, 16), wide = bmpBytes(file("wide.bmp"), 16, 4);
    std::string model = "xof 0303txt 0032\nMesh One {\n 3;\n 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n"
                        " MeshMaterialList {\n  2; 1; 0;;\n";
    for (const char* map : {"missing.bmp", "skin2.bmp"})
        model += std::string("  Material { 1.0;1.0;1.0;1.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { \"") +
                 map + "\"; } }\n";
    model += " }\n}\n";
    // The first folder of each archive: models/ in p1, sounds/ in p2, each with a skin2.bmp of its own.
    const std::string p1 = qxtest::pakBytes({{"models/body.x", model}, {"models/skin2.bmp", tall}});
    const std::string p2 = qxtest::pakBytes({{"sounds/skin2.bmp", wide}, {"maps/x.bmp", wide}});
    writeBytes(file("p1.pak"), Bytes(p1.begin(), p1.end()));
    writeBytes(file("p2.pak"), Bytes(p2.begin(), p2.end()));
    auto engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile(file("debug.txt"));
    engine->SetDebugMode(true);
    const struct {
        const char* what;
        std::function<void()> inside; // what the handler does while the model loads
        bool p2Open;                  // after the load
    } cases[] = {
        {"closed and p2 opened", [&] { engine->ClosePAKFile(); engine->OpenPAKFile("p2.pak"); }, true},
        {"closed", [&] { engine->ClosePAKFile(); }, false},
        {"p2 opened over it (which closes it)", [&] { engine->OpenPAKFile("p2.pak"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine->ClosePAKFile();
        engine->OpenPAKFile("p1.pak");
        ASSERT_TRUE(engineState().core.Pak.PakOpen);
        int reports = 0;
        auto handler = std::make_shared<ErrorHandler8>();
        handler->OnError = [&](int32_t&, std::string&, std::string&, bool& cancel) {
            if (reports++ == 0) c.inside();
            cancel = true;
        };
        handler->Register();
        std::string name = "models/body.x";
        Mesh8 mesh = createMeshInTable(c.what);
        MeshX::LoadXFile(name, mesh);
        handler->Unregister();
        EXPECT_EQ(reports, 1) << "missing.bmp reported";
        ASSERT_EQ(mesh.record().Geometry.GroupCount, 2);
        EXPECT_EQ(qxtest::groupTexture(mesh, 0), std::make_pair(0, 0));
        EXPECT_EQ(qxtest::groupTexture(mesh, 1), std::make_pair(4, 16))
            << "skin2.bmp beside the model, its own picture in the archive the load began with";
        EXPECT_EQ(engineState().core.Pak.PakOpen, c.p2Open);
        EXPECT_FALSE(QuillmarenGlobal::FileExists("models/skin2.bmp")) << "p1 is closed for later loads";
        EXPECT_EQ(QuillmarenGlobal::FileExists("sounds/skin2.bmp"), c.p2Open);
        resetTables();
    }
    engine->ClosePAKFile();
    engine.reset();
}
