// What the landscape's optional arguments give when left out: the sun's and a sky object's size,
// a cloud layer's flags, height and tiling, the rain's fall, wind and spread, and the paging radius.
#include "LandscapeTestSupport.h"

#include "engine/overlay/ParticleSystem8.h"

namespace landtest {
namespace {

class LandscapeDefaults : public LandscapeTest {};

TEST_F(LandscapeDefaults, SkyCallsLeftShortTakeTheirDocumentedValues)
{
    Landscape8& l = newLandscape();
    l.InitSun(Texture8{3}, {10, 20, 30});
    const LandscapeSky& sky = l.state().Sky;
    // A quad of size s spans 200 s each way (size 0.5 gives 100).
    EXPECT_FLOAT_EQ(sky.SunQuad[1].y, -200);
    EXPECT_FLOAT_EQ(sky.SunQuad[4].z, 200);
    EXPECT_EQ(l.InitNewSkyObject(Texture8{2}, {1, 2, 3}), 0);
    EXPECT_FLOAT_EQ(sky.SkyObjects[0].Corners[4].y, 200);
    const gfx::Material& m = engineState().scene.MaterialTable.at(size_t(sky.SkyObjects[0].Material)).Material;
    // Its material is bright white whatever colour is asked (ChangeSkyObjectColor tints it afterwards).
    EXPECT_FLOAT_EQ(m.Emissive.r, 2.0f);
    EXPECT_FLOAT_EQ(m.Emissive.g, 2.0f);
    EXPECT_FLOAT_EQ(m.Emissive.b, 2.0f);

    l.InitClouds(Texture8{4});
    ASSERT_EQ(sky.CloudLayers.size(), 2u) << "one layer, numbered 1";
    EXPECT_EQ(sky.CloudFlags, QX_CLOUD_MOVE);
    const CloudLayer& c = sky.CloudLayers[1];
    EXPECT_EQ(c.Texture, 4);
    EXPECT_FLOAT_EQ(c.Corners[1].y, 500);
    EXPECT_FLOAT_EQ(c.TilingX, 1);
    EXPECT_FLOAT_EQ(c.TilingY, 1);
    EXPECT_FLOAT_EQ(c.Corners[4].u, 1);
    EXPECT_FLOAT_EQ(c.Corners[4].v, 1);

    l.InitRain(2, Texture8{});
    ASSERT_TRUE(l.rain());
    const ParticleSystemState& r = l.rain()->State();
    EXPECT_FLOAT_EQ(r.AutoVelocity.x, 0);
    EXPECT_FLOAT_EQ(r.AutoVelocity.y, -1);
    EXPECT_FLOAT_EQ(r.AutoVelocity.z, 0);
    EXPECT_FLOAT_EQ(r.AutoRandom.x, 0.1f);
    EXPECT_FLOAT_EQ(r.AutoRandom.y, 0.1f);
    EXPECT_FLOAT_EQ(r.AutoRandom.z, 0.1f);
}

TEST_F(LandscapeDefaults, PagingLeftShortReachesFiveChunks)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    l.SetPagingSystem(true);
    EXPECT_EQ(l.state().VisibleChunk, 5);
    EXPECT_EQ(l.state().PagingEnabled, -1);
}

} // namespace
} // namespace landtest
