// The engine's message boxes.
#include "engine/core/MessageBoxHandler.h"

#include "engine/core/QuillmarenGlobal.h"
#include "engine/platform/gfx/NativeWindow.h"

#include <SDL.h>

#include <cstdio>
#include <utility>

namespace qx::MessageBoxHandler {

namespace {

Handler& installed()
{
    // thread_local gives each thread its own handler, empty at first, so a handler set on one
    // thread is never used by another.
    thread_local Handler handler;
    return handler;
}

// One log line: line breaks become blanks so the entry stays one line.
std::string oneLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The \r of a \r\n pair is dropped so the pair becomes one blank: "a\r\nb" gives "a b".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return out;
}

uint32_t sdlFlags(int32_t style)
{
    // 0x70 keeps only the icon bits; MB_ICONQUESTION, MB_ICONINFORMATION and no icon all fall to
    // the information box.
    switch (style & 0x70) {
    case MB_ICONCRITICAL: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

int32_t desktopBox(const std::string& text, const std::string& title, int32_t style)
{
    // Only MB_OK and MB_OKCANCEL are told apart; any other button value gets the Yes and No
    // buttons.
    const int32_t buttons = style & 0x0F;
    if (buttons == MB_OK) {
        if (SDL_ShowSimpleMessageBox(sdlFlags(style), title.c_str(), text.c_str(), nullptr) == 0) return ANSWER_OK;
        // 0 marks failure, which makes show fall back to standard error.
        return 0;
    }
    SDL_MessageBoxButtonData yes{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ANSWER_YES, "Yes"};
    // Enter picks Yes or OK and Escape picks No or Cancel through these default flags.
    SDL_MessageBoxButtonData no{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ANSWER_NO, "No"};
    if (buttons == MB_OKCANCEL) {
        yes = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ANSWER_OK, "OK"};
        no = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ANSWER_CANCEL, "Cancel"};
    }
    const SDL_MessageBoxButtonData data[2] = {no, yes};
    const SDL_MessageBoxData box{sdlFlags(style), nullptr, title.c_str(), text.c_str(), 2, data, nullptr};
    int answer = 0;
    if (SDL_ShowMessageBox(&box, &answer) != 0) return 0;
    return answer;
}

} // namespace

// std::exchange installs the new handler and hands back the one it replaces, so a caller can
// restore it later.
Handler setHandler(Handler handler) { return std::exchange(installed(), std::move(handler)); }

int32_t show(const std::string& text, const std::string& title, int32_t style)
{
    // Logged first, so the message reaches the log whichever way it is shown.
    QuillmarenGlobal::WriteLog("MESSAGE BOX : " + oneLine(title) + " : " + oneLine(text));
    // An installed handler takes precedence even over a reachable display, and its answer is
    // returned as it is, 0 included.
    if (installed()) return installed()(text, title, style);
    if (gfx::displayReachable()) {
        const int32_t answer = desktopBox(text, title, style);
        if (answer != 0) return answer;
    }
    std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    // With no handler and no working display, a yes/no box is answered No and every other style
    // OK.
    return (style & 0x0F) == MB_YESNO ? ANSWER_NO : ANSWER_OK;
}

} // namespace qx::MessageBoxHandler
