// The VRML reader's load budget: objects that all name one large image, each under its own texture name.
#include "SectorTestSupport.h"

#include "engine/core/Error.h"
#include "engine/formats/VRMLLoader.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "tests/support/PeakMemory.h"

#include <string>
#include <vector>

using namespace qx;

namespace vrmlbudget {

using sectortest::Bytes;

// `objects` boxes of a few words, each with one of the urls in turn as its texture.
std::string boxesNaming(int32_t objects, const std::vector<std::string>& urls)
{
    std::string text = "#VRML V2.0 utf8\n";
    for (int32_t i = 0; i < objects; ++i) {
        text += "DEF B" + std::to_string(i) + " Transform {\n translation 1 2 3\n material { }\n";
        text += " texture { url \"" + urls[size_t(i) % urls.size()] + "\" }\n geometry Box { size 1 2 3 }\n}\n";
    }
    return text;
}

class VRMLBudget : public sectortest::FormatsTest {
protected:
    int meshesInUse() const
    {
        int n = 0;
        const MeshState& ms = engineState().mesh;
        for (int16_t slot = 1; slot <= ms.MeshCount; ++slot) n += ms.MeshTable[size_t(slot)].InUse != 0;
        return n;
    }
};

TEST_F(VRMLBudget, ObjectsNamingOneLargeImageUnderManySpellingsShareOneTexture)
{
    // A 1024 x 768 image beside the file: 6 MB of texels with its mipmaps. Made once per object, 300 objects
    // (32 KB of text) would build 1.8 GB, past 128 times the file and 32 MB.
    writeBmp("large.bmp", 1024, 768, 0x3060C0);
    const std::string text = boxesNaming(300, {"large.bmp", "./large.bmp", "LARGE.BMP", "C:\\textures\\Large.bmp"});
    writeBytes(file("same.wrl"), Bytes(text.begin(), text.end()));
    auto& device = dynamic_cast<gfx::RecordingDevice&>(*engineState().device.Device3D);
    device.clearCalls();
    const int before = meshesInUse();
    const qxtest::PeakMemory peak;
    VRMLLoader loader;
    EXPECT_FALSE(loader.LoadVRMLMesh(file("same.wrl")));
    EXPECT_EQ(meshesInUse(), before + 300);
    EXPECT_EQ(device.callsStartingWith("CreateTexture").size(), 1u) << "one decode";
    EXPECT_EQ(engineState().scene.TextureCount, 1) << "one slot";
    EXPECT_EQ(loader.currentObject().TextureName, "01");
    if (peak.usable()) {
        EXPECT_LT(peak.growth(), uint64_t(128) << 20);
    }
}

} // namespace vrmlbudget
