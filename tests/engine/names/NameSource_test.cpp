// The two sources of names under one rule: the same files on disk and as archive entries give the same answer
// for every spelling, folders that differ only in case included; a folder reopened is checked to be the same.
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/MeshX.h"
#include "engine/names/DiskFolders.h"
#include "engine/names/LoadNames.h"
#include "engine/names/PakArchive.h"
#include "runtime/LoadBudget.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/PakBytes.h"

#include <filesystem>
#include <optional>

using namespace qx;
namespace fs = std::filesystem;

namespace {

using Status = NamedFile::Status;

// Listed in an order that is not byte order, each file holding its own name.
const std::vector<std::string> kFiles = {
    "tex/a.bmp",     "TEX/x.bmp",      "tex/B.TGA",         "ZEBRA/zed.tga", "maps/wall.JPG", "maps/Wall.jpg",
    "maps/sub/deep.png", "Maps/only.bmp", "maps/wall2.jpg", "maps/WALL2.TGA",
    // Folders at names a file could have: x.bmp beside x.png, a.bmp beside its case twin A.bmp, and B.bmp the
    // byte-order first beside its twin b.bmp.
    "x.bmp/y.bmp", "x.png", "a.bmp/y.bmp", "A.bmp", "B.bmp/y.bmp", "b.bmp",
};

enum class Mode { ByCase, Exact, Image };

struct Row {
    std::string name;
    Mode mode;
    std::optional<std::string> reached; // the file, as the fixture names it
};

// The rule by hand: each part as spelt, else the byte-order first of its folder's entries equal but for case,
// and the walk goes on from that one alone.
const Row kRows[] = {
    {"TEX/x.bmp", Mode::ByCase, "TEX/x.bmp"},
    {"tex/a.bmp", Mode::ByCase, "tex/a.bmp"},
    {"Tex/a.bmp", Mode::ByCase, std::nullopt}, // "Tex" is "TEX" ("TEX" < "tex"), which holds no a.bmp
    {"Tex/x.bmp", Mode::ByCase, "TEX/x.bmp"},
    {"tEX/A.BMP", Mode::ByCase, std::nullopt},
    {"tex/A.BMP", Mode::ByCase, "tex/a.bmp"},
    {"tex/b.tga", Mode::ByCase, "tex/B.TGA"},
    {"zebra/ZED.TGA", Mode::ByCase, "ZEBRA/zed.tga"}, // a 'z' matched without case
    {"maps/wall.jpg", Mode::ByCase, "maps/Wall.jpg"}, // "Wall.jpg" < "wall.JPG"
    {"MAPS/only.bmp", Mode::ByCase, "Maps/only.bmp"}, // "Maps" < "maps"
    {"MAPS/sub/deep.png", Mode::ByCase, std::nullopt}, // "Maps" holds no sub
    {"maps/SUB/DEEP.PNG", Mode::ByCase, "maps/sub/deep.png"},
    {"ZEBRA/zed.tga", Mode::Exact, "ZEBRA/zed.tga"},
    {"zebra/zed.tga", Mode::Exact, std::nullopt},
    {"TEX/X.BMP", Mode::Exact, std::nullopt},
    {"tex/a.bmp", Mode::Exact, "tex/a.bmp"},
    {"maps/wall.JPG", Mode::Exact, "maps/wall.JPG"},
    {"maps/wall", Mode::Image, "maps/Wall.jpg"},   // no extension spelt exactly: ".jpg" by case
    {"maps/wall2", Mode::Image, "maps/wall2.jpg"}, // ".jpg" spelt exactly before ".tga" by case
    {"tex/b", Mode::Image, "tex/B.TGA"},
    {"TEX/X", Mode::Image, "TEX/x.bmp"},
    {"Tex/a", Mode::Image, std::nullopt},
    {"zebra/zed.png", Mode::Image, "ZEBRA/zed.tga"},
    // A folder at a name is no file on either source: the search goes on.
    {"x.bmp", Mode::ByCase, std::nullopt},
    {"x.bmp", Mode::Image, "x.png"}, // the next image extension
    {"X.BMP", Mode::Image, "x.png"},
    {"x.bmp/y.bmp", Mode::ByCase, "x.bmp/y.bmp"},
    {"a.bmp", Mode::ByCase, "A.bmp"}, // the case twin ("A.bmp" < "a.bmp")
    {"a.bmp", Mode::Exact, std::nullopt},
    {"A.bmp", Mode::Exact, "A.bmp"},
    {"a", Mode::Image, "A.bmp"},
    {"a.bmp/y.bmp", Mode::ByCase, "a.bmp/y.bmp"},
    {"A.BMP/y.bmp", Mode::ByCase, std::nullopt}, // "A.bmp" is the byte-order first, and a file
    {"B.BMP", Mode::ByCase, std::nullopt},       // "B.bmp" is the byte-order first, and a folder
    {"b.bmp", Mode::ByCase, "b.bmp"},
    {"B.bmp", Mode::Image, std::nullopt}, // every spelling by case takes the folder "B.bmp"
    {"b", Mode::Image, "b.bmp"},
};

class NameSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engineState().core.DebugFileName = work.file("log.txt");
        fs::create_directories(work.file("disk"));
        fs::create_directories(work.file("archive"));
        for (const std::string& name : kFiles) {
            fs::create_directories(fs::path(work.file("disk/" + name)).parent_path());
            coretest::writeText(work.file("disk/" + name), name);
        }
        std::vector<std::pair<std::string, std::string>> entries;
        for (const std::string& name : kFiles) entries.emplace_back(name, name);
        coretest::writeText(work.file("archive/test.pak"), qxtest::pakBytes(entries));
    }
    void TearDown() override
    {
        PakArchive::close();
        fs::current_path(work.path());
        engineState().core.DebugFileName.clear();
    }

    static NamedFile look(const Row& row)
    {
        switch (row.mode) {
        case Mode::ByCase: return findNamedFile(row.name);
        case Mode::Exact: return findExactNamedFile(row.name);
        case Mode::Image: return findImage(row.name);
        }
        return {};
    }

    coretest::WorkFolder work;
    rt::LoadBudget budget{"names", 0, {}};
};

