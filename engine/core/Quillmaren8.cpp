// The engine object: engine-wide set-up and teardown, log, PAK, settings and small properties.
#include "engine/core/Quillmaren8.h"
#include "engine/core/AreaLinks.h"

#include "engine/core/DriverDialog.h"
#include "engine/core/DriverSettings.h"
#include "engine/core/EngineState.h"
#include "engine/core/EngineVersion.h"
#include "engine/core/Error.h"
#include "engine/core/EngineWindowCaption.h"
#include "engine/names/ClientFolder.h"
#include "engine/names/PakArchive.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/LightEngine8.h"
#include "runtime/NumberText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qx {

using QuillmarenGlobal::WriteLog;

Quillmaren8::Quillmaren8()
{
    EngineState& es = engineState();
    const EngineObjectsLock lock;
    state_ = &es;
    CoreState& core = es.core;
    // Only the first engine object of the thread sets up the engine: a later one must not move
    // the log of the one already running.
    if (core.EngineObjects.empty()) setUpEngine();
    core.EngineObjects.push_back(this);
    multiSampleTp_ = 0;
}

Quillmaren8::~Quillmaren8()
{
    {
        // Released on another thread (a client's global, by exit() there), the object leaves the lists of the
        // thread that made it under the lock, and the engine stays with that thread and goes with it.
        const EngineObjectsLock lock;
        if (!lock || state_ == nullptr) return;
        CoreState& core = state_->core;
        std::erase(core.EngineObjects, this);
        if (core.DeviceOwner == this) {
            core.DeviceOwner = core.EngineObjects.empty() ? nullptr : core.EngineObjects.back();
        }
        // Releasing an earlier engine object leaves the engine to the ones still alive.
        if (engineStateIfMade() != state_ || !core.EngineObjects.empty()) return;
    }
    tearDownEngine();
}

void Quillmaren8::setUpEngine()
{
    CoreState& core = engineState().core;
    core.DebugFileName = "c:\\debug8.txt";
    core.ConsoleEnabled = true;
    // A new engine has no frame end behind it, as in a new process: every sphere passes until its first.
    core.FrustumPlanes = {};
    linkAreas();
}

namespace {

// Runs one teardown step; a failing step is passed over and the next one runs.
template <typename Step>
void step(Step&& body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

// Empties a slot before the object goes, so that its own teardown finds the slot already empty.
template <typename T>
void release(std::shared_ptr<T>& slot)
{
    std::shared_ptr<T> last = std::move(slot);
    slot.reset();
    last.reset();
}

} // namespace

void Quillmaren8::tearDownEngine() noexcept
{
    CoreState& core = engineState().core;
    step([] { QuillmarenGlobal::ReleaseTextureAndMaterialTables(); });
    // A later engine object hands the table's lights to its device: the lights of this one go with it.
    step([] { releaseLightTable(); });
    step([&] {
        WriteLog("Unload Screen");
        release(core.CurrentScreen);
    });
    step([&] {
        WriteLog("Unload Scene");
        release(core.CurrentScene);
    });
    step([&] {
        WriteLog("Unload BSP tree");
        release(core.CurrentLevelTree);
    });
    step([&] {
        WriteLog("Unload Local ");
        release(core.CurrentLandscape);
    });
    DeviceState& dev = engineState().device;
    step([&] {
        WriteLog("Unload Font");
        if (dev.ReleaseGUIFont) dev.ReleaseGUIFont();
    });
    step([&] { release(dev.SystemFont); });
    step([&] {
        WriteLog("Unload Device");
        release(dev.Device3D);
    });
    step([&] {
        WriteLog("Unload D3D");
        release(dev.Direct3D);
    });
    // The DirectX root has no object of its own here: the adapter above was all of it.
    step([] { WriteLog("Unload DX"); });
    step([] { WriteLog("Unload finished"); });
}

float Quillmaren8::GetEngineVersion() const
{
    const std::string text =
        std::to_string(kEngineMajor) + "." + std::to_string(kEngineMinor) + std::to_string(kEngineRevision);
    return static_cast<float>(rt::val(text));
}

void Quillmaren8::AddToDebug(const std::string& text) { WriteLog(text, false); }

bool Quillmaren8::Console() const { return engineState().core.ConsoleEnabled; }

void Quillmaren8::Console(bool enabled) { engineState().core.ConsoleEnabled = enabled; }

bool Quillmaren8::DisplayFPS() const { return engineState().core.DisplayFPS; }

void Quillmaren8::DisplayFPS(bool enabled) { engineState().core.DisplayFPS = enabled; }

void Quillmaren8::EnableHardwareTL(bool onOff)
{
    DriverSettings::write("EnableHardwareTL", "T&L", onOff ? "-1" : "0");
}

void Quillmaren8::OpenPAKFile(const std::string& fileName) { PakArchive::open(fileName); }

void Quillmaren8::ClosePAKFile() { PakArchive::close(); }

void Quillmaren8::SetWindowTitle(const std::string& Title) { EngineWindowCaption::set(Title); }

void Quillmaren8::SetDebugFile(const std::string& file)
{
    CoreState& core = engineState().core;
    core.DebugFileName = file;
    // Named again: the log is ruled and tried at its next line, even one refused a moment ago.
    core.DebugLog.forget();
}

void Quillmaren8::SetEngineMode(int32_t width, int32_t height, int32_t bpp, bool hardware, int16_t adapter)
{
    const char* method = "SetEngineMode";
    // The store is shared by every program of the user: a mode no device can take would make each
    // later full-screen start-up fail. 0 stays allowed (the start-up's 640 x 480).
    const bool sideFits = width >= 0 && height >= 0 && width <= kMaxModeSide && height <= kMaxModeSide;
    if (!sideFits || adapter < 0) {
        throw Error(QX_ERR_INVALID_CALL, method,
                    "no device can take the mode " + std::to_string(width) + " x " + std::to_string(height) +
                        " on adapter " + std::to_string(adapter) + "; nothing was stored");
    }
    DriverSettings::write(method, "Width", std::to_string(width));
    DriverSettings::write(method, "Height", std::to_string(height));
    DriverSettings::write(method, "Format", bpp == 32 ? "22" : "23");
    DriverSettings::write(method, "Direct3D", hardware ? "0" : "1");
    DriverSettings::write(method, "Adapter", std::to_string(adapter));
}

void Quillmaren8::SetSearchDirectory(std::string& path)
{
    if (path.empty() || path.back() != '\\') path += '\\';
    // The folder as the client's files are found (the names rule); one that is not there, or that the process
    // may not enter, leaves the current directory as it was. The call cannot fail: the log says why.
    const ClientFolder folder(path);
    std::string why = folder.why();
    if (folder.found()) {
        if (::fchdir(folder.fd()) == 0) return;
        why = errno == EACCES ? "cannot be entered (permission denied)" : std::strerror(errno);
    }
    WriteLog("SEARCH DIRECTORY : " + path + " " + why + "; the current folder is unchanged");
}

bool Quillmaren8::ShowDriverDialog()
{
    WriteLog("DEVICE INIT : Show Driver Dialog");
    return DriverDialog::show();
}

void Quillmaren8::SetDebugMode(bool enable) { engineState().core.DebugMode = enable ? 1 : 0; }

} // namespace qx
