// ParticleSystemB8: set-up, key frames and settings of the pooled particle system.
#include "engine/overlay/ParticleSystemB8.h"

#include "engine/names/ClientFile.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/overlay/OverlayAccess.h"


#include <cstring>

namespace qx {

namespace {

using OverlayAccess::SubscriptText;
// Above this many particles the quads' vertex numbers no longer fit 16-bit indices.
constexpr int32_t Max16BitParticles = 16384;
// Each billboard vertex's specular colour.
constexpr uint32_t White = 0xFFFFFFFFu;

} // namespace

ParticleSystemB8::~ParticleSystemB8()
{
    // The log line is written before either buffer is released.
    QuillmarenGlobal::WriteLog("PARTICLE2 SYSTEM : Desallocate Memory from Vertex and Index buffer");
    vertexBuffer_.reset();
    indexBuffer_.reset();
}

void ParticleSystemB8::BeginFrames(int16_t numKeyFrames)
{
    if (numKeyFrames < 0) throw Error(QX_ERR_SUBSCRIPT, "BeginFrames", SubscriptText);
    keyFrameCount_ = numKeyFrames;
    // One entry more than the count, so SetFrame accepts frames 0 through numKeyFrames; for
    // example, 3 gives 4 entries.
    keyFrames_.resize(static_cast<size_t>(numKeyFrames) + 1);
}

void ParticleSystemB8::Init(int16_t RenderMod, int16_t maxParticleNumber, const QX_VECTOR3& Position,
                            Texture8 Texture, int16_t Preset, int32_t Color)
{
    (void)Preset; // presets and colours have no effect
    (void)Color;
    if (maxParticleNumber < 0) throw Error(QX_ERR_SUBSCRIPT, "Init", SubscriptText);
    // Resizing keeps the entries that are already there, and the slot count is maxParticleNumber
    // plus 1.
    pool_.resize(static_cast<size_t>(maxParticleNumber) + 1);
    // The lists survive a new Init, unless they reach past a smaller pool: then they start empty.
    if (usedCount_ > maxParticleNumber) {
        usedCount_ = 0;
        activeHead_ = 0;
        freeHead_ = 0;
        activeCount_ = 0;
    }
    // Must be set before createBuffers, which sizes both buffers from it.
    maxParticles_ = maxParticleNumber;
    createBuffers(OverlayAccess::device("Init"), RenderMod);
    // The emitter matrix is a pure translation to Position.
    emitterMatrix_ = Math3D::MatrixTranslation(Position.x, Position.y, Position.z);
    SetTexture(Texture);
    renderMode_ = RenderMod;
}

void ParticleSystemB8::createBuffers(gfx::Device& dev, int16_t mode)
{
    const int32_t n = maxParticles_;
    // Four vertices per quad: 16384 particles use vertex numbers 0 through 65535, the most a
    // 16-bit index holds, so any more need 32-bit indices.
    const bool wide = n > Max16BitParticles;
    // Six indices per particle: 12 bytes with 16-bit indices, or 24 bytes with 32-bit ones.
    indexBuffer_ = dev.CreateIndexBuffer((wide ? 24 : 12) * n, wide ? gfx::FMT_INDEX32 : gfx::FMT_INDEX16);
    if (mode != QX_PARTICLE2_BILLBOARD) {
        // Any mode but billboard draws one 24-byte point per particle and keeps no vertex copy.
        vertexBuffer_ = dev.CreateVertexBuffer(24 * n, 0x142);
        vertices_.clear();
        return;
    }
    // 144 bytes per particle, for its four quad corners.
    vertexBuffer_ = dev.CreateVertexBuffer(144 * n, gfx::FVF_COLORVERTEX);
    // Four corners per particle plus one more vertex, which the loop below leaves as default.
    vertices_.assign(4 * static_cast<size_t>(n) + 1, gfx::ColorVertex{});
    // The corners' texture coordinates, inset by 0.02 from each edge, in the order the quad
    // indices expect.
    static constexpr float uv[4][2] = {{0.02f, 0.02f}, {0.98f, 0.02f}, {0.02f, 0.98f}, {0.98f, 0.98f}};
    for (size_t v = 0; v + 1 < vertices_.size(); ++v) {
        vertices_[v].specular = White;
        vertices_[v].tu1 = uv[v % 4][0];
        vertices_[v].tv1 = uv[v % 4][1];
    }
    fillIndices(n);
}

void ParticleSystemB8::fillIndices(int32_t count)
{
    auto bytes = indexBuffer_->Lock(0, 0);
    const bool wide = indexBuffer_->Format() == gfx::FMT_INDEX32;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t b = 4 * static_cast<uint32_t>(i);
        // Two triangles sharing the edge from b+1 to b+2; particle 2, for example, gives 8, 9, 10,
        // 10, 9, 11.
        const uint32_t quad[6] = {b, b + 1, b + 2, b + 2, b + 1, b + 3};
        for (size_t k = 0; k < 6; ++k) {
            const size_t at = static_cast<size_t>(i) * 6 + k;
            if (wide) {
                std::memcpy(bytes.data() + at * 4, &quad[k], 4);
            } else {
                // Within 16-bit range, because narrow indices are chosen only up to 16384
                // particles, whose highest index is 65535.
                const auto narrow = static_cast<uint16_t>(quad[k]);
                std::memcpy(bytes.data() + at * 2, &narrow, 2);
            }
        }
    }
    indexBuffer_->Unlock();
}

