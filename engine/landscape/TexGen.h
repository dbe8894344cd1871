// TexGen: the texture generator's layers (one table per thread) and the blend of a height map into a BMP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

enum CONST_QX_TEXGENRESOLUTION : int32_t {
    QX_TEXGEN_16x16 = 16,
    QX_TEXGEN_32x32 = 32,
    QX_TEXGEN_64x64 = 64,
    QX_TEXGEN_128x128 = 128,
    QX_TEXGEN_256x256 = 256,
    QX_TEXGEN_512x512 = 512,
    QX_TEXGEN_1024x1024 = 1024,
    QX_TEXGEN_2048x2048 = 2048,
};

struct TexGenLayer {
    std::string TextureFile;
    int32_t AltitudeStart = 0;
    int32_t AltitudeEnd = 0;
    float BlendPower = 0;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    std::vector<uint8_t> ImagePixels; // blue, green, red; rows from the top
    float TextureScaleX = 0;
    float TextureScaleY = 0;
    float Randomness = 0;
};

namespace TexGen {

// This thread's layers, in the order they were added.
std::vector<TexGenLayer>& layers();

int32_t AddLayer(const std::string& TextureFile, int32_t AltitudeStart, int32_t AltitudeEnd, float BlendPower,
                 float TextureScaleX, float TextureScaleY, float Randomness);
void ClearLayers();

// The weight of a layer whose band has its middle at mid and reaches range either side, at height h.
float LayerWeight(int64_t mid, int32_t h, float range);

// Blends the layers over the height map resampled to T x T and writes the 24-bit BMP to CompileFile,
// replacing it whole. Throws qx::Error, writing nothing, for unreadable images, bands narrower than 2,
// a blend power of 0, negative scales or a resolution that is not one of CONST_QX_TEXGENRESOLUTION.
void Generate(const std::string& heightmap, const std::string& CompileFile, int32_t TexRes);

} // namespace TexGen
} // namespace qx
