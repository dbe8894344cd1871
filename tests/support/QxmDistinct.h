// A native model file whose every field holds a value of its own, for the mesh and the actor reader tests.
#pragma once

#include "tests/support/QxmWriter.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qxtest {

// Four vertices; face 0 is (0, 1, 2), faces 1 and 2 are (2, 1, 3) and (3, 0, 2). Group "Front" (face 0)
// takes material 1, group "Back" (faces 1 and 2) material 0; the integer at the start of each group record
// names the other material. Material 1's texture name has blanks around it. Two bones (the second a child
// of the first) with keys, two animations, a bone per vertex.
inline QxmModel distinctQxm()
{
    QxmModel m;
    m.vertices = {{1, 2, 3, 0.1f, 0.2f, 0.3f, 0.125f, 0.625f},
                  {-4, 5, -6, 0.4f, 0.5f, 0.6f, 0.25f, 0.875f},
                  {7, -8, 9, 0.7f, 0.8f, 0.9f, 0.375f, 0.0625f},
                  {-10, 11, 12, -0.1f, -0.2f, -0.3f, 0.5f, 0.3125f}};
    m.indices = {0, 1, 2, 2, 1, 3, 3, 0, 2};
    m.groups = {{1, 0, 1, "Front"}, {0, 1, 3, "Back"}};
    QxmMaterial zero, one;
    zero.ambient = {0.1f, 0.2f, 0.3f, 0.4f};
    zero.diffuse = {0.5f, 0.6f, 0.7f, 0.8f};
    zero.specular = {0.9f, 0.15f, 0.25f, 0.35f};
    zero.emissive = {0.45f, 0.55f, 0.65f, 0.75f};
    zero.texture = "zero.bmp";
    one.ambient = {0.05f, 0.1f, 0.15f, 0.2f};
    one.diffuse = {0.3f, 0.35f, 0.4f, 0.45f};
    one.specular = {0.5f, 0.55f, 0.6f, 0.65f};
    one.emissive = {0.7f, 0.75f, 0.8f, 0.85f};
    one.texture = "  one.bmp ";
    m.materials = {zero, one};
    m.animations = {{"walk", 3, 17}, {"wave", 21, 40}};
    QxmBone root, child;
    root.id = -1;
    root.position = {1.5f, 2.5f, 3.5f};
    root.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
    root.positionKeys = {{2, {4, 5, 6}}, {8, {7, 8, 9}}};
    root.rotationKeys = {{5, {0.11f, 0.22f, 0.33f, 0.44f}}};
    root.name = "root";
    child.id = 0;
    child.position = {-1, -2, -3};
    child.rotationKeys = {{1, {0.5f, 0.6f, 0.7f, 0.8f}}, {9, {0.9f, 0.1f, 0.2f, 0.3f}}};
    child.name = "child";
    m.bones = {root, child};
    m.vertexBones = {1, 0, 1, 0};
    return m;
}

// The file's bytes with the integer at the start of each group record naming the other material.
inline std::vector<uint8_t> distinctQxmBytes()
{
    const QxmModel m = distinctQxm();
    std::vector<uint8_t> bytes = writeQxm(m);
    int32_t groupOffset = 0;
    std::memcpy(&groupOffset, bytes.data() + 44, 4);
    for (size_t g = 0; g < m.groups.size(); ++g) {
        const int32_t other = 1 - m.groups[g].material;
        std::memcpy(bytes.data() + size_t(groupOffset) + 60 * g, &other, 4);
    }
    return bytes;
}

} // namespace qxtest
