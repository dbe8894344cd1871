// Tests of the indexed mesh's optimisation and adjacency: runs reordered whole, places that are not numbers.
#include "engine/mesh/DxMesh.h"
#include "engine/platform/gfx/GfxTypes.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace dxoptimizetest {

using namespace qx;
using Triangle = std::array<uint32_t, 3>;

// A mesh of positions only, with 32-bit indices.
std::shared_ptr<DxMesh> positionMesh(const std::vector<QX_VECTOR3>& positions, const std::vector<uint32_t>& indices,
    const std::vector<uint32_t>& attributes)
{
    auto mesh = std::make_shared<DxMesh>(std::make_shared<gfx::RecordingDevice>(), int32_t(attributes.size()),
        int32_t(positions.size()), DXMESH_32BIT, gfx::FVF_XYZ);
    std::memcpy(mesh->LockVertexBuffer().data(), positions.data(), positions.size() * sizeof(QX_VECTOR3));
    mesh->UnlockVertexBuffer();
    mesh->setIndexList(indices);
    std::copy(attributes.begin(), attributes.end(), mesh->LockAttributeBuffer().begin());
    mesh->UnlockAttributeBuffer();
    return mesh;
}

// A triangle turned to start at its smallest number, keeping its winding.
Triangle turned(Triangle t)
{
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// Per attribute, the triangles of the mesh (by vertex number, turned), sorted.
std::map<uint32_t, std::vector<Triangle>> trianglesByAttribute(const DxMesh& mesh)
{
    const std::vector<uint32_t> indices = mesh.indexList();
    std::map<uint32_t, std::vector<Triangle>> out;
    for (size_t f = 0; f < mesh.attributeData().size(); ++f)
        out[mesh.attributeData()[f]].push_back(turned({indices[f * 3], indices[f * 3 + 1], indices[f * 3 + 2]}));
    for (auto& [attribute, triangles] : out) std::sort(triangles.begin(), triangles.end());
    return out;
}

// A 9 x 7 grid of vertices, two triangles a cell of alternate winding, and five attributes dealt in turn.
struct Grid {
    std::vector<QX_VECTOR3> positions;
    std::vector<uint32_t> indices, attributes;

    Grid()
    {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) positions.push_back({float(x), float(y), float(x * y % 3)});
        for (uint32_t y = 0; y < 6; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                const uint32_t a = y * 9 + x, b = a + 1, c = a + 9, d = c + 1;
                if ((x + y) % 2 == 1)
                    indices.insert(indices.end(), {a, b, c, b, c, d});
                else
                    indices.insert(indices.end(), {a, c, b, b, d, c});
                attributes.push_back(uint32_t(attributes.size() * 7 % 5));
                attributes.push_back(uint32_t(attributes.size() * 7 % 5));
            }
        }
    }
};

TEST(DxMeshOptimize, EachAttributeRunReorderedForTheCacheKeepsItsOwnTriangles)
{
    const Grid grid;
    auto mesh = positionMesh(grid.positions, grid.indices, grid.attributes);
    const auto before = trianglesByAttribute(*mesh);
    ASSERT_EQ(before.size(), 5u);
    std::vector<uint32_t> adjacency(grid.attributes.size() * 3);
    mesh->GenerateAdjacency(adjacency);
    const std::vector<uint32_t> remap = mesh->OptimizeInplace(DXMESHOPT_ATTRSORT | DXMESHOPT_VERTEXCACHE, adjacency);
    ASSERT_EQ(remap.size(), grid.positions.size());
    for (size_t v = 0; v < remap.size(); ++v) EXPECT_EQ(remap[v], v);
    EXPECT_TRUE(std::is_sorted(mesh->attributeData().begin(), mesh->attributeData().end()));
    EXPECT_EQ(trianglesByAttribute(*mesh), before);
}

TEST(DxMeshOptimize, CompactedRunsKeepTheirTrianglesPlaces)
{
    const Grid grid;
    auto mesh = positionMesh(grid.positions, grid.indices, grid.attributes);
    // Per attribute, the triangles by the places of their corners, turned to start at the least place.
    auto places = [](const DxMesh& m) {
        using Place = std::array<float, 3>;
        std::map<uint32_t, std::vector<std::array<Place, 3>>> out;
        const std::vector<uint32_t> indices = m.indexList();
        for (size_t f = 0; f < m.attributeData().size(); ++f) {
            std::array<Place, 3> t{};
            for (size_t c = 0; c < 3; ++c) {
                const QX_VECTOR3 v = m.position(int32_t(indices[f * 3 + c]));
                t[c] = {v.x, v.y, v.z};
            }
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            out[m.attributeData()[f]].push_back(t);
        }
        for (auto& [a, list] : out) std::sort(list.begin(), list.end());
        return out;
    };
    const auto before = places(*mesh);
    std::vector<uint32_t> adjacency(grid.attributes.size() * 3);
    mesh->GenerateAdjacency(adjacency);
    mesh->OptimizeInplace(DXMESHOPT_COMPACT | DXMESHOPT_ATTRSORT | DXMESHOPT_VERTEXCACHE, adjacency);
    EXPECT_EQ(places(*mesh), before);
}

