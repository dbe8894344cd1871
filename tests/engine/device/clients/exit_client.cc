// A client of the engine that ends its process with exit() in the ways the exit tests run it:
//     exit_client <folder> <how> <moment> [window]
// It draws a lit, textured sphere offscreen (or windowed on the engine's own window with "window"), keeps its
// texture and debug log in <folder>, and ends with exit(<status of the way>):
//   thread   7   a second thread calls exit() <moment> microseconds after the first frame began
//   globals  5   engine, scene, lights and sphere in globals and statics; main calls exit() after <moment> frames
//   globals-thread  6   the same objects; a second thread exits as "thread" does
//   signal  11   a SIGPROF handler calls exit() once the process has used <moment> microseconds of processor
// It prints nothing; a status of its own (2: no device, 3: an engine error, 4: no exit came) tells the test.
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8.h"
#include "engine/mesh/Mesh8.h"
#include "engine/platform/gfx/BmpImage.h"
#include "engine/scene/Camera8.h"
#include "engine/scene/LightEngine8.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/time.h>
#include <thread>

namespace {

using namespace qx;

constexpr int kThreadStatus = 7;
constexpr int kGlobalsStatus = 5;
constexpr int kGlobalsThreadStatus = 6;
constexpr int kSignalStatus = 11;

// What a client keeps in globals: released by exit() after the libraries' own exit handlers.
std::shared_ptr<Quillmaren8> globalEngine;
std::shared_ptr<Scene8> globalScene;
Mesh8 globalBall;

std::atomic<bool> framesBegan{false};

// Kept in a static made on first use: released by exit() before the handlers registered earlier.
LightEngine8& staticLights()
{
    static LightEngine8 lights;
    return lights;
}

Texture8 pictureTexture(const std::string& folder)
{
    gfx::SurfaceData s;
    s.width = 64;
    s.height = 32;
    s.format = gfx::FMT_X8R8G8B8;
    s.pitch = s.width * 4;
    s.bytes.resize(static_cast<size_t>(s.pitch * s.height));
    for (size_t i = 0; i < s.bytes.size(); ++i)
        s.bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    const std::string path = folder + "/picture.bmp";
    gfx::BmpImage::write(path, s);
    return TextureFactory8{}.LoadTexture(path, "picture");
}

void buildScene(const std::string& folder, std::shared_ptr<Scene8>& scene, Mesh8& ball)
{
    scene = Scene8::create();
    Camera8 camera;
    camera.SetCamera(0, 0, -20, 0, 0, 0);
    LightEngine8& lights = staticLights();
    lights.CreateDirectionalLight({0.3f, -0.4f, 1}, 1, 0.9f, 0.8f, 1);
    lights.CreatePointLight({4, 5, -6}, 30, 0.2f, 0.4f, 1, 1);
    const int16_t material = lights.CreateMaterial();
    lights.SetMaterialDiffuse(material, 1.0f, 0.6f, 0.3f, 1);
    lights.SetMaterialAmbient(material, 0.2f, 0.1f, 0.05f, 1);
    lights.SetMaterialEmissive(material, 0, 0, 0, 1);
    static Mesh8 made = scene->CreateMeshBuilder("Ball");
    int32_t slices = 24, stacks = 16;
    made.CreateSphere(pictureTexture(folder), 6, slices, stacks);
    made.SetMaterial(material);
    ball = made;
}

void drawFrame(Quillmaren8& engine, Scene8& scene)
{
    engine.Clear();
    framesBegan = true;
    scene.RenderAllMeshes();
    engine.RenderToScreen();
}

void exitFromAnotherThread(long delayMicroseconds, int status)
{
    std::thread([delayMicroseconds, status] {
        while (!framesBegan.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
        std::exit(status);
    }).detach();
}

void exitOnSignal(int) { std::exit(kSignalStatus); }

void exitAfterProcessorTime(long microseconds)
{
    std::signal(SIGPROF, exitOnSignal);
    itimerval when{};
    when.it_value.tv_sec = microseconds / 1000000;
    when.it_value.tv_usec = microseconds % 1000000;
    setitimer(ITIMER_PROF, &when, nullptr);
}

int run(const std::string& folder, const std::string& how, long moment, bool window)
{
    const bool inGlobals = how.rfind("globals", 0) == 0;
    std::shared_ptr<Quillmaren8> local;
    std::shared_ptr<Quillmaren8>& engine = inGlobals ? globalEngine : local;
    engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile(folder + "/debug.txt");
    if (!engine->Initialize(window ? -1 : 0)) return 2;
    std::shared_ptr<Scene8> localScene;
    Mesh8 localBall;
    std::shared_ptr<Scene8>& scene = inGlobals ? globalScene : localScene;
    buildScene(folder, scene, inGlobals ? globalBall : localBall);
    if (how == "thread") exitFromAnotherThread(moment, kThreadStatus);
    if (how == "globals-thread") exitFromAnotherThread(moment, kGlobalsThreadStatus);
    if (how == "signal") exitAfterProcessorTime(moment);
    for (long frame = 0; how != "globals" || frame < moment; ++frame)
        drawFrame(*engine, *scene);
    if (how == "globals") std::exit(kGlobalsStatus);
    return 4;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return 64;
    try {
        return run(argv[1], argv[2], std::stol(argv[3]), argc > 4 && std::string(argv[4]) == "window");
    } catch (const qx::Error&) {
        return 3;
    }
}
