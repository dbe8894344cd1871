// Tests of the engine object: set-up, properties, teardown and its log lines.
#include "CoreTestSupport.h"

#include "engine/core/EngineState.h"
#include "engine/core/Quillmaren8.h"
#include "engine/core/QuillmarenGlobal.h"
#include "tests/support/NoFolderNames.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

using namespace qx;
using coretest::logTexts;

namespace {

const std::vector<std::string> kTeardown = {
    "MATERIAL FACTORY : Desallocate Materials Memory",
    "TEXTURE FACTORY : Desallocate Textures Memory",
    "Unload Screen",
    "Unload Scene",
    "Unload BSP tree",
    "Unload Local ",
    "Unload Font",
    "Unload Device",
    "Unload D3D",
    "Unload DX",
    "Unload finished",
};

// Stands in for an engine object held in a slot: its teardown logs a line and checks that the
// slot was already empty when it ran.
struct SlotObject {
    std::string line;
    std::function<bool()> slotEmpty;
    ~SlotObject()
    {
        QuillmarenGlobal::WriteLog(line + (slotEmpty() ? " (slot empty)" : " (slot still set)"));
    }
};

template <typename T>
std::shared_ptr<T> slotObject(const std::string& line, std::shared_ptr<T>& slot)
{
    auto owner = std::make_shared<SlotObject>();
    owner->line = line;
    owner->slotEmpty = [&slot] { return slot == nullptr; };
    return std::shared_ptr<T>(owner, reinterpret_cast<T*>(owner.get()));
}

} // namespace

TEST(Quillmaren8, FreshObjectProperties)
{
    coretest::WorkFolder work;
    auto engine = std::make_shared<Quillmaren8>();
    EXPECT_TRUE(engine->Console());
    EXPECT_FALSE(engine->DisplayFPS());
    EXPECT_EQ(engine->MultiSampleTp(), 0);
    // Major 5, minor 7, revision 0: the text 5.70, read as the number 5.7.
    const std::string version = "5.70";
    EXPECT_FLOAT_EQ(engine->GetEngineVersion(), 5.7f);
    // The banner shows the same numbers.
    EXPECT_NE(QuillmarenGlobal::LogBanner().find("            Engine Version : " + version + "\r\n"),
              std::string::npos);
    engine->Console(false);
    engine->DisplayFPS(true);
    engine->MultiSampleTp(4);
    engine->SetDebugMode(true);
    EXPECT_FALSE(engine->Console());
    EXPECT_TRUE(engine->DisplayFPS());
    EXPECT_EQ(engine->MultiSampleTp(), 4);
    EXPECT_EQ(engineState().core.DebugMode, 1);
    engine->SetDebugMode(false);
    EXPECT_EQ(engineState().core.DebugMode, 0);
    engine->SetErrorInitText("no device");
    EXPECT_EQ(engine->ErrorInitText(), "no device");
    engine->SetDebugFile("");
}

TEST(Quillmaren8, CreateLogsNothingAndTeardownLogsItsStepsToTheDefaultFile)
{
    coretest::WorkFolder work;
    engineState().core.DebugFileName = "elsewhere.txt";
    {
        auto engine = std::make_shared<Quillmaren8>();
        EXPECT_EQ(engineState().core.DebugFileName, "c:\\debug8.txt");
        EXPECT_FALSE(std::filesystem::exists(work.file("debug8.txt")));
        engine->AddToDebug("NEW MAP : New Map Started");
        engine->AddToDebug("");
    }
    std::vector<std::string> expected = {"NEW MAP : New Map Started", ""};
    expected.insert(expected.end(), kTeardown.begin(), kTeardown.end());
    // "c:\debug8.txt" is debug8.txt in the current directory.
    EXPECT_EQ(logTexts(work.file("debug8.txt")), expected);
    EXPECT_FALSE(std::filesystem::exists(work.file("elsewhere.txt")));
}

