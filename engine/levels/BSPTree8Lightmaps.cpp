// BSPTree8 Half-Life lightmaps: face extents, one small texture per lit face, second coordinate pairs.
#include "engine/levels/BSPTree8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/levels/HalfLifeCharge.h"
#include "engine/levels/LoadingPanel.h"
#include "engine/platform/image/Image.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qx {

using QuillmarenGlobal::WriteLog;

namespace {

using levels::textureS;
using levels::textureT;

std::string trimmedUpper(const std::string& s)
{
    const std::string t = rt::upperCase(s);
    const size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
    // Used to compare texture names ignoring case and surrounding spaces, so a name like " sky "
    // counts as SKY.
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}

// Rounded (halves to even), then divided by 16 with the quotient truncated toward zero. A coordinate that is
// no number or passes 64 bits overflows, as the conversion does.
float luxelStep(float x)
{
    const double rounded = std::nearbyint(double(x));
    if (!(rounded > -0x1p63 && rounded < 0x1p63))
        throw Error(QX_ERR_OVERFLOW, "BSPTree8.LoadHalfLifeLightmaps", "lightmap coordinate out of range");
    // For example, 37.5 rounds to 38 and gives 2. -40 gives -2 because -2.5 truncates toward zero.
    return float(int64_t(rounded) / 16);
}

uint8_t brighten(uint8_t b)
{
    // Adds 32 to each byte and caps the result at 255. For example 200 becomes 232, and 230
    // becomes 255.
    return b > 222 ? 255 : uint8_t(b + 32);
}

} // namespace

