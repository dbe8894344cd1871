// A minimal client of the installed Quillmaren3D engine: one lit teapot, one frame, one screenshot.
// Built from the installed headers with nothing but pkg-config:
//     c++ minimal_client.cc $(pkg-config --cflags --libs quillmaren3d) -o minimal_client
//
// What a client must know first:
// - One Quillmaren8 object sets the engine up; the engine works on the thread that made it.
// - Initialize(0) draws full screen on the engine's own window, or offscreen when there is no display
//   (or QX_HEADLESS=1 is set). The mode comes from the driver settings in $XDG_CONFIG_HOME/Quillmaren8,
//   shared by every engine program of the user: 800 x 600 in R5G6B5 until something stores another.
// - A new material is white in all four colours, emissive included: a lit mesh with it shows plain
//   white whatever the lights do. Set the emissive (and the ambient, which the white ambient light
//   scales) before expecting shading.
// - A mesh made with the vertex type 530 is lit; lights come from LightEngine8 and stay on until deleted.
// - A failing call throws qx::Error; loaders log to the debug file ("debug8.txt" in the current folder
//   unless SetDebugFile names another) and return an empty result instead.
// - When the engine's window is killed by another program or its display server ends, the frame calls
//   (Clear, RenderToScreen) throw qx::Error saying so until Initialize is called again; this client stops.
#include <engine/core/Error.h>
#include <engine/core/Quillmaren8.h>
#include <engine/mesh/Mesh8.h>
#include <engine/scene/Camera8.h>
#include <engine/scene/LightEngine8.h>
#include <engine/scene/Scene8.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string shot = argc > 1 ? argv[1] : "client.bmp";
    try {
        qx::Quillmaren8 engine;
        if (!engine.Initialize(0)) {
            std::fprintf(stderr, "no device: see the debug log\n");
            return 2;
        }
        auto scene = qx::Scene8::create();
        scene->SetSceneBackGround(0.1f, 0.1f, 0.3f);
        qx::Camera8 camera;
        camera.SetCamera(0, 0, -20, 0, 0, 0);

        qx::LightEngine8 lights;
        lights.CreateDirectionalLight({0, 0, 1}, 1, 1, 1, 1);
        const int16_t red = lights.CreateMaterial();
        lights.SetMaterialDiffuse(red, 1.0f, 0.2f, 0.2f, 1);
        lights.SetMaterialAmbient(red, 0.15f, 0.03f, 0.03f, 1);
        lights.SetMaterialEmissive(red, 0, 0, 0, 1);
        lights.SetMaterialSpecular(red, 0, 0, 0, 1);

        // The teapot comes with its normals (a generated sphere's all face +Z, as the engine's were made).
        qx::Mesh8 pot = scene->CreateMeshBuilder("Teapot");
        pot.CreateTeapot();
        pot.SetMaterial(red);

        engine.Clear();
        scene->RenderAllMeshes();
        engine.RenderToScreen();
        engine.ScreenShot(shot);
    } catch (const qx::Error& e) {
        // A lost window comes here too: "RenderToScreen: the engine's window is gone ...".
        std::fprintf(stderr, "minimal_client: %s\n", e.what());
        return 1;
    }
    return 0;
}
