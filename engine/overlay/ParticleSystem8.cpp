// ParticleSystem8: creation, the explosion presets, setters and getters, and the "BSYS" seam.
#include "engine/overlay/ParticleSystem8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/overlay/OverlayAccess.h"
#include "engine/overlay/ParticleStateBlock.h"

#include "runtime/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace qx {

namespace {

using OverlayAccess::SubscriptText;

// Runs one creation statement; a failure is logged and the creation goes on.
template <typename F>
void passOverCreation(F&& statement)
{
    // Only Error is caught, so any other exception leaves the creation and reaches the caller. The
    // log line joins the error's description and its code.
    try {
        statement();
    } catch (const Error& e) {
        QuillmarenGlobal::WriteLog("PARTICLE : ERROR WHEN CREATING THE VERTEX BUFFER " + e.description() + " " +
                                   std::to_string(e.code()));
    }
}

// The four values in which the two explosion presets differ; ResetAllParticles picks one set and
// copies it into the state and into each particle's lifetime.
struct PresetSettings {
    float SquareSize, Gravity, SpeedDecay, LifeTime;
};

} // namespace

ParticleSystem8::~ParticleSystem8()
{
    // The buffer is released before the log line is written.
    vertexBuffer_.reset();
    QuillmarenGlobal::WriteLog("PARTICLE SYSTEM : Desallocate memory from vertex buffers");
}

int32_t ParticleSystem8::lastParticle() const
{
    // The highest index the array holds, with its size clamped to INT32_MAX before the cast; an
    // empty array gives -1.
    const int32_t top = static_cast<int32_t>(std::min<size_t>(state_.Particles.size(), INT32_MAX)) - 1;
    // A pool sized for 100 gives 100 here, since the array has 101 slots. A negative ParticleCount
    // gives a negative bound, so every loop over the particles is skipped.
    return std::min(state_.ParticleCount, top);
}

BillboardParticle& ParticleSystem8::particle(int32_t index, const char* method)
{
    // Checked against the array rather than ParticleCount, so slot 0 is accepted too. The method
    // name goes into the subscript error.
    if (index < 0 || static_cast<size_t>(index) >= state_.Particles.size())
        throw Error(QX_ERR_SUBSCRIPT, method, SubscriptText);
    return state_.Particles[static_cast<size_t>(index)];
}

const BillboardParticle& ParticleSystem8::particle(int32_t index, const char* method) const
{
    // The const overload reuses the checked lookup; the lookup itself writes nothing.
    return const_cast<ParticleSystem8*>(this)->particle(index, method);
}

void ParticleSystem8::sizePool(int32_t count)
{
    // Counted so that runGenerator starts its search for a dead particle from index 1 again after
    // the pool is replaced.
    ++poolChanges_;
    // Set before the check below, so a negative count stays in the state while the array keeps its
    // old contents.
    state_.ParticleCount = count;
    passOverCreation([&] {
        if (count < 0) throw Error(QX_ERR_SUBSCRIPT, "CreateBillboardSystem", SubscriptText);
        // One slot more than count, because the loops use indices 1 through count. For example,
        // 100 gives 101 default particles.
        state_.Particles.assign(static_cast<size_t>(count) + 1, BillboardParticle{});
    });
}

void ParticleSystem8::createVertexBuffer()
{
    passOverCreation([&] {
        gfx::Device& dev = OverlayAccess::device("CreateBillboardSystem");
        // 24 bytes per particle, the size of one ParticleVertex. If the device or the buffer
        // cannot be had, the failure is logged and ensureVertexBuffer can still make the buffer at
        // draw time.
        vertexBuffer_ = dev.CreateVertexBuffer(24 * state_.ParticleCount, VertexFvf);
    });
}

void ParticleSystem8::logCreation() const
{
    QuillmarenGlobal::WriteLog("PARTICLE : CreateBillboard System :" + std::to_string(state_.ParticleCount) +
                               " particles");
}

