// A client of the engine that ends its process with exit() in the ways the exit tests run it:
//     exit_client <folder> <how> <moment> [window]
// It draws a lit, textured sphere offscreen (or windowed on the engine's own window with "window"), keeps its
// texture and debug log in <folder>, and ends with exit(<status of the way>):
//   thread   7   a second thread calls exit() <moment> microseconds after the first frame began
//   globals  5   engine, scene, lights and sphere in globals and statics; main calls exit() after <moment> frames
//   globals-thread  6   the same objects; a second thread exits as "thread" does
//   signal  11   a SIGPROF handler calls exit() once the process has used <moment> microseconds of processor
//   signal-globals  12   the same with engine, scene, lights and sphere in globals and statics, frames that
//                draw nothing, and (on a window) another connection sending events to the engine's window, so
//                that the frames' event pumps take a good part of their time
//   start    8   a second thread calls exit() once the process has used <moment> microseconds of processor,
//                counted from before the engine object is made: during the first Initialize or the frames
//   join     9   the engine draws on a second thread; main calls exit() <moment> microseconds after the first
//                frame began, and an exit handler registered before the engine started stops and joins it
//   jthread 10   the same with the drawing thread in a global std::jthread, which stops and joins it as it goes
//   stop    14   the engine draws on a second thread; an exit handler registered before the engine started asks it
//                to stop and does not join it; main calls exit() as the first frame begins. The thread ends its
//                loop and leaves its engine objects to its thread-end release. With a <moment> of 0 or more it
//                first waits until the exit reaches the libraries' finalisers, then works <moment> microseconds
//                of its own processor time before it ends
//   stop-release 15   the same; the thread releases its engine objects as it ends, then its thread-end release
//   fork    16   the engine draws on a second thread; main forks <moment> children while it draws, each of
//                which calls exit(17) at once, and waits for each; 18 when a child made no progress or its exit
//                slept over and over (it waited), 19 when one ended otherwise
//   before-start 20   a second thread calls exit(); an exit handler holds the exit while main makes the engine
//                object and calls Initialize, which must answer false (21 when it answers true)
//   load-after-exit 22   engine, scene and sphere made; a second thread calls exit(), and once the exit has
//                destroyed the statics and reached the libraries' finalisers (held there until main is done),
//                main loads the sphere's texture again
//   start-clock  8   a second thread calls exit() <moment> microseconds by the clock after main began, before the
//                engine object is made
//   after-exit  13   engine and scene in globals; after <moment> frames main registers an exit handler and calls
//                exit(); the handler (past the exit gate) draws a frame with a sphere made then, saves a
//                screenshot to <folder>/after.bmp and ends the process with _exit(13)
//   signal-registering  23   no engine started; main registers exit handlers one after another inside a driver
//                call, as the driver does while it compiles in a frame, and a SIGPROF handler calls exit() once the
//                process has used <moment> microseconds of processor
// It prints nothing; a status of its own (2: no device, 3: an engine error, 4: no exit came) tells the test.
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8.h"
#include "engine/mesh/Mesh8.h"
#include "engine/platform/gfx/BmpImage.h"
#include "engine/platform/gfx/ExitGate.h"
#include "engine/scene/Camera8.h"
#include "engine/scene/LightEngine8.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"
#include "tests/engine/device/HungStacks.h"
#include "tests/engine/device/ProgressWatch.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <pthread.h>
#include <semaphore.h>
#include <stop_token>
#include <string>
#include <sys/time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace qx;

constexpr int kThreadStatus = 7;
constexpr int kGlobalsStatus = 5;
constexpr int kGlobalsThreadStatus = 6;
constexpr int kSignalStatus = 11;
constexpr int kSignalGlobalsStatus = 12;
constexpr int kStartStatus = 8;
constexpr int kJoinStatus = 9;
constexpr int kJThreadStatus = 10;
constexpr int kAfterExitStatus = 13;
constexpr int kStopStatus = 14;
constexpr int kStopReleaseStatus = 15;
constexpr int kForkStatus = 16;
constexpr int kForkChildStatus = 17;
constexpr int kForkChildHung = 18;
constexpr int kForkChildWrong = 19;
constexpr int kBeforeStartStatus = 20;
constexpr int kStartedInTheExit = 21;
constexpr int kLoadAfterExitStatus = 22;
constexpr int kSignalRegisteringStatus = 23;

