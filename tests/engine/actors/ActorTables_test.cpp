// Full tables of the actors: the native actor table, and a studio model naming more textures than the texture
// table holds.
#include "ActorTestSupport.h"

#include "engine/actors/ActorQXMTable.h"

namespace actortest {
namespace {

using ActorTables = ActorTest;

// 32767 is the largest int16_t, the type takeSlot returns. The tables hold kLastSlot + 1 entries
// because the first take gets slot 1, and findSlot answers 0 for a name it does not hold.
constexpr int32_t kLastSlot = 32767;

TEST_F(ActorTables, TheNativeActorTableFillsToItsLastSlotAndRefusesOneMore)
{
    // Each empty-named take must get the next slot in turn, from 1 to 32767. FAIL returns at the
    // first mismatch instead of piling up thousands of failures.
    for (int32_t i = 1; i <= kLastSlot; ++i) {
        const int16_t slot = ActorQXMTable::takeSlot("");
        if (slot != i) FAIL() << "actor " << i << " took slot " << slot;
    }
    const ActorState& as = engineState().actors;
    ASSERT_EQ(as.ActorQXMCount, kLastSlot);
    // The refused take must leave the count, the table size and the name lookup as they were.
    EXPECT_EQ(errorCode([] { ActorQXMTable::takeSlot("one more"); }), QX_ERR_OVERFLOW);
    EXPECT_EQ(as.ActorQXMCount, kLastSlot);
    EXPECT_EQ(as.ActorQXMTable.size(), size_t(kLastSlot) + 1);
    // As the last slot shows, an empty name becomes the slot number followed by ActorQXM.
    EXPECT_EQ(as.ActorQXMTable[kLastSlot].Name, "32767ActorQXM");
    EXPECT_EQ(ActorQXMTable::findSlot("one more"), 0);
}

// The builder's model with `count` texture records, all naming the builder's one 4 x 4 image.
std::vector<uint8_t> manyTexturesModel(int32_t count)
{
    MdlBuilder builder;
    std::vector<uint8_t> bytes = builder.build();
    rt::BinaryWriter table;
    // Each record is a 64-byte zero-padded name, then four int32 values ending with the builder's
    // pixel offset, so every record names the same image.
    for (int32_t i = 0; i < count; ++i) {
        table.writeFixedString("skin" + std::to_string(i) + ".bmp", 64, '\0');
        for (int32_t v : {0, 4, 4, int32_t(builder.pixels)}) table.writeI32(v);
    }
    const auto at = int32_t(bytes.size());
    bytes.insert(bytes.end(), table.bytes().begin(), table.bytes().end());
    // The table goes after the built model, and the header is patched with the new file length at
    // 72, the record count at 180 and the table's start at 184.
    MdlBuilder::put(bytes, 72, int32_t(bytes.size()));
    MdlBuilder::put(bytes, 180, count);
    MdlBuilder::put(bytes, 184, at);
    return bytes;
}

TEST_F(ActorTables, AStudioModelOfMoreTexturesThanTheTableHoldsLoadsWithTheTexturesThatFit)
{
    useRecordingDevice();
    auto a = Actor8::create();
    // There are 32800 records: the first 32767 fill the texture table, and record 32767
    // (zero-based) is the first refused one, logged and given slot 0.
    a->Load(writeFile("skins.mdl", manyTexturesModel(kLastSlot + 33)));
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
    const SceneState& s = engineState().scene;
    EXPECT_EQ(s.TextureCount, kLastSlot);
    EXPECT_EQ(s.TextureTable.size(), size_t(kLastSlot) + 1);
    const std::vector<int16_t>& slots = a->StudioModel().TextureSlots;
    // There is one slot entry per record plus one, 32801 in all.
    ASSERT_EQ(slots.size(), size_t(kLastSlot) + 34);
    EXPECT_EQ(slots[0], 1);
    EXPECT_EQ(slots[kLastSlot - 1], kLastSlot);
    EXPECT_EQ(slots[kLastSlot], 0) << "the first texture past the table has no slot";
    EXPECT_NE(log().find("MDL/MD2 ACTOR : texture 32767: TextureFactory8: texture table full"), std::string::npos);
}

} // namespace
} // namespace actortest