void ParticleSystem8::CreateBillboardSystem(int16_t ParticleCount, int16_t ParticleStart, float SquareSize,
                                            const QX_VECTOR3& Position, float Radius, Texture8 Texture)
{
    (void)Radius; // has no effect
    sizePool(ParticleCount);
    state_.ParticleSpeed = 0.05f;
    state_.SystemPosition = Position;
    state_.SquareSize = SquareSize;
    state_.GeneratorSpeed = 50.0f;
    state_.BounceFactor = 0.5f;
    // The loop below marks slots 0 through ParticleStart alive, but the update and draw loops
    // start at 1, so ParticleStart particles are counted and moved.
    state_.ActiveCount = ParticleStart;
    rt::randomize();
    state_.EmitterPosition = state_.SystemPosition;
    createVertexBuffer();
    // Starts at 0, unlike the update loops, so slot 0 is also filled.
    for (int32_t i = 0; i <= lastParticle(); ++i) {
        BillboardParticle& p = state_.Particles[static_cast<size_t>(i)];
        p.Alive = i <= ParticleStart;
        p.Age = 0;
        p.LifeTime = 1.0f;
        // Only Y gets a random value, rnd scaled by 3.14; X and Z start at 0.
        p.Direction = {0, rt::rnd() * 3.14f, 0};
        p.Position = state_.SystemPosition;
        p.TextureIndex = Texture.GetIndex();
        p.Color = {1, 1, 1, 1};
    }
    logCreation();
}

void ParticleSystem8::CreateSystemFromPreset(int16_t Preset, int16_t NumParticles, const QX_VECTOR3& Position,
                                             const QX_VECTOR3& Direction, Texture8 Texture, int32_t Color)
{
    sizePool(NumParticles);
    state_.ParticleSpeed = 0.05f;
    state_.SystemPosition = Position;
    state_.PresetDirection = Direction;
    state_.PresetColor = Color;
    state_.PresetTexture = Texture.GetIndex();
    state_.GeneratorSpeed = 50.0f;
    state_.BounceFactor = 0.5f;
    state_.SquareSize = 1.0f;
    // Stays 0 for an unknown preset; ResetAllParticles sets it to ParticleCount for the explosion
    // presets.
    state_.ActiveCount = 0;
    rt::randomize();
    createVertexBuffer();
    // Stored after the buffer and just before ResetAllParticles, which reads it to choose the
    // settings.
    state_.Preset = Preset;
    logCreation();
    ResetAllParticles();
}

void ParticleSystem8::explode(BillboardParticle& p, bool up, float lifeTime)
{
    p.Alive = true;
    // A nonzero PresetColor is converted to a colour; the default of -1 takes this branch, so
    // random warm colours come only from a Color of 0.
    if (state_.PresetColor != 0) {
        p.Color = QuillmarenMath::LongToColorValue(state_.PresetColor);
    } else {
        const float r = 0.7f + 0.3f * rt::rnd();
        const float g = 0.2f + 0.5f * rt::rnd();
        const float b = 0.3f * rt::rnd();
        p.Color = {r, g, b, 1.0f};
    }
    // Three random values, each shifted by 0.5, normalised to length 1, so the particles fly out
    // in every direction.
    if (!up) {
        const float a = rt::rnd(), b = rt::rnd(), c = rt::rnd();
        p.Direction = Math3D::Vec3Normalize({a - 0.5f, b - 0.5f, c - 0.5f});
    } else {
        // A random angle around Y plus a random height, normalised, then Y doubled and X and Z
        // jittered by up to 0.05. For example, angle 0 and height 0.5 give (0.894, 0.447, 0), then
        // Y becomes 0.894.
        const float angle = rt::rnd() * 6.28f - 3.14f;
        const float y = rt::rnd();
        p.Direction = Math3D::Vec3Normalize({std::cos(angle), y, std::sin(angle)});
        p.Direction.y = 2 * p.Direction.y;
        p.Direction.x = p.Direction.x + rt::rnd() / 10 - 0.05f;
        p.Direction.z = p.Direction.z + rt::rnd() / 10 - 0.05f;
    }
    p.Age = 0;
    p.LifeTime = lifeTime;
    p.Position = state_.SystemPosition;
    p.TextureIndex = state_.PresetTexture;
}

