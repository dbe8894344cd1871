// A writer's target: a path split into its held folder and entry, the file it replaces read first, and an empty
// file made only where nothing is.
#include "runtime/Paths.h"
#include "runtime/WriteTarget.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/WriteTargets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Each process gets its own folder, named by its pid, and the folder is removed before it is made,
// so files left by an earlier run with the same pid cannot change the results.
class WriteTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qxtarget" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(WriteTargetTest, APathIsItsFolderHeldAndItsLastPart)
{
    const rt::WriteTarget target = rt::WriteTarget::ofPath(at("sub/file.txt"));
    ASSERT_TRUE(target.held());
    EXPECT_EQ(target.entry(), "file.txt");
    EXPECT_EQ(target.shown(), at("sub/file.txt"));
    struct stat folder{}, sub{};
    // folder() is a descriptor, and matching its inode with the one stat gives for "sub" shows the
    // held folder is that directory.
    ASSERT_EQ(::fstat(target.folder(), &folder), 0);
    ASSERT_EQ(::stat(at("sub").c_str(), &sub), 0);
    EXPECT_EQ(folder.st_ino, sub.st_ino);
    // A missing parent folder does not throw: the target comes back not held, and why() carries
    // the system's error text.
    const rt::WriteTarget missing = rt::WriteTarget::ofPath(at("none/file.txt"));
    EXPECT_FALSE(missing.held());
    EXPECT_EQ(missing.why(), "cannot open " + at("none/file.txt") + " for writing: No such file or directory");
    // Moved from, a target holds nothing.
    rt::WriteTarget from = rt::WriteTarget::ofPath(at("x"));
    const rt::WriteTarget to = std::move(from);
    EXPECT_TRUE(to.held());
    EXPECT_FALSE(from.held()); // NOLINT(bugprone-use-after-move): what a moved-from target holds is stated
}

TEST_F(WriteTargetTest, TheFileReplacedIsReadOnlyWhenItIsARegularFileOrALinkToOne)
{
    std::ofstream(at("kept.bin"), std::ios::binary) << "kept bytes";
    ASSERT_EQ(::symlink("kept.bin", at("link.bin").c_str()), 0);
    ASSERT_EQ(::symlink("none.bin", at("dangling.bin").c_str()), 0);
    const qxtest::Placed fifo = qxtest::place(qxtest::AtName::Fifo, at("fifo.bin"));
    ASSERT_TRUE(fifo.made) << fifo.why;
    // A missing name, a dangling link, a FIFO and a folder all read as empty bytes rather than as
    // failures, and only the file itself or a link to it gives its contents.
    const struct {
        const char* name;
        std::optional<std::string> bytes;
    } rows[] = {
        {"kept.bin", "kept bytes"}, {"link.bin", "kept bytes"}, {"none.bin", ""},
        {"dangling.bin", ""},       {"fifo.bin", ""},           {"sub", ""},
    };
    for (const auto& row : rows) {
        std::string why;
        bool waited = false;
        std::optional<std::vector<uint8_t>> bytes;
        {
            // The watch stays on fifo.bin for every row, not just the FIFO's row, and its scope
            // ends before the assertions run.
            const qxtest::FifoWaitWatch watch(at("fifo.bin"));
            bytes = rt::WriteTarget::ofPath(at(row.name)).readExisting(100, why);
            waited = watch.waited();
        }
        EXPECT_FALSE(waited) << row.name;
        ASSERT_TRUE(bytes) << row.name << ": " << why;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *row.bytes) << row.name;
    }
    std::string why;
    // A limit of 9 is below the 10 bytes of "kept bytes", so nothing is returned and why names the
    // path and the limit.
    EXPECT_FALSE(rt::WriteTarget::ofPath(at("kept.bin")).readExisting(9, why));
    EXPECT_EQ(why, at("kept.bin") + " is larger than 9 bytes");
}

