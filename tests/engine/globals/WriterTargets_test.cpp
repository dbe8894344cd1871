// Every writer of the engine given what is no regular file at its name refuses it and leaves it as it was
// (a FIFO never waited on), replaces a link without writing through it, takes its name by the readers' rule (a
// name a reader finds is written where the reader reads it) and makes a new file as the umask says.
#include "tests/engine/landscape/LandscapeTestSupport.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/WriteTargets.h"

#include "engine/core/Globals8.h"
#include "engine/core/Quillmaren8.h"
#include "engine/formats/FileQXO.h"
#include "engine/formats/Mesh3DG.h"
#include "engine/landscape/TexGen.h"
#include "engine/levels/AI8.h"
#include "engine/platform/desktop/BackExt8.h"
#include "runtime/RandomSource.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qx;
namespace fs = std::filesystem;

// One writer as a client calls it with a name. The file it writes is the name with `suffix` (the landscape's
// painted textures add the chunk's number and ".bmp"); `ext` is put at the end of the names the test gives.
struct Writer {
    const char* name;
    const char* ext;
    const char* suffix = "";
    bool errorResult = true; // a refusal is a qx::Error (else the call has no result)
    bool picture = false;    // a BMP file, read back by LoadTexture
};

const Writer kWriters[] = {
    {"Quillmaren8.ScreenShot", ".bmp", "", true, true},
    {"TextureFactory8.SaveTexture", ".bmp", "", true, true},
    {"Globals8.SaveTexture", ".bmp", "", true, true},
    {"BmpImage.write", ".bmp", "", true, true},
    {"Landscape8.SaveDynTexture", "", "1.bmp", true, true},
    {"Landscape8.TexGen_Generate", ".bmp", "", true, true},
    {"Landscape8.SaveTerrainData", ".ter"},
    {"Mesh8.SaveMesh", ".qxm"},
    {"Mesh8.SaveToQXO", ".qxo"},
    {"Mesh8.SaveLightmaps", ".raw"},
    {"FileQXO.OpenQXO", ".qxo"},
    {"Mesh3DG.SaveToFile", ".3dg"},
    {"AI8.ExportGraph", ".qxai"},
    {"BackExt8.SaveINIString", ".ini", "", false},
};

void PrintTo(const Writer& w, std::ostream* out) { *out << w.name; }

class WriterTargets : public landtest::LandscapeTest, public ::testing::WithParamInterface<Writer> {
protected:
    void SetUp() override
    {
        LandscapeTest::SetUp();
        engine_ = std::make_shared<Quillmaren8>();
        engineState().core.DebugFileName = folder() + "/debug.txt";
        useGlDevice(64, 32);
        rt::setRandomSource(std::make_shared<rt::ClockRandomSource>(5));
        source_ = writeBmp("source.bmp", 4, 2, [](int x, int y) { return uint32_t(0x102030 + x * 0x10 + y); });
        heights_ = greyMap("heights.bmp", 4, 4, [](int x, int y) { return 10 * x + y; });
        texture_ = TextureFactory8().LoadTexture(source_, "source");
        land_ = Landscape8::create();
        land_->CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
        int32_t w = 16, h = 16;
        land_->CreateDynTextures(w, h);
        land_->TexGen_AddLayer(source_, 0, 255);
        mesh_ = createMeshInTable("written");
        mesh_.AddFaceFromPoint(Texture8{}, 0, 0, 0, 4, 0, 0, 0, 0, 8, 4, 0, 8, 1, 1, false);
        float precision = 16;
        mesh_.GenerateLightMap(precision, false);
        ai_.AddNode({1, 2, 3});
        ai_.AddNode({4, 2, 3});
        previous_ = fs::current_path();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::current_path(previous_, ec);
        TexGen::layers().clear();
        land_.reset();
        mesh_ = Mesh8{};
        engine_.reset();
        rt::setRandomSource(nullptr);
        LandscapeTest::TearDown();
    }

    // A fresh folder, made current: the names are the client's, from the current folder.
    std::string enter(const std::string& name)
    {
        const std::string work = folder() + "/" + name;
        fs::create_directories(work);
        fs::current_path(work);
        return work;
    }

    // The writer's call with the client's name; the error's text when it threw qx::Error.
    std::string write(const Writer& w, std::string name)
    {
        const std::string which = w.name;
        try {
            if (which == "Quillmaren8.ScreenShot") engine_->ScreenShot(name);
            if (which == "TextureFactory8.SaveTexture") TextureFactory8().SaveTexture(name, texture_);
            if (which == "Globals8.SaveTexture") Globals8().SaveTexture(texture_, name);
            if (which == "BmpImage.write") gfx::BmpImage::write(name, engineState().scene.TextureTable.at(size_t(texture_.GetIndex())).Texture->ReadLevel(0));
            if (which == "Landscape8.SaveDynTexture") land_->SaveDynTexture(name);
            if (which == "Landscape8.TexGen_Generate") land_->TexGen_Generate(heights_, name, 16);
            if (which == "Landscape8.SaveTerrainData") land_->SaveTerrainData(name);
            if (which == "Mesh8.SaveMesh") mesh_.SaveMesh(name);
            if (which == "Mesh8.SaveToQXO") mesh_.SaveToQXO(name);
            if (which == "Mesh8.SaveLightmaps") mesh_.SaveLightmaps(name);
            if (which == "FileQXO.OpenQXO") {
                FileQXO qxo;
                qxo.OpenQXO(name, false);
                qxo.AddMesh(mesh_);
                qxo.CloseQXO();
            }
            if (which == "Mesh3DG.SaveToFile") Mesh3DG().SaveToFile(name);
            if (which == "AI8.ExportGraph") ai_.ExportGraph(name);
            if (which == "BackExt8.SaveINIString") BackExt8().SaveINIString(name, "Writer", "Key", "written");
        } catch (const qx::Error& e) {
            return e.what();
        }
        return {};
    }

