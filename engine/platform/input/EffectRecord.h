// The description of a force-feedback effect a client creates: times in microseconds, levels in -10000..10000.
#pragma once

#include <cstdint>

namespace qx {

struct QX_ENVELOPE {
    int32_t AttackLevel = 0; // 0..10000
    int32_t AttackTime = 0;  // microseconds
    int32_t FadeLevel = 0;
    int32_t FadeTime = 0;
};

struct QX_CONDITION {
    int32_t Offset = 0;
    int32_t PositiveCoefficient = 0;
    int32_t NegativeCoefficient = 0;
    int32_t PositiveSaturation = 10000;
    int32_t NegativeSaturation = 10000;
    int32_t DeadBand = 0;
};

struct QX_EFFECT {
    static constexpr int32_t kInfinite = -1;

    int32_t Duration = kInfinite; // microseconds
    int32_t SamplePeriod = 0;     // microseconds, custom forces
    int32_t StartDelay = 0;       // microseconds
    int32_t DirectionX = 0;       // direction of the force, Cartesian
    int32_t DirectionY = 0;
    int32_t ConstantMagnitude = 0;
    int32_t RampStart = 0;
    int32_t RampEnd = 0;
    int32_t PeriodicMagnitude = 0;
    int32_t PeriodicOffset = 0;
    int32_t PeriodicPhase = 0;  // hundredths of a degree
    int32_t PeriodicPeriod = 0; // microseconds
    QX_CONDITION ConditionX;
    QX_CONDITION ConditionY;
    bool UseEnvelope = false;
    QX_ENVELOPE Envelope;
};

} // namespace qx
