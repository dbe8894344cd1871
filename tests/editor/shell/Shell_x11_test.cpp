// The editor on a real display: the main window with its native 3D view and menus, the view's last
// frame shown again when it is uncovered, and the program itself started, closed from its File menu,
// leaving its configuration file.
#include "editor/shell/MenuLayout.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMessage.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/RidgeloftApplication.h"
#include "editor/shell/View3D.h"
#include "editor/shell/frmMain.h"
#include "editor/terrain/GenerationProgress.h"
#include "editor/terrain/NewMapPipeline.h"
#include "editor/terrain/NewMapSettings.h"
#include "engine/core/EngineState.h"
#include "engine/platform/gfx/Device.h"
#include "runtime/Paths.h"
#include "tests/editor/support/QtTestApp.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SurfacePixels.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdint>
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

// Polls until done() holds, for at most three minutes (a loaded machine starts the program slowly).
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 180000) return false;
        QThread::msleep(50);
    }
    return true;
}

// A fresh program folder, the program's end kept and every message box cancelled, while it lives.
struct QuietProgram {
    QuietProgram()
    {
        rt::setProgramFolder(dir.path().toStdString());
        frmMain::EndProgram = [] {};
        ModMessage::Presenter = [](const ModMessage::Request&) { return ModMessage::Cancel; };
    }
    ~QuietProgram()
    {
        frmMain::EndProgram = nullptr;
        ModMessage::Presenter = nullptr;
    }
    QuietProgram(const QuietProgram&) = delete;
    QuietProgram& operator=(const QuietProgram&) = delete;

    QTemporaryDir dir;
};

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
    QuietProgram program;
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
}

// What the screen shows over a widget, as a surface for the checked pixel reads.
qx::gfx::SurfaceData screenOver(const QWidget& widget)
{
    const QPoint at = widget.mapToGlobal(QPoint(0, 0));
    const QImage image = widget.screen()
                             ->grabWindow(0, at.x(), at.y(), widget.width(), widget.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    qx::gfx::SurfaceData s;
    s.width = image.width();
    s.height = image.height();
    s.format = qx::gfx::FMT_X8R8G8B8;
    s.pitch = static_cast<int32_t>(image.bytesPerLine());
    s.bytes.assign(image.constBits(), image.constBits() + image.sizeInBytes());
    return s;
}

bool near(uint32_t a, uint32_t b, int tol)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tol) return false;
    }
    return true;
}

// How many points of a grid over the frame (every 8th pixel each way) the screen shows otherwise;
// -1 when the screen's picture is not the frame's size.
int differing(const qx::gfx::SurfaceData& screen, const qx::gfx::SurfaceData& frame)
{
    if (screen.width != frame.width || screen.height != frame.height) return -1;
    int count = 0;
    for (int y = 0; y < frame.height; y += 8) {
        for (int x = 0; x < frame.width; x += 8) {
            if (!near(qxtest::rgbScaled(screen, x, y), qxtest::rgbScaled(frame, x, y), 2)) ++count;
        }
    }
    return count;
}

// Shows a magenta window over the middle of the view until the screen has it, then hides it; false
// when the screen never showed it.
bool coverAndUncover(const QWidget& view)
{
    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 255));
    cover.setPalette(palette);
    const QPoint centre = view.mapToGlobal(view.rect().center());
    cover.setGeometry(centre.x() - view.width() / 4, centre.y() - view.height() / 4, view.width() / 2,
                      view.height() / 2);
    cover.show();
    const int cx = view.width() / 2, cy = view.height() / 2;
    const bool shown = qttest::waitFor([&] { return qxtest::rgbScaled(screenOver(view), cx, cy) == 0xFF00FF; });
    cover.hide();
    return shown;
}

// How many points of a grid over the screen's picture (every 8th pixel each way) are not `rgb`.
int notColoured(const qx::gfx::SurfaceData& screen, uint32_t rgb)
{
    int count = 0;
    for (int y = 0; y < screen.height; y += 8) {
        for (int x = 0; x < screen.width; x += 8) {
            if (!near(qxtest::rgbScaled(screen, x, y), rgb, 2)) ++count;
        }
    }
    return count;
}

