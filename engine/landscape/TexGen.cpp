// TexGen: the texture generator's layers (one table per thread) and the blend of a height map into a BMP.
#include "engine/landscape/TexGen.h"

#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/landscape/LandscapeImage.h"
#include "engine/names/WriteName.h"
#include "runtime/BinaryRecord.h"
#include "runtime/Paths.h"
#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qx::TexGen {

namespace {

// Builds a texture from a height map and the thread's layer table. Generate first checks the
// resolution and every layer, so a bad setting throws before any image is read. It then resamples
// the height map to T x T and loads each layer's image as BGR bytes into the layer. Each texel
// mixes the layers by band weight plus noise, and the rows are wrapped in a 24-bit BMP header and
// written out in one piece.
const char* const kGenerate = "Landscape8.TexGen_Generate";

[[noreturn]] void refuse(int32_t code, const std::string& why)
{
    throw Error(code, kGenerate, why);
}

// r doubles from 16 to 2048, so only those eight powers of two match; 48 or 4096 is refused.
void checkResolution(int32_t T)
{
    for (int32_t r = QX_TEXGEN_16x16; r <= QX_TEXGEN_2048x2048; r *= 2)
        if (r == T) return;
    refuse(QX_ERR_INVALID_CALL, "the resolution " + std::to_string(T) + " is not a power of two from 16 to 2048");
}

void checkLayer(const TexGenLayer& l, size_t index)
{
    const std::string name = "layer " + std::to_string(index) + " (" + l.TextureFile + ")";
    // The half-band is later a divisor through LayerWeight's range, and integer halving makes it 0
    // for any difference from -1 to 1. For example, 10 to 11 is refused. The 64-bit difference
    // cannot overflow.
    if ((int64_t(l.AltitudeEnd) - l.AltitudeStart) / 2 == 0)
        refuse(QX_ERR_DIVISION_BY_ZERO, name + " has a band narrower than 2");
    if (l.BlendPower == 0) refuse(QX_ERR_DIVISION_BY_ZERO, name + " has a blend power of 0");
    // wrapped turns the scaled position into a size_t, so a negative product would not make a
    // valid index.
    if (l.TextureScaleX < 0 || l.TextureScaleY < 0) refuse(QX_ERR_SUBSCRIPT, name + " has a negative texture scale");
}

void loadLayer(TexGenLayer& l)
{
    const image::Image img = LandscapeImage::load(l.TextureFile, kGenerate, "the layer image");
    l.ImageWidth = img.width;
    l.ImageHeight = img.height;
    l.ImagePixels = LandscapeImage::bgrBytes(img);
}

// The texel index along one axis: the scaled position rounded (halves to even), wrapped into the image.
size_t wrapped(float scale, int32_t position, int32_t size)
{
    // For example, scale 1.5 at position 3 gives 4.5, which rounds to 4, and an image 4 wide wraps
    // that to 0.
    const double p = rt::roundHalfEven(double(scale) * position);
    return static_cast<size_t>(std::fmod(p, double(size)));
}

uint8_t clampByte(double c)
{
    return static_cast<uint8_t>(std::clamp(c, 0.0, 255.0));
}

std::vector<uint8_t> blend(const std::vector<TexGenLayer>& ls, const image::Image& map, int32_t T)
{
    std::vector<uint8_t> out(size_t(3) * size_t(T) * size_t(T) + 1, 0);
    std::vector<double> weight(ls.size());
    for (int32_t y = 0; y < T; ++y) {
        for (int32_t x = 0; x < T; ++x) {
            // Only the lowest 8 bits of the resampled pixel are the height, so heights run from 0
            // to 255.
            const int32_t h = int32_t(map.at(x, y) & 0xFFu);
            double sum = 0;
            for (size_t j = 0; j < ls.size(); ++j) {
                const TexGenLayer& l = ls[j];
                // One draw per layer per texel, so the output follows the random source's
                // sequence.
                const float r = rt::rnd();
                const int64_t half = (int64_t(l.AltitudeEnd) - l.AltitudeStart) / 2;
                const int64_t mid = (int64_t(l.AltitudeStart) + l.AltitudeEnd) / 2;
                // For example, a band from 0 to 100 with a blend power of 1 has mid 50 and range
                // 50. At h = 75 the weight is (50 - 25) / 50 = 0.5, before the noise is added.
                weight[j] = double(r) * l.Randomness + LayerWeight(mid, h, float(half) * l.BlendPower);
                sum += weight[j];
            }
            // When no layer reaches h and nothing is random, the sum is 0, the weights stay 0 and
            // the texel is black.
            if (sum != 0)
                for (double& w : weight) w /= sum;
            double c[3] = {0, 0, 0};
            for (size_t j = 0; j < ls.size(); ++j) {
                const TexGenLayer& l = ls[j];
                const size_t u = wrapped(l.TextureScaleX, x, l.ImageWidth), v = wrapped(l.TextureScaleY, y, l.ImageHeight);
                const size_t p = 3 * (v * size_t(l.ImageWidth) + u);
                // Rounding is applied after each layer's share, not once at the end.
                for (size_t k = 0; k < 3; ++k) c[k] = rt::roundHalfEven(l.ImagePixels[p + k] * weight[j] + c[k]);
            }
            // BMP rows run bottom to top, so image row y goes to file row T - 1 - y. With T at
            // least 16, 3T is a multiple of 4 and rows need no padding.
            const size_t o = 3 * (size_t(T) * size_t(T - 1 - y) + size_t(x));
            for (size_t k = 0; k < 3; ++k) out[o + k] = clampByte(c[k]);
        }
    }
    return out;
}

std::vector<uint8_t> bmpFile(const std::vector<uint8_t>& pixels, int32_t T)
{
    // The 54-byte offset is the 14-byte file header plus the 40-byte info header. 19778 is the
    // "BM" signature read little-endian.
    const uint32_t image = 3u * uint32_t(T) * uint32_t(T);
    rt::BinaryWriter w;
    w.writeU16(19778);
    w.writeU32(image + 54);
    w.writeU16(0);
    w.writeU16(0);
    w.writeU32(54);
    w.writeU32(40);
    w.writeI32(T);
    w.writeI32(T);
    w.writeU16(1);
    w.writeU16(24);
    w.writeU32(0);
    w.writeU32(image);
    w.writeI32(50);
    w.writeI32(50);
    w.writeU32(0);
    w.writeU32(0);
    w.writeBytes(pixels);
    return std::move(w.bytes());
}

} // namespace

