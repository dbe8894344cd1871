// The two sources of names under one rule: the same files on disk and as archive entries give the same answer
// for every spelling, folders that differ only in case included; a folder reopened is checked to be the same.
#include "tests/engine/core/CoreTestSupport.h"

#include "engine/core/EngineState.h"
#include "engine/names/DiskFolders.h"
#include "engine/names/LoadNames.h"
#include "engine/names/PakArchive.h"
#include "runtime/LoadBudget.h"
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

} // namespace
