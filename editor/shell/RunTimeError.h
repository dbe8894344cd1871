// The event boundary of the editor: an error escaping a command or a loop iteration is shown in a
// message box and the program goes on with its document.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace RunTimeError {

// The text shown for an error ("Run-time error '5':" and its description).
std::string MessageText(const std::exception& error);

// Shows the error in a message box (title "Ridgeloft").
void Report(const std::exception& error);

// Runs the handler; an exception it throws is reported instead of ending the program. False when
// one was reported.
bool Guard(const std::function<void()>& handler);

} // namespace RunTimeError
