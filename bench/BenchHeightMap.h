// The landscape benches' height map: one 257 x 257 grey 24-bit BMP of rolling hills, written once per process.
// Plain C++ with no engine header, so the Irrlicht program reads the very same file.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qxbench {

inline void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

inline const std::string& heightMapFile()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/qxbench-heightmap-" + std::to_string(getpid()) + ".bmp";
        const int side = 257, row = (side * 3 + 3) / 4 * 4;
        std::vector<uint8_t> bmp;
        bmp.push_back('B');
        bmp.push_back('M');
        putLE(bmp, uint32_t(54 + row * side), 4);
        putLE(bmp, 0, 4);
        putLE(bmp, 54, 4);
        putLE(bmp, 40, 4);
        putLE(bmp, side, 4);
        putLE(bmp, side, 4);
        putLE(bmp, 1, 2);
        putLE(bmp, 24, 2);
        putLE(bmp, 0, 4);
        putLE(bmp, uint32_t(row * side), 4);
        putLE(bmp, 2835, 4);
        putLE(bmp, 2835, 4);
        putLE(bmp, 0, 4);
        putLE(bmp, 0, 4);
        for (int y = side - 1; y >= 0; --y) { // bottom row first
            for (int x = 0; x < side; ++x) {
                const auto v = uint8_t(120 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07) + 40 * std::sin((x + y) * 0.013));
                bmp.insert(bmp.end(), {v, v, v});
            }
            bmp.resize(bmp.size() + size_t(row - side * 3), 0);
        }
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
        std::atexit([] { unlink(heightMapFile().c_str()); });
        return p;
    }();
    return path;
}

} // namespace qxbench
