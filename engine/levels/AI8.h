// AI8: a waypoint graph for characters and cameras: nodes, visible links, its "QXAI" file and path search.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/levels/WaypointFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class BSPTree8;
class Path8;

class AI8 {
public:
    AI8();
    ~AI8();
    AI8(const AI8&) = delete;
    AI8& operator=(const AI8&) = delete;

    // Public slots, in the type library's order.
    void AddNode(const QX_VECTOR3& Position);
    // Links every node to each other node that is near, visible and not too far below it.
    void CreateAIGraph();
    void ExportGraph(const std::string& Filename);
    // A route from StartPos to EndPos through the graph, as a new path; false (logged) when none.
    bool FindPath(const QX_VECTOR3& StartPos, const QX_VECTOR3& EndPos, std::shared_ptr<Path8>& StorePath);
    void ImportFromBSP(BSPTree8& BSP);
    void ImportGraph(const std::string& Filename);
    void SetFindPathParameters(float fResearchRadius, float fMaxChangeAltitude);

    float ResearchRadius = 60.0f;
    float MaxChangeAltitude = 50.0f;
    // Nodes 1 to NodeCount; after CreateAIGraph two spare slots follow for a search's start and end.
    std::vector<WaypointNode> Nodes;
    int16_t NodeCount = 0;

private:
    // Sets CollisionPrecision to d and asks the whole scene whether the segment is free.
    static bool Visible(const QX_VECTOR3& A, const QX_VECTOR3& B, float d);
    void linkSearchEnd(int32_t X);
    std::vector<float> labelsToEnd(int32_t E) const;
    bool walk(const std::vector<float>& labels, int32_t S, int32_t E, std::vector<int32_t>& route);

    // False once the object is gone: a search that yields to the client checks it before going on.
    std::shared_ptr<bool> alive_;
};

} // namespace qx
