// ParticleSystem8: the per-frame update (ageing, motion, bounces, re-emission) and the point-sprite draw.
#include "engine/overlay/ParticleSystem8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/overlay/OverlayAccess.h"

#include "runtime/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {

namespace {

// The height of the current landscape under (x, z), asked through the area links (the landscape lies above
// this area). Without a landscape the query fails as a call on a missing object does.
float landscapeHeight(float x, float z)
{
    const EngineState& es = engineState();
    if (!es.core.CurrentLandscape || !es.landscape.GetHeight)
        throw Error(QX_ERR_OBJECT_MISSING, "GetHeight", "Object variable or With block variable not set");
    return es.landscape.GetHeight(*es.core.CurrentLandscape, x, z);
}

// One more or one less, failing on overflow as a 32-bit whole number does.
void step(int32_t& count, int32_t delta)
{
    const int64_t v = static_cast<int64_t>(count) + delta;
    if (v < INT32_MIN || v > INT32_MAX) throw Error(QX_ERR_OVERFLOW, "UpdateParticles", "Overflow");
    count = static_cast<int32_t>(v);
}

QX_VECTOR3 scaled(const QX_VECTOR3& v, double s)
{
    return {static_cast<float>(v.x * s), static_cast<float>(v.y * s), static_cast<float>(v.z * s)};
}

int16_t toInteger(const Variant& v)
{
    const int32_t n = variantToLong(v);
    if (n < INT16_MIN || n > INT16_MAX) throw Error(QX_ERR_OVERFLOW, "UpdateParticles", "Overflow");
    return static_cast<int16_t>(n);
}

} // namespace

template <typename F>
void ParticleSystem8::passOver(F&& statement)
{
    try {
        statement();
    } catch (const Error& e) {
        // A missing landscape fails once per particle; the log gets it once per update.
        std::string line = std::to_string(e.code()) + " " + e.description();
        if (std::find(loggedThisUpdate_.begin(), loggedThisUpdate_.end(), line) != loggedThisUpdate_.end()) return;
        QuillmarenGlobal::WriteLog(line);
        loggedThisUpdate_.push_back(std::move(line));
    }
}

void ParticleSystem8::UpdateParticles(int32_t UpdateMode)
{
    const int32_t T = engineState().core.TimeElapsed;
    const float d = static_cast<float>(static_cast<double>(T) * state_.ParticleSpeed);
    state_.ParticleSpeed = state_.ParticleSpeed * state_.SpeedDecay;
    if (T == 0 || T > 1000) return;
    loggedThisUpdate_.clear();
    float h = 0;
    for (int32_t i = 1; i <= lastParticle(); ++i) {
        BillboardParticle& p = state_.Particles[static_cast<size_t>(i)];
        if (!p.Alive) continue;
        p.Age = static_cast<float>(static_cast<double>(p.Age) + T / 1000.0);
        if (p.Age > p.LifeTime) {
            p.Alive = false;
            ++poolChanges_;
            p.Age = 0;
            passOver([&] { step(state_.ActiveCount, -1); });
        }
        moveParticle(p, UpdateMode, T, d, h);
    }
    runGenerator(T);
}

void ParticleSystem8::moveParticle(BillboardParticle& p, int32_t mode, int32_t T, float d, float& h)
{
    QX_VECTOR3& pos = p.Position;
    QX_VECTOR3& dir = p.Direction;
    if (mode & QX_UPDATE_FOLLOW_LANDSCAPE) {
        pos.x += d * dir.x;
        pos.z += d * dir.z;
        // Positions are world positions (emitted at the system's position, drawn as they are): the ground
        // is asked under the particle itself, not under it moved again by the system's position.
        passOver([&] { pos.y = landscapeHeight(pos.x, pos.z); });
        return;
    }
    pos = Math3D::Vec3Add(pos, Math3D::Vec3Scale(dir, d));
    dir.y = static_cast<float>(dir.y - static_cast<double>(state_.Gravity) * T / 1000.0);
    const float bounce = state_.BounceFactor;
    if (mode & QX_UPDATE_BOUNCE_ON_LANDSCAPE) {
        passOver([&] { h = landscapeHeight(pos.x, pos.z); });
        if (pos.y < h + 5.0f) {
            dir.y = -dir.y;
            passOver([&] { pos.y = landscapeHeight(pos.x, pos.z) + 5.0f; });
            dir = Math3D::Vec3Scale(dir, bounce);
        }
    }
    // The custom plane reflects the Y component only and leaves the position where it is.
    if ((mode & QX_UPDATE_BOUNCE_ON_CUSTOM_PLANE) &&
        Math3D::Vec3Dot(customPlaneNormal_, pos) - customPlaneDistance_ < 0) {
        dir.y = -dir.y;
        dir = Math3D::Vec3Scale(dir, bounce);
    }
    if ((mode & QX_UPDATE_BOUNCE_ON_Y0_PLANE) && pos.y < 0) {
        pos.y = 0;
        dir.y = -dir.y;
        dir = Math3D::Vec3Scale(dir, bounce);
    }
}

