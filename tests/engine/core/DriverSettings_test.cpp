// Tests of the per-user driver settings store.
#include "CoreTestSupport.h"

#include "engine/core/DriverSettings.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8.h"

#include <filesystem>
#include <sys/stat.h>

using namespace qx;

namespace {

class DriverSettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An explicit folder overrides the XDG-derived default for every store call in the test.
        DriverSettings::setFolder(work.file("config/Quillmaren8"));
        engine = std::make_shared<Quillmaren8>();
        engine->SetDebugFile("");
    }
    void TearDown() override
    {
        engine.reset();
        // An empty folder restores the XDG_CONFIG_HOME default, so later tests do not write into
        // this test's work folder.
        DriverSettings::setFolder("");
    }
    coretest::WorkFolder work;
    std::shared_ptr<Quillmaren8> engine;
};

} // namespace

TEST_F(DriverSettingsStore, SetEngineModeWritesTheFiveKeys)
{
    // Depth 32 stores Format 22 and depth 16 stores 23; depth 24 also gives 23. The fourth
    // argument true stores Direct3D 0 and false stores 1, and Adapter is 0 when it is omitted.
    engine->SetEngineMode(1024, 768, 32, true);
    EXPECT_EQ(DriverSettings::read("Width", ""), "1024");
    EXPECT_EQ(DriverSettings::read("Height", ""), "768");
    EXPECT_EQ(DriverSettings::read("Format", ""), "22");
    EXPECT_EQ(DriverSettings::read("Direct3D", ""), "0");
    EXPECT_EQ(DriverSettings::read("Adapter", ""), "0");
    engine->SetEngineMode(640, 480, 16, false, 2);
    EXPECT_EQ(DriverSettings::read("Format", ""), "23");
    EXPECT_EQ(DriverSettings::read("Direct3D", ""), "1");
    EXPECT_EQ(DriverSettings::read("Adapter", ""), "2");
    engine->SetEngineMode(640, 480, 24, true);
    EXPECT_EQ(DriverSettings::read("Format", ""), "23");
    const std::string text = coretest::readText(work.file("config/Quillmaren8/settings.ini"));
    // Keys are written under a [Driver] section header.
    EXPECT_NE(text.find("[Driver]"), std::string::npos);
}

TEST_F(DriverSettingsStore, HardwareTransformAndLighting)
{
    EXPECT_EQ(DriverSettings::read("T&L", "missing"), "missing");
    engine->EnableHardwareTL(true);
    EXPECT_EQ(DriverSettings::read("T&L", ""), "-1");
    // The ticked value is stored as "-1", and readNumber parses the sign.
    EXPECT_EQ(DriverSettings::readNumber("T&L", "0"), -1);
    engine->EnableHardwareTL(false);
    EXPECT_EQ(DriverSettings::read("T&L", ""), "0");
}

TEST_F(DriverSettingsStore, NumbersReadAsDecimalTextOrZero)
{
    // A missing key parses the default text. Text that is present but not numeric gives 0 rather
    // than the default, while a decimal value keeps its fraction.
    EXPECT_EQ(DriverSettings::readNumber("Width", "800"), 800);
    DriverSettings::write("test", "Width", "abc");
    EXPECT_EQ(DriverSettings::readNumber("Width", "800"), 0);
    DriverSettings::write("test", "Width", "1280.5");
    EXPECT_EQ(DriverSettings::readNumber("Width", "800"), 1280.5);
}

TEST_F(DriverSettingsStore, DefaultFolderFollowsXdgConfigHome)
{
    DriverSettings::setFolder("");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The old value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_CONFIG_HOME", work.file("xdg").c_str(), 1);
    // With no folder set, the folder is XDG_CONFIG_HOME followed by /Quillmaren8.
    EXPECT_EQ(DriverSettings::folder(), work.file("xdg/Quillmaren8"));
    engine->EnableHardwareTL(true);
    // The first write creates both the folder and settings.ini.
    EXPECT_TRUE(std::filesystem::exists(work.file("xdg/Quillmaren8/settings.ini")));
    // The variable is restored by hand so later tests see the caller's environment.
    if (old != nullptr) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(DriverSettingsStore, AStoreThatCannotBeWrittenFailsTheCall)
{
    coretest::writeText(work.file("blocker"), "a file where the folder should be");
    // A file blocks creation of the folder, so every write fails.
    DriverSettings::setFolder(work.file("blocker/Quillmaren8"));
    try {
        engine->SetEngineMode(800, 600, 32, true);
        FAIL() << "the failed write must reach the caller";
    } catch (const Error& e) {
        // The Error names the public method that wrote and carries QX_ERR_PATH_ACCESS.
        EXPECT_EQ(e.method(), "SetEngineMode");
        EXPECT_EQ(e.code(), QX_ERR_PATH_ACCESS);
    }
    // EnableHardwareTL hits the same blocked store and also throws.
    EXPECT_THROW(engine->EnableHardwareTL(true), Error);
}