void ParticleSystemB8::InitFromScriptData(const std::string& Script)
{
    (void)Script; // scripts are not read
}

void ParticleSystemB8::InitFromScriptFile(const std::string& Filename)
{
    std::string why;
    // Reads at most 1 << 24 bytes. Any failure, whatever its reason, is reported as file not
    // found.
    const std::optional<ClientFile> file = readClientFile(Filename, 1ull << 24, why);
    if (!file) throw Error(QX_ERR_FILE_NOT_FOUND, "InitFromScriptFile", "File not found");
    // The bytes go to InitFromScriptData, which does not read them.
    InitFromScriptData(std::string(file->bytes.begin(), file->bytes.end()));
}

void ParticleSystemB8::MoveEmittor(const QX_VECTOR3& NewPos)
{
    // Only the target is stored; SetEmittorPosition sets the current position.
    emitterTarget_ = NewPos;
}

int32_t ParticleSystemB8::GetParticlesNumber() const
{
    return activeCount_;
}

void ParticleSystemB8::ResetParticles() {}

void ParticleSystemB8::SetBlendingMode(int16_t Blending)
{
    blendingMode_ = Blending;
}

void ParticleSystemB8::SetBounceCustomPlane(float nx, float ny, float nz, float d)
{
    (void)nx, (void)ny, (void)nz, (void)d;
}

void ParticleSystemB8::SetBounceParameters(int16_t BounceType, float BouncesFactor)
{
    (void)BouncesFactor;
    // Only the type is kept; the factor is dropped.
    bounceType_ = BounceType;
}

void ParticleSystemB8::SetEmittorPosition(const QX_VECTOR3& NewPos)
{
    emitterCurrent_ = NewPos;
}

void ParticleSystemB8::SetFrame(int16_t frame, float Bounce, float ColorRed, float ColorGreen, float ColorBlue,
                                float ColorAlpha, float SizeX, float SizeY)
{
    if (frame < 0 || static_cast<size_t>(frame) >= keyFrames_.size())
        throw Error(QX_ERR_SUBSCRIPT, "SetFrame", SubscriptText);
    keyFrames_[static_cast<size_t>(frame)] = {frame, Bounce, {ColorRed, ColorGreen, ColorBlue, ColorAlpha}, SizeX, SizeY};
}

void ParticleSystemB8::SetGeneratorSpeed(int32_t milliseconds)
{
    // Zero or negative values are ignored and the previous speed stays.
    if (milliseconds > 0) generatorSpeed_ = milliseconds;
}

void ParticleSystemB8::SetGravityParameters(int16_t GravityType, const QX_VECTOR3& Gravity)
{
    (void)GravityType, (void)Gravity;
}

void ParticleSystemB8::SetLifeTime(float seconds)
{
    lifeTime_ = seconds;
}

void ParticleSystemB8::SetLightAffect(bool Enable)
{
    lightAffect_ = Enable;
}

void ParticleSystemB8::SetSpeed(float Speed)
{
    speed_ = Speed;
}

void ParticleSystemB8::SetSpinning(float sSpinAngle, float sSpinAcceleration)
{
    // Degrees to radians using 3.1415; for example, 90 gives 1.57075.
    spinSpeed_ = static_cast<float>(sSpinAngle * 3.1415 / 180);
    spinAcceleration_ = static_cast<float>(sSpinAcceleration * 3.1415 / 180);
}

void ParticleSystemB8::SetTexture(Texture8 Texture)
{
    textureIndex_ = Texture.GetIndex();
}

void ParticleSystemB8::ShutDown() {}

void ParticleSystemB8::StartParticles() {}

void ParticleSystemB8::StopParticles() {}

void ParticleSystemB8::SetAccelation(const QX_VECTOR3& Accel)
{
    acceleration_ = Accel;
}

} // namespace qx
