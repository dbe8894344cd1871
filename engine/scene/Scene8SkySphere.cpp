// Scene8 sky sphere: a textured sphere on mesh-table slot 0, drawn from inside around the camera.
#include "engine/scene/Scene8.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/MeshRecord.h"

namespace qx {

void Scene8::SetSkySphere(bool Enable, Texture8 Texture, float Radius, int32_t SphereAccuracy)
{
    if (!Enable) {
        SkySphereMesh = Mesh8{};
        return;
    }
    if (!SkySphereMesh.isNothing()) return; // a sphere that exists keeps its texture, radius and accuracy
    Mesh8 sphere = Mesh8::construct();
    // One variable is both Slice and Stack, so the sphere is built for SphereAccuracy + 1 of each.
    sphere.CreateSphere(Texture, Radius, SphereAccuracy, SphereAccuracy, -1);
    MeshRecord& rec = sphere.record();
    rec.Geometry.Scale = QX_VECTOR3{1, 1, 1};
    rec.WorldTransform = QX_MATRIX{};
    rec.RotationMatrix = QX_MATRIX{};
    sphere.SetCullMode(1);
    sphere.SetTexture(Texture, -1);
    // Kept only once made, so that a failed attempt can be repeated.
    SkySphereMesh = sphere;
}

void Scene8::RenderSkySphere()
{
    if (SkySphereMesh.isNothing()) {
        QuillmarenGlobal::WriteLog("SCENE : SKYSPHERE NOT CREATED !!! Can't render it !");
        return;
    }
    const QX_VECTOR3 camera = engineState().device.CameraPosition;
    SkySphereMesh.SetPosition(camera.x, camera.y, camera.z);
    SkySphereMesh.Enable(true);
    SkySphereMesh.Render();
}

} // namespace qx
