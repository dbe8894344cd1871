// The editor on a real display: the main window with its native 3D view and menus, and the program
// itself started, closed from its File menu, leaving its configuration file.
#include "editor/shell/MenuLayout.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMessage.h"
#include "editor/shell/RidgeloftApplication.h"
#include "editor/shell/View3D.h"
#include "editor/shell/frmMain.h"
#include "runtime/Paths.h"
#include "tests/editor/support/QtTestApp.h"
#include "tests/support/FileBytes.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// These tests are about the real X11 platform.
const bool displayed = setenv("QX_HEADLESS", "0", 1) == 0;
const auto* environment = qttest::installApp<RidgeloftApplication>("shell_x11_test", "xcb");

using qttest::pump;

QString xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start("xdotool", arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Polls until done() holds, for at most a minute (a loaded machine starts the program slowly).
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000) return false;
        QThread::msleep(50);
    }
    return true;
}

TEST(ShellOnDisplay, TheViewIsANativeWindowAndTheMenusStartInTheirStates)
{
    QTemporaryDir dir;
    rt::setProgramFolder(dir.path().toStdString());
    int ended = 0;
    frmMain::EndProgram = [&] { ++ended; };
    ModMessage::Presenter = [](const ModMessage::Request&) { return ModMessage::Cancel; };
    {
        frmMain w;
        w.show();
        pump(200);
        EXPECT_EQ(w.windowTitle(), "Ridgeloft");
        EXPECT_NE(w.pic3D->winId(), 0u);
        EXPECT_EQ(w.pic3D->engineWindow(), static_cast<uintptr_t>(w.pic3D->winId()));
        EXPECT_NE(w.pic3D->winId(), w.winId());
        for (const MenuEntry& e : MenuLayout::Entries()) {
            if (e.name.empty() || !e.visible) continue;
            QAction* a = w.action(e.name);
            ASSERT_NE(a, nullptr) << e.name;
            EXPECT_EQ(a->isEnabled(), e.enabled) << e.name;
            if (e.checkable) {
                EXPECT_EQ(a->isChecked(), e.checked) << e.name;
            }
        }
        w.close();
        EXPECT_EQ(ended, 1);
    }
    frmMain::EndProgram = nullptr;
    ModMessage::Presenter = nullptr;
    EXPECT_NE(qxtest::fileBytes(dir.path().toStdString() + "/config/Ridgeloft.ini").find("[Editor]"), std::string::npos);
}

TEST(ShellOnDisplay, AClosedDialogOrMenuGivesTheKeysBackToTheMainWindow)
{
    QTemporaryDir dir;
    rt::setProgramFolder(dir.path().toStdString());
    frmMain::EndProgram = [] {};
    ModMessage::Presenter = [](const ModMessage::Request&) { return ModMessage::Cancel; };
    {
        frmMain w;
        w.show();
        w.activateWindow();
        const QString main = QString::number(w.winId());
        ASSERT_TRUE(qttest::waitFor([&] { return QApplication::activeWindow() == &w; }));
        QDialog dialog(&w);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(qttest::waitFor([&] { return QApplication::activeWindow() == &dialog; }));
        dialog.hide();
        // No window manager here: only the program can give the keyboard back.
        EXPECT_TRUE(qttest::waitFor([&] { return xdotool({"getwindowfocus"}) == main; }))
            << "the keyboard stays on window " << xdotool({"getwindowfocus"}).toStdString();
        EXPECT_TRUE(qttest::waitFor([&] { return QApplication::activeWindow() == &w; }));
        // The menus answer their access keys at once, without a click first.
        xdotool({"key", "--clearmodifiers", "alt+f"});
        EXPECT_TRUE(qttest::waitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
        // One Escape closes the menu and gives the keys back to the view, so the loop goes on.
        xdotool({"key", "--clearmodifiers", "Escape"});
        EXPECT_TRUE(qttest::waitFor([&] {
            return QApplication::activePopupWidget() == nullptr && QApplication::focusWidget() == w.pic3D;
        })) << "the menu bar keeps the keys after the menu closed";
    }
    frmMain::EndProgram = nullptr;
    ModMessage::Presenter = nullptr;
}

TEST(ShellOnDisplay, TheProgramStartsAndItsCloseWritesTheConfiguration)
{
    // The program is built beside the tests.
    const char* fromEnv = std::getenv("QX_BUILD_BIN");
    const QString bin = fromEnv != nullptr ? QString(fromEnv) : QCoreApplication::applicationDirPath();
    QTemporaryDir dir;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RIDGELOFT_PROGRAM_FOLDER", dir.path());
    env.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(env);
    program.start(bin + "/ridgeloft", {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QString window;
    waitUntil([&] {
        window = xdotool({"search", "--onlyvisible", "--name", "^Ridgeloft$"}).section('\n', 0, 0);
        return !window.isEmpty();
    });
    ASSERT_FALSE(window.isEmpty()) << "no window captioned Ridgeloft";
    EXPECT_EQ(xdotool({"getwindowname", window}), "Ridgeloft");

    // File > Close through the menu's access keys; a fresh start has nothing unsaved: no prompt. The
    // "c" goes in only once the File menu is open (a second visible window of the program).
    const auto programWindows = [] {
        return xdotool({"search", "--maxdepth", "1", "--onlyvisible", "--class", "ridgeloft"})
            .split('\n', Qt::SkipEmptyParts)
            .size();
    };
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "--clearmodifiers", "alt+f"});
    ASSERT_TRUE(waitUntil([&] { return programWindows() >= 2; })) << "the File menu does not open";
    xdotool({"key", "c"});
    const bool finished = program.waitForFinished(60000);
    if (!finished) program.kill();
    ASSERT_TRUE(finished) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const std::string config = qxtest::fileBytes(dir.path().toStdString() + "/config/Ridgeloft.ini");
    EXPECT_EQ(config.rfind("\r\n[Editor]\r\n", 0), 0u);
    EXPECT_NE(config.find("[RecentMemory]\r\nRM1=\r\n"), std::string::npos);
}

} // namespace
