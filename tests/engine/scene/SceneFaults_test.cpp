// Faults of the scene area a client meets: the texture factory's debug reports and size limit, lights
// the table never held, and render modes that do not exist.
#include "SceneTestSupport.h"

#include "engine/core/Quillmaren8.h"
#include "engine/overlay/ErrorHandler8.h"
#include "engine/scene/Scene8.h"

#include <fstream>
#include <memory>
#include <sstream>

using namespace qx;
using namespace scenetest;

namespace {

// Holds one captured error report, copied from the handler's in/out arguments.
struct Report {
    int32_t number = 0;
    std::string place, description;
};

class SceneFaults : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The engine object links the error report; its log goes to the test's folder.
        engine = std::make_unique<Quillmaren8>();
        engine->SetDebugFile(log());
        engine->SetDebugMode(false);
        handler = std::make_shared<ErrorHandler8>();
        // Each report is recorded in order, and cancel is set for every one.
        handler->OnError = [this](int32_t& number, std::string& place, std::string& description, bool& cancel) {
            reports.push_back({number, place, description});
            cancel = true;
        };
        handler->Register();
    }
    void TearDown() override
    {
        // The handler is unregistered before the engine is destroyed, and the global debug mode is
        // reset because tests turn it on through the engine.
        handler->Unregister();
        engineState().core.DebugMode = 0;
        engine.reset();
        SceneTest::TearDown();
    }

    std::string log() const { return folder() + "/debug.txt"; }
    // Returns the whole log; if there is no log file the result is empty.
    std::string logText() const
    {
        std::ifstream in(log());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<Quillmaren8> engine;
    std::shared_ptr<ErrorHandler8> handler;
    std::vector<Report> reports;
};

TEST_F(SceneFaults, LoadTextureRaisesItsReportsInDebugModeOnly)
{
    useRecordingDevice();
    const std::string missing = folder() + "/missing.bmp";
    const std::string broken = folder() + "/broken.bmp";
    std::ofstream(broken) << "BM this is no picture";
    TextureFactory8 factory;
    EXPECT_EQ(factory.LoadTexture(missing).GetIndex(), 0);
    // Outside debug mode the failure is only logged, as checked by the last line of this test.
    EXPECT_TRUE(reports.empty()) << "outside debug mode the log alone tells";
    engine->SetDebugMode(true);
    EXPECT_EQ(factory.LoadTexture(missing).GetIndex(), 0);
    EXPECT_EQ(factory.LoadTexture(broken).GetIndex(), 0);
    // Reports come in the order the loads failed: first the missing file, then the undecodable
    // one.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].number, 707);
    EXPECT_EQ(reports[0].place, "TEXTURE FACTORY : Load Texture");
    EXPECT_EQ(reports[0].description, "Texture " + missing + " not found.\r\nTO DO : Check your texture paths");
    EXPECT_EQ(reports[1].number, 2080);
    EXPECT_EQ(reports[1].place, "TEXTURE FACTORY : Unknown Error ");
    EXPECT_EQ(reports[1].description,
              "during loading texture " + broken + "\r\nTO DO : Check if the texture format is recognized by Quillmaren8");
    EXPECT_NE(logText().find("TEXTURE FACTORY : ERROR " + missing + " texture NOT FOUND ! "), std::string::npos);
}

TEST_F(SceneFaults, ASizeAboveTheDevicesLargestTextureIsRefusedBeforeAnythingIsMade)
{
    auto dev = useRecordingDevice();
    const int32_t largest = dev->GetDeviceCaps().MaxTextureWidth;
    ASSERT_GT(largest, 0);
    const std::string file = writeBmp("small.bmp", 4, 4, 0xFF336699u);
    TextureFactory8 factory;
    // The width is one above the device's limit, which is the first size that must be refused.
    int32_t w = largest + 1, h = 16;
    std::string name = file;
    EXPECT_EQ(factory.LoadTexture(name, "Huge", w, h).GetIndex(), 0);
    // The refusal comes before any device texture is created.
    EXPECT_TRUE(dev->callsStartingWith("CreateTexture").empty());
    EXPECT_NE(logText().find("texture size " + std::to_string(largest + 1) + " x 16 is above the device's largest "
                             "texture"),
              std::string::npos)
        << logText();
    // The count returns to 0, so the slot reserved for the load was released.
    EXPECT_EQ(engineState().scene.TextureCount, 0) << "the slot taken for the load is given back";
    // The largest size itself still loads.
    w = largest;
    h = 4;
    EXPECT_NE(factory.LoadTexture(name, "Widest", w, h).GetIndex(), 0);
}