TEST(Quillmaren8, TeardownReleasesTheSlotsInOrder)
{
    coretest::WorkFolder work;
    auto engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile(work.file("log.txt"));
    CoreState& core = engineState().core;
    core.CurrentScreen = slotObject("screen released", core.CurrentScreen);
    core.CurrentScene = slotObject("scene released", core.CurrentScene);
    core.CurrentLevelTree = slotObject("level released", core.CurrentLevelTree);
    core.CurrentLandscape = slotObject("landscape released", core.CurrentLandscape);
    core.CurrentInputEngine = slotObject("input released", core.CurrentInputEngine);
    core.CurrentTextureFactory = slotObject("factory released", core.CurrentTextureFactory);
    engine.reset();
    const std::vector<std::string> expected = {
        "MATERIAL FACTORY : Desallocate Materials Memory",
        "TEXTURE FACTORY : Desallocate Textures Memory",
        "Unload Screen",
        "screen released (slot empty)",
        "Unload Scene",
        "scene released (slot empty)",
        "Unload BSP tree",
        "level released (slot empty)",
        "Unload Local ",
        "landscape released (slot empty)",
        "Unload Font",
        "Unload Device",
        "Unload D3D",
        "Unload DX",
        "Unload finished",
    };
    EXPECT_EQ(logTexts(work.file("log.txt")), expected);
    // The input engine and the texture factory outlive the engine object.
    EXPECT_NE(core.CurrentInputEngine, nullptr);
    EXPECT_NE(core.CurrentTextureFactory, nullptr);
    core.CurrentInputEngine.reset();
    core.CurrentTextureFactory.reset();
}

TEST(Quillmaren8, OnlyTheLastEngineObjectTearsDown)
{
    coretest::WorkFolder work;
    auto first = std::make_shared<Quillmaren8>();
    first->SetDebugFile(work.file("log.txt"));
    first->Console(false);
    CoreState& core = engineState().core;
    core.DeviceOwner = first.get();
    auto second = std::make_shared<Quillmaren8>();
    // A second engine object keeps the running engine's log and settings.
    EXPECT_EQ(core.DebugFileName, work.file("log.txt"));
    EXPECT_FALSE(second->Console());
    EXPECT_EQ(second->MultiSampleTp(), 0);
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(work.file("log.txt")));
    EXPECT_EQ(core.DeviceOwner, second.get());
    second.reset();
    EXPECT_EQ(logTexts(work.file("log.txt")), kTeardown);
    EXPECT_EQ(core.DeviceOwner, nullptr);
    EXPECT_TRUE(core.EngineObjects.empty());
    // A new engine after the last one went starts afresh.
    auto third = std::make_shared<Quillmaren8>();
    EXPECT_EQ(core.DebugFileName, "c:\\debug8.txt");
    EXPECT_TRUE(third->Console());
    third->SetDebugFile("");
}

TEST(Quillmaren8, SetSearchDirectoryAppendsABackslashAndChangesFolder)
{
    coretest::WorkFolder work;
    std::filesystem::create_directory(work.file("data"));
    auto engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile("");
    std::string path = work.file("data");
    engine->SetSearchDirectory(path);
    EXPECT_EQ(path, work.file("data") + "\\");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(work.file("data")));
    std::string same = work.path() + "\\";
    engine->SetSearchDirectory(same);
    EXPECT_EQ(same, work.path() + "\\");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(work.path()));
    std::string missing = work.file("missing");
    engine->SetSearchDirectory(missing);
    EXPECT_EQ(missing, work.file("missing") + "\\");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(work.path()));
}

// The search folder is found as the client's files are: drives in front name the current folder, ".." takes the
// part before it, and a part not found as spelt is matched without regard to case.
TEST(Quillmaren8, SetSearchDirectoryFindsTheFolderByTheNamesRule)
{
    coretest::WorkFolder work;
    std::filesystem::create_directories(work.file("Data/Maps"));
    auto engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile("");
    const std::vector<std::string> names{"Data", "data", "c:\\E:\\DATA", "nosuch/../Data/", "Data\\Maps\\..",
                                         work.file("DATA")};
    for (const std::string& name : names) {
        std::filesystem::current_path(work.path());
        std::string path = name;
        engine->SetSearchDirectory(path);
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(work.file("Data"))) << name;
    }
    std::filesystem::current_path(work.path());
    std::string maps = "c:\\data\\maps";
    engine->SetSearchDirectory(maps);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(work.file("Data/Maps")));
    std::string drive = "c:";
    engine->SetSearchDirectory(drive);
    EXPECT_EQ(drive, "c:\\");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(work.file("Data/Maps"))) << "the current folder";
}

