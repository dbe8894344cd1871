// The desktop helpers: INI entries, the folder browser and browser launch through stand-in programs,
// and the Windows-only calls that log, change nothing and fail as their commands would.
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8.h"
#include "engine/platform/desktop/BackExt8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qx;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A file that is missing or cannot be opened gives an empty string,
// which is what log() returns when nothing was logged after the log file was removed.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls `done` every 10 ms for up to 180 seconds and returns false once that time has passed. The
// program started by BrowserJump can write its arguments after the call returns, so the test waits
// for them instead of reading at once.
bool waitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class BackExt8Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the buffer has to be writable. Each
        // test gets a folder of its own, which TearDown removes whole.
        std::string pattern = (fs::temp_directory_path() / "qxdesktop-XXXXXX").string();
        work = ::mkdtemp(pattern.data());
        fs::create_directories(work / "bin");
        fs::create_directories(work / "tools");
        // Kept so that TearDown can put PATH back, or unset it when there was none before.
        if (const char* path = std::getenv("PATH")) oldPath = path;
        // Only the stand-ins of this test can be found, plus what their script needs: the real zenity and
        // xdg-open, installed on the machine, must never start here.
        fs::create_symlink("/bin/mv", work / "tools" / "mv");
        ::setenv("PATH", ((work / "bin").string() + ":" + (work / "tools").string()).c_str(), 1);
        // The engine's debug output goes to log.txt in the work folder, where log() reads the
        // messages the calls under test write.
        engine = std::make_shared<Quillmaren8>();
        engine->SetDebugFile((work / "log.txt").string());
    }
    void TearDown() override
    {
        // The engine is released before remove_all deletes the folder that holds its log file.
        engine.reset();
        if (oldPath)
            ::setenv("PATH", oldPath->c_str(), 1);
        else
            ::unsetenv("PATH");
        fs::remove_all(work);
    }

    // A stand-in program that records its arguments one a line, prints `answer` and exits with `code`.
    void standIn(const std::string& name, const std::string& answer, int code)
    {
        // The script goes into the bin folder that SetUp put first on PATH, so the code under test
        // finds it by name.
        const fs::path script = work / "bin" / name;
        std::ofstream out(script);
        // The arguments go to args.tmp and are then renamed to args by mv, so args appears only
        // once complete and waitFor or arguments() never read half a list. `answer` sits inside
        // single quotes and is printed with no added line break, so it must hold no single quote.
        out << "#!/bin/sh\n"
            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (work / "args.tmp").string() << "'\n"
            << "mv '" << (work / "args.tmp").string() << "' '" << (work / "args").string() << "'\n"
            << "printf '%s' '" << answer << "'\n"
            << "exit " << code << "\n";
        // Closed before chmod so the whole script is on disk when it runs.
        out.close();
        ::chmod(script.c_str(), 0755);
    }
    // One line per argument, in order; empty when the script never ran.
    std::string arguments() const { return readText(work / "args"); }
    std::string log() const { return readText(work / "log.txt"); }

    fs::path work;
    std::optional<std::string> oldPath;
    std::shared_ptr<Quillmaren8> engine;
    BackExt8 ext;
};

TEST_F(BackExt8Test, TheTaskBarIsLeftAloneAndTheAnswerIsZero)
{
    struct Case {
        int16_t value;
        const char* logged; // nullptr: nothing is called, nothing logged
    };
    // Each case removes the log first, so a message found belongs to that one call. -1 given twice
    // shows that a repeated call is logged again, 0 asks for enabling, and 1 or 2 log nothing at
    // all.
    for (const Case& c : {Case{-1, "DisableTaskBar (disable)"}, Case{-1, "DisableTaskBar (disable)"},
                          Case{0, "DisableTaskBar (enable)"}, Case{1, nullptr}, Case{2, nullptr}}) {
        fs::remove(work / "log.txt");
        // The value is passed by reference: the call must leave it as it was and answer 0 for
        // every case.
        int16_t value = c.value;
        EXPECT_EQ(ext.DisableTaskBar(value), 0) << c.value;
        EXPECT_EQ(value, c.value);
        if (c.logged)
            EXPECT_NE(log().find(std::string("DESKTOP : ") + c.logged + " skipped"), std::string::npos) << c.value;
        else
            EXPECT_EQ(log(), "") << c.value;
    }
}