// A texture load the error handler starts while another load reports its failure (a missing file, a picture that
// does not decode, a size the device refuses) works with slots of its own and keeps its texture.
TEST_F(SceneFaults, ALoadStartedFromTheReportOfAFailedLoadKeepsItsTexture)
{
    auto dev = useRecordingDevice();
    engine->SetDebugMode(true);
    std::ofstream(folder() + "/broken.bmp") << "BM this is no picture";
    const std::string fallback = writeBmp("fallback.bmp", 4, 2, 0xFF336699u);
    const std::string good = writeBmp("good.bmp", 2, 2, 0xFF112233u);
    const int32_t largest = dev->GetDeviceCaps().MaxTextureWidth;
    struct Failing {
        std::string file;
        int32_t width;
    };
    for (const Failing& failing : {Failing{folder() + "/missing.bmp", -1}, Failing{folder() + "/broken.bmp", -1},
                                   Failing{good, largest + 1}}) {
        SCOPED_TRACE(failing.file + " " + std::to_string(failing.width));
        TextureFactory8 factory;
        // Each round starts from an empty table. Worked case: First takes slot 1, the failing load
        // gives its slot back, Fallback gets 2, and Later gets 3.
        factory.DeleteAll();
        const Texture8 first = factory.LoadTexture(good, "First");
        Texture8 nested;
        // The nested load runs only on the first report, since later reports of the same failure
        // find `nested` already set.
        handler->OnError = [&](int32_t&, std::string&, std::string&, bool& cancel) {
            cancel = true;
            if (nested.isNothing()) nested = TextureFactory8().LoadTexture(fallback, "Fallback");
        };
        std::string file = failing.file;
        int32_t w = failing.width, h = -1;
        EXPECT_TRUE(factory.LoadTexture(file, "Failing", w, h).isNothing());
        ASSERT_FALSE(nested.isNothing());
        EXPECT_EQ(nested.GetIndex(), first.GetIndex() + 1);
        EXPECT_EQ(engineState().scene.TextureCount, 2);
        // Looking up "FALLBACK" in upper case finds the slot named "Fallback".
        EXPECT_EQ(factory.Item("FALLBACK").GetIndex(), nested.GetIndex());
        EXPECT_EQ(nested.GetTextureWidth(), 4);
        const TextureRecord& r = engineState().scene.TextureTable.at(size_t(nested.GetIndex()));
        EXPECT_TRUE(r.InUse != 0 && r.Texture != nullptr);
        EXPECT_EQ(factory.LoadTexture(writeBmp("later.bmp", 2, 2, 0), "Later").GetIndex(), 3) << "after them both";
    }
}

TEST_F(SceneFaults, EnablingALightTheTableNeverHeldIsASubscriptError)
{
    auto dev = useRecordingDevice();
    LightEngine8 lights;
    const int16_t one = lights.CreateDirectionalLight({0, -1, 0}, 1, 1, 1, 1);
    dev->clearCalls();
    // Both an index above the table and a negative index fail the same way.
    EXPECT_EQ(errorCode([&] { lights.EnableLight(999, true); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([&] { lights.EnableLight(-1, true); }), QX_ERR_SUBSCRIPT);
    // No LightEnable call reaches the device for the bad indices, while the valid light below
    // makes exactly one.
    EXPECT_TRUE(dev->callsStartingWith("LightEnable").empty()) << "no default light is switched on";
    lights.EnableLight(one, false);
    EXPECT_EQ(dev->callsStartingWith("LightEnable").size(), 1u);
}

TEST_F(SceneFaults, ARenderModeThatDoesNotExistIsLogged)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    dev->clearCalls();
    // 42 is outside the modes 1 to 3 named in the expected log text.
    scene->SetRenderMode(42);
    EXPECT_TRUE(dev->calls().empty()) << "it still changes nothing";
    EXPECT_NE(logText().find("SCENE : SetRenderMode 42 is not a render mode (1 point, 2 line, 3 solid): nothing changed"),
              std::string::npos)
        << logText();
}

} // namespace
