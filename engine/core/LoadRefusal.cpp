// LoadRefusal: what a reader's public entry makes of any exception its load raised below it.
#include "engine/core/LoadRefusal.h"

#include "engine/core/Error.h"
#include "runtime/Errors.h"

#include <exception>
#include <new>
#include <stdexcept>

namespace qx::LoadRefusal {

// Call only from inside a catch handler: the bare throw rethrows the exception being handled, and
// every branch ends in an engine Error for method, with "file: " in front of the message when file
// is not empty.
void rethrowAsError(const std::string& method, const std::string& file)
{
    const std::string prefix = file.empty() ? std::string() : file + ": ";
    try {
        throw;
    } catch (const Error&) {
        // An engine Error passes on unchanged, keeping its own code and message.
        throw;
    } catch (const std::bad_alloc& e) {
        throw Error(QX_ERR_OUT_OF_MEMORY, method, prefix + e.what());
    } catch (const std::length_error& e) {
        // A length_error, such as a container sized past its maximum, is reported as out of
        // memory, like bad_alloc.
        throw Error(QX_ERR_OUT_OF_MEMORY, method, prefix + e.what());
    } catch (const std::out_of_range& e) {
        throw Error(QX_ERR_SUBSCRIPT, method, prefix + e.what());
    } catch (const rt::IoError& e) {
        throw Error(QX_ERR_PATH_ACCESS, method, prefix + e.what());
    } catch (const std::exception& e) {
        // Handlers are tried top to bottom, so this one must stay below the more specific standard
        // exceptions it would otherwise catch.
        throw Error(QX_ERR_BAD_RECORD_NUMBER, method, prefix + e.what());
    } catch (...) {
        // Anything else carries no message, so a fixed text stands in.
        throw Error(QX_ERR_INVALID_CALL, method, prefix + "the load failed");
    }
}

} // namespace qx::LoadRefusal
