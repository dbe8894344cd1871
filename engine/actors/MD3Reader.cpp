// MD3Reader: the published MD3 layout, read from memory with every section checked against the data.
#include "engine/actors/MD3Reader.h"

#include "engine/actors/QuakeSections.h"
#include "engine/formats/ModelFileSupport.h"
#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <limits>
#include <optional>

namespace qx::MD3Reader {

namespace {

constexpr int64_t kMaxCount = std::numeric_limits<int16_t>::max();
// What an MD3 may build per byte of its file. OpenArena's 196 models build 1.1 to 1.5 bytes per byte (a
// position of 8 bytes becomes 12) and look up one or two shaders' textures per surface; a file whose
// sections do not overlap builds 4.5 at most (a surface of one vertex over many frames). Surfaces may place
// their sections over the same bytes: this bound keeps such a file from building more than its size allows.
constexpr rt::ExpansionBound kBound{6, 4u << 20};

struct Header {
    int32_t FrameCount, TagCount, SurfaceCount, FrameOffset, TagOffset, SurfaceOffset;
};

QX_VECTOR3 readVector(rt::BinaryReader& in)
{
    QX_VECTOR3 v;
    v.x = in.readF32();
    v.y = in.readF32();
    v.z = in.readF32();
    return v;
}

void checkCount(int64_t count, const char* what)
{
    if (count < 0 || count > kMaxCount) throw rt::FormatError(std::string("bad ") + what + " count " + std::to_string(count));
}

Header readHeader(rt::BinaryReader& in)
{
    in.requireRecords(1, 108);
    if (in.readFixedString(4) != "IDP3") throw rt::FormatError("not an MD3 model (no IDP3)");
    in.skip(4 + 64 + 4); // version, name, flags
    Header h{};
    h.FrameCount = in.readI32();
    h.TagCount = in.readI32();
    h.SurfaceCount = in.readI32();
    in.readI32(); // skins
    h.FrameOffset = in.readI32();
    h.TagOffset = in.readI32();
    h.SurfaceOffset = in.readI32();
    checkCount(h.FrameCount, "frame");
    checkCount(h.TagCount, "tag");
    checkCount(h.SurfaceCount, "surface");
    return h;
}

void readFrames(rt::BinaryReader& in, const Header& h, MD3Block& b)
{
    QuakeSections::seekSection(in, h.FrameOffset, h.FrameCount, 56, "frames");
    rt::chargeLoadOf<MD3Frame>(uint64_t(h.FrameCount) + 1, 16);
    b.Frames.assign(size_t(h.FrameCount) + 1, MD3Frame{});
    for (int32_t f = 0; f < h.FrameCount; ++f) {
        MD3Frame& fr = b.Frames[size_t(f)];
        fr.BoundsMin = readVector(in);
        fr.BoundsMax = readVector(in);
        fr.LocalOrigin = readVector(in);
        fr.Radius = in.readF32();
        fr.Name = QuakeSections::cutAtNul(in.readFixedString(16));
    }
}

void readTags(rt::BinaryReader& in, const Header& h, MD3Block& b)
{
    // The section is checked before its arrays are made.
    QuakeSections::seekSection(in, h.TagOffset, int64_t(h.FrameCount) * h.TagCount, 112, "tags");
    rt::chargeLoadOf<MD3Tag>(uint64_t(h.TagCount));
    rt::chargeLoadOf<MD3TagFrame>(uint64_t(h.TagCount) * (uint64_t(h.FrameCount) + 1), 64);
    b.TagCount = int16_t(h.TagCount);
    b.Tags.assign(size_t(h.TagCount), MD3Tag{});
    for (MD3Tag& t : b.Tags) t.Frames.assign(size_t(h.FrameCount) + 1, MD3TagFrame{});
    for (int32_t f = 0; f < h.FrameCount; ++f) {
        for (MD3Tag& t : b.Tags) {
            MD3TagFrame& r = t.Frames[size_t(f)];
            r.Name = QuakeSections::cutAtNul(in.readFixedString(64));
            r.Origin = readVector(in);
            for (QX_VECTOR3& axis : r.Axis) axis = readVector(in);
        }
    }
}

struct SurfaceHeader {
    int32_t FrameCount, ShaderCount, VertexCount, TriangleCount;
    int32_t TriangleOffset, ShaderOffset, TexCoordOffset, VertexOffset, EndOffset;
};

SurfaceHeader readSurfaceHeader(rt::BinaryReader& in, MD3Surface& s)
{
    in.requireRecords(1, 108);
    in.skip(4); // magic, not checked
    s.Name = QuakeSections::cutAtNul(in.readFixedString(64));
    in.skip(4); // flags
    SurfaceHeader h{};
    h.FrameCount = in.readI32();
    h.ShaderCount = in.readI32();
    h.VertexCount = in.readI32();
    h.TriangleCount = in.readI32();
    h.TriangleOffset = in.readI32();
    h.ShaderOffset = in.readI32();
    h.TexCoordOffset = in.readI32();
    h.VertexOffset = in.readI32();
    h.EndOffset = in.readI32();
    if (h.FrameCount < 1 || h.FrameCount > kMaxCount) throw rt::FormatError("bad surface frame count");
    checkCount(h.ShaderCount, "shader");
    if (h.VertexCount < 0 || h.TriangleCount < 0) throw rt::FormatError("negative surface count");
    if (h.EndOffset < 108) throw rt::FormatError("bad surface end offset");
    return h;
}

void readSurface(rt::BinaryReader& in, int64_t start, const SurfaceHeader& h, MD3Surface& s)
{
    QuakeSections::seekSection(in, h.ShaderOffset, h.ShaderCount, 68, "shaders", start);
    // Each shader's texture is looked up on disk when the actor takes the model.
    rt::chargeLoadOf<std::string>(uint64_t(h.ShaderCount), 64 + ModelFileSupport::kTextureLookupBytes);
    s.Shaders.resize(size_t(h.ShaderCount));
    for (std::string& name : s.Shaders) {
        name = QuakeSections::cutAtNul(in.readFixedString(64));
        in.readI32(); // the file's shader index is no texture slot
    }
    s.FrameCount = int16_t(h.FrameCount);
    QuakeSections::seekSection(in, h.TexCoordOffset, h.VertexCount, 8, "texture coordinates", start);
    rt::chargeLoadOf<QX_VECTOR2>(uint64_t(h.VertexCount));
    s.TexCoords.resize(size_t(h.VertexCount));
    for (QX_VECTOR2& uv : s.TexCoords) {
        uv.x = in.readF32();
        uv.y = in.readF32();
    }
    QuakeSections::seekSection(in, h.VertexOffset, int64_t(h.FrameCount) * h.VertexCount, 8, "vertices", start);
    rt::chargeLoadOf<std::vector<QX_VECTOR3>>(uint64_t(h.FrameCount));
    rt::chargeLoadOf<QX_VECTOR3>(uint64_t(h.FrameCount) * uint64_t(h.VertexCount));
    s.Frames.assign(size_t(h.FrameCount), std::vector<QX_VECTOR3>(size_t(h.VertexCount)));
    for (auto& frame : s.Frames) {
        for (QX_VECTOR3& p : frame) {
            p.x = in.readI16() / 64.0f;
            p.y = in.readI16() / 64.0f;
            p.z = in.readI16() / 64.0f;
            in.readI16(); // normal, not used
        }
    }
    QuakeSections::seekSection(in, h.TriangleOffset, h.TriangleCount, 12, "triangles", start);
    rt::chargeLoadOf<int32_t>(uint64_t(h.TriangleCount) * 3);
    s.Indices.resize(size_t(h.TriangleCount) * 3);
    for (int32_t& i : s.Indices) {
        i = in.readI32();
        QuakeSections::checkIndex(i, h.VertexCount, "surface vertex");
    }
}

void readSurfaces(rt::BinaryReader& in, const Header& h, MD3Block& b)
{
    rt::chargeLoadOf<MD3Surface>(uint64_t(h.SurfaceCount));
    b.SurfaceCount = int16_t(h.SurfaceCount);
    b.Surfaces.assign(size_t(h.SurfaceCount), MD3Surface{});
    int64_t start = h.SurfaceOffset;
    for (MD3Surface& s : b.Surfaces) {
        QuakeSections::seekSection(in, start, 1, 108, "surface header");
        const SurfaceHeader sh = readSurfaceHeader(in, s);
        readSurface(in, start, sh, s);
        start += sh.EndOffset;
    }
}

} // namespace

rt::LoadBudget loadBudget(std::span<const uint8_t> file)
{
    return rt::LoadBudget("MD3", file.size(), kBound);
}

MD3Block read(std::span<const uint8_t> file)
{
    std::optional<rt::LoadBudget> alone;
    if (rt::LoadBudget::current() == nullptr) alone.emplace("MD3", file.size(), kBound);
    rt::BinaryReader in(file);
    const Header h = readHeader(in);
    MD3Block b;
    b.FrameCount = h.FrameCount;
    readFrames(in, h, b);
    readTags(in, h, b);
    readSurfaces(in, h, b);
    return b;
}

} // namespace qx::MD3Reader
