// Full tables of the scene: textures, materials, lights and shaders filled to their last slot, refused past
// it with the table unchanged, and a freed slot taken again.
#include "SceneTestSupport.h"

#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/ScriptLines.h"
#include "engine/scene/ShaderScript.h"

#include <fstream>

namespace scenetest {
namespace {

// Slots are int16_t and are taken from 1, so this largest int16_t value is both the last slot and
// the full count.
constexpr int32_t kLastSlot = 32767;

// One table as its own allocation function fills it.
struct TableCase {
    const char* table;
    std::function<int32_t()> take;            // takes one slot
    std::function<void(int32_t)> giveBack;    // frees a slot
    // The table's own count field, checked against kLastSlot when the table is full.
    std::function<int32_t()> count;
    // The size of the backing table. A refusal must not grow it.
    std::function<size_t()> records;
    std::function<std::string(int32_t)> held; // what a slot holds, to see that a refusal changed nothing
};

class TableFill : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        engineState().shader = ShaderState{};
        useRecordingDevice();
        lights_.KeepLightsOnTerminate();
    }
    void TearDown() override
    {
        engineState().shader = ShaderState{};
        SceneTest::TearDown();
    }

    // Each case drives one table through its own factory calls. The light cases capture this, so
    // they run only while the fixture and its lights_ are alive.
    std::vector<TableCase> cases()
    {
        SceneState& s = engineState().scene;
        return {
            {"texture", [] { return int32_t(TextureFactory8().AllocateTextureSlot()); },
             [](int32_t slot) {
                 Texture8 t{int16_t(slot)};
                 TextureFactory8().DeleteTexture(t);
             },
             [&s] { return int32_t(s.TextureCount); }, [&s] { return s.TextureTable.size(); },
             [&s](int32_t slot) { return s.TextureTable.at(size_t(slot)).Name + std::to_string(s.TextureTable.at(size_t(slot)).InUse); }},
            {"material", [] { return int32_t(MaterialFactory8().CreateMaterial()); },
             [](int32_t slot) { MaterialFactory8().DeleteMaterial(int16_t(slot)); },
             [&s] { return int32_t(s.MaterialCount); }, [&s] { return s.MaterialTable.size(); },
             [&s](int32_t slot) { return s.MaterialTable.at(size_t(slot)).Name + std::to_string(s.MaterialTable.at(size_t(slot)).InUse); }},
            {"light", [this] { return int32_t(lights_.CreatePointLight({1, 2, 3}, 10, 1, 1, 1, 1)); },
             [this](int32_t slot) { lights_.DeleteLight(int16_t(slot)); },
             [&s] { return s.LightCount; }, [&s] { return s.LightTable.size(); },
             [&s](int32_t slot) { return std::to_string(s.LightTable.at(size_t(slot)).InUse); }},
        };
    }

    LightEngine8 lights_;
};

TEST_F(TableFill, EachTableFillsToItsLastSlotRefusesOneMoreAndTakesAFreedSlotAgain)
{
    for (const TableCase& c : cases()) {
        SCOPED_TRACE(c.table);
        for (int32_t i = 1; i <= kLastSlot; ++i) {
            const int32_t slot = c.take();
            // FAIL stops the test at the first slot out of order instead of reporting up to 32,767
            // failures. Call i must take slot i, the lowest free one.
            if (slot != i) FAIL() << "call " << i << " took slot " << slot;
        }
        ASSERT_EQ(c.count(), kLastSlot);
        const size_t records = c.records();
        const std::string last = c.held(kLastSlot);

        int32_t code = 0;
        std::string why;
        try {
            c.take();
        } catch (const Error& e) {
            code = e.code();
            why = e.description();
        }
        EXPECT_EQ(code, QX_ERR_OVERFLOW);
        EXPECT_NE(why.find("table full"), std::string::npos) << why;
        // The count, the table size and the last slot's contents are all compared with their
        // values before the failed take.
        EXPECT_EQ(c.count(), kLastSlot) << "the refusal changed nothing";
        EXPECT_EQ(c.records(), records);
        EXPECT_EQ(c.held(kLastSlot), last);

        // Freed slots come back lowest first, then the table is full again.
        c.giveBack(30000);
        c.giveBack(7);
        EXPECT_EQ(c.take(), 7);
        EXPECT_EQ(c.take(), 30000);
        EXPECT_EQ(errorCode([&] { c.take(); }), QX_ERR_OVERFLOW);
        EXPECT_EQ(c.count(), kLastSlot);
    }
}

