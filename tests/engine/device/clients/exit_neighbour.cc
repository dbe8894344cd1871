// A client library that has nothing to do with the engine or with drawing, linked between the engine and the
// joiner library: its finaliser runs between theirs.
#include <atomic>

namespace {

struct Counter {
    std::atomic<int> calls{0};
    ~Counter() { calls = -1; }
};

Counter counter;

} // namespace

extern "C" __attribute__((visibility("default"))) int neighbourCalled() { return ++counter.calls; }