gfx::TexturePtr BSPTree8::CreateTextureFromBytes(int32_t FaceIndex, int32_t Offset)
{
    int32_t w = 128, h = 128;
    // FaceIndex -3 skips the face lookup and reads a 128 x 128 block.
    if (FaceIndex != -3) {
        const LevelFace& face = RenderFaces.at(size_t(FaceIndex));
        w = int32_t(std::nearbyint(face.LightmapWidth));
        h = int32_t(std::nearbyint(face.LightmapHeight));
    }
    // Three bytes per luxel, computed in 64 bits so that a large face cannot wrap the bounds
    // check.
    const int64_t need = int64_t(w) * int64_t(h) * 3;
    if (w <= 0 || h <= 0 || Offset < 0 || int64_t(Offset) + need > int64_t(Level.Lighting.size()))
        throw Error(QX_ERR_SUBSCRIPT, "BSPTree8.CreateTextureFromBytes",
                    "lightmap of " + std::to_string(w) + " x " + std::to_string(h) + " at " +
                        std::to_string(Offset) + " lies outside the " + std::to_string(Level.Lighting.size()) +
                        " lighting bytes");
    image::Image img;
    img.width = w;
    img.height = h;
    img.argb.resize(size_t(w) * size_t(h));
    for (size_t k = 0; k < img.argb.size(); ++k) {
        // The brightened bytes are written back into Level.Lighting, so reading the same offset a
        // second time brightens it again.
        uint8_t* luxel = Level.Lighting.data() + size_t(Offset) + 3 * k;
        for (int c = 0; c < 3; ++c)
            luxel[c] = brighten(luxel[c]);
        // The R5G6B5 value of the brightened luxel, widened again for the texture writer.
        const uint32_t r = luxel[0] >> 3, g = luxel[1] >> 2, b = luxel[2] >> 3;
        // A channel byte of 200 gives r = 25, which widens back to 200 | 6 = 206. That is the
        // 5-bit value with its top bits repeated in the low bits.
        img.argb[k] = 0xff000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
    // The texture is made at least 8 texels on a side, while the image keeps the face's own size.
    return createImageTexture(img, std::max(w, 8), std::max(h, 8), gfx::FMT_R5G6B5, 1);
}

void BSPTree8::faceLightmap(size_t f)
{
    LevelFace& face = RenderFaces[f];
    // Set first so that any return or throw below leaves the face without a page.
    face.LightmapPage = -1;
    const HlFace& hf = Level.Faces[f];
    const HlTexInfo& T = Level.TexInfo[size_t(hf.TexInfo)];
    const bool sky = T.MipTex >= 0 && size_t(T.MipTex) < Level.MipTex.size() &&
                     trimmedUpper(Level.MipTex[size_t(T.MipTex)].Name) == "SKY";
    // A face gets no lightmap when it has no lighting offset, when its texture is SKY, or when it
    // has fewer than three points.
    if (hf.LightOffset < 0 || sky || face.PointCount < 3) return;
    levels::LuxelBox box;
    for (const QX_VECTOR3& P : face.Points)
        box.add(P, T);
    const levels::LuxelExtent x = box.extent();
    const float cS = x.CentreS, cT = x.CentreT, W = x.Width, H = x.Height;
    if (!x.usable())
        throw Error(QX_ERR_OVERFLOW, "BSPTree8.LoadHalfLifeLightmaps", "face " + std::to_string(f) +
                                                                          " has no usable lightmap extent");
    // The coordinates first: a corner whose coordinate overflows leaves the face without a page.
    std::vector<std::array<float, 2>> coordinates;
    for (int32_t e = 0; e < face.PointCount; ++e) {
        const QX_VECTOR3& P = face.Points.at(size_t(e));
        // For instance, a step of 2 on a width of 4 maps to (2 + 2) / 4 + 0.05 = 1.05.
        coordinates.push_back({(luxelStep(textureS(P, T) - cS) + W / 2) / W + 0.05f,
                               (luxelStep(textureT(P, T) - cT) + H / 2) / H + 0.05f});
    }
    // CreateTextureFromBytes reads these sizes, so they must be stored before the call.
    face.LightmapWidth = W;
    face.LightmapHeight = H;
    gfx::TexturePtr page = CreateTextureFromBytes(int32_t(f), hf.LightOffset);
    // The new page goes at index LightmapPageCount. When CreateTextureFromBytes throws, the page
    // list and the count stay as they were.
    LightmapPages.resize(size_t(LightmapPageCount) + 1);
    LightmapPages[size_t(LightmapPageCount)] = std::move(page);
    for (int32_t e = 0; e < face.PointCount; ++e) {
        gfx::NormalVertex& v = LevelVertices.at(size_t(face.FirstVertex + e));
        v.tu2 = coordinates[size_t(e)][0];
        v.tv2 = coordinates[size_t(e)][1];
    }
    face.LightmapPage = LightmapPageCount;
    ++LightmapPageCount;
}

namespace {

void logLightmapError(const std::exception& e)
{
    // For Error it logs the description and the code; for other exceptions it logs what() and code
    // 0.
    const auto* qe = dynamic_cast<const Error*>(&e);
    WriteLog(std::string("Error in BSP Loading ") + (qe ? qe->description() : e.what()) + " " +
             std::to_string(qe ? qe->code() : 0));
}

} // namespace

void BSPTree8::LoadHalfLifeLightmaps()
{
    // Each step has its own try, so a panel drawing failure or one bad face only logs a line and
    // the remaining faces still load.
    try {
        LoadingPanel::drawLightmapFrame();
    } catch (const std::exception& e) {
        logLightmapError(e);
    }
    // Walks only the faces present in both the file's face list and the render faces.
    const int32_t count = int32_t(std::min(Level.Faces.size(), RenderFaces.size()));
    for (int32_t f = 0; f < count; ++f) {
        try {
            LoadingPanel::drawLightmapBar(f, count);
        } catch (const std::exception& e) {
            logLightmapError(e);
        }
        try {
            faceLightmap(size_t(f));
        } catch (const std::exception& e) {
            logLightmapError(e);
        }
    }
    // Written once every face's second coordinates are set. The raw lumps are cleared after it, so
    // faceLightmap cannot run again on this level.
    writeVertexBuffer();
    Level.Lighting.clear();
    Level.TexInfo.clear();
    Level.Vertexes.clear();
    Level.Edges.clear();
    Level.Faces.clear();
}

} // namespace qx

