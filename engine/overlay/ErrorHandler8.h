// ErrorHandler8: an object whose OnError event the engine's error report raises before it shows its box.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qx {

class ErrorHandler8 : public std::enable_shared_from_this<ErrorHandler8> {
public:
    // Set Cancel to true to keep the engine from showing its box.
    std::function<void(int32_t& number, std::string& Place, std::string& Description, bool& Cancel)> OnError;

    // Makes this object the engine's error handler (the engine keeps one; the newest wins).
    void Register();
    // Removes the engine's error handler when it is this object.
    void Unregister();

    // Engine-internal: raises OnError with Cancel false and returns the Cancel the handler left.
    bool RaiseOnError(const std::string& Place, const std::string& Description, int32_t number);
};

} // namespace qx
