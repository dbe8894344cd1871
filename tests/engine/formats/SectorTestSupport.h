// Helpers of the sector builder and VRML tests: a working folder as the current directory, the debug log,
// a recording device for textures, and a writer of sector data files built field by field.
#pragma once

#include "QxoTestSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "runtime/BinaryRecord.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sectortest {

using Bytes = qxotest::Bytes;

class FormatsTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        useRecordingDevice();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder());
        qx::engineState().core.DebugFileName = folder() + "/debug.txt";
    }

    void TearDown() override
    {
        qx::engineState().core.DebugFileName.clear();
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        SceneTest::TearDown();
    }

    std::string file(const std::string& name) const { return folder() + "/" + name; }

    static Bytes readBytes(const std::string& path) { return qxotest::fileBytes(path); }
    static void writeBytes(const std::string& path, const Bytes& bytes) { qxotest::writeFileBytes(path, bytes); }

    std::string log() const
    {
        std::ifstream in(folder() + "/debug.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // How many lines of the debug log end with the text.
    int logLinesEndingWith(const std::string& text) const
    {
        std::ifstream in(folder() + "/debug.txt", std::ios::binary);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) ++n;
        }
        return n;
    }

private:
    std::filesystem::path previous_;
};

// A sector data file written field by field, independent of the engine's writer.
struct FileBuilder {
    rt::BinaryWriter w;

    void list(int32_t count) { w.writeI16(1), w.writeI32(count), w.writeI32(0); }
    void unsized() { w.writeI16(0); }
    void floats(std::initializer_list<float> values)
    {
        for (float f : values) w.writeF32(f);
    }
    void face(int floatsBefore, const std::string& texture, int32_t sector, int texPairs, float base)
    {
        for (int i = 0; i < floatsBefore; ++i) w.writeF32(base + float(i));
        w.writeCountedString(texture);
        w.writeI32(sector);
        for (int i = 0; i < 2 * texPairs; ++i) w.writeF32(0.25f * float(i + 1));
    }
    void sector(float x, float y, float z, const std::string& texture, int16_t useSectorTexture, int16_t additive,
        int32_t number, float scaleX, float scaleY)
    {
        floats({x, y, z});
        for (uint8_t b : {0xDE, 0xAD, 0xBE, 0xEF}) w.writeU8(b);
        w.writeCountedString(texture);
        w.writeI16(useSectorTexture);
        w.writeI16(additive);
        w.writeI32(number);
        floats({scaleX, scaleY});
        w.writeU8(0x12);
        w.writeU8(0x34);
    }
    void i32(int32_t v) { w.writeI32(v); }
    const Bytes& bytes() const { return w.bytes(); }
};

// A level as a level tool writes it: every kind of face, two sectors with their settings, a spare sector,
// an environment-map list, a stale oblique beyond its count, and uninterpreted bytes.
inline Bytes levelFile(int32_t envMapCount = 0)
{
    FileBuilder f;
    f.list(1); // walls
    f.floats({0, 64, 32, 0, 48, 8, 0, 0, 2, 3, 7});
    f.w.writeCountedString("wall.bmp");
    f.i32(20);
    f.floats({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f});
    f.list(1); // floors
    f.floats({0, 0, 64, 32, 0, 1, 1, 0});
    f.w.writeCountedString("floor.bmp");
    f.i32(10);
    f.floats({0, 0, 0, 0, 0, 0, 0, 0});
    f.list(1); // ceilings
    f.floats({0, 0, 64, 64, 96, 1, 1, 0});
    f.w.writeCountedString("ceil.bmp");
    f.i32(20);
    f.floats({0, 0, 0, 0, 0, 0, 0, 0});
    f.list(1); // triangles
    f.floats({0, 10, 0, 0, 0, 10, 0, 0, 10, 1, 1, 0});
    f.w.writeCountedString("tri.bmp");
    f.i32(99);
    f.floats({0, 0, 0, 0, 0, 0});
    f.list(2); // obliques: the second entry is stale
    for (const char* texture : {"obl.bmp", "stale.bmp"}) {
        f.floats({0, 0, 16, 16, 0, 16, 0, 16, 0, 16, 0, 16, 1, 1, 0});
        f.w.writeCountedString(texture);
        f.i32(20);
        f.floats({0, 0, 0, 0, 0, 0, 0, 0});
    }
    for (int32_t count : {1, 1, 1, 1, 1}) f.i32(count);
    f.list(3);
    f.sector(0, 0, 0, "", 0, 0, 0, 0, 0);
    f.sector(5, 6, 7, "sec.bmp", -1, -1, 10, 64, 64);
    f.sector(0, 0, 0, "", 0, 0, 20, 1, 1);
    f.i32(2);
    f.list(1);
    f.sector(1, 2, 3, "spare", 5, 6, 7, 8, 9);
    f.i32(1);
    f.i32(envMapCount);
    f.list(2);
    f.i32(0);
    f.i32(1);
    return f.bytes();
}

} // namespace sectortest
