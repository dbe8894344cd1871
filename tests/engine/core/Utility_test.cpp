// Tests of the engine's small utility procedures: file test, texture path search, sort, key choice.
#include "CoreTestSupport.h"

#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"

#include "tests/support/FifoWatch.h"

#include <filesystem>

using namespace qx;
namespace QG = qx::QuillmarenGlobal;

TEST(Utility, FileExistsOnlyForReadableFiles)
{
    // Relative names are found from the work folder, as the bare Present.txt shows.
    coretest::WorkFolder work;
    coretest::writeText(work.file("Present.txt"), "x");
    std::filesystem::create_directory(work.file("folder"));
    EXPECT_TRUE(QG::FileExists("Present.txt"));
    // The drive prefix is dropped and letter case is ignored.
    EXPECT_TRUE(QG::FileExists("c:\\present.TXT")); // through the path rules
    EXPECT_TRUE(QG::FileExists(work.file("Present.txt")));
    // A directory, a missing file and an empty name all answer false.
    EXPECT_FALSE(QG::FileExists("folder"));
    EXPECT_FALSE(QG::FileExists("missing.txt"));
    EXPECT_FALSE(QG::FileExists(""));
}

// FileExists answers as the engine's loaders find a client's file: every spelling the names rule takes.
TEST(Utility, FileExistsAnswersForTheNamesTheLoadersTake)
{
    coretest::WorkFolder work;
    std::filesystem::create_directory(work.file("Skins"));
    coretest::writeText(work.file("Skins/Tex.bmp"), "x");
    std::filesystem::create_symlink(work.file("Skins/Tex.bmp"), work.file("link.bmp"));
    std::filesystem::create_symlink("/dev/zero", work.file("zero.bmp"));
    qxtest::FifoWatch fifo(work.file("pipe.bmp"));
    // Going up through a missing folder is accepted, but a path that climbs above the work folder
    // is not; every drive prefix is dropped; a link to a regular file counts, while a device, a
    // FIFO or a directory does not.
    const std::pair<std::string, bool> cases[] = {
        {"Skins/Tex.bmp", true},       {"nosuch/../Skins/Tex.bmp", true}, {"c:\\E:\\skins\\tex.bmp", true},
        {"SKINS/TEX.BMP", true},       {"link.bmp", true},                {work.file("skins/tex.bmp"), true},
        {"Skins", false},              {"pipe.bmp", false},               {"zero.bmp", false},
        {"/dev/null", false},          {"Skins/none.bmp", false},         {"nosuch/../../Skins/Tex.bmp", false},
    };
    for (const auto& [name, exists] : cases) EXPECT_EQ(QG::FileExists(name), exists) << name;
    // The FIFO must not be opened, since opening one for reading can block.
    EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
}

TEST(Utility, ResolveTexturePathFindsTheJpgInTheModelFolder)
{
    coretest::WorkFolder work;
    std::filesystem::create_directories(work.file("models"));
    coretest::writeText(work.file("models/c.jpg"), "jpg");
    std::string name = "a/b\\c.tga";
    // The directories in the name are dropped, and c.jpg is found in models with case ignored; the
    // result joins the folder as passed with the extension JPG.
    const std::string found = QG::ResolveTexturePath(name, "d:\\models\\", false);
    EXPECT_EQ(found, "d:\\models\\c.JPG");
    EXPECT_TRUE(QG::FileExists(found));
    // Here the caller's name is left as given.
    EXPECT_EQ(name, "a/b\\c.tga");
}

TEST(Utility, ResolveTexturePathCandidatesInOrder)
{
    coretest::WorkFolder work;
    std::filesystem::create_directories(work.file("skins"));
    coretest::writeText(work.file("skins/head.tga"), "tga");
    coretest::writeText(work.file("skins/body.jpg"), "jpg");
    coretest::writeText(work.file("arm.tga"), "tga");
    std::string head = "head.tga";
    EXPECT_EQ(QG::ResolveTexturePath(head, "skins/", false), "skins/head.tga");
    std::string inSub = "head.tga";
    // A folder without a trailing separator is joined with a backslash.
    EXPECT_EQ(QG::ResolveTexturePath(inSub, "skins", false), "skins\\head.tga");
    std::string body = "body.tga";
    // No body.tga exists, so the JPG with the same stem is taken.
    EXPECT_EQ(QG::ResolveTexturePath(body, "skins/", false), "skins/body.JPG");
    EXPECT_EQ(body, "body.JPG"); // the caller keeps the JPG name that was found
    std::string bare = "body";
    EXPECT_EQ(QG::ResolveTexturePath(bare, "skins/", false), "skins/body.jpg") << "an image extension in the folder";
    std::string arm = "arm.tga";
    // Not found in the folder, the name is tried as given, and arm.tga is found in the work
    // folder.
    EXPECT_EQ(QG::ResolveTexturePath(arm, "skins/", false), "arm.tga");
    std::string nowhere = "x/y/none.tga";
    // When nothing is found, true returns the name unchanged, while false returns only its file
    // name.
    EXPECT_EQ(QG::ResolveTexturePath(nowhere, "skins/", true), "x/y/none.tga");
    EXPECT_EQ(nowhere, "x/y/none.tga");
    EXPECT_EQ(QG::ResolveTexturePath(nowhere, "skins/", false), "none.tga");
}