TEST(DxMeshOptimize, ARunOfThousandsOfTrianglesRoundOneVertexKeepsItsOrder)
{
    // A fan of 3000 triangles round vertex 0, in shuffled order; then 40 triangles of a strip, reordered as ever.
    std::mt19937 random(7);
    std::vector<QX_VECTOR3> positions{{0, 0, 0}};
    for (int k = 0; k <= 3000; ++k) positions.push_back({std::cos(k * 0.002f), std::sin(k * 0.002f), 0});
    std::vector<Triangle> fan;
    for (uint32_t k = 1; k <= 3000; ++k) fan.push_back({0, k, k + 1});
    std::shuffle(fan.begin(), fan.end(), random);
    std::vector<uint32_t> indices, attributes;
    for (const Triangle& t : fan) {
        indices.insert(indices.end(), t.begin(), t.end());
        attributes.push_back(0);
    }
    const Grid grid;
    const uint32_t first = uint32_t(positions.size());
    positions.insert(positions.end(), grid.positions.begin(), grid.positions.end());
    for (size_t k = 0; k < 120; ++k) indices.push_back(first + grid.indices[k]);
    attributes.insert(attributes.end(), 40, 1);
    auto mesh = positionMesh(positions, indices, attributes);
    std::vector<uint32_t> adjacency(attributes.size() * 3);
    mesh->GenerateAdjacency(adjacency);
    const auto before = trianglesByAttribute(*mesh);
    mesh->OptimizeInplace(DXMESHOPT_ATTRSORT | DXMESHOPT_VERTEXCACHE, adjacency);
    const std::vector<uint32_t> after = mesh->indexList();
    EXPECT_TRUE(std::equal(indices.begin(), indices.begin() + 9000, after.begin()));
    EXPECT_EQ(trianglesByAttribute(*mesh), before);
}

TEST(DxMeshOptimize, AdjacencyStaysInsideTheMeshWhenPlacesAreNotNumbers)
{
    // Triangles of their own corners over a 12 x 5 grid of places, a fifth of them overflowed to NaN or
    // infinity, and the two triangles of cell 0 meeting at x = 0 and x = -0.
    std::mt19937 random(53);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<QX_VECTOR3> positions;
    std::vector<uint32_t> indices, attributes;
    auto place = [&](int x, int y) {
        const uint32_t roll = random() % 10;
        const float fx = roll == 0 ? nan : roll == 1 ? inf : float(x);
        return QX_VECTOR3{fx, float(y), 0};
    };
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 12; ++x) {
            for (const auto& corner : {std::array<int, 6>{0, 0, 0, 1, 1, 0}, std::array<int, 6>{1, 0, 0, 1, 1, 1}}) {
                for (int c = 0; c < 3; ++c) {
                    indices.push_back(uint32_t(positions.size()));
                    positions.push_back(place(x + corner[size_t(c) * 2], y + corner[size_t(c) * 2 + 1]));
                }
                attributes.push_back(0);
            }
        }
    }
    // Cell 0: the first triangle's corner (0, 1) and the second's (-0, 1) are one place, as are their (1, 0).
    positions[1] = {0.0f, 1, 0};
    positions[2] = {1, 0, 0};
    positions[3] = {1, 0, 0};
    positions[4] = {-0.0f, 1, 0};
    auto mesh = positionMesh(positions, indices, attributes);
    const uint32_t faces = uint32_t(attributes.size());
    std::vector<uint32_t> adjacency(faces * 3);
    mesh->GenerateAdjacency(adjacency);
    for (uint32_t f = 0; f < faces; ++f) {
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t n = adjacency[f * 3 + e];
            if (n == DXMESH_NO_NEIGHBOUR) continue;
            ASSERT_LT(n, faces);
            const auto back = adjacency.begin() + std::ptrdiff_t(n * 3);
            EXPECT_NE(std::find(back, back + 3, f), back + 3) << f << " " << n;
        }
    }
    EXPECT_EQ(adjacency[1], 1u); // the first triangle's second edge, (0, 1) to (1, 0), is the second's first
    EXPECT_EQ(adjacency[3], 0u);
}

} // namespace dxoptimizetest
