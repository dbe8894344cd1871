// Sizes of formats, vertex types and primitives of the device interface.
#include "engine/platform/gfx/GfxTypes.h"

namespace qx::gfx {

// Turns the device interface's numeric codes into sizes and counts: bytes per pixel of a format,
// the stride and blend-value count of a vertex type, the vertices a run of primitives uses, and a
// packed colour as floats. The functions keep no state and answer 0 or false for a code they do
// not list, so a caller can read 0 as a format or vertex type the device cannot store or draw.
int32_t formatBytes(int32_t format)
{
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
        return 4;
    case FMT_R8G8B8:
        return 3;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_V8U8:
        return 2;
    case FMT_A8:
    case FMT_L8:
        return 1;
    default:
        return 0;
    }
}

bool isBackBufferFormat(int32_t format)
{
    // The range 21 to 26 runs from A8R8G8B8 to A4R4G4B4 and leaves out the 24-bit R8G8B8 (20).
    return format >= FMT_A8R8G8B8 && format <= FMT_A4R4G4B4;
}

bool isDepthFormat(int32_t format)
{
    return format == FMT_D16 || format == FMT_D24S8 || format == FMT_D32;
}

int32_t fvfBlendValues(uint32_t fvf)
{
    const uint32_t position = fvf & FVF_POSITION_MASK;
    // Blend codes step by 2 from 0x006: XYZB1 gives 0/2+1 = 1 and XYZB5 (0x00E) gives 8/2+1 = 5,
    // while XYZ and XYZRHW lie below and give 0.
    return position >= FVF_XYZB1 ? static_cast<int32_t>((position - FVF_XYZB1) / 2 + 1) : 0;
}

int32_t fvfStride(uint32_t fvf)
{
    int32_t size = 0;
    switch (fvf & FVF_POSITION_MASK) {
    case FVF_XYZ:
        size = 12;
        break;
    case FVF_XYZRHW:
        size = 16;
        break;
    case FVF_XYZB1:
    case FVF_XYZB2:
    case FVF_XYZB3:
    case FVF_XYZB4:
    case FVF_XYZB5:
        size = 12 + 4 * fvfBlendValues(fvf);
        break;
    default:
        return 0;
    }
    // The 8-bit matrix numbers belong to blended positions only.
    if ((fvf & FVF_LASTBETA_UBYTE4) && fvfBlendValues(fvf) == 0) return 0;
    if (fvf & FVF_NORMAL) size += 12;
    if (fvf & FVF_PSIZE) size += 4;
    if (fvf & FVF_DIFFUSE) size += 4;
    if (fvf & FVF_SPECULAR) size += 4;
    const uint32_t sets = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    if (sets > 8) return 0;
    // Only two-float coordinate sets are drawn.
    if ((fvf >> 16) != 0) return 0;
    // For NormalVertex (0x212) this is 12 position + 12 normal + 2 sets × 8 = 40, the size of its
    // struct.
    return size + static_cast<int32_t>(sets) * 8;
}

int64_t primitiveVertexCount(int32_t type, int32_t primCount)
{
    if (primCount < 1) return 0;
    // The count is widened first so that 3 × a large primCount cannot overflow 32 bits; a strip of
    // 4 triangles uses 4 + 2 = 6 vertices.
    const int64_t n = primCount;
    switch (type) {
    case PT_POINTLIST:
        return n;
    case PT_LINELIST:
        return 2 * n;
    case PT_LINESTRIP:
        return n + 1;
    case PT_TRIANGLELIST:
        return 3 * n;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN:
        return n + 2;
    default:
        return 0;
    }
}

ColorValue colorFromArgb(uint32_t argb)
{
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

} // namespace qx::gfx
