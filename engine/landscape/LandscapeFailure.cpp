// LandscapeFailure: the landscape's "go on with the next step" error handling and its log lines.
#include "engine/landscape/LandscapeFailure.h"

#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "runtime/Errors.h"

#include <exception>
#include <new>

namespace qx::LandscapeFailure {

Failure current()
{
    try {
        // The exception in flight is rethrown to sort it by type; called outside a catch block,
        // the bare throw ends the program.
        throw;
    } catch (const Error& e) {
        // Handlers are tried in order, so Error and RangeError keep their own numbers even if they
        // derive from std::exception.
        return {e.code(), e.description()};
    } catch (const rt::RangeError&) {
        return {QX_ERR_SUBSCRIPT, "Subscript out of range"};
    } catch (const std::bad_alloc&) {
        return {QX_ERR_OUT_OF_MEMORY, "Out of memory"};
    } catch (const std::exception& e) {
        return {QX_ERR_INVALID_CALL, e.what()};
    } catch (...) {
        return {QX_ERR_INVALID_CALL, "Invalid procedure call or argument"};
    }
}

std::string helperText(int32_t number)
{
    // Only the device error number has helper text; every other number gives "Unknown error".
    if (number == QX_ERR_DEVICE) return "D3DERR_INVALIDCALL";
    return "Unknown error";
}

bool logged(const std::string& prefix, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (...) {
        // current() is valid here because the exception is still being handled.
        const Failure f = current();
        // The line is the prefix, the number, a blank and the description.
        QuillmarenGlobal::WriteLog(prefix + std::to_string(f.number) + " " + f.description);
        return false;
    }
}

} // namespace qx::LandscapeFailure
