// The "BSYS" block: a particle system's whole state as the object container stores it.
#pragma once

#include "engine/overlay/ParticleSystemState.h"

#include "runtime/BinaryRecord.h"

#include <cstddef>
#include <optional>
#include <string>

namespace qx::ParticleStateBlock {

// Layout, little-endian, fields one after the other without padding:
//
// | bytes | field                                                                       |
// |-------|-----------------------------------------------------------------------------|
// | 4     | "BSYS"                                                                      |
// | 2     | an array never allocated: dimension count 0                                 |
// | 2 + 8 | Particles: dimension count 1, element count ParticleCount + 1, lower bound 0 |
// |       | (a state never sized: dimension count 0 alone, ParticleCount 0)             |
// | 52 ea | TextureIndex i16, Position 3 f32, Direction 3 f32, Color 4 f32, LifeTime f32,|
// |       | Age f32, Alive i16 (-1 / 0)                                                 |
// | 24    | Gravity, BounceFactor f32; ParticleCount, ActiveCount i32; GeneratorSpeed,  |
// |       | ParticleSpeed f32                                                           |
// | 16    | SystemPosition 3 f32, SquareSize f32                                        |
// | 20    | reserved, zero                                                              |
// | 12    | EmitterPosition                                                             |
// | 46    | AutoGenerate i16, AutoVelocity, AutoRandom 3 f32, AutoColor 4 f32,          |
// |       | AutoLifeTime f32                                                            |
// | 8     | Preset, reserved (zero), Paused, NoGenerator i16                            |
// | 16    | SpeedDecay f32, PresetDirection 3 f32                                       |
// | 6     | PresetTexture i16, PresetColor i32                                          |

constexpr size_t TagBytes = 4;
constexpr size_t ParticleBytes = 52;
// Everything but the particle records, tag included, for a sized particle array.
constexpr size_t FixedBytes = 164;

// Appends the tag and the state at the writer's end.
void write(rt::BinaryWriter& out, const ParticleSystemState& state);

// Reads the tag and a state at the reader's position, checked against the bytes the reader holds.
// Nothing for another tag (reason empty) or a malformed block (reason given); the reader then stands
// after the tag, or where it was when fewer than 4 bytes are left.
std::optional<ParticleSystemState> read(rt::BinaryReader& in, std::string& reason);

} // namespace qx::ParticleStateBlock
