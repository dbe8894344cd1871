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
        lights.reset();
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
        const gfx::SurfaceData s = blockFrame();
        return scenetest::pixel(s, s.width / 2, s.height / 2);
    }

    // A frame of the scene seen from above the block, on the current device.
    gfx::SurfaceData blockFrame()
    {
        scene->SetViewFrustum(60, 1000);
        scene->SetCamera(32, 90, 20, 32, 0, 32);
        return scenetest::renderFrame(*scene, device());
    }

    // The lit block: a texture of (255, 255, 132) (exact in 16-bit textures too) under a material of the
    // client's own, its colours distinct per channel, in slot 2 after a first material in slot 1; a white
    // light shining along the block's normal, and a red one beside it switched off. Lit, each channel is the
    // emissive, plus the ambient twice (the start-up's white ambient and the light's), plus the diffuse:
    // (0.1 + 0.1 + 0.5, 0.05 + 0 + 0.3, 0 + 0.2 + 0.2) = (0.7, 0.35, 0.4), times the texture:
    // (178.5, 89.25, 52.8). Without the light: (0.15, 0.05, 0.1) times the texture, (38, 13, 13).
    static constexpr uint32_t kLitBlock = 0xB25935;
    static constexpr uint32_t kUnlitBlock = 0x260D0D;
    void makeLitBlock()
    {
        scene = Scene8::create();
        scene->SetSceneBackGround(0, 0, 1);
        const Texture8 tex = scene->LoadTexture(writeBmp("pale.bmp", 8, 4, 0xFFFF84));
        ASSERT_FALSE(tex.isNothing());
        MaterialFactory8 materials;
        other = materials.CreateMaterialQuick(0, 1, 0, 1, "Other");
        material = materials.CreateMaterial("Client");
        materials.SetEmissive(material, 0.1f, 0.05f, 0, 1);
        materials.SetAmbient(material, 0.05f, 0, 0.1f, 1);
        materials.SetDiffuse(material, 0.5f, 0.3f, 0.2f, 1);
        materials.SetSpecular(material, 0, 0, 0, 1);
        Mesh8 block = scenetest::blockMesh(tex);
        block.SetMaterial(material);
        const auto& v = block.record().Geometry.Vertices.front();
        lights = std::make_unique<LightEngine8>();
        lights->CreateDirectionalLight({-v.nx, -v.ny, -v.nz}, 1, 1, 1, 1);
        const int16_t red = lights->CreateDirectionalLight({-v.nx, -v.ny, -v.nz}, 1, 0, 0, 1);
        lights->EnableLight(red, false);
    }

    // The client's material as the table holds it now.
    gfx::Material clientMaterial() const
    {
        gfx::Material m;
        MaterialFactory8::GetMaterialData(material, m);
        return m;
    }

    std::unique_ptr<Quillmaren8> engine;
    std::unique_ptr<Screen8> screen;
    std::shared_ptr<Scene8> scene;
    std::unique_ptr<LightEngine8> lights;
    int16_t other = 0, material = 0; // the lit block's materials

private:
    MessageBoxHandler::Handler previousBox_;
};

} // namespace restarttest
