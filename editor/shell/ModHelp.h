// Opening a web address in the user's browser (xdg-open, never through a shell) and Help > Online Help.
#pragma once

#include "engine/platform/desktop/UrlLauncher.h"

#include <string>

class QWidget;

namespace ModHelp {

// The two addresses the program opens; fixed here, never built from input.
inline constexpr const char* kOnlineHelpUrl = "https://ridgeloft.example.org/help/";
inline constexpr const char* kEngineHomeUrl = "https://quillmaren3d.example.org/";

inline constexpr const char* kMessageTitle = "Ridgeloft";
inline constexpr const char* kNoBrowserText = "Unable to find Web Browser.";
inline constexpr const char* kLaunchFailedText = "Unable to launch Web Browser.";

// The program that opens an address: a name looked up in PATH, or a path. Tests put a stand-in here.
inline std::string BrowserCommand = "xdg-open";

// What a launch did; a started browser's exit status is collected later without blocking.
using Launch = qx::desktop::Launch;

// Only http, https and file addresses without blanks or control characters are opened.
inline bool IsOpenableUrl(const std::string& url) { return qx::desktop::IsOpenableUrl(url); }

// Starts BrowserCommand with the arguments {BrowserCommand, url} and returns at once. A missing
// program shows "Unable to find Web Browser."; a refused address, a failed start, or a later exit
// with a non-zero status shows "Unable to launch Web Browser.". The boxes are centred on `owner`
// while it exists.
Launch OpenUrl(const std::string& url, QWidget* owner);

// Help > "&Online Help": the online help page, the main window as owner.
void OnlineHelp(QWidget* owner);

// Started programs whose exit status has not been collected yet.
int PendingLaunches();

// The browser command back to xdg-open.
void ResetDefaults();

} // namespace ModHelp
