// MD2Reader: the published MD2 layout, read from memory with every section checked against the data.
#include "engine/actors/MD2Reader.h"

#include "engine/actors/QuakeSections.h"
#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <cctype>

namespace qx::MD2Reader {

namespace {

// What an MD2 may build per byte of its file: assimp's two models build 2.8; a frame's vertex of 4 bytes
// becomes 12 and its 40-byte header about 130, so sections that do not overlap build 3.3 at most.
constexpr rt::ExpansionBound kBound{4, 4u << 20};

// The header's counts and offsets as signed 32-bit values in file order, so negative values
// survive to be refused by read, seekSection and readFrames.
struct Header {
    int32_t SkinWidth, SkinHeight, FrameSize, SkinCount, VertexCount, TexCoordCount, TriangleCount;
    int32_t CommandCount, FrameCount, SkinOffset, TexCoordOffset, TriangleOffset, FrameOffset;
};

// Reads magic, version and 13 fields, 60 bytes in all; read has already required 68 bytes from
// offset 0, so none of these reads can run past the data.
Header readHeader(rt::BinaryReader& in)
{
    in.seek(0);
    if (in.readFixedString(4) != "IDP2") throw rt::FormatError("not an MD2 model (no IDP2)");
    in.readI32(); // version, not checked
    Header h{};
    h.SkinWidth = in.readI32();
    h.SkinHeight = in.readI32();
    h.FrameSize = in.readI32();
    h.SkinCount = in.readI32();
    h.VertexCount = in.readI32();
    h.TexCoordCount = in.readI32();
    h.TriangleCount = in.readI32();
    h.CommandCount = in.readI32();
    h.FrameCount = in.readI32();
    h.SkinOffset = in.readI32();
    h.TexCoordOffset = in.readI32();
    h.TriangleOffset = in.readI32();
    h.FrameOffset = in.readI32();
    return h;
}

// Each record is two 16-bit values divided by the skin size: s = 128 with SkinWidth 256 gives u =
// 0.5.
void readTexCoords(rt::BinaryReader& in, const Header& h, MD2Block& b)
{
    QuakeSections::seekSection(in, h.TexCoordOffset, h.TexCoordCount, 4, "texture coordinates");
    // The charge comes before the resize, so the load's bound refuses an oversized count before
    // anything is allocated.
    rt::chargeLoadOf<QX_VECTOR2>(uint64_t(h.TexCoordCount));
    b.TexCoords.resize(size_t(h.TexCoordCount));
    for (QX_VECTOR2& uv : b.TexCoords) {
        const float s = in.readI16(), t = in.readI16();
        // A skin size of 0 would divide by zero: such coordinates stay unscaled.
        uv.x = h.SkinWidth != 0 ? s / float(h.SkinWidth) : s;
        uv.y = h.SkinHeight != 0 ? t / float(h.SkinHeight) : t;
    }
}

void readTriangles(rt::BinaryReader& in, const Header& h, MD2Block& b)
{
    // Each 12-byte record holds three vertex indices, then three texture-coordinate indices, as
    // six 16-bit values.
    QuakeSections::seekSection(in, h.TriangleOffset, h.TriangleCount, 12, "triangles");
    rt::chargeLoadOf<int16_t>(uint64_t(h.TriangleCount) * 6);
    b.VertexIndices.resize(size_t(h.TriangleCount) * 3);
    b.TexCoordIndices.resize(size_t(h.TriangleCount) * 3);
    for (size_t i = 0; i < size_t(h.TriangleCount); ++i) {
        for (size_t c = 0; c < 3; ++c) b.VertexIndices[3 * i + c] = in.readI16();
        for (size_t c = 0; c < 3; ++c) b.TexCoordIndices[3 * i + c] = in.readI16();
        for (size_t c = 0; c < 3; ++c) {
            // The header counts are the limits: with VertexCount 10, index 10 or -1 throws. Frame
            // positions are sized by that same VertexCount.
            QuakeSections::checkIndex(b.VertexIndices[3 * i + c], h.VertexCount, "vertex");
            QuakeSections::checkIndex(b.TexCoordIndices[3 * i + c], h.TexCoordCount, "texture coordinate");
        }
    }
}

void readFrames(rt::BinaryReader& in, const Header& h, MD2Block& b)
{
    // The frame header takes 40 bytes (scale 12, translate 12, name 16) and each vertex 4, so
    // VertexCount 100 needs FrameSize 440 or more. The sum is done in 64 bits. Since read has
    // already refused negative counts, a FrameSize below 40, negative ones included, always fails.
    // The upper limit caps VertexCount at 2049.
    if (h.FrameCount < 1) throw rt::FormatError("the model has no frames");
    if (h.FrameSize > kMaxFrameBytes || int64_t(h.FrameSize) < 40 + 4 * int64_t(h.VertexCount)) {
        throw rt::FormatError("frame size " + std::to_string(h.FrameSize) + " does not hold " +
                              std::to_string(h.VertexCount) + " vertices");
    }
    // Checks that FrameCount records of FrameSize bytes lie at FrameOffset.
    QuakeSections::seekSection(in, h.FrameOffset, h.FrameCount, h.FrameSize, "frames");
    // Each frame keeps its name and, for its animation run, a copy of it.
    rt::chargeLoadOf<MD2Frame>(uint64_t(h.FrameCount), sizeof(MD2Animation) + 32);
    rt::chargeLoadOf<QX_VECTOR3>(uint64_t(h.FrameCount) * uint64_t(h.VertexCount));
    b.Frames.resize(size_t(h.FrameCount));
    for (MD2Frame& f : b.Frames) {
        // A frame may be longer than its vertices need. Seeking from this start by FrameSize skips
        // any padding before the next frame.
        const size_t start = in.position();
        QX_VECTOR3 scale, translate;
        scale = {in.readF32(), in.readF32(), in.readF32()};
        translate = {in.readF32(), in.readF32(), in.readF32()};
        f.Name = QuakeSections::cutAtNul(in.readFixedString(16));
        f.Positions.resize(size_t(h.VertexCount));
        for (QX_VECTOR3& p : f.Positions) {
            // Each coordinate is an unsigned byte from 0 to 255, scaled, then translated: x = 200
            // with scale 0.5 and translate -50 gives 50.
            const float x = in.readU8(), y = in.readU8(), z = in.readU8();
            in.readU8(); // normal index, not used
            p = {x * scale.x + translate.x, y * scale.y + translate.y, z * scale.z + translate.z};
        }
        in.seek(start + size_t(h.FrameSize));
    }
}

} // namespace

MD2Block read(std::span<const uint8_t> file)
{
    // The budget lives until read returns, so every chargeLoadOf in the helpers charges this load.
    rt::LoadBudget budget("MD2", file.size(), kBound);
    rt::BinaryReader in(file);
    in.requireRecords(1, 68);
    const Header h = readHeader(in);
    // FrameCount is checked in readFrames. SkinCount is only used when positive, and offsets are
    // checked by seekSection.
    if (h.VertexCount < 0 || h.TriangleCount < 0 || h.TexCoordCount < 0) throw rt::FormatError("negative count");
    MD2Block b;
    b.SkinWidth = h.SkinWidth;
    b.SkinHeight = h.SkinHeight;
    b.VertexCount = h.VertexCount;
    b.TriangleCount = h.TriangleCount;
    // The skin names are not kept: the file never selects a texture.
    if (h.SkinCount > 0) QuakeSections::seekSection(in, h.SkinOffset, h.SkinCount, 64, "skins");
    readTexCoords(in, h, b);
    readTriangles(in, h, b);
    readFrames(in, h, b);
    // Must follow readFrames: the table is built from the frame names.
    b.Animations = animationTable(b.Frames);
    b.StartFrame = 0;
    // FrameCount is at least 1 here, so EndFrame is 0 or more.
    b.EndFrame = float(h.FrameCount - 1);
    return b;
}

// Examples: "run01" gives "run", "stand123" gives "stand1", "attack" stays as it is, and "007"
// gives "0".
std::string baseName(const std::string& frameName)
{
    size_t digits = 0;
    // The cast to unsigned char keeps a negative char from reaching isdigit, where it would be
    // undefined.
    while (digits < frameName.size() && std::isdigit(static_cast<unsigned char>(frameName[frameName.size() - 1 - digits]))) {
        ++digits;
    }
    if (digits >= 3) digits = 2;
    return frameName.substr(0, frameName.size() - digits);
}

std::vector<MD2Animation> animationTable(const std::vector<MD2Frame>& frames)
{
    std::vector<MD2Animation> table;
    // read never gets here, since it refuses files without frames.
    if (frames.empty()) return {MD2Animation{}};
    std::string runName = baseName(frames[0].Name);
    int32_t runStart = 0;
    const int32_t last = int32_t(frames.size()) - 1;
    for (int32_t i = 1; i <= last; ++i) {
        const std::string name = baseName(frames[size_t(i)].Name);
        // Trace of run01, run02, jump01, jump02: i = 2 pushes {run, 0, 2}, and i = 3 (last) pushes
        // {jump, 2, 3}. A run's EndFrame is the frame that opens the next run, except for the
        // final run. With one frame the loop never runs and only the empty entry is returned.
        if (name == runName && i != last) continue;
        table.push_back({runName, runStart, i});
        // The frame that ended a run opens the next one.
        runStart = i;
        runName = name;
    }
    table.push_back(MD2Animation{});
    return table;
}

} // namespace qx::MD2Reader
