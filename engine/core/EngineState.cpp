// The engine-wide state: one structure per thread, kept until its thread ends.
#include "engine/core/EngineState.h"

#include "engine/core/Error.h"
#include "engine/core/Quillmaren8.h"

#include <cstdlib>
#include <mutex>
#include <pthread.h>

namespace qx {

namespace {

// A plain pointer: a thread_local object would go first when a thread calls exit(), before the engine objects
// a client keeps in globals and statics, whose teardown reads it.
thread_local EngineState* threadState = nullptr;

std::mutex engineObjects;
thread_local bool holdingEngineObjects = false;

// Run by pthreads when a thread that made a state ends, and never by exit(): the state of a thread that ends
// the process stays for the exit handlers.
void releaseAtThreadEnd(void* state)
{
    auto* es = static_cast<EngineState*>(state);
    {
        // Engine objects the thread handed on outlive the state they were made in.
        const EngineObjectsLock lock;
        for (Quillmaren8* engine : es->core.EngineObjects)
            engine->forgetState();
        es->core.EngineObjects.clear();
    }
    // The state's own teardown may look it up again: the pointer goes only after it.
    delete es;
    threadState = nullptr;
}

pthread_key_t stateKey()
{
    static const pthread_key_t key = [] {
        pthread_key_t k{};
        if (pthread_key_create(&k, releaseAtThreadEnd) != 0) std::abort();
        return k;
    }();
    return key;
}

} // namespace

EngineState& engineState()
{
    if (threadState == nullptr) {
        const pthread_key_t key = stateKey();
        threadState = new EngineState();
        pthread_setspecific(key, threadState);
    }
    return *threadState;
}

EngineState* engineStateIfMade() { return threadState; }

EngineObjectsLock::EngineObjectsLock()
{
    if (holdingEngineObjects) return;
    engineObjects.lock();
    holdingEngineObjects = held_ = true;
}

EngineObjectsLock::~EngineObjectsLock()
{
    if (!held_) return;
    holdingEngineObjects = false;
    engineObjects.unlock();
}

gfx::Device& requireDevice(const char* method)
{
    return requireDevice(engineState(), method);
}

gfx::Device& requireDevice(EngineState& es, const char* method)
{
    auto& dev = es.device.Device3D;
    if (!dev) throw Error(QX_ERR_OBJECT_MISSING, method, "The graphics device has not been created.");
    return *dev;
}

} // namespace qx