void ParticleSystem8::ResetAllParticles()
{
    // Counted for every preset, even one that changes nothing below, since the alive flags may
    // change.
    ++poolChanges_;
    // Preset 0 kills particles 1 through last at the system position, and a SpeedDecay of 1 keeps
    // ParticleSpeed constant.
    if (state_.Preset == 0) {
        for (int32_t i = 1; i <= lastParticle(); ++i) {
            BillboardParticle& p = state_.Particles[static_cast<size_t>(i)];
            p.Alive = false;
            p.Position = state_.SystemPosition;
            p.Age = 0;
        }
        state_.SpeedDecay = 1.0f;
        return;
    }
    if (state_.Preset != QX_PARTICLE_EXPLOSION && state_.Preset != QX_PARTICLE_EXPLOSIONUP) return;
    const bool up = state_.Preset == QX_PARTICLE_EXPLOSIONUP;
    // Up gives squares of 0.3, gravity 0.3, speed kept at 97% per update and a 4-second life. The
    // plain explosion gives 0.5, 0.5, 98% and 3 seconds.
    const PresetSettings s = up ? PresetSettings{0.3f, 0.3f, 0.97f, 4.0f} : PresetSettings{0.5f, 0.5f, 0.98f, 3.0f};
    state_.ActiveCount = state_.ParticleCount;
    state_.SquareSize = s.SquareSize;
    state_.Gravity = s.Gravity;
    // The colour-change mode makes drawnColor darken each particle as its age nears its lifetime.
    SetAlphaBlendingMode(QX_CHANGE_COLOR, 3, 2);
    state_.ParticleSpeed = 0.05f;
    // This stops runGenerator from re-emitting, so the explosion plays once.
    state_.NoGenerator = 1;
    state_.SpeedDecay = s.SpeedDecay;
    for (int32_t i = 1; i <= lastParticle(); ++i) explode(state_.Particles[static_cast<size_t>(i)], up, s.LifeTime);
}

void ParticleSystem8::SetParticleSystemPreset(int16_t Preset)
{
    // Re-applying a preset restarts the explosion from the system position.
    state_.Preset = Preset;
    ResetAllParticles();
}

void ParticleSystem8::MoveEmettor(const QX_VECTOR3& NewPos)
{
    state_.EmitterPosition = NewPos;
}

void ParticleSystem8::SetParticleSize(int16_t size)
{
    DeviceState& ds = engineState().device;
    // The value is engine-wide: RenderParticles passes it as RS_POINTSIZE_MAX for every system.
    if (size < 0)
        ds.PointSize = 0;
    else if (static_cast<float>(size) > ds.DeviceCaps.MaxPointSize)
        ds.PointSize = ds.DeviceCaps.MaxPointSize;
    else
        ds.PointSize = size;
}

int16_t ParticleSystem8::ParticleSize() const
{
    // Rounded with the current rounding mode; NaN or a value outside the int16 range fails the
    // test and raises overflow.
    const double v = std::nearbyint(static_cast<double>(engineState().device.PointSize));
    if (!(v >= -32768.0 && v <= 32767.0)) throw Error(QX_ERR_OVERFLOW, "ParticleSize", "Overflow");
    return static_cast<int16_t>(v);
}

void ParticleSystem8::SetBounceCustomPlane(const Variant& nx, const Variant& ny, const Variant& nz, const Variant& Dist)
{
    // moveParticle bounces a particle when the dot product of this normal and its position, minus
    // the distance, is below 0. The normal is used as given, without normalising.
    customPlaneNormal_ = {variantToSingle(nx), variantToSingle(ny), variantToSingle(nz)};
    customPlaneDistance_ = variantToSingle(Dist);
}

void ParticleSystem8::SetGravity(const Variant& Gravity, float BounceFactor)
{
    // Each update lowers every Direction.y by Gravity times the elapsed seconds.
    state_.Gravity = variantToSingle(Gravity);
    state_.BounceFactor = BounceFactor;
}

void ParticleSystem8::SetParticleAutoGenerateMode(bool Enable, float Cr, float Cg, float Cb, float Ca,
                                                  float LifeTime, float VelocX, float VelocY, float VelocZ,
                                                  float RandomX, float RandomY, float RandomZ)
{
    // With Enable on, emit takes each new particle's direction from AutoVelocity plus rnd times
    // AutoRandom per axis. With it off, the NewParticle handler decides.
    state_.AutoGenerate = Enable;
    state_.AutoColor = {Cr, Cg, Cb, Ca};
    state_.AutoLifeTime = LifeTime;
    state_.AutoRandom = {RandomX, RandomY, RandomZ};
    state_.AutoVelocity = {VelocX, VelocY, VelocZ};
}

