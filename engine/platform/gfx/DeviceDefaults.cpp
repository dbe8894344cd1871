// Start values of the device states.
#include "engine/platform/gfx/DeviceDefaults.h"

#include "engine/platform/gfx/GfxTypes.h"

#include <cstring>

namespace qx::gfx {

namespace {

// The float's bit pattern, copied through memcpy, because float-valued render states are stored as
// 32-bit words; for example 1.0f becomes 0x3F800000.
uint32_t asBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

} // namespace

std::vector<std::pair<uint32_t, uint32_t>> defaultRenderStates(bool depthBuffer)
{
    // Each pair is (state, value). Only depth testing depends on the argument; floating-point
    // states go through asBits.
    return {{RS_ZENABLE, depthBuffer ? 1u : 0u},
            {RS_FILLMODE, FILL_SOLID},
            {RS_SHADEMODE, SHADE_GOURAUD},
            {RS_ZWRITEENABLE, 1},
            {RS_ALPHATESTENABLE, 0},
            {RS_SRCBLEND, BLEND_ONE},
            {RS_DESTBLEND, BLEND_ZERO},
            {RS_CULLMODE, CULL_CCW},
            {RS_ZFUNC, CMP_LESSEQUAL},
            {RS_ALPHAREF, 0},
            {RS_ALPHAFUNC, CMP_ALWAYS},
            {RS_DITHERENABLE, 0},
            {RS_ALPHABLENDENABLE, 0},
            {RS_FOGENABLE, 0},
            {RS_SPECULARENABLE, 0},
            {RS_FOGCOLOR, 0},
            {RS_FOGTABLEMODE, FOG_NONE},
            {RS_FOGSTART, asBits(0.0f)},
            {RS_FOGEND, asBits(1.0f)},
            {RS_FOGDENSITY, asBits(1.0f)},
            {RS_STENCILENABLE, 0},
            {RS_TEXTUREFACTOR, 0xFFFFFFFFu},
            {RS_LIGHTING, 1},
            {RS_AMBIENT, 0},
            {RS_FOGVERTEXMODE, FOG_NONE},
            {RS_COLORVERTEX, 1},
            {RS_LOCALVIEWER, 1},
            {RS_NORMALIZENORMALS, 0},
            {RS_CLIPPLANEENABLE, 0},
            {RS_POINTSIZE, asBits(1.0f)},
            {RS_POINTSIZE_MIN, asBits(0.0f)},
            {RS_POINTSPRITEENABLE, 0},
            {RS_POINTSCALEENABLE, 0},
            {RS_POINTSCALE_A, asBits(1.0f)},
            {RS_POINTSCALE_B, asBits(0.0f)},
            {RS_POINTSCALE_C, asBits(0.0f)},
            {RS_MULTISAMPLEANTIALIAS, 1},
            {RS_POINTSIZE_MAX, asBits(64.0f)},
            {RS_COLORWRITEENABLE, 0xF}};
}

uint32_t defaultTextureStageState(int32_t stage, uint32_t type)
{
    switch (type) {
    case TSS_COLOROP:
        // Only stage 0 is enabled; each later stage starts with its colour operation disabled.
        return stage == 0 ? TOP_MODULATE : TOP_DISABLE;
    case TSS_ALPHAOP:
        // Stage 0's alpha is argument 1, which defaults to the texture.
        return stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    case TSS_COLORARG1:
    case TSS_ALPHAARG1:
        return TA_TEXTURE;
    case TSS_COLORARG2:
    case TSS_ALPHAARG2:
        return TA_CURRENT;
    case TSS_TEXCOORDINDEX:
        // Each stage uses the coordinate set of its own number: stage 2 reads set 2.
        return static_cast<uint32_t>(stage);
    case TSS_ADDRESSU:
    case TSS_ADDRESSV:
    case TSS_ADDRESSW:
        return TADDRESS_WRAP;
    case TSS_MAGFILTER:
    case TSS_MINFILTER:
        return TEXF_POINT;
    case TSS_MAXANISOTROPY:
        return 1;
    default:
        // Any other type, and any type not listed here, starts at 0. The stage number is not
        // range-checked: stage 0 is special, and every other stage gets the later-stage values.
        return 0;
    }
}

} // namespace qx::gfx
