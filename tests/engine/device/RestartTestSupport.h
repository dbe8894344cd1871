// Helpers of the new-start tests: an engine beside the scene tables, a user font's text and a textured block
// drawn and counted on the engine's current device.
#pragma once

#include "tests/engine/scene/SceneTestSupport.h"

#include "DeviceTestSupport.h"

#include "engine/overlay/Screen8.h"

#include <memory>
#include <string>

namespace restarttest {

using namespace qx;

// An engine object, its settings and log in the test's folder, message boxes caught.
class RestartTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        devicetest::resetDeviceState();
        DriverSettings::setFolder(folder());
        previousBox_ = MessageBoxHandler::setHandler([](const std::string&, const std::string&, int32_t) { return 1; });
        engine = std::make_unique<Quillmaren8>();
        engine->SetDebugFile(folder() + "/debug.txt");
    }
    void TearDown() override
    {
        screen.reset();
        engine.reset();
        MessageBoxHandler::setHandler(previousBox_);
        DriverSettings::setFolder("");
        devicetest::resetDeviceState();
        SceneTest::TearDown();
    }

    gfx::Device& device() const { return *engineState().device.Device3D; }

    // Pixels of the rectangle brighter than half in red, after white text of the user font "big" drawn at its
    // corner on a black back buffer.
    int textPixels(int x0, int y0, int x1, int y1)
    {
        device().Clear(gfx::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device().BeginScene();
        std::string font = "big";
        screen->DrawText("Restart", x0, y0, -1, font);
        device().EndScene();
        const gfx::SurfaceData s = device().ReadBackBuffer();
        int lit = 0;
        for (int y = y0; y < y1 && y < s.height; ++y)
            for (int x = x0; x < x1 && x < s.width; ++x)
                lit += (scenetest::pixel(s, x, y) & 0xFF0000u) > 0x800000u ? 1 : 0;
        return lit;
    }

    void makeBigFont()
    {
        screen = std::make_unique<Screen8>();
        screen->CreateUserFont("big", "DejaVu Sans", 20, true, false, false);
    }

    // A red block seen from above filling the middle of the picture.
    void makeRedBlock()
    {
        scene = Scene8::create();
        scene->SetSceneBackGround(0, 0, 1);
        const Texture8 tex = scene->LoadTexture(writeBmp("red.bmp", 8, 4, 0xFF0000));
        ASSERT_FALSE(tex.isNothing());
        scenetest::blockMesh(tex);
    }

    // The colour at the middle of a frame of the scene on the current device.
    uint32_t blockCentre()
    {
        scene->SetViewFrustum(60, 1000);
        scene->SetCamera(32, 90, 20, 32, 0, 32);
        const gfx::SurfaceData s = scenetest::renderFrame(*scene, device());
        return scenetest::pixel(s, s.width / 2, s.height / 2);
    }

    std::unique_ptr<Quillmaren8> engine;
    std::unique_ptr<Screen8> screen;
    std::shared_ptr<Scene8> scene;

private:
    MessageBoxHandler::Handler previousBox_;
};

} // namespace restarttest