void ParticleSystem8::RenderPreset()
{
    if (state_.Paused != 0) return;
    RenderParticles();
    // Drawn before the update, so each frame shows the positions from the previous update.
    UpdateParticles(QX_UPDATE_ACTIVE);
}

void ParticleSystem8::Pause()
{
    state_.Paused = 1;
}

void ParticleSystem8::Continue()
{
    state_.Paused = 0;
}

int32_t ParticleSystem8::GetActiveParticlesNumber() const
{
    // A counter kept up by the update and the resets, not a recount of alive flags.
    return state_.ActiveCount;
}

QX_VECTOR3 ParticleSystem8::GetParticleDirection(int32_t Particle) const
{
    return particle(Particle, "GetParticleDirection").Direction;
}

QX_VECTOR3 ParticleSystem8::GetParticlePosition(int32_t Particle) const
{
    return particle(Particle, "GetParticlePosition").Position;
}

float ParticleSystem8::GetParticleKey(int32_t Particle) const
{
    // The age in seconds, which the update raises by the elapsed milliseconds over 1000.
    return particle(Particle, "GetParticleKey").Age;
}

void ParticleSystem8::SetAlphaBlendingMode(int16_t Change, int32_t src, int32_t dest)
{
    // Stored as given; RenderParticles passes them to RS_DESTBLEND and RS_SRCBLEND, and drawnColor
    // reads changeMode_.
    destBlend_ = dest;
    sourceBlend_ = src;
    changeMode_ = Change;
}

void ParticleSystem8::SetGeneralSystemPosition(const QX_VECTOR3& Position)
{
    // When the generator runs, the update ends by setting this back to EmitterPosition.
    state_.SystemPosition = Position;
}

void ParticleSystem8::SetGeneratorSpeed(float Speed)
{
    // Milliseconds per emission; below 0.5 the generator does not run.
    state_.GeneratorSpeed = Speed;
}

void ParticleSystem8::SetParticleColor(float r, float g, float b, float a, int16_t Particle)
{
    particle(Particle, "SetParticleColor").Color = {r, g, b, a};
}

void ParticleSystem8::SetParticleDirection(const QX_VECTOR3& Direction, const Variant& Particle)
{
    particle(variantToLong(Particle), "SetParticleDirection").Direction = Direction;
}

void ParticleSystem8::SetParticleLifeTime(float LifeTime, const Variant& Particle)
{
    particle(variantToLong(Particle), "SetParticleLifeTime").LifeTime = LifeTime;
}

void ParticleSystem8::SetParticlePosition(const QX_VECTOR3& Position, const Variant& Particle)
{
    particle(variantToLong(Particle), "SetParticlePosition").Position = Position;
}

void ParticleSystem8::SetParticleSpeed(float Speed)
{
    // Each update moves particles by the elapsed milliseconds times this value, then multiplies it
    // by SpeedDecay.
    state_.ParticleSpeed = Speed;
}

void ParticleSystem8::SetParticleTexture(Texture8 Texture, int32_t Particle)
{
    (void)Particle; // every particle takes the texture
    // Slot 0 keeps its texture; RenderParticles binds Particles[1]'s texture for every point.
    for (int32_t i = 1; i <= lastParticle(); ++i) state_.Particles[static_cast<size_t>(i)].TextureIndex = Texture.GetIndex();
}

void ParticleSystem8::SaveToQXO(rt::BinaryWriter& out) const
{
    // Only state_ is written; the blend settings, the custom plane and timeCarry_ are not.
    ParticleStateBlock::write(out, state_);
}

int16_t ParticleSystem8::LoadFromQXO(rt::BinaryReader& in)
{
    std::string reason;
    auto loaded = ParticleStateBlock::read(in, reason);
    if (loaded) {
        state_ = std::move(*loaded);
        // A loaded pool may differ from the current one, so the generator's search must start
        // over.
        ++poolChanges_;
    }
    else if (!reason.empty())
        QuillmarenGlobal::WriteLog("PARTICLE : BSYS block refused, " + reason);
    // The result is 0 whether the block was taken, skipped or refused.
    return 0;
}

} // namespace qx