void ParticleSystem8::runGenerator(int32_t T)
{
    const QX_VECTOR3 move = Math3D::Vec3Subtract(state_.EmitterPosition, state_.SystemPosition);
    if (state_.GeneratorSpeed < 0.5f || state_.NoGenerator == 1) return;
    int64_t acc = 0;
    passOver([&] {
        const int64_t sum = static_cast<int64_t>(timeCarry_) + T;
        if (sum < INT32_MIN || sum > INT32_MAX) throw Error(QX_ERR_OVERFLOW, "UpdateParticles", "Overflow");
        acc = sum;
    });
    const double speed = state_.GeneratorSpeed;
    int32_t from = 1; // no particle before this one is dead
    while (speed < static_cast<double>(acc)) {
        int32_t i = from;
        while (i <= lastParticle() && state_.Particles[static_cast<size_t>(i)].Alive) ++i;
        if (i <= lastParticle()) {
            if (T > 0)
                state_.SystemPosition = Math3D::Vec3Add(state_.SystemPosition,
                                                        scaled(move, static_cast<double>(T - acc) / T));
            passOver([&] { step(state_.ActiveCount, 1); });
            BillboardParticle& p = state_.Particles[static_cast<size_t>(i)];
            p.Alive = true;
            p.Age = 0;
            p.Position = state_.SystemPosition;
            const uint64_t before = poolChanges_;
            emit(i);
            // The next dead particle lies further on, unless the handler freed or replaced particles.
            from = poolChanges_ == before ? i + 1 : 1;
        } else {
            from = i; // none is dead, and nothing that could free one runs before the next search
        }
        // At least a millisecond per emission: an interval under one would round back up and never end.
        acc = std::min(static_cast<int64_t>(std::nearbyint(static_cast<double>(acc) - speed)), acc - 1);
    }
    state_.SystemPosition = state_.EmitterPosition;
    timeCarry_ = static_cast<int32_t>(acc);
}

void ParticleSystem8::emit(int32_t index)
{
    if (!state_.AutoGenerate) {
        raiseNewParticle(index);
        return;
    }
    BillboardParticle& p = state_.Particles[static_cast<size_t>(index)];
    const float a = rt::rnd(), b = rt::rnd(), c = rt::rnd();
    const QX_VECTOR3& v = state_.AutoVelocity;
    const QX_VECTOR3& r = state_.AutoRandom;
    p.Direction = {v.x + a * r.x, v.y + b * r.y, v.z + c * r.z};
    p.LifeTime = state_.AutoLifeTime;
    p.Color = state_.AutoColor;
}

void ParticleSystem8::raiseNewParticle(int32_t index)
{
    NewParticleArgs args;
    args.TextureIndex = state_.Particles[static_cast<size_t>(index)].TextureIndex;
    if (NewParticle) passOver([&] { NewParticle(args); });
    // The handler may resize the pool: the particle is looked up again, through the array bounds.
    passOver([&] {
        particle(index, "UpdateParticles").Direction = {variantToSingle(args.VelocX), variantToSingle(args.VelocY),
                                                        variantToSingle(args.VelocZ)};
    });
    passOver([&] { particle(index, "UpdateParticles").LifeTime = variantToSingle(args.LifeTime); });
    passOver([&] { particle(index, "UpdateParticles").TextureIndex = toInteger(args.TextureIndex); });
    passOver([&] {
        particle(index, "UpdateParticles").Color = {variantToSingle(args.ColorR), variantToSingle(args.ColorG),
                                                    variantToSingle(args.ColorB), variantToSingle(args.ColorA)};
    });
}

