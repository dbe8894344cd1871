// A client of the engine that registers no exit handler of its own (no static with a destructor, no atexit,
// no iostream), so that an early exit meets nothing of the client's between it and the libraries' finalisers:
//     first_use_exit_client <folder> <moment> [window]
// A second thread calls exit(8) <moment> microseconds by the clock after main began, while main makes the
// engine, starts it (offscreen, or on the engine's own window with "window"), and draws a teapot. It prints
// nothing; 2: no device, 3: an engine error, 4: no exit came.
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8.h"
#include "engine/mesh/Mesh8.h"
#include "engine/scene/Scene8.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int kExitStatus = 8;

[[noreturn]] void waitForTheExit()
{
    for (;;)
        pause();
}

int run(const std::string& folder, long moment, bool window)
{
    std::thread([moment] {
        std::this_thread::sleep_for(std::chrono::microseconds(moment));
        std::exit(kExitStatus);
    }).detach();
    qx::Quillmaren8 engine;
    engine.SetDebugFile(folder + "/debug.txt");
    // Refused once the exit has begun: the exit gives the status.
    if (!engine.Initialize(window ? -1 : 0)) waitForTheExit();
    auto scene = qx::Scene8::create();
    qx::Mesh8 pot = scene->CreateMeshBuilder("Teapot");
    pot.CreateTeapot();
    for (int frame = 0; frame < 100000; ++frame) {
        engine.Clear();
        scene->RenderAllMeshes();
        engine.RenderToScreen();
    }
    return 4;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 64;
    try {
        return run(argv[1], std::atol(argv[2]), argc > 3 && std::string(argv[3]) == "window");
    } catch (const qx::Error&) {
        _exit(3);
    }
}
