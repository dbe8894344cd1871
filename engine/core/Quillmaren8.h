// The engine object: engine-wide set-up and teardown, the debug log, PAK archive and driver
// settings calls, and the small properties of the engine.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

// Several engine objects may live on one thread; they share the thread's engine state. The first
// one sets the state up and the last one to go tears it down, logging each step.
class Quillmaren8 {
public:
    Quillmaren8();
    ~Quillmaren8();
    Quillmaren8(const Quillmaren8&) = delete;
    Quillmaren8& operator=(const Quillmaren8&) = delete;

    // Multisample type of the next Initialize.
    int32_t MultiSampleTp() const { return multiSampleTp_; }
    void MultiSampleTp(int32_t value) { multiSampleTp_ = value; }

    // The version numbers as the text "major.minorrevision" read as a number (5, 7, 0 give 5.7).
    float GetEngineVersion() const;
    // Replaces the standard message when Initialize cannot create a device.
    void SetErrorInitText(const std::string& text) { errorInitText_ = text; }
    // One line in the debug log.
    void AddToDebug(const std::string& text);
    // Whether long loaders show their progress on screen.
    bool Console() const;
    void Console(bool enabled);
    // Whether the frame end draws the frame counter.
    bool DisplayFPS() const;
    void DisplayFPS(bool enabled);
    // Stores "T&L" ("-1" or "0") in the driver settings.
    void EnableHardwareTL(bool onOff);
    void OpenPAKFile(const std::string& fileName);
    // Later lines go to file; the old file is left as it is.
    void SetDebugFile(const std::string& file);
    // Stores the full-screen choice for the next Initialize: "Width", "Height", "Format" ("22" for
    // 32 bits per pixel, else "23"), "Direct3D" ("0" hardware, "1" reference) and "Adapter".
    void SetEngineMode(int32_t width, int32_t height, int32_t bpp, bool hardware, int16_t adapter = 0);
    // Appends "\" to the caller's path when it does not end in one, then makes it the current
    // directory (left unchanged when the folder does not exist).
    void SetSearchDirectory(std::string& path);
    void ClosePAKFile();
    // Logs its line; the driver dialog is not available, so the answer is False.
    bool ShowDriverDialog();
    // Milliseconds of a monotonic clock, wrapping in 32 bits.
    int32_t TickCount() const;
    // DebugMode 1 (True) or 0.
    void SetDebugMode(bool enable);

    const std::string& ErrorInitText() const { return errorInitText_; }
    int32_t RefreshMode() const { return refreshMode_; }

private:
    static void setUpEngine();
    static void tearDownEngine() noexcept;

    int32_t multiSampleTp_ = 0;
    [[maybe_unused]] bool resizeEnabled_ = false; // ResizeDevice does nothing while false
    int32_t refreshMode_ = 0;     // swap effect of the next Initialize; 0 counts as discard
    std::string errorInitText_;
};

} // namespace qx
