// Every reader's refusal reaches a client that catches only qx::Error: a small file whose names or records
// ask far more than its size allows is refused with the reader's usual failure, never another exception.
#include "GlobalsTestSupport.h"
#include "RefusalFiles.h"

#include "engine/actors/Actor8.h"
#include "engine/core/AreaLinks.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace refusaltest {
namespace {

using namespace qx;

// What every refusal of a load's bound says, in the log or in the error.
constexpr const char* kRefused = "would build more than";

class ReaderRefusals : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        previous_ = std::filesystem::current_path();
        // Names a file gives are looked up in the current folder: the test's own.
        std::filesystem::current_path(folder());
        engineState().core.DebugFileName = folder() + "/debug.txt";
        engineState().actors = ActorState{};
        linkAreas();
        useRecordingDevice();
    }
    void TearDown() override
    {
        engineState().actors = ActorState{};
        engineState().core.DebugFileName.clear();
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        SceneTest::TearDown();
    }

    std::string log() const
    {
        std::ifstream in(folder() + "/debug.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path previous_;
};

// One reader: the file its load refuses, written into the folder, and the client's call that loads it.
struct Case {
    const char* reader;
    std::function<void(const std::string& folder)> load;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.reader; }

class EveryReader : public ReaderRefusals, public ::testing::WithParamInterface<Case> {};

TEST_P(EveryReader, RefusesItsFileWithItsUsualFailure)
{
    const Case& c = GetParam();
    std::string error;
    try {
        c.load(folder());
    } catch (const qx::Error& e) {
        error = e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << c.reader << ": a " << typeid(e).name() << " escaped the reader: " << e.what();
        return;
    } catch (...) {
        ADD_FAILURE() << c.reader << ": an exception that is not qx::Error escaped the reader";
        return;
    }
    // The file was refused by the load's bound, not read: either as the reader's error or in its log.
    EXPECT_TRUE(error.find(kRefused) != std::string::npos || log().find(kRefused) != std::string::npos)
        << c.reader << ": not refused; error \"" << error << "\", log:\n" << log();
}

// An MD3 surface naming 1000 distinct missing shaders: the surface is read, the search for their images is
// refused.
void md3Shaders(const std::string& folder)
{
    std::vector<std::string> shaders;
    for (int i = 0; i < 1000; ++i) shaders.push_back("models/missing/skin_" + std::to_string(i) + ".tga");
    auto actor = Actor8::create();
    actor->Load(writeFile(folder + "/shaders.md3", md3Model(shaders)));
}

const Case kCases[] = {
    {"MD3", md3Shaders},
};

// The reader's name without its blanks and punctuation.
std::string caseName(const ::testing::TestParamInfo<Case>& param)
{
    std::string name;
    for (const char ch : std::string(param.param.reader))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name;
}

INSTANTIATE_TEST_SUITE_P(ReaderRefusals, EveryReader, ::testing::ValuesIn(kCases), caseName);

} // namespace
} // namespace refusaltest
