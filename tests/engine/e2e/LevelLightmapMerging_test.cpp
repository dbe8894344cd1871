// OpenArena's q3dm6ish with its game textures, offscreen: the GL device draws each texture pass and the
// lightmap pass after it as one multitextured pass, and the pictures from the level's player starts are those
// of every call going to GL as it comes, byte for byte, but where two faces of a pass lie at the same depth.
#include "E2EScenes.h"

#include "engine/platform/gfx/GlDevice.h"
#include "tests/support/OpenArenaGame.h"

namespace e2etest {
namespace lightmapmerging {

constexpr int kMergeWidth = 400, kMergeHeight = 300, kStarts = 4;

class LevelLightmapMerging : public EngineRun {
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        start(kMergeWidth, kMergeHeight, false);
    }

    // A one-level texture of one colour.
    static gfx::TexturePtr plain(uint32_t argb)
    {
        gfx::TexturePtr t = engineState().device.Device3D->CreateTexture(8, 8, 1, gfx::FMT_X8R8G8B8);
        int32_t pitch = 0;
        auto bytes = t->LockRect(0, &pitch);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) std::memcpy(bytes.data() + y * pitch + x * 4, &argb, 4);
        t->UnlockRect(0);
        return t;
    }
};

TEST_F(LevelLightmapMerging, TheLevelFromItsStartsShowsThePicturesOfTheSeparatePasses)
{
    std::string game = qxtest::openArenaGame("q3dm6ish.bsp", folder() + "/game");
    ASSERT_FALSE(game.empty()) << "sample data missing: run ./scripts/sample-data";
    engine->SetSearchDirectory(game);
    auto scene = Scene8::create();
    scene->SetViewFrustum(70, 20000);
    auto level = BSPTree8::create();
    std::string map = "maps/q3dm6ish.bsp";
    level->Load(map);
    // Every face every frame: the pictures do not depend on when the list of visible faces is renewed.
    level->SetParameters(true, false, QX_DOUBLESIDED, false);
    auto& gl = dynamic_cast<gfx::GlDevice&>(*engineState().device.Device3D);
    // White textures and half-grey lightmaps show where faces of a pass meet at one depth: there the separate
    // passes multiply by the lightmap more than once.
    const std::vector<gfx::TexturePtr> textures = level->LevelTextures, lightmaps = level->LightmapPages;
    const gfx::TexturePtr white = plain(0xFFFFFFFFu), grey = plain(0xFF808080u);
    std::string text = level->GetEntityText();
    int sameDepth = 0;
    for (int k = 0; k < kStarts; ++k) {
        const EntitySearchResult found = level->FindNextEntityBlock("classname", "info_player_deathmatch", text);
        ASSERT_FALSE(found.Block.empty()) << "start " << k;
        text = found.Rest;
        QX_VECTOR3 o = BSPTree8::ParseVector(BSPTree8::GetEntityValue(found.Block, "origin"));
        const float a = std::stof(BSPTree8::GetEntityValue(found.Block, "angle")) * 3.14159265f / 180;
        QX_VECTOR3 ahead{o.x + 100 * std::cos(a), o.y + 100 * std::sin(a), o.z + 26};
        o.z += 26;
        const QX_VECTOR3 eye = level->LevelToWorld(o), target = level->LevelToWorld(ahead);
        const auto draw = [&](bool merging) {
            gl.setDrawMerging(merging);
            return frame([&] {
                scene->SetCamera(eye.x, eye.y, eye.z, target.x, target.y, target.z);
                level->Render();
            });
        };
        int64_t before = gl.glDrawCount();
        const Picture merged = draw(true);
        const int64_t mergedDraws = gl.glDrawCount() - before;
        before = gl.glDrawCount();
        const Picture separate = draw(false);
        const int64_t separateDraws = gl.glDrawCount() - before;
        for (auto& t : level->LevelTextures) t = t ? white : t;
        for (auto& t : level->LightmapPages) t = t ? grey : t;
        const Picture depths = draw(false);
        level->LevelTextures = textures;
        level->LightmapPages = lightmaps;
        gl.setDrawMerging(true);

        EXPECT_GT(litShare(separate), 0.5) << "start " << k;
        int differ = 0, tied = 0;
        for (int y = 0; y < kMergeHeight; ++y)
            for (int x = 0; x < kMergeWidth; ++x) {
                const bool tie = ((qxtest::rgb32(depths, x, y) >> 16) & 255) < 100 &&
                                 (qxtest::rgb32(depths, x, y) & 0xFFFFFF) != 0;
                tied += tie ? 1 : 0;
                if (!tie && qxtest::rgb32(merged, x, y) != qxtest::rgb32(separate, x, y) && differ++ < 5)
                    ADD_FAILURE() << "start " << k << " (" << x << ", " << y << "): " << std::hex
                                  << qxtest::rgb32(merged, x, y) << " against " << qxtest::rgb32(separate, x, y);
            }
        EXPECT_EQ(differ, 0) << "start " << k;
        sameDepth += tied;
        // The level's draws went as a few multitextured ones.
        EXPECT_LT(mergedDraws * 20, separateDraws) << "start " << k;
    }
    // Faces of the level meeting at one depth are few: some coplanar faces and intersections.
    EXPECT_LT(sameDepth, kStarts * kMergeWidth * kMergeHeight / 1000);
    expectCleanLog({"Error loading surface : noshader no found.", "TEXTURE FACTORY : Load Texture (707): *"});
}

} // namespace lightmapmerging
} // namespace e2etest
