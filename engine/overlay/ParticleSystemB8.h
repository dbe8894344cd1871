// ParticleSystemB8: a pooled particle system; particles fly from an emitter at a fixed interval, change
// colour and size through key frames, may spin, and are drawn as camera-facing textured quads.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/Device.h"
#include "engine/platform/gfx/GfxTypes.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// Render draws only QX_PARTICLE2_BILLBOARD; with any other mode it returns at once.
enum CONST_QX_PARTICLE2_RENDERMODE : int16_t {
    QX_PARTICLE2_BILLBOARD = 1,
    QX_PARTICLE2_POINTSPRITES = 2,
    QX_PARTICLE2_POINT = 3,
    QX_PARTICLE2_MESH = 4,
};

enum CONST_QX_PARTICLE2_BLENDING : int16_t {
    QX_PARTICLE2_NOBLENDING = 0,
    QX_PARTICLE2_ALPHABLENDING = 1,
    QX_PARTICLE2_COLORBLENDING = 2,
    QX_PARTICLE2_ADDBLENDING = 3,
};

enum CONST_QX_PARTICLE2_BOUNCEMODE : int16_t {
    QX_PARTICLE2_DISABLE = 0,
    QX_PARTICLE2_ONLANDSCAPE = 1,
    QX_PARTICLE2_ONPLANEY0 = 2,
    QX_PARTICLE2_ONSCENECOLLIDE = 3,
    QX_PARTICLE2_CUSTOMPLANE = 4,
};

enum CONST_QX_PARTICLE2_GRAVITY : int16_t {
    QX_PARTICLE2_GR_STANDARD = 0,
    QX_PARTICLE2_GR_WIND = 1,
    QX_PARTICLE2_GR_NOGRAVITY = 2,
};

enum CONST_QX_PARTICLE2_PRESET : int16_t {
    QX_PARTICLE2_NOPRESET = 0,
    QX_PARTICLE2_SNOW = 1,
    QX_PARTICLE2_RAIN = 2,
    QX_PARTICLE2_FIRE1 = 3,
    QX_PARTICLE2_FIRE2 = 4,
    QX_PARTICLE2_SMOKE1 = 5,
    QX_PARTICLE2_SMOKE2 = 6,
    QX_PARTICLE2_SMOKE3 = 7,
    QX_PARTICLE2_TRAIL = 8,
    QX_PARTICLE2_EXPLOSION = 9,
};

// One pool entry; entry 0 is never used, index 0 means "none" in the lists.
struct PooledParticle {
    int16_t Next = 0; // next in the active or the free list
    // Rewritten by writeQuad at each update, interpolated between the key frames around the
    // particle's age.
    float SizeX = 0, SizeY = 0;
    QX_COLOR Color;
    QX_VECTOR3 Position; // relative to the emitter matrix
    // The emitter position at emission; each update rebuilds Position from it, so Position is
    // never integrated step by step.
    QX_VECTOR3 StartPosition;
    // Set at emission to a random direction in a narrow cone about +Y; speed_ scales it per second
    // of age.
    QX_VECTOR3 Velocity;
    // Copied from lifeTime_ at emission; the particle goes back to the free list once Age reaches
    // it.
    float LifeTime = 0; // seconds
    float Age = 0;      // seconds
    // Only written while some spin is set; otherwise the quad is drawn unturned and this keeps its
    // old value.
    float SpinAngle = 0; // radians
};

// writeQuad reads frames k and k+1 with k up to keyFrameCount_ - 1, so keyFrames_ needs
// keyFrameCount_ + 1 entries.
struct ParticleKeyFrame {
    int16_t Frame = 0;
    float Bounce = 0; // kept, unused
    QX_COLOR Color;
    float SizeX = 0, SizeY = 0;
};

// Particles live in pool_ and are linked by index: activeHead_ starts the live list, freeHead_ the
// list of retired entries, and indices above usedCount_ have never been handed out. Update must
// run before Render, which draws what the last Update wrote.
class ParticleSystemB8 {
public:
    ParticleSystemB8() = default;
    // Drops the buffers and logs it.
    ~ParticleSystemB8();
    ParticleSystemB8(const ParticleSystemB8&) = delete;
    ParticleSystemB8& operator=(const ParticleSystemB8&) = delete;

