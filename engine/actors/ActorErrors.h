// The actor code's error for an index or name outside its table.
#pragma once

#include "engine/core/Error.h"

#include <string>

namespace qx::actors {

[[noreturn]] inline void subscript(const char* method, const std::string& what)
{
    throw Error(QX_ERR_SUBSCRIPT, method, what);
}

} // namespace qx::actors
