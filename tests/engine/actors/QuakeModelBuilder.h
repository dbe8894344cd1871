// Small MD2 and MD3 files written for the actor tests, with every header field open to damage.
#pragma once

#include "runtime/BinaryRecord.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace actortest {

// One triangle (vertices 0, 1, 2), three texture coordinates and one frame per name; vertex v of frame f
// lies at (v + f, v, 0).
inline std::vector<uint8_t> buildMd2(const std::vector<std::string>& frameNames)
{
    constexpr int32_t vertices = 3, frameSize = 40 + 4 * vertices;
    const int32_t frames = int32_t(frameNames.size());
    const int32_t texOffset = 68, triOffset = texOffset + 3 * 4, frameOffset = triOffset + 12;
    const int32_t end = frameOffset + frames * frameSize;
    rt::BinaryWriter out;
    out.writeFixedString("IDP2", 4);
    for (int32_t v : {8, 64, 64, frameSize, 0, vertices, 3, 1, 0, frames, 68, texOffset, triOffset, frameOffset,
                      end, end})
        out.writeI32(v);
    for (int16_t st : {0, 0, 64, 0, 0, 64}) out.writeI16(st);
    for (int16_t i : {0, 1, 2, 0, 1, 2}) out.writeI16(i);
    for (int32_t f = 0; f < frames; ++f) {
        for (float s : {1.0f, 1.0f, 1.0f, float(f), 0.0f, 0.0f}) out.writeF32(s);
        out.writeFixedString(frameNames[size_t(f)], 16, '\0');
        for (uint8_t v = 0; v < vertices; ++v) {
            for (uint8_t b : {v, v, uint8_t(0), uint8_t(0)}) out.writeU8(b);
        }
    }
    return out.bytes();
}

// One surface of `frames` frames over one triangle, `tags` tags; frame f puts vertex v at (v + f, v, 0)
// and tag g at origin (g, f, 0) with the identity axes. The surface names the shaders given.
inline std::vector<uint8_t> buildMd3(int32_t frames, int32_t tags, int32_t surfaceFrames, bool surface = true,
                                     const std::vector<std::string>& shaders = {"textures/none/missing"})
{
    constexpr int32_t vertices = 3, triangles = 1;
    const int32_t frameOffset = 108, tagOffset = frameOffset + 56 * frames;
    const int32_t surfaceOffset = tagOffset + 112 * frames * tags;
    const int32_t shaderCount = int32_t(shaders.size());
    const int32_t shaderOffset = 108, triOffset = shaderOffset + 68 * shaderCount;
    const int32_t stOffset = triOffset + 12 * triangles;
    const int32_t vertOffset = stOffset + 8 * vertices, surfEnd = vertOffset + 8 * vertices * surfaceFrames;
    rt::BinaryWriter out;
    out.writeFixedString("IDP3", 4);
    out.writeI32(15);
    out.writeFixedString("test", 64, '\0');
    for (int32_t v : {0, frames, tags, surface ? 1 : 0, 0, frameOffset, tagOffset, surfaceOffset,
                      surfaceOffset + (surface ? surfEnd : 0)})
        out.writeI32(v);
    for (int32_t f = 0; f < frames; ++f) {
        for (float v : {-1.0f, -1.0f, -1.0f, 4.0f, 4.0f, 1.0f, 0.0f, 0.0f, 0.0f, 8.0f}) out.writeF32(v);
        out.writeFixedString("frame", 16, '\0');
    }
    for (int32_t f = 0; f < frames; ++f) {
        for (int32_t g = 0; g < tags; ++g) {
            out.writeFixedString("tag_" + std::to_string(g), 64, '\0');
            for (float v : {float(g), float(f), 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f})
                out.writeF32(v);
        }
    }
    if (!surface) return out.bytes();
    out.writeFixedString("IDP3", 4);
    out.writeFixedString("surface", 64, '\0');
    for (int32_t v : {0, surfaceFrames, shaderCount, vertices, triangles, triOffset, shaderOffset, stOffset, vertOffset,
                      surfEnd})
        out.writeI32(v);
    for (const std::string& shader : shaders) {
        out.writeFixedString(shader, 64, '\0');
        out.writeI32(7);
    }
    for (int32_t i : {0, 1, 2}) out.writeI32(i);
    for (float uv : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f}) out.writeF32(uv);
    for (int32_t f = 0; f < surfaceFrames; ++f) {
        for (int16_t v = 0; v < vertices; ++v) {
            for (int16_t c : {int16_t((v + f) * 64), int16_t(v * 64), int16_t(0), int16_t(0)}) out.writeI16(c);
        }
    }
    return out.bytes();
}

inline void putI32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

} // namespace actortest