TEST(Utility, ResolveTexturePathTriesTheImageExtensionsAndPassesOverAnEmptyName)
{
    coretest::WorkFolder work;
    std::filesystem::create_directories(work.file("models/rocketl"));
    coretest::writeText(work.file("models/rocketl/skin.jpg"), "jpg");
    const struct {
        std::string name;
        std::string path;
    } cases[] = {
        {"models/rocketl/skin", "models/rocketl/skin.jpg"},
        {"models/rocketl/skin.pcx", "models/rocketl/skin.jpg"},
        {"models/rocketl/none", "none"},
        {"", ""},
    };
    // A .pcx or missing extension is replaced by the jpg that exists, a missing file comes back as
    // its bare name, and an empty name stays empty.
    for (const auto& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(QG::ResolveTexturePath(name, "c:\\", false), c.path) << c.name;
    }
}

TEST(Utility, QuickSortOrdersKeysAndMovesValues)
{
    std::vector<int16_t> keys{3, 1, 2}, values{30, 10, 20};
    // Keys are sorted ascending over the inclusive range 0 to 2, and each value moves with its
    // key.
    QG::QuickSort(keys, values, 0, 2);
    EXPECT_EQ(keys, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(values, (std::vector<int16_t>{10, 20, 30}));
    std::vector<int16_t> k2{9, 4, 7, -3, 4, 0, 12, 7}, v2{0, 1, 2, 3, 4, 5, 6, 7};
    QG::QuickSort(k2, v2, 0, 7);
    EXPECT_TRUE(std::is_sorted(k2.begin(), k2.end()));
    for (size_t i = 0; i < k2.size(); ++i) {
        const int16_t original[] = {9, 4, 7, -3, 4, 0, 12, 7};
        // Values start as the original positions, so each sorted key must match the key its value
        // came from, the duplicates 4 and 7 included.
        EXPECT_EQ(original[v2[i]], k2[i]);
    }
    // Only the range low..high is touched.
    std::vector<int16_t> k3{5, 4, 3, 2, 1}, v3{0, 0, 0, 0, 0};
    // Sorting positions 1 to 3 of {5, 4, 3, 2, 1} leaves both ends in place.
    QG::QuickSort(k3, v3, 1, 3);
    EXPECT_EQ(k3, (std::vector<int16_t>{5, 2, 3, 4, 1}));
}

TEST(Utility, QuickSortAtTheTopOfTheIndexRange)
{
    // Low + High exceeds 16 bits here; the index sum is taken in 32 bits.
    std::vector<int16_t> keys(32768, 0), values(32768, 0);
    for (int i = 32760; i <= 32767; ++i) {
        keys[static_cast<size_t>(i)] = static_cast<int16_t>(32767 - i);
        values[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    }
    // The reversed keys 7 to 0 become 0 to 7, and the values reverse with them.
    QG::QuickSort(keys, values, 32760, 32767);
    for (int i = 32760; i <= 32767; ++i) {
        EXPECT_EQ(keys[static_cast<size_t>(i)], i - 32760);
        EXPECT_EQ(values[static_cast<size_t>(i)], 32767 - (i - 32760));
    }
}

TEST(Utility, QuickSortOutsideTheArrayFails)
{
    std::vector<int16_t> keys{1, 2}, values{1, 2};
    try {
        // A high of 5 past a two-element array fails with QX_ERR_SUBSCRIPT.
        QG::QuickSort(keys, values, 0, 5);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), QX_ERR_SUBSCRIPT);
    }
    std::vector<int16_t> shortValues{1};
    std::vector<int16_t> k{2, 1};
    // A values array shorter than the range fails as well.
    EXPECT_THROW(QG::QuickSort(k, shortValues, 0, 1), Error);
}

TEST(Utility, GetKeyNeighboursCases)
{
    struct Case {
        int32_t index, count, k0, k1, k2, k3;
    };
    const Case cases[] = {{0, 10, 0, 0, 0, 1}, {1, 10, 0, 0, 1, 2}, {5, 10, 3, 4, 5, 6}, {9, 10, 7, 8, 9, 9},
                          {0, 1, 0, 0, 0, 0}, {2, 3, 0, 1, 2, 2}};
    for (const Case& c : cases) {
        int32_t k0 = -9, k1 = -9, k2 = -9, k3 = -9;
        // The four outputs are index - 2, index - 1, index and index + 1, each clamped to 0..count
        // - 1, so index 9 of 10 gives 7, 8, 9, 9; starting them at -9 shows that all four are
        // written.
        QG::GetKeyNeighbours(c.index, c.count, k0, k1, k2, k3);
        EXPECT_EQ(k0, c.k0) << c.index;
        EXPECT_EQ(k1, c.k1) << c.index;
        EXPECT_EQ(k2, c.k2) << c.index;
        EXPECT_EQ(k3, c.k3) << c.index;
    }
}

TEST(Utility, ResolveTexturePathBehindADriveAloneFindsAPathOfAnotherMachineByItsFileName)
{
    coretest::WorkFolder work;
    coretest::writeText(work.file("lambert2SG.tga"), "tga");
    std::string name = "E:\\projects\\oa\\models\\lambert2SG";
    EXPECT_EQ(QG::ResolveTexturePath(name, "c:\\", false), "E:\\projects\\oa\\models\\lambert2SG.tga");
    std::string again = name;
    EXPECT_EQ(QG::ResolveTexturePath(again, "c:", false), "E:\\projects\\oa\\models\\lambert2SG.tga");
}
