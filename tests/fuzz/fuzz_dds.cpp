// Fuzzes the DDS reader and the image decoders (BMP, GIF, JPEG, PNG, TGA) with arbitrary file bytes of any
// length a run takes, and the walk that reads an open image file only as far as its picture.
#include "engine/platform/image/DdsFile.h"
#include "engine/platform/image/Image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    if (auto dds = qx::image::readDds(bytes)) {
        for (const auto& face : dds->faces)
            if (face.argb.size() != static_cast<size_t>(face.width) * static_cast<size_t>(face.height))
                __builtin_trap();
    }
    if (const auto img = qx::image::decodeImage(bytes))
        if (img->argb.size() != static_cast<size_t>(img->width) * static_cast<size_t>(img->height)) __builtin_trap();
    const int fd = ::memfd_create("image", MFD_CLOEXEC);
    if (fd >= 0) {
        // The walk's bytes are decoded only where they differ from the file's: a large picture decoded
        // twice would pass the run's time limit for each input.
        if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
            const auto walked = qx::image::readImageFile(fd);
            if (walked && !std::equal(walked->begin(), walked->end(), bytes.begin(), bytes.end()))
                (void)qx::image::decodeImage(*walked);
        }
        ::close(fd);
    }
    return 0;
}
