// A library the exit gate's test loads and unloads: the destructor of its static is registered through the
// engine's __cxa_atexit (the engine is linked into the test program) and run by the unload's __cxa_finalize.
#include <cstdlib>

namespace {

struct UnloadMark {
    UnloadMark() = default;
    UnloadMark(const UnloadMark&) = delete;
    UnloadMark& operator=(const UnloadMark&) = delete;
    ~UnloadMark() { setenv("QX_UNLOAD_PROBE", "ran", 1); }
};

UnloadMark mark;

} // namespace
