// The start of a file: whole files, files longer than asked, and the texts of the failures.
#include "runtime/FileStart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes that run at the same time apart, and
        // leftovers from an earlier run are cleared before the directory is made.
        dir_ = fs::temp_directory_path() / ("qxfilestart" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(FileStartTest, ReadsTheWholeFileOrItsStart)
{
    const std::string path = (dir_ / "bytes.bin").string();
    std::string text;
    // Because 31 is odd, i*31 taken modulo 256 gives every byte value, including zero and line
    // breaks, so a read that stops at or alters such bytes fails the memcmp.
    for (int i = 0; i < 70000; ++i) text.push_back(static_cast<char>(i * 31));
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    // The limits are more than the file, exactly the file, less than it, and zero, and the result
    // is min(limit, size): 70000 bytes for 1<<20, 12345 for 12345, and an empty but present result
    // for 0.
    for (uint64_t limit : {uint64_t{1} << 20, uint64_t{70000}, uint64_t{12345}, uint64_t{0}}) {
        const auto file = rt::FileStart::read(path, limit, error);
        ASSERT_TRUE(file.has_value()) << limit;
        const size_t expected = std::min<uint64_t>(limit, text.size());
        ASSERT_EQ(file->size(), expected);
        EXPECT_EQ(std::memcmp(file->bytes().data(), text.data(), expected), 0) << limit;
    }
    // Constructing the ofstream is enough to create the empty file.
    std::ofstream(dir_ / "empty.bin");
    const auto empty = rt::FileStart::read((dir_ / "empty.bin").string(), 100, error);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 0u);
}

TEST_F(FileStartTest, FailuresGiveTheirReason)
{
    std::string error;
    // Reading a directory fails with the code's own text, while a missing path reports the
    // system's message for ENOENT.
    EXPECT_FALSE(rt::FileStart::read(dir_.string(), 100, error).has_value());
    EXPECT_EQ(error, "it is not a file");
    EXPECT_FALSE(rt::FileStart::read((dir_ / "none").string(), 100, error).has_value());
    EXPECT_EQ(error, std::strerror(ENOENT));
}

} // namespace
