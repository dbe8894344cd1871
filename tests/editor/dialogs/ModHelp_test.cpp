// Opening web addresses: the browser command started with exactly the address as its one argument,
// without a shell and without waiting, and the messages of each failure.
#include "DialogTestSupport.h"

#include "editor/shell/ModHelp.h"

#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using dialogtest::DialogTest;
using dialogtest::pump;
using dialogtest::waitFor;

namespace fs = std::filesystem;

class HelpTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // For example, a program folder /tmp/abc gives /tmp/abc_work.
        work = fs::path(folder()).parent_path() / (fs::path(folder()).filename().string() + "_work");
        fs::create_directories(work);
    }
    void TearDown() override
    {
        // The QTemporaryDir removes only its own folder, so the sibling scratch folder is deleted
        // here.
        fs::remove_all(work);
        DialogTest::TearDown();
    }

    // A stand-in browser that records its argument count and arguments, then (when asked) waits for a
    // release file, and exits with `code`.
    std::string standIn(const std::string& name, int code, bool wait = false, bool executable = true)
    {
        // The script writes the argument count, then one argument per line, to "args.tmp" and
        // renames it to "args". recorded() therefore never sees a half-written record: one address
        // gives "1\n<address>\n".
        const fs::path script = work / name;
        std::ofstream out(script);
        out << "#!/bin/sh\n"
            << "out='" << (work / "args").string() << "'\n"
            << "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
            << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
            << "mv \"$out.tmp\" \"$out\"\n";
        // With `wait`, the process keeps running until the test creates the release file, so the
        // launch stays pending.
        if (wait) out << "while [ ! -e '" << (work / "release").string() << "' ]; do sleep 0.02; done\n";
        out << "exit " << code << "\n";
        // The file is closed before its mode is set and before it can run. Mode 0644 leaves it not
        // executable, for the cannot-start case.
        out.close();
        ::chmod(script.c_str(), executable ? 0755 : 0644);
        return script.string();
    }

    bool recorded() const { return fs::exists(work / "args"); }
    std::string arguments() const
    {
        std::ifstream in(work / "args");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path work;
};

TEST_F(HelpTest, OnlineHelpOpensTheHelpAddressAsTheOnlyArgument)
{
    ModHelp::BrowserCommand = standIn("browser", 0);
    QWidget owner;
    ModHelp::OnlineHelp(&owner);
    // Waiting also for the exit to be collected leaves no pending launch for TearDown.
    ASSERT_TRUE(waitFor([&] { return recorded() && ModHelp::PendingLaunches() == 0; }));
    EXPECT_EQ(arguments(), std::string("1\n") + ModHelp::kOnlineHelpUrl + "\n");
    EXPECT_TRUE(shown.empty());
    // Nothing is written into the program folder to find the browser.
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(HelpTest, TheAddressReachesTheBrowserUntouchedByAnyShell)
{
    ModHelp::BrowserCommand = standIn("browser", 0);
    const std::string pwned = (work / "pwned").string();
    // The address holds command substitution, backticks, a semicolon, a pipe and quotes. If any
    // shell read it, `touch` would create the file checked below, and the recorded argument would
    // differ.
    const std::string url = "https://x.example.org/?q=$(touch${IFS}" + pwned + ")&a=`id`;|'\"";
    EXPECT_EQ(ModHelp::OpenUrl(url, nullptr), ModHelp::Launch::Started);
    ASSERT_TRUE(waitFor([&] { return recorded() && ModHelp::PendingLaunches() == 0; }));
    EXPECT_EQ(arguments(), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(pwned));
}

TEST_F(HelpTest, TheCommandIsLookedUpInPath)
{
    standIn("rl-stand-in-browser", 0);
    // When PATH is unset, an empty string is used. The old value is restored right after OpenUrl,
    // so only this one launch sees the scratch folder on PATH.
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (work.string() + ":" + oldPath).c_str(), 1);
    ModHelp::BrowserCommand = "rl-stand-in-browser";
    const auto result = ModHelp::OpenUrl("file:///tmp/help.html", nullptr);
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(result, ModHelp::Launch::Started);
    ASSERT_TRUE(waitFor([&] { return recorded() && ModHelp::PendingLaunches() == 0; }));
    EXPECT_EQ(arguments(), "1\nfile:///tmp/help.html\n");
}

