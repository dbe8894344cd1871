// Public enumerations and records of the mesh object: primitive, vertex and test types, culling, face record.
#pragma once

#include "engine/core/QxTypes.h"

#include <cstdint>
#include <vector>

namespace qx {

enum CONST_QX_PRIMITIVETYPE : int16_t {
    QX_TRIANGLELIST = 4,
    QX_TRIANGLESTRIP = 5,
};

enum CONST_QX_VERTEXTYPE : int16_t {
    QX_COLOR_VERTEX = 706,
    QX_NORMAL_VERTEX = 530,
    QX_NON_LIT_VERTEX = 530,
};

enum CONST_QX_CULLING : int16_t {
    QX_DOUBLESIDED = 1,
    QX_BACK_CULL = 2,
    QX_FRONT_CULL = 3,
};

enum CONST_QX_MESHTYPE : int16_t {
    QX_NORMAL_MESH = 0,
    QX_ANIMATION_FRAME_NOMESH = 1,
    QX_MESH_AND_FRAME = 2,
};

enum CONST_QX_TESTTYPE : int16_t {
    QX_TESTTYPE_BOUNDINGBOX = 1,
    QX_TESTTYPE_BOUNDINGSPHERE = 2,
    QX_TESTTYPE_ACCURATETESTING = 3,
    QX_TESTTYPE_MDL_HITBOXES = 4,
};

// One face group read back: its vertex run (absolute vertex numbers and positions) and appearance.
struct QX_RETURNFACE {
    int32_t VertexCount = 0;
    std::vector<int32_t> VertexIdNumbers;
    std::vector<QX_VECTOR3> VertexPosition;
    int16_t FaceDisabled = 0;
    int32_t TextureId = 0;
    int32_t MaterialId = 0;
};

} // namespace qx
