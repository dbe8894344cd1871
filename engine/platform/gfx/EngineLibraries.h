// EngineLibraries: which of the process's loaded libraries are the engine's own dependencies, or were loaded after
// the program's start (the driver's vendor libraries, which the driver loads itself), and which of them are the
// driver's.
#pragma once

namespace qx::gfx {

// What a thread that has been inside the driver releases as it ends (its key destructors, its thread_local
// objects) belongs to these libraries. The driver's among them (libglvnd's and Mesa's) free every thread's state
// of theirs in their finalisers, so once one of them has been finalised such an end frees it again. A client's own
// libraries, which the engine does not use, are not among them.
class EngineLibraries {
public:
    // Notes the libraries loaded at the program's start; called as this library loads.
    static void noteTheStart();
    // Works out the set from the libraries loaded now, allocating nothing; called once, as the exit reaches this
    // library's finaliser, before any library the set holds is finalised.
    static void workOut();
    // Whether the library holding `address` (a library's dso handle) is in the set worked out; true when the set
    // could not be worked out (more libraries than its table holds) or the address is in no library.
    static bool holds(const void* address);
    // Whether it is the engine's library or one it needs, directly or through others: finalised after the engine's
    // own finaliser. False where the set could not be worked out.
    static bool needs(const void* address);
    // Whether it is one of the driver's: libglvnd's and Mesa's by their names (libEGL*, libGL*, libOpenGL*,
    // libglapi*, libgallium*, *_dri.so) and every library loaded after the start. True where `holds` cannot tell.
    static bool holdsDriver(const void* address);
};

} // namespace qx::gfx
