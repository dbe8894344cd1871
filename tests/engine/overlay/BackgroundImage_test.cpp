// The background image file: it grows the load that reads it once, a copy of it again.
#include "engine/overlay/BackgroundImage.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/PictureBytes.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/PictureLoad.h"

#include <gtest/gtest.h>

namespace {

using namespace qx;

TEST(BackgroundImage, AFileGrowsTheLoadsBoundOnceAndACopyGrowsItAgain)
{
    const coretest::WorkFolder work;
    const std::vector<uint8_t> png = qxtest::oneColourPng(22, 9, 0x3c);
    coretest::writeText(work.file("sky.png"), std::string(png.begin(), png.end()));
    coretest::writeText(work.file("copy.png"), std::string(png.begin(), png.end()));
    // The expected growth of one read is the decoded picture's byte count scaled by the image
    // bound's factor.
    const uint64_t growth = image::PictureBytes(png).bytes().size() * image::kImageBound.factor;
    const struct {
        const char* name;
        uint64_t grows;
    } rows[] = {{"sky.png", growth}, {"SKY.png", 0}, {"copy.png", growth}, {"./Copy.PNG", 0}};
    qxtest::PictureLoad load;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<gfx::SurfaceData> surface;
        EXPECT_EQ(load.growthOf([&] { surface = BackgroundImage::load(row.name, 32, 16, gfx::FMT_X8R8G8B8); }),
                  row.grows);
        ASSERT_TRUE(surface);
        // The surface takes the requested 32-pixel width at 4 bytes per X8R8G8B8 pixel, not the
        // picture's own 22 pixels.
        EXPECT_EQ(surface->pitch, 32 * 4);
    }
}

} // namespace
