// The event boundary of the editor: errors become message boxes, the program goes on.
#include "editor/shell/RunTimeError.h"

#include "editor/shell/ModMessage.h"
#include "engine/core/Error.h"
#include "runtime/Errors.h"

namespace RunTimeError {

std::string MessageText(const std::exception& error)
{
    if (const auto* engine = dynamic_cast<const qx::Error*>(&error)) {
        return "Run-time error '" + std::to_string(engine->code()) + "':\n\n" + engine->method() + ": " +
               engine->description();
    }
    // The runtime's own errors keep the numbers the language gives them.
    const char* code = "5";
    if (dynamic_cast<const rt::RangeError*>(&error) != nullptr) code = "6";
    if (dynamic_cast<const rt::IoError*>(&error) != nullptr) code = "75";
    return std::string("Run-time error '") + code + "':\n\n" + error.what();
}

void Report(const std::exception& error)
{
    ModMessage::Request request;
    request.text = MessageText(error);
    request.title = "Ridgeloft";
    request.buttons = ModMessage::OkOnly;
    request.icon = ModMessage::Critical;
    ModMessage::Show(request);
}

bool Guard(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        Report(error);
    } catch (...) {
        Report(std::runtime_error("unknown error"));
    }
    return false;
}

} // namespace RunTimeError
