// HalfLifeCharge: what the Half-Life world build makes of a file, charged to the load before it is made.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/levels/HalfLifeLevel.h"

#include <algorithm>

namespace qx::levels {

// A Half-Life face spans at most 17 luxels a side; a larger extent comes from a broken texture projection
// (and many faces sharing one block of luxels would otherwise make as many large textures).
inline constexpr float kMaxLuxels = 64;

inline float textureS(const QX_VECTOR3& P, const HlTexInfo& T)
{
    return -P.x * T.S.x + P.y * T.S.y + P.z * T.S.z + T.SOffset;
}

inline float textureT(const QX_VECTOR3& P, const HlTexInfo& T)
{
    return -P.x * T.T.x + P.y * T.T.y + P.z * T.T.z + T.TOffset;
}

// The lightmap of a face: its size in luxels and the centre of its corners' texture coordinates.
struct LuxelExtent {
    float Width = 0, Height = 0, CentreS = 0, CentreT = 0;
    bool usable() const { return Width >= 1 && Width <= kMaxLuxels && Height >= 1 && Height <= kMaxLuxels; }
};

// The texture coordinates of a face's corners (level space, X mirrored), gathered one corner at a time.
class LuxelBox {
public:
    void add(const QX_VECTOR3& P, const HlTexInfo& T)
    {
        const float s = textureS(P, T), t = textureT(P, T);
        minS_ = std::min(minS_, s);
        maxS_ = std::max(maxS_, s);
        minT_ = std::min(minT_, t);
        maxT_ = std::max(maxT_, t);
    }
    LuxelExtent extent() const;

private:
    float minS_ = 100000, maxS_ = -100000, minT_ = 100000, maxT_ = -100000;
};

// Charges the running load with what BuildHalfLifeWorld makes of the level (and, with `lightmaps`, what
// its lightmaps make) before any of it is made. Faces own their corners (the reader checks it), but any
// number of them may name one edge or one block of luxels: every face counts.
void chargeHalfLifeWorld(const HalfLifeLevel& L, bool lightmaps);

} // namespace qx::levels
