// LoadRefusal: what a reader's public entry makes of any exception its load raised below it.
#pragma once

#include <string>

namespace qx::LoadRefusal {

// Call inside a catch block. A qx::Error goes on as it is; any other exception (the load's bound refusing a
// charge, a bounded allocation that failed, an index past its array) becomes the qx::Error a client catches,
// for `method`, its text after `file`: out of memory for an allocation, subscript out of range for an index,
// a bad record for a file that is damaged or would build more than its size allows.
[[noreturn]] void rethrowAsError(const std::string& method, const std::string& file);

} // namespace qx::LoadRefusal