// What a client keeps in globals: released by exit() after the libraries' own exit handlers.
std::shared_ptr<Quillmaren8> globalEngine;
std::shared_ptr<Scene8> globalScene;
Mesh8 globalBall;

std::atomic<bool> framesBegan{false};
std::atomic<long> framesDrawn{0};
std::atomic<int> drawingFailed{0}; // the status of a drawing thread that could not start its frames
std::atomic<bool> exiting{false}; // a second thread has called exit()

// The drawing thread of "join", stopped and joined by an exit handler registered before the engine started.
std::thread joinedDrawer;
std::atomic<bool> stopDrawing{false};
// The drawing thread of "jthread": a global whose end stops and joins it.
std::jthread globalDrawer;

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

// Empty frames ("signal-globals") spend most of their time in the window checks and the present.
bool emptyFrames = false;

void drawFrame(Quillmaren8& engine, Scene8& scene)
{
    engine.Clear();
    framesBegan = true;
    if (!emptyFrames) scene.RenderAllMeshes();
    engine.RenderToScreen();
    ++framesDrawn;
}

std::string afterExitFolder;

// Engine calls past the exit gate: a frame, a mesh and a texture made then, a screenshot.
void drawAfterTheGate()
{
    try {
        Mesh8 late = globalScene->CreateMeshBuilder("Late");
        int32_t slices = 8, stacks = 6;
        late.CreateSphere(TextureFactory8{}.LoadTexture(afterExitFolder + "/picture.bmp", "late picture"), 3, slices,
                          stacks);
        drawFrame(*globalEngine, *globalScene);
        globalEngine->ScreenShot(afterExitFolder + "/after.bmp");
    } catch (const qx::Error&) {
        _exit(3);
    }
    _exit(kAfterExitStatus);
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

int signalStatus = kSignalStatus;

void exitOnSignal(int) { std::exit(signalStatus); }

sem_t processorTimeUsed;

void postProcessorTime(int) { sem_post(&processorTimeUsed); }

void signalAfterProcessorTime(long microseconds, void (*handler)(int))
{
    std::signal(SIGPROF, handler);
    itimerval when{};
    when.it_value.tv_sec = microseconds / 1000000;
    when.it_value.tv_usec = microseconds % 1000000;
    setitimer(ITIMER_PROF, &when, nullptr);
}

// A second thread exits once the process has used the processor time: a moment that the machine's load does
// not move within the start.
void exitFromAnotherThreadAfterProcessorTime(long microseconds, int status)
{
    sem_init(&processorTimeUsed, 0, 0);
    std::thread([status] {
        while (sem_wait(&processorTimeUsed) != 0) {
        }
        exiting = true;
        std::exit(status);
    }).detach();
    signalAfterProcessorTime(microseconds, postProcessorTime);
}

// The same by the clock, from the start of main: a moment within the engine's first X and driver calls.
void exitFromAnotherThreadAfterClockTime(long microseconds, int status)
{
    std::thread([microseconds, status] {
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
        exiting = true;
        std::exit(status);
    }).detach();
}

// The engine's own window, found by its caption; 0 while there is none.
Window engineWindowOf(Display* d)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name != nullptr && std::string(name) == "Quillmaren3D")
            found = children[i];
        if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Sends client messages to the engine's window from a connection of its own, as long as the process runs.