TEST_F(BackExt8Test, ControlPanelCommandsCannotStart)
{
    struct Case {
        void (BackExt8::*call)();
        const char* method;
        const char* command;
    };
    // A table of member-function pointers runs the four calls the same way; each names rundll32
    // shell32,Control_RunDLL with its own panel argument.
    for (const Case& c : {Case{&BackExt8::RunDisplaySettings, "RunDisplaySettings", "desk.cpl"},
                          Case{&BackExt8::RunMouseSettings, "RunMouseSettings", "main.cpl @0"},
                          Case{&BackExt8::RunKeyboardSettings, "RunKeyboardSettings", "main.cpl @1"},
                          Case{&BackExt8::RunPrinterSettings, "RunPrinterSettings", "main.cpl @2"}}) {
        // A rundll32 script is on PATH, so the failure cannot come from the program being absent.
        // The call still throws QX_ERR_FILE_NOT_FOUND naming the method, logs the command as
        // skipped, and the script never writes args.
        standIn("rundll32", "", 0);
        try {
            (ext.*c.call)();
            ADD_FAILURE() << c.method << " did not fail";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), QX_ERR_FILE_NOT_FOUND) << c.method;
            EXPECT_EQ(e.method(), c.method);
        }
        EXPECT_NE(log().find(std::string(c.method) + " (rundll32 shell32,Control_RunDLL " + c.command + ") skipped"),
                  std::string::npos)
            << c.method;
        EXPECT_FALSE(fs::exists(work / "args")) << "nothing is started for " << c.method;
    }
}

TEST_F(BackExt8Test, CtrlAltDeleteIsLeftAlone)
{
    // Both settings are called with the log kept between them, so both messages must be found in
    // it.
    bool disabled = true;
    ext.DisableCtrlAltDelete(disabled);
    disabled = false;
    ext.DisableCtrlAltDelete(disabled);
    EXPECT_NE(log().find("DESKTOP : DisableCtrlAltDelete (disable) skipped"), std::string::npos);
    EXPECT_NE(log().find("DESKTOP : DisableCtrlAltDelete (enable) skipped"), std::string::npos);
}

TEST_F(BackExt8Test, IniEntriesAreReadCutTo254Characters)
{
    std::string file = (work / "game.ini").string();
    // Lines end in CR LF and Width has spaces round '=', which the reader trims. Long holds 300
    // characters and is cut to 254 on reading; Exact holds exactly 254 and is kept whole; Quoted
    // loses its quotes.
    std::ofstream(file) << "[Video]\r\nWidth = 1024\r\nLong=" << std::string(300, 'a') << "\r\nExact="
                        << std::string(254, 'b') << "\r\nQuoted=\"x y\"\r\n";
    struct Case {
        std::string file, group, key, expected;
    };
    // Group and key match in any case. A missing key, a missing group and a missing file each give
    // an empty string rather than an error.
    for (Case c : {Case{file, "Video", "Width", "1024"}, Case{file, "video", "WIDTH", "1024"},
                   Case{file, "Video", "Long", std::string(254, 'a')}, Case{file, "Video", "Exact", std::string(254, 'b')},
                   Case{file, "Video", "Quoted", "x y"}, Case{file, "Video", "Missing", ""},
                   Case{file, "Audio", "Width", ""}, Case{(work / "none.ini").string(), "Video", "Width", ""}}) {
        EXPECT_EQ(ext.LoadINIString(c.file, c.group, c.key), c.expected) << c.group << "/" << c.key;
    }
}

TEST_F(BackExt8Test, IniEntriesAreWrittenAndLineBreaksRefused)
{
    std::string file = (work / "game.ini").string();
    // A second save of the same key replaces its value in place, and a new key goes after it;
    // every line ends in CR LF.
    ext.SaveINIString(file, "Player", "Name", "Ann");
    ext.SaveINIString(file, "Player", "Name", "Bob");
    ext.SaveINIString(file, "Player", "Level", "3");
    EXPECT_EQ(readText(file), "[Player]\r\nName=Bob\r\nLevel=3\r\n");
    // A line break in the value, the group or the key would add a section or entry of its own.
    // Each of the three calls is refused, and the file stays byte for byte the same.
    ext.SaveINIString(file, "Player", "Name", "Eve\r\n[Admin]\r\nKey=1");
    ext.SaveINIString(file, "Player\n[Admin]", "Name", "Eve");
    ext.SaveINIString(file, "Player", "Name\nKey", "Eve");
    EXPECT_EQ(readText(file), "[Player]\r\nName=Bob\r\nLevel=3\r\n");
    EXPECT_NE(log().find("DESKTOP : SaveINIString refused a text with a line break"), std::string::npos);
    std::string unwritable = (work / "missing" / "folder" / "x.ini").string();
    // A folder that does not exist makes the call fail without throwing.
    EXPECT_NO_THROW(ext.SaveINIString(unwritable, "A", "B", "C"));
    std::string group = "Player", key = "Level";
    EXPECT_EQ(ext.LoadINIString(file, group, key), "3");
}

