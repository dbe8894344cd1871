// The engine's message boxes: a handler the client may install, else a desktop box or standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qx::MessageBoxHandler {

// Style bits as the engine's callers give them: buttons in the low bits, the icon above.
enum Style : int32_t {
    MB_OK = 0,
    MB_OKCANCEL = 1,
    MB_YESNO = 4,
    MB_ICONCRITICAL = 16,
    MB_ICONQUESTION = 32,
    MB_ICONEXCLAMATION = 48,
    MB_ICONINFORMATION = 64,
};
// The button a box was closed with.
enum Answer : int32_t { ANSWER_OK = 1, ANSWER_CANCEL = 2, ANSWER_YES = 6, ANSWER_NO = 7 };

// A handler shows text under title with the style and returns the answer.
using Handler = std::function<int32_t(const std::string& text, const std::string& title, int32_t style)>;

// Installs the client's handler for the calling thread (empty: the default); returns the previous one.
Handler setHandler(Handler handler);

// Shows a message box and returns its answer. The text always goes to the debug log; then the
// client's handler shows it, or without one a desktop message box when a display is reachable, else
// standard error (answered OK).
int32_t show(const std::string& text, const std::string& title, int32_t style);

} // namespace qx::MessageBoxHandler
