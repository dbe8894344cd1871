// The names rule of writers: a name is written where the readers read it (folders and the file matched by case,
// drives, "." and "..", links), a new file keeps its spelling, and the write goes through the folder held then.
#include "tests/engine/core/CoreTestSupport.h"

#include "engine/core/EngineState.h"
#include "engine/names/ClientFile.h"
#include "engine/names/HeldFile.h"
#include "engine/names/LoadNames.h"
#include "engine/names/WriteName.h"
#include "runtime/Paths.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace qx;
namespace fs = std::filesystem;

namespace {

// Listed in an order that is not byte order, each file holding its own name.
const std::vector<std::string> kWrittenFiles = {
    "tex/a.bmp", "TEX/x.bmp", "tex/B.TGA", "maps/wall.JPG", "maps/Wall.jpg", "Maps/only.bmp", "maps/sub/deep.png",
};

class WriteName : public ::testing::Test {
protected:
    void SetUp() override
    {
        engineState().core.DebugFileName = "";
        for (const std::string& f : kWrittenFiles) {
            fs::create_directories(fs::path(f).parent_path());
            std::ofstream(f, std::ios::binary) << f;
        }
    }
    void TearDown() override { LoadNames::setListingAllowance(allowance_); }

    static std::string read(const std::string& name)
    {
        std::string error;
        const auto file = readClientFile(name, 1 << 20, error);
        return file ? std::string(file->bytes.begin(), file->bytes.end()) : "(" + error + ")";
    }

    coretest::WorkFolder work;
    uint64_t allowance_ = LoadNames::listingAllowance();
};

// Where the reader finds a name, the writer writes it; where it finds none, what the writer writes is what it
// then reads.
TEST_F(WriteName, ANameIsWrittenWhereTheReaderReadsIt)
{
    const struct {
        const char* name;
        const char* written; // the file, as the fixture names it
    } rows[] = {
        {"TEX/x.bmp", "TEX/x.bmp"},
        {"tex\\A.BMP", "tex/a.bmp"},
        {"tex/b.tga", "tex/B.TGA"},
        {"maps/wall.jpg", "maps/Wall.jpg"},      // "Wall.jpg" < "wall.JPG"
        {"maps/wall.JPG", "maps/wall.JPG"},      // spelt as it is
        {"MAPS/only.bmp", "Maps/only.bmp"},      // "Maps" < "maps"
        {"maps/SUB/DEEP.PNG", "maps/sub/deep.png"},
        {"Tex/a.bmp", "TEX/a.bmp"},              // "Tex" is "TEX", which holds no a.bmp: a new file there
        {"c:\\E:\\tex\\a.bmp", "tex/a.bmp"},     // drives in front name the current folder
        {"C:tex/./a.bmp", "tex/a.bmp"},
        {"nosuch/../tex//a.bmp", "tex/a.bmp"},   // ".." after a folder that is not there takes it back
        {"maps/sub/../../Maps/only.bmp", "Maps/only.bmp"},
        {"tex/New.Bmp", "tex/New.Bmp"},          // a new file keeps its spelling
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const bool existed = fs::exists(row.written);
        rt::WriteTarget target = nameForWrite(row.name);
        ASSERT_TRUE(target.held()) << target.why();
        EXPECT_EQ(target.shown(), row.name);
        const NamedFile before = findClientFile(row.name);
        EXPECT_EQ(before.found(), existed);
        std::string error;
        ASSERT_TRUE(rt::writeFileAtomically(std::move(target), std::string("written as ") + row.name, &error)) << error;
        EXPECT_EQ(coretest::readText(row.written), std::string("written as ") + row.name);
        EXPECT_EQ(read(row.name), std::string("written as ") + row.name);
    }
    // No folder or file of another spelling was made.
    EXPECT_FALSE(fs::exists("Tex"));
    EXPECT_FALSE(fs::exists("E:"));
    EXPECT_FALSE(fs::exists("nosuch"));
    EXPECT_FALSE(fs::exists("tex/A.BMP"));
}

// ".." after a linked folder goes where the system goes: above the link's target.
TEST_F(WriteName, DotDotAfterALinkedFolderGoesAboveItsTarget)
{
    fs::create_directories("deep/inner");
    fs::create_directory_symlink("deep/inner", "lnk");
    std::string error;
    ASSERT_TRUE(rt::writeFileAtomically(nameForWrite("LNK/../w.out"), std::string("beside inner"), &error)) << error;
    EXPECT_EQ(coretest::readText("deep/w.out"), "beside inner");
    EXPECT_FALSE(fs::exists("w.out"));
    EXPECT_EQ(read("lnk/../w.out"), "beside inner");
}

// The folder is held when the name is taken: the write goes there even when the folder's name changes since.
TEST_F(WriteName, TheWriteGoesThroughTheFolderHeldWhenTheNameWasTaken)
{
    rt::WriteTarget target = nameForWrite("Maps\\held.txt");
    ASSERT_TRUE(target.held());
    fs::rename("Maps", "Moved");
    fs::create_directory("Maps"); // a decoy of the old name
    ASSERT_TRUE(rt::writeFileAtomically(std::move(target), std::string("held")));
    EXPECT_EQ(coretest::readText("Moved/held.txt"), "held");
    EXPECT_FALSE(fs::exists("Maps/held.txt"));
}

TEST_F(WriteName, ANameThatReachesNoFolderSaysWhy)
{
    const struct {
        std::string name;
        const char* why;
    } rows[] = {
        {"", "names no file"},
        {"c:\\", "names no file"},
        {"nosuch/x.bmp", "its folder is not found"},
        {"tex/a.bmp/x.bmp", "its folder is not a folder"},
        {std::string(5000, 'n'), "is longer than a path can be"},
    };
    for (const auto& row : rows) {
        const rt::WriteTarget target = nameForWrite(row.name);
        EXPECT_FALSE(target.held()) << row.name.substr(0, 40);
        EXPECT_EQ(target.why().rfind("cannot open " + row.name.substr(0, 40), 0), 0u) << target.why();
        EXPECT_NE(target.why().find(row.why), std::string::npos) << target.why();
        std::string error;
        EXPECT_FALSE(rt::writeFileAtomically(nameForWrite(row.name), std::string("x"), &error));
        EXPECT_EQ(error, target.why());
    }
}

// A folder the load's listing allowance cannot list is not matched by case for a file either, as for readers.
TEST_F(WriteName, AFolderPastTheListingAllowanceMatchesNoFileByCase)
{
    LoadNames::setListingAllowance(rt::indexedEntryBytes("a.bmp"));
    const rt::WriteTarget target = nameForWrite("tex/A.BMP");
    EXPECT_FALSE(target.held());
    EXPECT_NE(target.why().find(kPastAllowance), std::string::npos) << target.why();
    EXPECT_TRUE(nameForWrite("tex/a.bmp").held()) << "a name spelt as its file needs no listing";
}

} // namespace
