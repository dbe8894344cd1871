// The one error of the mesh container's methods: qx::Error naming "DxMesh.<method>".
#pragma once

#include "engine/core/Error.h"

#include <cstdint>
#include <string>

namespace qx::dxmesh {

[[noreturn]] inline void fail(int32_t code, const char* method, const std::string& what)
{
    throw Error(code, std::string("DxMesh.") + method, what);
}

} // namespace qx::dxmesh
