// The engine object: engine-wide set-up and teardown, device start-up, reset and frame cycle,
// screenshots, the debug log, PAK archive and driver settings calls, and its small properties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct EngineState;

// One display mode of an adapter: Format is 32 for the 32-bit formats, else 16.
struct QX_MODEFORMAT {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Format = 0;
};

// An adapter's name, device number and display modes (ModeFormat holds ModeCount + 1 entries, the
// last one zero; empty when the adapter does not exist).
struct QX_DRIVERSETTINGS {
    std::string DriverName;
    int32_t id = 0;
    int16_t ModeCount = 0;
    std::vector<QX_MODEFORMAT> ModeFormat;
};

// The largest side of a video mode SetEngineMode stores.
inline constexpr int32_t kMaxModeSide = 16384;

// Swap effects of the next Initialize.
enum QX_REFRESHMODE : int32_t { QX_REFRESH_DISCARD = 1, QX_REFRESH_FLIP = 2, QX_REFRESH_COPY = 3 };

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
    // A negative side or adapter, or a side above kMaxModeSide, throws qx::Error and stores nothing.
    void SetEngineMode(int32_t width, int32_t height, int32_t bpp, bool hardware, int16_t adapter = 0);
    // Appends "\" to the caller's path when it does not end in one, then makes it the current
    // directory (left unchanged when the folder does not exist).
    void SetSearchDirectory(std::string& path);
    void ClosePAKFile();
    // Caption of the engine's own window (kept, and shown when the device draws on that window).
    void SetWindowTitle(const std::string& Title);
    // Logs its line and shows the driver selection dialog (DriverDialog::show); True after OK.
    bool ShowDriverDialog();
    // Milliseconds of a monotonic clock, wrapping in 32 bits.
    int32_t TickCount() const;
    // DebugMode 1 (True) or 0.
    void SetDebugMode(bool enable);

    // Device start-up from the driver settings. hwnd 0: full screen on the engine's own window (offscreen
    // without a display); -1: windowed on the engine's own window; else the client's X11 window. False when
    // the desktop format is refused or no device could be made (after a message box); a failure before
    // the device creation throws qx::Error.
    bool Initialize(int32_t hwnd = 0);
    bool Init3DWindowedMode(int32_t formHandle, bool EnableHardwareTNL = true);
    void Init3DFullscreen(int32_t Width, int32_t Height, int32_t BPP, bool EnableTransformAndLighting = true,
                          bool EnableVsync = false);
    bool InitCurrentVideoMode();

    // Resets the device to the client size of its window (windowed from then on); False when resizing
    // is not enabled (only a windowed Initialize enables it).
    bool ResizeDevice();
    // Resets the device with the present parameters as they stand.
    void ResetDevice();
    // Presentation interval of the next full-screen Initialize.
    void SetVSync(bool enabled);
    // Swap effect of the next Initialize (0 becomes discard there).
    void SetRefreshMode(int32_t refresh) { refreshMode_ = refresh; }
    void EnableAntialising(bool enable);

    // The frame: Clear begins it, RenderToScreen (or RenderToOtherHwnd) ends and presents it.
    void Clear();
    void RenderToScreen();
    void RenderToOtherHwnd(int32_t hwnd);
    float GetFPS() const;
    int32_t TimeElapsed() const;
    // Waits, running the message pump, until more than milliseconds have passed.
    void Pause(int32_t milliseconds);
    // Fog off for the 2D layer; the frame end switches it on again.
    void Start2D();

    // Back-buffer width, height and format of the present parameters.
    void GetVideoMode(int32_t& Width, int32_t& Height, int32_t& Format) const;
    QX_DRIVERSETTINGS GetDriverSettings(int16_t Adapter = 0);

    // Writes the back buffer as a 24-bit BMP file.
    void ScreenShot(const std::string& file);

    const std::string& ErrorInitText() const { return errorInitText_; }
    int32_t RefreshMode() const { return refreshMode_; }

    // Engine-internal: the thread that made the object has ended and its state is gone.
    void forgetState() noexcept { state_ = nullptr; }

private:
    static void setUpEngine();
    static void tearDownEngine() noexcept;

    void reportCreationFailure(const std::string& reason);
    void frameEnd(int32_t overrideWindow, bool billboardY);
    void UpdateFPS();

    int32_t multiSampleTp_ = 0;
    bool resizeEnabled_ = false;  // ResizeDevice does nothing while false
    int32_t refreshMode_ = 0;     // swap effect of the next Initialize; 0 counts as discard
    std::string errorInitText_;
    EngineState* state_ = nullptr; // the state of the thread that made the object
};

} // namespace qx
