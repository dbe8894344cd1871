// Engine-wide state of one area: log, settings, object slots, camera matrices, math tables, PAK.
#pragma once

#include "engine/core/PakState.h"
#include "engine/core/QxTypes.h"

#include <array>
#include <cstdint>
#include <memory>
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

struct CoreState {
    // Debug settings. The log path goes through the runtime's path rules at every write; it is
    // empty (lines are lost) until an engine object sets its default "c:\\debug8.txt".
    std::string DebugFileName;
    int16_t DebugMode = 0;        // 1: loaders and lookups also raise the error report
    bool ConsoleEnabled = false;  // long loaders show progress on screen
    bool DisplayFPS = false;

    // Engine objects alive on this thread, oldest first. Engine-wide set-up runs with the first,
    // teardown with the last.
    std::vector<Quillmaren8*> EngineObjects;
    // The engine object whose Initialize made the device; the engine window's resize goes to it.
    Quillmaren8* DeviceOwner = nullptr;

    // Objects that exist once per thread. Releasing the last engine object empties all but the
    // input engine and the texture factory.
    std::shared_ptr<Scene8> CurrentScene;
    std::shared_ptr<BSPTree8> CurrentLevelTree;
    std::shared_ptr<InputEngine8> CurrentInputEngine;
    std::shared_ptr<Landscape8> CurrentLandscape;
    std::shared_ptr<Screen8> CurrentScreen;
    std::shared_ptr<TextureFactory8> CurrentTextureFactory;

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

    // Normal and impact point of the last storing ray/triangle hit; the last writer wins.
    QX_VECTOR3 CollisionNormal;
    QX_VECTOR3 CollisionImpactPoint;

    // Bernstein weights, 257 rows each (t = k/256): 4 per row (indices 0..1028) and 3 per row (0..772).
    std::vector<float> CubicBezierTable;
    std::vector<float> QuadraticBezierTable;
    // The last patch tessellation: (n+1)(m+1) vertices and one spare element.
    std::vector<PatchVertex> PatchVertices;

    // The open PAK archive.
    PakState Pak;
};

} // namespace qx
