// A vector as the engine's files store it: three little-endian 32-bit floats, x, y, z.
#pragma once

#include "engine/core/QxTypes.h"
#include "runtime/BinaryRecord.h"

namespace qx {

inline QX_VECTOR3 readVector3(rt::BinaryReader& in)
{
    QX_VECTOR3 v;
    v.x = in.readF32();
    v.y = in.readF32();
    v.z = in.readF32();
    return v;
}

inline void writeVector3(rt::BinaryWriter& out, const QX_VECTOR3& v)
{
    out.writeF32(v.x);
    out.writeF32(v.y);
    out.writeF32(v.z);
}

} // namespace qx
