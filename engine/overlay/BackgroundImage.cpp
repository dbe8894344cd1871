// The background image: an image file decoded and stretched to the back buffer's size and format.
#include "engine/overlay/BackgroundImage.h"

#include "engine/names/ClientFile.h"
#include "engine/platform/image/Image.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace qx::BackgroundImage {

namespace {

// Linear sample of channel ch at the centre mapping of destination (dx, dy).
std::vector<uint8_t> stretch(const uint8_t* src, int sw, int sh, int dw, int dh)
{
    // Output is dw x dh pixels of 4 bytes each, in the same channel order as src; sizes are
    // multiplied in size_t so the product is never formed in int.
    std::vector<uint8_t> out(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4);
    for (int y = 0; y < dh; ++y) {
        // Each destination pixel centre maps into source space at (y + 0.5) * sh / dh - 0.5 and is
        // clamped to the edge rows; e.g. sh 2, dh 4 gives -0.25 → 0, 0.25, 0.75 and 1.25 → 1 for y
        // = 0..3.
        const double fy = std::clamp((y + 0.5) * sh / dh - 0.5, 0.0, sh - 1.0);
        // fy is never negative, so truncation is its floor; y1 is capped so the last source row
        // pairs with itself.
        const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
        // ty is the weight of row y1; fy 0.25 gives y0 0, y1 1 and ty 0.25.
        const double ty = fy - y0;
        for (int x = 0; x < dw; ++x) {
            const double fx = std::clamp((x + 0.5) * sw / dw - 0.5, 0.0, sw - 1.0);
            const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
            const double tx = fx - x0;
            for (int ch = 0; ch < 4; ++ch) {
                // Reads channel ch of source pixel (px, py), with the index built in size_t.
                const auto at = [&](int px, int py) {
                    return static_cast<double>(src[(static_cast<size_t>(py) * static_cast<size_t>(sw) +
                                                    static_cast<size_t>(px)) * 4 + static_cast<size_t>(ch)]);
                };
                // Both rows are blended across x, then the two results are blended across y; a
                // weighted mean of 0..255 values stays within 0..255 before nearbyint rounds it.
                const double top = at(x0, y0) * (1 - tx) + at(x1, y0) * tx;
                const double bottom = at(x0, y1) * (1 - tx) + at(x1, y1) * tx;
                out[(static_cast<size_t>(y) * static_cast<size_t>(dw) + static_cast<size_t>(x)) * 4 +
                    static_cast<size_t>(ch)] = static_cast<uint8_t>(std::nearbyint(top * (1 - ty) + bottom * ty));
            }
        }
    }
    return out;
}

} // namespace

// Rows are packed with no padding, so pitch is width x bytes per pixel.
gfx::SurfaceData fromRgba(const uint8_t* rgba, int32_t width, int32_t height, int32_t format)
{
    gfx::SurfaceData s;
    s.width = width;
    s.height = height;
    s.format = format;
    // A format whose formatBytes is 0 is written as 4-byte X8R8G8B8 instead, and s.format says so.
    const int32_t bpp = gfx::formatBytes(format) == 0 ? 4 : gfx::formatBytes(format);
    if (gfx::formatBytes(format) == 0) s.format = gfx::FMT_X8R8G8B8;
    s.pitch = width * bpp;
    s.bytes.resize(static_cast<size_t>(s.pitch) * static_cast<size_t>(height));
    // rgba holds width x height pixels of 4 bytes in R, G, B, A order.
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
        const uint32_t r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2], a = rgba[i * 4 + 3];
        uint8_t* p = s.bytes.data() + i * static_cast<size_t>(bpp);
        uint32_t v = 0;
        switch (s.format) {
        // White (255, 255, 255) becomes 31 << 11 | 63 << 5 | 31 = 0xFFFF.
        case gfx::FMT_R5G6B5: v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); break;
        // The unused top bit is set to 1.
        case gfx::FMT_X1R5G5B5: v = 0x8000u | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
        // Only alpha's top bit survives: a of 128 or more is opaque, below 128 transparent.
        case gfx::FMT_A1R5G5B5: v = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
        case gfx::FMT_A4R4G4B4: v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4); break;
        case gfx::FMT_A8R8G8B8: v = (a << 24) | (r << 16) | (g << 8) | b; break;
        // Only the low 3 bytes are stored, since bpp is 3.
        case gfx::FMT_R8G8B8: v = (r << 16) | (g << 8) | b; break;
        // X8R8G8B8 and every other format without a case land here, with the top byte forced to
        // 0xFF.
        default: v = 0xFF000000u | (r << 16) | (g << 8) | b; break;
        }
        // Bytes go out low first on any host: A8R8G8B8 0x80112233 is stored as 33 22 11 80.
        for (int k = 0; k < bpp; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
    }
    return s;
}

std::optional<gfx::SurfaceData> load(const std::string& path, int32_t width, int32_t height, int32_t format)
{
    // Sizes are refused before anything is read; the 16384 cap holds the stretched buffer to at
    // most 16384 x 16384 x 4 bytes.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return std::nullopt;
    // Sized and sniffed before it is read whole; what is no regular file is not opened.
    std::string why;
    // An unreadable file, an empty one, or one larger than int's maximum gives nothing.
    const auto read = readClientImage(path, why);
    if (!read || read->bytes.empty() || read->bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    // The one decoder of the engine, with its size checks and memory cap.
    const auto img = image::decodeImage(read->bytes, nullptr, {}, boundIdentity(read->file));
    if (!img) return std::nullopt;
    const int w = img->width, h = img->height;
    // Each decoded pixel is packed A, R, G, B from the top byte down and is split into the R, G,
    // B, A byte order stretch and fromRgba take: 0x80FF4020 becomes FF 40 20 80.
    std::vector<uint8_t> pixels(img->argb.size() * 4);
    for (size_t i = 0; i < img->argb.size(); ++i) {
        const uint32_t v = img->argb[i];
        pixels[i * 4] = static_cast<uint8_t>(v >> 16);
        pixels[i * 4 + 1] = static_cast<uint8_t>(v >> 8);
        pixels[i * 4 + 2] = static_cast<uint8_t>(v);
        pixels[i * 4 + 3] = static_cast<uint8_t>(v >> 24);
    }
    // Equal sizes make fx = x and tx = 0, so pixels pass through unchanged.
    const auto stretched = stretch(pixels.data(), w, h, width, height);
    return fromRgba(stretched.data(), width, height, format);
}

} // namespace qx::BackgroundImage
