// The "BSYS" block: a particle system's whole state as the object container stores it.
#include "engine/overlay/ParticleStateBlock.h"
#include "engine/core/VectorRecord.h"

#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <cstdint>

namespace qx::ParticleStateBlock {

namespace {

constexpr char Tag[] = "BSYS";
// Twenty zero bytes lie between SquareSize and EmitterPosition; read skips them without checking
// them.
constexpr size_t ReservedBytes = 20;
// A particle of 52 bytes is kept in 56: a block builds what it holds, and no more.
constexpr rt::ExpansionBound kBound{2, 1u << 20};

void writeColor(rt::BinaryWriter& out, const QX_COLOR& c)
{
    out.writeF32(c.r);
    out.writeF32(c.g);
    out.writeF32(c.b);
    out.writeF32(c.a);
}

QX_COLOR readColor(rt::BinaryReader& in)
{
    QX_COLOR c;
    c.r = in.readF32();
    c.g = in.readF32();
    c.b = in.readF32();
    c.a = in.readF32();
    return c;
}

void writeParticle(rt::BinaryWriter& out, const BillboardParticle& p)
{
    out.writeI16(p.TextureIndex);
    writeVector3(out, p.Position);
    writeVector3(out, p.Direction);
    writeColor(out, p.Color);
    out.writeF32(p.LifeTime);
    out.writeF32(p.Age);
    out.writeBool16(p.Alive);
}

BillboardParticle readParticle(rt::BinaryReader& in)
{
    BillboardParticle p;
    p.TextureIndex = in.readI16();
    p.Position = readVector3(in);
    p.Direction = readVector3(in);
    p.Color = readColor(in);
    p.LifeTime = in.readF32();
    p.Age = in.readF32();
    p.Alive = in.readBool16();
    return p;
}

void writeParticles(rt::BinaryWriter& out, const std::vector<BillboardParticle>& particles)
{
    // An empty list is written as dimension count 0 alone, which read accepts only with
    // ParticleCount 0.
    if (particles.empty()) {
        out.writeI16(0);
        return;
    }
    // One dimension, the element count, then lower bound 0, in the order readParticleDescriptor
    // expects.
    out.writeI16(1);
    out.writeI32(static_cast<int32_t>(particles.size()));
    out.writeI32(0);
    for (const auto& p : particles) writeParticle(out, p);
}

// The element count of the particle array, -1 for one never sized; throws FormatError for any other shape.
int64_t readParticleDescriptor(rt::BinaryReader& in)
{
    // The first i16 is the unused array's dimension count, which must be 0.
    if (in.readI16() != 0) throw rt::FormatError("the unused array is not empty");
    const int16_t dimensions = in.readI16();
    if (dimensions == 0) return -1;
    if (dimensions != 1) throw rt::FormatError("the particle array has " + std::to_string(dimensions) + " dimensions");
    const int32_t count = in.readI32();
    if (in.readI32() != 0) throw rt::FormatError("the particle array does not start at 0");
    if (count < 0) throw rt::FormatError("negative particle count");
    // The reader is asked to cover count records of 52 bytes before any particle is made.
    in.requireRecords(static_cast<uint64_t>(count), ParticleBytes);
    return count;
}

void writeSettings(rt::BinaryWriter& out, const ParticleSystemState& s)
{
    out.writeF32(s.Gravity);
    out.writeF32(s.BounceFactor);
    out.writeI32(s.ParticleCount);
    out.writeI32(s.ActiveCount);
    out.writeF32(s.GeneratorSpeed);
    out.writeF32(s.ParticleSpeed);
    writeVector3(out, s.SystemPosition);
    out.writeF32(s.SquareSize);
    for (size_t i = 0; i < ReservedBytes; ++i) out.writeU8(0);
    writeVector3(out, s.EmitterPosition);
    out.writeBool16(s.AutoGenerate);
    writeVector3(out, s.AutoVelocity);
    writeVector3(out, s.AutoRandom);
    writeColor(out, s.AutoColor);
    out.writeF32(s.AutoLifeTime);
    out.writeI16(s.Preset);
    // A reserved i16, written as zero and skipped on read.
    out.writeI16(0);
    out.writeI16(s.Paused);
    out.writeI16(s.NoGenerator);
    out.writeF32(s.SpeedDecay);
    writeVector3(out, s.PresetDirection);
    out.writeI16(s.PresetTexture);
    out.writeI32(s.PresetColor);
}

void readSettings(rt::BinaryReader& in, ParticleSystemState& s)
{
    s.Gravity = in.readF32();
    s.BounceFactor = in.readF32();
    s.ParticleCount = in.readI32();
    s.ActiveCount = in.readI32();
    s.GeneratorSpeed = in.readF32();
    s.ParticleSpeed = in.readF32();
    s.SystemPosition = readVector3(in);
    s.SquareSize = in.readF32();
    in.skip(ReservedBytes);
    s.EmitterPosition = readVector3(in);
    s.AutoGenerate = in.readBool16();
    s.AutoVelocity = readVector3(in);
    s.AutoRandom = readVector3(in);
    s.AutoColor = readColor(in);
    s.AutoLifeTime = in.readF32();
    s.Preset = in.readI16();
    in.skip(2);
    s.Paused = in.readI16();
    s.NoGenerator = in.readI16();
    s.SpeedDecay = in.readF32();
    s.PresetDirection = readVector3(in);
    s.PresetTexture = in.readI16();
    s.PresetColor = in.readI32();
}

ParticleSystemState readState(rt::BinaryReader& in)
{
    const int64_t count = readParticleDescriptor(in);
    ParticleSystemState s;
    if (count > 0) {
        // The settings after the records must be there too before the records are made.
        in.requireRecords(1, static_cast<uint64_t>(count) * ParticleBytes + (FixedBytes - TagBytes - 12));
        // Charges count particles against the LoadBudget opened in read before the vector reserves
        // them.
        rt::chargeLoadOf<BillboardParticle>(static_cast<uint64_t>(count));
        s.Particles.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) s.Particles.push_back(readParticle(in));
    }
    readSettings(in, s);
    // Every loop over the particles and the vertex buffer's size follow ParticleCount.
    if (s.ParticleCount < 0) throw rt::FormatError("negative particle count " + std::to_string(s.ParticleCount));
    if (count < 0 && s.ParticleCount != 0)
        throw rt::FormatError("no particle array for " + std::to_string(s.ParticleCount) + " particles");
    // A sized array holds one more record than ParticleCount: ParticleCount 10 needs 11. The + 1
    // is done in int64, so ParticleCount at int32's maximum cannot overflow.
    if (count >= 0 && count != static_cast<int64_t>(s.ParticleCount) + 1)
        throw rt::FormatError("the particle array holds " + std::to_string(count) + " records for " +
                              std::to_string(s.ParticleCount) + " particles");
    return s;
}

} // namespace

void write(rt::BinaryWriter& out, const ParticleSystemState& state)
{
    // The tag takes exactly TagBytes bytes.
    out.writeFixedString(Tag, TagBytes);
    out.writeI16(0); // the unused array, never sized
    writeParticles(out, state.Particles);
    writeSettings(out, state);
}

std::optional<ParticleSystemState> read(rt::BinaryReader& in, std::string& reason)
{
    // With fewer than 4 bytes left, the reader is not moved.
    if (in.remaining() < TagBytes) {
        reason = "fewer than 4 bytes";
        return std::nullopt;
    }
    // Another tag clears reason and leaves the reader just after the 4 bytes read.
    if (in.readFixedString(TagBytes) != Tag) {
        reason.clear();
        return std::nullopt;
    }
    const size_t afterTag = in.position();
    try {
        // The budget is sized to the bytes from the tag's start to the reader's end.
        rt::LoadBudget budget("particle state", in.remaining() + TagBytes, kBound);
        return readState(in);
    } catch (const rt::FormatError& e) {
        reason = e.what();
    }
    // After a FormatError, the reader goes back to just after the tag, however far readState got;
    // other exceptions pass out of read.
    in.seek(afterTag);
    return std::nullopt;
}

} // namespace qx::ParticleStateBlock
