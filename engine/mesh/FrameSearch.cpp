// FrameSearch: finding a mesh of a hierarchy by its frame name.
#include "engine/mesh/FrameSearch.h"

#include "engine/mesh/MeshAccess.h"

#include <set>

namespace qx::QuillmarenGlobal {

namespace {

// Depth-first, the slot before its children. seen is shared by the whole walk, so a slot already
// entered yields 0 at once instead of being searched again; this covers an ancestor on a cycle and
// a child of two parents.
int16_t search(int16_t slot, const std::string& frameName, std::set<int16_t>& seen)
{
    if (!seen.insert(slot).second) return 0;
    const char* m = "FindChildByFrameName";
    const MeshRecord& rec = meshaccess::slotRecord(slot, m);
    if (rec.FrameName == frameName) return slot;
    // Children are numbered from 1.
    for (int32_t i = 1; i <= rec.ChildCount; ++i) {
        const int16_t found = search(meshaccess::element(rec.Children, i, m, "child"), frameName, seen);
        if (found != 0) return found;
    }
    return 0;
}

} // namespace

int16_t FindChildByFrameName(int16_t slot, const std::string& frameName)
{
    std::set<int16_t> seen;
    return search(slot, frameName, seen);
}

} // namespace qx::QuillmarenGlobal
