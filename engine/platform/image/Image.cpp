// Image: decoding of image files through stb_image, libpng and our DDS reader, scaling and mip halving.
#include "engine/platform/image/Image.h"

#include "engine/core/LargeBlocks.h"
#include "engine/platform/image/DdsFile.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/GifCodes.h"
#include "engine/platform/image/JpegMarkers.h"
#include "engine/platform/image/JpegScans.h"
#include "engine/platform/image/OwnPictures.h"
#include "engine/platform/image/PictureBytes.h"
#include "engine/platform/image/PictureRead.h"
#include "engine/platform/image/PngPixels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wduplicated-branches"
#endif
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
// Every allocation of the decoder counts against the running decode's budget.
#define STBI_MALLOC(size) qx::image::budgetMalloc(size)
#define STBI_REALLOC(block, size) qx::image::budgetRealloc(block, size)
#define STBI_FREE(block) qx::image::budgetFree(block)
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace qx::image {

namespace {

// Larger image files are not read.
constexpr uint64_t kMaxImageFileBytes = uint64_t(1) << 30;

std::optional<Image> refuse(std::string* error, const char* why)
{
    if (error != nullptr) *error = why;
    return std::nullopt;
}

// stb_image's RGBA bytes, copied into packed ARGB words.
std::optional<Image> decodeWithStb(std::span<const uint8_t> bytes)
{
    int w = 0, h = 0, comp = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp, 4);
    if (pixels == nullptr) return std::nullopt;
    const size_t count = size_t(w) * size_t(h);
    Image img{w, h, {}};
    reserveLarge(img.argb, count);
    for (size_t i = 0; i < count; ++i) {
        const stbi_uc* p = pixels + i * 4;
        img.argb.push_back((uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]));
    }
    stbi_image_free(pixels);
    return img;
}

} // namespace

std::optional<Image> decodeImage(std::span<const uint8_t> bytes, std::string* error, const BeforeDecode& beforeDecode)
{
    constexpr const char* kBroken = "unrecognised or broken image";
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return refuse(error, kBroken);
    if (!isImageHeader(bytes)) return refuse(error, kNotAnImage);
    const auto* data = bytes.data();
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, comp = 0;
    // The header read below already builds the tables that come before the frame.
    if (!jpegHuffmanTablesSafe(bytes)) return refuse(error, kBroken);
    const auto own = ownPictureSize(bytes);
    if (isOwnPicture(bytes)) {
        if (!own) return refuse(error, kBroken);
        w = own->width, h = own->height;
    } else if (!stbi_info_from_memory(data, length, &w, &h, &comp)) {
        return refuse(error, kBroken);
    }
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return refuse(error, "image too large");
    if (!declaredSizeFits(bytes)) return refuse(error, "file too short for its declared image size");
    if (!jpegWorkFits(bytes)) return refuse(error, "too many scans for its picture");
    if (!gifWorkFits(bytes)) return refuse(error, "too many codes for its picture");
    if (own && !own->fillable()) return refuse(error, kTooLargeForItsFile);
    // The decode (its pixels handed back and what the decoder holds beside them) and whatever the caller
    // makes of the picture are charged before decoding, against the bound of the bytes that carry it.
    std::optional<rt::LoadBudget> load;
    {
        const PictureBytes picture(bytes);
        load.emplace("image", picture.bytes(), kImageBound);
    }
    const uint64_t decode = uint64_t(w) * uint64_t(h) * (4 + kDecoderBytesPerPixel);
    try {
        load->charge(decode, 1);
    } catch (const std::exception&) {
        return refuse(error, kTooLargeForItsFile);
    }
    if (beforeDecode) beforeDecode(w, h);
    std::optional<Image> img;
    {
        const DecodeBudget budget(*load, decode);
        img = isPng(bytes) ? decodePng(bytes) : own ? decodeOwnPicture(bytes) : decodeWithStb(bytes);
    }
    if (!img) return refuse(error, kBroken);
    return img;
}

