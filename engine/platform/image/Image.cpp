// Image: decoding of image files through libjpeg-turbo, libpng, giflib, our BMP, TGA and DDS readers,
// scaling and mip halving.
#include "engine/platform/image/Image.h"

#include "engine/core/LargeBlocks.h"
#include "engine/platform/image/DdsFile.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/GifCodes.h"
#include "engine/platform/image/JpegMarkers.h"
#include "engine/platform/image/JpegPixels.h"
#include "engine/platform/image/JpegScans.h"
#include "engine/platform/image/OwnPictures.h"
#include "engine/platform/image/PictureBytes.h"
#include "engine/platform/image/PictureRead.h"
#include "engine/platform/image/PngData.h"
#include "engine/platform/image/PngPixels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace qx::image {

namespace {

constexpr const char* kBroken = "unrecognised or broken image";
constexpr const char* kTooLarge = "image too large";
constexpr const char* kTooShort = "file too short for its declared image size";
constexpr const char* kTooManyScans = "too many scans for its picture";

bool sideFits(int32_t side)
{
    return side > 0 && side <= kMaxImageSide;
}

uint64_t decodeBytes(int32_t w, int32_t h)
{
    return uint64_t(w) * uint64_t(h) * (4 + kDecoderBytesPerPixel);
}

// The decode (its pixels handed back and what the decoder holds beside them) and whatever the caller
// makes of the picture are charged before decoding, against the bound of the bytes that carry it (grown once
// per file, or once per content for bytes of no file). The decode's charge goes back to the load when the
// caller's is refused.
bool chargeDecode(std::span<const uint8_t> bytes, int32_t w, int32_t h, std::optional<rt::LoadBudget>& load,
                  std::string* error, const BeforeDecode& beforeDecode, const PictureFile& file)
{
    {
        const PictureBytes picture(bytes);
        load.emplace("image", picture.bytes(), file, kImageBound);
    }
    try {
        load->charge(decodeBytes(w, h), 1);
    } catch (const std::exception&) {
        refuse(error, kTooLargeForItsFile);
        return false;
    }
    try {
        if (beforeDecode) beforeDecode(w, h);
    } catch (...) {
        load->giveBack(decodeBytes(w, h));
        throw;
    }
    return true;
}

// A picture refused by its decoder after its decode was charged: nothing of it is built, so the charge goes
// back to the load, whose later pictures are weighed against what it really holds.
std::nullopt_t refuseDecoded(rt::LoadBudget& load, int32_t w, int32_t h, std::string* error, const char* why)
{
    load.giveBack(decodeBytes(w, h));
    return refuse(error, why);
}

// A JPEG is refused unless its bytes can make the picture its frame declares, with the tables it codes
// with, in the work its scans are allowed, before its picture is allocated.
std::optional<Image> decodeJpegFile(std::span<const uint8_t> bytes, std::string* error, const BeforeDecode& beforeDecode,
                                    const PictureFile& file)
{
    if (!jpegTablesDefined(bytes)) return refuse(error, kBroken);
    // libjpeg reads the markers up to the first scan: a file with none is refused here.
    JpegPixels jpeg(bytes);
    if (!jpeg.headerRead()) return refuse(error, kBroken);
    const int32_t w = jpeg.width(), h = jpeg.height();
    if (!sideFits(w) || !sideFits(h)) return refuse(error, kTooLarge);
    const JpegWork work = jpegWork(bytes);
    if (!jpegBytesFillPicture(work)) return refuse(error, kTooShort);
    if (!jpegWorkFits(work)) return refuse(error, kTooManyScans);
    std::optional<rt::LoadBudget> load;
    if (!chargeDecode(bytes, w, h, load, error, beforeDecode, file)) return std::nullopt;
    std::optional<Image> img;
    {
        const DecodeBudget budget(*load, decodeBytes(w, h));
        // What libjpeg may hold: what the decode may, less the picture it writes into.
        const uint64_t picture = uint64_t(w) * uint64_t(h) * 4, left = decodeBytesLeft();
        img = jpeg.pixels(work.scans, left > picture ? left - picture : 0);
    }
    if (!img) return refuseDecoded(*load, w, h, error, kBroken);
    return img;
}

} // namespace

