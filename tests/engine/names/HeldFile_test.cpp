// A file held open for a load: regular files only, opened once and never when they are anything else, known
// by what they are, and a clean refusal when the process has no descriptor left.
#include "engine/names/HeldFile.h"

#include "tests/support/FifoWatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Opened = qx::HeldFile::Opened;

class HeldFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qxheld" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        std::ofstream(dir_ / "a.tga") << "seven b";
        fd_ = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override
    {
        ::close(fd_);
        fs::remove_all(dir_);
    }
    std::shared_ptr<const qx::HeldFile> open(const std::string& name, Opened& how) const
    {
        return qx::HeldFile::open(fd_, name, how);
    }
    fs::path dir_;
    int fd_ = -1;
};

TEST_F(HeldFileTest, ARegularFileIsHeldOpenAndReachedThroughLinks)
{
    fs::create_symlink(dir_ / "a.tga", dir_ / "sub" / "link.tga");
    Opened how = Opened::Missing;
    const auto a = open("a.tga", how);
    ASSERT_EQ(how, Opened::File);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size(), 7u);
    const auto link = open("sub/link.tga", how);
    ASSERT_EQ(how, Opened::File);
    EXPECT_EQ(link->identity(), a->identity()) << "one file";
    EXPECT_EQ(::fcntl(a->fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_NE(::fcntl(a->fd(), F_GETFD) & FD_CLOEXEC, 0);
    char start[5] = {};
    ASSERT_EQ(::pread(a->fd(), start, 4, 0), 4);
    EXPECT_STREQ(start, "seve");
}

TEST_F(HeldFileTest, WhatIsNoRegularFileIsNeverOpenedAndMissingNamesFindNothing)
{
    qxtest::FifoWatch fifo((dir_ / "fifo.tga").string());
    fs::create_symlink(dir_ / "fifo.tga", dir_ / "fifo-link.tga");
    fs::create_symlink(dir_ / "none.tga", dir_ / "dangling.tga");
    fs::create_symlink("loop.tga", dir_ / "loop.tga");
    const struct {
        std::string name;
        Opened how;
    } cases[] = {
        {"fifo.tga", Opened::NotRegular}, {"fifo-link.tga", Opened::NotRegular}, {"sub", Opened::Folder},
        {"/dev/null", Opened::NotRegular}, {"none.tga", Opened::Missing},       {"dangling.tga", Opened::Missing},
        {"loop.tga", Opened::Missing},    {"a.tga/x", Opened::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Opened how = Opened::File;
        EXPECT_EQ(open(c.name, how), nullptr);
        EXPECT_EQ(how, c.how);
    }
    EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
}

TEST_F(HeldFileTest, AFileRewrittenInPlaceHasAnotherKey)
{
    Opened how = Opened::Missing;
    std::string before;
    {
        const auto a = open("a.tga", how);
        ASSERT_NE(a, nullptr);
        before = a->key();
    }
    std::ofstream(dir_ / "a.tga", std::ios::trunc) << "longer contents";
    const auto again = open("a.tga", how);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->key(), before);
}

// In a child process: sets the soft limit of open files at what is open now and the hard one `room` above
// it, takes every descriptor left, opens the name, and gives 0 when the open ended as `expected` with the soft
// limit where it was set.
int openAtTheLimit(int folderFd, const std::string& name, rlim_t room, Opened expected)
{
    rlim_t inUse = 0;
    for (int fd = 0; fd < 4096; ++fd) inUse = ::fcntl(fd, F_GETFD) != -1 ? rlim_t(fd) + 1 : inUse;
    rlimit limit{};
    limit.rlim_cur = inUse;
    limit.rlim_max = inUse + room;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    // Every free descriptor below the soft limit taken.
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    Opened how = expected == Opened::File ? Opened::Missing : Opened::File;
    const auto held = qx::HeldFile::open(folderFd, name, how);
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    return how == expected && (held != nullptr) == (expected == Opened::File) && now.rlim_cur == inUse && now.rlim_max == inUse + room ? 0 : 1;
}

TEST_F(HeldFileTest, WithNoDescriptorLeftTheOpenIsRefusedCleanly)
{
    EXPECT_EXIT(std::_Exit(openAtTheLimit(fd_, "a.tga", 0, Opened::NoRoom)), ::testing::ExitedWithCode(0), "");
}

TEST_F(HeldFileTest, TheProcesssLimitsAreNeverRaisedWhenDescriptorsRunOut)
{
    EXPECT_EXIT(std::_Exit(openAtTheLimit(fd_, "a.tga", 8, Opened::NoRoom)), ::testing::ExitedWithCode(0), "");
}

TEST_F(HeldFileTest, WithoutProcAFileIsNeverOpenedByItsNameAgain)
{
    qxtest::FifoWatch fifo((dir_ / "fifo.tga").string());
    qx::HeldFile::setDescriptorFolder((dir_ / "no-proc").string());
    Opened how = Opened::File;
    EXPECT_EQ(open("a.tga", how), nullptr);
    EXPECT_EQ(how, Opened::NoProc) << "refused: the name may lead elsewhere now";
    EXPECT_EQ(open("fifo.tga", how), nullptr);
    EXPECT_EQ(how, Opened::NotRegular);
    qx::HeldFile::setDescriptorFolder("/proc/self/fd");
    EXPECT_NE(open("a.tga", how), nullptr);
    EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
}

} // namespace