uint32_t ParticleSystem8::drawnColor(const BillboardParticle& p) const
{
    QX_COLOR c = p.Color;
    const float left = 1 - p.Age / p.LifeTime;
    if (changeMode_ == QX_CHANGE_ALPHA) {
        c.a = left;
    } else if (changeMode_ == QX_CHANGE_COLOR) {
        c = {c.r * left, c.g * left, c.b * left, p.Color.a};
    }
    return static_cast<uint32_t>(QuillmarenMath::ColorValueToLong(c));
}

void ParticleSystem8::ensureVertexBuffer(gfx::Device& dev)
{
    // A restored state may hold more particles than the buffer made at creation.
    const int64_t needed = 24 * static_cast<int64_t>(std::max(state_.ParticleCount, 1));
    if (vertexBuffer_ && vertexBuffer_->Length() >= needed) return;
    if (needed > INT32_MAX) throw Error(QX_ERR_OUT_OF_MEMORY, "RenderParticles", "Out of memory");
    vertexBuffer_ = dev.CreateVertexBuffer(static_cast<int32_t>(needed), VertexFvf);
}

void ParticleSystem8::RenderParticles()
{
    using namespace gfx;
    Device& dev = OverlayAccess::device("RenderParticles");
    const EngineState& es = engineState();
    const int32_t last = std::max(lastParticle(), 0);
    vertices_.resize(static_cast<size_t>(last) + 1);
    dev.SetTransform(TS_WORLD, es.core.WorldMatrix);
    const auto bits = [](float f) { return static_cast<uint32_t>(QuillmarenMath::FloatToDWord(f)); };
    dev.SetRenderState(RS_POINTSPRITEENABLE, 1);
    dev.SetRenderState(RS_POINTSCALEENABLE, 1);
    dev.SetRenderState(RS_POINTSIZE, bits(state_.SquareSize));
    dev.SetRenderState(RS_POINTSIZE_MIN, bits(0.0f));
    dev.SetRenderState(RS_POINTSIZE_MAX, bits(es.device.PointSize));
    dev.SetRenderState(RS_POINTSCALE_A, bits(0.0f));
    dev.SetRenderState(RS_POINTSCALE_B, bits(0.0f));
    dev.SetRenderState(RS_POINTSCALE_C, bits(1.0f));
    dev.SetRenderState(RS_ZWRITEENABLE, 0);
    ensureVertexBuffer(dev);
    dev.SetStreamSource(0, vertexBuffer_, sizeof(ParticleVertex));
    dev.SetVertexShader(VertexFvf);
    int32_t n = 0;
    for (int32_t i = 1; i <= lastParticle(); ++i) {
        const BillboardParticle& p = state_.Particles[static_cast<size_t>(i)];
        if (!p.Alive) continue;
        vertices_[static_cast<size_t>(n++)] = {p.Position.x, p.Position.y, p.Position.z, drawnColor(p), 0, 0};
    }
    dev.SetRenderState(RS_ALPHABLENDENABLE, 1);
    dev.SetRenderState(RS_DESTBLEND, static_cast<uint32_t>(destBlend_));
    dev.SetRenderState(RS_SRCBLEND, static_cast<uint32_t>(sourceBlend_));
    if (n > 0) {
        dev.SetTexture(0, OverlayAccess::slotTexture(state_.Particles[1].TextureIndex));
        const int32_t bytes = n * static_cast<int32_t>(sizeof(ParticleVertex));
        auto out = vertexBuffer_->Lock(0, bytes);
        std::memcpy(out.data(), vertices_.data(), static_cast<size_t>(bytes));
        vertexBuffer_->Unlock();
        dev.DrawPrimitive(PT_POINTLIST, 0, n);
    }
    dev.SetRenderState(RS_POINTSPRITEENABLE, 0);
    dev.SetRenderState(RS_POINTSCALEENABLE, 0);
    dev.SetRenderState(RS_ZWRITEENABLE, 1);
}

} // namespace qx
