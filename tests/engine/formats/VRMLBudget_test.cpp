// The VRML reader's load budget: objects that all load one large image, each under its own name.
#include "SectorTestSupport.h"

#include "engine/core/Error.h"
#include "engine/formats/VRMLLoader.h"
#include "engine/mesh/MeshRecord.h"
#include "tests/support/PeakMemory.h"

#include <unistd.h>

using namespace qx;

namespace vrmlbudget {

using sectortest::Bytes;

// `objects` boxes of a few words, each with the image `url` as its texture.
std::string sameImageObjects(int32_t objects, const std::string& url)
{
    std::string text = "#VRML V2.0 utf8\n";
    for (int32_t i = 0; i < objects; ++i) {
        text += "DEF B" + std::to_string(i) + " Transform {\n translation 1 2 3\n material { }\n";
        text += " texture { url \"" + url + "\" }\n geometry Box { size 1 2 3 }\n}\n";
    }
    return text;
}

class VRMLBudget : public sectortest::FormatsTest {
protected:
    void TearDown() override
    {
        std::error_code ec;
        if (!image_.empty()) std::filesystem::remove(image_, ec);
        FormatsTest::TearDown();
    }

    int meshesInUse() const
    {
        int n = 0;
        const MeshState& ms = engineState().mesh;
        for (int16_t slot = 1; slot <= ms.MeshCount; ++slot) n += ms.MeshTable[size_t(slot)].InUse != 0;
        return n;
    }

    std::string image_;
};

TEST_F(VRMLBudget, ObjectsReloadingOneLargeImageStopAtTheBound)
{
    // A 1024 x 768 image beside the library: 6 MB of texels with its mipmaps, loaded again by every object.
    const std::string name = "vrmlbudget_" + std::to_string(::getpid()) + ".bmp";
    image_ = engineLibraryFolder() + "/" + name;
    std::filesystem::copy_file(writeBmp(name, 1024, 768, 0x3060C0), image_,
                               std::filesystem::copy_options::overwrite_existing);
    struct Case {
        int32_t objects;
        bool loads;
    };
    // 2 objects load 12 MB; 300 (32 KB of text) would load 1.8 GB, past what the load may build: 128 times
    // the file and 32 MB, one picture allowance, and the image file's bytes times its factor once, however
    // many objects name it.
    for (const Case c : {Case{2, true}, Case{300, false}}) {
        SCOPED_TRACE(c.objects);
        const std::string text = sameImageObjects(c.objects, name);
        writeBytes(file("same.wrl"), Bytes(text.begin(), text.end()));
        const int before = meshesInUse();
        const qxtest::PeakMemory peak;
        VRMLLoader loader;
        if (c.loads) {
            EXPECT_FALSE(loader.LoadVRMLMesh(file("same.wrl")));
            EXPECT_EQ(meshesInUse(), before + c.objects);
            continue;
        }
        try {
            loader.LoadVRMLMesh(file("same.wrl"));
            ADD_FAILURE() << "the file was not refused";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), QX_ERR_OUT_OF_MEMORY);
            EXPECT_NE(std::string(e.what()).find("VRML: a file of " + std::to_string(text.size())), std::string::npos)
                << e.what();
        }
        // As with any failure, the objects finished before it stay in the scene.
        EXPECT_LT(meshesInUse(), before + 100);
        if (peak.usable()) {
            EXPECT_LT(peak.growth(), uint64_t(512) << 20);
        }
    }
}

} // namespace vrmlbudget
