// INI files with the profile functions' behaviour.
#include "runtime/Errors.h"
#include "runtime/IniFile.h"
#include "runtime/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

TEST(IniFile, MatchesSectionsAndKeysWithoutRegardToCase)
{
    // The text has CRLF endings and spaces around "=", yet "2" comes back trimmed, and sections
    // and keys match in any case; a missing key or section gives the default.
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
    // text() writes every line with CRLF even though the input used bare LF, and the replaced line
    // takes the key as it was spelled in set ("K1").
    EXPECT_EQ(ini.text(), "[A]\r\nK1=10\r\nk2=20\r\n\r\n[B]\r\nk=2\r\n[C]\r\nk3=30\r\n");
}

TEST(IniFile, ProfileCallsRoundTripThroughAFile)
{
    const auto dir = std::filesystem::temp_directory_path() / ("qxini" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "settings.ini").string();
    // Before any write the file does not exist, so the read gives back the default.
    EXPECT_EQ(rt::getProfileString(path, "Driver", "Mode", "none"), "none");
    EXPECT_TRUE(rt::writeProfileString(rt::WriteTarget::ofPath(path), "Driver", "Mode", "3"));
    EXPECT_TRUE(rt::writeProfileString(rt::WriteTarget::ofPath(path), "Driver", "Width", "800"));
    // The second write of Mode must win over the first when it is read back with a different case.
    EXPECT_TRUE(rt::writeProfileString(rt::WriteTarget::ofPath(path), "Driver", "Mode", "4"));
    EXPECT_EQ(rt::getProfileString(path, "driver", "mode", "none"), "4");
    EXPECT_EQ(rt::getProfileString(path, "Driver", "Width", ""), "800");
    std::filesystem::remove_all(dir);
}

TEST(IniFile, AFileOfLineBreaksIsRefusedAndNotRewritten)
{
    const auto dir = std::filesystem::temp_directory_path() / ("qxini-breaks" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "settings.ini").string();
    // Each line break would be a line of its own: 32 bytes built for each byte of the file.
    const std::string breaks(size_t(2) << 20, '\n');
    std::ofstream(path, std::ios::binary) << breaks;
    // fromText refuses the text with a FormatError, while loading the same bytes from the path
    // marks the file as unreadable instead of throwing.
    EXPECT_THROW(rt::IniFile::fromText(breaks), rt::FormatError);
    EXPECT_TRUE(rt::IniFile(path).unreadable());
    // Because the file is unreadable, reads fall back to the default and writes return false, and
    // the unchanged file size shows that nothing was rewritten.
    EXPECT_EQ(rt::getProfileString(path, "Driver", "Mode", "none"), "none");
    EXPECT_FALSE(rt::writeProfileString(rt::WriteTarget::ofPath(path), "Driver", "Mode", "3"))
        << "a file that cannot be read is not replaced";
    EXPECT_EQ(std::filesystem::file_size(path), breaks.size());
    // Lines of keys and values, as many bytes of them, are read.
    std::string keys = "[Driver]\r\n";
    // Lines are added until the text is as long as the break file, so the same size passes when
    // its lines carry keys, and the refusal depends on the number of lines rather than the number
    // of bytes.
    for (int k = 0; keys.size() < breaks.size(); ++k) keys += "Key" + std::to_string(k) + "=7\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << keys;
    EXPECT_FALSE(rt::IniFile(path).unreadable());
    // Key1000 lies deep in the file and is found with the section and key both in a different
    // case.
    EXPECT_EQ(rt::getProfileString(path, "driver", "key1000", ""), "7");
    std::filesystem::remove_all(dir);
}

} // namespace
