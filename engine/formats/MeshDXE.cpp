// The DXE reader.
#include "engine/formats/MeshDXE.h"

#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"
#include "engine/formats/ModelFileSupport.h"
#include "engine/formats/ModelText.h"
#include "engine/formats/QxoFileIO.h"

#include "runtime/LoadBudget.h"
#include "runtime/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qx::MeshDXE {

namespace {

constexpr const char* kMethod = "Mesh8.LoadDXE";
constexpr double kWhite = -1; // packed ARGB of opaque white
// A vertex takes eight lines of at least two bytes and becomes a vertex of the mesh (160 bytes): a DXE file
// builds at most 10 bytes per byte, whatever its triangle count says.
constexpr rt::ExpansionBound kBound{12, 4u << 20};

std::string nextLine(ModelText& text)
{
    if (text.atEnd()) throw Error(QX_ERR_INPUT_PAST_END, kMethod, "the file ends before its last vertex");
    return text.readLine();
}

float nextValue(ModelText& text)
{
    const std::string line = nextLine(text);
    const std::optional<double> value = ModelText::wholeNumber(line);
    if (!value) throw Error(QX_ERR_TYPE_MISMATCH, kMethod, "\"" + line + "\" is not a number");
    return float(*value);
}

// The lines from the reading position to the end of the text.
int64_t linesLeft(ModelText text)
{
    int64_t lines = 0;
    for (; !text.atEnd(); ++lines) text.readLine();
    return lines;
}

// The leading number of the line, as a whole count.
int64_t triangleCount(const std::string& line)
{
    const double n = std::nearbyint(rt::val(line));
    if (!(std::fabs(n) <= double(INT32_MAX))) throw Error(QX_ERR_OVERFLOW, kMethod, "the triangle count is too large");
    return int64_t(n);
}

} // namespace

void LoadDXE(const std::string& Filename, Mesh8 mesh)
{
    const std::optional<ClientFile> found = readClientModel(Filename, kMethod);
    if (!found) {
        ModelFileSupport::reportMissingFile(
            "MESH FACTORY : Can't find the mesh " + Filename + ". QX created a blank mesh", "MESH BUILDER",
            "Can't find the mesh " + Filename + "\r\nTODO : Check your path to this file and the filename.");
        return;
    }
    mesh.SetGroupPointer(1);
    const std::vector<uint8_t>& bytes = found->bytes;
    rt::LoadBudget budget("DXE", bytes.size(), kBound);
    ModelText text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    nextLine(text);
    const int64_t n = triangleCount(nextLine(text));
    // Charged before the first vertex: those the count asks for, as far as the lines left hold them.
    chargeLoad(kMethod, uint64_t(std::max<int64_t>(0, std::min(3 * n, linesLeft(text) / 8))),
               ModelFileSupport::kAddedVertexBytes);
    for (int64_t i = 0; i < 3 * n; ++i) {
        float v[8];
        for (float& value : v)
            value = nextValue(text);
        mesh.AddVertex(v[0], v[1], v[2], kWhite, v[6], v[7], v[3], v[4], v[5], false);
    }
}

} // namespace qx::MeshDXE