// The search folder is walked as the system walks it: ".." after a linked folder is the folder above the link's
// target, never the folder beside the link.
TEST(Quillmaren8, SetSearchDirectoryClimbsOutOfALinkedFolderAsTheSystemDoes)
{
    coretest::WorkFolder work;
    std::filesystem::create_directories(work.file("store/assets"));
    std::filesystem::create_directories(work.file("store/shared"));
    std::filesystem::create_directories(work.file("game/shared")); // the decoy
    std::filesystem::create_directory_symlink(work.file("store/assets"), work.file("game/assets"));
    auto engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile("");
    for (const std::string name : {"assets/../shared", "assets\\..\\shared\\", "ASSETS/../Shared"}) {
        std::filesystem::current_path(work.file("game"));
        std::string path = name;
        engine->SetSearchDirectory(path);
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(work.file("store/shared"))) << name;
    }
}

// The call cannot fail: a name reaching no folder leaves the current folder as it was, and the log says why.
TEST(Quillmaren8, SetSearchDirectoryOnWhatIsNoFolderSaysSoInTheLog)
{
    coretest::WorkFolder work;
    const std::vector<qxtest::NoFolderName> cases = qxtest::makeNoFolderNames(work.path());
    auto engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile(work.file("log.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.name;
        engine->SetSearchDirectory(path);
        EXPECT_EQ(path, c.name + "\\");
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(work.path()));
        const auto lines = logTexts(work.file("log.txt"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "SEARCH DIRECTORY : " + path + " " + c.why + "; the current folder is unchanged");
    }
    engine->SetDebugFile("");
}

TEST(Quillmaren8, ShowDriverDialogLogsAndAnswersFalse)
{
    coretest::WorkFolder work;
    auto engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile(work.file("log.txt"));
    EXPECT_FALSE(engine->ShowDriverDialog());
    engine->SetDebugFile(work.file("log.txt"));
    EXPECT_EQ(logTexts(work.file("log.txt")).front(), "DEVICE INIT : Show Driver Dialog");
    const int32_t t0 = engine->TickCount();
    EXPECT_GE(static_cast<int64_t>(engine->TickCount()) - t0, 0);
}

TEST(Quillmaren8, LinesBeforeTheFirstEngineObjectAreLost)
{
    coretest::WorkFolder work;
    std::thread([&] {
        // A thread's engine state starts empty: no log file until an engine object names one.
        EXPECT_EQ(engineState().core.DebugFileName, "");
        EXPECT_FALSE(engineState().core.ConsoleEnabled);
        QuillmarenGlobal::WriteLog("lost");
        auto engine = std::make_shared<Quillmaren8>();
        EXPECT_TRUE(engine->Console());
        engine->AddToDebug("kept");
    }).join();
    EXPECT_EQ(logTexts(work.file("debug8.txt")).front(), "kept");
}

TEST(Quillmaren8, ReleasedOnAnotherThreadWhileItsOwnThreadMakesEngineObjects)
{
    // Engine objects released on another thread (a client's globals, by exit() there) leave the list of the
    // thread that made them while that thread makes and releases engine objects of its own: without a lock the
    // list lost entries, kept freed ones, or broke.
    coretest::WorkFolder work;
    constexpr int kHanded = 1500;
    std::vector<std::shared_ptr<Quillmaren8>> handed;
    std::atomic<bool> handedOver{false}, released{false};
    std::vector<Quillmaren8*> left;
    Quillmaren8* keeperAddress = nullptr;
    std::thread maker([&] {
        auto keeper = std::make_shared<Quillmaren8>();
        keeper->SetDebugFile(work.file("log.txt"));
        keeperAddress = keeper.get();
        for (int i = 0; i < kHanded; ++i)
            handed.push_back(std::make_shared<Quillmaren8>());
        handedOver = true;
        while (!released.load())
            std::make_shared<Quillmaren8>().reset();
        const EngineObjectsLock lock;
        left = engineState().core.EngineObjects;
    });
    while (!handedOver.load())
        std::this_thread::yield();
    while (!handed.empty())
        handed.pop_back();
    released = true;
    maker.join();
    EXPECT_EQ(left, std::vector<Quillmaren8*>{keeperAddress});
    // The engine went with the last object of the thread that made it.
    EXPECT_EQ(logTexts(work.file("log.txt")), kTeardown);
}