TEST_F(TableFill, AFullTextureTableLogsAFailedLoadAndStillFindsItsNames)
{
    const std::string image = writeBmp("a.bmp", 8, 4, 0xFF0000u);
    TextureFactory8 factory;
    const Texture8 first = factory.LoadTexture(image, "First");
    ASSERT_EQ(first.GetIndex(), 1);
    for (int32_t i = 2; i <= kLastSlot; ++i) factory.AllocateTextureSlot();
    const SceneState& s = engineState().scene;
    ASSERT_EQ(s.TextureCount, kLastSlot);

    // Unlike AllocateTextureSlot, which throws when the table is full, LoadTexture returns an
    // index of 0.
    const Texture8 refused = factory.LoadTexture(image, "Second");
    EXPECT_EQ(refused.GetIndex(), 0) << "a load into a full table gives nothing";
    EXPECT_EQ(s.TextureCount, kLastSlot);
    // The name already loaded is found by lookup and needs no new slot.
    EXPECT_EQ(factory.LoadTexture(image, "First").GetIndex(), 1) << "a texture loaded before is still found";
    EXPECT_EQ(textureSlotByName("first"), 1);
    // The slots filled by AllocateTextureSlot are found under the name "No Need". Slot 2 is the
    // first of them.
    EXPECT_EQ(textureSlotByName("No Need"), 2);
    EXPECT_EQ(textureSlotByName("Second"), 0);

    Texture8 freed{30000};
    factory.DeleteTexture(freed);
    // The freed slot 30000 is the only free slot, so the load that was refused before now lands
    // there.
    EXPECT_EQ(factory.LoadTexture(image, "Second").GetIndex(), 30000) << "the freed slot takes the load";
    EXPECT_EQ(textureSlotByName("SECOND"), 30000);
}

// A script of `shaders` empty shaders named S1, S2, ...
std::string shaderScript(int32_t shaders)
{
    std::string text;
    // 32,768 shaders are one more than the table has slots.
    for (int32_t i = 1; i <= shaders; ++i) text += "SHADER S" + std::to_string(i) + "\n{\n}\n";
    return text;
}

TEST_F(TableFill, TheShaderTableFillsFromAScriptAndRefusesTheShaderPastItsLastSlot)
{
    const std::string path = folder() + "/many.shader";
    std::ofstream(path, std::ios::binary) << shaderScript(kLastSlot + 1);
    EXPECT_EQ(errorCode([&] { Scene8::create()->LoadShaders(path); }), QX_ERR_OVERFLOW);
    const ShaderState& st = engineState().shader;
    EXPECT_EQ(st.ShaderCount, kLastSlot) << "the shaders read before the refusal stay";
    // Slot 0 is in the table but holds no shader, so the size is kLastSlot + 1.
    ASSERT_EQ(st.ShaderTable.size(), size_t(kLastSlot) + 1);
    EXPECT_EQ(st.ShaderTable[kLastSlot].Name, "S32767");
    // FindShader returns the slot a name already has and adds nothing, as the unchanged count on
    // the next line shows.
    EXPECT_EQ(QuillmarenGlobalTypes::FindShader("S12345"), 12345) << "a shader read again keeps its slot";
    EXPECT_EQ(st.ShaderCount, kLastSlot);
}

// A shader of `stages` empty stages: each stage makes a material of its own.
std::string stagedShader(const std::string& name, int32_t stages)
{
    std::string text = "SHADER " + name + "\n{\n";
    for (int32_t i = 0; i < stages; ++i) text += "{\n}\n";
    return text + "}\n";
}

TEST_F(TableFill, StagesPastTheMaterialTableDrawWithTheDefaultMaterial)
{
    const std::string path = folder() + "/deep.shader";
    // The deep shader's kLastSlot + 40 stages take every material. The "more" shader that follows
    // finds none left.
    std::ofstream(path, std::ios::binary) << stagedShader("deep", kLastSlot + 40) + stagedShader("more", 3);
    Scene8::create()->LoadShaders(path);
    const SceneState& s = engineState().scene;
    const ShaderState& st = engineState().shader;
    EXPECT_EQ(s.MaterialCount, kLastSlot);
    ASSERT_EQ(st.ShaderCount, 2);
    const ShaderRecord& deep = st.ShaderTable[1];
    ASSERT_EQ(deep.StageCount, kLastSlot) << "the stages past the stage limit are passed over";
    // Stages 1 to kLastSlot of the deep shader hold materials 1 to kLastSlot in order.
    EXPECT_EQ(deep.Stages[kLastSlot].Material, kLastSlot);
    ASSERT_EQ(st.ShaderTable[2].StageCount, 3);
    EXPECT_EQ(st.ShaderTable[2].Stages[1].Material, 0) << "no material is left for the next shader's stages";

    // Read again, each shader gives its stage materials back before its stages take them anew.
    Scene8::create()->LoadShaders(path);
    EXPECT_EQ(s.MaterialCount, kLastSlot);
    // The re-read frees the stage materials, so the deep shader's first stage gets material 1
    // again instead of overflowing.
    EXPECT_EQ(st.ShaderTable[1].Stages[1].Material, 1);
    EXPECT_EQ(st.ShaderTable[1].Stages[kLastSlot].Material, kLastSlot);
}

} // namespace
} // namespace scenetest
