// A client's own library, not linked to the engine, that holds a drawing thread the program gives it and stops
// and joins it as the library's finaliser runs: from its global object's destructor (a C++ static of a library
// loaded at the start goes with the library's finaliser) or from a destructor function. Once the join returns,
// the library writes "joined" into the file the program named: the exit went on past it.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

struct Drawer {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::string joinedFile;
    bool joinInAFunction = false;

    void stopAndJoin()
    {
        stop = true;
        if (!thread.joinable()) return;
        thread.join();
        if (std::FILE* f = std::fopen(joinedFile.c_str(), "w")) {
            std::fputs("joined\n", f);
            std::fclose(f);
        }
    }
    ~Drawer() { stopAndJoin(); }
};

Drawer drawer;

__attribute__((destructor)) void stopAndJoinInAFunction()
{
    if (drawer.joinInAFunction) drawer.stopAndJoin();
}

} // namespace

// Starts `draw` on the library's thread; it draws until the flag it is given is set.
extern "C" __attribute__((visibility("default"))) void startTheLibrarysDrawer(void (*draw)(std::atomic<bool>*),
                                                                             const char* joinedFile,
                                                                             bool joinInAFunction)
{
    drawer.joinedFile = joinedFile;
    drawer.joinInAFunction = joinInAFunction;
    drawer.thread = std::thread(draw, &drawer.stop);
}
