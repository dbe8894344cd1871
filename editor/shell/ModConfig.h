// The configuration file "config/Ridgeloft.ini": every setting that outlives a run, read once at
// start-up over the defaults and written whole at Close.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ModConfig {

// The main window as the configuration file sees it: outer geometry in twips, the window state
// (0 normal, 1 minimised, 2 maximised) and the size of the primary screen in twips.
class Window {
public:
    virtual ~Window() = default;
    virtual double Top() const = 0;
    virtual double Left() const = 0;
    virtual double Height() const = 0;
    virtual double Width() const = 0;
    virtual void SetTop(double twips) = 0;
    virtual void SetLeft(double twips) = 0;
    virtual void SetHeight(double twips) = 0;
    virtual void SetWidth(double twips) = 0;
    virtual int16_t WindowState() const = 0;
    virtual void SetWindowState(int16_t state) = 0;
    virtual double ScreenWidth() const = 0;
    virtual double ScreenHeight() const = 0;
};

// The folder that holds "config" and the debug log: the program folder when it can be written,
// otherwise the per-user folder.
std::string DataFolder();
std::string ConfigPath();
std::string DebugLogPath();

// Makes sure folder and file exist, reads the file and applies every usable line.
void ReadConfig(Window& window);
// The same for a text already in memory.
void ReadConfigText(std::string_view text, Window& window);

// The section header last passed while reading, upper-cased: it tells the SmoothThreshold line of
// [Tools] from the one of [New].
inline std::string Section;

// Applies one line: key upper-cased and trimmed, value trimmed and not empty. A value the program
// cannot use gives the setting its default.
void ApplyConfigLine(const std::string& key, const std::string& value, Window& window);

// False only for "FALSE" in any case.
bool ParseIniBoolean(std::string_view text);

// The whole file for the current settings, lines ended by CR LF.
std::string ConfigText(const Window& window);

// Writes ConfigText through a temporary file renamed over the old one. False (with the reason)
// when it cannot be written; the old file then stays as it was.
bool WriteConfig(const Window& window, std::string* error = nullptr);

void WriteIniSection(std::string& out, std::string_view name);
void WriteIniNumber(std::string& out, std::string_view key, float value);
void WriteIniString(std::string& out, std::string_view key, std::string_view value);
void WriteIniBoolean(std::string& out, std::string_view key, bool value);

} // namespace ModConfig
