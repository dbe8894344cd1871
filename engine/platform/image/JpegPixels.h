// JpegPixels: a JPEG file's pixels decoded through libjpeg-turbo straight into packed ARGB words.
#pragma once

#include "engine/platform/image/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace qx::image {

// Whether the bytes start as a JPEG file does (start of image, then a marker).
bool isJpeg(std::span<const uint8_t> bytes);

// One JPEG decode: the header read by libjpeg when made (its frame and tables up to the first scan), the
// pixels by pixels(). Grey, YCbCr and RGB pictures come out as opaque BGRA rows written by libjpeg into the
// picture's words (the slow integer IDCT, fancy upsampling); CMYK and YCCK ones (Adobe's inverted inks) are
// multiplied out by their black. A damaged file is refused, never decoded from what memory held: an error
// of the library ends the decode through its error manager; a scan whose data stops early is finished with
// zero bits as libjpeg does (the picture's bytes were bounded before, JpegScans.h).
class JpegPixels {
public:
    explicit JpegPixels(std::span<const uint8_t> bytes);
    ~JpegPixels();
    JpegPixels(const JpegPixels&) = delete;
    JpegPixels& operator=(const JpegPixels&) = delete;

    // Whether libjpeg took the header; the picture's size from it.
    bool headerRead() const { return headerRead_; }
    int32_t width() const;
    int32_t height() const;

    // The pixels, decoding at most `scansMost` scans and holding at most `memoryMost` bytes beside the
    // picture (a progressive file's coefficients above all); nothing when the file is broken or asks more.
    std::optional<Image> pixels(uint32_t scansMost, uint64_t memoryMost);

    // libjpeg's structures and the decode's limits, for the library's callbacks.
    struct State;

private:
    std::unique_ptr<State> state_;
    bool headerRead_ = false;
};

} // namespace qx::image
