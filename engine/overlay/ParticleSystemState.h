// The whole state of one billboard particle system and its particles, as the "BSYS" block stores it.
#pragma once

#include "engine/core/QxTypes.h"

#include <cstdint>
#include <vector>

namespace qx {

enum CONST_QX_PARTICLE_PRESET : int16_t {
    QX_PARTICLE_EXPLOSION = 3,
    QX_PARTICLE_EXPLOSIONUP = 8,
};

// How a particle's colour follows its age when it is drawn; any other value leaves it as it is.
enum CONST_QX_PARTICLECHANGE : int16_t {
    QX_CHANGE_ALPHA = 1,
    QX_CHANGE_COLOR = 2,
    QX_CHANGE_NO = 3,
};

// Flags of ParticleSystem8::UpdateParticles. The low ones change nothing: live particles are always
// updated and the generator always runs.
enum CONST_QX_PARTICLEUPDATE : int32_t {
    QX_UPDATE_ACTIVE = 0,
    QX_UPDATE_NON_ACTIVE = 1,
    QX_UPDATE_BOTH = 2,
    QX_UPDATE_GENERATOR = 4,
    QX_UPDATE_RANDOM_GENERATOR = 8,
    QX_UPDATE_FOLLOW_LANDSCAPE = 16,
    QX_UPDATE_BOUNCE_ON_LANDSCAPE = 32,
    QX_UPDATE_BOUNCE_ON_Y0_PLANE = 64,
    QX_UPDATE_BOUNCE_ON_CUSTOM_PLANE = 128,
};

struct BillboardParticle {
    int16_t TextureIndex = 0; // texture-table slot
    QX_VECTOR3 Position;
    QX_VECTOR3 Direction;     // its length is the speed
    QX_COLOR Color;           // red, green, blue, alpha, 0 to 1
    float LifeTime = 0;       // seconds
    float Age = 0;            // seconds since emission
    bool Alive = false;
};

struct ParticleSystemState {
    // Indices 0 to ParticleCount once a creation method ran, empty before; element 0 never takes part.
    std::vector<BillboardParticle> Particles;
    float Gravity = 0;        // taken off Direction.Y per second
    float BounceFactor = 0;   // applied to Direction at a bounce
    int32_t ParticleCount = 0;
    int32_t ActiveCount = 0;
    float GeneratorSpeed = 0; // milliseconds between two emissions
    float ParticleSpeed = 1.0f; // distance factor per millisecond
    QX_VECTOR3 SystemPosition;  // where new particles start
    float SquareSize = 0;       // point-sprite size
    QX_VECTOR3 EmitterPosition;
    // New particles' values, used instead of the NewParticle event while AutoGenerate is set.
    bool AutoGenerate = false;
    QX_VECTOR3 AutoVelocity;
    QX_VECTOR3 AutoRandom;
    QX_COLOR AutoColor;
    float AutoLifeTime = 0;
    int16_t Preset = 0;
    int16_t Paused = 0;
    int16_t NoGenerator = 0; // 1 stops all emission
    float SpeedDecay = 1.0f; // applied to ParticleSpeed at every update
    QX_VECTOR3 PresetDirection;
    int16_t PresetTexture = 0;
    int32_t PresetColor = 0; // packed ARGB; 0 means random colours
};

} // namespace qx
