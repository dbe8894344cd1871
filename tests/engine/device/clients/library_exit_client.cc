// A client whose drawing thread is held by a library of its own (exit_joiner, linked after the engine and not
// to it), which stops that thread and waits for its end as its finaliser runs:
//     library_exit_client <folder> <object|function> <return|exit> [way] [window] [at=<microseconds>]
// The library waits from its global object's destructor ("object") or from a destructor function
// ("function"), by the way named (exit_joiner.cc: join, jthread, timedjoin, tryjoin, spintryjoin, manager, notify,
// promise; join when none); once frames run, or with "at=" that long by the clock after the thread began (within
// its first Initialize, which then answers false and the thread ends), main returns 23 ("return") or calls
// exit(24) ("exit"). Built linked
// to the joiner itself, whose finaliser runs before those of the driver's libraries, and (QX_JOINER_BEHIND_A_FRONT)
// to a library that depends on the joiner, whose finaliser then runs after them. The thread draws a teapot
// offscreen, or on the engine's own window with "window"; the library writes <folder>/joined once its wait is
// over. Built a third time (QX_JOINER_AFTER_A_NEIGHBOUR) linked to a library of no use to the engine between the
// engine and the joiner, and a fourth time linked as a client of the installed engine is (the engine, its runtime
// library, then the joiner). It prints nothing; 2: no device, 64: bad arguments.
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8.h"
#include "engine/mesh/Mesh8.h"
#include "engine/scene/Scene8.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#ifdef QX_JOINER_BEHIND_A_FRONT
extern "C" void startTheFrontsDrawer(void (*draw)(std::atomic<bool>*), const char* joinedFile, const char* way,
                                     bool waitInAFunction);
#define START_THE_DRAWER startTheFrontsDrawer
#else
extern "C" void startTheLibrarysDrawer(void (*draw)(std::atomic<bool>*), const char* joinedFile, const char* way,
                                       bool waitInAFunction);
#define START_THE_DRAWER startTheLibrarysDrawer
#endif

#ifdef QX_JOINER_AFTER_A_NEIGHBOUR
extern "C" int neighbourCalled();
#endif

namespace {

constexpr int kReturnStatus = 23;
constexpr int kExitStatus = 24;

// The program's argument: the exit may have destroyed the statics before the drawing thread reads it.
const char* folder = "";
bool window = false;
std::atomic<int> framesDrawn{0};
std::atomic<bool> noDevice{false};

void draw(std::atomic<bool>* stop)
{
    try {
        qx::Quillmaren8 engine;
        engine.SetDebugFile(std::string(folder) + "/debug.txt");
        if (!engine.Initialize(window ? -1 : 0)) {
            noDevice = true;
            return;
        }
        auto scene = qx::Scene8::create();
        qx::Mesh8 pot = scene->CreateMeshBuilder("Teapot");
        pot.CreateTeapot();
        while (!stop->load()) {
            engine.Clear();
            scene->RenderAllMeshes();
            engine.RenderToScreen();
            ++framesDrawn;
        }
    } catch (const qx::Error&) {
        noDevice = true;
    }
}

} // namespace

// The sanitizers' leak checker finds the threads through /proc (and, without it, cannot read its options either):
// off where there is none.
extern "C" int __lsan_is_turned_off() { return access("/proc/self/task", R_OK) == 0 ? 0 : 1; }

int main(int argc, char** argv)
{
    if (argc < 4) return 64;
    folder = argv[1];
    const std::string how = argv[2], ending = argv[3];
    std::string way = "join";
    long exitAt = -1;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "window")
            window = true;
        else if (arg.rfind("at=", 0) == 0)
            exitAt = std::atol(arg.c_str() + 3);
        else
            way = arg;
    }
    if ((how != "object" && how != "function") || (ending != "return" && ending != "exit")) return 64;
#ifdef QX_JOINER_AFTER_A_NEIGHBOUR
    neighbourCalled();
#endif
    const std::string joined = std::string(folder) + "/joined";
    START_THE_DRAWER(draw, joined.c_str(), way.c_str(), how == "function");
    if (exitAt >= 0) {
        usleep(static_cast<useconds_t>(exitAt));
    } else {
        while (framesDrawn.load() < 3 && !noDevice.load())
            usleep(1000);
        if (noDevice.load()) return 2;
    }
    if (ending == "exit") std::exit(kExitStatus);
    return kReturnStatus;
}
