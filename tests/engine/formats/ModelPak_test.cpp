// Tests of the model readers on entries of an open PAK archive: each entry read in memory under the caller's
// own name, nothing written on disk, and the names the model gives looked up beside it in the archive.
#include "ModelTestSupport.h"

#include "engine/names/PakArchive.h"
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
