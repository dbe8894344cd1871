// Module procedures of the mesh code: the text cut at NUL and the box-in-box test.
#include "engine/mesh/QuillmarenGlobalTypes.h"

#include "engine/mesh/MeshMath.h"

namespace qx::QuillmarenGlobalTypes {

std::string CutAtNul(const std::string& text)
{
    // find gives npos when the text holds no NUL, and then the whole text comes back; a NUL at
    // index 0 gives an empty string.
    const size_t nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}

bool BoxInBox(const QX_MATRIX& worldA, const QX_MATRIX& worldB, QX_VECTOR3 minA, QX_VECTOR3 maxA, QX_VECTOR3 minB,
    QX_VECTOR3 maxB)
{
    // Corner k takes max on x when bit 2 is set, on y for bit 1 and on z for bit 0.
    const QX_VECTOR3 corners[8] = {
        {minA.x, minA.y, minA.z}, {minA.x, minA.y, maxA.z}, {minA.x, maxA.y, minA.z}, {minA.x, maxA.y, maxA.z},
        {maxA.x, minA.y, minA.z}, {maxA.x, minA.y, maxA.z}, {maxA.x, maxA.y, minA.z}, {maxA.x, maxA.y, maxA.z},
    };
    // Carries A's local points through the world into B's own space, so B's box can be tested axis
    // by axis.
    const QX_MATRIX toB = meshmath::multiply(worldA, meshmath::inverse(worldB));
    for (const QX_VECTOR3& corner : corners) {
        const QX_VECTOR3 p = meshmath::transformCoord(corner, toB);
        if (minB.y <= p.y && p.y <= maxB.y && minB.x <= p.x && p.x <= maxB.x && minB.z <= p.z && p.z <= maxB.z) {
            // Any single corner inside is enough.
            return true;
        }
    }
    return false;
}

} // namespace qx::QuillmarenGlobalTypes
