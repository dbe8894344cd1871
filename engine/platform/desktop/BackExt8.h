// Desktop chores around a game: INI entries, a folder browser, opening a web address, and the
// Windows-only task bar, control panel and Ctrl-Alt-Delete calls, which here touch nothing.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

class BackExt8 {
public:
    // Hiding the task bar's input has no meaning here: it is logged and nothing changes. The answer is
    // 0, as when no task bar is found.
    int32_t DisableTaskBar(int16_t& Disable);
    // Control-panel applets do not exist here: the call is logged and fails with qx::Error, as a
    // command that cannot be started does.
    void RunDisplaySettings();
    void RunMouseSettings();
    void RunKeyboardSettings();
    void RunPrinterSettings();
    // Asks for a folder with zenity (found on the PATH) and returns it; "" when the user cancels or
    // zenity cannot be started. An owner other than -1 or 0 is the X11 window the dialog belongs to.
    std::string DirectoryBrowser(std::string& Title, int32_t hOwner = -1);
    // Opens an http, https or file address with xdg-open; anything else is logged and ignored.
    void BrowserJump(std::string URL);
    // An INI entry, cut to 254 characters; "" when the file or key is missing.
    std::string LoadINIString(std::string& Filename, std::string& Group, std::string& KeyName);
    // Writes an INI entry (the file is replaced atomically); failures are ignored. Texts holding a line
    // break are not written, since they would add entries of their own.
    void SaveINIString(std::string& Filename, std::string Group, std::string KeyName, std::string Text);
    // Blocking the task-switch keys has no meaning here: it is logged and nothing changes.
    void DisableCtrlAltDelete(bool& bDisabled);
};

} // namespace qx
