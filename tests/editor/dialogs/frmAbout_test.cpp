// The About window: its version label, closing by OK or the close box, and the logo's link.
#include "DialogTestSupport.h"

#include "editor/shell/ModHelp.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/frmAbout.h"
#include "editor/shell/frmSplash.h"
#include "editor/terrain/ModReset.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using dialogtest::DialogTest;
using dialogtest::pump;
using dialogtest::waitFor;

using AboutTest = DialogTest;

TEST(AboutVersion, NamesTheProgramTheVersionAndLinux)
{
    // The numbers are printed as they are, and two spaces come before "for": 10, 0, 37 gives
    // "Ridgeloft v10.0.37  for Linux.".
    EXPECT_EQ(frmAbout::VersionText(2, 2, 0).toStdString(), "Ridgeloft v2.2.0  for Linux.");
    EXPECT_EQ(frmAbout::VersionText(10, 0, 37).toStdString(), "Ridgeloft v10.0.37  for Linux.");
}

TEST_F(AboutTest, ShowsTheProgramsVersion)
{
    // The loop is set running first, so the test can see Show stop it.
    ModMainLoop::LoopRunning = true;
    QPointer<frmAbout> d = frmAbout::Show(nullptr);
    EXPECT_FALSE(ModMainLoop::LoopRunning);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), "About Ridgeloft");
    EXPECT_EQ(d->lblVersion->text(), frmAbout::VersionText(kRidgeloftMajor, kRidgeloftMinor, kRidgeloftRevision));
    // This also pins the built version constants to 2.2.0.
    EXPECT_EQ(d->lblVersion->text().toStdString(), "Ridgeloft v2.2.0  for Linux.");
    for (QLabel* l : {d->Label2, d->Label3, d->Label4, d->Label5, d->Label6}) EXPECT_FALSE(l->text().isEmpty());
    EXPECT_FALSE(d->picLogo->pixmap().isNull());
    QTest::mouseClick(d->cmdOk, Qt::LeftButton);
    pump(5);
}

TEST_F(AboutTest, OkAndTheCloseBoxCloseItAlikeAndTheLoopRunsAgain)
{
    // Both ways must delete the window (the QPointer goes null) and restart the loop, since SetUp
    // leaves a map loaded.
    for (bool closeBox : {false, true}) {
        ModMainLoop::LoopRunning = false;
        QPointer<frmAbout> d = frmAbout::Show(nullptr);
        if (closeBox) {
            d->close();
        } else {
            QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        }
        pump(5);
        EXPECT_TRUE(d.isNull()) << closeBox;
        EXPECT_TRUE(ModMainLoop::LoopRunning) << closeBox;
        // The flag is cleared so that the next round sees only its own close restart the loop.
        ModMainLoop::LoopRunning = false;
        pump(5);
    }
}

TEST_F(AboutTest, BeforeAnyMapClosingLeavesTheLoopStopped)
{
    ModReset::MapExists = false;
    QPointer<frmAbout> d = frmAbout::Show(nullptr);
    // While the window is open, a second Show returns the same window instead of making another.
    EXPECT_EQ(frmAbout::Show(nullptr), d.data()); // one About window at a time
    QTest::mouseClick(d->cmdOk, Qt::LeftButton);
    pump(5);
    EXPECT_TRUE(d.isNull());
    EXPECT_FALSE(ModMainLoop::LoopRunning);
}

TEST_F(AboutTest, TheLogoOpensTheEngineHomePage)
{
    // Both files sit beside the program folder, named by appending to its path, so they are
    // removed by hand at the end.
    const std::string record = folder() + "_logo_args";
    const std::string script = folder() + "_browser.sh";
    {
        std::ofstream out(script);
        // Each argument goes on its own line; only the first line, the address, is checked.
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\n";
    }
    ::chmod(script.c_str(), 0755);
    ModHelp::BrowserCommand = script;
    QPointer<frmAbout> d = frmAbout::Show(nullptr);
    QTest::mouseClick(d->picLogo, Qt::LeftButton);
    // The test waits for the launch to be collected as well as recorded, so no launch is pending
    // at TearDown.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(record) && ModHelp::PendingLaunches() == 0; }));
    std::ifstream in(record);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, ModHelp::kEngineHomeUrl);
    EXPECT_TRUE(d->isVisible()); // the window stays open
    QTest::mouseClick(d->cmdOk, Qt::LeftButton);
    pump(5);
    std::filesystem::remove(record);
    std::filesystem::remove(script);
}

} // namespace
