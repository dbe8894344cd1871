// What a level's texture outside the table logs when none is made: a missing file is told apart from one the
// picture's reader or the load's bound refused, which logs its reason.
#include "SceneTestSupport.h"

#include "engine/names/LoadNames.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/scene/QuillmarenSurface.h"
#include "runtime/LoadBudget.h"
#include "tests/engine/core/CoreTestSupport.h"

#include <filesystem>
#include <optional>

namespace scenetest {
namespace {

class SurfaceRefusal : public LoggedSceneTest {
protected:
    // The log's lines about surfaces, from its `from`-th line on.
    std::vector<std::string> surfaceLines(size_t from) const
    {
        const std::vector<std::string> texts = coretest::logTexts(folder() + "/debug.txt");
        std::vector<std::string> out;
        for (size_t i = from; i < texts.size(); ++i)
            if (texts[i].starts_with("Error loading surface : ")) out.push_back(texts[i]);
        return out;
    }
    size_t logLines() const { return coretest::logTexts(folder() + "/debug.txt").size(); }
};

// A level load that has spent its bound, its one allowance for pictures taken already.
struct SpentLoad {
    SpentLoad()
    {
        {
            const rt::LoadBudget picture("texture", 0, image::kImageBound);
        }
        rt::chargeLoad(1, load.limit() - load.used());
    }
    rt::LoadBudget load{"level", 4096, rt::ExpansionBound{1, 0}};
};

TEST_F(SurfaceRefusal, AMissingFileIsToldApartFromARefusedOneWhichSaysWhy)
{
    useGlDevice();
    const std::string fine = writeBmp("fine.bmp", 24, 10, 0x3366cc);
    const std::string damaged = writeBmp("damaged.bmp", 24, 10, 0x3366cc);
    std::filesystem::resize_file(damaged, 200); // the header's rows are cut short
    const struct {
        const char* name;
        std::string file;
        bool spentBound;
        const char* why; // nothing: the file is not there
    } cases[] = {
        {"missing", folder() + "/gone.bmp", false, nullptr},
        {"no image", writeInFolder("words.bmp", "these are words, not a picture of any kind"), false,
         image::kNotAnImage},
        {"damaged", damaged, false, "file too short for its declared image size"},
        {"the load's bound spent", fine, true, "would build more than"},
    };
    for (const auto& c : cases) {
        for (const bool byAnswer : {false, true}) {
            // A load's name that reaches no file is logged by the level itself, never made into a surface.
            if (byAnswer && c.why == nullptr) continue;
            SCOPED_TRACE(std::string(c.name) + (byAnswer ? ", by the load's answer" : ", by the path"));
            const NamedFile answer = findClientFile(c.file);
            const size_t from = logLines();
            {
                std::optional<SpentLoad> spent;
                if (c.spentBound) spent.emplace();
                std::string name = c.file;
                int32_t key = 0, w = -1, h = -1;
                const gfx::TexturePtr texture = byAnswer ? QuillmarenSurface::LoadSurface(answer, key, w, h)
                                                         : QuillmarenSurface::LoadSurface(name, key, w, h);
                EXPECT_FALSE(texture);
            }
            const std::vector<std::string> lines = surfaceLines(from);
            ASSERT_EQ(lines.size(), 1u);
            const std::string& line = lines.front();
            if (c.why == nullptr) {
                EXPECT_EQ(line, "Error loading surface : " + c.file + " no found.");
                continue;
            }
            EXPECT_TRUE(line.starts_with("Error loading surface : " + c.file + " : ")) << line;
            EXPECT_NE(line.find(c.why), std::string::npos) << line;
            EXPECT_EQ(line.find("no found"), std::string::npos) << line;
        }
    }
    // The bound refused the picture, not the file: outside that load it is made.
    std::string name = fine;
    int32_t key = 0, w = -1, h = -1;
    ASSERT_TRUE(QuillmarenSurface::LoadSurface(name, key, w, h));
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 10);
}

} // namespace
} // namespace scenetest