// A value that cannot be written (what is at the name is no regular file, no folder holds it, or the file there cannot
// be read and kept) leaves what is there as it was and says why in the log: the call has no result to tell it.
TEST_F(BackExt8Test, AnIniValueNotWrittenIsSaidInTheLog)
{
    const fs::path fifo = work / "fifo.ini", folder = work / "folder.ini", large = work / "breaks.ini";
    // A named pipe, a folder and an oversized file each occupy a name whose content SaveINIString
    // must leave in place.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    // A file of line breaks: more lines than an INI file's bound lets it keep.
    std::ofstream(large) << std::string(300000, '\n');
    // The size is noted so the test can show afterwards that the file was left untouched.
    const std::uintmax_t largeSize = fs::file_size(large);
    const struct {
        fs::path name;
        const char* said;
    } rows[] = {
        {fifo, "fifo.ini is not a regular file"},
        {folder, "folder.ini is not a regular file"},
        {work / "missing" / "x.ini", "x.ini for writing: its folder is not found"},
        {large, "breaks.ini cannot be read as an INI file"},
    };
    // The log is removed before each call, so each row's message is checked against that call
    // alone; no call throws.
    for (const auto& row : rows) {
        std::string name = row.name.string();
        fs::remove(work / "log.txt");
        EXPECT_NO_THROW(ext.SaveINIString(name, "A", "B", "C"));
        EXPECT_NE(log().find("DESKTOP : SaveINIString wrote nothing : "), std::string::npos) << name << "\n" << log();
        EXPECT_NE(log().find(row.said), std::string::npos) << name << "\n" << log();
    }
    // After the calls the pipe is still a pipe, the folder is still empty and the large file keeps
    // its size.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
    EXPECT_EQ(fs::file_size(large), largeSize);
    std::string written = (work / "game.ini").string();
    fs::remove(work / "log.txt");
    // A save that succeeds leaves nothing about SaveINIString in the log.
    ext.SaveINIString(written, "A", "B", "C");
    EXPECT_EQ(log().find("SaveINIString"), std::string::npos) << "a value written is not logged";
}

TEST_F(BackExt8Test, TheFolderBrowserAsksZenity)
{
    struct Case {
        const char* answer;
        int code;
        int32_t owner;
        const char* expected;
        const char* ownerArgument; // "" when none is passed
    };
    // Owners -1 and 0 pass no --attach, and 0x400007 is passed in decimal: 4194304 + 7 = 4194311.
    // The trailing line break of zenity's answer is dropped. Exit code 1 and any other nonzero
    // code, here 5 with a path printed, both give an empty string.
    for (const Case& c : {Case{"/home/ann/Maps\n", 0, -1, "/home/ann/Maps", ""},
                          Case{"/home/ann/My Maps\n", 0, 0, "/home/ann/My Maps", ""},
                          Case{"/srv/levels\n", 0, 0x400007, "/srv/levels", "--attach=4194311\n"},
                          Case{"", 1, -1, "", ""}, Case{"/half/answer\n", 5, -1, "", ""}}) {
        standIn("zenity", c.answer, c.code);
        // The title holds shell syntax. It must reach zenity unchanged as one argument, and no
        // file named pwned may appear; that file would be made only if a shell ran the title.
        std::string title = "Pick a folder; $(touch pwned) `id`";
        EXPECT_EQ(ext.DirectoryBrowser(title, c.owner), c.expected) << c.answer;
        EXPECT_EQ(arguments(), "--file-selection\n--directory\n--title\n" + title + "\n" + c.ownerArgument) << c.answer;
        EXPECT_FALSE(fs::exists(work / "pwned"));
    }
    // With zenity gone from PATH, the browser answers with an empty string instead of failing.
    fs::remove(work / "bin" / "zenity");
    std::string title = "No zenity";
    EXPECT_EQ(ext.DirectoryBrowser(title), "");
}

TEST_F(BackExt8Test, BrowserJumpOpensOnlyWebAndFileAddresses)
{
    standIn("xdg-open", "", 0);
    // Addresses outside http, https and file are refused before anything starts: a javascript:
    // address, one beginning with '-' that xdg-open would read as an option, an ftp address and
    // one containing a space.
    for (const char* url : {"javascript:alert(1)", "--help", "ftp://x.example.org/", "https://a b.example.org/"}) {
        ext.BrowserJump(url);
        EXPECT_FALSE(fs::exists(work / "args")) << url;
    }
    EXPECT_NE(log().find("DESKTOP : BrowserJump refused an address that is not http, https or file"), std::string::npos);
    const std::string url = "https://quillmaren3d.example.org/?q=$(id)&a=`id`";
    // Shell syntax in an accepted address reaches xdg-open as a single argument, unchanged.
    ext.BrowserJump(url);
    ASSERT_TRUE(waitFor([&] { return fs::exists(work / "args"); }));
    EXPECT_EQ(arguments(), url + "\n");
    // A file address passes the check, but with xdg-open gone from PATH, the failure to start it
    // is only logged.
    fs::remove(work / "bin" / "xdg-open");
    ext.BrowserJump("file:///tmp/readme.html");
    EXPECT_NE(log().find("DESKTOP : BrowserJump could not start xdg-open"), std::string::npos);
}

} // namespace
