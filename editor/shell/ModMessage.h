// The editor's message boxes: text, title, buttons and icon, shown modal over the main window.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace ModMessage {

enum Buttons { OkOnly, YesNoCancel };
enum Icon { NoIcon, Critical, Exclamation };
enum Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct Request {
    std::string text;
    std::string title;
    Buttons buttons = OkOnly;
    Icon icon = NoIcon;
};

// Shows the box and returns the answer; closing the box counts as Cancel (Ok for an OK-only box).
Answer Show(const Request& request);

// Replaces the box (tests answer without a window); empty restores the real one.
inline std::function<Answer(const Request&)> Presenter;

// The window the boxes are centred on.
inline QWidget* Owner = nullptr;

} // namespace ModMessage
