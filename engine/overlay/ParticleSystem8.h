// ParticleSystem8: a fixed pool of particles moved, aged, bounced and re-emitted on the processor and
// drawn as point sprites; its whole state is one record, stored by the object container as "BSYS".
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/core/Variant.h"
#include "engine/overlay/ParticleSystemState.h"
#include "engine/platform/gfx/Device.h"
#include "engine/scene/Texture8.h"

#include "runtime/BinaryRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qx {

// What the NewParticle handler receives and may change; the new particle takes the values it leaves.
struct NewParticleArgs {
    Variant VelocX = 0.0f, VelocY = -1.0f, VelocZ = 0.0f;
    Variant ColorR = 1.0f, ColorG = 1.0f, ColorB = 1.0f, ColorA = 1.0f;
    Variant LifeTime = 1.0f;
    Variant TextureIndex = int16_t{0};
};

// The drawn vertex: position, diffuse, one texture pair (vertex type 0x142, 24 bytes).
struct ParticleVertex {
    float X = 0, Y = 0, Z = 0;
    uint32_t Diffuse = 0;
    float U = 0, V = 0;
};
static_assert(sizeof(ParticleVertex) == 24);

class ParticleSystem8 {
public:
    static constexpr uint32_t VertexFvf = 0x142;

    ParticleSystem8() = default;
    // Drops the vertex buffer and logs it.
    ~ParticleSystem8();
    ParticleSystem8(const ParticleSystem8&) = delete;
    ParticleSystem8& operator=(const ParticleSystem8&) = delete;

    // Raised by UpdateParticles for each particle it emits while AutoGenerate is off.
    std::function<void(NewParticleArgs&)> NewParticle;

    void MoveEmettor(const QX_VECTOR3& NewPos);
    void RenderParticles();
    // The engine-wide point-size limit: 0 at least, the device's largest point size at most.
    void SetParticleSize(int16_t size);
    int16_t ParticleSize() const;
    void ResetAllParticles();
    void SetBounceCustomPlane(const Variant& nx, const Variant& ny, const Variant& nz, const Variant& Dist);
    void SetGravity(const Variant& Gravity, float BounceFactor = 0.5f);
    void SetParticleSystemPreset(int16_t Preset);
    void SetParticleAutoGenerateMode(bool Enable, float Cr, float Cg, float Cb, float Ca, float LifeTime,
                                     float VelocX, float VelocY, float VelocZ, float RandomX, float RandomY,
                                     float RandomZ);
    void CreateBillboardSystem(int16_t ParticleCount, int16_t ParticleStart, float SquareSize,
                               const QX_VECTOR3& Position, float Radius, Texture8 Texture);
    void CreateSystemFromPreset(int16_t Preset, int16_t NumParticles, const QX_VECTOR3& Position,
                                const QX_VECTOR3& Direction, Texture8 Texture, int32_t Color = -1);
    // Draws, then advances with mode 0, unless paused.
    void RenderPreset();
    void Pause();
    void Continue();
    int32_t GetActiveParticlesNumber() const;
    QX_VECTOR3 GetParticleDirection(int32_t Particle) const;
    QX_VECTOR3 GetParticlePosition(int32_t Particle) const;
    float GetParticleKey(int32_t Particle) const;
    void SetAlphaBlendingMode(int16_t Change, int32_t src = 2, int32_t dest = 2);
    void SetGeneralSystemPosition(const QX_VECTOR3& Position);
    void SetGeneratorSpeed(float Speed);
    void SetParticleColor(float r, float g, float b, float a, int16_t Particle);
    void SetParticleDirection(const QX_VECTOR3& Direction, const Variant& Particle);
    void SetParticleLifeTime(float LifeTime, const Variant& Particle);
    void SetParticlePosition(const QX_VECTOR3& Position, const Variant& Particle);
    void SetParticleSpeed(float Speed);
    // Every particle takes the texture; Particle is not used.
    void SetParticleTexture(Texture8 Texture, int32_t Particle = -1);
    void UpdateParticles(int32_t UpdateMode = QX_UPDATE_BOTH);

    // The container's seam: the "BSYS" tag and the state at the writer's end.
    void SaveToQXO(rt::BinaryWriter& out) const;
    // Reads a "BSYS" block at the reader's position and takes its state. Another tag, or a block that
    // does not fit the bytes the reader holds, changes nothing (a malformed one is logged). Always 0.
    int16_t LoadFromQXO(rt::BinaryReader& in);

    const ParticleSystemState& State() const { return state_; }
    const gfx::VertexBufferPtr& VertexBuffer() const { return vertexBuffer_; }
    int32_t TimeCarry() const { return timeCarry_; }

private:
    void sizePool(int32_t count);
    void createVertexBuffer();
    void ensureVertexBuffer(gfx::Device& dev);
    void logCreation() const;
    void explode(BillboardParticle& p, bool up, float lifeTime);
    BillboardParticle& particle(int32_t index, const char* method);
    const BillboardParticle& particle(int32_t index, const char* method) const;
    // The last index the loops reach: ParticleCount, within the array.
    int32_t lastParticle() const;

    // Update steps. A failing statement is logged (each distinct failure once per update) and skipped.
    template <typename F>
    void passOver(F&& statement);
    void moveParticle(BillboardParticle& p, int32_t mode, int32_t T, float d, float& h);
    void runGenerator(int32_t T);
    void emit(int32_t index);
    void raiseNewParticle(int32_t index);
    uint32_t drawnColor(const BillboardParticle& p) const;

    ParticleSystemState state_;
    gfx::VertexBufferPtr vertexBuffer_;
    int32_t sourceBlend_ = 2;
    int32_t destBlend_ = 2;
    int16_t changeMode_ = 0;
    QX_VECTOR3 customPlaneNormal_;
    float customPlaneDistance_ = 0;
    int32_t timeCarry_ = 0;
    // Counts what can leave a dead particle before a live one (deaths, a new or loaded pool, a reset), so
    // the generator knows when it must look for a dead particle from the first again.
    uint64_t poolChanges_ = 0;
    std::vector<ParticleVertex> vertices_; // the draw's vertices, kept between frames
    std::vector<std::string> loggedThisUpdate_;
};

} // namespace qx