TEST(ShellOnDisplay, TheViewBeforeTheFirstTerrainShowsTheBackgroundWhateverWasOverIt)
{
    QuietProgram program;
    {
        const int64_t drawn = ModMainLoop::IterationCount();
        frmMain w;
        w.show();
        ASSERT_TRUE(qttest::waitFor([] { return qx::engineState().device.Device3D != nullptr; }))
            << "the engine has no device on the view";
        // A colour neither the display's empty root nor the covering window has.
        qx::engineState().core.BackgroundColor = static_cast<int32_t>(0xFF3060A0u);
        w.pic3D->update();
        const auto clean = [&] { return notColoured(screenOver(*w.pic3D), 0x3060A0) == 0; };
        ASSERT_TRUE(qttest::waitFor(clean)) << notColoured(screenOver(*w.pic3D), 0x3060A0)
                                            << " points of the empty view are not the background";
        ASSERT_TRUE(coverAndUncover(*w.pic3D)) << "the covering window never shows";
        EXPECT_TRUE(qttest::waitFor(clean)) << notColoured(screenOver(*w.pic3D), 0x3060A0)
                                            << " points of the uncovered empty view are not the background";
        // A menu opened over the view and closed again.
        w.activateWindow();
        ASSERT_TRUE(qttest::waitFor([&] { return QApplication::activeWindow() == &w; }));
        xdotool({"key", "--clearmodifiers", "alt+f"});
        ASSERT_TRUE(qttest::waitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
        xdotool({"key", "--clearmodifiers", "Escape"});
        ASSERT_TRUE(qttest::waitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
        EXPECT_TRUE(qttest::waitFor(clean)) << notColoured(screenOver(*w.pic3D), 0x3060A0)
                                            << " points of the view are not the background after the menu closed";
        EXPECT_EQ(ModMainLoop::IterationCount(), drawn) << "a frame was drawn before any terrain";
    }
    ModMainLoop::ResetDefaults();
}

TEST(ShellOnDisplay, AnUncoveredViewShowsItsLastFrameWhileTheLoopIsStopped)
{
    QuietProgram program;
    {
        frmMain w;
        w.show();
        // Without the sky box the background fills the upper half: no picture a cleared window has.
        MenuModel::instance().setChecked("cmdSky", false);
        NoProgress progress;
        const auto refusal =
            NewMapPipeline::Run(NewMapSettingsIo::Current(), QImage(), progress, NewMapPipeline::Steps());
        ASSERT_FALSE(refusal.has_value()) << refusal->message();
        const qx::gfx::PresentParameters& device = qx::engineState().device.PresentParams;
        ASSERT_TRUE(qttest::waitFor([&] {
            return w.pic3D->isVisible() && device.BackBufferWidth == w.pic3D->width() &&
                   device.BackBufferHeight == w.pic3D->height();
        })) << "the device stays "
            << device.BackBufferWidth << " x " << device.BackBufferHeight << " for a " << w.pic3D->width() << " x "
            << w.pic3D->height() << " view";
        ModMainLoop::LoopRunning = true;
        ModMainLoop::MainLoop();
        const int64_t started = ModMainLoop::IterationCount();
        ASSERT_TRUE(qttest::waitFor([&] { return ModMainLoop::IterationCount() > started; }));
        // A dialog opener stops the loop: the frame it draws last is what the view keeps.
        ModRender::StopLoop();
        ASSERT_TRUE(qttest::waitFor([] { return !ModMainLoop::IterationPending(); }));
        const int64_t drawn = ModMainLoop::IterationCount();
        const qx::gfx::SurfaceData last = qx::engineState().device.Device3D->ReadBackBuffer();
        ASSERT_TRUE(qttest::waitFor([&] { return differing(screenOver(*w.pic3D), last) == 0; }))
            << differing(screenOver(*w.pic3D), last) << " points of the view are not its frame's";

        // A window over the middle of the view, then gone: the view shows the same frame again.
        ASSERT_TRUE(coverAndUncover(*w.pic3D)) << "the covering window never shows";
        EXPECT_TRUE(qttest::waitFor([&] { return differing(screenOver(*w.pic3D), last) == 0; }))
            << differing(screenOver(*w.pic3D), last) << " points of the uncovered view are not its last frame's";
        EXPECT_EQ(ModMainLoop::IterationCount(), drawn) << "the stopped loop drew again";
        ModMainLoop::Halt();
    }
    ModMainLoop::ResetDefaults();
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