TEST_F(HelpTest, TheInterfaceDoesNotWaitForTheBrowser)
{
    ModHelp::BrowserCommand = standIn("browser", 0, true);
    EXPECT_EQ(ModHelp::OpenUrl(ModHelp::kEngineHomeUrl, nullptr), ModHelp::Launch::Started);
    // Back here while the browser still runs; its exit is collected later.
    EXPECT_EQ(ModHelp::PendingLaunches(), 1);
    // The count is still 1 after the record appears, because the script is now looping on the
    // release file.
    ASSERT_TRUE(waitFor([&] { return recorded(); }));
    EXPECT_EQ(ModHelp::PendingLaunches(), 1);
    std::ofstream(work / "release") << "";
    ASSERT_TRUE(waitFor([] { return ModHelp::PendingLaunches() == 0; }));
    EXPECT_TRUE(shown.empty());
}

TEST_F(HelpTest, AMissingBrowserIsReported)
{
    // The three cases are a name found nowhere on PATH, an absolute path that does not exist, and
    // an empty command. Each must give NotFound, exactly one box and no pending launch.
    for (const std::string& command : {std::string("rl-no-such-browser-here"), (work / "missing").string(), std::string()}) {
        shown.clear();
        ModHelp::BrowserCommand = command;
        QWidget owner;
        EXPECT_EQ(ModHelp::OpenUrl(ModHelp::kOnlineHelpUrl, &owner), ModHelp::Launch::NotFound) << command;
        ASSERT_EQ(shown.size(), 1u) << command;
        EXPECT_EQ(shown[0].text, "Unable to find Web Browser.");
        EXPECT_EQ(shown[0].title, "Ridgeloft");
        EXPECT_EQ(shown[0].buttons, ModMessage::OkOnly);
        EXPECT_EQ(shown[0].icon, ModMessage::NoIcon);
        EXPECT_EQ(shownOwners.back(), &owner); // centred on the launch's owner
    }
    EXPECT_EQ(ModHelp::PendingLaunches(), 0);
}

TEST_F(HelpTest, ABrowserThatCannotStartIsReported)
{
    ModHelp::BrowserCommand = standIn("browser", 0, false, false);
    // The failure is known at once, so the box is shown before OpenUrl returns and the script
    // never writes its record.
    EXPECT_EQ(ModHelp::OpenUrl(ModHelp::kOnlineHelpUrl, nullptr), ModHelp::Launch::Failed);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Unable to launch Web Browser.");
    EXPECT_EQ(shown[0].title, "Ridgeloft");
    EXPECT_FALSE(recorded());
}

TEST_F(HelpTest, ABrowserEndingWithAFailureIsReportedWhenItEnds)
{
    ModHelp::BrowserCommand = standIn("browser", 4);
    QWidget owner;
    // Exit code 4 still counts as Started; the box comes only once the exit is collected, owned by
    // the widget that asked.
    EXPECT_EQ(ModHelp::OpenUrl(ModHelp::kOnlineHelpUrl, &owner), ModHelp::Launch::Started);
    ASSERT_TRUE(waitFor([&] { return !shown.empty(); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Unable to launch Web Browser.");
    EXPECT_EQ(shown[0].title, "Ridgeloft");
    EXPECT_EQ(shownOwners[0], &owner);
    EXPECT_EQ(ModHelp::PendingLaunches(), 0);
}

TEST_F(HelpTest, OnlyWebAndFileAddressesAreOpened)
{
    ModHelp::BrowserCommand = standIn("browser", 0);
    // The refused addresses are other schemes, option-like text, an empty string, a hostless
    // address, a space in the host, an embedded newline, mailto and a custom scheme. Refusal shows
    // the same text as a launch failure.
    for (const char* url : {"ftp://x.example.org/", "javascript:alert(1)", "-h", "--help", "", "http://",
                            "http://a b.example.org/", "https://x.example.org/\nrm", "mailto:a@b.c",
                            "x-scheme-handler://a"}) {
        shown.clear();
        EXPECT_FALSE(ModHelp::IsOpenableUrl(url)) << url;
        EXPECT_EQ(ModHelp::OpenUrl(url, nullptr), ModHelp::Launch::Refused) << url;
        ASSERT_EQ(shown.size(), 1u) << url;
        EXPECT_EQ(shown[0].text, "Unable to launch Web Browser.");
    }
    EXPECT_EQ(ModHelp::PendingLaunches(), 0);
    pump(50);
    EXPECT_FALSE(recorded());
    // Scheme case does not matter (HTTP upper case is accepted), and file addresses pass as well
    // as both built-in addresses.
    for (const char* url : {"https://x.example.org/", "HTTP://X.EXAMPLE.ORG/a?b=c", "file:///tmp/a.html",
                            ModHelp::kOnlineHelpUrl, ModHelp::kEngineHomeUrl}) {
        EXPECT_TRUE(ModHelp::IsOpenableUrl(url)) << url;
    }
}

} // namespace
