// A client whose process ends while the engine writes its debug log's banner:
//     log_exit_client <folder> <how> <moment>
// It makes <folder> current, keeps the log as "c:\debug8.txt" (debug8.txt there), and once the process has used
// <moment> microseconds of processor time a second thread ends it with status 8:
//   banner      the main thread writes the banner again and again; the process ends by _exit (as a kill would)
//   initialize  the main thread starts the engine again and again (each start writes the banner); the process
//               ends by exit(), and the main thread waits once a start is refused for it
// A status of its own (64: bad arguments, 2: the first start failed) tells the test.
#include "engine/core/Quillmaren8.h"
#include "engine/core/QuillmarenGlobal.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <semaphore.h>
#include <string>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kStatus = 8;

sem_t processorTimeUsed;
std::atomic<bool> exiting{false};

void postProcessorTime(int) { sem_post(&processorTimeUsed); }

// A second thread ends the process once it has used the processor time: a moment the machine's load does not
// move.
void endAfterProcessorTime(long microseconds, bool quick)
{
    sem_init(&processorTimeUsed, 0, 0);
    std::thread([quick] {
        while (sem_wait(&processorTimeUsed) != 0) {
        }
        exiting = true;
        if (quick) ::_exit(kStatus);
        std::exit(kStatus);
    }).detach();
    std::signal(SIGPROF, postProcessorTime);
    itimerval when{};
    when.it_value.tv_sec = microseconds / 1000000;
    when.it_value.tv_usec = microseconds % 1000000;
    setitimer(ITIMER_PROF, &when, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || ::chdir(argv[1]) != 0) return 64;
    const std::string how = argv[2];
    if (how != "banner" && how != "initialize") return 64;
    endAfterProcessorTime(std::stol(argv[3]), how == "banner");
    auto engine = std::make_shared<qx::Quillmaren8>();
    engine->SetDebugFile("c:\\debug8.txt");
    if (how == "banner") {
        for (;;) qx::QuillmarenGlobal::WriteLog("", true);
    }
    for (bool first = true;; first = false) {
        if (!engine->Initialize(0)) {
            if (first && !exiting) return 2;
            break;
        }
    }
    // Refused because the process is ending: the exit on the other thread gives the status.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
