// Helpers of the graphics tests: an offscreen device, matrices, and reading pixels of any format.
#pragma once

#include "engine/platform/gfx/Platform.h"
#include "tests/support/SurfacePixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace gfxtest {

using namespace qx::gfx;

inline PlatformPtr offscreenPlatform()
{
    static PlatformPtr p = Platform::create(true);
    return p;
}

inline PresentParameters params(int32_t w, int32_t h, int32_t format, int32_t depth = FMT_D24S8)
{
    PresentParameters p;
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = format;
    p.Windowed = 1;
    p.AutoDepthStencilFormat = depth;
    return p;
}

inline DevicePtr offscreenDevice(int32_t w = 64, int32_t h = 64, int32_t format = FMT_X8R8G8B8)
{
    return offscreenPlatform()->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_SOFTWARE_VERTEXPROCESSING, params(w, h, format));
}

// The pixel at (x, y) from the top as packed ARGB, each channel widened to 8 bits by shifting.
inline uint32_t pixel(const SurfaceData& s, int x, int y)
{
    const uint8_t* p = qxtest::pixelBytes(s, x, y);
    if (p == nullptr) return 0;
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
    const auto argb = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        return (a << 24) | (r << 16) | (g << 8) | b;
    };
    switch (s.format) {
    case FMT_R5G6B5:
        return argb(255, ((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3);
    case FMT_X1R5G5B5:
        return argb(255, ((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
    case FMT_A1R5G5B5:
        return argb((v >> 15) ? 255 : 0, ((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
    case FMT_A4R4G4B4:
        return argb(((v >> 12) & 15) << 4, ((v >> 8) & 15) << 4, ((v >> 4) & 15) << 4, (v & 15) << 4);
    case FMT_X8R8G8B8:
        return argb(255, p[2], p[1], p[0]);
    default:
        return argb(p[3], p[2], p[1], p[0]);
    }
}

// Whether two colours agree in red, green and blue within tol.
inline bool near(uint32_t a, uint32_t b, int tol = 12)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tol) return false;
    return true;
}

inline qx::QX_MATRIX perspectiveFovLH(float fovy, float aspect, float zn, float zf)
{
    qx::QX_MATRIX m;
    const float ys = 1.0f / std::tan(fovy / 2.0f);
    m.m[0][0] = ys / aspect;
    m.m[1][1] = ys;
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -zn * zf / (zf - zn);
    m.m[3][3] = 0.0f;
    return m;
}

// A 64 x 64 offscreen device whose camera at the origin looks along +z with a 90-degree view, drawing
// unlit and without culling.
inline DevicePtr unlitCameraDevice()
{
    DevicePtr dev = offscreenDevice(64, 64);
    dev->SetTransform(TS_PROJECTION, perspectiveFovLH(1.57075f, 1.0f, 1.0f, 100.0f));
    dev->SetRenderState(RS_LIGHTING, 0);
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    return dev;
}

inline std::string hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

} // namespace gfxtest
