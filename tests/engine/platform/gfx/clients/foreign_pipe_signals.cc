// A client whose main thread draws with the engine while another thread (SIGPIPE blocked there) sends SIGPIPE to
// the process with kill(), one at a time, each half way through a frame's present:
//     foreign_pipe_signals <folder> handler   its own SIGPIPE handler counts them; each must reach it
//     foreign_pipe_signals <folder> default   SIGPIPE keeps its default: the first must end the process; before
//                                             each it writes "sending <n>" to standard error
// It draws on the engine's own window where a display is reachable (QX_HEADLESS=0), else offscreen; the engine's
// log goes to <folder>. Statuses: 0 every signal reached the handler; 1 some never did (how many on standard
// error); 2 no device; 3 an engine error; 4 the process lived through every signal of "default".
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kSignals = 200;
// With the default disposition: how many the process may live through before the client gives up.
constexpr int kDefaultSignals = 10;
// How long a signal may take to reach the handler: far more than a frame takes on a busy machine.
constexpr auto kDeliveryLimit = std::chrono::milliseconds(500);

std::atomic<int> delivered{0};
std::atomic<bool> sendingDone{false};
std::atomic<int> lost{0};
// Presents begun, and how long the last one took: each signal is sent half way through one, where the engine
// holds SIGPIPE.
std::atomic<long> presents{0};
std::atomic<long> presentNanoseconds{0};

void countSignal(int) { delivered.fetch_add(1); }

void blockPipeSignals()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Sends the signals one at a time, each once the one before has reached the handler or the limit has passed.
void sendSignals(bool counting)
{
    blockPipeSignals();
    for (int i = 0; i < (counting ? kSignals : kDefaultSignals); ++i) {
        if (!counting) {
            const std::string line = "sending " + std::to_string(i + 1) + "\n";
            static_cast<void>(write(2, line.data(), line.size()));
        }
        const int before = delivered.load();
        const long present = presents.load();
        while (presents.load() == present)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::nanoseconds(presentNanoseconds.load() / 2));
        kill(getpid(), SIGPIPE);
        const auto giveUp = std::chrono::steady_clock::now() + kDeliveryLimit;
        while (delivered.load() == before && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (delivered.load() == before) lost.fetch_add(1);
    }
    sendingDone = true;
}

int drawWhileSignalsCome(const std::string& folder, bool counting)
{
    qx::Quillmaren8 engine;
    engine.SetDebugFile(folder + "/debug8.txt");
    if (!engine.Initialize(-1)) return 2;
    std::thread sender(sendSignals, counting);
    while (!sendingDone.load()) {
        engine.Clear();
        const auto began = std::chrono::steady_clock::now();
        ++presents;
        engine.RenderToScreen();
        presentNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                                  began).count();
    }
    sender.join();
    return 0;
}

} // namespace

// The sanitizers' leak checker finds the threads through /proc (and, without it, cannot read its options either):
// off where there is none.
extern "C" int __lsan_is_turned_off() { return access("/proc/self/task", R_OK) == 0 ? 0 : 1; }

int main(int argc, char** argv)
{
    if (argc < 3) return 64;
    const bool counting = std::strcmp(argv[2], "handler") == 0;
    if (counting) {
        struct sigaction action {};
        action.sa_handler = countSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
    }
    int status = 0;
    try {
        status = drawWhileSignalsCome(argv[1], counting);
    } catch (const qx::Error& e) {
        std::fprintf(stderr, "engine error: %s\n", e.what());
        return 3;
    }
    if (status != 0) return status;
    if (!counting) return 4;
    if (lost.load() == 0) return 0;
    std::fprintf(stderr, "%d of %d signals never reached the handler\n", lost.load(), kSignals);
    return 1;
}
