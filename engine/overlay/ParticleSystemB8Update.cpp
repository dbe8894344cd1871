// ParticleSystemB8: emission, ageing and the quads of the live particles, and their draw.
#include "engine/overlay/ParticleSystemB8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/overlay/OverlayAccess.h"

#include "runtime/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {

namespace {

using OverlayAccess::SubscriptText;

// Four floats to packed ARGB as the device's colour type converts them: each clamped to 0..1.
uint32_t packColor(const QX_COLOR& c)
{
    // Rounds to nearest, so 0.5 gives 127.5 + 0.5 = 128.
    const auto channel = [](float v) -> uint32_t {
        if (!(v > 0.0f)) return 0; // NaN too
        if (v >= 1.0f) return 255;
        return static_cast<uint32_t>(v * 255.0f + 0.5f);
    };
    return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

QX_VECTOR3 along(const QX_VECTOR3& from, const QX_VECTOR3& d, double s)
{
    return {static_cast<float>(from.x + d.x * s), static_cast<float>(from.y + d.y * s),
            static_cast<float>(from.z + d.z * s)};
}

} // namespace

// Reuses a retired entry first, else hands out the next never-used index, so indices run 1 to
// maxParticles_ and pool_ must hold maxParticles_ + 1 entries; returns 0 when both are exhausted.
int16_t ParticleSystemB8::takeParticle()
{
    if (freeHead_ != 0) {
        const int16_t p = freeHead_;
        freeHead_ = pool_[static_cast<size_t>(p)].Next;
        return p;
    }
    if (usedCount_ < maxParticles_) return ++usedCount_;
    return 0;
}

void ParticleSystemB8::emitParticles(int32_t elapsed)
{
    if (generatorSpeed_ < 1) return;
    const QX_VECTOR3 d = Math3D::Vec3Subtract(emitterTarget_, emitterCurrent_);
    // A stall longer than a second emits no more than a second's worth.
    const int32_t T = std::min(elapsed, 1000);
    // Example: remainder 30, elapsed 250, generatorSpeed_ 100 give t = 281; the loop emits at 281
    // and 181 and keeps 81 for the next update. The extra 1 adds a millisecond per update.
    int64_t t = static_cast<int64_t>(emissionRemainder_) + T + 1;
    if (t > INT32_MAX) throw Error(QX_ERR_OVERFLOW, "Update", "Overflow");
    while (t >= generatorSpeed_) {
        const int16_t i = takeParticle();
        if (i == 0) return; // the pool is full: remainder and emitter wait for a free particle
        PooledParticle& p = pool_[static_cast<size_t>(i)];
        // New particles go to the front of the live list, ahead of the head Update saved;
        // advanceActive depends on that order.
        p.Next = activeHead_;
        activeHead_ = i;
        // Emissions of one update are spread along the emitter's movement.
        if (T > 0) emitterCurrent_ = along(emitterCurrent_, d, static_cast<double>(T - t) / T);
        rt::randomize();
        // a is an angle round the Y axis of about 0 to 2π, b a tilt of up to 0.25 radians from +Y.
        const double a = 6.28 * rt::rnd();
        const double b = 0.25 * rt::rnd();
        // The horizontal spread is stretched 2.5 times: at b = 0.25 the horizontal part is about
        // 0.62 against a vertical 0.97.
        p.Velocity = {static_cast<float>(2.5 * std::sin(b) * std::cos(a)), static_cast<float>(std::cos(b)),
                      static_cast<float>(2.5 * std::sin(b) * std::sin(a))};
        p.Position = p.StartPosition = emitterCurrent_;
        p.LifeTime = lifeTime_;
        p.Age = 0;
        t -= generatorSpeed_;
    }
    emissionRemainder_ = static_cast<int32_t>(t);
    emitterCurrent_ = emitterTarget_;
}

void ParticleSystemB8::writeQuad(PooledParticle& p, size_t v)
{
    if (v + 4 > vertices_.size()) throw Error(QX_ERR_SUBSCRIPT, "Update", SubscriptText);
    // Key-frame position of the particle's age: with keyFrameCount_ 4, Age 1.5 and LifeTime 2, m =
    // 3, so k = 3, f = 0 and frames 3 and 4 are read.
    const double m = static_cast<double>(p.Age / p.LifeTime * static_cast<float>(keyFrameCount_));
    // A NaN or negative m, or an age that would read past the last frame, raises a subscript
    // error.
    if (!(m >= 0) || m + 1 >= static_cast<double>(keyFrames_.size()))
        throw Error(QX_ERR_SUBSCRIPT, "Update", SubscriptText);
    const auto k = static_cast<size_t>(std::floor(m));
    const auto f = static_cast<float>(m - static_cast<double>(k));
    const ParticleKeyFrame& k0 = keyFrames_[k];
    const ParticleKeyFrame& k1 = keyFrames_[k + 1];
    p.Color = Math3D::ColorLerp(k0.Color, k1.Color, f);
    p.SizeX = (1 - f) * k0.SizeX + f * k1.SizeX;
    p.SizeY = (1 - f) * k0.SizeY + f * k1.SizeY;
    const uint32_t diffuse = packColor(p.Color);
    const bool spins = spinSpeed_ != 0 || spinAcceleration_ != 0;
    if (spins) p.SpinAngle = spinSpeed_ * p.Age + 0.5f * spinAcceleration_ * p.Age * p.Age;
    const float c = spins ? std::cos(p.SpinAngle) : 1.0f;
    const float s = spins ? std::sin(p.SpinAngle) : 0.0f;
    static constexpr float corner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    const QX_MATRIX& billboard = engineState().device.BillboardMatrix;
    for (size_t j = 0; j < 4; ++j) {
        const float x = corner[j][0] * p.SizeX, y = corner[j][1] * p.SizeY;
        // Each corner is turned in the quad's plane by the spin angle, then by the device's
        // billboard matrix, then offset by the particle position.
        const QX_VECTOR3 turned = Math3D::Vec3TransformCoord({x * c - y * s, x * s + y * c, 0}, billboard);
        gfx::ColorVertex& out = vertices_[v + j];
        out.x = turned.x + p.Position.x;
        out.y = turned.y + p.Position.y;
        out.z = turned.z + p.Position.z;
        out.diffuse = diffuse;
    }
}

// Ages and draws only the particles that were live before this update's emissions; those emitted
// now are skipped and get their first quad in the next Update.
void ParticleSystemB8::advanceActive(int16_t head, float dt)
{
    // Particles emitted in this update sit before the old head; the last of them precedes it.
    int16_t previous = 0;
    if (activeHead_ != head) {
        previous = activeHead_;
        while (pool_[static_cast<size_t>(previous)].Next != head) previous = pool_[static_cast<size_t>(previous)].Next;
    }
    for (int16_t i = head; i != 0;) {
        PooledParticle& p = pool_[static_cast<size_t>(i)];
        const int16_t next = p.Next;
        p.Age += dt;
        if (p.Age >= p.LifeTime) {
            (previous == 0 ? activeHead_ : pool_[static_cast<size_t>(previous)].Next) = next;
            // The freed entry is pushed on the free list, which takeParticle reuses first.
            p.Next = freeHead_;
            freeHead_ = i;
        } else {
            // Quads are packed in list order, so live particles fill vertices_ from the start with
            // no gaps.
            const size_t v = 4 * static_cast<size_t>(activeCount_);
            const float age = p.Age;
            // Example: StartPosition y 0, Velocity y 1, speed_ 2, acceleration_ y -1 and age 0.5
            // give y = 0 + 1·0.5·2 − 1·0.25 = 0.75.
            p.Position = Math3D::Vec3Add(Math3D::Vec3Add(p.StartPosition, Math3D::Vec3Scale(p.Velocity, age * speed_)),
                                         Math3D::Vec3Scale(acceleration_, age * age));
            writeQuad(p, v);
            ++activeCount_;
            previous = i;
        }
        i = next;
    }
}

void ParticleSystemB8::Update()
{
    const int32_t elapsed = engineState().core.TimeElapsed;
    const auto dt = static_cast<float>(elapsed / 1000.0);
    // Saved before emission so advanceActive can tell old particles from those emitted now.
    const int16_t head = activeHead_;
    activeCount_ = 0;
    emitParticles(elapsed);
    advanceActive(head, dt);
    // With nothing live the buffer is not locked; Render also skips on zero.
    if (activeCount_ == 0) return;
    const size_t bytes = 4 * static_cast<size_t>(activeCount_) * sizeof(gfx::ColorVertex);
    auto out = vertexBuffer_->Lock(0, static_cast<int32_t>(bytes));
    std::memcpy(out.data(), vertices_.data(), bytes);
    vertexBuffer_->Unlock();
}

void ParticleSystemB8::Render()
{
    using namespace gfx;
    if (renderMode_ != QX_PARTICLE2_BILLBOARD || activeCount_ <= 0) return;
    Device& dev = OverlayAccess::device("Render");
    // Render state is set anew on every call: clockwise culling, point filtering and source-alpha
    // blending.
    dev.SetRenderState(RS_CULLMODE, CULL_CW);
    dev.SetTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
    dev.SetTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
    dev.SetTextureStageState(0, TSS_MIPFILTER, TEXF_POINT);
    dev.SetRenderState(RS_ALPHABLENDENABLE, 1);
    dev.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    dev.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    dev.SetTransform(TS_WORLD, emitterMatrix_);
    dev.SetStreamSource(0, vertexBuffer_, sizeof(gfx::ColorVertex));
    dev.SetIndices(indexBuffer_, 0);
    dev.SetVertexShader(FVF_COLORVERTEX);
    dev.SetTexture(0, OverlayAccess::slotTexture(textureIndex_));
    // Four vertices and two triangles per live particle.
    dev.DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4 * activeCount_, 0, 2 * activeCount_);
}

} // namespace qx