// The profiling signal is the main thread's to take.
void sendEventsToTheEngineWindow()
{
    std::thread([] {
        sigset_t profiling;
        sigemptyset(&profiling);
        sigaddset(&profiling, SIGPROF);
        pthread_sigmask(SIG_BLOCK, &profiling, nullptr);
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr) return;
        Window target = 0;
        while ((target = engineWindowOf(d)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.format = 32;
        event.xclient.message_type = XInternAtom(d, "QX_EXIT_TEST", False);
        for (;;) {
            for (int i = 0; i < 200; ++i)
                XSendEvent(d, target, False, NoEventMask, &event);
            XSync(d, False);
        }
    }).detach();
}

// An engine started on the calling thread, with its scene.
struct StartedEngine {
    std::shared_ptr<Quillmaren8> engine;
    std::shared_ptr<Scene8> scene;
    Mesh8 ball;
};

// Nothing when the start is refused.
std::unique_ptr<StartedEngine> startWithTheScene(const std::string& folder, bool window)
{
    auto started = std::make_unique<StartedEngine>();
    started->engine = std::make_shared<Quillmaren8>();
    started->engine->SetDebugFile(folder + "/debug.txt");
    if (!started->engine->Initialize(window ? -1 : 0)) return nullptr;
    buildScene(folder, started->scene, started->ball);
    return started;
}

// The whole life of an engine on the calling thread: start, scene, frames until asked to stop.
int drawUntilStopped(const std::string& folder, bool window, const std::function<bool()>& stopped)
{
    const std::unique_ptr<StartedEngine> started = startWithTheScene(folder, window);
    if (!started) return 2;
    while (!stopped())
        drawFrame(*started->engine, *started->scene);
    return 0;
}

void drawOnThisThread(const std::string& folder, bool window, const std::function<bool()>& stopped)
{
    try {
        if (const int status = drawUntilStopped(folder, window, stopped)) drawingFailed = status;
    } catch (const qx::Error&) {
        drawingFailed = 3;
    }
}

void stopTheDrawer() { stopDrawing = true; }

// Set as the exit reaches the libraries' finalisers: this program's own runs first of them.
std::atomic<bool> librariesFinishing{false};

// Set by main once its work among the finalisers is done: the finalisers wait for it ("load-after-exit").
std::atomic<bool> holdTheFinalisers{false};
std::atomic<bool> doneAmongTheFinalisers{false};

__attribute__((destructor)) void markTheLibrariesFinishing()
{
    librariesFinishing = true;
    while (holdTheFinalisers.load() && !doneAmongTheFinalisers.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

double threadProcessorMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Holds a thread that has left its loop until the exit reaches the libraries' finalisers, then lets it work
// `microseconds` of its own processor time: its end falls among the finalisers. Below 0: no hold.
void endAmongTheFinalisers(long microseconds)
{
    if (microseconds < 0) return;
    while (!librariesFinishing.load())
        std::this_thread::yield();
    const double from = threadProcessorMicroseconds();
    while (threadProcessorMicroseconds() - from < static_cast<double>(microseconds)) {
    }
}

// What a drawing thread left to its end, kept reachable for the leak checker.
std::atomic<StartedEngine*> leftToTheEnd{nullptr};

// Draws until stopped; with `keep`, the engine objects are left to the thread's end.
void drawUntilAskedToStop(const std::string& folder, bool window, bool keep, long endMoment)
{
    try {
        std::unique_ptr<StartedEngine> kept = startWithTheScene(folder, window);
        if (!kept) {
            drawingFailed = 2;
            return;
        }
        while (!stopDrawing.load())
            drawFrame(*kept->engine, *kept->scene);
        endAmongTheFinalisers(endMoment);
        if (keep) leftToTheEnd = kept.release(); // the objects stay listed in the thread's engine state
    } catch (const qx::Error&) {
        drawingFailed = 3;
    }
}

void stopAndJoinTheDrawer()
{
    stopDrawing = true;
    if (joinedDrawer.joinable()) joinedDrawer.join();
}

// Frames on a second thread; main exits while they run, and an exit handler joins that thread.
int exitWhileAnotherThreadDraws(const std::string& folder, const std::string& how, long moment, bool window)
{
    if (how == "stop" || how == "stop-release") {
        std::atexit(stopTheDrawer);
        std::thread([folder, window, keep = how == "stop", moment] {
            drawUntilAskedToStop(folder, window, keep, moment);
        }).detach();
        moment = 0;
    } else if (how == "join") {
        std::atexit(stopAndJoinTheDrawer);
        joinedDrawer = std::thread([folder, window] {
            drawOnThisThread(folder, window, [] { return stopDrawing.load(); });
        });
    } else {
        globalDrawer = std::jthread([folder, window](std::stop_token stop) {
            drawOnThisThread(folder, window, [&stop] { return stop.stop_requested(); });
        });
    }
    while (!framesBegan.load() && drawingFailed.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (drawingFailed.load() != 0) return drawingFailed.load();
    std::this_thread::sleep_for(std::chrono::microseconds(moment));
    std::exit(how == "join"           ? kJoinStatus
              : how == "stop"         ? kStopStatus
              : how == "stop-release" ? kStopReleaseStatus
                                      : kJThreadStatus);
}

// A forked child's leak checker does not see its parent's other threads, and takes what their stacks hold for
// leaks: it is off in the children (the sanitizer asks this at its check).
std::atomic<bool> forkedChild{false};

} // namespace

extern "C" int __lsan_is_turned_off() { return forkedChild.load() ? 1 : 0; }

namespace {

// A child's exit that slept this often waited for something: one that does not makes a switch or two.
constexpr long kChildWaits = 20;

// How a forked child ended: exit(kForkChildStatus) gives kForkStatus; a child that makes no progress is
// waiting for something of its parent's, and is killed; one whose exit slept over and over (a bounded wait
// polled every millisecond) waited for its parent's threads too. The sanitizer's allocator of this compiler has
// no fork handlers: a child forked while another thread held one of its locks waits on it at its exit's first
// free, which is no part of the engine; such a child gives kForkAgain.
constexpr int kForkAgain = -1;

int judgeChild(pid_t child)
{
    exittest::ProgressWatch progress(child);
    for (;;) {
        int wait = 0;
        rusage used{};
        if (wait4(child, &wait, WNOHANG, &used) == child) {
            if (!WIFEXITED(wait) || WEXITSTATUS(wait) != kForkChildStatus) return kForkChildWrong;
            return used.ru_nvcsw < kChildWaits ? kForkStatus : kForkChildHung;
        }
        if (progress.stalled(0)) {
            const bool sanitizers =
                exittest::exitWaitsOnAnAllocatorLock(exittest::stacksOf(child), exittest::AllocatorLock::Sanitizers);
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return sanitizers ? kForkAgain : kForkChildHung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Forks a child that calls exit() at once and judges its end; a child caught by the sanitizer's allocator is
// forked again, twice at most.
int forkAChildThatExits()
{
    int status = kForkAgain;
    for (int attempt = 0; attempt < 3 && status == kForkAgain; ++attempt) {
        const pid_t child = fork();
        if (child == 0) {
            forkedChild = true;
            std::exit(kForkChildStatus);
        }
        status = child < 0 ? 3 : judgeChild(child);
    }
    return status == kForkAgain ? kForkChildHung : status;
}

// Children forked while a second thread draws (most of a frame is inside driver calls) exit at once.
int forkWhileAnotherThreadDraws(const std::string& folder, long children, bool window)
{
    std::thread drawer([folder, window] { drawOnThisThread(folder, window, [] { return stopDrawing.load(); }); });
    while (!framesBegan.load() && drawingFailed.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int status = drawingFailed.load() != 0 ? drawingFailed.load() : kForkStatus;
    for (long i = 0; i < children && status == kForkStatus; ++i) {
        const long drawn = framesDrawn.load();
        while (framesDrawn.load() == drawn)
            std::this_thread::yield();
        status = forkAChildThatExits();
    }
    stopDrawing = true;
    drawer.join();
    return status;
}

std::atomic<bool> exitBegan{false};
std::atomic<bool> initializeAnswered{false};

void holdTheExitUntilInitializeAnswers()
{
    exitBegan = true;
    while (!initializeAnswered.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The engine's first use comes after the exit began: Initialize must refuse.
int initializeAfterTheExitBegan(const std::string& folder, bool window)
{
    std::atexit(holdTheExitUntilInitializeAnswers);
    std::thread([] { std::exit(kBeforeStartStatus); }).detach();
    while (!exitBegan.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile(folder + "/debug.txt");
    if (engine->Initialize(window ? -1 : 0)) _exit(kStartedInTheExit);
    initializeAnswered = true;
    for (;;)
        pause(); // the exit ends the process
}

// Engine calls on the main thread after the exit destroyed the statics: a texture load, through the names door.
int loadAfterTheExit(const std::string& folder, bool window)
{
    const std::unique_ptr<StartedEngine> started = startWithTheScene(folder, window);
    if (!started) return 2;
    drawFrame(*started->engine, *started->scene);
    holdTheFinalisers = true;
    std::thread([] { std::exit(kLoadAfterExitStatus); }).detach();
    while (!librariesFinishing.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TextureFactory8{}.LoadTexture(folder + "/picture.bmp", "picture again");
    doneAmongTheFinalisers = true;
    for (;;)
        pause(); // the exit ends the process
}

void registeredHandler() {}

// Registrations inside a driver call until the signal's exit ends the process.
int registerUntilTheSignal(long moment)
{
    signalStatus = kSignalRegisteringStatus;
    signalAfterProcessorTime(moment, exitOnSignal);
    const qx::gfx::DriverCall call;
    for (;;)
        std::atexit(registeredHandler);
}

int run(const std::string& folder, const std::string& how, long moment, bool window)
{
    if (how == "signal-registering") return registerUntilTheSignal(moment);
    if (how == "join" || how == "jthread" || how == "stop" || how == "stop-release")
        return exitWhileAnotherThreadDraws(folder, how, moment, window);
    if (how == "fork") return forkWhileAnotherThreadDraws(folder, moment, window);
    if (how == "before-start") return initializeAfterTheExitBegan(folder, window);
    if (how == "load-after-exit") return loadAfterTheExit(folder, window);
    const bool inGlobals = how == "globals" || how == "globals-thread" || how == "signal-globals" || how == "after-exit";
    if (how == "start") exitFromAnotherThreadAfterProcessorTime(moment, kStartStatus);
    if (how == "start-clock") exitFromAnotherThreadAfterClockTime(moment, kStartStatus);
    std::shared_ptr<Quillmaren8> local;
    std::shared_ptr<Quillmaren8>& engine = inGlobals ? globalEngine : local;
    engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile(folder + "/debug.txt");
    if (!engine->Initialize(window ? -1 : 0)) {
        // Refused because the process is ending: the exit on the other thread gives the status.
        while (exiting.load())
            std::this_thread::sleep_for(std::chrono::seconds(1));
        return 2;
    }
    std::shared_ptr<Scene8> localScene;
    Mesh8 localBall;
    std::shared_ptr<Scene8>& scene = inGlobals ? globalScene : localScene;
    buildScene(folder, scene, inGlobals ? globalBall : localBall);
    if (how == "thread") exitFromAnotherThread(moment, kThreadStatus);
    if (how == "globals-thread") exitFromAnotherThread(moment, kGlobalsThreadStatus);
    if (how == "signal" || how == "signal-globals") {
        signalStatus = how == "signal" ? kSignalStatus : kSignalGlobalsStatus;
        emptyFrames = how == "signal-globals";
        if (emptyFrames && window) sendEventsToTheEngineWindow();
        signalAfterProcessorTime(moment, exitOnSignal);
    }
    const bool framesCounted = how == "globals" || how == "after-exit";
    for (long frame = 0; !framesCounted || frame < moment; ++frame)
        drawFrame(*engine, *scene);
    if (how == "globals") std::exit(kGlobalsStatus);
    if (how == "after-exit") {
        afterExitFolder = folder;
        std::atexit(drawAfterTheGate);
        std::exit(kAfterExitStatus + 1);
    }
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
