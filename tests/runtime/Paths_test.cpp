// Path mapping, the case-insensitive lookup, and atomic replacement of files.
#include "runtime/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qxpaths" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Sky");
        std::ofstream(dir_ / "Sky" / "Top.BMP") << "x";
    }
    void TearDown() override
    {
        ::chmod(dir_.c_str(), 0755);
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(PathsTest, SeparatorsAndDrivePrefixes)
{
    EXPECT_EQ(rt::normalizeSeparators("a\\b\\c.txt"), "a/b/c.txt");
    EXPECT_EQ(rt::normalizeSeparators("c:\\debug8.txt"), "debug8.txt");
    EXPECT_EQ(rt::normalizeSeparators("C:debug8.txt"), "debug8.txt");
    EXPECT_EQ(rt::normalizeSeparators("/usr/x"), "/usr/x");
    EXPECT_EQ(rt::joinPath("/a/", "\\config\\Ridgeloft.ini"), "/a/config/Ridgeloft.ini");
    EXPECT_EQ(rt::joinPath("/a", "b"), "/a/b");
}

TEST_F(PathsTest, MissingNamesMatchWithoutRegardToCase)
{
    const std::string asked = dir_.string() + "\\sky\\top.bmp";
    EXPECT_EQ(rt::mapPath(asked), (dir_ / "Sky" / "Top.BMP").string());
    const std::string missing = dir_.string() + "/sky/nothere.bmp";
    EXPECT_EQ(rt::mapPath(missing), missing);
}

TEST_F(PathsTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary)
{
    const std::string path = (dir_ / "doc.rlm").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string(1000, 'L')));
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string("small")));
    auto data = rt::readWholeFile(path);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(std::string(data->begin(), data->end()), "small");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 2); // Sky and doc.rlm
}

TEST_F(PathsTest, FailedAtomicWriteKeepsTheOldFile)
{
    if (::geteuid() == 0) {
        // Root ignores folder permissions; a missing folder fails for everyone.
        std::string error;
        EXPECT_FALSE(rt::writeFileAtomically((dir_ / "nofolder" / "x").string(), std::string("y"), &error));
        EXPECT_FALSE(error.empty());
        return;
    }
    const std::string path = (dir_ / "keep.txt").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string("old")));
    ::chmod(dir_.c_str(), 0555);
    std::string error;
    EXPECT_FALSE(rt::writeFileAtomically(path, std::string("new"), &error));
    ::chmod(dir_.c_str(), 0755);
    auto data = rt::readWholeFile(path);
    EXPECT_EQ(std::string(data->begin(), data->end()), "old");
}

TEST_F(PathsTest, UncommittedAtomicFileLeavesTargetAlone)
{
    const std::string path = (dir_ / "map.map").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string("previous")));
    {
        rt::AtomicFile file(path);
        ASSERT_TRUE(file.isOpen());
        file.write(std::string_view("partial"));
    }
    auto data = rt::readWholeFile(path);
    EXPECT_EQ(std::string(data->begin(), data->end()), "previous");
}

TEST_F(PathsTest, ReadWholeFileRefusesOversizeAndFolders)
{
    const std::string path = (dir_ / "big.bin").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string(100, 'x')));
    EXPECT_FALSE(rt::readWholeFile(path, 99).has_value());
    EXPECT_TRUE(rt::readWholeFile(path, 100).has_value());
    EXPECT_FALSE(rt::readWholeFile(dir_.string()).has_value());
    EXPECT_FALSE(rt::readWholeFile((dir_ / "none").string()).has_value());
}

TEST_F(PathsTest, ProgramFolderOverrideAndUserFolder)
{
    rt::setProgramFolder("/opt/ridgeloft/");
    EXPECT_EQ(rt::programFolder(), "/opt/ridgeloft");
    rt::setProgramFolder("");
    EXPECT_TRUE(fs::is_directory(rt::programFolder()));
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdgtest", 1);
    EXPECT_EQ(rt::userConfigFolder("Quillmaren8"), "/tmp/xdgtest/Quillmaren8");
}

} // namespace
