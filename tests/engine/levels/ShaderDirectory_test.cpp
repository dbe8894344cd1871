// The shader directory: names and resume lines under every line ending, its cleaning rules, the listing.
#include "LevelTestSupport.h"

#include "engine/levels/ShaderDirectory.h"
#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "runtime/Paths.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/NoFolderNames.h"
#include "tests/support/TestLoad.h"

#include <filesystem>

namespace leveltest {
namespace {

class ShaderDirectories : public LevelTest {
protected:
    std::string scripts() const { return folder() + "/scripts"; }
    void script(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(scripts());
        writeFile(scripts() + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(ShaderDirectories, NamesAndResumeLinesAreTheSameUnderEveryLineEnding)
{
    const std::string body =
        "// comment\n  // indented comment\ntextures/a/b\n{\n{\nmap x.tga\nblendfunc add\n}\n}\ntextures/a/c\n{\n}\n"
        "textures/a/d {\n}\ntex\ttures/x\n{\n}\ntextures/a/e // note\n{\n}\n";
    for (const std::string ending : {"\n", "\r", "\r\n"}) {
        std::string text;
        for (char c : body)
            text += c == '\n' ? ending : std::string(1, c);
        ShaderIndexEntry e;
        e.FilePath = folder() + "/one.shader";
        writeFile(e.FilePath, std::vector<uint8_t>(text.begin(), text.end()));
        ShaderDirectory().indexFile(e);
        const std::vector<std::string> expected{"textures/a/b", "textures/a/c", "textures/x", "textures/a/e // note"};
        EXPECT_EQ(e.Names, expected) << "ending " << int(ending[0]);
        EXPECT_EQ(e.Positions, (std::vector<int32_t>{3, 10, 15, 18}));
    }
}

TEST_F(ShaderDirectories, ScriptsAreListedInNameOrderWithAnyExtensionCase)
{
    script("b.shader", "textures/b\n{\n}\n");
    script("A.SHADER", "textures/a\n{\n}\n");
    script("notes.txt", "textures/n\n{\n}\n");
    ShaderDirectory dir;
    dir.scan(scripts());
    dir.scan(scripts() + "/");
    ASSERT_EQ(dir.entries().size(), 4u) << "a second scan appends";
    EXPECT_EQ(dir.entries()[0].Names, std::vector<std::string>{"textures/a"});
    EXPECT_EQ(dir.entries()[1].Names, std::vector<std::string>{"textures/b"});
    EXPECT_EQ(dir.entries()[2].Names, dir.entries()[0].Names);
    ShaderDirectory none;
    none.scan(folder() + "/missing");
    EXPECT_TRUE(none.entries().empty());
}

// The folder is found as the client's files are (the names rule) and listed on what a load may list; a script
// that is no regular file is passed over unopened.
TEST_F(ShaderDirectories, TheFolderIsFoundByTheNamesRuleAndListedOnTheLoadsAllowance)
{
    script("a.shader", "textures/a\n{\n}\n");
    qxtest::FifoWatch fifo(scripts() + "/pipe.shader");
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(folder());
    const std::vector<std::string> names{"scripts", "SCRIPTS\\", "nosuch/../scripts", "c:\\E:\\Scripts", scripts()};
    for (const std::string& name : names) {
        ShaderDirectory dir;
        dir.scan(name);
        ASSERT_EQ(dir.entries().size(), 1u) << name;
        EXPECT_EQ(dir.entries()[0].Names, std::vector<std::string>{"textures/a"}) << name;
    }
    EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
    const uint64_t allowance = LoadNames::listingAllowance();
    const uint64_t listing = rt::indexedEntryBytes("a.shader") + rt::indexedEntryBytes("pipe.shader");
    LoadNames::setListingAllowance(listing - 1);
    ShaderDirectory past;
    std::string refusal;
    try {
        past.scan("scripts");
    } catch (const Error& e) {
        refusal = e.what();
    }
    LoadNames::setListingAllowance(listing);
    ShaderDirectory within;
    within.scan("scripts");
    LoadNames::setListingAllowance(allowance);
    std::filesystem::current_path(was);
    EXPECT_NE(refusal.find("holds more entries than a load may list"), std::string::npos) << refusal;
    EXPECT_TRUE(past.entries().empty());
    EXPECT_EQ(within.entries().size(), 1u);
}

// A script is read through the folder it was listed in, by its listed name: "..\\decoy.shader" is a name of
// that folder like any other, never the decoy.shader beside the folder.
TEST_F(ShaderDirectories, AScriptIsReadAsListedInItsFolderNeverRuledAgainAsAPath)
{
    useRecordingDevice();
    script("..\\decoy.shader", "textures/own\n{\nsurfaceparm sky\n}\n");
    writeFile(folder() + "/decoy.shader", std::vector<uint8_t>{'t', 'e', 'x', 't', 'u', 'r', 'e', 's', '/', 'd', '\n'});
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(folder());
    ShaderDirectory dir;
    dir.scan("scripts");
    ASSERT_EQ(dir.entries().size(), 1u);
    EXPECT_EQ(dir.entries()[0].Names, std::vector<std::string>{"textures/own"});
    std::optional<int16_t> own;
    {
        const qxtest::TestLoad load; // a level's load reads the script again for the body
        ShaderDirectory::ScriptsRead read;
        own = dir.parse("textures/own", read);
    }
    std::filesystem::current_path(was);
    ASSERT_TRUE(own.has_value()) << "the body read from the listed script";
    EXPECT_EQ(engineState().shader.ShaderTable.at(size_t(*own)).Flags & kShaderSky, kShaderSky);
}

// Where no folder is, nothing is indexed and the log says why; the call returns as for a folder that does not
// exist.
TEST_F(ShaderDirectories, AFolderNameReachingNoFolderIndexesNothingAndTheLogSaysWhy)
{
    const std::vector<qxtest::NoFolderName> cases = qxtest::makeNoFolderNames(folder());
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(folder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderDirectory dir;
        EXPECT_NO_THROW(dir.scan(c.name));
        EXPECT_TRUE(dir.entries().empty());
        EXPECT_NE(log().find("BSP TREE : Shader directory " + c.name + "\\ " + c.why + "; no script indexed"),
                  std::string::npos)
            << log();
    }
    std::filesystem::current_path(was);
}

TEST_F(ShaderDirectories, ABodyIsParsedFromItsRecordedLineAndNamesMatchExactly)
{
    useRecordingDevice();
    script("s.shader", "textures/a/one\r\n{\r\n}\r\ntextures/a/sky\n{\nsurfaceparm sky\n}\n");
    ShaderDirectory dir;
    dir.scan(scripts());
    const qxtest::TestLoad load; // a level's load, which asks for the bodies
    ShaderDirectory::ScriptsRead read;
    const std::optional<int16_t> sky = dir.parse("textures/a/sky", read);
    ASSERT_TRUE(sky.has_value());
    EXPECT_EQ(engineState().shader.ShaderTable.at(size_t(*sky)).Flags & kShaderSky, kShaderSky);
    EXPECT_FALSE(dir.parse("textures/A/sky", read).has_value());
    EXPECT_FALSE(dir.parse("textures/a/none", read).has_value());
}

} // namespace
} // namespace leveltest