namespace {

std::optional<std::vector<uint8_t>> refuseFile(std::string* error, const char* why)
{
    if (error != nullptr) *error = why;
    return std::nullopt;
}

// The descriptor of a file opened for one read, closed with it.
class OpenFile {
public:
    explicit OpenFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
    {
    }
    ~OpenFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

constexpr const char* kFileNotFound = "file not found";

} // namespace

std::optional<std::vector<uint8_t>> readImageFile(int fd, std::string* error)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) return refuseFile(error, kFileNotFound);
    if (!S_ISREG(st.st_mode)) return refuseFile(error, "not a regular file");
    const auto size = static_cast<uint64_t>(st.st_size);
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kImageHeaderBytes)));
    if (!readFileBytes(fd, 0, head)) return refuseFile(error, kFileNotFound);
    if (!isImageHeader(head)) return refuseFile(error, kNotAnImage);
    if (size > kMaxImageFileBytes) return refuseFile(error, "file too large");
    if (auto bytes = readPicture(fd, size)) return bytes;
    return refuseFile(error, kFileNotFound);
}

std::optional<std::vector<uint8_t>> readImageFile(const std::string& path, std::string* error)
{
    const OpenFile file(path);
    return readImageFile(file.fd(), error);
}

std::optional<Image> loadImageFile(int fd, std::string* error, const BeforeDecode& beforeDecode)
{
    const auto bytes = readImageFile(fd, error);
    if (!bytes) return std::nullopt;
    if (isDds(*bytes)) {
        auto dds = readDds(*bytes, error, beforeDecode);
        if (!dds) return std::nullopt;
        return std::move(dds->faces.front());
    }
    return decodeImage(*bytes, error, beforeDecode);
}

std::optional<Image> loadImageFile(const std::string& path, std::string* error, const BeforeDecode& beforeDecode)
{
    const OpenFile file(path);
    return loadImageFile(file.fd(), error, beforeDecode);
}

namespace {

uint32_t lerpArgb(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const float va = float((a >> s) & 255), vb = float((b >> s) & 255);
        const auto v = static_cast<uint32_t>(std::clamp(va + (vb - va) * t + 0.5f, 0.0f, 255.0f));
        out |= v << s;
    }
    return out;
}

} // namespace

Image resize(Image&& source, int32_t width, int32_t height, bool linear)
{
    if (source.width == width && source.height == height) return std::move(source);
    return resize(static_cast<const Image&>(source), width, height, linear);
}

Image resize(const Image& source, int32_t width, int32_t height, bool linear)
{
    if (source.width == width && source.height == height) return source;
    Image out{width, height, {}};
    reserveLarge(out.argb, size_t(width) * size_t(height));
    out.argb.resize(size_t(width) * size_t(height));
    const float sx = float(source.width) / float(width), sy = float(source.height) / float(height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t v = 0;
            if (!linear) {
                const int32_t px = std::min(source.width - 1, int32_t(float(x) * sx));
                const int32_t py = std::min(source.height - 1, int32_t(float(y) * sy));
                v = source.at(px, py);
            } else {
                const float fx = std::max(0.0f, (float(x) + 0.5f) * sx - 0.5f);
                const float fy = std::max(0.0f, (float(y) + 0.5f) * sy - 0.5f);
                const int32_t x0 = std::min(source.width - 1, int32_t(fx)),
                              y0 = std::min(source.height - 1, int32_t(fy));
                const int32_t x1 = std::min(source.width - 1, x0 + 1), y1 = std::min(source.height - 1, y0 + 1);
                const float tx = fx - float(x0), ty = fy - float(y0);
                v = lerpArgb(lerpArgb(source.at(x0, y0), source.at(x1, y0), tx),
                             lerpArgb(source.at(x0, y1), source.at(x1, y1), tx), ty);
            }
            out.argb[size_t(y) * size_t(width) + size_t(x)] = v;
        }
    }
    return out;
}

Image halve(const Image& source)
{
    const int32_t w = std::max(1, source.width / 2), h = std::max(1, source.height / 2);
    Image out{w, h, {}};
    reserveLarge(out.argb, size_t(w) * size_t(h));
    out.argb.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t x0 = std::min(source.width - 1, x * 2), x1 = std::min(source.width - 1, x * 2 + 1);
            const int32_t y0 = std::min(source.height - 1, y * 2), y1 = std::min(source.height - 1, y * 2 + 1);
            const uint32_t p[4] = {source.at(x0, y0), source.at(x1, y0), source.at(x0, y1), source.at(x1, y1)};
            uint32_t v = 0;
            for (int s = 0; s < 32; s += 8) {
                uint32_t sum = 0;
                for (uint32_t q : p)
                    sum += (q >> s) & 255;
                v |= ((sum + 2) / 4) << s;
            }
            out.argb[size_t(y) * size_t(w) + size_t(x)] = v;
        }
    }
    return out;
}

} // namespace qx::image
