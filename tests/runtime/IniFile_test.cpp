// INI files with the profile functions' behaviour.
#include "runtime/IniFile.h"
#include "runtime/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(IniFile, MatchesSectionsAndKeysWithoutRegardToCase)
{
    const auto ini = rt::IniFile::fromText("[Driver]\r\nAdapter = 2\r\n[Other]\r\nAdapter=9\r\n");
    EXPECT_EQ(ini.get("driver", "ADAPTER"), "2");
    EXPECT_EQ(ini.get("OTHER", "adapter"), "9");
    EXPECT_EQ(ini.get("Driver", "Missing", "def"), "def");
    EXPECT_EQ(ini.get("Nope", "Adapter", "x"), "x");
}

TEST(IniFile, SettingReplacesAppendsOrCreates)
{
    auto ini = rt::IniFile::fromText("[A]\nk1=1\n\n[B]\nk=2\n");
    ini.set("a", "K1", "10");  // replaces the line
    ini.set("A", "k2", "20");  // appended to its section, before the blank line
    ini.set("C", "k3", "30");  // new section at the end
    EXPECT_EQ(ini.text(), "[A]\r\nK1=10\r\nk2=20\r\n\r\n[B]\r\nk=2\r\n[C]\r\nk3=30\r\n");
}

TEST(IniFile, ProfileCallsRoundTripThroughAFile)
{
    const auto dir = std::filesystem::temp_directory_path() / ("qxini" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "settings.ini").string();
    EXPECT_EQ(rt::getProfileString(path, "Driver", "Mode", "none"), "none");
    EXPECT_TRUE(rt::writeProfileString(path, "Driver", "Mode", "3"));
    EXPECT_TRUE(rt::writeProfileString(path, "Driver", "Width", "800"));
    EXPECT_TRUE(rt::writeProfileString(path, "Driver", "Mode", "4"));
    EXPECT_EQ(rt::getProfileString(path, "driver", "mode", "none"), "4");
    EXPECT_EQ(rt::getProfileString(path, "Driver", "Width", ""), "800");
    std::filesystem::remove_all(dir);
}

} // namespace
