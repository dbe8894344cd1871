// GL programs of the device made of one fragment shader; the vertex side stays fixed-function.
#pragma once

#include <string>

namespace qx::gfx {

// Compiles and links `source` as a program of one fragment shader on the current context; its name.
// Throws qx::Error (in `owner`'s name, saying "the <what> program does not compile/link: " and GL's log).
unsigned linkFragmentProgram(const char* source, const char* owner, const std::string& what);

} // namespace qx::gfx