std::optional<Image> decodeImage(std::span<const uint8_t> bytes, std::string* error, const BeforeDecode& beforeDecode,
                                 const PictureFile& file)
{
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return refuse(error, kBroken);
    if (!isImageHeader(bytes)) return refuse(error, kNotAnImage);
    if (isJpeg(bytes)) return decodeJpegFile(bytes, error, beforeDecode, file);
    int32_t w = 0, h = 0;
    std::optional<PictureSize> own;
    if (isPng(bytes)) {
        if (!pngSize(bytes, w, h)) return refuse(error, kBroken);
    } else {
        own = ownPictureSize(bytes);
        if (!own) return refuse(error, kBroken);
        w = own->width, h = own->height;
    }
    if (!sideFits(w) || !sideFits(h)) return refuse(error, kTooLarge);
    if (!declaredSizeFits(bytes)) return refuse(error, kTooShort);
    if (!gifWorkFits(bytes)) return refuse(error, "too many codes for its picture");
    // Bytes that cannot make the declared picture are refused before it is allocated.
    if (own ? !own->fillable() : !pngDataFits(bytes)) return refuse(error, kTooLargeForItsFile);
    std::optional<rt::LoadBudget> load;
    if (!chargeDecode(bytes, w, h, load, error, beforeDecode, file)) return std::nullopt;
    std::optional<Image> img;
    {
        const DecodeBudget budget(*load, decodeBytes(w, h));
        img = own ? decodeOwnPicture(bytes) : decodePng(bytes);
    }
    if (!img) return refuseDecoded(*load, w, h, error, kBroken);
    return img;
}

namespace {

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

} // namespace

std::optional<std::vector<uint8_t>> readImageFile(int fd, std::string* error)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) return refuse(error, kFileNotFound);
    if (!S_ISREG(st.st_mode)) return refuse(error, "not a regular file");
    return readImageRange({fd, 0, static_cast<uint64_t>(st.st_size)}, error);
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

namespace {

// The mean of four packed ARGB words per channel, rounded to the nearest (halves up): the even and the odd
// bytes are summed in 16-bit lanes, where no sum reaches the next lane.
inline uint32_t meanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    constexpr uint32_t kLanes = 0x00FF00FFu, kHalf = 0x00020002u;
    const uint32_t even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + kHalf;
    const uint32_t odd = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes) + kHalf;
    return ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
}

// Rows of the next mip level from a picture of w x h words into `out`, which may be the picture's own words:
// each output word is written after every word it replaces was read (row y from rows 2y and 2y + 1). Each
// texel is the mean of its 2 x 2 block; a side of 1 takes its one row or column twice, an odd side leaves its
// last out.
void halveRows(const uint32_t* picture, int32_t w, int32_t h, uint32_t* out)
{
    const int32_t ow = std::max(1, w / 2), oh = std::max(1, h / 2);
    const size_t below = h > 1 ? size_t(w) : 0, right = w > 1 ? 1 : 0;
    for (int32_t y = 0; y < oh; ++y) {
        const uint32_t* top = picture + size_t(2 * y) * size_t(w);
        const uint32_t* bottom = top + below;
        uint32_t* row = out + size_t(y) * size_t(ow);
        for (size_t x = 0; x < size_t(ow); ++x)
            row[x] = meanOfFour(top[2 * x], top[2 * x + right], bottom[2 * x], bottom[2 * x + right]);
    }
}

} // namespace

Image halve(const Image& source)
{
    const int32_t w = std::max(1, source.width / 2), h = std::max(1, source.height / 2);
    Image out{w, h, {}};
    reserveLarge(out.argb, size_t(w) * size_t(h));
    out.argb.resize(size_t(w) * size_t(h));
    halveRows(source.argb.data(), source.width, source.height, out.argb.data());
    return out;
}

void halveInPlace(Image& picture)
{
    halveRows(picture.argb.data(), picture.width, picture.height, picture.argb.data());
    picture.width = std::max(1, picture.width / 2);
    picture.height = std::max(1, picture.height / 2);
    picture.argb.resize(size_t(picture.width) * size_t(picture.height));
}

} // namespace qx::image