std::vector<TexGenLayer>& layers()
{
    thread_local std::vector<TexGenLayer> table;
    return table;
}

int32_t AddLayer(const std::string& TextureFile, int32_t AltitudeStart, int32_t AltitudeEnd, float BlendPower,
                 float TextureScaleX, float TextureScaleY, float Randomness)
{
    QuillmarenGlobal::WriteLog("TEXGEN: Add Layer " + TextureFile);
    TexGenLayer l;
    l.TextureFile = TextureFile;
    l.AltitudeStart = AltitudeStart;
    l.AltitudeEnd = AltitudeEnd;
    l.BlendPower = BlendPower;
    l.TextureScaleX = TextureScaleX;
    l.TextureScaleY = TextureScaleY;
    l.Randomness = Randomness;
    layers().push_back(std::move(l));
    // The new layer's zero-based index in the table.
    return static_cast<int32_t>(layers().size()) - 1;
}

void ClearLayers()
{
    QuillmarenGlobal::WriteLog("TEXGEN: ClearLayer");
    layers().clear();
}

float LayerWeight(int64_t mid, int32_t h, float range)
{
    // The weight is 1 at mid and falls linearly to 0 at range away; beyond that it is clamped to
    // 0.
    return std::clamp((range - float(std::abs(mid - h))) / range, 0.0f, 1.0f);
}

void Generate(const std::string& heightmap, const std::string& CompileFile, int32_t TexRes)
{
    checkResolution(TexRes);
    std::vector<TexGenLayer>& ls = layers();
    for (size_t i = 0; i < ls.size(); ++i) checkLayer(ls[i], i);
    const image::Image map =
        image::resize(LandscapeImage::load(heightmap, kGenerate, "the height map"), TexRes, TexRes, true);
    // Images are reloaded on every Generate, replacing any pixels a layer already holds.
    for (TexGenLayer& l : ls) loadLayer(l);
    const std::vector<uint8_t> file = bmpFile(blend(ls, map, TexRes), TexRes);
    std::string why;
    if (!rt::writeFileAtomically(nameForWrite(CompileFile), file, &why))
        refuse(QX_ERR_PATH_ACCESS, "cannot write " + CompileFile + ": " + why);
}

} // namespace qx::TexGen