TEST_F(WriteTargetTest, AnEmptyFileIsMadeOnlyWhereNothingIs)
{
    EXPECT_TRUE(rt::WriteTarget::ofPath(at("new.ini")).createIfMissing());
    EXPECT_TRUE(fs::is_regular_file(at("new.ini")));
    std::ofstream(at("new.ini"), std::ios::binary) << "settings";
    // The file now exists, so the call returns false and leaves "settings" as it was.
    EXPECT_FALSE(rt::WriteTarget::ofPath(at("new.ini")).createIfMissing());
    EXPECT_EQ(qxtest::fileText(at("new.ini")), "settings");
    // Nothing is made through a link that reaches nothing, and a FIFO is left as it is.
    ASSERT_EQ(::symlink("elsewhere.ini", at("dangling.ini").c_str()), 0);
    EXPECT_FALSE(rt::WriteTarget::ofPath(at("dangling.ini")).createIfMissing());
    // Following the dangling link would have made elsewhere.ini, so its absence shows nothing was
    // made through the link.
    EXPECT_FALSE(fs::exists(at("elsewhere.ini")));
    const qxtest::Placed fifo = qxtest::place(qxtest::AtName::Fifo, at("fifo.ini"));
    ASSERT_TRUE(fifo.made) << fifo.why;
    {
        const qxtest::FifoWaitWatch watch(at("fifo.ini"));
        // The FIFO counts as something at the name, so the call returns false, and it must do so
        // without opening the FIFO and waiting on it.
        EXPECT_FALSE(rt::WriteTarget::ofPath(at("fifo.ini")).createIfMissing());
        EXPECT_FALSE(watch.waited());
    }
    EXPECT_TRUE(qxtest::leftAsPlaced(fifo));
}

// Whatever stands at the name: the file replaced is read only through a link to a regular file, an empty file is
// made nowhere, and nothing is waited on or changed.
TEST_F(WriteTargetTest, WhatStandsAtTheNameIsReadOnlyWhenItIsAFileAndNeverReplacedByAnEmptyOne)
{
    for (const qxtest::AtName what : qxtest::kEveryTarget) {
        SCOPED_TRACE(qxtest::describe(what));
        const std::string path = at("thing" + std::to_string(int(what)));
        const qxtest::Placed placed = qxtest::place(what, path);
        // Kinds that cannot be placed here are skipped rather than failed.
        if (!qxtest::madeOrSkipped(placed)) continue;
        std::string why;
        std::optional<std::vector<uint8_t>> bytes;
        const qxtest::WriteOutcome outcome = qxtest::watchedWrite(path, [&] {
            bytes = rt::WriteTarget::ofPath(path).readExisting(100, why);
            // The text is returned as the outcome's error, so an empty error below means no empty
            // file was made.
            return rt::WriteTarget::ofPath(path).createIfMissing() ? std::string("an empty file was made") : "";
        });
        EXPECT_FALSE(outcome.waited);
        EXPECT_EQ(outcome.error, "");
        ASSERT_TRUE(bytes) << why;
        // Of all the kinds, only a link to a regular file reads as its target's bytes, and every
        // other kind reads as empty.
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), what == qxtest::AtName::LinkToFile ? placed.targetBytes : "");
        EXPECT_TRUE(qxtest::leftUntouched(placed));
    }
}

TEST_F(WriteTargetTest, AnEmptyFileHasWhatTheUmaskLeavesOf0666)
{
    // For each umask case, the mode of the new file is 0666 with the umask's bits cleared: a umask
    // of 022, for example, leaves 0644.
    for (const qxtest::UmaskCase& c : qxtest::kUmaskCases) {
        SCOPED_TRACE("umask " + qxtest::octal(c.umask));
        // Each path carries its umask in its name, so every file is new and createIfMissing can
        // return true.
        const std::string path = at("made" + qxtest::octal(c.umask) + ".ini");
        const qxtest::ScopedUmask mask(c.umask);
        ASSERT_TRUE(rt::WriteTarget::ofPath(path).createIfMissing());
        EXPECT_EQ(qxtest::modeOf(path), qxtest::octal(c.newFile));
    }
}

} // namespace
