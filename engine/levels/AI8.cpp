// AI8: nodes, the graph build, nodes from level entities and the graph file.
#include "engine/levels/AI8.h"

#include "engine/names/ClientFile.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/LoadRefusal.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/levels/BSPTree8.h"
#include "engine/names/WriteName.h"
#include "engine/scene/Scene8.h"
#include "runtime/Errors.h"
#include "runtime/Paths.h"

#include <limits>

namespace qx {

namespace {

// Graph files are a few hundred kilobytes; anything far larger is not one.
constexpr uint64_t kMaxGraphBytes = 64ull << 20;

} // namespace

AI8::AI8() : alive_(std::make_shared<bool>(true)) {}

AI8::~AI8()
{
    *alive_ = false;
}

void AI8::SetFindPathParameters(float fResearchRadius, float fMaxChangeAltitude)
{
    ResearchRadius = fResearchRadius;
    MaxChangeAltitude = fMaxChangeAltitude;
}

void AI8::AddNode(const QX_VECTOR3& Position)
{
    if (NodeCount == std::numeric_limits<int16_t>::max())
        throw Error(QX_ERR_OVERFLOW, "AI8.AddNode", "the graph holds the most nodes it can");
    NodeCount = int16_t(NodeCount + 1);
    Nodes.resize(size_t(NodeCount) + 1); // drops the spare slots of an earlier graph build
    Nodes.back().Position = Position;
}

bool AI8::Visible(const QX_VECTOR3& A, const QX_VECTOR3& B, float d)
{
    engineState().mesh.CollisionPrecision = d;
    return !currentScene().Collide(A, B, QX_TESTTYPE_ACCURATETESTING, true);
}

void AI8::CreateAIGraph()
{
    try {
        QuillmarenGlobal::WriteLog("AI Graph creating... " + std::to_string(NodeCount) + " nodes");
        if (engineState().core.ConsoleEnabled) QuillmarenGlobal::PresentFrame();
    } catch (const std::exception&) {
    }
    const float savedPrecision = engineState().mesh.CollisionPrecision;
    for (size_t i = 1; i <= size_t(NodeCount) && i < Nodes.size(); ++i) {
        WaypointNode& node = Nodes[i];
        node.Neighbours.assign(1, 0);
        node.Distances.assign(1, 0.0f);
        node.NeighbourCount = 0;
        for (size_t j = 1; j <= size_t(NodeCount) && j < Nodes.size(); ++j) {
            if (j == i) continue;
            const QX_VECTOR3& a = node.Position;
            const QX_VECTOR3& b = Nodes[j].Position;
            const float d = QuillmarenMath::VectorLength(QuillmarenMath::SubtractVectors(a, b));
            try {
                engineState().mesh.CollisionPrecision = d;
                if (!(d < ResearchRadius) || !Visible(a, b, d)) continue;
            } catch (const std::exception&) {
                continue;
            }
            // Climbing is never refused: only a drop of MaxChangeAltitude or more is.
            if (a.y - b.y >= MaxChangeAltitude) continue;
            node.Neighbours.push_back(int16_t(j));
            node.Distances.push_back(d);
            node.NeighbourCount = int16_t(node.NeighbourCount + 1);
        }
    }
    Nodes.resize(Nodes.size() + 2); // the search's start and end
    engineState().mesh.CollisionPrecision = savedPrecision;
}

void AI8::ImportFromBSP(BSPTree8& BSP)
{
    std::string text = BSP.GetEntityText();
    if (text.find('{') == std::string::npos || text.find('}') == std::string::npos)
        throw Error(QX_ERR_INVALID_CALL, "AI8.ImportFromBSP", "the level's entity text holds no entity block");
    // An empty text would make the block search start over at the level's whole text.
    while (text.size() >= 10) {
        const EntitySearchResult found = BSP.FindNextEntityBlock("classname", "info_node", text);
        if (found.Block.empty()) break;
        QX_VECTOR3 origin = BSPTree8::ParseVector(BSPTree8::GetEntityValue(found.Block, "origin"));
        AddNode(BSP.LevelToWorld(origin));
        text = found.Rest;
    }
    CreateAIGraph();
}

void AI8::ExportGraph(const std::string& Filename)
{
    const std::vector<uint8_t> bytes = writeWaypointGraph({Nodes, NodeCount});
    std::string error;
    if (!rt::writeFileAtomically(nameForWrite(Filename), bytes, &error))
        throw Error(QX_ERR_PATH_ACCESS, "AI8.ExportGraph", Filename + ": " + error);
}

void AI8::ImportGraph(const std::string& Filename)
{
    // Whatever fails below the reader (an allocation) is its error too.
    try {
        // On disk or in the open archive, read in memory.
        std::string error;
        const std::optional<ClientFile> file = readClientFile(Filename, kMaxGraphBytes, error);
        if (!file) throw Error(QX_ERR_FILE_NOT_FOUND, "AI8.ImportGraph", Filename + ": " + error);
        const std::vector<uint8_t>* bytes = &file->bytes;
        if (bytes->size() < 4 || std::string(bytes->begin(), bytes->begin() + 4) != "QXAI") {
            QuillmarenGlobal::WriteLog("AI Import graph error : " + Filename +
                                       " isn't a good Quillmaren AI Graph file");
            return;
        }
        // A damaged file leaves the graph as it was.
        try {
            WaypointGraph graph = readWaypointGraph(*bytes);
            Nodes = std::move(graph.Nodes);
            NodeCount = graph.NodeCount;
        } catch (const rt::FormatError& e) {
            throw Error(QX_ERR_BAD_RECORD_NUMBER, "AI8.ImportGraph", Filename + " is damaged: " + e.what());
        }
    } catch (...) {
        LoadRefusal::rethrowAsError("AI8.ImportGraph", Filename);
    }
}

} // namespace qx
