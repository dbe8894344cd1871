// The studio model reader: tables, triangles, skins, companion files, model information and damaged files.
#include "ActorTestSupport.h"

#include "engine/actors/ActorSkins.h"
#include "engine/actors/StudioModelReader.h"

#include <filesystem>

namespace actortest {
namespace {

using StudioModelReader = ActorTest;

// The builder's strip of four corners becomes the index list checked below, with texel coordinates
// divided by the skin's width and height.
TEST_F(StudioModelReader, StripsBecomeTrianglesWithTexelsScaledByTheSkinSize)
{
    auto a = Actor8::create();
    a->Load(writeFile("m.mdl", MdlBuilder{}.build()));
    const MDLBlock& m = a->StudioModel();
    ASSERT_EQ(m.BodyParts.size(), 1u);
    const SubModelGeometry& g = m.BodyParts[0].ModelGeometry[0];
    ASSERT_EQ(g.Triangles.size(), 1u);
    const MeshTriangles& t = g.Triangles[0];
    EXPECT_EQ(t.VertexIndices, (std::vector<int16_t>{0, 1, 2, 1, 2, 3, 0}));
    EXPECT_EQ(t.TexCoords[1].y, 1.0f); // t = 4 on a texture 4 high
    EXPECT_EQ(t.TexCoords[2].x, 1.0f);
    EXPECT_EQ(g.Vertices.size(), 5u);
    EXPECT_EQ(g.VertexBones.size(), 6u);
    // Bones holds 3 entries while the table counts 2; the extra one is the record after the table,
    // which another test reads as a name of 32 NULs.
    EXPECT_EQ(m.Bones.size(), 3u);
    EXPECT_EQ(m.BoneTable.Count, 2);
    EXPECT_EQ(m.Frame, 1.0f);
}

// An attachment whose axes are all zero gets the identity rotation, with its origin in row 3 (z =
// 2) and 1 in the corner.
TEST_F(StudioModelReader, AnAttachmentWithZeroAxesGetsAnIdentityRotation)
{
    auto a = Actor8::create();
    a->Load(writeFile("m.mdl", MdlBuilder{}.build()));
    const MDLBlock& m = a->StudioModel();
    ASSERT_EQ(m.AttachmentCount, 1);
    const QX_MATRIX& p = m.Attachments[0].Matrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p.m[r][c], r == c ? 1.0f : 0.0f);
    EXPECT_EQ(p.m[3][2], 2.0f);
    EXPECT_EQ(p.m[3][3], 1.0f);
    EXPECT_EQ(m.Attachments[0].Bone, 1);
}

// Each channel keeps only its top bits: 255, 0, 0 gives 31 << 11 = 0xF800; 8, 4, 8 gives one step
// in each channel, 0x0821; 7, 3, 7 lies below one step everywhere and gives 0.
TEST_F(StudioModelReader, PaletteEntriesBecomeR5G6B5)
{
    using qx::StudioModelReader::packR5G6B5;
    EXPECT_EQ(packR5G6B5(255, 0, 0), 0xF800);
    EXPECT_EQ(packR5G6B5(255, 255, 255), 0xFFFF);
    EXPECT_EQ(packR5G6B5(8, 4, 8), 0x0821);
    EXPECT_EQ(packR5G6B5(7, 3, 7), 0x0000);
    const std::vector<uint16_t> small{1, 2, 3, 4};
    // Stretching 2 x 2 to 4 x 4 repeats each texel over a 2 x 2 block.
    EXPECT_EQ(ActorSkins::stretch(small, 2, 2, 4, 4),
              (std::vector<uint16_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
}

// The 4-texel skin becomes an 8-texel R5G6B5 device texture, while TextureSizes keeps the skin's
// own width 4 for texel coordinates.
TEST_F(StudioModelReader, SkinsBecomeDeviceTexturesOfAtLeastEightTexels)
{
    useRecordingDevice();
    auto a = Actor8::create();
    a->Load(writeFile("m.mdl", MdlBuilder{}.build()));
    const MDLBlock& m = a->StudioModel();
    ASSERT_EQ(m.TextureSlots.size(), 2u);
    const int16_t slot = m.TextureSlots[0];
    ASSERT_GT(slot, 0);
    const gfx::TexturePtr& t = engineState().scene.TextureTable[size_t(slot)].Texture;
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Width(0), 8);
    EXPECT_EQ(t->Format(), gfx::FMT_R5G6B5);
    EXPECT_EQ(m.TextureSizes[0].Width, 4.0f);
    a->Load(writeFile("m.mdl", MdlBuilder{}.build()));
    EXPECT_NE(a->StudioModel().TextureSlots[0], slot); // slots of an earlier load stay taken
}

// The man sample has no textures in its header and takes them from manT.mdl; its group file
// man01.mdl is read whole plus one byte.
TEST_F(StudioModelReader, ManReadsItsCompanionTexturesAndSequenceGroupWhateverTheCase)
{
    const std::string path = qxtest::sampleFile(manFolder() + "man.mdl");
    ASSERT_FALSE(path.empty());
    auto a = Actor8::create();
    a->Load(path);
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL) << log();
    const MDLBlock& m = a->StudioModel();
    EXPECT_EQ(m.Header.NumTextures, 0);
    EXPECT_FALSE(m.Textures.empty()) << "manT.mdl was not found";
    EXPECT_NE(log().find("Load External texture file in MDL "), std::string::npos);
    ASSERT_GE(m.FileData.size(), 2u);
    EXPECT_EQ(m.FileData[1].bytes().size(), std::filesystem::file_size(qxtest::sampleFile(manFolder() + "man01.mdl")) + 1);
    const MDLModelInfo info = a->GetModelInfo();
    EXPECT_EQ(info.ModelType, QX_MODEL_HALFLIFE_MDL);
    EXPECT_EQ(size_t(info.NumSequences), m.Sequences.size());
    // The info's sequence list holds one entry more than NumSequences.
    EXPECT_EQ(info.Sequences.size(), size_t(info.NumSequences) + 1);
    ASSERT_GE(info.NumBodyPart, 1);
    const std::string part = info.BodyParts[0].BodyPartName;
    std::string lower = part;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The full field, lowercased, finds part 0, while the name cut at its first NUL finds -1, so
    // trailing NULs take part in the match.
    EXPECT_EQ(a->GetBodyPartFromName(lower), 0);
    EXPECT_EQ(a->GetBodyPartFromName(part.substr(0, part.find('\0'))), -1);
    const std::string bone = a->GetBoneNameFromID(0);
    // Bone names come back as the full 32-byte field.
    EXPECT_EQ(bone.size(), 32u);
}

TEST_F(StudioModelReader, ASingleSequenceIsSelectedAndSequenceOneOtherwise)
{
    // With one sequence it is selected (0); with two, sequence 1 is; a named animation leaves that
    // choice and an empty name sets 0.
    for (int32_t sequences : {1, 2}) {
        SCOPED_TRACE(sequences);
        MdlBuilder b;
        b.sequences = sequences;
        auto a = Actor8::create();
        a->Load(writeFile("m.mdl", b.build()));
        EXPECT_EQ(a->StudioModel().Sequence, sequences == 1 ? 0 : 1);
        a->SetAnimationName("walk");
        EXPECT_EQ(a->StudioModel().Sequence, sequences == 1 ? 0 : 1);
        a->SetAnimationName("");
        EXPECT_EQ(a->StudioModel().Sequence, 0);
    }
}

TEST_F(StudioModelReader, DamagedFilesFailTheLoadAndKeepTheModelBefore)
{
    MdlBuilder b;
    const std::vector<uint8_t> good = b.build();
    struct Case {
        const char* fault;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // put(at, v) makes a damage that writes one 32-bit value at byte offset at.
    const auto put = [](size_t at, int32_t v) { return [at, v](std::vector<uint8_t>& f) { MdlBuilder::put(f, at, v); }; };
    const Case cases[] = {
        {"truncated inside the header", [](auto& f) { f.resize(200); }},
        {"truncated inside the triangles", [&](auto& f) { f.resize(b.commands + 10); }},
        {"huge bone count", put(140, 0x7FFFFFFF)},
        {"negative bone count", put(140, -1)},
        {"bone offset past the end", put(144, 0x40000000)},
        {"huge sequence count", put(164, 100000000)},
        {"huge body-part count", put(204, 0x10000000)},
        {"negative texture offset", put(184, -50)},
        {"parent after its child", put(b.bones + 32, 1)},
        {"parent out of range", put(b.bones + 112 + 32, 7)},
        {"bone controller out of range", put(b.bones + 112 + 40, 3)},
        {"hit box on a missing bone", put(b.hitBoxes, 9)},
        {"attachment on a missing bone", put(b.attachments + 36, -3)},
        {"a bone its own parent", put(b.bones + 112 + 32, 1)},
        {"bone controller one past the last", put(b.bones + 112 + 40, 0)},
        {"hit box on the bone one past the last", put(b.hitBoxes, MdlBuilder::kBones)},
        {"attachment on the bone one past the last", put(b.attachments + 36, MdlBuilder::kBones)},
        {"vertex index one past the last", [&](auto& f) { f[b.commands + 2 + 8 * 3] = MdlBuilder::kVertices; }},
        {"sequence in the group one past the last", put(b.sequenceTable + 156, 1)},
        {"huge triangle count", put(b.meshes, 0x20000000)},
        {"triangle commands past the end", put(b.meshes + 4, 0x7FFFFFF0)},
        {"skin reference without a texture", put(b.meshes + 8, 4)},
        {"vertex index out of range", [&](auto& f) { f[b.commands + 2 + 8 * 3] = 9; }},
        {"normal index out of range", [&](auto& f) { f[b.commands + 4] = 1; }},
        {"vertex bone out of range", [&](auto& f) { f[b.vertexBones + 2] = 2; }},
        {"sub-model vertex offset past the end", put(b.subModels + 64 + 24, 0x7FFFFF00)},
        {"sequence in a missing group", put(b.sequenceTable + 156, 3)},
        {"texture too large", put(b.textures + 68, 100000)},
        {"texture pixels past the end", put(b.textures + 76, int32_t(good.size()) - 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        auto a = Actor8::create();
        a->Load(writeFile("good.mdl", good));
        ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
        // Each case damages its own copy of good, so one fault never carries into the next.
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        const std::string path = writeFile("bad.mdl", bad);
        a->Load(path);
        EXPECT_NE(log().find(path + "he file isn't a Half-Life model file. STATE : ERROR (Level 3/5)"),
                  std::string::npos);
        EXPECT_EQ(a->StudioModel().FileName, folder() + "/good.mdl");
        EXPECT_EQ(a->StudioModel().Bones.size(), 3u);
        auto fresh = Actor8::create();
        fresh->Load(path);
        EXPECT_EQ(fresh->ModelKind(), 0);
        fresh->Render();
        // Removing the log after each case keeps the next case's search to its own entries.
        std::filesystem::remove(folder() + "/debug8.txt");
    }
}

// Sub-model lookup also compares the whole 64-byte field, so QUAD padded with 60 NULs is found and
// quad alone is not; indices past the tables raise QX_ERR_SUBSCRIPT.
TEST_F(StudioModelReader, BodyPartsAndSubModelsAreFoundByTheirWholeFieldAndChosenForDrawing)
{
    auto a = Actor8::create();
    a->Load(writeFile("m.mdl", MdlBuilder{}.build()));
    a->SetAnimation(0);
    const std::string quad = std::string("QUAD").append(60, '\0');
    EXPECT_EQ(a->GetModelFromName(0, quad), 0);
    EXPECT_EQ(a->GetModelFromName(0, "quad"), -1);
    EXPECT_EQ(errorCode([&] { (void)a->GetModelFromName(3, quad); }), QX_ERR_SUBSCRIPT);
    a->SetModelInBodyPart(5, 0); // beyond the last body part: nothing, not even a restart
    EXPECT_EQ(a->StudioModel().Sequence, 0);
    a->SetModelInBodyPart(0, 0);
    EXPECT_EQ(a->StudioModel().Sequence, 0); // the only sequence is chosen again
    EXPECT_EQ(errorCode([&] { (void)a->GetBoneNameFromID(3); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(a->GetBoneNameFromID(2), std::string(32, '\0')); // the record after the bone table
    // An actor with nothing loaded raises QX_ERR_SUBSCRIPT for a body-part lookup, yet its model
    // info reports one sequence.
    auto empty = Actor8::create();
    EXPECT_EQ(errorCode([&] { (void)empty->GetBodyPartFromName("body"); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(empty->GetModelInfo().NumSequences, 1);
}

// Without the companion texture file the load still succeeds with no textures, and the failure is
// logged.
TEST_F(StudioModelReader, AMissingCompanionTextureFileIsLoggedAndTheModelLoads)
{
    MdlBuilder b;
    b.internalTextures = false;
    auto a = Actor8::create();
    a->Load(writeFile("notex.mdl", b.build()));
    EXPECT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
    EXPECT_TRUE(a->StudioModel().Textures.empty());
    EXPECT_NE(log().find("MDL Texture loading error..."), std::string::npos);
}

} // namespace
} // namespace actortest