TEST_F(NameSourceTest, DiskAndArchiveGiveTheSameAnswerForEverySpellingFolderTwinsIncluded)
{
    for (const bool inArchive : {false, true}) {
        fs::current_path(work.file(inArchive ? "archive" : "disk"));
        if (inArchive) {
            PakArchive::open("test.pak");
            ASSERT_TRUE(engineState().core.Pak.PakOpen);
        }
        const std::string root = fs::canonical(work.file("disk")).string() + "/";
        const LoadNames names;
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.name + (inArchive ? " in the archive" : " on disk") + " mode " +
                         std::to_string(int(row.mode)));
            const NamedFile f = look(row);
            if (!row.reached) {
                EXPECT_EQ(f.status, Status::Missing);
                continue;
            }
            ASSERT_TRUE(f.found());
            EXPECT_EQ(f.inArchive(), inArchive);
            EXPECT_EQ(inArchive ? f.path : f.path.substr(std::min(f.path.size(), root.size())), *row.reached);
        }
    }
}

TEST_F(NameSourceTest, AFolderReopenedAfterItWasLetGoMustBeTheFolderTheLoadFirstFound)
{
    fs::current_path(work.file("disk"));
    for (int i = 0; i < 12; ++i) {
        fs::create_directories("f" + std::to_string(i));
        coretest::writeText("f" + std::to_string(i) + "/x.tga", "x");
    }
    fs::create_directories("other");
    coretest::writeText("other/y.tga", "in another folder");
    const LoadNames names;
    ASSERT_TRUE(findNamedFile("f0/x.tga").found());
    // More folders than the load keeps open: f0's descriptor is let go.
    for (int i = 1; i < 12; ++i) ASSERT_TRUE(findNamedFile("f" + std::to_string(i) + "/x.tga").found());
    fs::rename("f0", "f0-old");
    fs::rename("other", "f0");
    EXPECT_EQ(findNamedFile("f0/y.tga").status, Status::Missing) << "f0 is now another folder";
    EXPECT_TRUE(findNamedFile("f0/x.tga").again) << "the first answer";
}

