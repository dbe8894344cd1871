// Mesh8: the handle object, its binding to a slot and the reset of its mesh.
#include "engine/mesh/Mesh8.h"

#include "engine/mesh/MeshAccess.h"

namespace qx {

// The handle starts unbound and records the engine's mesh state together with the Life value that
// state had at creation.
Mesh8 Mesh8::construct()
{
    auto st = std::make_shared<State>();
    st->Table = &engineState().mesh;
    st->TableLife = st->Table->Life;
    return Mesh8(std::move(st));
}

// A nothing handle fails here with an object-missing error under the caller's method name.
Mesh8::State& Mesh8::state(const char* method) const
{
    if (!state_) {
        throw Error(QX_ERR_OBJECT_MISSING, meshaccess::methodName(method), "the mesh object is nothing");
    }
    return *state_;
}

MeshRecord& Mesh8::recordFor(const char* method) const
{
    return meshaccess::slotRecord(state(method).Slot, method);
}

// Errors from this lookup are reported under GetIndex.
MeshRecord& Mesh8::record() const { return recordFor("GetIndex"); }

int16_t Mesh8::GetIndex() const { return state("GetIndex").Slot; }

void Mesh8::SetIndex(int16_t slot)
{
    State& st = state("SetIndex");
    st.Slot = slot;
    // This keeps the animator's slot in step with the handle; the slot itself is not checked here.
    if (st.KeyFrameAnimator) {
        st.KeyFrameAnimator->SetMeshIndex(slot);
    }
}

int16_t Mesh8::CurrentGroup() const { return state("CurrentGroup").CurrentGroup; }

void Mesh8::ResetMesh()
{
    State& st = state("ResetMesh");
    MeshRecord& rec = recordFor("ResetMesh");
    rec.AdjacencyBuffer.reset();
    rec.OptimizedMesh.reset();
    rec.ProgressiveMesh.reset();
    rec.SkinMesh.reset();
    rec.Water.GridIndexBuffer.reset();
    rec.Water.GridVertexBuffer.reset();
    // Entry 0 is unused, which leaves one empty group 1.
    rec.Geometry.Groups.assign(2, FaceGroup{});
    rec.Geometry.GroupCount = 1;
    rec.CullMode = QX_DOUBLESIDED;
    // A new animator replaces the old one; pointers to the old one held elsewhere keep their slot
    // and are not reset.
    st.KeyFrameAnimator = std::make_shared<KeyFrameAnim8>();
    st.KeyFrameAnimator->SetMeshIndex(st.Slot);
    rec.WorldTransform = QX_MATRIX{};
    rec.RotationMatrix = QX_MATRIX{};
    rec.LocalTransform = QX_MATRIX{};
    rec.Geometry.PrimitiveType = QX_TRIANGLELIST;
    rec.Geometry.Optimized = 0;
    rec.Geometry.LODEnabled = 0;
    rec.Geometry.Scale = QX_VECTOR3{1, 1, 1};
    rec.Geometry.GroupCount = 1;
    // This runs only after the groups are rebuilt, so group 1 exists.
    SetGroupPointer(1);
    rec.CullMode = QX_DOUBLESIDED;
    rec.Geometry.VertexType = QX_NORMAL_VERTEX;
    rec.Enabled = -1;
    rec.MatrixDirty = -1;
}

} // namespace qx
