// A point light's radius from the light table, drawn on the GL device: beyond it the light lights nothing.
#include "SceneTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/scene/LightEngine8.h"

#include <vector>

namespace scenetest {
namespace lightradius {

class LightRadius : public SceneTest {};

// An 8 x 8 quad 10 ahead of the camera whose corners lie 8.25 from a white point light at (0, 0, -6): lit
// 6 / 8.25 of white where the radius reaches them.
TEST_F(LightRadius, TheRadiusGivenAndSetIsWhereTheLightEnds)
{
    const gfx::DevicePtr dev = useGlDevice(80, 56);
    dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixPerspectiveFovLH(1.5708f, 80.0f / 56.0f, 1, 100));
    dev->SetTransform(gfx::TS_VIEW, Math3D::MatrixTranslation(0, 0, 10));
    dev->SetRenderState(gfx::RS_LIGHTING, 1);
    dev->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    dev->SetRenderState(gfx::RS_AMBIENT, 0);
    gfx::Material m;
    m.Diffuse = {1, 1, 1, 1};
    dev->SetMaterial(m);
    LightEngine8 lights;
    const int16_t lamp = lights.CreatePointLight({0, 0, -6}, 8, 1, 1, 1, 1);
    const std::vector<gfx::NormalVertex> quad = {{-4, 4, 0, 0, 0, -1, 0, 0, 0, 0},
                                                 {4, 4, 0, 0, 0, -1, 0, 0, 0, 0},
                                                 {-4, -4, 0, 0, 0, -1, 0, 0, 0, 0},
                                                 {4, -4, 0, 0, 0, -1, 0, 0, 0, 0}};
    const auto centre = [&] {
        dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->BeginScene();
        dev->SetVertexShader(gfx::FVF_NORMALVERTEX);
        dev->DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad.data(), sizeof(gfx::NormalVertex));
        dev->EndScene();
        return static_cast<int>((pixel(dev->ReadBackBuffer(), 40, 28) >> 16) & 0xFF);
    };
    EXPECT_EQ(centre(), 0) << "radius 8";
    lights.SetLightRadius(lamp, 8.5f);
    EXPECT_FLOAT_EQ(engineState().scene.LightTable.at(size_t(lamp)).Light.Range, 8.5f);
    EXPECT_NEAR(centre(), 186, 2) << "radius 8.5";
    lights.SetLightRadius(lamp, 5);
    EXPECT_EQ(centre(), 0) << "radius 5";
}

} // namespace lightradius
} // namespace scenetest
