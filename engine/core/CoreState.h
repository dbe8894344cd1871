// Engine-wide state of one area: log, settings, object slots, camera matrices, math tables, PAK.
#pragma once

#include "engine/core/ActorLinks.h"
#include "engine/core/DebugLogHold.h"
#include "engine/names/PakState.h"
#include "engine/core/QxTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

class Quillmaren8;
class Scene8;
class BSPTree8;
class InputEngine8;
class Landscape8;
class Screen8;
class TextureFactory8;

// The fade and flash of the screen effects, advanced once per frame.
struct ScreenEffectRecord {
    float FlashProgress = 0;
    float FadeProgress = 0; // 0 to 1
    bool FadeActive = false;
    bool FlashActive = false;
    int16_t FadeMode = 0;     // 1 fade in, 2 fade out
    float FadeDuration = 0;   // milliseconds
    float FlashDuration = 0;  // milliseconds
    QX_COLOR FlashColor;
};

// Frame-end steps that belong to objects of other areas. Each is skipped while empty; the owner of
// the object installs it (drawing through its current object, made on first use).
struct FrameSlots {
    std::function<void()> DrawBackground;  // Screen8.DrawBackground of CurrentScreen
    // Screen8.DrawFilledBox of CurrentScreen over (x1, y1)-(x2, y2), alpha blended, packed ARGB colour.
    std::function<void(float x1, float y1, float x2, float y2, int32_t argb)> DrawFilledBox;
    std::function<bool()> CursorEnabled;   // the enabled flag of CursorState
    std::function<void()> RenderCursor;    // Scene8.RenderCursor of CurrentScene
    std::function<void()> ApplyGamma;      // the gamma ramp over the finished frame
    // Screen8.DrawTexture of CurrentScreen: texture slot over (x1, y1)-(x2, y2), white, in the 2D layer's states.
    std::function<void(int16_t slot, float x1, float y1, float x2, float y2)> DrawTexture;
};

struct CoreState {
    // Debug settings. The log path goes through the writers' names rule when it is first written (DebugLog);
    // it is empty (lines are lost) until an engine object sets its default "c:\\debug8.txt".
    std::string DebugFileName;
    std::string DebugFileRefused; // the log name whose refusal was told on standard error
    DebugLogHold DebugLog;        // the log's name as ruled, its folder held
    int16_t DebugMode = 0;        // 1: loaders and lookups also raise the error report
    bool ConsoleEnabled = false;  // long loaders show progress on screen
    bool DisplayFPS = false;
    // The step a long loader has reached (terrain grids, level textures), appended to its error lines.
    std::string TextureLoadStep;

    // Engine objects alive on this thread, oldest first. Engine-wide set-up runs with the first,
    // teardown with the last.
    std::vector<Quillmaren8*> EngineObjects;
    // The engine object whose Initialize made the device; the engine window's resize goes to it.
    Quillmaren8* DeviceOwner = nullptr;

    // Objects that exist once per thread. Releasing the last engine object empties all but the
    // input engine and the texture factory. The engine state releases the input engine first at
    // thread exit, while the input state its teardown reads is still there.
    std::shared_ptr<Scene8> CurrentScene;
    std::shared_ptr<BSPTree8> CurrentLevelTree;
    std::shared_ptr<InputEngine8> CurrentInputEngine;
    std::shared_ptr<Landscape8> CurrentLandscape;
    std::shared_ptr<Screen8> CurrentScreen;
    std::shared_ptr<TextureFactory8> CurrentTextureFactory;

    FrameSlots Frame;
    // QuillmarenGUI.ReportError, for the areas below the 2D layer that raise the engine's error report.
    std::function<void(const std::string& place, const std::string& description, int32_t number)> ReportError;
    // One pass of the client's message loop, run where the engine waits (Pause and the other waits);
    // empty: the engine's own X11 and controller events.
    std::function<void()> MessagePump;

    // Frame and timing, all in milliseconds of the engine's tick count.
    int32_t TimeElapsed = 0;
    float FramesPerSecond = 0;
    int32_t FrameCounter = 0;
    int32_t LastFrameTick = 0;
    int32_t LastFPSTime = 0;
    bool InScene = false;        // between Clear and the end of the frame
    int32_t TriangleCount = 0;   // triangles drawn since Clear
    int32_t BackgroundColor = 0; // packed ARGB clear colour

    ScreenEffectRecord ScreenEffectState;
    // While set, the frame end switches fog off around its overlays.
    bool FogEnabled = false;

    // Camera matrices and viewport. The device start-up, the camera and the render surfaces write
    // them; picking and the frustum read them.
    QX_MATRIX ViewMatrix;
    QX_MATRIX ProjectionMatrix;
    QX_MATRIX WorldMatrix;
    QX_VIEWPORT Viewport;
    // The world transform last given to the device (the device layer keeps it in step), so the
    // frustum test works with or without a device.
    QX_MATRIX DeviceWorldTransform;
    // Left, right, top, bottom, near, far; every normal points into the view volume. All zero (so
    // every sphere passes) until the first frame end.
    std::array<QX_PLANE, 6> FrustumPlanes{};

    // Which of the device's six user clip planes are enabled.
    std::array<bool, 6> ClipPlaneEnabled{};
    // Caption of the engine's own window once a client set one; shown whenever the device draws on it.
    std::optional<std::string> EngineWindowCaption;

    // Normal and impact point of the last storing ray/triangle hit; the last writer wins.
    QX_VECTOR3 CollisionNormal;
    QX_VECTOR3 CollisionImpactPoint;

    // Filled by every Initialize: 2^i for i 0..30 (entry 31 stays 0), and cosine and sine of i/4
    // degrees for i 0..1440 (pi taken as 3.1415).
    std::array<int32_t, 32> BitMaskTable{};
    std::vector<float> CosTable;
    std::vector<float> SinTable;
    // Processor flags, -1 or 0.
    int32_t HasSSE = 0;
    int32_t Has3DNow = 0;

    // Bernstein weights, 257 rows each (t = k/256): 4 per row (indices 0..1028) and 3 per row (0..772).
    std::vector<float> CubicBezierTable;
    std::vector<float> QuadraticBezierTable;
    // The last patch tessellation: (n+1)(m+1) vertices and one spare element.
    std::vector<PatchVertex> PatchVertices;

    // The open PAK archive.
    PakState Pak;

    // The actor tests of picking and collision, empty until the areas are linked.
    ActorLinks Actors;
};

} // namespace qx
