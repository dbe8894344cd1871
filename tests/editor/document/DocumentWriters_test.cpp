// Saving the document and exporting the map: what is no regular file at the name is refused and left as it was
// (a FIFO never waited on), a link is replaced without writing through it, a name is written where the engine's
// readers find it, and a new file is made as the umask says.
#include "tests/editor/document/DocumentFixture.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/WriteTargets.h"

#include "engine/names/ClientFile.h"


namespace {

struct DocumentWriter {
    const char* name;
    const char* ext;
};

const DocumentWriter kDocumentWriters[] = {{"ModDocument.SaveMapFile", ".rlm"}, {"ModExport.WriteMapFile", ".map"}};

void PrintTo(const DocumentWriter& w, std::ostream* out) { *out << w.name; }

class DocumentWriters : public DocumentFixture, public ::testing::WithParamInterface<DocumentWriter> {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        previous_ = std::filesystem::current_path();
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        DocumentFixture::TearDown();
    }

    // A fresh folder below the fixture's, made current.
    void enter(const std::string& name)
    {
        std::filesystem::create_directories(dir / name);
        std::filesystem::current_path(dir / name);
    }

    // The writer's call; the error or message when it failed, "" when it wrote.
    std::string write(const DocumentWriter& w, const std::string& name)
    {
        ui.messages.clear();
        if (std::string(w.name) == "ModDocument.SaveMapFile")
            return ModDocument::SaveMapFile(ui, name) ? "" : ui.messages.empty() ? "failed" : ui.messages.back();
        std::string error;
        return ModExport::WriteMapFile(name, nullptr, &error) ? "" : error.empty() ? "failed" : error;
    }

    std::filesystem::path previous_;
};

TEST_P(DocumentWriters, WhatIsNoRegularFileIsRefusedAndLeftAndALinkIsReplacedNotWrittenThrough)
{
    const DocumentWriter& w = GetParam();
    SCOPED_TRACE(w.name);
    for (const qxtest::AtName what : qxtest::kEveryTarget) {
        SCOPED_TRACE(qxtest::describe(what));
        enter("at" + std::to_string(int(what)));
        const std::string file = std::string("terrain") + w.ext;
        const qxtest::Placed placed = qxtest::place(what, file);
        if (!qxtest::madeOrSkipped(placed)) continue;
        qxtest::expectRefusedOrReplaced(placed, qxtest::watchedWrite(file, [&] { return write(w, file); }));
    }
}

TEST_P(DocumentWriters, ANameIsWrittenWhereTheEnginesReadersFindIt)
{
    const DocumentWriter& w = GetParam();
    const struct {
        const char* given;
        const char* written;
    } rows[] = {
        {"MAPS\\existing", "maps/existing"},
        {"c:\\E:\\top", "top"},
        {"nosuch/../below", "below"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        enter(std::string("names") + std::to_string(&row - rows));
        std::filesystem::create_directory("maps");
        std::ofstream(std::string("maps/existing") + w.ext) << "old";
        const std::string given = row.given + std::string(w.ext), written = row.written + std::string(w.ext);
        EXPECT_EQ(write(w, given), "") << w.name;
        ASSERT_TRUE(std::filesystem::is_regular_file(written)) << w.name << " did not write " << written;
        EXPECT_GT(std::filesystem::file_size(written), 3u) << w.name;
        EXPECT_FALSE(std::filesystem::exists("MAPS") || std::filesystem::exists("E:") ||
                     std::filesystem::exists("nosuch"))
            << w.name << ": a folder of the name was made";
        std::string error;
        const auto read = qx::readClientFile(given, 1 << 24, error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->bytes, readBytes(written)) << w.name;
    }
}

// A new file has the bits the umask leaves of 0666 (not those of another umask); a file replaced keeps its own.
TEST_P(DocumentWriters, ANewFileHasWhatTheUmaskLeavesAndAReplacedFileKeepsItsMode)
{
    const DocumentWriter& w = GetParam();
    SCOPED_TRACE(w.name);
    for (const qxtest::UmaskCase& c : qxtest::kUmaskCases) {
        SCOPED_TRACE("umask " + qxtest::octal(c.umask));
        enter("umask" + qxtest::octal(c.umask));
        const std::string file = std::string("made") + w.ext;
        {
            const qxtest::ScopedUmask mask(c.umask);
            ASSERT_EQ(write(w, file), "");
        }
        EXPECT_EQ(qxtest::modeOf(file), qxtest::octal(c.newFile));
        ASSERT_EQ(::chmod(file.c_str(), qxtest::kReplacedMode), 0);
        {
            const qxtest::ScopedUmask mask(c.umask);
            ASSERT_EQ(write(w, file), "");
        }
        EXPECT_EQ(qxtest::modeOf(file), qxtest::octal(qxtest::kReplacedMode));
    }
}

INSTANTIATE_TEST_SUITE_P(BothWriters, DocumentWriters, ::testing::ValuesIn(kDocumentWriters), [](const auto& param) {
    std::string name = param.param.name;
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
});

} // namespace
