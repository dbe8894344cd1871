// Helpers of the object container tests: a private working folder, the debug log, bytes of files.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/mesh/MeshTable.h"
#include "engine/mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace qxotest {

using Bytes = std::vector<uint8_t>;

inline Bytes fileBytes(const std::string& path)
{
    // A file that cannot be opened gives empty Bytes, because the iterator starts at its end.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFileBytes(const std::string& path, const Bytes& bytes)
{
    // trunc drops earlier contents, so a shorter rewrite of bad.qxo keeps no old tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh folder that is the current directory during the test, an empty mesh table and a debug log.
class QxoTest : public qxtest::MeshTest {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        folder_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qxqxo-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why folder_'s own buffer is passed.
        // FAIL() returns from SetUp, and the test body is then skipped.
        if (::mkdtemp(folder_.data()) == nullptr) FAIL() << "no temporary folder";
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        // The debug log is written inside the working folder, where lastLog reads it.
        qx::engineState().core.DebugFileName = folder_ + "/debug.txt";
        MeshTest::SetUp();
    }

    void TearDown() override
    {
        MeshTest::TearDown();
        auto& es = qx::engineState();
        es.core.DebugFileName.clear();
        es.device.Device3D.reset();
        std::error_code ec;
        // error_code overloads, so a failing restore or removal during TearDown does not throw.
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(folder_, ec);
    }

    std::string file(const std::string& name) const { return folder_ + "/" + name; }

    static Bytes readBytes(const std::string& path) { return fileBytes(path); }
    static void writeBytes(const std::string& path, const Bytes& bytes) { writeFileBytes(path, bytes); }

    // The debug log's last line, without its time stamp.
    std::string lastLog() const
    {
        std::ifstream in(folder_ + "/debug.txt", std::ios::binary);
        std::string line, last;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) last = line;
        }
        const size_t bar = last.find(" | ");
        return bar == std::string::npos ? last : last.substr(bar + 3);
    }

    std::string folder_;
    std::filesystem::path previous_;
};

// Little-endian read; at() throws instead of reading past the end. For example, bytes 0xFE 0xFF
// give -2.
inline int16_t i16At(const Bytes& b, size_t at) { return int16_t(uint16_t(b.at(at) | (b.at(at + 1) << 8))); }

inline int32_t i32At(const Bytes& b, size_t at)
{
    return int32_t(uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
        uint32_t(b.at(at + 3)) << 24);
}

inline void putI32(Bytes& b, size_t at, int32_t value)
{
    // Writes the low byte first; at() throws rather than growing the buffer.
    for (size_t i = 0; i < 4; ++i) b.at(at + i) = uint8_t(uint32_t(value) >> (8 * i));
}

inline void putI16(Bytes& b, size_t at, int16_t value)
{
    b.at(at) = uint8_t(uint16_t(value));
    b.at(at + 1) = uint8_t(uint16_t(value) >> 8);
}

} // namespace qxotest
