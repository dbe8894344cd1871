// A client's own library, not linked to the engine, that holds a drawing thread the program gives it and stops it
// and waits for its end as the library's finaliser runs: from its global object's destructor (a C++ static of a
// library loaded at the start goes with the library's finaliser) or from a destructor function. It waits by one
// of the ways a program waits for a thread:
//     join        std::thread::join
//     jthread     a std::jthread let go (its stop asked through its stop token, then joined)
//     timedjoin   pthread_timedjoin_np, a second at a time
//     tryjoin     pthread_tryjoin_np polled every millisecond
//     spintryjoin pthread_tryjoin_np polled without a pause
//     manager     joining a thread of its own that joins the drawing thread
//     notify      a condition the detached drawing thread signals with std::notify_all_at_thread_exit
//     promise     a future the detached drawing thread fulfils with set_value_at_thread_exit
// Once the wait is over, the library writes "joined" into the file the program named: the exit went on past it.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace {

using DrawFunction = void (*)(std::atomic<bool>*);

struct Drawer {
    std::string way = "join";
    std::string joinedFile;
    bool waitInAFunction = false;
    std::atomic<bool> stop{false};
    bool started = false;

    std::thread thread;   // join; the manager for "manager"
    pthread_t raw{};      // timedjoin, tryjoin, spintryjoin
    DrawFunction rawDraw = nullptr;
    std::jthread jthread; // jthread
    std::mutex doneLock;  // notify
    std::condition_variable doneSignal;
    bool done = false;
    std::promise<void> donePromise; // promise
    std::future<void> doneFuture;

    void start(DrawFunction draw)
    {
        started = true;
        if (way == "jthread") {
            jthread = std::jthread([this, draw](std::stop_token token) {
                const std::stop_callback onStop(token, [this] { stop = true; });
                draw(&stop);
            });
        } else if (way == "manager") {
            thread = std::thread([this, draw] { std::thread(draw, &stop).join(); });
        } else if (way == "notify") {
            std::thread([this, draw] {
                draw(&stop);
                std::unique_lock<std::mutex> lock(doneLock);
                done = true;
                std::notify_all_at_thread_exit(doneSignal, std::move(lock));
            }).detach();
        } else if (way == "promise") {
            doneFuture = donePromise.get_future();
            std::thread([this, draw] {
                draw(&stop);
                donePromise.set_value_at_thread_exit();
            }).detach();
        } else if (way == "join") {
            thread = std::thread(draw, &stop);
        } else {
            rawDraw = draw;
            pthread_create(&raw, nullptr, &Drawer::drawRaw, this);
        }
    }

    static void* drawRaw(void* self)
    {
        auto* d = static_cast<Drawer*>(self);
        d->rawDraw(&d->stop);
        return nullptr;
    }

    void waitForTheEnd()
    {
        if (way == "jthread") {
            jthread = std::jthread(); // asks the old one to stop and joins it
        } else if (way == "notify") {
            std::unique_lock<std::mutex> lock(doneLock);
            doneSignal.wait(lock, [this] { return done; });
        } else if (way == "promise") {
            doneFuture.wait();
        } else if (way == "timedjoin") {
            for (;;) {
                timespec until{};
                clock_gettime(CLOCK_REALTIME, &until);
                until.tv_sec += 1;
                if (pthread_timedjoin_np(raw, nullptr, &until) == 0) break;
            }
        } else if (way == "tryjoin" || way == "spintryjoin") {
            while (pthread_tryjoin_np(raw, nullptr) != 0)
                if (way == "tryjoin") usleep(1000);
        } else {
            thread.join(); // join, and the manager
        }
    }

    void stopAndWait()
    {
        if (!started) return;
        started = false;
        if (way != "jthread") stop = true;
        waitForTheEnd();
        if (std::FILE* f = std::fopen(joinedFile.c_str(), "w")) {
            std::fputs("joined\n", f);
            std::fclose(f);
        }
    }
    ~Drawer()
    {
        if (!waitInAFunction) stopAndWait();
    }
};

Drawer drawer;

__attribute__((destructor)) void stopAndWaitInAFunction()
{
    if (drawer.waitInAFunction) drawer.stopAndWait();
}

} // namespace

// Starts `draw` on the library's thread; it draws until the flag it is given is set.
extern "C" __attribute__((visibility("default"))) void startTheLibrarysDrawer(DrawFunction draw, const char* joinedFile,
                                                                             const char* way, bool waitInAFunction)
{
    drawer.joinedFile = joinedFile;
    drawer.way = way;
    drawer.waitInAFunction = waitInAFunction;
    drawer.start(draw);
}
