// Which GL renderers have their window frames shown through shared memory: software rasterisers only.
#include "engine/platform/gfx/ShmWindowPresenter.h"

#include <gtest/gtest.h>

namespace {

TEST(ShmWindowPresenter, SuitsSoftwareRasterisersAndNoGraphicsCard)
{
    const struct {
        const char* renderer;
        bool suits;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"swrast", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        // A card whose driver compiles shaders with LLVM names it too.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (NVIDIA GeForce RTX 3070)", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qx::gfx::ShmWindowPresenter::suitsRenderer(c.renderer), c.suits)
            << (c.renderer != nullptr ? c.renderer : "(none)");
}

} // namespace