    // The entries of the current folder (the test's own files left out).
    static std::set<std::string> entries()
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(".")) out.insert(e.path().filename().string());
        return out;
    }

    std::shared_ptr<Quillmaren8> engine_;
    std::string source_, heights_;
    Texture8 texture_;
    std::shared_ptr<Landscape8> land_;
    Mesh8 mesh_;
    AI8 ai_;
    fs::path previous_;
};

TEST_P(WriterTargets, WhatIsNoRegularFileIsRefusedAndLeftAndALinkIsReplacedNotWrittenThrough)
{
    const Writer& w = GetParam();
    for (const qxtest::AtName what : qxtest::kEveryTarget) {
        SCOPED_TRACE(qxtest::describe(what));
        enter(std::string("at") + std::to_string(int(what)));
        const std::string given = std::string("thing") + w.ext;
        const std::string file = given + w.suffix;
        const qxtest::Placed placed = qxtest::place(what, file);
        if (!qxtest::madeOrSkipped(placed)) continue;
        SCOPED_TRACE(w.name);
        qxtest::expectRefusedOrReplaced(placed, qxtest::watchedWrite(file, [&] { return write(w, given); }),
                                        w.errorResult);
        // Nothing beside it: no temporary file, no file of another name.
        std::set<std::string> expected{file};
        if (!placed.target.empty()) expected.insert(placed.target);
        EXPECT_EQ(entries(), expected) << w.name;
    }
}

TEST_P(WriterTargets, ANameIsWrittenWhereTheReadersFindIt)
{
    const Writer& w = GetParam();
    const struct {
        const char* given;    // without the writer's extension
        const char* existing; // a file there before, in a folder of its own (none: "")
        const char* written;  // where the file is
    } rows[] = {
        // A folder matched by case, the file spelt as it is there.
        {"OUT\\existing", "out/existing", "out/existing"},
        // The file matched by case too: the one there is replaced, no twin is made.
        {"out\\EXISTING", "out/existing", "out/existing"},
        // A new file keeps the spelling given for its name.
        {"OUT\\New", "", "out/New"},
        // Drives in front name the current folder.
        {"c:\\E:\\tex", "", "tex"},
        // ".." after a folder that is not there takes it back.
        {"nosuch/../w", "", "w"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        enter(std::string("names") + std::to_string(&row - rows));
        fs::create_directory("out");
        const std::string given = row.given + std::string(w.ext);
        const std::string written = row.written + std::string(w.ext) + w.suffix;
        if (*row.existing != '\0') std::ofstream(row.existing + std::string(w.ext) + w.suffix) << "old";
        const std::set<std::string> before = entries();
        EXPECT_EQ(write(w, given), "") << w.name;
        ASSERT_TRUE(fs::is_regular_file(written)) << w.name << " did not write " << written;
        EXPECT_NE(qxtest::fileText(written), "old") << w.name;
        std::set<std::string> expected = before;
        expected.insert(written.substr(0, written.find('/')));
        EXPECT_EQ(entries(), expected) << w.name << ": a file or folder of another name was made";
        if (fs::exists("out")) {
            std::set<std::string> inOut;
            for (const auto& e : fs::directory_iterator("out")) inOut.insert(e.path().filename().string());
            EXPECT_LE(inOut.size(), 1u) << w.name << ": a twin was made in out/";
        }
        if (std::string(w.name) == "BackExt8.SaveINIString") {
            std::string name = given, group = "Writer", key = "Key";
            EXPECT_EQ(BackExt8().LoadINIString(name, group, key), "written") << "the value does not read back";
        }
        if (w.picture) {
            const std::string readBack = given + w.suffix;
            EXPECT_GT(TextureFactory8().LoadTexture(readBack, "back " + readBack).GetIndex(), 0)
                << w.name << ": " << readBack << " does not read back";
        }
    }
}

// A new file has the bits the umask leaves of 0666 (not those of another umask); a file replaced keeps its own.
TEST_P(WriterTargets, ANewFileHasWhatTheUmaskLeavesAndAReplacedFileKeepsItsMode)
{
    const Writer& w = GetParam();
    for (const qxtest::UmaskCase& c : qxtest::kUmaskCases) {
        SCOPED_TRACE("umask " + qxtest::octal(c.umask));
        enter("umask" + qxtest::octal(c.umask));
        const std::string given = std::string("made") + w.ext, file = given + w.suffix;
        {
            const qxtest::ScopedUmask mask(c.umask);
            ASSERT_EQ(write(w, given), "") << w.name;
        }
        EXPECT_EQ(qxtest::modeOf(file), qxtest::octal(c.newFile)) << w.name;
        ASSERT_EQ(::chmod(file.c_str(), qxtest::kReplacedMode), 0);
        {
            const qxtest::ScopedUmask mask(c.umask);
            ASSERT_EQ(write(w, given), "") << w.name;
        }
        EXPECT_EQ(qxtest::modeOf(file), qxtest::octal(qxtest::kReplacedMode)) << w.name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, WriterTargets, ::testing::ValuesIn(kWriters), [](const auto& param) {
    std::string name = param.param.name;
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
});

} // namespace