    void BeginFrames(int16_t numKeyFrames);
    void Init(int16_t RenderMod, int16_t maxParticleNumber, const QX_VECTOR3& Position, Texture8 Texture,
              int16_t Preset = QX_PARTICLE2_NOPRESET, int32_t Color = -1);
    void InitFromScriptData(const std::string& Script);
    void InitFromScriptFile(const std::string& Filename);
    void MoveEmittor(const QX_VECTOR3& NewPos);
    void Render();
    int32_t GetParticlesNumber() const;
    void ResetParticles();
    void SetBlendingMode(int16_t Blending);
    void SetBounceCustomPlane(float nx, float ny, float nz, float d);
    void SetBounceParameters(int16_t BounceType, float BouncesFactor = 0.5f);
    void SetEmittorPosition(const QX_VECTOR3& NewPos);
    void SetFrame(int16_t frame, float Bounce, float ColorRed, float ColorGreen, float ColorBlue, float ColorAlpha,
                  float SizeX, float SizeY);
    void SetGeneratorSpeed(int32_t milliseconds);
    void SetGravityParameters(int16_t GravityType, const QX_VECTOR3& Gravity);
    void SetLifeTime(float seconds);
    void SetLightAffect(bool Enable);
    void SetSpeed(float Speed);
    // Degrees per second and per second squared.
    void SetSpinning(float sSpinAngle, float sSpinAcceleration);
    void SetTexture(Texture8 Texture);
    void ShutDown();
    void StartParticles();
    void StopParticles();
    void Update();
    void SetAccelation(const QX_VECTOR3& Accel);

    int16_t MaxParticles() const { return maxParticles_; }
    int16_t ActiveHead() const { return activeHead_; }
    int16_t FreeHead() const { return freeHead_; }
    int16_t UsedCount() const { return usedCount_; }
    const std::vector<PooledParticle>& Pool() const { return pool_; }
    const std::vector<gfx::ColorVertex>& Vertices() const { return vertices_; }
    const gfx::IndexBufferPtr& IndexBuffer() const { return indexBuffer_; }
    // Milliseconds carried into the next update's emission count.
    int32_t EmissionRemainder() const { return emissionRemainder_; }
    QX_VECTOR3 EmitterCurrent() const { return emitterCurrent_; }

private:
    void createBuffers(gfx::Device& dev, int16_t mode);
    void fillIndices(int32_t count);
    int16_t takeParticle();
    void emitParticles(int32_t elapsed);
    void advanceActive(int16_t head, float dt);
    void writeQuad(PooledParticle& p, size_t v);

    int16_t renderMode_ = 0;
    int16_t maxParticles_ = 0;
    // Highest index handed out so far; takeParticle raises it only while the free list is empty,
    // up to maxParticles_.
    int16_t usedCount_ = 0;
    int16_t activeHead_ = 0;
    int16_t freeHead_ = 0;
    // Number of quads the last Update wrote; Render draws 4 vertices and 2 triangles for each.
    int16_t activeCount_ = 0;
    int16_t keyFrameCount_ = 0;
    // Milliseconds between two emissions; below 1 nothing is emitted.
    int32_t generatorSpeed_ = 0;
    int32_t emissionRemainder_ = 0;
    // Scales Velocity by age in seconds to give the distance travelled.
    float speed_ = 0;
    float lifeTime_ = 1.0f;
    // Added times age squared, with no one-half factor.
    QX_VECTOR3 acceleration_;
    float spinSpeed_ = 0;
    float spinAcceleration_ = 0;
    // Emissions of an update are placed between these two; afterwards current is set to target,
    // unless the pool ran full.
    QX_VECTOR3 emitterCurrent_;
    QX_VECTOR3 emitterTarget_;
    // Set as the world transform in Render.
    QX_MATRIX emitterMatrix_;
    int16_t textureIndex_ = 0;
    // Stored, with no effect.
    int16_t blendingMode_ = 0;
    int16_t bounceType_ = 0;
    bool lightAffect_ = false;

    std::vector<PooledParticle> pool_;
    std::vector<ParticleKeyFrame> keyFrames_;
    // CPU copy of the quads, 4 vertices per live particle, copied into vertexBuffer_ at the end of
    // Update; writeQuad throws a subscript error rather than write past its end.
    std::vector<gfx::ColorVertex> vertices_;
    gfx::VertexBufferPtr vertexBuffer_;
    gfx::IndexBufferPtr indexBuffer_;
};

} // namespace qx