// The same trees of folders at names, through what a client sees: a model's textures, LoadTexture and FileExists.
class FolderAtANameTest : public scenetest::LoggedSceneTest {
protected:
    void SetUp() override
    {
        LoggedSceneTest::SetUp();
        useRecordingDevice();
        previous_ = fs::current_path();
    }
    void TearDown() override
    {
        PakArchive::close();
        fs::current_path(previous_);
        LoggedSceneTest::TearDown();
    }
    fs::path previous_;
};


TEST_F(FolderAtANameTest, AModelsTexturesLoadTextureAndFileExistsGiveOneAnswerFromDiskAndArchive)
{
    using Size = std::pair<int32_t, int32_t>;
    const struct {
        const char* name;
        Size modelTexture; // the name as a model's texture (image extensions tried)
        Size loaded;       // LoadTexture of the name
        bool exists;       // FileExists
    } rows[] = {
        {"x.bmp", {3, 5}, {0, 0}, false}, // a folder: a texture goes on to x.png
        {"X.BMP", {3, 5}, {0, 0}, false},
        {"a.bmp", {5, 2}, {5, 2}, true}, // a folder: its case twin A.bmp
        {"A.bmp", {5, 2}, {5, 2}, true},
        {"x.png", {3, 5}, {3, 5}, true},
    };
    std::vector<std::string> maps;
    for (const auto& row : rows) maps.push_back(row.name);
    std::string model = "xof 0303txt 0032\nMesh One {\n 3;\n 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n";
    model += " MeshMaterialList {\n  " + std::to_string(maps.size()) + "; 1; 0;;\n";
    for (const std::string& m : maps)
        model += "  Material { 1.0;1.0;1.0;1.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { \"" + m + "\"; } }\n";
    model += " }\n}\n";
    const std::vector<uint8_t> png = qxtest::oneColourPng(3, 5, 0x60);
    const std::string bmp = coretest::readText(writeBmp("A.bmp", 5, 2, 0x203040));
    const std::string other = coretest::readText(writeBmp("y.bmp", 2, 7, 0x506070));
    const std::vector<std::pair<std::string, std::string>> files = {
        {"x.bmp/y.bmp", other}, {"x.png", std::string(png.begin(), png.end())}, {"a.bmp/y.bmp", other},
        {"A.bmp", bmp},         {"body.x", model},
    };
    fs::create_directories(folder() + "/disk");
    fs::create_directories(folder() + "/archive");
    for (const auto& [name, bytes] : files) {
        fs::create_directories(fs::path(folder() + "/disk/" + name).parent_path());
        coretest::writeText(folder() + "/disk/" + name, bytes);
    }
    coretest::writeText(folder() + "/archive/test.pak", qxtest::pakBytes(files));
    TextureFactory8 factory;
    for (const bool inArchive : {false, true}) {
        fs::current_path(folder() + (inArchive ? "/archive" : "/disk"));
        if (inArchive) {
            PakArchive::open("test.pak");
            ASSERT_TRUE(engineState().core.Pak.PakOpen);
        }
        factory.DeleteAll();
        std::string body = "body.x";
        Mesh8 mesh = createMeshInTable(inArchive ? "in the archive" : "on disk");
        MeshX::LoadXFile(body, mesh);
        for (size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(std::string(rows[i].name) + (inArchive ? " in the archive" : " on disk"));
            EXPECT_EQ(qxtest::groupTexture(mesh, int(i)), rows[i].modelTexture);
            const Texture8 t = factory.LoadTexture(rows[i].name, std::string("loaded ") + rows[i].name);
            EXPECT_EQ(t.GetIndex() > 0 ? Size(t.GetTextureWidth(), t.GetTextureHeight()) : Size(0, 0), rows[i].loaded);
            EXPECT_EQ(QuillmarenGlobal::FileExists(rows[i].name), rows[i].exists);
        }
    }
}

} // namespace
