// AI8 path search: the start and end joined to the nodes they see, distances to the end, and the walk.
#include "engine/levels/AI8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/MessagePump.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/levels/Path8.h"

#include <limits>

namespace qx {

namespace {

constexpr float kNoRouteLabel = 10000000.0f;

void logSearchError(const Error& e)
{
    QuillmarenGlobal::WriteLog("Error in FindPath " + e.description() + " " + std::to_string(e.code()));
}

// Runs one step of the search; a failing step is logged and the search goes on.
template <typename Step> void searchStep(Step step)
{
    try {
        step();
    } catch (const Error& e) {
        logSearchError(e);
    } catch (const std::exception& e) {
        logSearchError(Error(QX_ERR_INVALID_CALL, "AI8.FindPath", e.what()));
    }
}

WaypointNode& searchSlot(std::vector<WaypointNode>& nodes, int32_t index)
{
    if (index < 0 || size_t(index) >= nodes.size())
        throw Error(QX_ERR_SUBSCRIPT, "AI8.FindPath", "Subscript out of range");
    return nodes[size_t(index)];
}

int16_t searchNodeNumber(int32_t index)
{
    if (index > std::numeric_limits<int16_t>::max()) throw Error(QX_ERR_OVERFLOW, "AI8.FindPath", "Overflow");
    return int16_t(index);
}

} // namespace

// Joins X (the start or the end slot) both ways to every node it sees. A node's link back sits in the
// one place after its graph links, so the end's replaces the start's.
void AI8::linkSearchEnd(int32_t X)
{
    WaypointNode& x = searchSlot(Nodes, X);
    const int16_t number = searchNodeNumber(X);
    x.Neighbours.assign(1, 0);
    x.Distances.assign(1, 0.0f);
    for (int32_t j = 1; j <= NodeCount; ++j) {
        WaypointNode& node = searchSlot(Nodes, j);
        const float d = QuillmarenMath::VectorLength(QuillmarenMath::SubtractVectors(x.Position, node.Position));
        engineState().mesh.CollisionPrecision = d;
        if (!(d < ResearchRadius)) continue;
        bool visible = false;
        searchStep([&] { visible = Visible(x.Position, node.Position, d); });
        if (!visible) continue;
        x.Neighbours.push_back(int16_t(j));
        x.Distances.push_back(d);
        const size_t back = size_t(node.NeighbourCount) + 1;
        node.Neighbours.resize(back + 1);
        node.Distances.resize(back + 1);
        node.Neighbours[back] = number;
        node.Distances[back] = d;
    }
}

// Label(i) = 1 + the shortest distance from i to E along the links, 0 where E cannot be reached. The sweeps
// end when nothing changes, or after as many as there are labels (lengths are never negative, so a
// shortest route is settled by then).
std::vector<float> AI8::labelsToEnd(int32_t E) const
{
    std::vector<float> labels(size_t(E) + 1, 0.0f);
    labels[size_t(E)] = 1.0f;
    for (size_t sweep = 0; sweep < labels.size(); ++sweep) {
        bool changed = false;
        for (size_t i = 1; i < labels.size() && i < Nodes.size(); ++i) {
            const WaypointNode& node = Nodes[i];
            for (size_t k = 1; k < node.Neighbours.size() && k < node.Distances.size(); ++k) {
                const int16_t n = node.Neighbours[k];
                if (n < 1 || size_t(n) >= labels.size() || labels[size_t(n)] == 0) continue;
                const float via = labels[size_t(n)] + node.Distances[k];
                if (labels[i] == 0 || via < labels[i]) {
                    labels[i] = via;
                    changed = true;
                }
            }
        }
        if (!changed) break;
    }
    return labels;
}

// From S, always to the neighbour with the shortest way on to E; yields to the client each step. False
// when a step has nowhere to go, the walk takes more steps than there are nodes, or the graph is deleted.
bool AI8::walk(const std::vector<float>& labels, int32_t S, int32_t E, std::vector<int32_t>& route)
{
    const std::shared_ptr<bool> alive = alive_;
    int32_t C = S;
    for (int32_t steps = 0; steps < E; ++steps) {
        int32_t best = 0;
        float bestCost = 0;
        if (size_t(C) < Nodes.size()) {
            const WaypointNode& node = Nodes[size_t(C)];
            for (size_t k = 1; k < node.Neighbours.size() && k < node.Distances.size(); ++k) {
                const int16_t n = node.Neighbours[k];
                if (n < 1 || size_t(n) >= labels.size()) continue;
                const float label = labels[size_t(n)];
                if (label == 0 || !(label < kNoRouteLabel)) continue;
                const float cost = node.Distances[k] + label;
                if (best == 0 || cost < bestCost) {
                    best = n;
                    bestCost = cost;
                }
            }
        }
        MessagePump::runOnce();
        if (!*alive) break;
        if (best == 0) break;
        route.push_back(best);
        if (best == E) return true;
        C = best;
    }
    QuillmarenGlobal::WriteLog("No found in searching");
    return false;
}

bool AI8::FindPath(const QX_VECTOR3& StartPos, const QX_VECTOR3& EndPos, std::shared_ptr<Path8>& StorePath)
{
    const int32_t N = NodeCount, S = N + 1, E = N + 2;
    searchStep([&] { searchSlot(Nodes, S).Position = StartPos; });
    searchStep([&] { searchSlot(Nodes, E).Position = EndPos; });
    // Links back from an earlier search would lead to its start or end from nodes that cannot see this
    // one's: every node keeps only its graph links before this search adds its own.
    for (int32_t j = 1; j <= N && size_t(j) < Nodes.size(); ++j) {
        WaypointNode& node = Nodes[size_t(j)];
        const size_t keep = size_t(node.NeighbourCount) + 1;
        if (node.Neighbours.size() > keep) node.Neighbours.resize(keep);
        if (node.Distances.size() > keep) node.Distances.resize(keep);
    }
    searchStep([&] { linkSearchEnd(S); });
    searchStep([&] { linkSearchEnd(E); });
    std::vector<int32_t> route;
    if (!walk(labelsToEnd(E), S, E, route)) return false;
    auto path = std::make_shared<Path8>();
    path->AddPathNode(StartPos);
    for (int32_t n : route) {
        if (size_t(n) >= Nodes.size()) {
            QuillmarenGlobal::WriteLog("No found in searching");
            return false;
        }
        path->AddPathNode(Nodes[size_t(n)].Position);
    }
    path->AddPathNode(EndPos);
    StorePath = path;
    return true;
}

} // namespace qx
